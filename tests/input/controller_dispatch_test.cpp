// The controller's dispatch on the item world's party: each action row and
// its gates (a notebook open, the chat line, targeting off with its quiet
// time), the rings opened by a press and run by the release (also through a
// virtual pad) and closed with their pad, the notices on the hint line,
// window cycling and tiling, a guest answering in the host's
// conversation, and a key action that does not exist.
#include "input/controller_dispatch.h"

#include "actors/actor.h"
#include "actors/main_actor.h"
#include "app/hotkeys.h"
#include "app/main_loop.h"
#include "app/targeting_settings.h"
#include "files/ticks.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "friend/notices.h"
#include "friend/player_orders.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/controller_bindings.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/keyboard_target.h"
#include "input/party_order.h"
#include "input/ring_menu.h"
#include "objs/container_game_object.h"
#include "objs/spellbook_object.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "support/captured_output.h"
#include "support/controller_config.h"
#include "support/font_fixtures.h"
#include "support/hud_bars.h"
#include "support/item_world.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "usecode/conversation.h"
#include "usecode/ucmachine.h"

#include <SDL3/SDL_gamepad.h>
#include "support/friend_wire.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace test_support;
namespace ca = Controller_action;

namespace {
// Builds the binding a configuration text would give. The key_action text counts only for
// KEY_ACTION; other actions carry their own name, and an id without one gets an empty text because
// name() may return null.
Controller_binding bound(int action, const char* key_action = "") {
	const char* own = Controller_action::name(action);
	return Controller_binding{action, action == ca::KEY_ACTION ? key_action : (own != nullptr ? own : "")};
}

// A full tap: the release follows at once with the same binding. Rings and the players overlay act
// on both edges, so tests of what happens while a button is down call the dispatcher directly.
void press(const Controller_binding& b) {
	dispatch_controller_action(b, true);
	dispatch_controller_action(b, false);
}

// A window of a fixed shape rectangle, 2 right and 3 below its origin.
class Box_gump : public Gump {
public:
	Box_gump(Game_object* container, int w, int h) : Gump(container, 0, 0, -1), w_(w), h_(h) {}
	// The rectangle follows the window's position but differs from its origin by 2 and 3, so code
	// that placed the origin where it should place the shape would miss by those amounts.
	Rect get_shape_rect() const override { return Rect{get_x() + 2, get_y() + 3, w_, h_}; }

private:
	int w_;
	int h_;
};

// The dispatcher works on global state, so the fixture clears it before and after each test and
// restores the two user settings it overrides. The members are built before the constructor's body
// and destroyed after the destructor's, so the world and its window handler exist whenever reset()
// or the closing of windows runs.
class Controller_dispatch : public testing::Test {
protected:
	Controller_dispatch() {
		for (int n : {4110, 5385, 6177, 6178, 6179, 6180}) {
			// Each message is replaced by its own number, so a test can tell which notice was
			// shown without depending on its wording.
			Message_table::set_message(static_cast<uint32_t>(n), "#" + std::to_string(n));
		}
		reset();
		saved_targeting = keyboard_targeting;
		saved_sort = sort_key;
		keyboard_targeting = true;
		sort_key = true;
	}
	~Controller_dispatch() override {
		if (gumps() != nullptr) {
			gumps()->close_all_gumps(true);
		}
		reset();
		keyboard_targeting = saved_targeting;
		sort_key = saved_sort;
	}
	// Clears the shared state between tests, and between the parts of a test. It does not close
	// windows, nor does it turn back the clock; a part that needs an empty screen calls
	// close_all_gumps itself.
	void reset() {
		ring_menu_state() = Ring_menu_state();
		party_order_state() = Party_order_state();
		hint_line() = Hint_line();
		notice_queue() = Notice_queue();
		chat_input() = Chat_input();
		friend_session().set_role(0);
		friend_session().set_connected(false);
		friend_notices().clear();
		player_order_calls().clear();
		hotkey_state().players_overlay_held = false;
		last_targeting_off_notice() = 0;
		clear_keyboard_target();
	}
	Game_window& gwin() { return w.rules.window(); }
	Gump_handler* gumps() { return gwin().get_gump_handler(); }
	// The handler takes ownership, so the returned pointer is good only until that window is
	// closed. A new window goes to the end of the open list, which is the top.
	Box_gump* open_box(Game_object* container, int width, int height) {
		auto g = std::make_unique<Box_gump>(container, width, height);
		Box_gump* shown = g.get();
		gumps()->add_gump(std::move(g));
		return shown;
	}
	// The open windows from bottom to top, as plain pointers for comparing. Call it again after a
	// change, since it is a copy of the list at that moment.
	std::vector<Gump*> open_list() {
		std::vector<Gump*> out;
		for (const auto& node : gumps()->get_open_gumps()) {
			out.push_back(node.get());
		}
		return out;
	}
	bool ordered(const std::string& call) {
		for (const std::string& c : player_order_calls()) {
			if (c == call) {
				return true;
			}
		}
		return false;
	}

