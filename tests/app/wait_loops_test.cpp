// The two modal waits of the input layer on the synthetic game under a
// hand-stepped clock: the wait for an actor's walk, and the wizard-eye view
// (its scrolling, bands, time and the way back to the Avatar).
#include "actors/actor.h"
#include "app/input_state.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "app/wizard_eye.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "support/captured_output.h"
#include "support/shape_fixtures.h"
#include "support/synthetic_game.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// The hand-stepped clock starts here, so a test that leaves it alone can take clock.now() -
// start_ms as the time its waits took.
constexpr uint64_t start_ms = 100000;

// Runs its call at each due time, again every `every` ms while it is set.
class Probe_timer : public Time_sensitive {
public:
	// Counts the run first, then makes the call if one is set, so a probe with an empty call still
	// works as a plain counter.
	void on_timer(uint64_t now, uintptr_t) override {
		++runs;
		if (call) {
			call(now);
		}
		// The next run is counted from the time passed in, and it happens after the call. A
		// repeating probe is therefore still queued when a wait ends and has to be removed by
		// hand.
		if (every != 0 && queue != nullptr) {
			queue->add(now + every, this, 0);
		}
	}
	int runs = 0;
	uint64_t every = 0;
	Timer_queue* queue = nullptr;
	std::function<void(uint64_t)> call;
};

// Fixture that owns one game, one pointer and one probe per test. The main loop state, the input
// state and quit_state are globals, so they are reset both before and after a test to keep one
// test's leftovers out of the next.
class Wait_loops : public testing::Test {
protected:
	// With a patch sprite file when given (the wizard eye's frame).
	void start(int w, int h, const Bytes& patch_sprites = {}) {
		// A failed ASSERT leaves start() but not the test that called it, so TearDown has to cope
		// with a game that was not created.
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
		game = std::make_unique<Synthetic_game>(DEV_GAME, w, h);
		if (!patch_sprites.empty()) {
			// Written before the game starts, so the file is already in place when the game first
			// looks for its sprites.
			game->world().folders().write_patch("sprites.vga", patch_sprites);
		}
		game->start();
		// Pumping first moves whatever the system has pending into SDL's queue, so that the flush
		// removes it too and a test sees just the events it pushes.
		SDL_PumpEvents();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		pointer = std::make_unique<Pointer_cursor>(&gwin());
		pointer->make_active();
		main_loop_state() = Main_loop_state{};
		input_state().clear();
		quit_state = 0;
	}
	void TearDown() override {
		// The queue was given the probe's bare address, so the probe is taken out while the queue
		// still exists.
		if (game) {
			gwin().get_tqueue()->remove(&probe);
		}
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		input_state().clear();
		main_loop_state() = Main_loop_state{};
		quit_state = 0;
		// The pointer was built on the game's window, so it goes before the game does.
		pointer.reset();
		game.reset();
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
	}
	Game_window& gwin() { return game->window(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)); }
	void push_key(SDL_Keycode key, SDL_Scancode code) {
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.key = key;
		e.key.scancode = code;
		e.key.down = true;
		push(e);
	}
	// There is a single probe, so a new call replaces the last one. Whatever the call captures by
	// reference must outlive its last run; a repeating probe has to be removed before those locals
	// go.
	void probe_at(uint64_t when, std::function<void(uint64_t)> call, uint64_t every = 0) {
		probe.call = std::move(call);
		probe.every = every;
		probe.queue = gwin().get_tqueue();
		gwin().get_tqueue()->add(when, &probe, 0);
	}
	// The Avatar sets out west over the open ground of the start (east for a negative count).
	Tile_pos walk_west(int tiles) {
		// West is the lower x: from x = 50, a count of 3 aims at 47 and a count of -3 at 53.
		const Tile_pos from = avatar().get_tile_pos();
		const Tile_pos to(from.x - tiles, from.y, from.z);
		EXPECT_TRUE(avatar().walk_to_tile_by_path(from, to, gwin().get_std_delay()));
		return to;
	}

	// Declared ahead of the game, so it is built before it and destroyed after it.
	Ticks::Manual_clock clock{start_ms};
	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Pointer_cursor> pointer;
	Probe_timer probe;
};
} // namespace

