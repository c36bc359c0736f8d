// The controller's ring entries on the item world's party: the utilities by
// what the party carries, the game and the role, what a dimmed entry says
// when chosen, and the skills ring's entries by slot waits and icon style.
#include "input/ring_entries.h"

#include "actors/actor.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/hint_line.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "support/item_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Each test builds a fresh item world. The entries also read globals that outlive the fixture, so
// the destructor puts back the role, the game type, the skill bar, the selected slot and the class
// options; a test may change them freely.
class Ring_entries : public testing::Test {
protected:
	Ring_entries() {
		// Each message says its own number, so a label or a hint shows which message was taken:
		// entry 5 must read "#4037".
		for (int n = 4032; n <= 4057; ++n) {
			Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n));
		}
		hint_line() = Hint_line();
		notice_queue() = Notice_queue();
	}
	~Ring_entries() override {
		friend_session().set_role(0);
		game_type = saved_game;
		skill_bar_entries.reset();
		selected_bar_slot = -1;
		companion_class_options = Companion_class_options();
	}
	// Comparing the whole vector checks the number of entries too: a guest's seven flags never
	// equal a host's nine.
	static std::vector<bool> enabled(const std::vector<Controller_ring_entry>& entries) {
		std::vector<bool> out;
		for (const Controller_ring_entry& e : entries) {
			out.push_back(e.enabled);
		}
		return out;
	}
	// Null and things without an owner are left alone, so dropping the same object twice is
	// harmless.
	static void drop(Game_object* obj) {
		if (obj != nullptr && obj->get_owner() != nullptr) {
			obj->get_owner()->remove(obj);
		}
	}
	// The party without food, keys or keyring.
	void empty_handed() {
		drop(w.bread);
		drop(w.fish);
		drop(w.keyring);
		for (Game_object* key : w.keys) {
			drop(key);
		}
	}

	// Members are initialised in this order: the game type is saved and the clock stands before
	// the world is built. The world is also destroyed before the clock.
	Orvan_Game saved_game = game_type;
	Ticks::Manual_clock clock{100000};
	std::unique_ptr<Item_world> world = std::make_unique<Item_world>();
	// Bound once to the first world. A test that replaces the world must not use this reference or
	// empty_handed() afterwards.
	Item_world& w = *world;
};
} // namespace

TEST_F(Ring_entries, TheUtilitiesInTheirOrder) {
	const std::vector<Controller_ring_entry> entries = Controller_utility_entries();
	ASSERT_EQ(entries.size(), 9u);
	for (size_t i = 0; i < entries.size(); ++i) {
		EXPECT_EQ(entries[i].label, "#" + std::to_string(4032 + i));
		EXPECT_EQ(entries[i].kind, 0);
		EXPECT_TRUE(entries[i].corner_text.empty());
		// Dimmed entries carry an action as well, since choosing one has to say why it is dimmed.
		EXPECT_TRUE(entries[i].action) << i;
	}
	EXPECT_FALSE(entries[7].picture) << "party order has no picture";
	EXPECT_TRUE(entries[1].picture) << "the watch is drawn from its shape";
}

