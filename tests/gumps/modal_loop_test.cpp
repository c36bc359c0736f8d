// The modal loop of the gump handler on the synthetic game in a headless
// window, on a hand-stepped clock: SDL events are pushed from the loop's
// per-cycle hook, so each arrives in the cycle the test says. The quit
// question, the yes/no and countdown boxes, pointer shapes, screenshots,
// nested runs and a run left by an exception.
#include "app/keybinder.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/countdown_gump.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "gumps/modal_gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/touchui.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "support/screenshot_keys.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace test_support;
namespace sg = test_support::synthetic_gump;

namespace {
// What the loop's cycles do: each cycle takes the next batch of events (an
// empty batch pushes nothing), and an optional look at the game first. A
// run that waits too long is ended through the quit state.
struct Cycle_feed {
	std::deque<std::vector<SDL_Event>> batches;
	std::function<void()> look;
	int cycles = 0;
	bool ran_away = false;
};
Cycle_feed feed;

void feed_cycle() {
	++feed.cycles;
	if (feed.look) {
		feed.look();
	}
	if (!feed.batches.empty()) {
		for (SDL_Event e : feed.batches.front()) {
			SDL_PushEvent(&e);
		}
		feed.batches.pop_front();
	}
	if (feed.cycles > 5000) {
		feed.ran_away = true;
		quit_state = 9;
	}
}

SDL_Event key(SDL_Keycode code, SDL_Scancode scancode, SDL_Keymod mod = SDL_KMOD_NONE) {
	SDL_Event e{};
	e.type = SDL_EVENT_KEY_DOWN;
	e.key.key = code;
	e.key.scancode = scancode;
	e.key.mod = mod;
	e.key.down = true;
	return e;
}

SDL_Event button(bool down, Uint8 which, float x, float y) {
	SDL_Event e{};
	e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
	e.button.button = which;
	e.button.down = down;
	e.button.x = x;
	e.button.y = y;
	e.button.clicks = 1;
	return e;
}

SDL_Event quit_request() {
	SDL_Event e{};
	e.type = SDL_EVENT_QUIT;
	return e;
}

SDL_Event close_request() {
	SDL_Event e{};
	e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
	return e;
}

const SDL_Event key_n = key(SDLK_N, SDL_SCANCODE_N);
const SDL_Event key_y = key(SDLK_Y, SDL_SCANCODE_Y);
const SDL_Event key_d = key(SDLK_D, SDL_SCANCODE_D);
const SDL_Event key_escape = key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);

// A dialog on shape 0 that ends on "d" and tells what reached it.
class Probe : public Modal_gump {
public:
	explicit Probe(int px = 100, int py = 60) : Modal_gump(nullptr, px, py, 0, shape_file_gumps, nullptr) {}
	bool key_down(int k, int chr) override {
		keys.push_back(k);
		if (k == SDLK_D) {
			done = true;
			return true;
		}
		if (on_key) {
			on_key(k);
		}
		if (k == SDLK_ESCAPE) {
			return takes_escape;
		}
		return Modal_gump::key_down(k, chr);
	}
	std::vector<int> keys;
	bool takes_escape = false;
	std::function<void(int)> on_key;
};

