#ifndef LNTF_FRIEND_PURCHASE_CHANGES_H
#define LNTF_FRIEND_PURCHASE_CHANGES_H

#include <cstdint>
#include <vector>

// While a guest runs a shop NPC's usecode on its own side, what the usecode
// changes in the party's belongings and in its actor's properties is kept
// here to be sent to the host with the purchase. There is no transport yet:
// the records stay until they are taken.
struct Party_item_change {
	bool add;
	int32_t count;
	int32_t shape;
	int32_t quality;
	int32_t frame;
};
struct Npc_prop_change {
	int32_t prop;
	int32_t delta;
};

void queue_party_item_change(bool add, int count, int shape, int quality, int frame);
void queue_npc_prop_change(int prop, int delta);
// Hands the records over, emptying the queues.
std::vector<Party_item_change> take_party_item_changes();
std::vector<Npc_prop_change> take_npc_prop_changes();

// A host runs usecode for a guest whose acting actor is a party member.
// Without a session there is no such guest.
bool acting_actor_in_party();

#endif
