#include "schedules/clear_targets.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "game/gamewin.h"

void clear_targets_on(const Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	const auto drop = [obj](Actor* actor) {
		if (actor != nullptr && actor->get_target() == obj) {
			actor->set_target(nullptr);
		}
	};
	if (const Game_window* gwin = Game_window::get_instance()) {
		for (int n = 0; n < gwin->get_num_npcs(); n++) {
			drop(gwin->npc_by_number(n));
		}
	}
	for (Monster_actor* m = Monster_actor::first_live_monster(); m != nullptr; m = m->next_live_monster()) {
		drop(m);
	}
}