class Modal_loop : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		// The start fades the palette in real time: the clock stands still
		// only from here.
		clock = std::make_unique<Ticks::Manual_clock>(Ticks::now_ms());
		gumps().close_all_gumps(true);
		pointer = std::make_unique<Pointer_cursor>(&gwin());
		pointer->set_shape(0);
		quit_state = 0;
		Modal_gump::forget_drag_policy();
		feed = Cycle_feed{};
		controller_tick_hook = feed_cycle;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		EXPECT_FALSE(feed.ran_away) << "a run did not end by itself";
		controller_tick_hook = nullptr;
		feed = Cycle_feed{};
		quit_state = 0;
		gumps().close_all_gumps(true);
		pointer.reset();
		game.reset();
		clock.reset();
	}

	Game_window& gwin() { return game->window(); }
	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	Timer_queue& time() { return *gwin().get_tqueue(); }
	void batches(std::initializer_list<std::vector<SDL_Event>> list) { feed.batches.assign(list); }

	// Where a point of a gump (game coordinates) shows in the window: through
	// its layer when it has one.
	void shown_at(const Gump* gump, int gx, int gy, float& wx, float& wy) {
		const Gump::Layer_slot& slot = gump->layer_slot(0);
		int x = gx;
		int y = gy;
		if (slot.layer >= 0) {
			ASSERT_TRUE(gwin().get_win()->layer_to_screen(slot.layer, gx - slot.origin_x, gy - slot.origin_y, x, y));
		} else {
			gwin().get_win()->game_to_screen(gx, gy, false, x, y);
		}
		wx = static_cast<float>(x) + 0.5f;
		wy = static_cast<float>(y) + 0.5f;
	}
	// The open modal gump of the innermost run.
	Modal_gump* top_modal() {
		for (auto it = gumps().get_open_gumps().rbegin(); it != gumps().get_open_gumps().rend(); ++it) {
			if (auto* modal = dynamic_cast<Modal_gump*>(it->get())) {
				return modal;
			}
		}
		return nullptr;
	}
	// Clicks the yes or no button of the box on top, from the next cycle.
	void click_answer(bool yes) {
		Modal_gump* box = top_modal();
		ASSERT_NE(box, nullptr);
		for (const auto& widget : box->get_elems()) {
			auto* answer = dynamic_cast<Yesno_button*>(widget.get());
			if (answer == nullptr || answer->is_yes() != yes) {
				continue;
			}
			const Gump_widget::Rect r = answer->get_rect();
			float wx = 0;
			float wy = 0;
			shown_at(box, r.x + r.w / 2, r.y + r.h / 2, wx, wy);
			feed.batches.push_back({button(true, SDL_BUTTON_LEFT, wx, wy), button(false, SDL_BUTTON_LEFT, wx, wy)});
			return;
		}
		FAIL() << "no such button";
	}

	std::unique_ptr<Ticks::Manual_clock> clock;
	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Pointer_cursor> pointer;
};
} // namespace

TEST_F(Modal_loop, EscapeEndsTheRunUnlessTheGumpTakesIt) {
	const int paused = time().get_pause_count();
	{
		Probe probe;
		batches({{key_escape}});
		EXPECT_FALSE(gumps().do_modal_gump(&probe, 1000)) << "cancelled";
		EXPECT_EQ(probe.keys, std::vector<int>{SDLK_ESCAPE});
	}
	{
		Probe probe;
		probe.takes_escape = true;
		batches({{key_escape}, {}, {key_d}});
		EXPECT_TRUE(gumps().do_modal_gump(&probe, 1000)) << "ended by the gump";
		EXPECT_EQ(probe.keys, (std::vector<int>{SDLK_ESCAPE, SDLK_D}));
	}
	EXPECT_TRUE(gumps().get_open_gumps().empty()) << "the runs took their gumps out";
	EXPECT_EQ(gumps().get_modal_depth(), 0);
	EXPECT_EQ(time().get_pause_count(), paused);
}

TEST_F(Modal_loop, GameTimeWaitsDuringARun) {
	const int paused = time().get_pause_count();
	Probe probe;
	int during = -1;
	feed.look = [&] { during = time().get_pause_count(); };
	batches({{}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&probe, 1000));
	EXPECT_GE(during, paused + 1);
	EXPECT_EQ(time().get_pause_count(), paused);
	EXPECT_GT(feed.cycles, 1);
}