TEST_F(Ring_entries, EnabledByWhatThePartyCarries) {
	struct Case {
		const char* what;
		std::vector<std::pair<int, int>> given; // shape, frame into the Avatar's pack
		// Takes away the food, the keys and the keyring before the given things are added, so only
		// those can enable an entry.
		bool empty;
		Orvan_Game game;
		int role;
		bool companion_steered;
		std::vector<bool> enabled;
	};
	// The flags stand in the order of the entries. Shape 178 in frame 0 enables entry 2 but in
	// frame 1 does not; 675 enables entry 6 in frame 11 but not in frame 2. Entry 3 is on in every
	// case, and a guest's list ends before entries 7 and 8.
	const std::vector<Case> cases = {
	    {"the item world's party: food and keys", {}, false, BLACK_GATE, 0, false,
	     {true, false, false, true, false, true, false, true, false}},
	    {"carrying none of the tools", {}, true, BLACK_GATE, 0, false,
	     {false, false, false, true, false, false, false, true, false}},
	    {"every tool", {{159, 0}, {178, 0}, {627, 7}, {675, 11}, {761, 0}}, true, BLACK_GATE, 0, false,
	     {false, true, true, true, true, false, true, true, true}},
	    {"a map of another frame and the wrong tool frame", {{178, 1}, {675, 2}}, true, BLACK_GATE, 0, false,
	     {false, false, false, true, false, false, false, true, false}},
	    {"the keyring alone in Black Gate", {{1100, 0}}, true, BLACK_GATE, 0, false,
	     {false, false, false, true, false, true, false, true, false}},
	    {"the keyring alone in Serpent Isle", {{1100, 0}}, true, SERPENT_ISLE, 0, false,
	     {false, false, false, true, false, false, false, true, false}},
	    {"a key in Serpent Isle", {{641, 0}}, true, SERPENT_ISLE, 0, false,
	     {false, false, false, true, false, true, false, true, false}},
	    {"a guest has seven entries", {{761, 0}}, true, BLACK_GATE, 2, false,
	     {false, false, false, true, false, false, false}},
	    {"a host has nine", {{761, 0}}, true, BLACK_GATE, 1, false,
	     {false, false, false, true, false, false, false, true, true}},
	    {"a companion steered dims the spellbook", {{761, 0}}, true, BLACK_GATE, 0, true,
	     {false, false, false, true, false, false, false, true, false}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The old world goes first; assigning the new one directly would build it while the old
		// one still lived.
		world.reset();
		world = std::make_unique<Item_world>();
		Item_world& iw = *world;
		game_type = c.game;
		friend_session().set_role(c.role);
		// Repeats empty_handed() on this case's world, because that method works on the fixture's
		// first one.
		if (c.empty) {
			drop(iw.bread);
			drop(iw.fish);
			drop(iw.keyring);
			for (Game_object* key : iw.keys) {
				drop(key);
			}
		}
		for (const auto& [shape, frame] : c.given) {
			ASSERT_NE(iw.give(iw.packs[0].get(), shape, 0, frame), nullptr) << shape;
		}
		iw.rules.window().set_controlled_actor(c.companion_steered ? iw.member.get() : iw.avatar.get());
		EXPECT_EQ(enabled(Controller_utility_entries()), c.enabled);
		// Back to no role before the next round builds its world.
		friend_session().set_role(0);
	}
}

TEST_F(Ring_entries, ADimmedEntrySaysWhyAndDoesNothing) {
	empty_handed();
	const std::vector<Controller_ring_entry> entries = Controller_utility_entries();
	// The reasons run parallel to the entries from 4048 on: entry 5 says 4048 + 5 = 4053 and entry
	// 8 says 4056. Only the steered companion has a message of its own, 4057.
	entries[5].action();
	EXPECT_EQ(hint_line().last_text, "#4053") << "the keys entry";
	entries[0].action();
	EXPECT_EQ(hint_line().last_text, "#4048");
	entries[8].action();
	EXPECT_EQ(hint_line().last_text, "#4056") << "the Avatar steered, no spellbook";
	w.rules.window().set_controlled_actor(w.member.get());
	// The list is built again after the change of actor, so the test does not depend on whether
	// the reason is settled on building or on choosing.
	Controller_utility_entries()[8].action();
	EXPECT_EQ(hint_line().last_text, "#4057") << "a companion steered";
}

TEST_F(Ring_entries, SkillEntriesBySlotAndIconStyle) {
	EXPECT_TRUE(Controller_skill_entries().empty()) << "no skill bar";
	// A skill's name is message 5120 plus its number, so skill 3 is looked up at 5123.
	Message_table::set_message(5120 + 3, "Light");
	Message_table::set_message(5120 + 9, "Heal");
	// The second value is the skill's number and the last its wait. A wait of 0 leaves the corner
	// empty, a wait of 3 writes "3" there, and the waiting entry still stays enabled.
	skill_bar_entries = std::vector<Skill_bar_entry>{{true, 3, false, 1, 0}, {false, 9, false, 0, 3}};
	w.rules.window().set_controlled_actor(w.avatar.get());
	std::vector<Controller_ring_entry> entries = Controller_skill_entries();
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[0].label, "Light");
	EXPECT_EQ(entries[0].corner_text, "");
	EXPECT_EQ(entries[1].label, "Heal");
	EXPECT_EQ(entries[1].corner_text, "3") << "the wait in the corner";
	EXPECT_TRUE(entries[1].enabled);
	EXPECT_EQ(entries[0].kind, 2) << "the Avatar's ring shows text boxes";
	// Choosing a skill only has to record its slot, counted from 0.
	entries[1].action();
	EXPECT_EQ(selected_bar_slot, 1);

	struct Case {
		int style;
		bool companion;
		int role;
		int kind;
	};
	// The icon style counts for a steered companion and for a guest's Avatar (role 2): style 2
	// gives kind 1, style 0 gives kind 2, and 1 or the unknown 7 give kind 0. The last case has
	// the Avatar without a role, where style 2 is ignored and the kind stays 2.
	const std::vector<Case> cases = {
	    {2, false, 2, 1}, {2, true, 0, 1}, {0, true, 0, 2}, {1, true, 0, 0},
	    {7, true, 0, 0},  {2, false, 0, 2},
	};
	for (const Case& c : cases) {
		companion_class_options.icon_style = c.style;
		friend_session().set_role(c.role);
		w.rules.window().set_controlled_actor(c.companion ? w.member.get() : w.avatar.get());
		EXPECT_EQ(Controller_skill_entries()[0].kind, c.kind) << c.style << (c.companion ? " companion" : " Avatar")
		                                                     << " role " << c.role;
	}
}
