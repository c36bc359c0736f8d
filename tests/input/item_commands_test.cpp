// The item commands on the party of the item world: take-all with its
// confirmation and its first failure, readying by each spot rule with the
// occupants put back, unreadying part of a stack, giving with and without
// reach and backpack, the party's tools on host and guest, sorting, and
// Escape with a target in a window. Message texts are marked with their
// numbers ("#4121"), so each hint names the text it used.
#include "actors/actor.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/guest_requests.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "input/action_classes.h"
#include "input/hint_line.h"
#include "input/item_commands.h"
#include "input/keyboard_target.h"
#include "input/object_texts.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "support/item_world.h"
#include "support/usecode_recorder.h"
#include "tools/cheat.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace test_support;
namespace is = test_support::item_shape;

namespace {

// The texts and names these tests read, marked by number.
void mark_test_texts() {
	// Each pair is a message number and the count of values its marked text shows after colons.
	// {4145, 2} yields "#4145:shield:" plus the receiver's name, {4121, 0} plain "#4121".
	const std::vector<std::pair<int, int>> texts = {
	    {3889, 0}, {3891, 0}, {3901, 0}, {4098, 0}, {4100, 0}, {4101, 0}, {4104, 0}, {4106, 0},
	    {4107, 0}, {4108, 1}, {4109, 0}, {4121, 0}, {4122, 1}, {4123, 0}, {4124, 0}, {4128, 1},
	    {4129, 1}, {4130, 0}, {4139, 0}, {4144, 1}, {4145, 2}, {4146, 1}, {4174, 2},
	};
	// Only these shapes get a name here. The buckler is called "shield", which is why the hints
	// for w.shield read that way.
	mark_texts(texts, {{gear::greatsword, "greatsword"},
	                   {gear::buckler, "shield"},
	                   {gear::ring, "ring"},
	                   {gear::sword, "sword"},
	                   {gear::arrows, "arrows"},
	                   {world_shape::stone, "stone"}});
}

// Fixture for the item commands. The hint line, keyboard target, cheats, session role and guest
// requests live outside it and would carry over from one test to the next, so the constructor and
// the destructor both reset them.
class Item_commands : public testing::Test {
protected:
	// Runs after clock and w are built, so whatever building the world left in the shared state is
	// wiped too. The guest requests are taken only to empty the queue.
	Item_commands() {
		mark_test_texts();
		hint_line() = Hint_line();
		clear_keyboard_target();
		cheat = Cheat_state{};
		take_guest_item_requests();
	}
	// The body runs before w is destroyed, so the window and its gump handler can still be
	// reached. The number chooser is removed here because nothing else takes it away once a test
	// has set it.
	~Item_commands() override {
		friend_session().set_role(0);
		clear_keyboard_target();
		take_guest_item_requests();
		cheat = Cheat_state{};
		if (Gump_handler* gumps = w.rules.window().get_gump_handler()) {
			gumps->set_number_chooser(nullptr);
			gumps->close_all_gumps(true);
		}
	}
	static std::string hint() { return hint_line().last_text; }
	// Takes the object out of where it lies and readies it on the actor.
	static bool wear(Actor* actor, Game_object* obj, int spot) {
		// An object that no container holds skips this step and goes straight to add_readied.
		if (Container_game_object* owner = obj->get_owner()) {
			owner->remove(obj);
		}
		return actor->add_readied(obj, spot, true, true);
	}
	Game_window& gwin() { return w.rules.window(); }
	// 0 is the Avatar's backpack and 1 the member's. The actor w.bare has none, which the refusal
	// cases rely on.
	Container_game_object* pack(int who) { return w.packs[static_cast<size_t>(who)].get(); }
	// The number chooser answers count (0 cancels).
	void answer_counts(int count) {
		// The count is captured by value, so the chooser stays valid after this method returns. It
		// keeps giving the same answer until the next answer_counts or the destructor.
		gwin().get_gump_handler()->set_number_chooser([count](int, int, int, int, bool& cancelled) {
			cancelled = count == 0;
			return count;
		});
	}

