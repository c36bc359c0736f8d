/*
 * Collects the guest's item requests in call order until one take empties the list, and holds at
 * most one keyring beside them. A request has only weak references, so an object can vanish while
 * it waits and the taker must expect a failed lock.
 */
#include "friend/guest_requests.h"

#include "objs/game_object.h"

#include <utility>

namespace {
std::vector<Guest_item_request>& requests() {
	static std::vector<Guest_item_request> list;
	return list;
}

std::weak_ptr<Game_object> weak_of(Game_object* obj) {
	return obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>();
}

Game_object_shared& pending_keyring() {
	static Game_object_shared keyring;
	return keyring;
}
} // namespace

void request_use_item(Game_object* tool, Game_object* target, Game_object* second) {
	requests().push_back(Guest_item_request{use_item_request_kind, 0, weak_of(tool), weak_of(target), weak_of(second)});
}

void request_item_action(int code, Game_object* obj, Game_object* second) {
	requests().push_back(Guest_item_request{item_action_request_kind, code, weak_of(obj), weak_of(second), {}});
}

std::vector<Guest_item_request> take_guest_item_requests() {
	return std::exchange(requests(), {});
}

void set_guest_pending_keyring(Game_object* keyring) {
	// Needs an object already owned by a shared_ptr, or shared_from_this throws; null simply
	// empties the slot.
	pending_keyring() = keyring != nullptr ? keyring->shared_from_this() : nullptr;
}

Game_object* guest_pending_keyring() {
	return pending_keyring().get();
}

void clear_guest_pending_keyring() {
	pending_keyring().reset();
}