	bool saved_targeting = true;
	bool saved_sort = true;
	// Time moves only when a test advances it. The start lies far beyond the 5000 ms quiet time
	// counted from zero, so the first targeting notice after a reset is not held back.
	Ticks::Manual_clock clock{100000};
	Item_world w;
};
} // namespace

TEST_F(Controller_dispatch, TheActionRowsAndTheNotebookGate) {
	struct Case {
		Controller_binding binding;
		const char* call; // noted by the co-op layer
		bool with_notebook;
	};
	const std::vector<Case> cases = {
	    {bound(ca::TOGGLE_RUN), "toggle_running", false},
	    {bound(ca::HOLD_FOLLOW), "toggle_party_hold", false},
	    {bound(ca::TOGGLE_RUN), "toggle_running", true},
	    {bound(ca::HOLD_FOLLOW), "toggle_party_hold", true},
	};
	for (const Case& c : cases) {
		reset();
		if (c.with_notebook) {
			gumps()->add_gump(Notebook_gump::open_notebook());
		}
		press(c.binding);
		// The same press must give the order without the notebook and must not with it, so each
		// action is tried both ways.
		EXPECT_EQ(ordered(c.call), !c.with_notebook) << c.call << (c.with_notebook ? " with the notebook" : "");
		// reset() leaves windows open, so a notebook left here would block the next case.
		gumps()->close_all_gumps(true);
	}

	// The guest's companion switch and party hold go to the host only while
	// connected.
	reset();
	friend_session().set_role(2);
	press(bound(ca::NEXT_CHARACTER));
	press(bound(ca::HOLD_FOLLOW));
	EXPECT_TRUE(player_order_calls().empty());
	friend_session().set_connected(true);
	press(bound(ca::NEXT_CHARACTER));
	press(bound(ca::HOLD_FOLLOW));
	// The exact list also shows that the two presses made before the connection were dropped, not
	// kept and sent later.
	EXPECT_EQ(player_order_calls(), (std::vector<std::string>{"send_guest_request_12", "toggle_party_hold"}));

	reset();
	press(bound(ca::CHAT_PHRASES));
	EXPECT_EQ(friend_notices(), std::vector<std::string>{"#5385"});

	// The backpack button opens the first closed pack; not with the notebook.
	reset();
	gumps()->add_gump(Notebook_gump::open_notebook());
	// The notebook itself is an open window, so the check compares with this count rather than
	// with zero.
	const size_t with_notebook = open_list().size();
	press(bound(ca::BACKPACK));
	EXPECT_EQ(open_list().size(), with_notebook);
	gumps()->close_all_gumps(true);
	press(bound(ca::BACKPACK));
	EXPECT_EQ(open_list().size(), 1u);
	EXPECT_EQ(open_list()[0]->get_container(), w.packs[0].get());

	// The chat line takes every press.
	reset();
	// The pack opened above is still on the screen and would spoil the check for an empty list.
	gumps()->close_all_gumps(true);
	chat_input().open = true;
	press(bound(ca::TOGGLE_RUN));
	press(bound(ca::BACKPACK));
	EXPECT_TRUE(player_order_calls().empty());
	EXPECT_TRUE(open_list().empty());
}

