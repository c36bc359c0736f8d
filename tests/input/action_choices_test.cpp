// The choice lists of the action menus, the key labels with and without a
// game controller, the menu key by the number of carried choices, and the
// conversation hooks (the one hand-back of the lead, answers chosen by
// other players in their colours). Message texts are marked with their
// numbers ("#3851"), so every label names the text it was made of.
#include "actors/actor.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_records.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "input/action_choices.h"
#include "input/choice_gump.h"
#include "input/controller_bindings.h"
#include "input/conversation_hooks.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/key_actions.h"
#include "input/keyboard_target.h"
#include "input/object_texts.h"
#include "input/player_action.h"
#include "objs/container_game_object.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/controller_config.h"
#include "support/item_world.h"
#include "support/usecode_recorder.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"

#include "support/friend_wire.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using namespace test_support;
namespace is = test_support::item_shape;

namespace {

// Turns each text into its own number, so a label in an expected list shows which message it was
// built from. Texts that take arguments keep their %1 and %2, so the filled-in value shows as
// well.
void mark_texts() {
	for (int n = 3840; n <= 3877; ++n) {
		Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n));
	}
	// 3872 and 3873 also fall in the range of the loop above, so this loop has to run after it.
	// The other way round their %1 would be overwritten, and a label such as "#3872:5" would come
	// out as "#3872".
	for (const int n : {3872, 3873, 3977}) {
		Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n) + ":%1");
	}
	Message_table::set_message(3968, "#3968:%1:%2");
	Message_table::set_message(5384, "#5384:%1:%2");
	Message_table::set_message(4114, "#4114:%1");
	for (const int n : {6240, 6241, 6242, 6243, 6244}) {
		Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n));
	}
}

// Fixture with a world of items, a hand-driven clock and a clean set of the global cooperative
// state that the choice lists and hooks read.
class Action_choices : public testing::Test {
protected:
	Action_choices() {
		mark_texts();
		reset();
		for (Actor* each : {w.avatar.get(), w.member.get(), w.bare.get(), w.townsperson.get()}) {
			each->set_property_value(Actor::health, 10);
		}
	}
	// The body runs before the members are destroyed, so the window and the objects its gumps show
	// still exist while the gumps are closed. The game type is put back here as well, because a
	// failed ASSERT leaves a test before its own last lines.
	~Action_choices() override {
		reset();
		game_type = BLACK_GATE;
		if (Gump_handler* gumps = w.rules.window().get_gump_handler()) {
			gumps->close_all_gumps(true);
		}
	}
	// Everything touched here is global and would carry over from one test to the next, which is
	// why both the constructor and the destructor call it. It needs no fixture state and is
	// therefore static.
	static void reset() {
		friend_session().reset();
		friend_session().set_role(0);
		friend_player_records().clear();
		coop_flags() = Coop_flags();
		hint_line() = Hint_line();
		notice_queue().entries.clear();
		chat_log_queue() = Chat_log();
		clear_keyboard_target();
		controller_tick_hook = nullptr;
		remember_conversation_companion(nullptr);
	}
	// The list builders take no "picked" argument, so the target has to be set before either of
	// them is called. The general flag selects the item menu, otherwise the carried actions are
	// listed. The target stays set after the call.
	std::vector<std::string> labels(Game_object* obj, bool picked, bool general) {
		set_keyboard_target(obj, picked);
		std::vector<std::string> out;
		const auto list = general ? Friend_item_menu_choices(w.avatar.get(), obj)
		                          : Friend_inventory_actions(w.avatar.get(), obj);
		for (const Friend_menu_choice& each : list) {
			out.push_back(each.label);
		}
		return out;
	}
	Container_game_object* pack(int who) { return w.packs[static_cast<size_t>(who)].get(); }

	// Declared before the world, so the time is already fixed while the world is built, and the
	// clock is destroyed after it.
	Ticks::Manual_clock clock{100000};
	Item_world w;
};

using Labels = std::vector<std::string>;