TEST_F(Modal_loop, ARightClickClosesOnlyWithTheSetting) {
	ASSERT_NE(config, nullptr);
	for (const bool closes : {true, false}) {
		SCOPED_TRACE(closes);
		config->set_string("config/gameplay/right_click_closes_gumps", closes ? "yes" : "no", false);
		Gump_handler handler;
		ASSERT_EQ(handler.right_click_closes_gumps(), closes);
		Probe probe;
		float wx = 0;
		float wy = 0;
		shown_at(&probe, probe.get_x() + 10, probe.get_y() + 10, wx, wy);
		const std::vector<SDL_Event> right_click{button(true, SDL_BUTTON_RIGHT, wx, wy),
		                                         button(false, SDL_BUTTON_RIGHT, wx, wy)};
		batches({right_click, {}, {key_d}});
		EXPECT_EQ(handler.do_modal_gump(&probe, 1000), !closes);
		// A release whose press the gump never saw is no right click.
		Probe other;
		batches({{button(false, SDL_BUTTON_RIGHT, wx, wy)}, {}, {key_d}});
		EXPECT_TRUE(handler.do_modal_gump(&other, 1000));
	}
}

TEST_F(Modal_loop, AQuitRequestAsksOnceAndOnlyTheSystemAskingAgainEndsIt) {
	Probe probe;
	std::set<const Gump*> questions;
	int deepest = 0;
	feed.look = [&] {
		deepest = std::max(deepest, gumps().get_modal_depth());
		if (auto* box = dynamic_cast<Yesno_gump*>(top_modal())) {
			questions.insert(box);
		}
	};
	// The outer run gets the request; inside the question the close button
	// asks again, then "n".
	batches({{quit_request()}, {close_request(), key_n}, {}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&probe, 1000)) << "no means the dialog goes on";
	EXPECT_EQ(questions.size(), 1u);
	EXPECT_EQ(deepest, 2);
	EXPECT_EQ(quit_state, 0);
	EXPECT_EQ(probe.keys, std::vector<int>{SDLK_D});

	// The system asking again while its question stands insists: no second
	// question, and the program ends in order, the run cancelled.
	questions.clear();
	Probe insisted;
	// (Were the second request ignored, the "n" and the "d" would end the
	// question and the run.)
	batches({{quit_request()}, {quit_request()}, {key_n}, {key_d}});
	EXPECT_FALSE(gumps().do_modal_gump(&insisted, 1000));
	EXPECT_EQ(questions.size(), 1u);
	EXPECT_EQ(quit_state, 1);
	EXPECT_EQ(gumps().get_modal_depth(), 0);
	EXPECT_TRUE(insisted.keys.empty());
	quit_state = 0;

	// Yes ends the program, and with it the run, cancelled.
	Probe again;
	batches({{quit_request()}, {key_y}});
	EXPECT_FALSE(gumps().do_modal_gump(&again, 1000));
	EXPECT_EQ(quit_state, 1);
	EXPECT_EQ(gumps().get_modal_depth(), 0);
	quit_state = 0;
	// Alt+X asks the same question.
	Probe third;
	batches({{key(SDLK_X, SDL_SCANCODE_X, SDL_KMOD_LALT)}, {key_n}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&third, 1000));
	EXPECT_EQ(quit_state, 0);
}

TEST_F(Modal_loop, OkayToQuitAnswersThePlayer) {
	batches({{key_n}});
	EXPECT_FALSE(gumps().okay_to_quit());
	EXPECT_EQ(quit_state, 0);
	batches({{key_y}});
	EXPECT_TRUE(gumps().okay_to_quit());
	EXPECT_EQ(quit_state, 1);
	// While the question is open, a second one is not asked.
	quit_state = 0;
	bool inner = true;
	int cycles_inside = 0;
	feed.look = [&] {
		if (cycles_inside++ == 0) {
			inner = gumps().okay_to_quit();
		}
	};
	batches({{}, {key_n}});
	EXPECT_FALSE(gumps().okay_to_quit());
	EXPECT_FALSE(inner);
}

