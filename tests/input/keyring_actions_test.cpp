// The keys and the keyring on the item world's party: keys onto the ring
// one by one, gathered, dropped onto the keyring and taken off into a
// filling backpack (numbers no key can carry staying on the ring), the
// guest's requests, and the party's keys tried on the
// thing target.
#include "actors/actor.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "game/gamewin.h"
#include "input/hint_line.h"
#include "input/keyboard_target.h"
#include "input/keyring_actions.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "support/item_world.h"
#include "support/usecode_recorder.h"
#include "usecode/keyring.h"
#include "usecode/ucmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace test_support;
namespace is = test_support::item_shape;

namespace {

// Drives the keyring functions against a small party world and judges them by the numbers on the
// ring, the owners of the key objects and the last hint text. The constructor replaces the message
// texts by their own numbers, so an expected "#4163" pins down which message was chosen. The hint
// line, keyboard target, guest requests and pending keyring are shared state outside the fixture,
// so they are reset before each test. Under role 2 the same calls take the guest's path, which
// leaves the ring as it is and asks the host.
class Keyring_actions : public testing::Test {
protected:
	// The body runs after clock and w are built, so these texts win over any that building the
	// world puts under the same numbers.
	Keyring_actions() {
		for (const int n : {4101, 4153, 4154, 4155, 4157, 4158, 4160, 4161, 4162, 4163, 4164, 4165}) {
			Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n));
		}
		// %1 takes the count of keys moved: two gathered keys read "#4156:2".
		Message_table::set_message(4156, "#4156:%1");
		Message_table::set_message(4159, "#4159:%1");
		hint_line() = Hint_line();
		clear_keyboard_target();
		take_guest_item_requests();
		clear_guest_pending_keyring();
	}
	// The body runs before w is destroyed, so the target and pending keyring are let go while
	// their objects still exist. Role 0 keeps a test that played the guest from leaving the next
	// one a guest.
	~Keyring_actions() override {
		friend_session().set_role(0);
		clear_keyboard_target();
		take_guest_item_requests();
		clear_guest_pending_keyring();
	}
	static std::string hint() { return hint_line().last_text; }
	Key_ring& ring() { return w.rules.window().get_usecode()->get_keyring(); }
	// A copy in the ring's own order, which lets a whole ring, even an empty one, be compared in
	// one expectation.
	std::vector<int> ring_keys() { return {ring().begin(), ring().end()}; }

	// Declared before w, so manual time already applies while the world is built and lasts until
	// it is gone; members are destroyed in reverse order.
	Ticks::Manual_clock clock{100000};
	Item_world w;
};

