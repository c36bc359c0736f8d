// Party order mode on a party of three followers: key sequences and what
// they leave (the roster's order, the portrait selection, the hint's second
// line), the refusals, and the gump key hook on a spellbook and a notebook.
#include "input/party_order.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/party_roster.h"
#include "app/pointer_cursor.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/spellbook_gump.h"
#include "input/controller_bindings.h"
#include "input/hint_line.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"
#include "support/controller_config.h"
#include "support/party_world.h"
#include "support/pointer_shapes.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace test_support;

namespace {
// One key event as the event handler would deliver it: a press, or with pressed false the release.
struct Key {
	int key;
	bool pressed;
};
// A press and its release.
std::vector<Key> tap(int key) {
	return {{key, true}, {key, false}};
}
// Each key is released before the next goes down, so {A, B} gives A down, A up, B down, B up. No
// sequence here holds two keys at once.
std::vector<Key> taps(std::initializer_list<int> keys) {
	std::vector<Key> out;
	for (int k : keys) {
		for (const Key& e : tap(k)) {
			out.push_back(e);
		}
	}
	return out;
}

// Compares addresses and never follows the pointer, so it may be asked about a gump that was
// already closed and destroyed.
bool is_open(const Gump_handler& gumps, const Gump* gump) {
	for (const auto& open : gumps.get_open_gumps()) {
		if (open.get() == gump) {
			return true;
		}
	}
	return false;
}

class Party_order_test : public testing::Test {
protected:
	// The texts are made short and distinct, so a comparison shows which one was picked. 6193 and
	// 6194 take button labels, while 6195 and 6196 are the keyboard's fixed wording of the same
	// two hints.
	void SetUp() override {
		Message_table::set_message(6192, "Party order");
		Message_table::set_message(6193, "%1 drop");
		Message_table::set_message(6194, "%1 pick %2 leave");
		Message_table::set_message(6195, "keys drop");
		Message_table::set_message(6196, "keys pick");
		Message_table::set_message(6197, "guest refused");
		Message_table::set_message(6198, "too few");
		Message_table::set_message(4102, "no bookmark");
		reset();
		// The digits become the followers numbered 1 to 3, in the order {1, 2, 3} that the cases
		// start from.
		world = std::make_unique<Party_world>(std::vector<std::string>{".....", ".@123", "....."});
		// The hint's time stamp is checked against this 50000, so the clock must not run by
		// itself.
		clock = std::make_unique<Ticks::Manual_clock>(50000);
	}
	// The global state is cleared while the world still stands, and the clock goes last, so the
	// world is taken down under the same manual time it was built with.
	void TearDown() override {
		reset();
		world.reset();
		clock.reset();
	}
	// These are globals that outlive a test, so each is overwritten with a fresh value. A
	// selection of -1 means no portrait, and role 0 is the one that may reorder. The roster
	// belongs to the world and is not touched here.
	static void reset() {
		party_order_state() = Party_order_state();
		Face_stats::set_selection(-1, false);
		hint_line() = Hint_line();
		notice_queue() = Notice_queue();
		chat_input() = Chat_input();
		friend_session().set_role(0);
	}
	// Lists the member numbers by position: {2, 3, 1} means that member 1 now stands last.
	std::vector<int> order() {
		std::vector<int> out;
		for (int i = 0; i < world->party().get_count(); ++i) {
			out.push_back(world->party().get_member_number(i));
		}
		return out;
	}
	static std::vector<std::string> notices() {
		std::vector<std::string> out;
		for (const Notice_entry& e : notice_queue().entries) {
			out.push_back(e.text);
		}
		return out;
	}
	std::unique_ptr<Party_world> world;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace

TEST_F(Party_order_test, KeySequences) {
	// One row: the keys fed after entering the mode, then what must be left. The selection is a
	// position in the roster, not a member number.
	struct Case {
		const char* what;
		std::vector<Key> keys;
		std::vector<int> order;
		int selection;
		bool picked;
		bool active;
		const char* detail;
	};
	// Right and Down go one place on, Left and Up one back. With a member picked it moves along:
	// Return, Right, Right turns {1, 2, 3} into {2, 1, 3} and then {2, 3, 1}, the selection going
	// 0, 1, 2. Escape undoes a pick: picking member 3 and going Left gives {1, 3, 2}, then Escape
	// restores {1, 2, 3} with selection 2 and the mode still on.
	const std::vector<Case> cases = {
	    {"entering selects the first portrait", {}, {1, 2, 3}, 0, false, true, "keys pick"},
	    {"Return picks", tap(SDLK_RETURN), {1, 2, 3}, 0, true, true, "keys drop"},
	    {"pick the first, Right twice, Return: it stands last",
	     taps({SDLK_RETURN, SDLK_RIGHT, SDLK_RIGHT, SDLK_RETURN}), {2, 3, 1}, 2, false, true, "keys pick"},
	    {"Space and keypad Enter pick and drop too", taps({SDLK_SPACE, SDLK_DOWN, SDLK_KP_ENTER}), {2, 1, 3}, 1,
	     false, true, "keys pick"},
	    {"pick the last, Left, Escape: it goes back",
	     taps({SDLK_RIGHT, SDLK_RIGHT, SDLK_RETURN, SDLK_LEFT, SDLK_ESCAPE}), {1, 2, 3}, 2, false, true,
	     "keys pick"},
	    {"without a pick the arrows only move the highlight", taps({SDLK_RIGHT, SDLK_DOWN, SDLK_UP}), {1, 2, 3}, 1,
	     false, true, "keys pick"},
	    {"the highlight stops at both ends", taps({SDLK_LEFT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT}),
	     {1, 2, 3}, 2, false, true, "keys pick"},
	    {"a picked member stops at the end too", taps({SDLK_RETURN, SDLK_UP}), {1, 2, 3}, 0, true, true,
	     "keys drop"},
	    {"Escape without a pick leaves", tap(SDLK_ESCAPE), {1, 2, 3}, -1, false, false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Every row but the last ends with the mode on, so it is switched off here and each row
		// enters it afresh.
		reset();
		party_order_action();
		// As the event handler feeds keys: only while the mode is on.
		for (const Key& k : c.keys) {
			// The Escape that leaves the mode does so on its press, so its release is no longer
			// fed. Up to then the mode must claim releases as well as presses.
			if (party_order_mode_on()) {
				EXPECT_TRUE(party_order_key(k.key, k.pressed));
			}
		}
		EXPECT_EQ(order(), c.order);
		EXPECT_EQ(Face_stats::selected_index, c.selection);
		EXPECT_EQ(Face_stats::selection_picked, c.picked);
		EXPECT_EQ(party_order_mode_on(), c.active);
		EXPECT_EQ(hint_line().detail, c.detail);
		// Put the party back for the next case.
		for (int i = 0; i < 3; ++i) {
			// Puts member i + 1 at place i, lowest first. The places before i are already right,
			// so the member is found at i or later and moving it disturbs none of them. From {2,
			// 3, 1}, member 1 is found at place 2 and moved to 0.
			for (int j = 0; j < 3; ++j) {
				if (world->party().get_member_number(j) == i + 1) {
					world->party().move_member(j, i);
				}
			}
		}
	}
}

// Entering queues one notice and fills both lines of the hint. Leaving has to undo all of it, the
// queued notice too, or the mode's name would stay on screen after the mode is over.
TEST_F(Party_order_test, TheModeShowsItsLineAndLeavesItClean) {
	party_order_action();
	EXPECT_EQ(notices(), std::vector<std::string>{"Party order"});
	EXPECT_EQ(hint_line().last_text, "Party order");
	EXPECT_EQ(hint_line().detail_time, 50000u);
	EXPECT_TRUE(hint_line().detail_changed);
	// Other keys are not the mode's.
	EXPECT_FALSE(party_order_key('a', true));
	// False hands the key on to whoever wants it next, and unlike the refusals in the next test it
	// does not end the mode.
	EXPECT_FALSE(party_order_key(SDLK_PAGEDOWN, true));
	EXPECT_TRUE(party_order_mode_on());
	leave_party_order_mode();
	EXPECT_TRUE(notices().empty());
	EXPECT_TRUE(hint_line().last_text.empty());
	EXPECT_TRUE(hint_line().detail.empty());
	EXPECT_EQ(Face_stats::selected_index, -1);
}

// There are two kinds of refusal: on entering, which queues a notice saying why, and on a key
// while the mode is on, which ends the mode and returns false so that the key can go elsewhere.
TEST_F(Party_order_test, RefusalsAndAutomaticLeaving) {
	friend_session().set_role(2);
	party_order_action();
	EXPECT_FALSE(party_order_mode_on());
	EXPECT_EQ(notices(), std::vector<std::string>{"guest refused"});
	// Back to role 0, or the next entry would be refused for the same reason.
	friend_session().set_role(0);

	party_order_action();
	ASSERT_TRUE(party_order_mode_on());
	// Opening the chat line does not go through the mode's own code. The next key is where the
	// mode finds it open and ends itself.
	chat_input().open = true;
	EXPECT_FALSE(party_order_key(SDLK_RIGHT, true)) << "the chat line takes the keys";
	EXPECT_FALSE(party_order_mode_on());
	chat_input().open = false;

	party_order_action();
	// The party had three followers on entering and has one now. The count must therefore be
	// checked on each key and not only on entry, as a single follower has no order to change.
	world->party().remove_member(&world->follower(3));
	world->party().remove_member(&world->follower(2));
	EXPECT_FALSE(party_order_key(SDLK_RIGHT, true)) << "one companion left";
	EXPECT_FALSE(party_order_mode_on());
	// Drops what the earlier steps queued, so that the comparison below sees only the last
	// refusal.
	notice_queue() = Notice_queue();
	party_order_action();
	EXPECT_FALSE(party_order_mode_on());
	EXPECT_EQ(notices(), std::vector<std::string>{"too few"});
}

TEST_F(Party_order_test, WithAPadTheSecondLineNamesItsButtons) {
	// The pad counts as in use for as long as this object lives, which is the whole test.
	const Playing_pad pad;
	const std::string act = action_button_label(Controller_action::TARGET_ACT);
	const std::string close = action_button_label(Controller_action::CLOSE_WINDOW);
	// The expected texts are built from these labels. If both were empty, a hint that had lost its
	// buttons would still compare equal.
	ASSERT_FALSE(act.empty());
	ASSERT_FALSE(close.empty());
	party_order_action();
	// Message 6194 with %1 as the button that picks and %2 as the one that leaves.
	EXPECT_EQ(hint_line().detail, act + " pick " + close + " leave");
	// The controller's buttons come in as keys through the gump key hook.
	EXPECT_TRUE(gump_key_hook(SDLK_SPACE, true));
	EXPECT_EQ(hint_line().detail, act + " drop");
	EXPECT_TRUE(gump_key_hook(SDLK_SPACE, false));
	EXPECT_TRUE(gump_key_hook(SDLK_RIGHT, true));
	EXPECT_TRUE(gump_key_hook(SDLK_RIGHT, false));
	// Space picked member 1 at place 0 and Right took it to place 1.
	EXPECT_EQ(order(), (std::vector<int>{2, 1, 3}));
	EXPECT_TRUE(gump_key_hook(SDLK_ESCAPE, true)) << "Escape puts the member back";
	EXPECT_EQ(order(), (std::vector<int>{1, 2, 3}));
	// The first Escape only cancelled the pick, so it takes a second one to leave the mode.
	EXPECT_TRUE(gump_key_hook(SDLK_ESCAPE, true));
	EXPECT_FALSE(party_order_mode_on());
	EXPECT_FALSE(gump_key_hook(SDLK_ESCAPE, true)) << "outside the mode Escape is never taken";
}

// The hook works on the gump that has the focus. This follows a book first without a bookmark,
// then with one, until a cast closes it.
TEST_F(Party_order_test, TheGumpKeyHookOnASpellbook) {
	Game_window& gwin = world->window();
	Gump_handler* gumps = gwin.get_gump_handler();
	ASSERT_NE(gumps, nullptr);
	std::array<unsigned char, 9> spells{};
	spells[0] = 0x0f; // spells 0 to 3
	auto object = Game_object::create<Spellbook_object>(world_shape::bag, 0, 0, 0, 0, spells.data(), 255);
	auto book = std::make_unique<Spellbook_gump>(object.get());
	// Ownership moves to the handler in the next step, so the plain pointer is taken first. It may
	// be followed only while the book is open.
	Spellbook_gump* shown = book.get();
	gumps->add_gump(std::move(book));
	gumps->set_focus_gump(shown);
	// The release comes before any press. The single notice found after the press shows that the
	// release was taken without trying to cast.
	EXPECT_TRUE(gump_key_hook(SDLK_SPACE, false)) << "a release is taken";
	EXPECT_TRUE(gump_key_hook(SDLK_SPACE, true));
	EXPECT_EQ(notices(), std::vector<std::string>{"no bookmark"});
	// This has to stop the test on failure, because the steps below call into the book.
	ASSERT_TRUE(is_open(*gumps, shown)) << "the book stays open";

	object->set_bookmark(1);
	EXPECT_TRUE(gump_key_hook(SDLK_DOWN, true)) << "other keys go to the book";
	// Down moved the bookmark from 1 to 2, which is still among the spells 0 to 3 that the book
	// holds, so the Space further down has something to cast.
	EXPECT_EQ(shown->get_bookmark(), 2);
	// Escape is left to the caller, and the book stays open for the cast that follows.
	EXPECT_FALSE(gump_key_hook(SDLK_ESCAPE, true));

	EXPECT_TRUE(gump_key_hook(SDLK_SPACE, true));
	EXPECT_FALSE(is_open(*gumps, shown)) << "casting closes the book";
}

// The notebook claims its page and arrow keys, while a letter's press is passed on. Space is
// claimed too, so that it does not act elsewhere while the notebook has the focus.
TEST_F(Party_order_test, TheGumpKeyHookOnANotebook) {
	Game_window& gwin = world->window();
	Gump_handler* gumps = gwin.get_gump_handler();
	ASSERT_NE(gumps, nullptr);
	EXPECT_FALSE(gump_key_hook(SDLK_SPACE, true)) << "no window has the keys";
	gumps->add_gump(Notebook_gump::open_notebook());
	// The handler now owns the notebook, so the test reaches it through its single instance.
	Notebook_gump* notebook = Notebook_gump::get_instance();
	ASSERT_NE(notebook, nullptr);
	gumps->set_focus_gump(notebook);
	EXPECT_TRUE(gump_key_hook(SDLK_SPACE, true)) << "Space is swallowed";
	EXPECT_TRUE(gump_key_hook('a', false)) << "a release is taken";
	EXPECT_FALSE(gump_key_hook('a', true));
	EXPECT_TRUE(gump_key_hook(SDLK_PAGEDOWN, true)) << "the page keys go to the notebook";
	EXPECT_TRUE(gump_key_hook(SDLK_LEFT, true));
	// The same PageDown was claimed just before. An open chat line comes ahead of the focused
	// gump.
	chat_input().open = true;
	EXPECT_FALSE(gump_key_hook(SDLK_PAGEDOWN, true)) << "the chat line has the keys";
	chat_input().open = false;
	gumps->close_gump(notebook);
}

namespace {
// Serpent Isle's synthetic game has faces: the Avatar and three members
// on the portrait bar.
class Portrait_hint : public testing::Test {
protected:
	// SDL counts the starts of a subsystem, so this one is matched by the quit below and leaves
	// other users of video alone.
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		Message_table::set_message(3978, "%1 takes control");
		game = std::make_unique<Synthetic_game>(SERPENT_ISLE, Synthetic_view::shown);
		game->start();
		party_order_state() = Party_order_state();
		hint_line() = Hint_line();
		notice_queue() = Notice_queue();
		Face_stats::mode = 0;
		// point_at_portrait() goes through Face_stats::self, so the bar has to exist before a test
		// runs.
		Face_stats::create_gump();
		const Bytes shapes = pointer_shape_file();
		// The view is built on the bytes of shapes, which must stay alive until the cursor has
		// been made from it.
		IBufferDataView source(shapes.data(), shapes.size());
		pointer = Pointer_cursor::Pointer_cursor_from_source(&gwin(), &source);
	}
	// The cursor and the bar were made for the game's window and gwin() reads it through game, so
	// the game is released last.
	void TearDown() override {
		pointer.reset();
		Face_stats::remove_gump();
		gwin().get_gump_handler()->close_all_gumps(true);
		party_order_state() = Party_order_state();
		friend_session().set_role(0);
		game.reset();
	}
	Game_window& gwin() { return game->window(); }
	// The pointer on a portrait's face, or elsewhere.
	void point_at_portrait(int slot) {
		// Starts from the portrait's own origin (0, 0), which local_to_screen() turns into screen
		// coordinates in place.
		int x = 0;
		int y = 0;
		Face_stats::self->get_portrait(slot)->local_to_screen(x, y);
		point_at(x, y);
	}
	// No event loop runs here, so the hint is updated by hand after each move, as it works from
	// where the pointer is.
	void point_at(int x, int y) {
		pointer->move(x, y);
		update_portrait_hint();
	}
	std::string name_of(Actor& actor) { return actor.display_name(); }

	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Pointer_cursor> pointer;
	// As a member it is in place before SetUp() starts the game, so all the game's times begin at
	// 70000.
	Ticks::Manual_clock clock{70000};
};
} // namespace

// The first line names whoever is under the pointer. The second appears only when that actor is
// not the controlled one, and a hover is announced once, until the pointer moves to something
// else.
TEST_F(Portrait_hint, NamesTheMemberAndHowToTakeControl) {
	ASSERT_NE(Face_stats::self, nullptr);
	Actor& member = *gwin().npc_by_number(1);
	point_at_portrait(1);
	EXPECT_EQ(hint_line().last_text, name_of(member));
	EXPECT_EQ(hint_line().detail, "Shift+Click takes control");
	EXPECT_EQ(hint_line().detail_time, 70000u);
	// Resting there shows nothing new.
	notice_queue() = Notice_queue();
	// Emptied by hand: if the second visit to the same portrait wrote the hint again, the text
	// would be back.
	hint_line().detail.clear();
	point_at_portrait(1);
	EXPECT_TRUE(notice_queue().entries.empty());
	EXPECT_TRUE(hint_line().detail.empty());

	// The controlled actor's own portrait has no second line.
	point_at_portrait(0);
	EXPECT_EQ(hint_line().last_text, name_of(*gwin().get_main_actor()));
	EXPECT_TRUE(hint_line().detail.empty());
	// Control passes to member 1, so the second line changes sides: it goes from slot 1 and
	// appears on slot 0.
	gwin().set_controlled_actor(&member);
	point_at_portrait(1);
	EXPECT_TRUE(hint_line().detail.empty()) << "the member steered";
	point_at_portrait(0);
	EXPECT_EQ(hint_line().detail, "Shift+Click takes control") << "the Avatar, another than the steered one";
	gwin().set_controlled_actor(gwin().get_main_actor());

	// Off the bar the hover is forgotten, so coming back names it again.
	point_at(160, 20);
	EXPECT_EQ(party_order_state().hovered_plain, nullptr);
	notice_queue() = Notice_queue();
	point_at_portrait(1);
	EXPECT_FALSE(notice_queue().entries.empty());
}

TEST_F(Portrait_hint, NotInPartyOrderModeNorUnderAModalWindow) {
	// Set directly and not through party_order_action(), which would queue a notice of its own and
	// spoil the check for an empty queue.
	party_order_state().active = true;
	point_at_portrait(1);
	EXPECT_TRUE(notice_queue().entries.empty());
	party_order_state().active = false;
	// A depth of 1 stands for an open modal window without building one. It is set back to 0
	// below, as the next step expects a hint again.
	gwin().get_gump_handler()->set_modal_depth(1);
	point_at_portrait(1);
	EXPECT_TRUE(notice_queue().entries.empty());
	gwin().get_gump_handler()->set_modal_depth(0);
	// A guest's Avatar is the host's to steer: no second line for it.
	friend_session().set_role(2);
	point_at_portrait(0);
	// Only the second line is withheld from a guest. The name is still announced.
	EXPECT_FALSE(notice_queue().entries.empty());
	EXPECT_TRUE(hint_line().detail.empty());
}
