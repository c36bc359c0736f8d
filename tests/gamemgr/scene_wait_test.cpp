/*
 * Runs the scenes' wait against SDL's own event queue and a clock moved by hand, so that both its
 * answer and the engine time it took can be checked exactly. A helper queues a key or button
 * release, wait_with_input finds it while polling, and the test compares the answer (0 when waited
 * out) and the clock before and after. The queue, the controller hook and what the wait remembers
 * between calls outlive a test, so the fixture clears them in between.
 */
#include "gamemgr/scene_wait.h"

#include "files/exceptions.h"
#include "files/ticks.h"
#include "gamemgr/playscene.h"
#include "input/game_controller.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {
class Scene_wait : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS)) << SDL_GetError(); }
	void SetUp() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		reset_wait_with_input();
	}
	void TearDown() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		controller_event_hook = nullptr;
		reset_wait_with_input();
	}
	// A failed ASSERT leaves only this helper, not the test that called it; the same holds for
	// push_release.
	static void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE) {
		SDL_Event event{};
		event.type = SDL_EVENT_KEY_DOWN;
		event.key.key = key;
		event.key.mod = mod;
		ASSERT_TRUE(SDL_PushEvent(&event));
	}
	static void push_release(Uint8 button) {
		SDL_Event event{};
		event.type = SDL_EVENT_MOUSE_BUTTON_UP;
		event.button.button = button;
		ASSERT_TRUE(SDL_PushEvent(&event));
	}
	// Starts at 1000 and moves only when the wait or the test moves it, never with real time.
	Ticks::Manual_clock clock{1000};
};

// The hook is a free function, so its counts and settings are globals; a test sets them before it
// installs the hook.
int hook_calls = 0;
int hook_menu = -1;
uint64_t hook_delay = 0;
Ticks::Manual_clock* hook_clock = nullptr;

void counting_hook(SDL_Event& event, int menu) {
	static_cast<void>(event);
	hook_calls++;
	hook_menu = menu;
	if (hook_clock != nullptr) {
		hook_clock->advance(hook_delay);
	}
}
} // namespace

TEST_F(Scene_wait, waits_its_steps_on_the_engine_clock) {
	struct Case {
		int ms;
		int count;
		uint64_t waited;
	};
	// Without colours to turn, the steps are 50 ms and a rest is dropped: 175 ms is three steps,
	// 150. Less than two steps is waited in full, as with 70, and 0 still takes 1 ms. With a count
	// of 8 the steps are finer: 25 becomes 20.
	const Case cases[] = {
	    {0, 0, 1},     {70, 0, 70},   {100, 0, 100},  {150, 0, 150}, {175, 0, 150},
	    {5000, 0, 5000}, {15, 8, 15}, {25, 8, 20},    {5000, 8, 5000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.ms);
		const uint64_t before = clock.now();
		EXPECT_EQ(wait_with_input(c.ms, 224, c.count, 100), 0);
		EXPECT_EQ(clock.now() - before, c.waited);
	}
}

TEST_F(Scene_wait, keys_end_the_wait_with_their_answer) {
	struct Case {
		SDL_Keycode key;
		int answer;
	};
	for (const Case c : {Case{SDLK_ESCAPE, 1}, Case{SDLK_RETURN, 2}, Case{SDLK_SPACE, 2}, Case{SDLK_KP_ENTER, 2}}) {
		SCOPED_TRACE(c.key);
		// A key without an answer comes first, so the wait has to read past it to the one that
		// counts.
		push_key(SDLK_A);
		push_key(c.key);
		// SDL may end one poll early at its sentinel: a wait of several steps
		// sees the events in its next one.
		const uint64_t before = clock.now();
		EXPECT_EQ(wait_with_input(150, 0, 0, 100), c.answer);
		EXPECT_LT(clock.now() - before, 150U);
	}
	push_key(SDLK_A);
	EXPECT_EQ(wait_with_input(200, 0, 0, 100), 0);
}