TEST_F(Controller_dispatch, TargetingOffIsToldOnceInFiveSeconds) {
	// The presses fall at 100000, 102000, 105000 and 105001 ms. The first is told, the next two
	// are quiet because no more than 5000 ms have passed, and the last is told again. The quiet
	// time runs from the notice shown, not from the last press; otherwise the press at 105001
	// would come just 1 ms after the one before and stay silent.
	keyboard_targeting = false;
	press(bound(ca::TARGET_ACT));
	clock.advance(2000);
	press(bound(ca::TARGET_PERSON));
	clock.advance(3000);
	press(bound(ca::ITEM_MENU));
	EXPECT_EQ(friend_notices(), std::vector<std::string>{"#6177"}) << "5000 ms after is still quiet";
	clock.advance(1);
	press(bound(ca::TARGET_THING));
	EXPECT_EQ(friend_notices().size(), 2u);
	EXPECT_EQ(last_targeting_off_notice(), 105001u);
	// Other buttons are not targeting's.
	press(bound(ca::TOGGLE_RUN));
	EXPECT_EQ(friend_notices().size(), 2u);
}

TEST_F(Controller_dispatch, CloseWindowClosesTheNewestOrDropsTheTarget) {
	const Open_bars bars;
	// The status bars are in the same open list as the windows, so the counts below start from
	// them. The close button has to pass over them when it looks for the newest window.
	const size_t huds = open_list().size();
	set_keyboard_target(w.stool, false);
	ASSERT_EQ(keyboard_target(), w.stool);
	press(bound(ca::CLOSE_WINDOW));
	EXPECT_EQ(open_list().size(), huds) << "the bars stay";
	EXPECT_EQ(keyboard_target(), nullptr) << "the target went instead";

	set_keyboard_target(w.stool, false);
	Box_gump* older = open_box(w.packs[0].get(), 40, 30);
	open_box(w.packs[1].get(), 40, 30);
	press(bound(ca::CLOSE_WINDOW));
	ASSERT_EQ(open_list().size(), huds + 1);
	EXPECT_EQ(open_list().back(), older) << "the newest went";
	// One press does one thing: while there is a window to close, the target is kept.
	EXPECT_EQ(keyboard_target(), w.stool);

	// The notebook is a window like the others.
	gumps()->close_gump(older);
	gumps()->add_gump(Notebook_gump::open_notebook());
	press(bound(ca::CLOSE_WINDOW));
	EXPECT_EQ(Notebook_gump::get_instance(), nullptr);
	EXPECT_EQ(keyboard_target(), w.stool);
}

TEST_F(Controller_dispatch, NextWindowBringsTheBottomOneUp) {
	press(bound(ca::NEXT_WINDOW));
	EXPECT_TRUE(notice_queue().entries.empty()) << "no window, nothing";
	Box_gump* a = open_box(w.packs[0].get(), 40, 30);
	Box_gump* b = open_box(w.packs[1].get(), 40, 30);
	Box_gump* c = open_box(w.shop_chest.get(), 40, 30);
	press(bound(ca::NEXT_WINDOW));
	// The list runs from bottom to top. Each press takes the first entry and puts it last, so a,
	// b, c becomes b, c, a, then c, a, b, and the third press restores the first order. Repeated
	// presses thus visit every window.
	EXPECT_EQ(open_list(), (std::vector<Gump*>{b, c, a}));
	EXPECT_FALSE(notice_queue().entries.empty()) << "its owner is named";
	press(bound(ca::NEXT_WINDOW));
	EXPECT_EQ(open_list(), (std::vector<Gump*>{c, a, b}));
	// The first thing of the window that went up becomes the target.
	EXPECT_NE(keyboard_target(), nullptr);
	EXPECT_EQ(keyboard_target()->get_owner(), w.packs[1].get());
	press(bound(ca::NEXT_WINDOW));
	EXPECT_EQ(open_list(), (std::vector<Gump*>{a, b, c}));
	EXPECT_EQ(keyboard_target()->get_owner(), w.shop_chest.get());
}

