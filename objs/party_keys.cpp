#include "actors/actor.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "game/gamewin.h"
#include "objs/game_object.h"
#include "usecode/click_object.h"

#include <array>

namespace {
constexpr int key_shape = 641;
} // namespace

bool Game_object::try_party_keys() {
	Game_object* lock = this;
	Game_window* gwin = Game_window::get_instance();
	const int quality = lock->get_quality();
	if (is_friend_guest()) {
		// A guest's companion carries its keys in the host's world: the host
		// is asked to use the one that fits.
		Actor* companion = steered_companion();
		if (companion != nullptr && gwin != nullptr && gwin->companion_override()) {
			Game_object_vector keys;
			companion->collect_contents(keys, key_shape, quality, c_any_framenum);
			if (!keys.empty()) {
				ask_host_to_use_key(keys.front(), lock);
				return true;
			}
		}
		return use_matching_key(lock);
	}
	if (gwin == nullptr) {
		return use_matching_key(lock);
	}
	std::array<Actor*, 9> party{};
	const int count = gwin->list_party_members(party.data(), true);
	for (int i = 0; i < count; ++i) {
		Actor* member = party[static_cast<size_t>(i)];
		if (member == nullptr) {
			continue;
		}
		Game_object_vector keys;
		member->collect_contents(keys, key_shape, quality, c_any_framenum);
		for (Game_object* key : keys) {
			// A key in a locked box is out of reach.
			if (key->owner_has_flag4()) {
				continue;
			}
			use_with_click_object(gwin->get_usecode(), lock, [key] { key->activate(1); });
			return true;
		}
	}
	return use_matching_key(lock);
}
