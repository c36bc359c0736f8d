/*
 * Moves keys between the world and the party's ring, which stores lock numbers where the world has
 * key objects. Gathering, a single key and a drop onto the keyring object all end in
 * add_key_to_keyring on the host, while a guest sends a request or marks a pending keyring
 * instead. Taking keys off builds new key objects from the stored numbers. After either kind of
 * change update_keyring_frames must run, so that the keyring objects match the ring.
 */
#include "input/keyring_actions.h"

#include "actors/actor.h"
#include "app/item_rules.h"
#include "app/party_queries.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/hint_line.h"
#include "input/item_commands.h"
#include "input/keyboard_target.h"
#include "objs/container_game_object.h"
#include "objs/object_factory.h"
#include "shapes/message_table.h"
#include "usecode/keyring.h"
#include "usecode/ucmachine.h"

#include <array>
#include <vector>

namespace {
constexpr int keyring_actions_choose_target_text = 4101;
constexpr int not_lockable_text = 4153;
constexpr int no_key_text = 4154;
constexpr int one_key_on_text = 4155;
constexpr int keys_on_text = 4156;
constexpr int no_keys_on_text = 4157;
constexpr int one_key_off_text = 4158;
constexpr int keyring_actions_keys_off_text = 4159;
constexpr int ring_empty_text = 4160;
constexpr int no_keys_off_text = 4161;
constexpr int key_on_ring_text = 4162;
constexpr int master_key_text = 4163;
constexpr int special_key_text = 4164;
constexpr int no_lock_number_text = 4165;
constexpr int special_quality = 254;
constexpr int master_quality = 255;
// A key object's quality is a lock number of one byte.
constexpr int highest_lock_number = 255;

// Null until both the game window and its usecode machine exist, so callers test it before
// touching the ring.
Key_ring* the_keyring() {
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
	return usecode != nullptr ? &usecode->get_keyring() : nullptr;
}

// The text that says why a key of that quality stays off the ring; 0 when
// it may go on.
int refusal_for(int quality) {
	if (quality == special_quality) {
		return special_key_text;
	}
	return quality == master_quality ? master_key_text : 0;
}

std::string text_of(int text) {
	return Message_table::message_text(text);
}

// Zero and one have fixed texts; a larger count is formatted into the third. The formatter takes
// the text number plus 1024, so many = 4156 is passed as 5180.
std::string keyring_actions_counted_text(int count, int none, int one, int many) {
	if (count == 0) {
		return text_of(none);
	}
	if (count == 1) {
		return text_of(one);
	}
	return format_message_arg(static_cast<uint32_t>(many + 1024), std::to_string(count));
}
} // namespace

bool add_key_to_keyring(Game_object* key, bool announce) {
	if (key == nullptr || key->get_shapenum() != key_shape) {
		return false;
	}
	// The quality is tested before the ring is fetched, so a refused key stays where it is and
	// changes nothing.
	if (const int refusal = refusal_for(key->get_quality()); refusal != 0) {
		if (announce) {
			show_message_hint(text_of(refusal));
		}
		return false;
	}
	Key_ring* ring = the_keyring();
	if (ring == nullptr) {
		return false;
	}
	// The number is stored before the object leaves the world, because the quality is read from
	// the object.
	ring->add(key->get_quality());
	key->remove_self();
	update_keyring_frames();
	return true;
}

int collect_keys_to_keyring(Actor* actor) {
	std::vector<Actor*> actors;
	if (actor != nullptr) {
		actors.push_back(actor);
	} else if (const Game_window* gwin = Game_window::get_instance()) {
		// Without an actor the whole party is searched; only the first count slots of the array
		// are copied, the rest stay null.
		std::array<Actor*, 9> party{};
		const int count = gwin->list_party_members(party.data(), true);
		actors.assign(party.begin(), party.begin() + count);
	}
	int added = 0;
	for (Actor* each : actors) {
		Game_object_vector keys;
		each->collect_contents(keys, key_shape, c_any_qual, c_any_framenum);
		// Adding a key removes its object from its container, so shared references are taken to
		// all keys first and keep each one valid through the loop.
		std::vector<Game_object_shared> held;
		held.reserve(keys.size());
		for (Game_object* key : keys) {
			held.push_back(key->shared_from_this());
		}
		for (const Game_object_shared& key : held) {
			// Keys whose owner has flag 4 are skipped. Refusals are silent here (announce is
			// false), so a gathering does not put up one hint per special key.
			if (!key->owner_has_flag4() && add_key_to_keyring(key.get(), false)) {
				++added;
			}
		}
	}
	return added;
}