// One world serves all the rows. What a pick changes, such as the key's weapon record or the
// readied sword, stays for the rows after it; only the usecode set and the role are put back on
// each turn. Reordering the rows can therefore change their results.
TEST_F(Action_choices, CarriedChoicesInTheirOrder) {
	Usecode_recorder& usecode = w.rules.usecode();
	// One row: pick prepares the world and returns the object, picked goes to the keyboard target,
	// and guest plays the row in role 2 instead of 0. The last two fields are the expected labels
	// of the carried actions and of the item menu, in order.
	struct Case {
		const char* name;
		std::function<Game_object*(Action_choices&, Item_world&)> pick;
		bool picked;
		bool guest;
		Labels inventory;
		Labels general;
	};
	const std::vector<Case> cases = {
	    {"a weapon with usecode: used, then readied",
	     [](Action_choices&, Item_world& x) {
		     // The loop empties this set before each pick, so the sword's shape has usecode in
		     // this row alone. That is what brings "#3844" into the list: the readied sword two
		     // rows down has no usecode and no such label.
		     x.rules.usecode().existing.insert(gear::greatsword);
		     return x.greatsword;
	     },
	     false, false, {"#3844", "#3851", "#3856", "#3854"}, {"#3844", "#3851", "#3856", "#3854"}},
	    {"a loose key with usecode: readied first, then used, then onto the keyring",
	     [](Action_choices&, Item_world& x) {
		     x.rules.usecode().existing.insert(is::key);
		     // A key by its record: its quality counts.
		     x.rules.weapon(is::key, 0, 1, 0, -2);
		     return x.keys[0];
	     },
	     false, false, {"#3851", "#3844", "#3869", "#3856", "#3854"}, {"#3851", "#3844", "#3869", "#3856", "#3854"}},
	    {"a readied weapon without usecode",
	     [](Action_choices&, Item_world& x) {
		     x.packs[0]->remove(x.greatsword);
		     // Being readied turns the "#3851" of the first row into "#3852"; the two choices
		     // after it stay the same.
		     x.avatar->add_readied(x.greatsword, 3, true, true);
		     return x.greatsword;
	     },
	     false, false, {"#3852", "#3856", "#3854"}, {"#3852", "#3856", "#3854"}},
	    {"the keyring", [](Action_choices&, Item_world& x) { return x.keyring; }, false, false,
	     {"#3867", "#3868", "#3856", "#3854"}, {"#3867", "#3868", "#3856", "#3854"}},
	    {"Member 1's key picked in its window, on a guest",
	     [](Action_choices&, Item_world& x) { return x.keys[3]; }, true, true, {}, {"#3847", "#3856"}},
	    {"Member 1's key seen from outside its window",
	     [](Action_choices&, Item_world& x) { return x.keys[3]; }, false, false, {}, {"#3847", "#3855", "#3856"}},
	    {"a stack of five coins on the floor",
	     [](Action_choices&, Item_world& x) {
		     Game_object_shared coins = x.rules.world().place(world_shape::coins, 101, 101, 0);
		     // The argument is a difference, not a total: one coin plus 4 makes the stack of five.
		     coins->change_quantity(4);
		     // The lambda returns a bare pointer while its local share ends with the call. The
		     // static list keeps a share, so the object stays valid while both label lists are
		     // built.
		     static std::vector<Game_object_shared> kept;
		     kept.push_back(coins);
		     return coins.get();
	     },
	     false, false, {}, {"#3849", "#3858"}},
	    {"a pouch picked in its window with three coins and a ring",
	     [](Action_choices&, Item_world& x) {
		     auto pouch = Game_object::create<Container_game_object>(is::pouch, 0, 0, 0, 0);
		     x.packs[0]->add(pouch.get(), true);
		     // One coin plus 2 makes the three coins of the row's name.
		     x.give(pouch.get(), world_shape::coins)->change_quantity(2);
		     x.give(pouch.get(), gear::ring);
		     static std::vector<Game_object_shared> kept;
		     kept.push_back(pouch);
		     return pouch.get();
	     },
	     true, false, {"#3845", "#3856", "#3854", "#3872:5", "#3873:5"}, {"#3845", "#3856", "#3854", "#3872:5", "#3873:5"}},
	};
	for (const Case& c : cases) {
		// Cleared before the pick, since the pick is what adds the usecode its row needs.
		usecode.existing.clear();
		Game_object* obj = c.pick(*this, w);
		friend_session().set_role(c.guest ? 2 : 0);
		EXPECT_EQ(labels(obj, c.picked, false), c.inventory) << c.name;
		EXPECT_EQ(labels(obj, c.picked, true), c.general) << c.name;
		friend_session().set_role(0);
	}
}

