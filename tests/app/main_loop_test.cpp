// The main-loop pass on the synthetic game under a hand-stepped clock:
// pacing, the overrun line, reduced and nested passes, timers held by a
// focus loss or a drag, the movement keys, the right button, idle time,
// deferred names and the pass's smooth scrolling.
#include "actors/actor.h"
#include "app/chat_lines.h"
#include "app/drag_state.h"
#include "app/event_handler.h"
#include "app/input_state.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "app/text_helpers.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/spellbook_gump.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "objs/barge_object.h"
#include "support/captured_output.h"
#include "support/controller_config.h"
#include "support/synthetic_game.h"
#include "support/world_shapes.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace test_support;

namespace {
// Well above 0, so that a time wrongly counted from tick 0 would show up as a wait of 100 seconds.
constexpr uint64_t start_ms = 100000;

// Counts its runs; an optional call runs inside each.
class Counting_timer : public Time_sensitive {
public:
	void on_timer(uint64_t, uintptr_t) override {
		// Counted before the optional call, so that a run is already in the count when the code
		// inside looks at it or starts another pass.
		++runs;
		// Calling an empty std::function throws, and most tests leave it empty.
		if (inside) {
			inside();
		}
	}
	int runs = 0;
	std::function<void()> inside;
};

// Fills both the scancode and the key code, the latter as the layout gives it under mod. Held keys
// are looked up by scancode, so an event with the key code alone would not do.
SDL_Event key_event(SDL_Scancode code, bool down, SDL_Keymod mod = SDL_KMOD_NONE) {
	SDL_Event e{};
	e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	e.key.scancode = code;
	e.key.key = SDL_GetKeyFromScancode(code, mod, false);
	e.key.mod = mod;
	e.key.down = down;
	return e;
}

// Runs a synthetic game under a clock that moves only when a test or the loop's own sleep moves
// it. The loop state, the input state, the quit state and the gump flag are globals, so they are
// reset on both sides of a test.
class Main_loop : public testing::Test {
protected:
	void SetUp() override {
		ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS));
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		game = std::make_unique<Synthetic_game>(DEV_GAME, Synthetic_view::shown);
		game->start();
		// The window's own focus events would resume what a test paused.
		SDL_PumpEvents();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		// A fresh state has not started yet, so the first pass polls at once, whatever an earlier
		// test left as its last poll.
		main_loop_state() = Main_loop_state{};
		input_state().clear();
		right_press_on_gump = false;
		quit_state = 0;
		// Due at the very start, so the first pass that activates the queue runs it; a test that
		// expects no run checks that it is held back.
		gwin().get_tqueue()->add(start_ms, &timer, 0);
	}
	void TearDown() override {
		// The timer is a member of the fixture and the queue belongs to the game, so it is taken
		// out before either goes away.
		gwin().get_tqueue()->remove(&timer);
		// A failed test may leave the active drag pointing at a local that no longer exists.
		Drag_state::set_active(nullptr);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		quit_state = 0;
		main_loop_state() = Main_loop_state{};
		input_state().clear();
		// The cursor was made with a pointer to the game's window, so it goes before the game
		// does.
		pointer.reset();
		game.reset();
		// The notices and the hint line a test's passes left are the
		// screen's, not the game's: the next test's frames must not show them.
		clear_notices_and_hints();
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
	}
	Game_window& gwin() { return game->window(); }
	Actor& avatar() { return *gwin().get_main_actor(); }
	void push(SDL_Event e) { ASSERT_TRUE(SDL_PushEvent(&e)); }
	// A full pass that polls: the clock is moved on to the next poll first.
	void polling_pass() {
		// Taken in 32 bits without sign, so the difference stays right when the tick count wraps.
		const uint32_t since = static_cast<uint32_t>(clock.now()) - main_loop_state().last_poll_ticks;
		// A poll is due 10 ms after the last one: with 3 ms gone the clock moves on by 7, and with
		// 10 or more it stays where it is. Before the first pass there is no last poll to measure
		// from.
		if (main_loop_state().started && since < 10) {
			clock.advance(10 - since);
		}
		main_loop_pass(true);
	}
	// The direction of the Avatar's walk (x and y signs), or none.
	std::pair<int, int> walk_signs() {
		// An action with a frame time of 0 counts as standing, because a stopped walker may still
		// hold its action. 9 can be no sign, so {9, 9} cannot be mistaken for a direction.
		if (avatar().get_action() == nullptr || avatar().get_frame_time() == 0) {
			return {9, 9};
		}
		const Tile_pos from = avatar().get_tile_pos();
		const Tile_pos to = avatar().destination_tile();
		const auto sign = [](int v) { return (v > 0) - (v < 0); };
		return {sign(to.x - from.x), sign(to.y - from.y)};
	}

	// Declared before the game, so it is built first and destroyed last.
	Ticks::Manual_clock clock{start_ms};
	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Pointer_cursor> pointer;
	Counting_timer timer;
};

