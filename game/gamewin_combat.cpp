// The game window's part in fights: combat mode and the party's dead.
#include "game/gamewin.h"

#include "actors/actor.h"

#include <algorithm>

namespace {
constexpr size_t most_remembered_dead = 16;
constexpr size_t most_members = 8;
} // namespace

void Game_window::toggle_combat() {
	combat = !combat;
}

void Game_window::party_update_for_death(Actor* actor) {
	if (actor == nullptr) {
		return;
	}
	const int num = actor->get_npc_num();
	if (!actor->get_flag(Actor::dead)) {
		const auto listed = std::find(dead_party_members.begin(), dead_party_members.end(), num);
		if (listed == dead_party_members.end()) {
			return;
		}
		dead_party_members.erase(listed);
		if (party_roster.size() >= most_members || actor->get_flag(Actor::in_party)) {
			return;
		}
		actor->set_alignment(Actor::friendly);
		actor->set_party_index(static_cast<int>(party_roster.size()));
		actor->set_flag(Actor::in_party);
		actor->set_flag_deep(Actor::okay_to_take);
		party_roster.push_back(num);
		return;
	}
	const auto member = std::find(party_roster.begin(), party_roster.end(), num);
	if (member == party_roster.end()) {
		return;
	}
	party_roster.erase(member);
	actor->set_party_index(-1);
	actor->clear_flag(Actor::in_party);
	for (size_t i = 0; i < party_roster.size(); i++) {
		if (Actor* other = npc_by_number(party_roster[i])) {
			other->set_party_index(static_cast<int>(i));
		}
	}
	if (dead_party_members.size() < most_remembered_dead &&
	    std::find(dead_party_members.begin(), dead_party_members.end(), num) == dead_party_members.end()) {
		dead_party_members.push_back(num);
	}
}
