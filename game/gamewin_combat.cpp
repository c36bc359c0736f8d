// The game window's part in fights: combat mode and the party's dead.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "schedules/combat_pause.h"

void Game_window::toggle_combat() {
	combat = !combat;
	if (!combat) {
		resume_combat_if_paused();
	}
}

void Game_window::party_update_for_death(Actor* actor) {
	party_roster.update_for_death(actor);
}

std::vector<int> Game_window::get_dead_party_members() const {
	std::vector<int> out;
	for (int i = 0; i < party_roster.get_dead_count(); i++) {
		out.push_back(party_roster.get_dead_number(i));
	}
	return out;
}