TEST_F(Main_loop, APassSoonAfterThePollSleepsOutTheTenMsAndTouchesNothing) {
	main_loop_pass(true);
	ASSERT_EQ(timer.runs, 1) << "the first pass polls and runs the due timer";
	// Due 1 ms after the poll, so it is overdue during the next pass; that pass must leave it
	// alone because it does not poll.
	gwin().get_tqueue()->add(clock.now() + 1, &timer, 0);
	gwin().set_all_dirty();
	const int shown = gwin().get_shown_frames();
	clock.advance(5);
	// 5 ms after the poll this pass sleeps for the other 5 and returns, without running timers or
	// painting.
	main_loop_pass(true);
	EXPECT_EQ(clock.now(), start_ms + 10) << "slept the 5 ms left";
	EXPECT_EQ(timer.runs, 1);
	EXPECT_EQ(gwin().get_shown_frames(), shown);
	EXPECT_GT(gwin().get_dirty().w, 0) << "nothing painted";
	// No time has passed since the sleep, yet the 10 ms are now full, so this pass does the work
	// the one before it left.
	main_loop_pass(true);
	EXPECT_EQ(clock.now(), start_ms + 10) << "10 ms after the poll it polls again";
	EXPECT_EQ(timer.runs, 2);
	EXPECT_EQ(gwin().get_shown_frames(), shown + 1);
	EXPECT_EQ(gwin().get_dirty().w, 0);
}

TEST_F(Main_loop, APassAfterMoreThan750MsReportsTheWait) {
	struct Case {
		uint64_t gap;
		bool combat;
		std::string line;
	};
	// The limit itself is not reported: 750 ms gives no line and 751 ms does. Combat adds its note
	// to the line but does not change the limit.
	const Case cases[] = {
	    {750, false, ""},
	    {751, false, "Friend Mode: main loop waited 751 ms\n"},
	    {2000, true, "Friend Mode: main loop waited 2000 ms (in combat)\n"},
	};
	for (const Case& c : cases) {
		// Sets the last poll to the present, so that the gap added below is exactly the wait the
		// next pass measures.
		polling_pass();
		gwin().set_in_combat(c.combat);
		clock.advance(c.gap);
		Captured_stream out(std::cout);
		main_loop_pass(true);
		const std::string text = out.text();
		const size_t at = text.find("Friend Mode: ");
		// Cuts out the one line from its prefix up to and including the newline, so other output
		// of the pass does not matter. Without the prefix the text is taken as empty.
		EXPECT_EQ(at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at + 1), c.line) << c.gap;
		gwin().set_in_combat(false);
	}
}

TEST_F(Main_loop, TheTickWrapIsNoOverrun) {
	// Five ticks before the 32-bit count returns to 0. Adding 20 ms gives tick 15, and an unsigned
	// difference of 20; a comparison of the plain values would see a jump back or a huge wait.
	clock.set(0xFFFFFFFFull - 4);
	main_loop_pass(true);
	clock.advance(20);
	Captured_stream out(std::cout);
	main_loop_pass(true);
	EXPECT_EQ(out.text().find("main loop waited"), std::string::npos);
	EXPECT_EQ(main_loop_state().last_poll_ticks, 15u) << "20 ms later, past the wrap, it polled";
}