TEST_F(Modal_loop, ANestedRunHandsTheRepaintOut) {
	Probe outer;
	bool outer_shown = false;
	bool all_dirty = false;
	int depth_after = -1;
	outer.on_key = [&](int k) {
		if (k != SDLK_I) {
			return;
		}
		Probe inner(40, 30);
		feed.batches.push_front({key_d});
		gwin().clear_painted();
		gumps().do_modal_gump(&inner, 1000);
		const Game_window::Rect& d = gwin().get_dirty();
		const Image_buffer8* buffer = gwin().get_win()->get_ib8();
		all_dirty = d.w >= buffer->get_width() && d.h >= buffer->get_height();
		depth_after = gumps().get_modal_depth();
		outer_shown = !gumps().get_open_gumps().empty() && gumps().get_open_gumps().back().get() == &outer;
	};
	batches({{key(SDLK_I, SDL_SCANCODE_I)}, {}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&outer, 1000));
	EXPECT_TRUE(all_dirty) << "the outer loop repaints everything";
	EXPECT_EQ(depth_after, 1);
	EXPECT_TRUE(outer_shown);
	EXPECT_EQ(gumps().get_modal_depth(), 0);
}

TEST_F(Modal_loop, PointerShape1000IsKeptAnotherRestored) {
	pointer->set_shape(3);
	ASSERT_EQ(pointer->get_shape(), 3);
	int during = -1;
	feed.look = [&] { during = pointer->get_shape(); };
	{
		Probe probe;
		batches({{}, {key_d}});
		gumps().do_modal_gump(&probe, 1000);
		EXPECT_EQ(during, 3);
		EXPECT_EQ(pointer->get_shape(), 3);
	}
	{
		Probe probe;
		batches({{}, {key_d}});
		gumps().do_modal_gump(&probe, 5);
		EXPECT_EQ(during, 5);
		EXPECT_EQ(pointer->get_shape(), 3) << "restored";
	}
}

TEST_F(Modal_loop, TheScreenshotKeysWriteAPictureAndTheDialogGoesOn) {
	Temp_dir shots;
	Path_aliases::set_alias("<SAVEGAME>", shots.str());
	const std::filesystem::path picture = shots.path() / "orvan000.png";
	for (const Screenshot_key& c : bind_screenshot_keys()) {
		std::filesystem::remove(picture);
		Probe probe;
		batches({{key(c.key, c.scancode, c.mod)}, {key_d}});
		EXPECT_TRUE(gumps().do_modal_gump(&probe, 1000)) << c.what << ": the dialog ended by its own key";
		EXPECT_EQ(std::filesystem::exists(picture), c.picture) << c.what;
		if (c.picture) {
			EXPECT_TRUE(probe.keys == std::vector<int>{SDLK_D}) << c.what << ": the key went to the screenshot, not the gump";
		} else {
			EXPECT_EQ(probe.keys.front(), c.key) << c.what << ": the dialog saw the key";
		}
	}
	replace_keybinder();
}

