/*
 * Collects item and property changes in two lists, in the order they are queued, until a take call
 * hands a whole list over; it also tells whether a session's acting actor belongs to the party.
 */
#include "friend/purchase_changes.h"

#include "actors/actor.h"
#include "friend/friend_play.h"

#include <utility>

namespace {
std::vector<Party_item_change>& item_changes() {
	static std::vector<Party_item_change> list;
	return list;
}
std::vector<Npc_prop_change>& prop_changes() {
	static std::vector<Npc_prop_change> list;
	return list;
}
} // namespace

void queue_party_item_change(bool add, int count, int shape, int quality, int frame) {
	item_changes().push_back(Party_item_change{add, count, shape, quality, frame});
}

void queue_npc_prop_change(int prop, int delta) {
	prop_changes().push_back(Npc_prop_change{prop, delta});
}

std::vector<Party_item_change> take_party_item_changes() {
	// The swap leaves an empty list behind, so each change is handed over once and a second take
	// returns nothing.
	return std::exchange(item_changes(), {});
}

std::vector<Npc_prop_change> take_npc_prop_changes() {
	return std::exchange(prop_changes(), {});
}

bool acting_actor_in_party() {
	if (!friend_mode_active()) {
		return false;
	}
	const Actor* acting = get_acting_actor();
	return acting != nullptr && acting->get_flag(Ireg_game_object::in_party);
}