TEST_F(Main_loop, AReducedPassNeitherPollsNorSleepsAndDoesNotNest) {
	main_loop_pass(true);
	// The quit asks first; its yes waits behind it.
	SDL_Event quit{};
	quit.type = SDL_EVENT_QUIT;
	push(quit);
	push(key_event(SDL_SCANCODE_Y, true));
	clock.advance(2);
	// The argument false asks for the reduced pass: the clock keeps its 2 ms and the quit event
	// stays in the queue.
	main_loop_pass(false);
	EXPECT_EQ(clock.now(), start_ms + 2) << "no sleep";
	EXPECT_EQ(quit_state, 0) << "no poll";
	EXPECT_TRUE(SDL_HasEvent(SDL_EVENT_QUIT));
	// The reduced pass moves this mark on although it polls nothing, so the next full pass counts
	// its 10 ms from here.
	EXPECT_EQ(main_loop_state().last_poll_ticks, start_ms + 2);

	// A modal loop inside a timed event runs no second pass inside its own.
	int nested = 0;
	timer.inside = [&] {
		++nested;
		// Due at the inner pass's activation, were there one.
		clock.advance(1);
		// The timer queues itself again as due now. If the inner pass activated the queue, it
		// would run once more and nested would go past 1.
		gwin().get_tqueue()->add(clock.now(), &timer, 0);
		modal_loop_pass();
	};
	gwin().get_tqueue()->add(clock.now(), &timer, 0);
	modal_loop_pass();
	EXPECT_EQ(nested, 1);
	// The guard is lifted again when the outer pass ends; left set, it would block later modal
	// passes.
	EXPECT_FALSE(main_loop_state().in_modal_pass);
	// The timer is still queued from inside the call and runs in the next full pass, where the
	// call would queue it yet again.
	timer.inside = nullptr;

	clock.advance(10);
	main_loop_pass(true);
	EXPECT_EQ(quit_state, 1) << "the full pass polls the quit";
	// Read after the full pass, which may have run the waiting timer, so that only the modal pass
	// below is measured.
	const int runs = timer.runs;
	gwin().get_tqueue()->add(clock.now(), &timer, 0);
	modal_loop_pass();
	EXPECT_EQ(timer.runs, runs) << "no modal pass while the program ends";
}

TEST_F(Main_loop, FocusLostOrADragHoldsTimersButPaintingGoesOn) {
	// One hold at a time, to show that either is enough to keep the due timer waiting while the
	// frame is still shown.
	for (const bool drag : {false, true}) {
		Drag_state dragging;
		testing::internal::CaptureStdout();
		if (drag) {
			Drag_state::set_active(&dragging);
		} else {
			gwin().pause_game();
		}
		testing::internal::GetCapturedStdout();
		gwin().set_all_dirty();
		const int shown = gwin().get_shown_frames();
		polling_pass();
		EXPECT_EQ(timer.runs, 0) << (drag ? "drag" : "focus lost");
		EXPECT_EQ(gwin().get_shown_frames(), shown + 1) << (drag ? "drag" : "focus lost");
		testing::internal::CaptureStdout();
		// The drag is a local of this round, so the global pointer to it is cleared before the
		// round ends. Both holds are lifted whichever was set.
		Drag_state::set_active(nullptr);
		gwin().resume_game();
		testing::internal::GetCapturedStdout();
	}
	polling_pass();
	// The timer was held, not dropped: it has been due since the start and runs in the first pass
	// after the holds are gone.
	EXPECT_EQ(timer.runs, 1);
}

TEST_F(Main_loop, TheMovementKeysWalkTowardTheirCorner) {
	struct Case {
		const char* what;
		std::vector<SDL_Scancode> keys;
		SDL_Keymod mod;
		std::pair<int, int> signs;
	};
	// Opposite keys cancel: W and S together give no walk, and with D added only the step to the
	// right is left. Up is negative y. W with Ctrl held does not walk.
	const Case cases[] = {
	    {"W", {SDL_SCANCODE_W}, SDL_KMOD_NONE, {0, -1}},
	    {"W and D", {SDL_SCANCODE_W, SDL_SCANCODE_D}, SDL_KMOD_NONE, {1, -1}},
	    {"W and S", {SDL_SCANCODE_W, SDL_SCANCODE_S}, SDL_KMOD_NONE, {9, 9}},
	    {"W, S and D", {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_D}, SDL_KMOD_NONE, {1, 0}},
	    {"A and S", {SDL_SCANCODE_A, SDL_SCANCODE_S}, SDL_KMOD_NONE, {-1, 1}},
	    {"Ctrl with W", {SDL_SCANCODE_W}, SDL_KMOD_LCTRL, {9, 9}},
	};
	for (const Case& c : cases) {
		// Ends the walk of the case before, so that its direction is not read as the result of
		// this one.
		avatar().stop_action();
		for (const SDL_Scancode k : c.keys) {
			push(key_event(k, true, c.mod));
		}
		polling_pass();
		EXPECT_EQ(walk_signs(), c.signs) << c.what;
		for (const SDL_Scancode k : c.keys) {
			push(key_event(k, false));
		}
		// The releases have to go through a pass of their own, or the keys would still count as
		// held in the next case.
		polling_pass();
	}
}