TEST_F(Keyring_actions, KeysOntoTheRing) {
	struct Case {
		const char* name;
		Game_object* key;
		bool announce;
		bool added;
		std::string text;
	};
	// All cases share one ring. The refused ones come first, so the final {5} also proves that
	// none of them slipped on.
	const std::vector<Case> cases = {
	    {"quality 254, quietly", w.keys[1], false, false, ""},
	    {"quality 254", w.keys[1], true, false, "#4164"},
	    {"quality 255", w.keys[2], true, false, "#4163"},
	    {"no key", w.rings[0], true, false, ""},
	    {"quality 5", w.keys[0], true, true, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		hint_line() = Hint_line();
		// Keeps the key alive once it has left its owner; otherwise reading its owner below could
		// touch a freed object.
		const Game_object_shared key = c.key->shared_from_this();
		EXPECT_EQ(add_key_to_keyring(c.key, c.announce), c.added);
		EXPECT_EQ(hint(), c.text);
		EXPECT_EQ(key->get_owner() == nullptr, c.added) << "a key put on leaves the world";
	}
	EXPECT_EQ(ring_keys(), std::vector<int>{5});
	EXPECT_EQ(w.keyring->get_framenum(), 1) << "the keyring shows one key";
	EXPECT_FALSE(add_key_to_keyring(nullptr, true));
}

TEST_F(Keyring_actions, GatheringLeavesTheBoxedKeyAndTheSpecialOnes) {
	keyring_action(w.keyring);
	EXPECT_EQ(hint(), "#4156:2") << "5 and 6; 7 is in the locked box, 254 and 255 stay";
	EXPECT_EQ(ring_keys(), (std::vector<int>{5, 6}));
	// The key of quality 7 keeps the box as its owner: gathering does not reach into a locked
	// container.
	EXPECT_EQ(w.keys[4]->get_owner(), w.strongbox.get());
	EXPECT_EQ(w.keys[2]->get_owner(), w.packs[0].get());
	keyring_action(w.keyring);
	EXPECT_EQ(hint(), "#4157");
	// Two ways of gathering differ here: starting from the Avatar alone finds nothing in another
	// member's pack, while keyring_action goes through the party and finds this one key. One key
	// has its own text, 4155, without a count.
	w.give(w.packs[1].get(), is::key, 9, 9);
	EXPECT_EQ(collect_keys_to_keyring(w.avatar.get()), 0) << "the Avatar's own keys only";
	keyring_action(w.keyring);
	EXPECT_EQ(hint(), "#4155");
	EXPECT_EQ(w.keyring->get_framenum(), 3);
}

TEST_F(Keyring_actions, DroppedOntoTheKeyring) {
	const Game_object_shared master = w.keys[2]->shared_from_this();
	// A refusal returns false and must leave the owner untouched, so the key is not lost between
	// pack and ring.
	EXPECT_FALSE(w.keyring->accept_dropped(master.get()));
	EXPECT_EQ(hint(), "#4163");
	EXPECT_EQ(master->get_owner(), w.packs[0].get()) << "the key stays where it was";

	const Game_object_shared key = w.keys[0]->shared_from_this();
	EXPECT_TRUE(w.keyring->accept_dropped(key.get()));
	EXPECT_EQ(ring_keys(), std::vector<int>{5});
	EXPECT_EQ(key->get_owner(), nullptr);
	EXPECT_FALSE(keyring_accepts_key(w.stool, w.keys[3])) << "not a keyring";

	// As the guest, acceptance means only that the local key is removed and the keyring remembered
	// as pending. The ring must not change here, or the number could be added by both sides.
	friend_session().set_role(2);
	const Game_object_shared other = w.keys[3]->shared_from_this();
	EXPECT_TRUE(keyring_accepts_key(w.keyring, other.get()));
	EXPECT_EQ(other->get_owner(), nullptr) << "gone at once on the guest";
	EXPECT_EQ(ring_keys(), std::vector<int>{5}) << "the host puts it on";
	EXPECT_EQ(guest_pending_keyring(), w.keyring);
}

TEST_F(Keyring_actions, GuestsAskTheHost) {
	friend_session().set_role(2);
	keyring_action(w.keyring);
	key_to_keyring_choice(w.keys[0], w.keyring);
	// Taking the requests empties the queue, so both calls are read together and in the order they
	// were made.
	const std::vector<Guest_item_request> asked = take_guest_item_requests();
	ASSERT_EQ(asked.size(), 2U);
	EXPECT_EQ(asked[0].kind, item_action_request_kind);
	EXPECT_EQ(asked[0].code, keyring_gather_action);
	EXPECT_EQ(asked[0].object.lock().get(), w.keyring);
	EXPECT_EQ(asked[1].code, key_onto_keyring_action);
	// The keyring is the request's object and the key its target. Both are weak references, so
	// they have to be locked before comparing.
	EXPECT_EQ(asked[1].target.lock().get(), w.keys[0]);
	EXPECT_TRUE(ring_keys().empty()) << "nothing changes here";

	// With role 0 the same choice acts at once: quality 5 goes on with text 4162, and 254 is
	// refused as in a direct add.
	friend_session().set_role(0);
	key_to_keyring_choice(w.keys[0], w.keyring);
	EXPECT_EQ(hint(), "#4162");
	key_to_keyring_choice(w.keys[1], w.keyring);
	EXPECT_EQ(hint(), "#4164");
}

TEST_F(Keyring_actions, TakenOffIntoAFillingBackpack) {
	take_keys_from_keyring(w.avatar.get());
	EXPECT_EQ(hint(), "#4160");
	for (const int q : {5, 40, 200}) {
		ring().add(q);
	}
	// Member 2's pouch (volume 4) has room for two keys beside two rings.
	auto pouch = Game_object::create<Container_game_object>(is::pouch, 0, 0, 0, 0);
	// Readied on the member, the pouch is where keys for that member can go. The two rings below
	// use up part of its volume, so of 5, 40 and 200 only the first two fit and 200 stays on the
	// ring.
	ASSERT_TRUE(w.bare->add_readied(pouch.get(), 1, true, true));
	w.give(pouch.get(), gear::ring);
	w.give(pouch.get(), gear::ring);
	take_keys_from_keyring(w.bare.get());
	EXPECT_EQ(hint(), "#4159:2");
	EXPECT_EQ(ring_keys(), std::vector<int>{200});
	Game_object_vector keys;
	pouch->collect_contents(keys, is::key, c_any_qual, c_any_framenum);
	ASSERT_EQ(keys.size(), 2U);
	std::vector<std::pair<int, int>> made;
	for (const Game_object* key : keys) {
		made.emplace_back(key->get_quality(), key->get_framenum());
	}
	// Sorted by quality, so the check does not depend on the order in which the contents are
	// collected. The frame follows from the number but need not equal it: 5 gives frame 5, 40
	// gives frame 8.
	std::sort(made.begin(), made.end());
	EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{5, 5}, {40, 8}}));
	take_keys_from_keyring(w.bare.get());
	EXPECT_EQ(hint(), "#4161") << "no room left";
	take_keys_from_keyring(w.avatar.get());
	EXPECT_EQ(hint(), "#4158");
	EXPECT_TRUE(ring_keys().empty());
	// The empty ring is reported before the missing receiver: null gives 4160 here, and 4161 once
	// key 12 is on the ring.
	take_keys_from_keyring(nullptr);
	EXPECT_EQ(hint(), "#4160");
	ring().add(12);
	take_keys_from_keyring(nullptr);
	EXPECT_EQ(hint(), "#4161") << "no receiver: nothing moves";
	EXPECT_EQ(ring_keys(), std::vector<int>{12});
}

