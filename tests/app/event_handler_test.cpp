// The event handler on the synthetic development game: recorded events
// (the replay form) handled one by one at their exact times on a manual
// clock. Clicks and double clicks, the right button's path finding, the
// long press, the stick, focus, the wheel and the map editor's drops.
#include "actors/actor.h"
#include "app/chunk_tools.h"
#include "app/event_handler.h"
#include "app/hotkeys.h"
#include "app/input_state.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "app/drag_state.h"
#include "gumps/checkmark_button.h"
#include "gumps/face_stats.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/touchui.h"
#include "input/game_controller.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeid.h"
#include "support/controller_config.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/drag_uri.h"
#include "tools/editor_tools.h"
#include "usecode/ucmachine.h"
#include "world/world_map.h"

#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace ts = test_support;
namespace ws = test_support::world_shape;

namespace {
constexpr uint64_t event_handler_clock_start = 100000;
constexpr int bag_flag = 100; // the bag's usecode sets it

using Settings = std::vector<std::pair<const char*, const char*>>;

struct Handler_game {
	Ticks::Manual_clock clock{event_handler_clock_start};
	ts::Synthetic_game g{DEV_GAME, 320, 200};
	std::unique_ptr<Pointer_cursor> pointer;

	explicit Handler_game(const Settings& settings = {}) {
		g.start();
		for (const auto& [key, value] : settings) {
			g.configuration().set_string(key, value, false);
		}
		if (!settings.empty()) {
			gwin().read_settings();
		}
		pointer = std::make_unique<Pointer_cursor>(&g.window());
		event_handler_state() = Event_handler_state{};
		main_loop_state() = Main_loop_state{};
		hotkey_state() = Hotkey_state{};
		input_state().clear();
		right_press_on_gump = false;
		quit_state = 0;
		cheat.map_edit_mode = false;
		cheat.enabled = false;
	}
	~Handler_game() {
		pointer.reset();
		cheat = Cheat_state{};
		friend_session().set_role(0);
	}
	Game_window& gwin() { return g.window(); }
	Actor* avatar() { return gwin().get_main_actor(); }
	// Each step at clock_start + its time.
	void play(const std::string& text) {
		for (const ts::Replay_step& step : ts::parse_replay(text)) {
			clock.set(event_handler_clock_start + step.time);
			note_input_event(step.event);
			handle_sdl_event(step.event);
		}
	}
	// The window point (scale 2) in the middle of the tile at base + (dx, dy).
	std::string at_tile(int dx, int dy) {
		const int tx = g.numbers().base_x + dx;
		const int ty = g.numbers().base_y + dy;
		const int x = ((tx - gwin().get_scrolltx()) * 8 + 4) * 2;
		const int y = ((ty - gwin().get_scrollty()) * 8 + 4) * 2;
		return std::to_string(x) + " " + std::to_string(y);
	}
	// The window point in the middle of an object's picture.
	std::string at_object(const Game_object* obj) {
		const Game_window::Rect r = gwin().object_screen_rect(obj);
		return std::to_string((r.x + r.w / 2) * 2) + " " + std::to_string((r.y + r.h / 2) * 2);
	}
	Game_object* find_near_avatar(int shape) {
		Game_object_vector found;
		avatar()->search_nearby(found, shape, 12, 0);
		return found.empty() ? nullptr : found.front();
	}
	bool bag_used() { return gwin().get_usecode()->global_flag(bag_flag); }
	bool walking() {
		// A step is under way.
		return avatar()->get_frame_time() != 0;
	}
};

std::string click(uint32_t t, const std::string& at, const char* button = "left") {
	return std::to_string(t) + " button down " + button + " " + at + "\n" + std::to_string(t) + " button up " +
	       button + " " + at + "\n";
}

TEST(Event_handler, ReleasesWithinHalfASecondAtTheSameSpotDoubleClick) {
	struct Case {
		uint32_t apart;
		bool used;
		const char* why;
	};
	const Case cases[] = {
	    {499, true, "499 ms apart: a double click uses the bag"},
	    {500, false, "500 ms apart: two single clicks"},
	};
	for (const Case& c : cases) {
		Handler_game h;
		Game_object* bag = h.find_near_avatar(ws::bag);
		ASSERT_NE(bag, nullptr);
		const std::string at = h.at_object(bag);
		h.play(click(1000, at) + click(1000 + c.apart, at));
		EXPECT_EQ(h.bag_used(), c.used) << c.why;
		const auto& names = main_loop_state().pending_item_names;
		EXPECT_EQ(names.pending, !c.used) << c.why;
		if (!c.used) {
			EXPECT_EQ(names.due, event_handler_clock_start + 1000 + c.apart + 500) << "names due 500 ms after the second click";
		}
	}
}

TEST(Event_handler, AReleaseTwoPixelsFromThePressNeitherDoubleClicksNorShowsNames) {
	Handler_game h;
	Game_object* bag = h.find_near_avatar(ws::bag);
	ASSERT_NE(bag, nullptr);
	const Game_window::Rect r = h.gwin().object_screen_rect(bag);
	const int x = r.x + r.w / 2;
	const int y = r.y + r.h / 2;
	const auto point = [](int gx, int gy) { return std::to_string(gx * 2) + " " + std::to_string(gy * 2); };
	h.play("1000 button down left " + point(x, y) + "\n1000 button up left " + point(x + 2, y) +
	       "\n1200 button down left " + point(x, y) + "\n1200 button up left " + point(x, y + 2) + "\n");
	EXPECT_FALSE(h.bag_used());
	EXPECT_FALSE(main_loop_state().pending_item_names.pending);
	// One pixel off still counts.
	h.play("2000 button down left " + point(x, y) + "\n2000 button up left " + point(x + 1, y - 1) + "\n");
	EXPECT_TRUE(main_loop_state().pending_item_names.pending);
}

TEST(Event_handler, ARecordedClickOnACheckMarkClosesItsGumpAndADragMovesTheCoins) {
	Handler_game h;
	Gump_handler* gumps = h.gwin().get_gump_handler();
	ASSERT_NE(gumps, nullptr);
	gumps->close_all_gumps(true);
	bool deleted = false;
	struct Watched_gump : Gump {
		bool* deleted;
		Watched_gump(bool* d) : Gump(nullptr, 60, 50, 5), deleted(d) {}
		~Watched_gump() override { *deleted = true; }
	};
	auto made = std::make_unique<Watched_gump>(&deleted);
	Gump* g = made.get();
	g->add_elem(std::make_unique<Checkmark_button>(g, 8, 30));
	gumps->add_gump(std::move(made));
	ASSERT_EQ(gumps->find_gump_at(71, 82, false), g);
	// The check mark at game (68, 80), 7 x 5; the window has scale 2.
	h.play(click(1000, "142 164"));
	EXPECT_TRUE(deleted) << "the check mark's click closed its gump";
	EXPECT_FALSE(gumps->gumps_open());
	EXPECT_EQ(h.gwin().get_drag(), nullptr);

	// The coins dragged two tiles west with the left button held.
	Game_object* coins = h.find_near_avatar(ws::coins);
	ASSERT_NE(coins, nullptr);
	const Tile_pos from = coins->get_tile_pos();
	const Game_window::Rect r = h.gwin().object_screen_rect(coins);
	const int x = (r.x + r.w / 2) * 2;
	const int y = (r.y + r.h / 2) * 2;
	const auto at = [](int wx, int wy) { return std::to_string(wx) + " " + std::to_string(wy); };
	h.play("3000 button down left " + at(x, y) + "\n3050 motion " + at(x - 8, y) + "\n3100 motion " +
	       at(x - 32, y) + "\n3150 button up left " + at(x - 32, y) + "\n");
	EXPECT_EQ(coins->get_tile_pos(), Tile_pos(from.x - 2, from.y, from.z));
	EXPECT_EQ(coins->get_quantity(), 50);
	EXPECT_FALSE(event_handler_state().drag_active);
	EXPECT_EQ(Drag_state::active(), nullptr);
	EXPECT_FALSE(main_loop_state().pending_item_names.pending) << "a drag names nothing";
}

// Shift on a party member's portrait: the lead passes to that member, or a
// guest asks its host for the member unless it already leads or steers.
// A plain click there, or a Shift click beside the portraits, only names.
TEST(Event_handler, AShiftClickOnAPortraitPassesTheLeadOrAsksTheHost) {
	struct Portraits : Gump, Portrait_bar {
		Actor* left;
		Actor* right;
		Portraits(Actor* l, Actor* r) : Gump(nullptr, 60, 50, 5), left(l), right(r) {}
		bool is_persistent() const override { return true; }
		// Two portraits side by side, split at game x 72.
		Actor* portrait_actor_at(int x, int) const override { return x < 72 ? left : right; }
	};
	struct Case {
		int role;
		bool shift;
		bool on_left; // the left portrait (the Avatar's) or the right one (NPC 1's)
		const char* call; // the order given, or "" for the names
		const char* why;
	};
	const Case cases[] = {
	    {0, true, false, "give_lead_to_actor", "Shift on a member: the lead passes (none taken: names)"},
	    {0, false, false, "", "no Shift: names only"},
	    {2, true, false, "send_guest_request_12", "a guest asks the host for the member"},
	    {2, true, true, "", "a guest's own Avatar: nothing asked, nothing named"},
	};
	for (const Case& c : cases) {
		Handler_game h;
		Gump_handler* gumps = h.gwin().get_gump_handler();
		gumps->close_all_gumps(true);
		auto made = std::make_unique<Portraits>(h.avatar(), h.gwin().npc_by_number(1));
		Gump* bar = made.get();
		gumps->add_gump(std::move(made));
		ASSERT_EQ(gumps->find_gump_at(70, 82, true), bar);
		ASSERT_EQ(gumps->find_gump_at(74, 82, true), bar);
		friend_session().set_role(c.role);
		player_order_calls().clear();
		const std::string at = c.on_left ? "140 164" : "148 164";
		h.play(std::string(c.shift ? "900 key down Left_Shift lshift\n" : "") + click(1000, at) +
		       (c.shift ? "1100 key up Left_Shift\n" : ""));
		const std::vector<std::string>& calls = player_order_calls();
		const bool asked = std::find(calls.begin(), calls.end(), "send_guest_request_12") != calls.end();
		const bool led = std::find(calls.begin(), calls.end(), "give_lead_to_actor") != calls.end();
		EXPECT_EQ(asked, std::string(c.call) == "send_guest_request_12") << c.why;
		EXPECT_EQ(led, std::string(c.call) == "give_lead_to_actor") << c.why;
		const bool named = c.role == 0;
		EXPECT_EQ(main_loop_state().pending_item_names.pending, named) << c.why;
		gumps->close_all_gumps(true);
	}
}

TEST(Event_handler, APressWhileAHostHoldsThePlayersOverlayIsTheOverlaysAlone) {
	Handler_game h;
	Game_object* coins = h.find_near_avatar(ws::coins);
	ASSERT_NE(coins, nullptr);
	const std::string at = h.at_object(coins);
	friend_session().set_role(1);
	hotkey_state().players_overlay_held = true;
	// No player's row under the press: no question, and no drag either.
	h.play("1000 button down left " + at + "\n");
	EXPECT_FALSE(hotkey_state().players_overlay_held) << "the press ends the overlay";
	EXPECT_FALSE(event_handler_state().drag_active);
	EXPECT_EQ(h.gwin().get_drag(), nullptr);
	h.play("1010 button up left " + at + "\n");
	EXPECT_FALSE(main_loop_state().pending_item_names.pending) << "nor a click";
	// Not hosting: the same press takes up the coins for a drag.
	friend_session().set_role(0);
	hotkey_state().players_overlay_held = true;
	h.play("3000 button down left " + at + "\n");
	EXPECT_TRUE(event_handler_state().drag_active);
	ASSERT_NE(h.gwin().get_drag(), nullptr);
	EXPECT_EQ(h.gwin().get_drag()->get_object(), coins);
	h.play("3010 button up left " + at + "\n");
	EXPECT_EQ(h.gwin().get_drag(), nullptr);
}

TEST(Event_handler, ARightPressOnAGumpClosesItAndDoesNotSteer) {
	Handler_game h;
	Game_object* bag = h.find_near_avatar(ws::bag);
	ASSERT_NE(bag, nullptr);
	Gump_handler* gumps = h.gwin().get_gump_handler();
	gumps->add_object_gump(bag, 1, false);
	ASSERT_TRUE(gumps->gumps_open());
	// A point the gump covers.
	std::string at;
	for (int y = 2; y < 200 && at.empty(); y += 4) {
		for (int x = 2; x < 320 && at.empty(); x += 4) {
			if (gumps->find_gump_at(x, y, false) != nullptr) {
				at = std::to_string(x * 2) + " " + std::to_string(y * 2);
			}
		}
	}
	ASSERT_FALSE(at.empty());
	h.play("100 button down right " + at + "\n");
	EXPECT_TRUE(right_press_on_gump);
	h.play("150 motion " + at + "\n");
	EXPECT_TRUE(right_press_on_gump) << "still over the gump";
	EXPECT_FALSE(h.walking());
	h.play("200 button up right " + at + "\n");
	EXPECT_FALSE(gumps->gumps_open()) << "the right release closed the gump";
	EXPECT_FALSE(right_press_on_gump);
	EXPECT_FALSE(h.walking());
}

TEST(Event_handler, RightReleasesFindPathsAsTheSettingSays) {
	struct Case {
		const char* setting;
		bool paths[3]; // releases at 1000, 1499 (499 later), 1999 (500 later)
	};
	const Case cases[] = {
	    {"double", {false, true, false}},
	    {"single", {true, false, false}},
	    {"no", {false, false, false}},
	};
	for (const Case& c : cases) {
		Handler_game h(Settings{{"config/gameplay/allow_right_pathfind", c.setting}});
		const std::string at = h.at_tile(-6, 3);
		const uint32_t times[3] = {1000, 1499, 1999};
		for (int i = 0; i < 3; i++) {
			h.avatar()->stop_action();
			h.play(std::to_string(times[i]) + " button up right " + at + "\n");
			EXPECT_EQ(h.walking(), c.paths[i]) << c.setting << " release " << i;
		}
	}
	// Beyond the three words: "single" is the only other rule there is.
	Handler_game h(Settings{{"config/gameplay/allow_right_pathfind", "sometimes"}});
	EXPECT_EQ(h.gwin().get_allow_right_pathfind(), 2);
}

TEST(Event_handler, ALongPressWithTouchPathfindingWalksThereInsteadOfNaming) {
	struct Case {
		uint32_t held;
		bool path;
	};
	for (const Case c : {Case{501, true}, Case{500, false}}) {
		Handler_game h(Settings{{"config/touch/touch_pathfind", "yes"}});
		const std::string at = h.at_tile(-6, 3);
		h.play("1000 button down left " + at + "\n" + std::to_string(1000 + c.held) + " button up left " + at + "\n");
		EXPECT_EQ(h.walking(), c.path) << c.held;
		EXPECT_EQ(main_loop_state().pending_item_names.pending, !c.path) << c.held;
	}
}

// A right double click on a tile no path reaches (a pillar of the wall
// east) says so; with touch pathfinding the pointer also flashes its "no
// path" shape.
TEST(Event_handler, APathThatCannotBeFoundFlashesThePointerUnderTouchPathfinding) {
	struct Case {
		const char* touch;
		const char* steps; // %s: the pillar's point
		int flashes;
	};
	const Case cases[] = {
	    {"yes", "1000 button up right %s\n1200 button up right %s\n", 1},
	    {"no", "1000 button up right %s\n1200 button up right %s\n", 0},
	};
	for (const Case& c : cases) {
		Handler_game h(Settings{{"config/touch/touch_pathfind", c.touch},
		                        {"config/gameplay/allow_right_pathfind", "double"}});
		const std::string at = h.at_tile(ts::synthetic_game_wall::dx, 0);
		std::string steps = c.steps;
		for (size_t p = steps.find("%s"); p != std::string::npos; p = steps.find("%s")) {
			steps.replace(p, 2, at);
		}
		testing::internal::CaptureStdout();
		h.play(steps);
		const std::string out = testing::internal::GetCapturedStdout();
		EXPECT_NE(out.find("Couldn't find path for controlled actor.\n"), std::string::npos) << c.steps << out;
		EXPECT_FALSE(h.walking()) << c.steps;
		EXPECT_EQ(h.pointer->get_flash_count(), c.flashes) << c.touch << " " << c.steps;
		if (c.flashes > 0) {
			EXPECT_EQ(h.pointer->get_last_flashed(), 49);
		}
	}
}

TEST(Event_handler, TheStickWalksSlowNormalAndFastByItsDeflection) {
	Handler_game h;
	std::optional<ts::Playing_pad> pad;
	pad.emplace();
	// The stick's events as the playing pad's.
	const auto lean = [&](const std::string& line) {
		for (ts::Replay_step step : ts::parse_replay(line)) {
			h.clock.set(event_handler_clock_start + step.time);
			step.event.gaxis.which = pad->pad.id();
			handle_sdl_event(step.event);
		}
	};
	struct Case {
		int value;
		int divisor;
	};
	// 30 %, 60 % and full deflection to the east.
	for (const Case c : {Case{9830, 100}, Case{19661, 200}, Case{32767, 400}}) {
		lean("100 axis leftx " + std::to_string(c.value) + "\n");
		const auto& stick = main_loop_state().stick_walk;
		EXPECT_EQ(stick.speed_divisor, c.divisor) << c.value;
		EXPECT_EQ(stick.x, 160 + static_cast<int>(std::lround(50.0 * c.value / 32767))) << c.value;
		EXPECT_EQ(stick.y, 100);
		EXPECT_EQ(stick.start, event_handler_clock_start + 100) << "the start is when the stick left rest";
	}
	// Within the dead zone: the stick rests, the walk stops.
	lean("300 axis leftx 8000\n");
	EXPECT_EQ(main_loop_state().stick_walk.x, 0);
	EXPECT_EQ(main_loop_state().stick_walk.speed_divisor, 100);
	// A gamepad nobody knows does not walk.
	const SDL_JoystickID gone = pad->pad.id();
	pad.reset();
	for (ts::Replay_step step : ts::parse_replay("400 axis leftx 32767\n")) {
		step.event.gaxis.which = gone;
		handle_sdl_event(step.event);
	}
	EXPECT_EQ(main_loop_state().stick_walk.x, 0);
}

TEST(Event_handler, FocusPausesOnlyOutsideASession) {
	{
		Handler_game h;
		h.play("10 focus lost\n");
		EXPECT_FALSE(h.gwin().is_running());
		h.play("20 focus gained\n");
		EXPECT_TRUE(h.gwin().is_running());
	}
	{
		Handler_game h;
		friend_session().set_role(1);
		h.play("10 focus lost\n");
		EXPECT_TRUE(h.gwin().is_running()) << "a host plays on";
		h.gwin().pause_game();
		h.play("20 focus gained\n");
		EXPECT_TRUE(h.gwin().is_running()) << "a paused session game resumes";
	}
}

TEST(Event_handler, TheWheelScrollsOnlyWithCheatsAndScrollWithMouse) {
	struct Case {
		bool cheats;
		const char* scroll;
		const char* wheel;
		bool alt;
		int dx;
		int dy;
	};
	const Case cases[] = {
	    {false, "yes", "0 1", false, 0, 0},
	    {true, "no", "0 1", false, 0, 0},
	    {true, "yes", "0 1", false, 0, -1},
	    {true, "yes", "0 -1", false, 0, 1},
	    {true, "yes", "0 1", true, -1, 0},
	    {true, "yes", "1 0", false, 1, 0},
	};
	for (const Case& c : cases) {
		Handler_game h(Settings{{"config/gameplay/scroll_with_mouse", c.scroll}});
		cheat.enabled = c.cheats;
		const int x = h.gwin().get_scrolltx();
		const int y = h.gwin().get_scrollty();
		std::string steps = "10 motion 300 200\n";
		if (c.alt) {
			steps += "20 key down Left_Alt lalt\n";
		}
		h.play(steps + "30 wheel " + c.wheel + "\n");
		// Each scroll key moves the view 16 tiles.
		EXPECT_EQ(h.gwin().get_scrolltx() - x, 16 * c.dx) << c.cheats << c.scroll << c.wheel << c.alt;
		EXPECT_EQ(h.gwin().get_scrollty() - y, 16 * c.dy) << c.cheats << c.scroll << c.wheel << c.alt;
	}
}

namespace {
int fingers_down = 0;
int count_fingers(uint64_t) {
	return fingers_down;
}
} // namespace

// Two fingers scroll like the scroll keys (up or down first, then right or
// left), only with cheats and scroll_with_mouse; one finger is a pointer.
TEST(Event_handler, TwoFingersScrollOnlyWithCheatsAndScrollWithMouse) {
	struct Case {
		bool cheats;
		const char* scroll;
		int fingers;
		float fdx;
		float fdy;
		int dx;
		int dy;
	};
	const Case cases[] = {
	    {true, "yes", 2, 0.0f, -0.1f, 0, -1}, {true, "yes", 2, 0.0f, 0.1f, 0, 1},
	    {true, "yes", 3, 0.1f, -0.1f, 1, -1}, {true, "yes", 2, -0.1f, 0.0f, -1, 0},
	    {true, "yes", 2, 0.0f, 0.0f, 0, 0},   {true, "yes", 1, 0.1f, 0.1f, 0, 0},
	    {false, "yes", 2, 0.1f, 0.1f, 0, 0},  {true, "no", 2, 0.1f, 0.1f, 0, 0},
	};
	const Touch_finger_counter kept = touch_finger_count;
	touch_finger_count = count_fingers;
	for (const Case& c : cases) {
		Handler_game h(Settings{{"config/gameplay/scroll_with_mouse", c.scroll}});
		cheat.enabled = c.cheats;
		fingers_down = c.fingers;
		const int x = h.gwin().get_scrolltx();
		const int y = h.gwin().get_scrollty();
		SDL_Event e{};
		e.type = SDL_EVENT_FINGER_MOTION;
		e.tfinger.touchID = 7;
		e.tfinger.fingerID = 1;
		e.tfinger.x = 0.5f;
		e.tfinger.y = 0.5f;
		e.tfinger.dx = c.fdx;
		e.tfinger.dy = c.fdy;
		handle_sdl_event(e);
		const std::string why = std::to_string(c.cheats) + c.scroll + std::to_string(c.fingers) + " " +
		                        std::to_string(c.fdx) + "," + std::to_string(c.fdy);
		EXPECT_EQ(h.gwin().get_scrolltx() - x, 16 * c.dx) << why;
		EXPECT_EQ(h.gwin().get_scrollty() - y, 16 * c.dy) << why;
		EXPECT_EQ(event_handler_state().finger_count, c.cheats && std::string(c.scroll) == "yes" ? c.fingers : 0)
		        << why;
	}
	touch_finger_count = kept;
}

// A quit from outside (the system's end signal, an installer's request)
// and the window's close button both ask first; the answers wait in the
// queue for the question's own loop. The system asking again while the
// question stands insists: the program ends in order rather than being
// killed.
TEST(Event_handler, AQuitFromOutsideAndTheCloseButtonAskFirst) {
	struct Case {
		const char* steps;
		SDL_Keycode answer; // queued before the steps; 0 none
		int quit;
		const char* what;
	};
	const Case cases[] = {
	    {"10 quit\n", SDLK_N, 0, "a quit from outside, no: the game goes on"},
	    {"10 quit\n", SDLK_Y, 1, "a quit from outside, yes: the program ends"},
	    {"10 close\n", SDLK_N, 0, "the close button, no"},
	    {"10 close\n", SDLK_Y, 1, "the close button, yes"},
	    {"10 quit\n20 quit\n", 0, 1, "the system's second quit while it is asked"},
	};
	Handler_game h;
	for (const Case& c : cases) {
		quit_state = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		const std::vector<ts::Replay_step> steps = ts::parse_replay(c.steps);
		if (c.answer != 0) {
			SDL_Event e{};
			e.type = SDL_EVENT_KEY_DOWN;
			e.key.key = c.answer;
			e.key.down = true;
			e.key.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
			SDL_PushEvent(&e);
		} else {
			// The later quits reach the question's loop from the queue.
			for (size_t i = 1; i < steps.size(); ++i) {
				SDL_Event e = steps[i].event;
				SDL_PushEvent(&e);
			}
		}
		handle_sdl_event(steps.front().event);
		EXPECT_EQ(quit_state, c.quit) << c.what;
		EXPECT_TRUE(h.gwin().get_gump_handler()->get_open_gumps().empty()) << c.what;
	}
}

// ---- Drops from the map editor ----

SDL_Event drop_event(const std::string& text, float x, float y) {
	SDL_Event e{};
	e.type = SDL_EVENT_DROP_TEXT;
	e.drop.data = text.c_str();
	e.drop.x = x;
	e.drop.y = y;
	return e;
}

struct Drop_result {
	std::string out;
};

std::string drop(const std::string& text, float x, float y) {
	testing::internal::CaptureStdout();
	const SDL_Event e = drop_event(text, x, y);
	handle_sdl_event(e);
	return testing::internal::GetCapturedStdout();
}

TEST(Event_handler, DropsChangeTheWorldOnlyInMapEditMode) {
	for (const bool cheats : {false, true}) {
		Handler_game h;
		cheat.enabled = cheats;
		Game_window& gwin = h.gwin();
		World_map* map = gwin.get_map();
		const int bx = h.g.numbers().base_x;
		const int by = h.g.numbers().base_y;
		// The chunk under window point (40, 40): game (20, 20).
		int cx = 0;
		int cy = 0;
		chunk_at_game_point(20, 20, cx, cy);
		const int pattern_before = map->get_pattern_number(cx, cy);
		const int pattern = pattern_before == 0 ? 1 : 0;
		std::string out = drop(make_chunk_drag_uri(pattern), 40, 40);
		EXPECT_NE(out.find("(ORVAN) SDL_EVENT_DROP_TEXT Event, Chunk: num = " + std::to_string(pattern) +
		                   ", at x = 40, y = 40"),
		          std::string::npos)
		    << out;
		EXPECT_EQ(map->get_pattern_number(cx, cy), cheats ? pattern : pattern_before) << cheats;
		EXPECT_EQ(cheat.map_edit_mode, cheats) << "a drop switches map editing on when cheats allow it";

		Actor* member = gwin.npc_by_number(3);
		const Tile_pos before = member->get_tile_pos();
		out = drop(make_npc_drag_uri(3), 2 * ((bx - 3 - gwin.get_scrolltx()) * 8 + 4),
		           2 * ((by - 3 - gwin.get_scrollty()) * 8 + 4));
		EXPECT_NE(out.find("Event, Npc: num = 3"), std::string::npos) << out;
		EXPECT_EQ(member->get_tile_pos() == before, !cheats) << "the NPC moves only in map-edit mode";
		EXPECT_EQ(out.find("Set npc (3)") != std::string::npos, cheats) << out;

		editor_tool_calls().clear();
		out = drop(make_shape_drag_uri(0, ws::stone, 0), 100, 100);
		EXPECT_NE(out.find("Event, Shape: file = 0, shape = " + std::to_string(ws::stone) +
		                   ", frame = 0, at x = 100, y = 100"),
		          std::string::npos)
		    << out;
		EXPECT_EQ(editor_tool_calls().size(), cheats ? 1u : 0u);

		// A combo of two grass flats, painted into the flats at skip lift 0.
		gwin.set_skip_lift(0);
		const std::vector<Drag_combo_element> members{{0, 0, 0, ws::grass, 2}, {1, 0, 0, ws::grass, 3}};
		out = drop(make_combo_drag_uri(2, 1, 1, 0, members), 48, 48);
		EXPECT_NE(out.find("Event, Combo: xtiles = 2, ytiles = 1, tiles_right = 1, tiles_below = 0, count = 2"),
		          std::string::npos)
		    << out;
		const int tx = ((24 - 1) / 8 + gwin.get_scrolltx()) % 3072;
		const int ty = ((24 - 1) / 8 + gwin.get_scrollty()) % 3072;
		const Chunk_flats* flats = map->get_chunk(tx / 16, ty / 16)->get_terrain();
		ASSERT_NE(flats, nullptr);
		const ShapeID& flat = flats->get_flat(tx % 16, ty % 16);
		EXPECT_EQ(flat.get_shapenum() == ws::grass && flat.get_framenum() == 2, cheats) << cheats;
	}
}

// The chunk under window point (40, 40), where the drops below land.
struct Drop_chunk {
	World_map* map;
	int cx = 0;
	int cy = 0;
	explicit Drop_chunk(Handler_game& h) : map(h.gwin().get_map()) { chunk_at_game_point(20, 20, cx, cy); }
	int pattern() const { return map->get_pattern_number(cx, cy); }
};

TEST(Event_handler, DropsTheGameCannotTakeAreRefusedWithALine) {
	Handler_game h;
	cheat.enabled = true;
	const Drop_chunk under(h);
	const int before = under.pattern();
	std::string out = drop(make_chunk_drag_uri(World_map::get_num_chunk_terrains()), 40, 40);
	EXPECT_NE(out.find("There is no chunk pattern"), std::string::npos) << out;
	EXPECT_EQ(under.pattern(), before);
	out = drop(make_npc_drag_uri(250), 40, 40);
	EXPECT_NE(out.find("There is no NPC 250."), std::string::npos) << out;
	editor_tool_calls().clear();
	out = drop(make_shape_drag_uri(0, ws::stone, 40), 40, 40);
	EXPECT_NE(out.find("The game has no shape"), std::string::npos) << out;
	EXPECT_TRUE(editor_tool_calls().empty());
	out = drop("file:///U7SHAPEID.0.-5.0", 40, 40);
	EXPECT_TRUE(editor_tool_calls().empty()) << "a negative shape";
}

TEST(Event_handler, AComboDroppedAboveTheGroundMakesSelectedObjectsOnItsTiles) {
	Handler_game h;
	cheat.enabled = true;
	Game_window& gwin = h.gwin();
	gwin.set_skip_lift(255);
	cheat.edit_lift = 0;
	// Two stones, the second one tile east and one lift up, dropped at
	// window (48, 48): game (24, 24), tile 2 of the view on both axes.
	const std::vector<Drag_combo_element> members{{0, 0, 0, ws::stone, 0}, {1, 0, 1, ws::stone, 0}};
	drop(make_combo_drag_uri(2, 1, 1, 0, members), 48, 48);
	const int tx = ((24 - 1) / 8 + gwin.get_scrolltx()) % 3072;
	const int ty = ((24 - 1) / 8 + gwin.get_scrollty()) % 3072;
	Game_object_vector at_first;
	Game_object::search_nearby_at(at_first, Tile_pos(tx, ty, 0), ws::stone, 0, 0);
	ASSERT_EQ(at_first.size(), 1u);
	EXPECT_EQ(at_first.front()->get_lift(), 0);
	Game_object_vector at_second;
	Game_object::search_nearby_at(at_second, Tile_pos(tx + 1, ty, 0), ws::stone, 0, 0);
	ASSERT_EQ(at_second.size(), 1u);
	EXPECT_EQ(at_second.front()->get_lift(), 1);
	EXPECT_EQ(cheat.selected.size(), 2u) << "both are selected";

	// The member offsets come from the editor's drop text: offsets near the
	// ends of the int range land where they would on an endless world
	// wrapped at 3072 tiles, and lifts beyond the world's stop at its ends.
	cheat.edit_lift = 4;
	struct Case {
		int32_t tx, ty, tz;
		int lift;
	};
	const Case cases[] = {
	    {INT32_MAX, INT32_MAX - 1, INT32_MAX, 255},
	    {INT32_MIN, INT32_MIN + 1, INT32_MIN, 0},
	    {INT32_MAX - 3071, -3073, 251, 255},
	};
	const int base_x = combo_drop_tile(24) + gwin.get_scrolltx();
	const int base_y = combo_drop_tile(24) + gwin.get_scrollty();
	const auto wrapped = [](int64_t v) { return static_cast<int>(((v % 3072) + 3072) % 3072); };
	for (const Case& c : cases) {
		const std::string what = std::to_string(c.tx) + ", " + std::to_string(c.ty) + ", " + std::to_string(c.tz);
		drop(make_combo_drag_uri(1, 1, 0, 0, {{c.tx, c.ty, c.tz, ws::stone, 0}}), 48, 48);
		ASSERT_EQ(cheat.selected.size(), 1u) << what;
		const Game_object* made = cheat.first_selected();
		ASSERT_NE(made, nullptr) << what;
		EXPECT_EQ(made->get_tile_pos().x, wrapped(int64_t{base_x} + c.tx)) << what;
		EXPECT_EQ(made->get_tile_pos().y, wrapped(int64_t{base_y} + c.ty)) << what;
		EXPECT_EQ(made->get_lift(), c.lift) << what;
	}
}

TEST(Event_handler, DropCompleteEndsThePreviewAtNoPoint) {
	Handler_game h;
	editor_drag() = Editor_drag{};
	editor_drag().chunk = 3;
	SDL_Event e{};
	e.type = SDL_EVENT_DROP_POSITION;
	e.drop.x = 50;
	e.drop.y = 60;
	handle_sdl_event(e);
	EXPECT_EQ(editor_drag().last_x, 50);
	EXPECT_EQ(editor_drag().last_y, 60);
	e.type = SDL_EVENT_DROP_COMPLETE;
	handle_sdl_event(e);
	EXPECT_EQ(editor_drag().last_x, -1) << "the window is raised and the preview forgets its point";
	EXPECT_EQ(editor_drag().last_y, -1);
	editor_drag() = Editor_drag{};
}

// What the map editor drags over the window is shown where it would land,
// one preview at a time: a shape's frame with its hot spot at the point, a
// combo's box over the tiles its drop fills at the edit lift, a chunk's
// outline on the chunk grid. Each new point repaints the last preview from
// the world, and the end of the drag leaves the view as the world paints it.
TEST(Event_handler, WhatTheEditorDragsIsPreviewedOnceWhereItWouldLand) {
	Handler_game h;
	cheat.enabled = true;
	Game_window& gwin = h.gwin();
	// Map editing on from the start, as a drop would switch it on: the
	// world's picture is the one map editing paints.
	cheat.map_edit_mode = true;
	gwin.set_skip_lift(255);
	gwin.paint_all();
	const Image_buffer8* buffer = gwin.get_win()->get_ib8();
	const int w = buffer->get_width();
	const int ht = buffer->get_height();
	const auto pixels = [&] {
		std::vector<uint8_t> all;
		for (int y = 0; y < ht; ++y) {
			for (int x = 0; x < w; ++x) {
				all.push_back(buffer->get_pixel8(x, y));
			}
		}
		return all;
	};
	std::vector<uint8_t> world = pixels();
	// Pixels changed from the world's picture, and whether every one of them
	// lies in the box.
	const auto changed_in = [&](const Game_window::Rect& box, bool& all_inside) {
		const std::vector<uint8_t> now = pixels();
		int changed = 0;
		all_inside = true;
		for (int y = 0; y < ht; ++y) {
			for (int x = 0; x < w; ++x) {
				if (now[y * w + x] != world[y * w + x]) {
					++changed;
					all_inside = all_inside && x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
				}
			}
		}
		return changed;
	};
	const auto position = [](float x, float y) {
		SDL_Event e{};
		e.type = SDL_EVENT_DROP_POSITION;
		e.drop.x = x;
		e.drop.y = y;
		handle_sdl_event(e);
	};
	bool inside = false;

	// A stone at window (100, 80), game (50, 40), then at (160, 120).
	editor_drag_shape_begin(0, ws::stone, 0);
	const Shape_frame* stone = ShapeID(ws::stone, 0).lookup_frame().frame;
	ASSERT_NE(stone, nullptr);
	position(100, 80);
	Game_window::Rect box = editor_preview_box();
	EXPECT_EQ(box.x, 50 - stone->get_xleft());
	EXPECT_EQ(box.y, 40 - stone->get_yabove());
	EXPECT_EQ(box.w, stone->get_width());
	EXPECT_EQ(box.h, stone->get_height());
	EXPECT_GT(changed_in(box, inside), 0) << "the stone shows";
	EXPECT_TRUE(inside);
	position(160, 120);
	box = editor_preview_box();
	EXPECT_EQ(box.x, 80 - stone->get_xleft());
	EXPECT_GT(changed_in(box, inside), 0);
	EXPECT_TRUE(inside) << "the first stone is gone";

	// A combo of three by two tiles reaching one tile right of the point's,
	// dragged at edit lift 2: its box covers the cells of what its drop
	// makes, drawn two lifts up.
	cheat.edit_lift = 2;
	editor_drag_combo_begin(3, 2, 1, 0, 2);
	position(100, 80);
	box = editor_preview_box();
	EXPECT_EQ(box.w, 24);
	EXPECT_EQ(box.h, 16);
	EXPECT_GT(changed_in(box, inside), 0);
	EXPECT_TRUE(inside) << "the stone went when the combo came";
	const std::vector<Drag_combo_element> members{{-1, -1, 0, ws::stone, 0}, {1, 0, 0, ws::stone, 0}};
	drop(make_combo_drag_uri(3, 2, 1, 0, members), 100, 80);
	ASSERT_EQ(cheat.selected.size(), 2u);
	for (const Game_object_weak& weak : cheat.selected) {
		const Game_object_shared made = weak.lock();
		ASSERT_NE(made, nullptr);
		const Tile_pos t = made->get_tile_pos();
		// The cell the object stands on, as drawn at its lift.
		const int cell_right = (t.x - gwin.get_scrolltx() + 1) * 8 - 4 * t.z;
		const int cell_bottom = (t.y - gwin.get_scrollty() + 1) * 8 - 4 * t.z;
		EXPECT_EQ(t.z, 2);
		EXPECT_TRUE(cell_right - 8 >= box.x && cell_right <= box.x + box.w && cell_bottom - 8 >= box.y &&
		            cell_bottom <= box.y + box.h)
		    << "a member's cell (" << cell_right << ", " << cell_bottom << ") outside the box " << box.x << ","
		    << box.y;
	}
	// The made stones go again, and the world is painted anew over the
	// combo's box.
	for (const Game_object_weak& weak : cheat.selected) {
		if (const Game_object_shared made = weak.lock()) {
			made->remove_self();
		}
	}
	cheat.clear_selected();
	gwin.set_skip_lift(255);
	gwin.paint_all();
	world = pixels();

	// A chunk: its outline on the chunk grid, around the point.
	editor_drag_chunk_begin(3);
	position(100, 80);
	box = editor_preview_box();
	EXPECT_EQ(box.w, 128);
	EXPECT_EQ(box.h, 128);
	EXPECT_EQ(((box.x / 8 + gwin.get_scrolltx()) % 16 + 16) % 16, 0);
	EXPECT_EQ(((box.y / 8 + gwin.get_scrollty()) % 16 + 16) % 16, 0);
	EXPECT_TRUE(box.x <= 50 && 50 < box.x + 128 && box.y <= 40 && 40 < box.y + 128);

	// The drag ends: the view is the world's again.
	editor_drag_end();
	SDL_Event complete{};
	complete.type = SDL_EVENT_DROP_COMPLETE;
	handle_sdl_event(complete);
	EXPECT_EQ(editor_preview_box().w, 0);
	EXPECT_EQ(changed_in(Game_window::Rect{}, inside), 0) << "no preview is left behind";
	cheat.edit_lift = 0;
	editor_drag() = Editor_drag{};
}

// Each kind also comes without its leading "file://", and acts the same;
// a text that is not whole (a value short, one too many, a member missing,
// something after it) is heard but changes nothing, and a prefix with two
// slashes is no drop text at all.
TEST(Event_handler, DropsInTheShortFormActAndTextsNotWholeChangeNothing) {
	Handler_game h;
	cheat.enabled = true;
	const Drop_chunk under(h);
	const int before = under.pattern();
	const int pattern = before == 0 ? 1 : 0;
	const std::string chunk = "/U7CHUNKID." + std::to_string(pattern);
	for (const std::string& text : {chunk + ".1", chunk + "x", "file://U7CHUNKID." + std::to_string(pattern)}) {
		drop(text, 40, 40);
		EXPECT_EQ(under.pattern(), before) << text;
	}
	EXPECT_NE(drop(chunk, 40, 40).find("Chunk: num = " + std::to_string(pattern)), std::string::npos);
	EXPECT_EQ(under.pattern(), pattern);

	const std::string stone = std::to_string(ws::stone);
	for (const std::string& text : {"/U7SHAPEID.0." + stone, "/U7SHAPEID.0." + stone + ".0.0",
	                                 "/U7SHAPEID.0." + stone + ".0 1"}) {
		editor_tool_calls().clear();
		EXPECT_NE(drop(text, 100, 100).find("Shape: file = -1, shape = -1, frame = -1"), std::string::npos)
		    << text << ": nothing read";
		EXPECT_TRUE(editor_tool_calls().empty()) << text;
	}
	editor_tool_calls().clear();
	EXPECT_NE(drop("/U7SHAPEID.0." + stone + ".0\n", 100, 100).find("shape = " + stone + ", frame = 0"),
	          std::string::npos);
	EXPECT_EQ(editor_tool_calls().size(), 1u) << "the short form with its line end";

	Actor* member = h.gwin().npc_by_number(3);
	const Tile_pos at = member->get_tile_pos();
	const float nx = static_cast<float>(2 * ((h.g.numbers().base_x - 3 - h.gwin().get_scrolltx()) * 8 + 4));
	const float ny = static_cast<float>(2 * ((h.g.numbers().base_y - 3 - h.gwin().get_scrollty()) * 8 + 4));
	EXPECT_EQ(drop("file://U7NPCID.3", nx, ny), "") << "not a drop text";
	drop("/U7NPCID.3.1", nx, ny);
	EXPECT_EQ(member->get_tile_pos(), at);
	drop("/U7NPCID.3", nx, ny);
	EXPECT_NE(member->get_tile_pos(), at);

	h.gwin().set_skip_lift(255);
	cheat.edit_lift = 0;
	cheat.clear_selected();
	const std::string one = "/U7COMBOID.1.1.0.0.1.0.0.0." + stone + ".0";
	for (const std::string& text : {"/U7COMBOID.1.1.0.0.2.0.0.0." + stone + ".0", one + ".1", one + ".",
	                                std::string("/U7COMBOID.1.1.0.0")}) {
		drop(text, 48, 48);
		EXPECT_TRUE(cheat.selected.empty()) << text;
	}
	drop(one, 48, 48);
	EXPECT_EQ(cheat.selected.size(), 1u);
}

// The map editor's shape painting in map-edit mode: with the paint tool (1)
// or Shift held, a press paints the chosen shape at the pointer, and a drag
// paints it again once in each tile it enters (and moves nothing); without
// either the press takes the object up for an ordinary drag.
TEST(Event_handler, MapEditPaintingPlacesTheShapeOncePerTileInsteadOfDragging) {
	struct Case {
		uint32_t tool;
		bool shift;
		size_t paints;
		const char* why;
	};
	const Case cases[] = {
	    {1, false, 3, "the paint tool: the press and two new tiles"},
	    {0, true, 3, "Shift paints with any tool"},
	    {0, false, 0, "play: an ordinary drag"},
	};
	for (const Case& c : cases) {
		Handler_game h;
		cheat.enabled = true;
		cheat.map_edit_mode = true;
		cheat.edit_mode = c.tool;
		cheat.paint_shape = ws::stone;
		cheat.paint_frame = 0;
		Game_object* coins = h.find_near_avatar(ws::coins);
		ASSERT_NE(coins, nullptr);
		const Game_window::Rect r = h.gwin().object_screen_rect(coins);
		const int x = (r.x + r.w / 2) * 2;
		const int y = (r.y + r.h / 2) * 2;
		const auto at = [](int wx, int wy) { return std::to_string(wx) + " " + std::to_string(wy); };
		editor_tool_calls().clear();
		// Window scale 2: a tile is 16 window pixels.
		h.play(std::string(c.shift ? "900 key down Left_Shift lshift\n" : "") + "1000 button down left " + at(x, y) +
		       "\n1010 motion " + at(x + 2, y) + "\n1020 motion " + at(x + 18, y) + "\n1030 motion " +
		       at(x + 34, y) + "\n1040 button up left " + at(x + 34, y) + "\n");
		size_t paints = 0;
		for (const std::string& call : editor_tool_calls()) {
			paints += call.rfind("editor_paint_shape ", 0) == 0 ? 1 : 0;
		}
		EXPECT_EQ(paints, c.paints) << c.why;
		if (c.paints > 0) {
			EXPECT_EQ(editor_tool_calls().front(), "editor_paint_shape " + at(x, y)) << "at the window point";
			EXPECT_EQ(h.gwin().get_drag(), nullptr) << c.why;
		}
	}
}

// ---- Chunk painting and selection ----

TEST(Chunk_tools, ADragPaintsEachChunkOnceAsThePointerEntersIt) {
	Handler_game h;
	cheat.enabled = true;
	cheat.map_edit_mode = true;
	cheat.edit_mode = 2;
	cheat.paint_chunk = 1;
	testing::internal::CaptureStdout();
	// Press and motion inside one chunk, out to the next, back again.
	const int chunk_px = 16 * 8 * 2;
	const int x0 = (16 - h.gwin().get_scrolltx() % 16) * 16 + 10; // the first chunk boundary's right
	h.play("10 button down left " + std::to_string(x0) + " 20\n" +
	       "20 motion " + std::to_string(x0 + 10) + " 20\n" + // same chunk
	       "30 motion " + std::to_string(x0 + chunk_px) + " 20\n" + // the next
	       "40 motion " + std::to_string(x0 + 20) + " 20\n" + // back
	       "50 button up left " + std::to_string(x0 + 20) + " 20\n" +
	       "60 button down left " + std::to_string(x0 + 20) + " 20\n" + // a press paints again
	       "70 button up left " + std::to_string(x0 + 20) + " 20\n");
	const std::string out = testing::internal::GetCapturedStdout();
	size_t count = 0;
	for (size_t at = out.find("Set chunk (1)"); at != std::string::npos; at = out.find("Set chunk (1)", at + 1)) {
		++count;
	}
	EXPECT_EQ(count, 4u) << out;
	EXPECT_NE(out.find("Last drag pos: ("), std::string::npos);
	// Motion with the button held does not drag while a tool acts.
	EXPECT_FALSE(event_handler_state().drag_active);
}

TEST(Chunk_tools, PaintingPastTheWorldsEdgeWrapsAndSwitchesMapEditOn) {
	Handler_game h;
	cheat.enabled = true;
	ASSERT_FALSE(cheat.map_edit_mode);
	Game_window& gwin = h.gwin();
	gwin.set_scroll(3072 - 10, 100);
	testing::internal::CaptureStdout();
	// Game x 200 is tile 3072 - 10 + 25 = 3087: tile 15 of the wrapped world.
	EXPECT_TRUE(set_chunk_at_point(2, 400, 20));
	testing::internal::GetCapturedStdout();
	EXPECT_TRUE(cheat.map_edit_mode) << "a paint while map-edit mode is off switches it on";
	int cx = 0;
	int cy = 0;
	chunk_at_game_point(200, 10, cx, cy);
	EXPECT_EQ(cx, 0);
	EXPECT_EQ(gwin.get_map()->get_pattern_number(0, cy), 2);
	// Without cheats the mode stays off and nothing is painted.
	cheat.enabled = false;
	cheat.map_edit_mode = false;
	testing::internal::CaptureStdout();
	EXPECT_FALSE(set_chunk_at_point(3, 400, 20));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(gwin.get_map()->get_pattern_number(0, cy), 2);
}

TEST(Chunk_tools, CtrlDeselectsTheChunksADragCrosses) {
	Handler_game h;
	cheat.enabled = true;
	cheat.map_edit_mode = true;
	cheat.edit_mode = 4;
	World_map* map = h.gwin().get_map();
	int cx = 0;
	int cy = 0;
	chunk_at_game_point(20, 20, cx, cy);
	h.play("10 button down left 40 40\n20 button up left 40 40\n");
	ASSERT_TRUE(map->get_chunk(cx, cy)->get_mark());
	EXPECT_EQ(cheat.chunk_min_x, cx);
	EXPECT_EQ(cheat.chunk_max_x, cx);
	EXPECT_EQ(cheat.chunk_min_y, cy);
	EXPECT_EQ(cheat.chunk_max_y, cy);
	// Without Ctrl the same press leaves it selected.
	h.play("30 button down left 40 40\n40 button up left 40 40\n");
	EXPECT_TRUE(map->get_chunk(cx, cy)->get_mark());
	// A Ctrl drag over it: the press deselects, the motion in the same
	// chunk does nothing more.
	h.play("50 key down Left_Ctrl lctrl\n60 button down left 40 40\n70 motion 44 44\n80 button up left 44 44\n");
	EXPECT_FALSE(map->get_chunk(cx, cy)->get_mark());
	// Ctrl on an unselected chunk selects it.
	h.play("90 button down left 40 40\n100 button up left 40 40\n");
	EXPECT_TRUE(map->get_chunk(cx, cy)->get_mark());
}
} // namespace