	// Declared before w, so it is built first and destroyed last: the world lives wholly under
	// this clock. Members are built in declaration order, so keep the two in this order.
	Ticks::Manual_clock clock{100000};
	Item_world w;
};

// The chest holds a stone, the anvil and three coins, in that order. Each pass stops at the first
// item that cannot be moved, so what lies behind the anvil shows where it ended.
TEST_F(Item_commands, TakeAllAsksBeforeTheftThenStopsAtTheHeavyItem) {
	// Counted before and compared after the move, so a stone that was copied or lost would show.
	const int stones = w.count_of(world_shape::stone);
	EXPECT_FALSE(take_all_items(w.shop_chest.get(), "take?"));
	EXPECT_EQ(hint(), "take?") << "the first press only warns";
	EXPECT_EQ(w.shop_chest->get_first_content()->get_shapenum(), world_shape::stone);
	clock.advance(500);
	EXPECT_TRUE(take_all_items(w.shop_chest.get(), "take?"));
	EXPECT_EQ(hint(), "#4121") << "the stone moved, the anvil stopped the rest";
	EXPECT_EQ(w.shop_chest->count_contents(is::anvil, c_any_qual, c_any_framenum), 1);
	EXPECT_EQ(w.shop_chest->count_contents(world_shape::coins, c_any_qual, c_any_framenum), 3)
	    << "the coins after the anvil stay";
	EXPECT_EQ(w.count_of(world_shape::stone), stones);
	EXPECT_EQ(pack(0)->count_contents(world_shape::stone, c_any_qual, c_any_framenum), 1);

	// A press 500 after the question counted as the answer; after this much longer wait the next
	// press has to ask anew.
	clock.advance(5000);
	EXPECT_FALSE(take_all_items(w.shop_chest.get(), "take?")) << "the warning lapsed: asked again";
	clock.advance(100);
	// The refused anvil went back behind the coins.
	EXPECT_TRUE(take_all_items(w.shop_chest.get(), "take?"));
	// The same text as in the first pass, since again something moved (the three coins) before the
	// anvil stopped it.
	EXPECT_EQ(hint(), "#4121");
	EXPECT_EQ(pack(0)->count_contents(world_shape::coins, c_any_qual, c_any_framenum), 3);
	EXPECT_FALSE(take_all_items(w.shop_chest.get(), "take?"));
	EXPECT_FALSE(take_all_items(w.shop_chest.get(), "take?"));
	// With only the anvil left no item can move, so the result is false and the hint is the failed
	// move's own, not #4121, which needs at least one item taken.
	EXPECT_EQ(hint(), "#4139") << "nothing moved: the refusal the move left";
	EXPECT_EQ(w.shop_chest->count_contents(is::anvil, c_any_qual, c_any_framenum), 1);
}

TEST_F(Item_commands, TakeAllTable) {
	// Each case makes a single call, so a box that wrongly asked first would show "take?" in place
	// of the expected text.
	struct Case {
		const char* name;
		std::vector<int> shapes;
		bool okay_to_take;
		bool partys; // carried by a member
		bool result;
		std::string text;
	};
	// The number after #4122 counts the items moved: three shapes give "#4122:3", two give
	// "#4122:2". The empty box has neither permission nor party owner, yet it raises no question
	// and counts as a success.
	const std::vector<Case> cases = {
	    {"an empty box", {}, false, false, true, "#4123"},
	    {"free to take: no question",
	     {world_shape::stone, world_shape::coins, gear::ring},
	     true,
	     false,
	     true,
	     "#4122:3"},
	    {"the party's own box: no question", {world_shape::stone, gear::ring}, false, true, true, "#4122:2"},
	    {"the first item too heavy", {is::anvil, world_shape::stone}, true, false, false, "#4139"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto box = Game_object::create<Container_game_object>(is::chest, 0, 0, 0, 0);
		std::vector<Game_object*> items;
		for (const int shape : c.shapes) {
			items.push_back(w.give(box.get(), shape));
			if (c.okay_to_take) {
				// The permission is set on each item, not on the box.
				items.back()->set_flag(Ireg_game_object::okay_to_take);
			}
		}
		if (c.partys) {
			pack(1)->add(box.get(), true);
		} else {
			box->move(102, 102, 0);
		}
		// Cleared so that a text left by the case before cannot pass for this one's.
		hint_line() = Hint_line();
		EXPECT_EQ(take_all_items(box.get(), "take?"), c.result);
		EXPECT_EQ(hint(), c.text);
		// Takes the box out of the pack or off its tile, which the next case may use again.
		box->remove_self();
	}
	EXPECT_FALSE(take_all_items(nullptr, "take?"));
	EXPECT_FALSE(take_all_items(w.stool, "take?")) << "no container";
}

// One running sequence: each step starts from what the steps before left in the hands and on the
// fingers, so moving one changes what the later ones test.
TEST_F(Item_commands, ReadyBySpotRules) {
	Actor* a = w.avatar.get();
	ready_item(a, w.greatsword, nullptr);
	ASSERT_EQ(a->object_in_spot(Actor::lhand), w.greatsword);
	EXPECT_EQ(hint(), "#4128:greatsword");

	ready_item(a, w.shield, nullptr);
	EXPECT_EQ(a->object_in_spot(Actor::rhand), w.shield) << "the shield goes to its hand";
	EXPECT_EQ(w.greatsword->get_owner(), pack(0)) << "the two-handed weapon made room";
	EXPECT_EQ(hint(), "#4128:shield");

	Game_object* sword = w.give(pack(0), gear::sword);
	w.rules.readies(gear::sword, 3);
	w.rules.weapon(gear::sword, 4);
	ready_item(a, sword, nullptr);
	EXPECT_EQ(a->object_in_spot(Actor::lhand), sword);
	EXPECT_EQ(a->object_in_spot(Actor::rhand), w.shield) << "a one-handed weapon leaves the shield";

	// The reverse of the shield step: the two-handed weapon now has two occupants to clear, and
	// both must land in the backpack.
	ready_item(a, w.greatsword, nullptr);
	EXPECT_EQ(a->object_in_spot(Actor::lhand), w.greatsword) << "both hands cleared";
	EXPECT_EQ(sword->get_owner(), pack(0));
	EXPECT_EQ(w.shield->get_owner(), pack(0));

	// Rings may go to spots 5 and 6. The first takes 5, the second finds it full and takes 6, and
	// the third finds both full and replaces the one in 5.
	ready_item(a, w.rings[0], nullptr);
	ready_item(a, w.rings[1], nullptr);
	EXPECT_EQ(a->object_in_spot(5), w.rings[0]);
	EXPECT_EQ(a->object_in_spot(6), w.rings[1]) << "the second ring on the free finger";
	Game_object* third = w.give(pack(0), gear::ring);
	ready_item(a, third, nullptr);
	EXPECT_EQ(a->object_in_spot(5), third) << "the primary spot's ring swapped out";
	EXPECT_EQ(w.rings[0]->get_owner(), pack(0));
	EXPECT_EQ(a->object_in_spot(6), w.rings[1]);

	// The same command works as a toggle: on an item already worn it unreadies it.
	ready_item(a, third, nullptr);
	EXPECT_EQ(third->get_owner(), pack(0)) << "a worn item is put away";
	EXPECT_EQ(hint(), "#4129:ring");

	ready_item(a, w.stool, nullptr);
	EXPECT_EQ(hint(), "#4130") << "no spot for a stool";
	EXPECT_EQ(w.stool->get_owner(), nullptr);
}

// Readying a two-handed weapon first empties both hands, and that can fail halfway. Whatever was
// already cleared must then return to its spot, with the new weapon left where it was.
TEST_F(Item_commands, ReadyThatCannotClearPutsTheOccupantsBack) {
	Actor* b = w.bare.get();
	Game_object* sword = w.give(pack(0), gear::sword);
	w.rules.readies(gear::sword, 3);
	w.rules.weapon(gear::sword, 4);
	ASSERT_TRUE(wear(b, sword, Actor::lhand));
	ASSERT_TRUE(wear(b, w.shield, Actor::rhand));

	ready_item(b, w.greatsword, nullptr);
	EXPECT_EQ(hint(), "#4130") << "no backpack to clear into: the 4109 gives way to 4130";
	EXPECT_EQ(b->object_in_spot(Actor::lhand), sword);
	// The sword is already worn, so this asks to put it away. That has a message of its own, and
	// the sword stays in the hand.
	ready_item(b, sword, nullptr);
	EXPECT_EQ(hint(), "#4107") << "nothing to put it into";
	EXPECT_EQ(b->object_in_spot(Actor::lhand), sword);

	// A pouch takes the sword (volume 3) but not the shield after it.
	auto pouch = Game_object::create<Container_game_object>(is::pouch, 0, 0, 0, 0);
	// Once worn, the pouch is the only container this actor has, so it is where cleared items go.
	// This makes the first clearing succeed and the second fail.
	ASSERT_TRUE(b->add_readied(pouch.get(), 1, true, true));
	ready_item(b, w.greatsword, nullptr);
	EXPECT_EQ(hint(), "#4130");
	EXPECT_EQ(b->object_in_spot(Actor::lhand), sword) << "the cleared sword is back in its hand";
	EXPECT_EQ(b->object_in_spot(Actor::rhand), w.shield);
	EXPECT_EQ(w.greatsword->get_owner(), pack(0));
	// An empty pouch proves that the sword was moved back and not left in both places.
	EXPECT_EQ(pouch->get_first_content(), nullptr);
}

TEST_F(Item_commands, UnreadyPartOfStack) {
	Actor* a = w.avatar.get();
	EXPECT_FALSE(unready_part_of_stack(a, w.arrows, nullptr)) << "not worn";
	// The stack holds 12 arrows: taking 5 leaves 7 worn and puts 5 in the backpack.
	ASSERT_TRUE(wear(a, w.arrows, 11));
	answer_counts(5);
	const std::string five = counted_item_text(5, w.arrows);
	EXPECT_TRUE(unready_part_of_stack(a, w.arrows, nullptr));
	EXPECT_EQ(w.arrows->get_quantity(), 7);
	EXPECT_EQ(pack(0)->count_contents(gear::arrows, c_any_qual, c_any_framenum), 5);
	EXPECT_EQ(hint(), "#4129:" + five);

	answer_counts(0);
	hint_line() = Hint_line();
	// Cancelling still returns true, as the command did apply. False is kept for items it does not
	// handle: those not worn, and single ones.
	EXPECT_TRUE(unready_part_of_stack(a, w.arrows, nullptr));
	EXPECT_EQ(w.arrows->get_quantity(), 7) << "cancelled";
	EXPECT_EQ(hint(), "");

	Game_object* ring = w.rings[0];
	ASSERT_TRUE(wear(a, ring, 5));
	EXPECT_FALSE(unready_part_of_stack(a, ring, nullptr)) << "a single item";
	EXPECT_EQ(a->object_in_spot(5), ring);
	ready_item(a, ring, nullptr);
	EXPECT_EQ(ring->get_owner(), pack(0)) << "the ready command puts it away whole";

	Actor* b = w.bare.get();
	Game_object* more = w.give(pack(0), gear::arrows);
	// Makes a real stack, so the call gets past the single-item case. The chooser still cancels
	// with 0, yet #4107 appears: a missing backpack is reported whatever the count.
	more->change_quantity(3);
	ASSERT_TRUE(wear(b, more, 11));
	EXPECT_TRUE(unready_part_of_stack(b, more, nullptr));
	EXPECT_EQ(hint(), "#4107");
}

TEST_F(Item_commands, GiveTable) {
	// The shield lies in the Avatar's backpack, so the Avatar is the holder and two of the three
	// party members remain.
	const std::vector<Actor*> recipients = give_recipients(w.shield);
	ASSERT_EQ(recipients.size(), 2U) << "the holder is left out";
	EXPECT_EQ(recipients[0], w.member.get());
	EXPECT_EQ(recipients[1], w.bare.get());
	w.member->set_flag(Ireg_game_object::dead);
	EXPECT_EQ(give_recipients(w.shield).size(), 1U) << "the dead are left out";
	// The member receives items further down, so it must be alive again.
	w.member->clear_flag(Ireg_game_object::dead);

	const std::string one = object_name_or_default(w.member.get());
	const std::string two = object_name_or_default(w.bare.get());
	// Of the 12 arrows 4 go and 8 stay. The chooser remains set, but the shield and ring given
	// later are single items and their hints carry no count.
	answer_counts(4);
	const std::string four = counted_item_text(4, w.arrows);
	give_item_to(w.arrows, w.member.get());
	EXPECT_EQ(hint(), "#4145:" + four + ":" + one);
	EXPECT_EQ(w.arrows->get_quantity(), 8);
	EXPECT_EQ(pack(1)->count_contents(gear::arrows, c_any_qual, c_any_framenum), 4);

	give_item_to(w.shield, w.bare.get());
	EXPECT_EQ(hint(), "#4108:" + two);
	EXPECT_EQ(w.shield->get_owner(), pack(0));

	give_item_to(w.shield, w.member.get());
	EXPECT_EQ(hint(), "#4145:shield:" + one);
	EXPECT_EQ(w.shield->get_owner(), pack(1));

	// Out of reach: the member walled off far away.
	w.member->move(160, 100, 0);
	give_item_to(w.rings[0], w.member.get());
	EXPECT_EQ(hint(), "#4104");
	EXPECT_EQ(w.rings[0]->get_owner(), pack(0));
	// Lifts the reach check for the same ring and the same distant member that were just refused.
	// The destructor resets it.
	cheat.hack_mover = true;
	give_item_to(w.rings[0], w.member.get());
	EXPECT_EQ(hint(), "#4145:ring:" + one) << "the hack mover reaches everyone";
}

TEST_F(Item_commands, GiveSeveral) {
	Game_object* stone = w.give(pack(0), world_shape::stone);
	// The first argument is given along with the listed ones. The test checks only the start of
	// the hint, not how it words several items.
	give_items_to(w.rings[0], {w.rings[1], stone}, w.member.get());
	EXPECT_EQ(w.rings[0]->get_owner(), pack(1));
	EXPECT_EQ(w.rings[1]->get_owner(), pack(1));
	EXPECT_EQ(stone->get_owner(), pack(1));
	EXPECT_EQ(hint().rfind("#4145:", 0), 0U) << hint();

	Game_object* anvil = w.give(pack(1), is::anvil);
	give_items_to(w.rings[0], {anvil}, w.avatar.get());
	// The text ends at the colon because the anvil has no name among the marked ones. A partial
	// success reads #4146; when the only item is refused, as next, it is #4109.
	EXPECT_EQ(hint(), "#4146:") << "the anvil is too heavy, the ring went";
	EXPECT_EQ(w.rings[0]->get_owner(), pack(0));
	give_items_to(anvil, {}, w.avatar.get());
	EXPECT_EQ(hint(), "#4109");
	give_items_to(anvil, {}, w.bare.get());
	EXPECT_EQ(hint(), "#4108:" + object_name_or_default(w.bare.get()));
}

TEST_F(Item_commands, PartyToolsOnHostAndGuest) {
	const Game_object_shared tree = w.rules.world().place(932, 102, 98, 0, 2);
	Game_object* stone = w.give(pack(0), world_shape::stone);
	EXPECT_FALSE(use_party_tool_on(stone)) << "no rule";

	EXPECT_TRUE(use_party_tool_on(tree.get()));
	// The result is true although nothing was used: a rule matched the tree, so the command dealt
	// with it and named the missing tool. Only an object without a rule gives false.
	EXPECT_EQ(hint(), "#3889") << "no axe in the party";
	Game_object* axe = w.give(pack(1), 624);
	Usecode_recorder& usecode = w.rules.usecode();
	usecode.existing.insert(624);
	// Emptied so that the single call expected below can only come from the next use.
	usecode.calls.clear();
	EXPECT_TRUE(use_party_tool_on(tree.get()));
	ASSERT_EQ(usecode.calls.size(), 1U) << "the member's axe was used";
	EXPECT_EQ(usecode.calls[0].item, axe);
	EXPECT_EQ(usecode.calls[0].clicked, tree.get()) << "on the tree";
	// The tree was handed to the axe's usecode as a preset click. Left in place, it could answer a
	// later click meant for something else.
	EXPECT_FALSE(usecode.get_click_overrides().has_object) << "the overrides are put back";

	// Role 2 makes this side the guest, which asks the host instead of running the tool itself.
	// The destructor sets the role back to 0.
	friend_session().set_role(2);
	EXPECT_FALSE(use_party_tool_on(tree.get())) << "a rule without the flag is not a guest's";
	EXPECT_TRUE(take_guest_item_requests().empty());
	Game_object* rod = w.give(pack(0), 851);
	EXPECT_TRUE(use_party_tool_on(rod));
	EXPECT_EQ(hint(), "#3901") << "the guest's own actor has no line";
	Game_object* line = w.give(pack(0), 698);
	EXPECT_TRUE(use_party_tool_on(rod));
	// Two uses were tried but one request is queued: the first, without a line, ended at its hint
	// and sent nothing.
	const std::vector<Guest_item_request> asked = take_guest_item_requests();
	ASSERT_EQ(asked.size(), 1U) << "the host is asked once";
	EXPECT_EQ(asked[0].kind, use_item_request_kind);
	// The request refers to its objects weakly, so each must be locked before use. The tool is the
	// object, and the thing it is used on is the target.
	EXPECT_EQ(asked[0].object.lock().get(), line);
	EXPECT_EQ(asked[0].target.lock().get(), rod);
}

TEST_F(Item_commands, SortAndInventories) {
	Gump_handler* gumps = gwin().get_gump_handler();
	const auto open = [&](int who) { return gumps->find_gump(pack(who), -359) != nullptr; };
	EXPECT_FALSE(sort_container_gump());
	EXPECT_EQ(hint(), "#4106");
	toggle_inventory(w.bare.get());
	EXPECT_EQ(hint(), "#4107");
	// With -1 each call opens the next closed backpack in party order, and closes them all once
	// none is left to open. The actor without a backpack is passed over, so the third call already
	// closes.
	toggle_party_inventory(-1);
	EXPECT_TRUE(open(0)) << "the Avatar's first";
	EXPECT_FALSE(open(1));
	toggle_party_inventory(-1);
	EXPECT_TRUE(open(1)) << "then the member's";
	toggle_party_inventory(-1);
	EXPECT_FALSE(open(0)) << "all open: all close";
	EXPECT_FALSE(open(1));
	toggle_party_inventory(1);
	EXPECT_TRUE(open(1));
	// No member answers to 7, and the open window stays as it was: the following call finds it
	// open and closes it.
	toggle_party_inventory(7);
	toggle_party_inventory(1);
	EXPECT_FALSE(open(1));

	toggle_party_inventory(0);
	hint_line() = Hint_line();
	sort_container_gump();
	EXPECT_EQ(hint(), "") << "the backpack's window is sorted";
	friend_session().set_role(2);
	toggle_party_inventory(0);
	EXPECT_TRUE(open(0)) << "a guest steering no companion toggles nothing";
	gwin().set_controlled_actor(w.member.get());
	toggle_party_inventory(-1);
	EXPECT_TRUE(open(1)) << "only the companion's";
	EXPECT_TRUE(open(0));
	// The steered companion belongs to this test's world and the destructor does not clear it, so
	// it is released here.
	gwin().set_controlled_actor(nullptr);
}

TEST_F(Item_commands, TargetInContainerGumpClampsToTheOpenWindowsItems) {
	set_keyboard_target(w.stool, false);
	target_in_container_gump(0);
	EXPECT_EQ(keyboard_target(), nullptr) << "no window open: the target goes";
	EXPECT_EQ(hint(), "#4098");

	toggle_party_inventory(0);
	const std::vector<Game_object*> items = open_gump_items();
	// Two items at least, so that index 1 exists and the last item differs from the first.
	ASSERT_GE(items.size(), 2U);
	struct Case {
		int index;
		size_t expected;
	};
	// Indexes out of range are clamped, not refused: -3 picks the first item and 1000 the last.
	for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{-3, 0}, Case{1000, items.size() - 1}}) {
		SCOPED_TRACE(c.index);
		clear_keyboard_target();
		target_in_container_gump(c.index);
		EXPECT_EQ(keyboard_target(), items[c.expected]);
		EXPECT_TRUE(keyboard_target_in_gump());
	}
}