// This test builds its own 320 by 200 world instead of using the fixture, because it checks exact
// places on the screen. It therefore sets the clock, the message and the hint line itself.
TEST(Controller_dispatch_windows, ArrangeWindowsTilesActorWindowsFirstAndCascadesTheRest) {
	Synthetic_world world(320, 200);
	Game_window& gwin = world.window();
	Gump_handler* gumps = gwin.get_gump_handler();
	ASSERT_NE(gumps, nullptr);
	ASSERT_NE(gwin.get_win(), nullptr);
	const Ticks::Manual_clock clock(100000);
	Message_table::set_message(4110, "#4110");
	hint_line() = Hint_line();
	const std::shared_ptr<Main_actor> avatar = world.place_avatar(100, 100);
	const auto chest = world.place<Container_game_object>(world_files_shape::chest, 102, 100);
	const auto open_box = [gumps](Game_object* container, int width, int height) {
		auto g = std::make_unique<Box_gump>(container, width, height);
		Box_gump* shown = g.get();
		gumps->add_gump(std::move(g));
		return shown;
	};
	const Image_buffer8* ib = gwin.get_win()->get_ib8();
	// The tiles end 16 pixels inside what can be seen, which is the smaller of the game's width
	// and the buffer's width less its offset. If both come to 320, the right edge is 304.
	const int right = std::min(ib->get_width() - ib->get_offset_x(), gwin.get_game_width()) - 16;
	// A chest before an actor's window: the actor's comes first all the same.
	Box_gump* chest_window = open_box(chest.get(), 100, 60);
	Box_gump* doll = open_box(avatar.get(), 60, 80);
	press(bound(ca::ARRANGE_WINDOWS));
	// The shape, not the origin, is placed: the origin lies 2 left, 3 up.
	EXPECT_EQ(doll->get_shape_rect().x, 16);
	EXPECT_EQ(doll->get_shape_rect().y, 16);
	EXPECT_EQ(doll->get_x(), 14);
	// The actor's window takes 60 pixels from the margin at 16, and a gap of 8 follows, so the
	// chest's window starts at 84 in the same row.
	EXPECT_EQ(chest_window->get_shape_rect().x, 16 + 60 + 8);
	EXPECT_EQ(chest_window->get_shape_rect().y, 16);
	EXPECT_EQ(hint_line().last_text, "#4110");

	// Rows, then the cascade once nothing fits below.
	gumps->close_all_gumps(true);
	std::vector<Box_gump*> boxes;
	for (int i = 0; i < 12; ++i) {
		// The twelve windows have the same chest as owner, so none goes before the others and they
		// are placed in the order they were opened.
		boxes.push_back(open_box(chest.get(), 100, 70));
	}
	press(bound(ca::ARRANGE_WINDOWS));
	// A window takes 100 pixels and a gap of 8, but the last in a row needs no gap, hence the 8
	// added before dividing. With a right edge of 304 this is 296 / 108, so two fit in a row.
	const int per_row = (right - 16 + 8) / 108;
	ASSERT_GE(per_row, 1);
	EXPECT_EQ(boxes[1]->get_shape_rect().x, 16 + 108);
	EXPECT_EQ(boxes[static_cast<size_t>(per_row)]->get_shape_rect().x, 16) << "a new row";
	EXPECT_EQ(boxes[static_cast<size_t>(per_row)]->get_shape_rect().y, 16 + 70 + 8);
	const int bottom = std::min(gwin.get_game_height() - ib->get_offset_y(), gwin.get_game_height()) - 16;
	// The same count downwards, with 70 pixels and a gap of 8. With a bottom edge of 184 it is 176
	// / 78, so two rows; four windows are tiled and the fifth, at index 4, starts the cascade.
	const int rows = (bottom - 16 + 8) / 78;
	const size_t first_cascaded = static_cast<size_t>(rows * per_row);
	ASSERT_LT(first_cascaded + 1, boxes.size());
	EXPECT_EQ(boxes[first_cascaded - 1]->get_shape_rect().y, 16 + (rows - 1) * 78) << "the last that fits";
	EXPECT_EQ(boxes[first_cascaded]->get_shape_rect().x, 16);
	EXPECT_EQ(boxes[first_cascaded]->get_shape_rect().y, 16);
	// The cascade starts again at the top left margin and moves 14 pixels right and down per
	// window, so the windows under it stay visible at their edges.
	EXPECT_EQ(boxes[first_cascaded + 1]->get_shape_rect().x, 16 + 14);
	EXPECT_EQ(boxes[first_cascaded + 1]->get_shape_rect().y, 16 + 14);
	gumps->close_all_gumps(true);
}