TEST_F(Scene_wait, a_double_click_ends_it_across_calls) {
	push_release(SDL_BUTTON_LEFT);
	EXPECT_EQ(wait_with_input(300, 0, 0, 100), 0);
	// The other button on purpose: left and then right, about 300 ms apart, still make a pair.
	push_release(SDL_BUTTON_RIGHT);
	EXPECT_EQ(wait_with_input(300, 0, 0, 100), 1);
	// 600 ms after the last release is no double click; the middle button counts for none.
	clock.advance(600);
	push_release(SDL_BUTTON_LEFT);
	EXPECT_EQ(wait_with_input(300, 0, 0, 100), 0);
	push_release(SDL_BUTTON_MIDDLE);
	clock.advance(600);
	push_release(SDL_BUTTON_LEFT);
	EXPECT_EQ(wait_with_input(300, 0, 0, 100), 0);
}

TEST_F(Scene_wait, every_event_passes_the_controller_hook_and_lost_steps_count) {
	hook_calls = 0;
	// -1 so that the 0 passed by the wait is told apart from a hook never called.
	hook_menu = -1;
	hook_delay = 120;
	hook_clock = &clock;
	controller_event_hook = counting_hook;
	push_key(SDLK_A);
	push_key(SDLK_B);
	const uint64_t before = clock.now();
	EXPECT_EQ(wait_with_input(500, 0, 0, 100), 0);
	EXPECT_EQ(hook_calls, 2);
	EXPECT_EQ(hook_menu, 0);
	// The first step took 240 ms: four 50 ms steps are done, six remain.
	EXPECT_EQ(clock.now() - before, 240U + 6U * 50U);
	// The clock belongs to this test's fixture and dies with it, so the global must not keep its
	// address.
	hook_clock = nullptr;
}

// The wait's answer, or 100 + the exit code of the program's end.
int answer_or_end(const std::function<int()>& wait) {
	try {
		return wait();
	} catch (const quit_exception& e) {
		// Real answers are 0 to 2, so 100 and up can only be an end of the program; 100 itself is
		// exit code 0.
		return 100 + e.get_exit_code();
	}
}

TEST_F(Scene_wait, a_quit_or_the_window_closed_ends_this_wait_and_every_later_one) {
	const std::pair<const char*, std::function<int()>> waits[] = {
	    {"a wait", [] { return wait_with_input(5000, 0, 0, 100); }},
	    {"a wait turning colours", [] { return wait_with_input(5000, 224, 8, 100); }},
	    {"a wait of no time", [] { return wait_with_input(0, 0, 0, 100); }},
	    {"a scene's key poll", [] { return poll_scene_key(); }},
	};
	for (const SDL_EventType type : {SDL_EVENT_QUIT, SDL_EVENT_WINDOW_CLOSE_REQUESTED}) {
		SCOPED_TRACE(type == SDL_EVENT_QUIT ? "quit" : "window closed");
		reset_wait_with_input();
		// A single poll may stop at SDL's sentinel before the event: the
		// first wait is one of several steps.
		for (const auto& [first, first_wait] : {waits[0], waits[1]}) {
			SCOPED_TRACE(first);
			// Forgets the quit of the round before, which would otherwise end first_wait without
			// its own event.
			reset_wait_with_input();
			push_key(SDLK_A);
			SDL_Event event{};
			event.type = type;
			ASSERT_TRUE(SDL_PushEvent(&event));
			push_key(SDLK_B);
			const uint64_t before = clock.now();
			EXPECT_EQ(answer_or_end(first_wait), 100) << "the program ends as from the menu's exit";
			for (const auto& [later, later_wait] : waits) {
				EXPECT_EQ(answer_or_end(later_wait), 100) << later << " after it";
			}
			// The waits ask for up to 5000 ms each, yet all five together must stay under two 50
			// ms steps.
			EXPECT_LT(clock.now() - before, 100u) << "no wait was waited out";
		}
	}
}