TEST_F(Wait_loops, TheWaitForAWalkEndsOnArrivalANewActionOrStoppedSteps) {
	start(320, 200);
	// Arrival, no limit.
	const Tile_pos to = walk_west(3);
	// A frame time of 0 makes the wait return at once, as the last case below shows, so the walk
	// must really be under way here.
	ASSERT_NE(avatar().get_frame_time(), 0);
	run_until_action_done(&avatar(), to, 0);
	const Tile_pos at = avatar().get_tile_pos();
	EXPECT_EQ(at.x, to.x);
	EXPECT_EQ(at.y, to.y);
	EXPECT_LT(clock.now() - start_ms, 5000u) << "ended on arrival";

	// A new action while on the way.
	const Tile_pos far = walk_west(3);
	const uint64_t changed_at = clock.now() + 300;
	// The new walk has the same goal, so it is the replaced action, not a changed target, that has
	// to end the wait.
	probe_at(changed_at, [&](uint64_t) { avatar().walk_to_tile_by_path(avatar().get_tile_pos(), far, 400); });
	run_until_action_done(&avatar(), far, 0);
	EXPECT_GE(clock.now(), changed_at);
	EXPECT_LT(clock.now(), changed_at + 20) << "ended in the pass after the action changed";

	// The steps stop.
	const Tile_pos again = walk_west(-3);
	const uint64_t stopped_at = clock.now() + 200;
	// Stops the steps without giving the actor another action, which separates this case from the
	// one before.
	probe_at(stopped_at, [&](uint64_t) { avatar().set_frame_time(0); });
	run_until_action_done(&avatar(), again, 0);
	EXPECT_GE(clock.now(), stopped_at);
	EXPECT_LT(clock.now(), stopped_at + 20);

	// Standing: nothing to wait for.
	avatar().set_frame_time(0);
	const uint64_t before = clock.now();
	run_until_action_done(&avatar(), again, 0);
	// The clock has not moved at all, so the wait returned before its first step of time.
	EXPECT_EQ(clock.now(), before);
}

TEST_F(Wait_loops, TheWaitsLimitEndsItAlsoAcrossTheClocksWrap) {
	start(320, 200);
	// The second start lies 100 ms below 2^32. With a limit of 250 the low 32 bits pass through
	// zero during the wait and stand near 150 at its end, so a plain comparison of 32-bit times
	// would go wrong there.
	for (const uint64_t at : {start_ms, (uint64_t{1} << 32) - 100}) {
		clock.set(at);
		// A long walk, slowed so that it cannot arrive within the limit.
		const Tile_pos from = avatar().get_tile_pos();
		const Tile_pos to(from.x - 3, from.y, from.z);
		ASSERT_TRUE(avatar().walk_to_tile_by_path(from, to, 2000));
		run_until_action_done(&avatar(), to, 250);
		// The limit itself must have passed: 250 ms exactly would fail, 251 to 299 is accepted.
		EXPECT_GT(clock.now() - at, 250u) << at;
		EXPECT_LT(clock.now() - at, 300u) << at;
		// Leaves the Avatar standing without an action, so the next round's walk starts afresh
		// from wherever this one broke off.
		avatar().stop_action();
		avatar().set_frame_time(0);
	}
}

TEST_F(Wait_loops, TheWaitForAWalkTakesOnlyThePointersMotion) {
	start(320, 200);
	const Tile_pos to = walk_west(2);
	// All three events are queued before the wait begins, with the motion in the middle, so it has
	// to be picked out from between two that are dropped.
	push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
	SDL_Event motion{};
	motion.type = SDL_EVENT_MOUSE_MOTION;
	motion.motion.x = 200;
	motion.motion.y = 120;
	push(motion);
	SDL_Event quit{};
	quit.type = SDL_EVENT_QUIT;
	push(quit);
	run_until_action_done(&avatar(), to, 0);
	EXPECT_EQ(avatar().get_tile_pos().x, to.x);
	EXPECT_EQ(quit_state, 0) << "the quit was dropped";
	EXPECT_FALSE(input_state().key_held(SDL_SCANCODE_ESCAPE)) << "the key never reached the game";
	SDL_PumpEvents();
	// With no buffer to fill, the peek just counts what is left in the queue.
	EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST), 0) << "all were taken";
	EXPECT_EQ(pointer->get_x(), 100) << "the pointer went to the motion's point (window scale 2)";
	EXPECT_EQ(pointer->get_y(), 60);
	EXPECT_GE(main_loop_state().last_poll_ticks, static_cast<uint32_t>(clock.now()) - 10);
}