TEST_F(Main_loop, ReleasedKeysStopTheWalkOnceAndNotUnderWayOnABarge) {
	push(key_event(SDL_SCANCODE_D, true));
	polling_pass();
	ASSERT_NE(avatar().get_action(), nullptr);
	push(key_event(SDL_SCANCODE_D, false));
	polling_pass();
	EXPECT_EQ(avatar().get_frame_time(), 0) << "released: stopped";
	// A walk given afterwards is not stopped again by the keys held in no pass.
	const Tile_pos at = avatar().get_tile_pos();
	// No movement key is held now, and none was in the pass before, so the loop has no reason to
	// touch this walk. Stopping whenever no key is held would break walks started by other means.
	avatar().walk_straight_to_tile(Tile_pos(at.x, at.y + 3, at.z), 100);
	polling_pass();
	EXPECT_NE(avatar().get_frame_time(), 0) << "stopped once only";

	avatar().stop_action();
	push(key_event(SDL_SCANCODE_D, true));
	polling_pass();
	ASSERT_NE(avatar().get_action(), nullptr);
	// A barge under way (the party is not aboard this one) keeps the walk.
	auto barge = Game_object::create<Barge_object>(world_shape::barge, 0, 0, 0, 0, 8, 16, 0);
	// With a moving barge set, the release of D no longer stops the Avatar; the frame time stays
	// above 0 where it fell to 0 before.
	gwin().set_moving_barge(barge.get());
	push(key_event(SDL_SCANCODE_D, false));
	polling_pass();
	EXPECT_NE(avatar().get_frame_time(), 0);
	// The window is told to let go of the barge before the local that owns it goes out of scope.
	gwin().forget_barge(barge.get());
}

TEST_F(Main_loop, TheHeldRightButtonWalksTowardThePointer) {
	pointer = std::make_unique<Pointer_cursor>(&gwin());
	struct Case {
		const char* what;
		bool on_gump;
		bool key_before;
		bool walks;
	};
	const Case cases[] = {
	    {"held", false, false, true},
	    {"pressed on a gump", true, false, false},
	    {"a movement key held in the pass before", false, true, false},
	};
	int ax = 0;
	int ay = 0;
	gwin().object_screen_pos(&avatar(), ax, ay);
	for (const Case& c : cases) {
		avatar().stop_action();
		int px = ax;
		// 60 pixels straight below the Avatar, so a walk toward the pointer has the signs 0 and 1.
		int py = ay + 60;
		pointer->move(px, py);
		// Set directly in the input state, without a button event. Where the press began is
		// therefore told to the loop separately, by the flag on the next line.
		input_state().buttons = SDL_BUTTON_RMASK;
		right_press_on_gump = c.on_gump;
		// Stands for a movement key held in the last pass and released in this one. That pass ends
		// the key's walk and does not start one for the button.
		main_loop_state().walk_key_dx = c.key_before ? 1 : 0;
		polling_pass();
		const auto signs = walk_signs();
		EXPECT_EQ(signs, c.walks ? std::make_pair(0, 1) : std::make_pair(9, 9)) << c.what;
		input_state().buttons = 0;
		right_press_on_gump = false;
		main_loop_state().walk_key_dx = 0;
	}
}

TEST_F(Main_loop, IdleFollowersStandAfterTwoSeconds) {
	Actor* member = gwin().npc_by_number(1);
	ASSERT_NE(member, nullptr);
	main_loop_pass(true);
	EXPECT_EQ(avatar().get_rest_time(), 0) << "idle time counts from the first pass, not from tick 0";
	member->set_schedule_type(Actor::follow_avatar_schedule);
	member->change_frame(1);
	// Rest time starts from 0 here, so that the loop below counts the whole two seconds.
	member->set_rest_time(0);
	const int walking = member->get_framenum();
	// The low four bits are the pose, and 0 is standing. Without this check a member that stood
	// from the start would pass the test.
	ASSERT_NE(walking & 15, 0);
	// Passes come 10 ms apart. The last one inside the loop brings the rest time to 2000 and must
	// still find the walking frame; the two passes after it go beyond the limit.
	while (member->get_rest_time() <= 2000 - 10) {
		polling_pass();
		ASSERT_EQ(member->get_framenum(), walking) << "at " << member->get_rest_time() << " ms";
	}
	polling_pass();
	polling_pass();
	EXPECT_EQ(member->get_framenum() & 15, 0) << "standing";
}