// Numbers no key object can carry (a damaged keyring file, a mod's usecode)
// stay on the ring, and the player is told; the good keys come off.
TEST_F(Keyring_actions, KeysWithoutALockNumberStayOnTheRing) {
	// One call can give two texts and the hint line keeps only the last, so this test reads the
	// queue, which the fixture does not reset.
	notice_queue() = Notice_queue();
	for (const int q : {-1, 7, 256, 65535}) {
		ring().add(q);
	}
	auto pouch = Game_object::create<Container_game_object>(is::pouch, 0, 0, 0, 0);
	take_keys_from_keyring(pouch.get());
	Game_object_vector keys;
	pouch->collect_contents(keys, is::key, c_any_qual, c_any_framenum);
	std::vector<std::pair<int, int>> made;
	for (const Game_object* key : keys) {
		made.emplace_back(key->get_quality(), key->get_framenum());
	}
	EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{7, 7}}));
	EXPECT_EQ(ring_keys(), (std::vector<int>{-1, 256, 65535}));
	std::vector<std::string> shown;
	for (const Notice_entry& e : notice_queue().entries) {
		shown.push_back(e.text);
	}
	EXPECT_EQ(shown, (std::vector<std::string>{"#4165", "#4158"})) << "the refusal, then the one key";

	// Only such numbers left: nothing moves, and the refusal again.
	notice_queue() = Notice_queue();
	// The refusal is queued first and 4161 follows it, so the front entry and the last hint
	// differ.
	take_keys_from_keyring(pouch.get());
	EXPECT_EQ(ring_keys(), (std::vector<int>{-1, 256, 65535}));
	EXPECT_EQ(hint(), "#4161");
	ASSERT_FALSE(notice_queue().entries.empty());
	EXPECT_EQ(notice_queue().entries.front().text, "#4165");
}

TEST_F(Keyring_actions, TryKeysOnTheTarget) {
	EXPECT_FALSE(try_keys_on_target()) << "no target";
	Usecode_recorder& usecode = w.rules.usecode();
	// Registers the key shape with the recorder, so that the attempt below ends in a recorded call
	// instead of running real usecode.
	usecode.existing.insert(is::key);
	set_keyboard_target(w.locked_chest.get(), false);
	EXPECT_TRUE(try_keys_on_target());
	ASSERT_FALSE(usecode.calls.empty());
	EXPECT_EQ(usecode.calls.back().item, w.keys[3]) << "the member's key of quality 6";
	EXPECT_EQ(usecode.calls.back().clicked, w.locked_chest.get());
	EXPECT_EQ(hint(), "");

	// No key in the party has quality 9. The result is still true: it says that there was a target
	// to try, not that a key fitted.
	w.locked_chest->set_quality(9);
	EXPECT_TRUE(try_keys_on_target());
	EXPECT_EQ(hint(), "#4154") << "lockable, no key";
	set_keyboard_target(w.stool, false);
	EXPECT_TRUE(try_keys_on_target());
	EXPECT_EQ(hint(), "#4153") << "nothing to lock";

	// For the same stool the utility answers 4154 where the direct try gave 4153, and without a
	// target it gives 4101 instead of staying silent.
	try_keys_utility();
	EXPECT_EQ(hint(), "#4154");
	clear_keyboard_target();
	try_keys_utility();
	EXPECT_EQ(hint(), "#4101");
}

} // namespace