TEST_F(Wait_loops, AWizardEyeOfNoTimeRendersOnceAndComesBackToTheAvatar) {
	start(320, 200);
	// Moves the view 40 tiles off on both axes, so that coming back to the Avatar is a visible
	// change.
	gwin().center_view_on(Tile_pos(avatar().get_tile_pos().x + 40, avatar().get_tile_pos().y + 40, 0));
	const int frames = gwin().get_shown_frames();
	wizard_eye_loop(0);
	EXPECT_EQ(gwin().get_shown_frames(), frames + 1);
	// Read after the view has ended. Centring on the Avatar once more and finding the same value
	// shows it was already there, without working out the expected scroll position.
	const int away = gwin().get_scrolltx();
	gwin().center_view_on(avatar().get_tile_pos());
	EXPECT_EQ(gwin().get_scrolltx(), away) << "centred on the Avatar again";
	// 320 x 200: no band at all.
	const Image_buffer8* ib = gwin().get_win()->get_ib8();
	int black_rows = 0;
	for (int y = 0; y < 200; ++y) {
		bool all_black = true;
		for (int x = 0; x < 320 && all_black; ++x) {
			// A row stops being scanned at its first pixel that is not colour 0, so a row counts
			// as black when all 320 pixels are.
			all_black = ib->get_pixel8(x, y) == 0;
		}
		black_rows += all_black ? 1 : 0;
	}
	EXPECT_EQ(black_rows, 0);
}

// A length below zero, as a mod's usecode may compute, is no time: one
// cycle, as a length of 0; one beyond the longest view ends with it.
TEST_F(Wait_loops, AWizardEyeOfANegativeLengthIsOneCycle) {
	start(320, 200);
	// The lowest int has no positive counterpart, so negating it would overflow, while the value
	// one above it can still be negated. Both ends of that edge are tried.
	for (const int length : {-1, -5000, std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1}) {
		SCOPED_TRACE(length);
		const int frames = gwin().get_shown_frames();
		const uint64_t before = clock.now();
		wizard_eye_loop(length);
		EXPECT_LT(clock.now() - before, 20u) << "one cycle";
		EXPECT_EQ(gwin().get_shown_frames(), frames + 1);
	}
}

TEST_F(Wait_loops, TheWizardEyeBlacksOutAllButTheMiddle320By200) {
	start(400, 300);
	wizard_eye_loop(0);
	const Image_buffer8* ib = gwin().get_win()->get_ib8();
	// True when no pixel of the rectangle differs from colour 0.
	auto all_black = [&](int x0, int y0, int w, int h) {
		for (int y = y0; y < y0 + h; ++y) {
			for (int x = x0; x < x0 + w; ++x) {
				if (ib->get_pixel8(x, y) != 0) {
					return false;
				}
			}
		}
		return true;
	};
	// The margins are (400 - 320) / 2 = 40 columns and (300 - 200) / 2 = 50 rows. The top and
	// bottom bands span the full width, so the side bands need just the 200 rows between them.
	EXPECT_TRUE(all_black(0, 0, 400, 50)) << "top band";
	EXPECT_TRUE(all_black(0, 250, 400, 50)) << "bottom band";
	EXPECT_TRUE(all_black(0, 50, 40, 200)) << "left band";
	EXPECT_TRUE(all_black(360, 50, 40, 200)) << "right band";
	// The first and last rows of the middle, 50 and 249, must each hold some colour, which catches
	// a band that is one row too tall.
	EXPECT_FALSE(all_black(40, 50, 320, 1)) << "the middle shows the world";
	EXPECT_FALSE(all_black(40, 249, 320, 1));
}