// The rules for single shapes, such as the keyring's, belong to Black Gate. In Serpent Isle the
// keyring and a key both get the plain list of a carried thing.
TEST_F(Action_choices, SerpentIsleHasNoShapeRules) {
	game_type = SERPENT_ISLE;
	EXPECT_EQ(labels(w.keyring, false, false), (Labels{"#3851", "#3856", "#3854"})) << "no keyring choices";
	EXPECT_EQ(labels(w.keys[0], false, false), (Labels{"#3851", "#3856", "#3854"})) << "no keyring for the key";
	game_type = BLACK_GATE;
	// The same untouched key gains "#3869" as soon as the game type changes, so its absence above
	// is due to the game and not to the key.
	EXPECT_EQ(labels(w.keys[0], false, false), (Labels{"#3851", "#3869", "#3856", "#3854"}));
}

// A menu can stay open while its object leaves the world, so each choice has to own a share of the
// object. The builder is called directly here because labels() keeps only the strings and drops
// the choices.
TEST_F(Action_choices, AChoiceKeepsItsObjectAlive) {
	auto stone = w.rules.item(world_shape::stone);
	w.packs[0]->add(stone.get(), true);
	// A weak pointer sees whether the stone still exists without keeping it alive itself.
	const std::weak_ptr<Game_object> watch = stone;
	std::vector<Friend_menu_choice> list = Friend_inventory_actions(w.avatar.get(), stone.get());
	ASSERT_FALSE(list.empty());
	w.packs[0]->remove(stone.get());
	// With the pack's hold and the local share both given up, only the list can still keep the
	// stone.
	stone.reset();
	EXPECT_FALSE(watch.expired()) << "the list holds what it offers";
	list.clear();
	// Expiry right after the clear also shows that no other owner was left behind when the list
	// was built.
	EXPECT_TRUE(watch.expired());
}

// target_choice_labels() takes no argument and works from the keyboard target alone. The fixture
// has just cleared that target, hence the empty list at first.
TEST_F(Action_choices, TargetChoiceLabelsFollowTheThingTarget) {
	EXPECT_TRUE(target_choice_labels().empty()) << "no thing target";
	set_keyboard_target(w.shield, false);
	EXPECT_EQ(target_choice_labels(), (Labels{"#3851", "#3856", "#3854"}));
}

// Space and its combinations have message texts of their own, while a plain letter is its own
// label.
TEST_F(Action_choices, KeyLabelsWithoutAController) {
	const std::vector<std::pair<const char*, const char*>> cases = {
	    {"Space", "#6240"}, {"Shift+Space", "#6241"}, {"Alt+Space", "#6242"},
	    {"Ctrl+Space", "#6244"}, {"C", "C"}, {"U", "U"},
	};
	for (const auto& [name, label] : cases) {
		EXPECT_EQ(key_label(name), label) << name;
	}
	// Message 3968 takes the action text as %1 and the key's label as %2, so the hint follows the
	// same labels as key_label().
	EXPECT_EQ(key_hint("#3840", "Space"), "#3968:#3840:#6240");
}