// The result tells whether the key was used up. True stops it here, false passes it on, and the
// second case shows that false can still drop a target.
TEST_F(Item_commands, EscapeWithATarget) {
	EXPECT_FALSE(cancel_target()) << "no target: the key goes on";
	set_keyboard_target(w.stool, false);
	EXPECT_TRUE(cancel_target());
	EXPECT_EQ(hint(), "#4098");
	EXPECT_EQ(keyboard_target(), nullptr);

	toggle_party_inventory(0);
	set_keyboard_target(w.shield, true);
	hint_line() = Hint_line();
	EXPECT_FALSE(cancel_target()) << "in a window: Escape goes on to close it";
	EXPECT_EQ(keyboard_target(), nullptr);
	EXPECT_EQ(hint(), "");

	// With both a person and a thing targeted, one press clears only the person. The thing is left
	// for the next press.
	gwin().set_player_target(w.townsperson.get());
	set_keyboard_target(w.stool, false);
	EXPECT_TRUE(cancel_target());
	EXPECT_EQ(gwin().player_target(), nullptr) << "the person target goes first";
	EXPECT_EQ(keyboard_target(), w.stool);

	// The stool is still the target here, so the menu has something to act on. Once it is cleared
	// the same call gives #4100.
	open_target_action_menu();
	EXPECT_NE(hint(), "#4100");
	clear_keyboard_target();
	open_target_action_menu();
	EXPECT_EQ(hint(), "#4100");
	use_party_item_on_target(624);
	EXPECT_EQ(hint(), "#4101");
}

} // namespace