TEST_F(Wait_loops, EscapeEndsTheWizardEyeAfterItsCycleAndOtherEventsAreDropped) {
	start(320, 200);
	SDL_Event focus{};
	focus.type = SDL_EVENT_WINDOW_FOCUS_LOST;
	push(focus);
	SDL_Event quit{};
	quit.type = SDL_EVENT_QUIT;
	push(quit);
	push_key(SDLK_A, SDL_SCANCODE_A);
	push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
	SDL_Event motion{};
	motion.type = SDL_EVENT_MOUSE_MOTION;
	motion.motion.x = 320;
	motion.motion.y = 40; // after the Escape: still handled
	push(motion);
	const uint64_t before = clock.now();
	wizard_eye_loop(100000);
	// The view was asked for 100 seconds, so ending within 20 ms can be put down to the Escape.
	EXPECT_LT(clock.now() - before, 20u) << "one cycle";
	EXPECT_EQ(quit_state, 0);
	EXPECT_TRUE(gwin().is_running()) << "the focus loss did not pause the game";
	// The motion at 320, 40 is 160, 20 in game pixels at window scale 2, straight above the centre
	// at 160, 100.
	EXPECT_EQ(pointer->get_shape(), 8 + 0) << "the pointer is the north arrow";
}

TEST_F(Wait_loops, TheRightButtonScrollsTheWizardEyeAwayFromTheCentre) {
	struct Case {
		int px;
		int py;
		int dx;
		int dy;
		int arrow;
		const char* why;
	};
	const Case cases[] = {
	    {160, 20, 0, -1, 8, "north"},
	    {300, 20, 1, -1, 9, "north-east"},
	    {160, 100, 0, 1, 12, "at the centre: south"},
	};
	start(320, 200);
	for (const Case& c : cases) {
		gwin().center_view_on(avatar().get_tile_pos());
		const int tx0 = gwin().get_scrolltx();
		const int ty0 = gwin().get_scrollty();
		SDL_Event motion{};
		motion.type = SDL_EVENT_MOUSE_MOTION;
		// The cases are in game pixels, while motion events are in window pixels, twice as large.
		motion.motion.x = static_cast<float>(c.px * 2);
		motion.motion.y = static_cast<float>(c.py * 2);
		push(motion);
		// The button is set directly in the input state, as the motion event pushed here carries
		// no button.
		input_state().buttons = SDL_BUTTON_RMASK;
		// The scroll position just before the view ends.
		int tx = 0;
		int ty = 0;
		const uint64_t end = clock.now() + 500;
		// Sampled each millisecond because the view is back on the Avatar once the loop returns;
		// the last sample taken is the furthest scroll.
		probe_at(clock.now() + 1, [&](uint64_t) {
			tx = gwin().get_scrolltx();
			ty = gwin().get_scrollty();
		}, 1);
		wizard_eye_loop(500);
		// The probe keeps requeueing itself and writes to this round's tx and ty, so it must be
		// gone before they are.
		gwin().get_tqueue()->remove(&probe);
		(void)end;
		input_state().buttons = 0;
		EXPECT_EQ(pointer->get_shape(), c.arrow) << c.why;
		// One tile a 50 ms step: 10 steps, the first at once.
		const int steps_x = c.dx == 0 ? 0 : (tx - tx0) / c.dx;
		// Dividing by the direction turns the distance into a count of steps: -10 tiles at dy = -1
		// gives 10. No case has dy = 0, whereas dx can be 0 and is guarded above.
		const int steps_y = (ty - ty0) / c.dy;
		EXPECT_GE(steps_y, 9) << c.why;
		EXPECT_LE(steps_y, 11) << c.why;
		if (c.dx != 0) {
			EXPECT_EQ(steps_x, steps_y) << c.why << ": one tile on each axis a step";
		} else {
			EXPECT_EQ(tx, tx0) << c.why;
		}
	}
}