TEST_F(Controller_dispatch, TheRingsOpenOnThePressAndRunOnTheRelease) {
	Temp_dir fonts;
	register_ascii_font("MENU_FONT", fonts.str());
	// The walk gets values other than zero first, so the zeros checked below can only come from
	// opening the ring.
	main_loop_state().stick_walk.x = 5;
	main_loop_state().stick_walk.y = 7;
	dispatch_controller_action(bound(ca::UTILITIES_RING), true);
	ASSERT_TRUE(ring_menu_open());
	EXPECT_EQ(ring_menu_state().title, "#6180");
	EXPECT_EQ(ring_menu_state().entries.size(), 9u);
	EXPECT_EQ(main_loop_state().stick_walk.x, 0) << "the stick selects rather than walks";
	EXPECT_EQ(main_loop_state().stick_walk.y, 0);
	// A second ring button pressed while a ring is open is ignored. The first ring keeps its title
	// and still closes on the release of its own button.
	dispatch_controller_action(bound(ca::SKILLS_RING), true);
	EXPECT_EQ(ring_menu_state().title, "#6180") << "one ring at a time";
	dispatch_controller_action(bound(ca::UTILITIES_RING), false);
	EXPECT_FALSE(ring_menu_open());
	EXPECT_FALSE(party_order_mode_on()) << "nothing selected, nothing ran";

	// No skills: a notice, no ring.
	dispatch_controller_action(bound(ca::SKILLS_RING), true);
	EXPECT_FALSE(ring_menu_open());
	EXPECT_EQ(friend_notices(), std::vector<std::string>{"#6178"});

	// Presses that may not open a ring.
	struct Gate {
		const char* what;
		std::function<void(bool)> set;
	};
	// Each gate is switched on alone and off again before the next, so a ring that stays shut is
	// due to the gate named in the message.
	const std::vector<Gate> gates = {
	    {"the chat line", [](bool on) { chat_input().open = on; }},
	    {"the usecode hold", [this](bool on) { gwin().set_usecode_hold(on); }},
	    {"the session hold", [this](bool on) { gwin().set_session_hold(on); }},
	};
	for (const Gate& g : gates) {
		g.set(true);
		dispatch_controller_action(bound(ca::UTILITIES_RING), true);
		EXPECT_FALSE(ring_menu_open()) << g.what;
		g.set(false);
	}
	// The registry outlives this test, while the font's directory goes when the test ends, so the
	// name is taken out here.
	Font_registry::remove_font("MENU_FONT");
}

TEST_F(Controller_dispatch, ThePadAlonePicksPartyOrderFromTheUtilities) {
	Temp_dir fonts;
	register_ascii_font("MENU_FONT", fonts.str());
	Playing_pad pad;
	// Connects the pad layer to the dispatcher, so from here on button events run the same path as
	// in the game. The second hook has nothing to do in this test.
	set_controller_button_hooks(dispatch_controller_action, [] {});
	// Stands in for the main loop: it takes the waiting pad events, from axis motion to button up,
	// and hands them on in order. A change on the virtual pad has no effect on the controller
	// until this runs.
	const auto feed = [] {
		for (const SDL_Event& e : take_sdl_events(SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_EVENT_GAMEPAD_BUTTON_UP)) {
			controller_handle_event(e);
		}
	};
	pad.pad.button(SDL_GAMEPAD_BUTTON_NORTH, true);
	feed();
	ASSERT_TRUE(ring_menu_open()) << "north opens the utilities";
	// Party order is the eighth of nine: 280 degrees from up.
	const double a = 280 * std::numbers::pi / 180;
	// Nine entries stand 40 degrees apart, clockwise from the top, so index 7 is at 280. The sine
	// gives x = -31514 and the negated cosine y = -5557: far left and a little up, since SDL
	// counts y downwards.
	pad.pad.axis(SDL_GAMEPAD_AXIS_LEFTX, static_cast<int>(std::lround(std::sin(a) * 32000)));
	pad.pad.axis(SDL_GAMEPAD_AXIS_LEFTY, static_cast<int>(std::lround(-std::cos(a) * 32000)));
	feed();
	// The axis events only move the stick; this call turns its direction into the selected entry.
	// Without it the release would find nothing selected.
	update_ring_menu(320, 200);
	ASSERT_EQ(ring_menu_state().selected, 7);
	// The release is what runs the choice, so the printed output is captured around it alone. The
	// line starts with the ring's title, #6180.
	const std::string out = printed_by([&] {
		pad.pad.button(SDL_GAMEPAD_BUTTON_NORTH, false);
		feed();
	});
	EXPECT_NE(out.find("Controller: #6180: "), std::string::npos) << out;
	EXPECT_FALSE(ring_menu_open());
	EXPECT_TRUE(party_order_mode_on()) << "the release ran party order";
	// Party order mode is shared state and would otherwise stay on after the test.
	leave_party_order_mode();
	Font_registry::remove_font("MENU_FONT");
}