TEST_F(Modal_loop, YesnoKeys) {
	// Straight into the box: key, focus steps before it, then what it did.
	struct Case {
		std::vector<int> keys;
		bool done;
		bool answer;
	};
	const Case cases[] = {
	    {{'y'}, true, true},
	    {{'n'}, true, false},
	    {{SDLK_ESCAPE}, true, false},
	    {{SDLK_RETURN}, true, true},
	    {{SDLK_RIGHT, SDLK_RETURN}, true, true},
	    {{SDLK_RIGHT, SDLK_RIGHT, SDLK_RETURN}, true, false},
	    {{SDLK_LEFT, SDLK_RETURN}, true, false},
	    {{SDLK_RIGHT, SDLK_KP_ENTER}, true, true},
	    {{SDLK_KP_ENTER}, false, true},
	    {{'x', SDLK_SPACE, SDLK_UP, 'q'}, false, true},
	};
	for (const Case& c : cases) {
		Yesno_gump box("Really?");
		for (const int k : c.keys) {
			EXPECT_TRUE(box.key_down(k, k < 128 ? k : 0)) << "every key is consumed";
		}
		EXPECT_EQ(box.is_done(), c.done) << c.keys.front() << " of " << c.keys.size();
		EXPECT_EQ(box.get_answer(), c.answer) << c.keys.front() << " of " << c.keys.size();
	}
	// Through the loop: other keys change nothing, n answers no, Right and
	// Return the focused yes.
	batches({{key(SDLK_X, SDL_SCANCODE_X), key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, {}, {key_n}});
	EXPECT_FALSE(Yesno_gump::ask("Really?"));
	batches({{key(SDLK_RIGHT, SDL_SCANCODE_RIGHT)}, {key(SDLK_RETURN, SDL_SCANCODE_RETURN)}});
	EXPECT_TRUE(Yesno_gump::ask("Really?"));
	batches({{key_escape}});
	EXPECT_FALSE(Yesno_gump::ask(nullptr)) << "a null text asks with the empty one";
}

TEST_F(Modal_loop, AYesnoRunEndedFromOutsideAnswersNo) {
	// Escape answers no and ends the run normally.
	Yesno_gump box("Sure?");
	batches({{key_escape}});
	EXPECT_TRUE(gumps().do_modal_gump(&box, 0));
	EXPECT_FALSE(box.get_answer());
	// A right click cancels the run whatever the answer was.
	ASSERT_TRUE(gumps().right_click_closes_gumps());
	Yesno_gump other("Sure?");
	ASSERT_TRUE(other.get_answer());
	float wx = 0;
	float wy = 0;
	shown_at(&other, other.get_x() + 5, other.get_y() + 5, wx, wy);
	batches({{button(true, SDL_BUTTON_RIGHT, wx, wy), button(false, SDL_BUTTON_RIGHT, wx, wy)}});
	EXPECT_FALSE(gumps().do_modal_gump(&other, 0));
	// The same click on a box of ask.
	feed.look = [&] {
		if (feed.cycles == 1) {
			Modal_gump* shown = top_modal();
			ASSERT_NE(shown, nullptr);
			shown_at(shown, shown->get_x() + 5, shown->get_y() + 5, wx, wy);
			feed.batches.push_back({button(true, SDL_BUTTON_RIGHT, wx, wy), button(false, SDL_BUTTON_RIGHT, wx, wy)});
		}
	};
	feed.cycles = 0;
	EXPECT_FALSE(Yesno_gump::ask("Sure?"));
}

TEST_F(Modal_loop, ACountdownShowsItsSecondsAndAnswersNoAtTheEnd) {
	struct Case {
		uint64_t elapsed;
		const char* text;
		bool done;
	};
	const Case cases[] = {{1, "Keep? 9...", false},   {999, "Keep? 9...", false},  {1000, "Keep? 9...", false},
	                      {1001, "Keep? 8...", false}, {9001, "Keep? 0...", false}, {9999, "Keep? 0...", false},
	                      {10000, "Keep? 0...", true}};
	const uint64_t start = clock->now();
	Countdown_gump box("Keep?", 10);
	EXPECT_EQ(box.get_start_ms(), start);
	for (const Case& c : cases) {
		clock->set(start + c.elapsed);
		EXPECT_TRUE(box.run()) << "a repaint every cycle";
		EXPECT_EQ(box.get_text(), c.text) << c.elapsed;
		EXPECT_EQ(box.is_done(), c.done) << c.elapsed;
		EXPECT_FALSE(box.get_answer());
	}
	// Through the loop: left alone it says no once its time is up.
	const uint64_t asked = clock->now();
	EXPECT_FALSE(Countdown_gump::ask("Keep?", 1));
	EXPECT_GE(clock->now() - asked, 1000u);
	EXPECT_LT(clock->now() - asked, 1100u);
	// Yes clicked before that.
	feed.look = [&] {
		if (feed.cycles == 3) {
			click_answer(true);
		}
	};
	feed.cycles = 0;
	const uint64_t clicked = clock->now();
	EXPECT_TRUE(Countdown_gump::ask("Keep?", 1));
	EXPECT_LT(clock->now() - clicked, 500u);
}

TEST_F(Modal_loop, ACountdownStartedLateInALongRunStillCounts) {
	// 25 days of running: more than 32 bits of milliseconds hold.
	clock->set(25ull * 24 * 3600 * 1000);
	Countdown_gump box("Keep?", 10);
	clock->advance(500);
	box.run();
	EXPECT_EQ(box.get_text(), "Keep? 9...");
	EXPECT_FALSE(box.is_done());
}

namespace {
class Throwing_button : public Gump_button {
public:
	Throwing_button(Gump_Base* parent, int px, int py) : Gump_button(parent, sg::check, px, py) {}
	bool activate(int) override { throw std::runtime_error("the button failed"); }
};

class Focus_probe : public Probe {
public:
	using Probe::Probe;
	void list_focus_widgets(std::vector<Gump_widget*>& out) override {
		for (const auto& w : get_elems()) {
			out.push_back(w.get());
		}
	}
};
} // namespace

TEST_F(Modal_loop, AnExceptionFromAButtonInANestedRunUndoesBothRuns) {
	const int paused = time().get_pause_count();
	pointer->set_shape(3);
	Probe outer;
	outer.on_key = [&](int k) {
		if (k != SDLK_I) {
			return;
		}
		Focus_probe inner(40, 30);
		inner.add_elem(std::make_unique<Throwing_button>(&inner, 10, 10));
		feed.batches.push_front({key(SDLK_DOWN, SDL_SCANCODE_DOWN), key(SDLK_RETURN, SDL_SCANCODE_RETURN)});
		gumps().do_modal_gump(&inner, 5);
	};
	batches({{key(SDLK_I, SDL_SCANCODE_I)}});
	EXPECT_THROW(gumps().do_modal_gump(&outer, 1000), std::runtime_error);
	EXPECT_EQ(gumps().get_modal_depth(), 0);
	EXPECT_EQ(time().get_pause_count(), paused);
	EXPECT_TRUE(gumps().get_open_gumps().empty());
	EXPECT_EQ(gumps().get_background(), nullptr);
	EXPECT_EQ(pointer->get_shape(), 3);
	EXPECT_FALSE(guest_modal_hold_held());
}

TEST_F(Modal_loop, ABackgroundPaintsUnderTheGumpsOnlyDuringTheRun) {
	struct Backdrop : BackgroundPaintable {
		void paint() override { ++paints; }
		int paints = 0;
	} backdrop;
	struct Overlay : Paintable {
		void paint() override { ++paints; }
		int paints = 0;
	} overlay;
	Gump_handler& handler = gumps();
	Paintable* during = nullptr;
	feed.look = [&] { during = handler.get_background(); };
	Probe probe;
	batches({{}, {key_d}});
	handler.do_modal_gump(&probe, 1000, &backdrop);
	EXPECT_EQ(during, &backdrop);
	EXPECT_GT(backdrop.paints, 0);
	EXPECT_EQ(handler.get_background(), nullptr);
	Probe other;
	feed.cycles = 0;
	batches({{}, {key_d}});
	handler.do_modal_gump(&other, 1000, &overlay);
	EXPECT_EQ(during, nullptr) << "any other paintable is no background";
	EXPECT_GT(overlay.paints, 0);
}

TEST_F(Modal_loop, ALiveRequestKeepsGameTimeRunningForOneRun) {
	struct Session_off {
		~Session_off() { friend_session().set_role(0); }
	} session_off;
	const int paused = time().get_pause_count();
	request_live_modal();
	EXPECT_FALSE(take_live_modal()) << "outside a session nothing is asked";
	friend_session().set_role(1);
	int during = -1;
	feed.look = [&] { during = time().get_pause_count(); };
	request_live_modal();
	Probe live;
	batches({{}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&live, 1000));
	EXPECT_EQ(during, paused) << "the world runs on, main-loop passes and all";
	Probe held;
	batches({{}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&held, 1000));
	EXPECT_EQ(during, paused + 1) << "the request was taken once";
	EXPECT_EQ(time().get_pause_count(), paused);
}

TEST_F(Modal_loop, TheMouseDragsTheDialogAndTurnsItsWheel) {
	Modal_gump::set_drag_policy(Modal_gump::drag_always);
	struct Wheel_probe : Probe {
		bool mouse_wheel_up(int, int) override { return ++ups, true; }
		bool mouse_wheel_down(int, int) override { return ++downs, true; }
		int ups = 0;
		int downs = 0;
	} probe;
	float wx = 0;
	float wy = 0;
	float tx = 0;
	float ty = 0;
	feed.look = [&] {
		if (feed.cycles != 1) {
			return;
		}
		// Press inside the dialog, move 10 game pixels right and 6 down
		// (20 and 12 in the window), release.
		shown_at(&probe, probe.get_x() + 10, probe.get_y() + 10, wx, wy);
		tx = wx + 20;
		ty = wy + 12;
		SDL_Event motion{};
		motion.type = SDL_EVENT_MOUSE_MOTION;
		motion.motion.x = tx;
		motion.motion.y = ty;
		motion.motion.state = SDL_BUTTON_LMASK;
		SDL_Event wheel{};
		wheel.type = SDL_EVENT_MOUSE_WHEEL;
		wheel.wheel.y = 1;
		SDL_Event wheel_down = wheel;
		wheel_down.wheel.y = -2;
		feed.batches.push_back({button(true, SDL_BUTTON_LEFT, wx, wy), motion, button(false, SDL_BUTTON_LEFT, tx, ty)});
		feed.batches.push_back({wheel, wheel_down, wheel_down});
		feed.batches.push_back({key_d});
	};
	const int x = probe.get_x();
	const int y = probe.get_y();
	EXPECT_TRUE(gumps().do_modal_gump(&probe, 1000));
	EXPECT_EQ(probe.get_x(), x + 10);
	EXPECT_EQ(probe.get_y(), y + 6);
	EXPECT_FALSE(probe.is_dragging());
	EXPECT_EQ(probe.ups, 1);
	EXPECT_EQ(probe.downs, 2);
}

namespace {
// A dialog that records the presses, wheel steps and typed text it gets;
// presses are taken only when it is told to take them.
class Pointer_probe : public Probe {
public:
	bool mouse_down(int, int, int button) override {
		presses.push_back(button);
		return takes_presses;
	}
	bool mouse_up(int, int, int button) override {
		releases.push_back(button);
		return takes_presses;
	}
	bool mouse_wheel_up(int, int) override { return ++ups, true; }
	bool mouse_wheel_down(int, int) override { return ++downs, true; }
	bool text_input(const char* text) override {
		texts.emplace_back(text);
		return true;
	}
	std::vector<int> presses;
	std::vector<int> releases;
	std::vector<std::string> texts;
	int ups = 0;
	int downs = 0;
	bool takes_presses = false;
};

// A bar that takes every press and release it is offered.
class Taking_bar : public ShortcutBar_gump {
public:
	bool handle_event(const SDL_Event& event) override {
		seen.push_back(event.type);
		return true;
	}
	std::vector<uint32_t> seen;
};

// A touch front end that only registers its text event.
class Quiet_touch : public TouchUI {
public:
	void gumps_closed() override {}
	void gump_opened() override {}
	void modal_ended() override {}
	void prompt_for_name(const char*) override {}
	void show_game_controls() override {}
	void hide_game_controls() override {}
	void show_button_controls() override {}
	void hide_button_controls() override {}
};

int fingers_down = 0;
int count_fingers(uint64_t) {
	return fingers_down;
}

SDL_Event finger(SDL_EventType type, SDL_FingerID id, float dy) {
	SDL_Event e{};
	e.type = type;
	e.tfinger.touchID = 1;
	e.tfinger.fingerID = id;
	e.tfinger.x = 0.5f;
	e.tfinger.y = 0.5f;
	e.tfinger.dy = dy;
	return e;
}
} // namespace

TEST_F(Modal_loop, TheShortcutBarSeesTheButtonsFirst) {
	Taking_bar bar;
	ShortcutBar_gump::self = &bar;
	struct Unset {
		~Unset() { ShortcutBar_gump::self = nullptr; }
	} unset;
	Pointer_probe probe;
	float wx = 0;
	float wy = 0;
	shown_at(&probe, probe.get_x() + 10, probe.get_y() + 10, wx, wy);
	// A right click the bar takes does not cancel the run either.
	batches({{button(true, SDL_BUTTON_LEFT, wx, wy), button(false, SDL_BUTTON_LEFT, wx, wy)},
	         {button(true, SDL_BUTTON_RIGHT, wx, wy), button(false, SDL_BUTTON_RIGHT, wx, wy)},
	         {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&probe, 1000));
	EXPECT_TRUE(probe.presses.empty());
	EXPECT_TRUE(probe.releases.empty());
	EXPECT_EQ(bar.seen, (std::vector<uint32_t>{SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP,
	                                           SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP}));

	// Without a bar the dialog has them.
	ShortcutBar_gump::self = nullptr;
	Pointer_probe plain;
	plain.takes_presses = true;
	batches({{button(true, SDL_BUTTON_LEFT, wx, wy), button(false, SDL_BUTTON_LEFT, wx, wy)}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&plain, 1000));
	EXPECT_EQ(plain.presses, std::vector<int>{1});
	EXPECT_EQ(plain.releases, std::vector<int>{1});
}

TEST_F(Modal_loop, FingersSwipeTheWheelAndTouchTextReachesTheDialog) {
	fingers_down = 0;
	struct Restore {
		Touch_finger_counter saved = touch_finger_count;
		~Restore() { touch_finger_count = saved; }
	} restore;
	touch_finger_count = count_fingers;
	const Quiet_touch touch;
	ASSERT_NE(TouchUI::get_event_type(), static_cast<uint32_t>(-1));

	Pointer_probe probe;
	feed.look = [&] {
		switch (feed.cycles) {
		case 1:
			// A finger without an id, then a real one: neither reaches the
			// dialog.
			feed.batches.push_back({finger(SDL_EVENT_FINGER_DOWN, 0, 0), finger(SDL_EVENT_FINGER_DOWN, 5, 0)});
			break;
		case 2:
			// One finger moving is no swipe.
			fingers_down = 1;
			feed.batches.push_back({finger(SDL_EVENT_FINGER_MOTION, 5, 0.1f)});
			break;
		case 3:
			// Two fingers down and up: a press first, then the wheel.
			fingers_down = 2;
			feed.batches.push_back(
			    {finger(SDL_EVENT_FINGER_MOTION, 5, 0.1f), finger(SDL_EVENT_FINGER_MOTION, 5, -0.1f),
			     finger(SDL_EVENT_FINGER_MOTION, 5, 0)});
			break;
		case 4:
			TouchUI::push_text("typed");
			break;
		case 5:
			feed.batches.push_back({key_d});
			break;
		default:
			break;
		}
	};
	EXPECT_TRUE(gumps().do_modal_gump(&probe, 1000));
	EXPECT_EQ(probe.presses, (std::vector<int>{0, 0})) << "a swipe's press goes first, as button 0";
	EXPECT_EQ(probe.downs, 1);
	EXPECT_EQ(probe.ups, 1);
	EXPECT_EQ(probe.texts, std::vector<std::string>{"typed"});

	// A dialog that takes the swipe's press gets no wheel step.
	Pointer_probe taker;
	taker.takes_presses = true;
	fingers_down = 2;
	feed = Cycle_feed{};
	batches({{finger(SDL_EVENT_FINGER_MOTION, 5, 0.1f)}, {key_d}});
	EXPECT_TRUE(gumps().do_modal_gump(&taker, 1000));
	EXPECT_EQ(taker.presses, std::vector<int>{0});
	EXPECT_EQ(taker.downs, 0);
}
