#ifndef LNTF_FRIEND_GUEST_REQUESTS_H
#define LNTF_FRIEND_GUEST_REQUESTS_H

#include <memory>
#include <vector>

class Game_object;

// What a Friend Mode guest asks its host to do with items: the host acts on
// its own world and the guest sees the result through replication. There
// is no transport yet, so the requests wait here until they are taken.
struct Guest_item_request {
	// 7: use the item on the target (and the second one); 40: an item action
	// by code (2 the party's keys onto the keyring, 3 one key onto it).
	int kind = 0;
	int code = 0;
	std::weak_ptr<Game_object> object;
	std::weak_ptr<Game_object> target;
	std::weak_ptr<Game_object> second;
};
constexpr int use_item_request_kind = 7;
constexpr int item_action_request_kind = 40;
constexpr int keyring_gather_action = 2;
constexpr int key_onto_keyring_action = 3;

void request_use_item(Game_object* tool, Game_object* target, Game_object* second);
void request_item_action(int code, Game_object* obj, Game_object* second);
// Hands the requests over, emptying the queue.
std::vector<Guest_item_request> take_guest_item_requests();

// A key a guest dropped onto a keyring leaves at once; the keyring is kept
// (alive) until the move request goes to the host.
void set_guest_pending_keyring(Game_object* keyring);
Game_object* guest_pending_keyring();
void clear_guest_pending_keyring();

#endif