TEST_F(Main_loop, DeferredNamesWaitForTheirTime) {
	main_loop_pass(true);
	auto& names = main_loop_state().pending_item_names;
	// Pending, and due 300 ms from now. The polls below come at 150 ms, where the names still
	// wait, and at 301 ms, just past the time.
	names = {true, static_cast<uint32_t>(clock.now()) + 300, 100, 80};
	clock.advance(150);
	polling_pass();
	EXPECT_TRUE(names.pending);
	clock.advance(151);
	polling_pass();
	EXPECT_FALSE(names.pending);
}

TEST_F(Main_loop, QuitAndMotionReachTheGameThroughTheHandler) {
	pointer = std::make_unique<Pointer_cursor>(&gwin());
	SDL_Event motion{};
	motion.type = SDL_EVENT_MOUSE_MOTION;
	int wx = 0;
	int wy = 0;
	// The event carries window coordinates, as SDL would send them. The handler must turn them
	// back, so the pointer has to end at the game position 100, 60.
	gwin().get_win()->game_to_screen(100, 60, false, wx, wy);
	motion.motion.x = static_cast<float>(wx);
	motion.motion.y = static_cast<float>(wy);
	push(motion);
	polling_pass();
	EXPECT_EQ(pointer->get_x(), 100);
	EXPECT_EQ(pointer->get_y(), 60);
	// The quit asks first; the yes comes behind it.
	SDL_Event quit{};
	quit.type = SDL_EVENT_QUIT;
	push(quit);
	push(key_event(SDL_SCANCODE_Y, true));
	// Third in the queue, behind the quit and the yes that answers its question. Once the quit is
	// accepted the polling stops, so this key does not reach the input state.
	push(key_event(SDL_SCANCODE_D, true));
	polling_pass();
	EXPECT_EQ(quit_state, 1);
	EXPECT_FALSE(input_state().key_held(SDL_SCANCODE_D)) << "no events are taken once the program ends";
}

// The shoulder buttons' page prompt stands under the first open gump while
// a controller is in use and that gump is the notebook, or a spellbook the
// Avatar holds open; every other pass hides it.
TEST_F(Main_loop, TheControllerPromptNamesTheShoulderButtonsUnderThePagedGump) {
	Gump_handler& gumps = *gwin().get_gump_handler();
	const std::string page_text = format_message_args(6181 + 1024, {"LB", "RB"});
	ASSERT_FALSE(page_text.empty());
	// Where the prompt of a gump stands on the screen.
	const auto under = [&](const Gump& g) {
		// The expected place is the middle of the gump's width, 8 game pixels below its lower
		// edge, turned into screen coordinates.
		const Gump::Rect r = g.get_rect();
		int x = 0;
		int y = 0;
		gwin().get_win()->game_to_screen(r.x + r.w / 2, r.y + r.h + 8, false, x, y);
		return std::pair<int, int>{x, y};
	};
	const auto shown = [] {
		const Controller_prompt& p = controller_prompt();
		return std::tuple<std::string, int, int>{p.text, p.x, p.y};
	};
	// Optional, so that the controller can be taken away and plugged in again in the middle of the
	// test.
	std::optional<test_support::Playing_pad> pad;
	pad.emplace();
	auto book = std::make_unique<Spellbook_gump>(nullptr);
	// The handler takes over the book below, so this plain pointer is good only until the gumps
	// are closed.
	Spellbook_gump* book_ptr = book.get();
	gumps.add_gump(std::move(book));
	gumps.add_gump(std::make_unique<Spellbook_gump>(nullptr));
	// A reduced pass is enough, since the prompt is brought up to date in it too.
	main_loop_pass(false);
	const auto [bx, by] = under(*book_ptr);
	EXPECT_EQ(shown(), std::make_tuple(page_text, bx, by)) << "under the first of two books";

	gwin().set_controlled_actor(gwin().npc_by_number(1));
	main_loop_pass(false);
	EXPECT_EQ(std::get<0>(shown()), "") << "a companion is steered";
	gwin().set_controlled_actor(nullptr);

	pad.reset();
	main_loop_pass(false);
	EXPECT_EQ(std::get<0>(shown()), "") << "no controller";
	pad.emplace();

	gumps.close_all_gumps(true);
	std::unique_ptr<Gump> notebook = Notebook_gump::open_notebook();
	ASSERT_NE(notebook, nullptr);
	Gump* notebook_ptr = notebook.get();
	gumps.add_gump(std::move(notebook));
	// A spellbook behind the notebook: the first open gump decides. With a companion steered the
	// book would give no prompt, but the notebook does.
	gumps.add_gump(std::make_unique<Spellbook_gump>(nullptr));
	gwin().set_controlled_actor(gwin().npc_by_number(1));
	main_loop_pass(false);
	const auto [nx, ny] = under(*notebook_ptr);
	EXPECT_EQ(shown(), std::make_tuple(page_text, nx, ny)) << "the notebook, whoever is steered";
	gwin().set_controlled_actor(nullptr);

	gumps.close_all_gumps(true);
	main_loop_pass(false);
	// Hiding the prompt clears its place along with its text.
	EXPECT_EQ(shown(), std::make_tuple(std::string(), 0, 0)) << "no gump";
}