// In single play the dispatcher's notices (targeting off, no skills, the
// chat phrases) stand on the hint line like every other notice.
TEST_F(Controller_dispatch, ThePadsNoticesReachTheHintLine) {
	keyboard_targeting = false;
	Playing_pad pad;
	set_controller_button_hooks(dispatch_controller_action, [] {});
	// No default button carries the chat phrases, so the d-pad's left gives up INVENTORY for them.
	controller_state().bindings[SDL_GAMEPAD_BUTTON_DPAD_LEFT] = bound(ca::CHAT_PHRASES);
	struct Case {
		SDL_GamepadButton button;
		const char* text;
	};
	const Case cases[] = {
	    {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, "#6177"},
	    {SDL_GAMEPAD_BUTTON_WEST, "#6178"},
	    {SDL_GAMEPAD_BUTTON_DPAD_LEFT, "#5385"},
	};
	for (const Case& c : cases) {
		// Emptied for each case, so the list compared below must hold exactly one notice, and the
		// dirty flag must have been set by this press.
		notice_queue() = Notice_queue();
		pad.pad.button(c.button, true);
		pad.pad.button(c.button, false);
		for (const SDL_Event& e : take_sdl_events(SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_EVENT_GAMEPAD_BUTTON_UP)) {
			controller_handle_event(e);
		}
		std::vector<std::string> shown;
		for (const Notice_entry& e : notice_queue().entries) {
			shown.push_back(e.text);
		}
		EXPECT_EQ(shown, std::vector<std::string>{c.text}) << c.text;
		EXPECT_TRUE(notice_queue().dirty) << c.text;
	}
	EXPECT_FALSE(ring_menu_open());
}

// Unplugging the pad while a ring's button is held closes the ring without
// running anything, and forgets the button: a ring button's release on the
// next pad runs nothing the old ring pointed at.
TEST_F(Controller_dispatch, UnpluggingThePadClosesItsRing) {
	Temp_dir fonts;
	register_ascii_font("MENU_FONT", fonts.str());
	const auto feed = [] {
		for (const SDL_Event& e : take_sdl_events(SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_EVENT_GAMEPAD_BUTTON_UP)) {
			controller_handle_event(e);
		}
	};
	// Party order is the eighth of nine: 280 degrees from up.
	const double a = 280 * std::numbers::pi / 180;
	// The same stick position as in the test before, worked out once because both pads are held
	// there.
	const int x = static_cast<int>(std::lround(std::sin(a) * 32000));
	const int y = static_cast<int>(std::lround(-std::cos(a) * 32000));
	{
		Playing_pad first;
		set_controller_button_hooks(dispatch_controller_action, [] {});
		first.pad.button(SDL_GAMEPAD_BUTTON_NORTH, true);
		feed();
		ASSERT_TRUE(ring_menu_open());
		first.pad.axis(SDL_GAMEPAD_AXIS_LEFTX, x);
		first.pad.axis(SDL_GAMEPAD_AXIS_LEFTY, y);
		feed();
		update_ring_menu(320, 200);
		ASSERT_EQ(ring_menu_state().selected, 7);
		// North is still down and entry 7 is selected, so a normal release would turn party order
		// on. Losing the pad has to close the ring by another way that runs nothing.
		detach_controller(first.pad.id());
		EXPECT_FALSE(ring_menu_open()) << "the ring went with its pad";
		EXPECT_FALSE(party_order_mode_on()) << "and ran nothing";
	}
	// Events left over from the first pad must not be fed to the second.
	flush_sdl_events();
	Playing_pad second;
	set_controller_button_hooks(dispatch_controller_action, [] {});
	// The new pad's stick points at the old choice on purpose: if the ring or its held button had
	// survived, the release below would run party order.
	second.pad.axis(SDL_GAMEPAD_AXIS_LEFTX, x);
	second.pad.axis(SDL_GAMEPAD_AXIS_LEFTY, y);
	feed();
	update_ring_menu(320, 200);
	EXPECT_FALSE(ring_menu_open());
	// The skills ring has no entries here: its press shows a notice, and its
	// release has no ring of its own to close.
	second.pad.button(SDL_GAMEPAD_BUTTON_WEST, true);
	feed();
	second.pad.button(SDL_GAMEPAD_BUTTON_WEST, false);
	feed();
	EXPECT_FALSE(party_order_mode_on()) << "the old ring's choice did not run";
	EXPECT_FALSE(ring_menu_open());
	leave_party_order_mode();
	Font_registry::remove_font("MENU_FONT");
}