TEST_F(Wait_loops, GameTimeRunsThroughTheWizardEyeAndTheNextPassReportsTheWait) {
	start(320, 200);
	main_loop_pass(true);
	// An empty call and no repeat: the probe just counts, and one run is the most it can make.
	probe_at(clock.now() + 300, nullptr);
	wizard_eye_loop(1000);
	EXPECT_EQ(probe.runs, 1) << "the timer due meanwhile ran";
	// Capturing starts after the view has ended, so the text searched comes from the second pass
	// alone.
	Captured_stream out(std::cout);
	main_loop_pass(true);
	EXPECT_NE(out.text().find("main loop waited"), std::string::npos) << out.text();
}

// Two fingers' motion scrolls the view a tile by the signs of its deltas,
// down or up first, then right or left; no delta, no scroll.
TEST_F(Wait_loops, AFingersMotionScrollsTheWizardEyeByItsSigns) {
	struct Case {
		float dx;
		float dy;
		int tiles_x;
		int tiles_y;
	};
	// The sizes differ within a pair to show that they do not matter: 0.2 and -0.1 give one tile
	// right and one up.
	const Case cases[] = {{0.2f, -0.1f, 1, -1}, {-0.05f, 0.3f, -1, 1}, {0.0f, 0.0f, 0, 0}, {0.0f, -0.5f, 0, -1}};
	start(320, 200);
	for (const Case& c : cases) {
		gwin().center_view_on(avatar().get_tile_pos());
		SDL_Event finger{};
		finger.type = SDL_EVENT_FINGER_MOTION;
		finger.tfinger.touchID = 5;
		finger.tfinger.fingerID = 1;
		finger.tfinger.dx = c.dx;
		finger.tfinger.dy = c.dy;
		push(finger);
		push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
		// The view just before the way back to the Avatar.
		int tx = 0;
		int ty = 0;
		const int tx0 = gwin().get_scrolltx();
		const int ty0 = gwin().get_scrollty();
		// Due at once, so it can still run in the single cycle that the Escape leaves, after the
		// finger's scroll and before the view returns.
		probe_at(clock.now(), [&](uint64_t) {
			tx = gwin().get_scrolltx();
			ty = gwin().get_scrollty();
		});
		wizard_eye_loop(100000);
		gwin().get_tqueue()->remove(&probe);
		EXPECT_EQ(tx - tx0, c.tiles_x) << c.dx << "," << c.dy;
		EXPECT_EQ(ty - ty0, c.tiles_y) << c.dx << "," << c.dy;
	}
}

// The frame sprite (sprite 10) is drawn centred on the game area, inside
// the bands.
TEST_F(Wait_loops, TheWizardEyesFrameIsCentredOnTheGameArea) {
	// A 21 x 11 frame of colour 35 whose hot spot is its middle.
	const Art art(11, std::string(21, 'z'));
	// Eleven entries make index 10 the last one; the ten before it stay empty.
	std::vector<Bytes> sprites(11);
	// The hot spot at 10, 5 has 10 columns on either side and 5 rows above and below, which gives
	// the 21 x 11.
	sprites[10] = rle_shape_entry({rle_frame(art, 10, 5, Scanlines::plain)});
	start(400, 300, shape_archive(sprites));
	wizard_eye_loop(0);
	const Image_buffer8* ib = gwin().get_win()->get_ib8();
	// Whole-number division rounds 189.5 down to 189 and 144.5 to 144, so the frame covers columns
	// 189 to 209 and rows 144 to 154.
	const int left = (400 - 21) / 2;
	const int top = (300 - 11) / 2;
	int inside = 0;
	for (int y = top; y < top + 11; ++y) {
		for (int x = left; x < left + 21; ++x) {
			inside += ib->get_pixel8(x, y) == 35 ? 1 : 0;
		}
	}
	EXPECT_EQ(inside, 21 * 11);
	// The pixels just outside the four edges must differ from colour 35, so a frame drawn larger
	// than its 231 pixels would not pass.
	for (int y = top; y < top + 11; ++y) {
		EXPECT_NE(ib->get_pixel8(left - 1, y), 35) << "row " << y;
		EXPECT_NE(ib->get_pixel8(left + 21, y), 35) << "row " << y;
	}
	for (int x = left; x < left + 21; ++x) {
		EXPECT_NE(ib->get_pixel8(x, top - 1), 35) << "column " << x;
		EXPECT_NE(ib->get_pixel8(x, top + 11), 35) << "column " << x;
	}
}