TEST(Glide_fraction, HeldToTheWholeAndSafeForLongGlides) {
	struct Case {
		uint32_t now;
		uint32_t start;
		int duration;
		int fraction;
	};
	// 65536 is the whole glide, so 50 of 100 ms give 32768. At 70 s the product 70000 * 65536 is
	// 4587520000, more than 32 bits hold. From 0xFFFFFFF0 to 5 is 21 ticks, half of 42. A duration
	// of 0 counts as finished and must not be divided by.
	const Case cases[] = {
	    {1000, 1000, 100, 0},
	    {1050, 1000, 100, 32768},
	    {1100, 1000, 100, 65536},
	    {1150, 1000, 100, 65536},       // between the duration and twice it: no overshoot
	    {71000, 1000, 100000, 45875},   // 70 s in: 32 bits would have wrapped
	    {5, 0xFFFFFFF0u, 42, 32768},    // across the tick's wrap
	    {1000, 1000, 0, 65536},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(glide_fraction(c.now, c.start, c.duration), c.fraction) << c.now << " " << c.start;
	}
}

TEST_F(Main_loop, ThePassGlidesTheViewWhenSmoothWalkingIsOff) {
	struct Case {
		const char* what;
		int percent;
		int camera_step;
		uint32_t after;
		bool glides;
	};
	const int std_delay = gwin().get_std_delay();
	const Case cases[] = {
	    {"off", 0, std_delay, 0, false},
	    {"just scrolled", 50, std_delay, 0, true},
	    {"within twice the duration", 50, std_delay, static_cast<uint32_t>(std_delay) * 50 / 100 * 2 - 1, true},
	    {"at twice the duration", 50, std_delay, static_cast<uint32_t>(std_delay) * 50 / 100 * 2, false},
	    {"a slow camera snaps", 100, std_delay * 2, 0, true},
	};
	for (const Case& c : cases) {
		// Forgets the glide of the case before, which would otherwise still be running or be taken
		// for this one.
		main_loop_state().pass_scroll_glide = {};
		gwin().set_smooth_scrolling(c.percent);
		avatar().set_frame_time(c.camera_step);
		const uint32_t now = static_cast<uint32_t>(clock.now());
		// Moves the view by one tile, which is the change the glide step notices.
		gwin().set_scroll(gwin().get_scrolltx() + 1, gwin().get_scrollty());
		const bool first = pass_scroll_glide_step(now);
		// The first step starts the glide at now, and a later one asks again after the given time.
		// With a std_delay of 80 and 50 percent the duration is 40 ms: a step at 79 ms still
		// glides and one at 80 does not.
		const bool later = c.after == 0 ? first : pass_scroll_glide_step(now + c.after);
		EXPECT_EQ(later, c.glides) << c.what;
	}
	avatar().set_frame_time(0);
	gwin().set_smooth_scrolling(0);
}
} // namespace