// The expected labels are built from the bindings in force, not from fixed button names, so the
// test holds for whatever buttons the default bindings use. It then removes bindings step by step
// to reach each fallback.
TEST_F(Action_choices, KeyLabelsWithAVirtualGamepad) {
	const Playing_pad playing(true, Virtual_pad::Family::ps4);
	ASSERT_TRUE(controller_in_use());
	Controller_state& state = controller_state();
	// Space stands for the act button, so its label should be that button's glyph text.
	const std::string act = controller_button_label(action_button_label(Controller_action::TARGET_ACT));
	ASSERT_FALSE(act.empty());
	EXPECT_EQ(act[0], '\x01') << "the act button is a glyph";
	const std::string shift = action_button_label(Controller_action::SHIFT);
	const std::string alt = action_button_label(Controller_action::ALT);
	ASSERT_FALSE(shift.empty());
	// Ctrl+Space is reached by holding a button. Its label is therefore message 3977 with the held
	// button as %1, and not a modifier joined with "+" like Shift and Alt.
	const std::string hold = controller_button_label(hold_button_label(Controller_action::ITEM_MENU));
	ASSERT_FALSE(hold.empty());
	struct Case {
		const char* name;
		std::string label;
	};
	// "Q" goes through unchanged even with a controller in use: only the Space combinations are
	// translated here.
	for (const Case& c : std::vector<Case>{{"Space", act},
	                                        {"Shift+Space", shift + "+" + act},
	                                        {"Alt+Space", alt + "+" + act},
	                                        {"Ctrl+Space", "#3977:" + hold},
	                                        {"Q", "Q"}}) {
		EXPECT_EQ(key_label(c.name), c.label) << c.name;
	}

	// A hold binding gone: the item menu's own button, and with neither, the
	// key's name.
	for (Controller_binding& each : state.hold_bindings) {
		each = Controller_binding{};
	}
	EXPECT_EQ(key_label("Ctrl+Space"), "Ctrl+Space") << "no button runs the item menu";
	// Bound to a plain press, the item menu shows just the button's label, without the hold text
	// of message 3977.
	state.bindings[3] = parse_controller_binding("ITEM_MENU");
	EXPECT_EQ(key_label("Ctrl+Space"), controller_button_label(gamepad_button_label(3)));
	// The act button unbound: every Space hint names the key.
	for (Controller_binding& each : state.bindings) {
		if (each.action == Controller_action::TARGET_ACT) {
			each = Controller_binding{};
		}
	}
	EXPECT_EQ(key_label("Space"), "Space");
	// The whole key name comes back, not the controller's shift label joined to "Space".
	EXPECT_EQ(key_label("Shift+Space"), "Shift+Space");
	EXPECT_EQ(key_hint("#3840", "Space"), "#3968:#3840:Space");
}

// The menu key: exactly three carried choices run the third; any other
// count opens the menu (which a world without a screen cannot show, so
// nothing runs). Without carried choices the third key action runs when the
// menu would offer nothing more.
TEST_F(Action_choices, MenuKeyByChoiceCount) {
	w.rules.usecode().existing.insert(is::key);
	w.rules.weapon(is::key, 0, 1, 0, -2);
	// Weightless keys stay where they are: ready, use and the keyring only.
	w.rules.info(is::key).set_weight_volume(0, 1);
	// One row: the object targeted, the number of carried choices it must offer, and whether the
	// key is expected to change owner. A new owner is the visible sign that a choice has run.
	struct Case {
		const char* name;
		Game_object* target;
		size_t choices;
		bool key_left;
	};
	for (const Case& c : std::vector<Case>{{"a key: ready, use, onto the keyring", w.keys[0], 3, true},
	                                        {"the keyring: four choices", w.keyring, 4, false},
	                                        {"the arrows: four choices", w.arrows, 4, false}}) {
		set_keyboard_target(c.target, false);
		// Checks the row's premise first, since the outcome of the menu key depends on this count.
		ASSERT_EQ(Friend_inventory_actions(w.avatar.get(), c.target).size(), c.choices) << c.name;
		// Read again on every turn: the first row has already moved the key, so later rows compare
		// with its new owner. In that row the three choices are ready, use and onto the keyring,
		// and running the third changes the owner.
		const Game_object* before = w.keys[0]->get_owner();
		menu_key_action();
		EXPECT_EQ(before != w.keys[0]->get_owner(), c.key_left) << c.name;
	}
	w.rules.info(is::key).set_weight_volume(1, 1);

	// The shop chest in the world: Space opens, the menu key takes, and the
	// menu offers nothing else, so the key takes at once (asking first).
	set_keyboard_target(w.shop_chest.get(), false);
	// Emptied so that the text checked below can only come from this key press.
	hint_line().last_text.clear();
	menu_key_action();
	// Message 4114 is filled with the label of Ctrl+Space, "#6244", so the warning names the key
	// that was pressed.
	EXPECT_EQ(hint_line().last_text, "#4114:#6244") << "the theft warning with the menu key";
	// A person with nothing for the menu key: the menu, not an action.
	clear_keyboard_target();
	// People are targeted through the window, not through the keyboard target, which is cleared
	// first so that the chest no longer counts.
	w.rules.window().set_player_target(w.townsperson.get());
	hint_line().last_text.clear();
	menu_key_action();
	EXPECT_TRUE(hint_line().last_text.empty());
	EXPECT_FALSE(w.rules.window().in_combat());
}