void keyring_action(Game_object* keyring) {
	if (is_friend_guest()) {
		request_item_action(keyring_gather_action, keyring, nullptr);
		return;
	}
	const int added = collect_keys_to_keyring(nullptr);
	// Reached with zero keys too, which gives the text for none.
	show_target_hint(keyring_actions_counted_text(added, no_keys_on_text, one_key_on_text, keys_on_text), true);
}

void key_to_keyring_choice(Game_object* key, Game_object* keyring) {
	if (is_friend_guest()) {
		request_item_action(key_onto_keyring_action, keyring, key);
		return;
	}
	if (add_key_to_keyring(key, true)) {
		show_message_hint(text_of(key_on_ring_text));
	}
}

bool keyring_accepts_key(Game_object* keyring, Game_object* key) {
	if (game_type != BLACK_GATE || keyring == nullptr || key == nullptr ||
	    keyring->get_shapenum() != bg_keyring_shape || key->get_shapenum() != key_shape) {
		return false;
	}
	// Tested before the guest branch, so a guest gets the same refusal at once and keeps the key.
	if (const int refusal = refusal_for(key->get_quality()); refusal != 0) {
		show_message_hint(text_of(refusal));
		return false;
	}
	if (!is_friend_guest()) {
		return add_key_to_keyring(key, true);
	}
	// The host puts it on its ring when it hears of the move; here the key
	// is gone at once, as it will be there.
	set_guest_pending_keyring(keyring);
	key->remove_self();
	return true;
}

void take_keys_from_keyring(Game_object* receiver) {
	Key_ring* ring = the_keyring();
	if (ring == nullptr || ring->size() == 0) {
		show_message_hint(text_of(ring_empty_text));
		return;
	}
	// A copy, because the loop removes numbers from the ring while walking them. Without a
	// receiver the list is empty, so dest is never dereferenced as null and the closing hint
	// reports no keys.
	const std::vector<int> qualities =
	    receiver != nullptr ? std::vector<int>(ring->begin(), ring->end()) : std::vector<int>();
	Actor* actor = receiver != nullptr ? receiver->to_actor() : nullptr;
	// An actor receives the keys through backpack_or_self; any other receiver takes them directly.
	Game_object* dest = actor != nullptr ? backpack_or_self(actor) : receiver;
	int moved = 0;
	bool refused = false;
	for (const int quality : qualities) {
		if (quality < 0 || quality > highest_lock_number) {
			// A number no key object can carry (a damaged ring file, a
			// mod's usecode): it stays on the ring rather than coming off
			// as a key of no frame or of another number.
			refused = true;
			continue;
		}
		// The frame is the lock number modulo 32: lock 5 gets frame 5, lock 40 gets frame 8. The
		// quality set below keeps the full number.
		const Game_object_shared key = make_movable_object(key_shape, quality % 32);
		if (!key) {
			break;
		}
		key->set_quality(quality);
		// The first key that does not fit ends the loop. Its number leaves the ring only after a
		// successful add, so that key and the ones after it are still on the ring.
		if (!dest->add(key.get(), false, false)) {
			break;
		}
		ring->remove(quality);
		++moved;
	}
	update_keyring_frames();
	if (refused) {
		show_hint(text_of(no_lock_number_text), false);
	}
	show_target_hint(
	    keyring_actions_counted_text(moved, no_keys_off_text, one_key_off_text, keyring_actions_keys_off_text), true);
}

bool try_keys_on_target() {
	Game_object* target = keyboard_target();
	if (target == nullptr) {
		return false;
	}
	// The keys are tried first; the lock state only chooses which failure text to show. A target
	// counts as handled even when no key fitted.
	if (!target->try_party_keys()) {
		const bool lockable = door_key_state(commanding_actor(), target) != 0;
		show_message_hint(text_of(lockable ? no_key_text : not_lockable_text));
	}
	return true;
}

void try_keys_utility() {
	Game_object* target = keyboard_target();
	if (target == nullptr) {
		show_message_hint(text_of(keyring_actions_choose_target_text));
		return;
	}
	if (!target->try_party_keys()) {
		show_message_hint(text_of(no_key_text));
	}
}