TEST_F(Controller_dispatch, AGuestAnswersInTheHostsConversation) {
	friend_session().set_role(2);
	friend_session().set_player_number(3);
	test_support::Friend_wire_link host(friend_session(), 0, false);
	// The hold that keeps rings shut is on here, as the conversation belongs to the host, yet the
	// answer buttons have to work through it.
	gwin().set_usecode_hold(true);
	Conversation& conv = gwin().get_usecode()->get_conversation();
	conv.add_answer("name");
	conv.add_answer("job");
	conv.add_answer("bye");
	conv.show_answers();
	ASSERT_TRUE(conv.are_answers_shown());
	press(bound(ca::TARGET_THING));
	// The first press may do no more than highlight an answer, so the later checks count from
	// wherever it lands. TARGET_THING and the key action BACKPACK go forward, TARGET_PERSON and
	// INVENTORY go back.
	const int first = conv.get_highlighted();
	ASSERT_GE(first, 0);
	press(bound(ca::KEY_ACTION, "BACKPACK"));
	EXPECT_EQ(conv.get_highlighted(), first + 1);
	press(bound(ca::KEY_ACTION, "INVENTORY"));
	EXPECT_EQ(conv.get_highlighted(), first);
	press(bound(ca::TARGET_THING));
	press(bound(ca::TARGET_PERSON));
	EXPECT_EQ(conv.get_highlighted(), first);
	// Empties what was sent so far, so exactly one text record afterwards must be the answer.
	host.take();
	press(bound(ca::TARGET_ACT));
	const auto chosen = host.take_type(friend_record::text_header);
	ASSERT_EQ(chosen.size(), 1u);
	// The record carries the guest's player number, 3, along with the text of the highlighted
	// answer, so the host can tell who chose it.
	EXPECT_EQ(chosen[0].word3, 3);
	EXPECT_EQ(chosen[0].text, conv.get_answers()[static_cast<size_t>(conv.get_highlighted())]);
	EXPECT_TRUE(player_order_calls().empty());
	// Not among the conversation's buttons: the ordinary row.
	press(bound(ca::HOLD_FOLLOW));
	EXPECT_TRUE(player_order_calls().empty()) << "not connected";
	conv.hide_answers();
	gwin().set_usecode_hold(false);
}

TEST_F(Controller_dispatch, PlayersOverlayWhileHeldAndUnknownKeyActions) {
	dispatch_controller_action(bound(ca::PLAYER_LIST), true);
	EXPECT_FALSE(hotkey_state().players_overlay_held) << "outside Friend Mode";
	// With a role set, the overlay follows the button: on at the press and off at the release.
	friend_session().set_role(1);
	dispatch_controller_action(bound(ca::PLAYER_LIST), true);
	EXPECT_TRUE(hotkey_state().players_overlay_held);
	dispatch_controller_action(bound(ca::PLAYER_LIST), false);
	EXPECT_FALSE(hotkey_state().players_overlay_held);

	const Captured_stream err(std::cerr);
	press(bound(ca::KEY_ACTION, "NO_SUCH_ACTION"));
	press(bound(ca::KEY_ACTION, "NO_SUCH_ACTION"));
	// Two taps make four calls but two lines: the press reports the unknown name and the release
	// stays silent. The second tap reports it again, so the message is not limited to once per
	// name.
	EXPECT_EQ(lines_of(err.text()),
	          (std::vector<std::string>(
	              2, "Controller: no action \"NO_SUCH_ACTION\" (config/gameplay/controller/buttons)")));
}