// Follows the lead through a whole talk: the first face takes it from the companion and remembers
// who had it, and the end of the talk gives it back. Then the guest's side is played, and last a
// host that shares the talk.
TEST_F(Action_choices, AFaceHandsTheLeadBackOnce) {
	Game_window& gwin = w.rules.window();
	gwin.set_controlled_actor(w.member.get());
	on_conversation_face(300, 1, 0);
	EXPECT_EQ(gwin.get_controlled_actor(), nullptr) << "the Avatar leads the talk";
	EXPECT_EQ(remembered_conversation_companion(), w.member.get());
	// By now nobody is controlled. If the second face stored the lead again, it would overwrite
	// the companion with null and nothing could be handed back.
	on_conversation_face(301, 0, 1);
	EXPECT_EQ(remembered_conversation_companion(), w.member.get()) << "not remembered again";
	end_shared_conversation();
	EXPECT_EQ(gwin.get_controlled_actor(), w.member.get()) << "handed back at the end";
	EXPECT_EQ(remembered_conversation_companion(), nullptr);

	friend_session().set_role(2);
	test_support::Friend_wire_link host(friend_session(), 0, false);
	// The companion still has the lead from the hand-back above, and sharing has been off since
	// the reset. A face on a guest must change neither.
	on_conversation_face(300, 1, 0);
	EXPECT_EQ(gwin.get_controlled_actor(), w.member.get()) << "a guest keeps its companion";
	EXPECT_TRUE(host.take().empty()) << "nothing is shared without sharing";
	gwin.set_controlled_actor(nullptr);

	// Role 1 is the host. With sharing switched on, the face goes to the guest as one record that
	// carries the three arguments in their order.
	friend_session().set_role(1);
	test_support::Friend_wire_link guest(friend_session(), 1);
	coop_flags().shared_conversation = true;
	on_conversation_face(300, 4, 1);
	const auto faces = guest.take();
	ASSERT_EQ(faces.size(), 1U);
	EXPECT_EQ(faces[0].type, friend_record::face_shown);
	EXPECT_EQ(faces[0].fields(), (std::vector<int>{300, 4, 1}));
}

// A companion steered under the override keeps the lead when the
// conversation shows its face: the talk does not take it back.
TEST_F(Action_choices, AFaceLeavesACompanionUnderTheOverride) {
	Game_window& gwin = w.rules.window();
	Conversation& talk = gwin.get_usecode()->get_conversation();
	gwin.set_controlled_actor(w.member.get());
	gwin.set_companion_override(true);
	// Goes through the conversation itself, not straight to the hook, so the path a real talk
	// takes is covered.
	talk.show_face(300, 1, 0);
	EXPECT_EQ(gwin.get_controlled_actor(), w.member.get()) << "the companion keeps the lead";
	EXPECT_EQ(remembered_conversation_companion(), nullptr) << "nothing to hand back";
	// The face, the override and the lead are put back by hand, because reset() touches none of
	// them.
	talk.remove_face(300);
	gwin.set_companion_override(false);
	gwin.set_controlled_actor(nullptr);
}

// Three answers are queued and one is good: the text must match a shown answer and the sender must
// be a known player. The good one is forwarded, written to the chat log and marked in the sender's
// colour.
TEST_F(Action_choices, AnswersOfOtherPlayersInTheirColours) {
	Game_window& gwin = w.rules.window();
	Conversation& talk = gwin.get_usecode()->get_conversation();
	talk.add_answer("Name");
	talk.add_answer("Job");
	talk.show_answers();
	// The talk has stood the game still for a while: the pause's first
	// frame, which clears the notices, is behind.
	hint_line().paused_seen = true;
	Friend_session& session = friend_session();
	session.set_role(1);
	test_support::Friend_wire_link guest(session, 3);
	coop_flags().shared_conversation = true;
	friend_player_records()[3].name = "Cara";
	guest.peer()->name = "Cara";
	session.queue_answer_text(3, "Bye");   // matches no shown answer
	session.queue_answer_text(9, "Name");  // nobody of that number
	session.queue_answer_text(3, "Job");
	process_answer_choices();
	// The record names the chooser in word3, so the other side can tell whose answer it is.
	const auto forwarded = guest.take_type(friend_record::text_header);
	ASSERT_EQ(forwarded.size(), 1U) << "forwarded once";
	EXPECT_EQ(forwarded[0].flag, 7);
	EXPECT_EQ(forwarded[0].word3, 3);
	EXPECT_EQ(forwarded[0].text, "Job");
	ASSERT_EQ(chat_log_queue().entries.size(), 1U) << "the chat panel shows";
	EXPECT_EQ(chat_log_queue().entries.back().text, "#5384:Cara:Job");
	// The same red, green and blue that the colour test below expects for player 3, turned into
	// the nearest palette entry, because the marks hold palette indices.
	const int colour = gwin.get_pal()->closest_colour(63, 58, 10, 224);
	ASSERT_EQ(talk.get_marks().count("Job"), 1U);
	EXPECT_EQ(talk.get_marks().at("Job"), colour) << "row 2 for player 3";
	EXPECT_EQ(talk.get_marks().count("Name"), 0U);
	int player = 0;
	std::string text;
	// The two answers that were turned down must leave the queue too; otherwise they would come up
	// again on the next call.
	EXPECT_FALSE(session.take_answer_text(player, text)) << "every answer was taken";
	talk.hide_answers();
}

// The expected colours agree with eight rows picked by the player number less one, wrapped both
// ways: 9 gives row 0 like 1, 0 gives row 7 like 8, and -1 gives row 6.
TEST(Player_colours, EveryNumberPicksARow) {
	struct Case {
		int player;
		int r;
		int g;
		int b;
	};
	// The last two rows are the ends of the int range, where a plain subtraction or remainder
	// would overflow or turn negative. The lowest is written as -2147483647 - 1 because 2147483648
	// does not fit an int literal.
	for (const Case& c : std::vector<Case>{{1, 63, 12, 12},
	                                        {3, 63, 58, 10},
	                                        {8, 63, 63, 63},
	                                        {0, 63, 63, 63},
	                                        {9, 63, 12, 12},
	                                        {-1, 63, 35, 5},
	                                        {-2147483647 - 1, 63, 63, 63},
	                                        {2147483647, 63, 35, 5}}) {
		const Player_colour& colour = player_colour(c.player);
		EXPECT_EQ(colour.r, c.r) << c.player;
		EXPECT_EQ(colour.g, c.g) << c.player;
		EXPECT_EQ(colour.b, c.b) << c.player;
	}
}

} // namespace
