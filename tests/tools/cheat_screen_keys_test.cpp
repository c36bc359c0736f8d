/*
 * Feeds made-up SDL events through the event queue and checks which key codes read_key() turns
 * them into, with 0 for none. Time comes from a manual clock, so idle waits and held keys are
 * measured on it. The screen keeps the pointer, the swipe distance and the held inputs from one
 * call to the next, which is why some tests flush the queue or reset those fields between cases.
 */
#include "files/path_aliases.h"
#include "gumps/touchui.h"
#include "files/ticks.h"
#include "tests/tools/cheat_screen_support.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <vector>

using namespace cheat_screen_test;
using Choice = CheatScreen::Choice;

namespace {
// The game window shows its 320 x 200 game area at scale 2: window points
// are twice the screen's.
void push_click(int sx, int sy, int clicks = 1, Uint8 button = SDL_BUTTON_LEFT) {
	SDL_Event event{};
	event.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
	event.button.button = button;
	event.button.down = true;
	event.button.clicks = static_cast<Uint8>(clicks);
	event.button.x = static_cast<float>(2 * sx);
	event.button.y = static_cast<float>(2 * sy);
	SDL_PushEvent(&event);
}

void push_wheel(float dy) {
	SDL_Event event{};
	event.type = SDL_EVENT_MOUSE_WHEEL;
	event.wheel.y = dy;
	SDL_PushEvent(&event);
}

void push_finger(SDL_EventType type, float dx, float dy) {
	SDL_Event event{};
	event.type = type;
	event.tfinger.touchID = 1;
	event.tfinger.fingerID = 1;
	event.tfinger.dx = dx;
	event.tfinger.dy = dy;
	SDL_PushEvent(&event);
}

// Stands in for the platform's count and reports one finger whatever device is asked about.
int fingers_down(uint64_t) {
	return 1;
}

class CheatScreenKeys : public Screen_fixture {
protected:
	Ticks::Manual_clock clock{5000};
};

TEST_F(CheatScreenKeys, KeysClicksAndTheWheelBecomeKeyCodes) {
	// The box of g spans x 100 to 123, so a click at 97 is 3 pixels off; the second arrow's box
	// starts at 116, which puts 118 inside it.
	Choice entry(100, 100, 'g', "god mode");
	Choice arrows(100, 150, 0x40000050, "rate", 0x4000004F);
	const std::vector<Choice*> shown = {&entry, &arrows};
	struct Case {
		const char* what;
		std::function<void()> push;
		unsigned key;
	};
	const std::vector<Case> cases = {
	    {"a key", [] { push_key(SDLK_Q); }, 'q'},
	    {"Escape", [] { push_key(SDLK_ESCAPE); }, 27},
	    {"a click 3 pixels beside the key box", [] { push_click(97, 103); }, 'g'},
	    {"a click on the second key's box", [] { push_click(118, 152); }, 0x4000004F},
	    {"a double click far from every key", [] { push_click(200, 30, 2); }, 13},
	    {"the wheel up", [] { push_wheel(1); }, 0x40000050},
	    {"the wheel down", [] { push_wheel(-1); }, 0x4000004F},
	    {"Ctrl+Alt+S takes a picture", [] { push_key(SDLK_S, SDL_KMOD_LCTRL | SDL_KMOD_LALT); }, 0},
	    {"a right click", [] { push_click(100, 100, 1, SDL_BUTTON_RIGHT); }, 0},
	};
	Path_aliases::set_alias("<SAVEGAME>", dir.str());
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		c.push();
		EXPECT_EQ(screen.read_key(shown, nullptr), c.key);
	}
	EXPECT_TRUE(std::filesystem::exists(dir.str() + "/orvan000.png")) << "the picture of Ctrl+Alt+S";
	// The right click of the last case gives no key but still moves the pointer; its event carries
	// 200, 200, halved to 100, 100.
	EXPECT_EQ(screen.mouse_x, 100);
	EXPECT_EQ(screen.mouse_y, 100) << "the last click's point, in screen pixels";
}

TEST_F(CheatScreenKeys, NothingForAHundredMilliseconds) {
	const uint64_t start = Ticks::now_ms();
	EXPECT_EQ(screen.read_key({}, nullptr), 0u);
	const uint64_t spent = Ticks::now_ms() - start;
	EXPECT_GE(spent, 100u);
	EXPECT_LT(spent, 115u);
	push_click(200, 30);
	EXPECT_EQ(screen.read_key({}, nullptr), 0u) << "a single click far from every key is no key";
}

TEST_F(CheatScreenKeys, SwipesPastTheDeadZoneAreArrows) {
	touch_finger_count = fingers_down;
	struct Case {
		float dx, dy;
		unsigned key;
	};
	// The axis with the longer way decides: -0.1 across and 0.02 down is Left.
	const std::vector<Case> cases = {
	    {0, -0.1f, 0x40000052}, {0, 0.1f, 0x40000051}, {-0.1f, 0.02f, 0x40000050}, {0.1f, -0.05f, 0x4000004F},
	    {0.05f, 0.05f, 0}, // inside the dead zone
	};
	for (const Case& c : cases) {
		screen.scroll_x = screen.scroll_y = 0;
		screen.touch_time = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		push_finger(SDL_EVENT_FINGER_MOTION, c.dx, c.dy);
		// The call that takes in the motion may still answer 0, so the swipe gets a second read
		// before the case counts as no key.
		unsigned key = screen.read_key({}, nullptr);
		if (key == 0) {
			key = screen.read_key({}, nullptr);
		}
		EXPECT_EQ(key, c.key) << c.dx << "," << c.dy;
	}
	// A long swipe gives one arrow per dead zone, the rest kept.
	screen.scroll_x = screen.scroll_y = 0;
	push_finger(SDL_EVENT_FINGER_MOTION, 0, 0.2f);
	// Each arrow uses up 0.075 of the swipe: 0.2 leaves 0.125, then 0.05, which is too short for
	// another.
	EXPECT_EQ(screen.read_key({}, nullptr), 0x40000051u);
	EXPECT_NEAR(screen.scroll_y, 0.125f, 1e-5);
	EXPECT_EQ(screen.read_key({}, nullptr), 0x40000051u);
	EXPECT_NEAR(screen.scroll_y, 0.05f, 1e-5);
	EXPECT_EQ(screen.read_key({}, nullptr), 0u);
	// The hook is global and would otherwise stay set for later tests.
	touch_finger_count = nullptr;
}

TEST_F(CheatScreenKeys, HeldInputsAreCountedAndReleased) {
	push_key(SDLK_A);
	push_key(SDLK_A); // a repeat
	push_click(200, 30, 1, SDL_BUTTON_RIGHT);
	push_finger(SDL_EVENT_FINGER_DOWN, 0, 0);
	push_finger(SDL_EVENT_FINGER_DOWN, 0, 0);
	while (screen.read_key({}, nullptr) != 0) {
	}
	// Keys are held under their code, mouse buttons under their number, 3 for the right one, and
	// all fingers together under -1.
	EXPECT_EQ(screen.held_inputs.count('a'), 2u);
	EXPECT_EQ(screen.held_inputs.count(3), 1u);
	EXPECT_EQ(screen.held_inputs.count(-1), 2u);
	push_key(SDLK_A, SDL_KMOD_NONE, false);
	push_finger(SDL_EVENT_FINGER_UP, 0, 0);
	push_key(SDLK_B, SDL_KMOD_NONE, false); // never seen down
	screen.read_key({}, nullptr);
	EXPECT_EQ(screen.held_inputs.count('a'), 0u) << "one release lets go of every repeat";
	EXPECT_EQ(screen.held_inputs.count(-1), 1u) << "one finger up";
	// The right button and one finger are left; the release of b, never held, changed nothing.
	EXPECT_EQ(screen.held_inputs.size(), 2u);
}

TEST_F(CheatScreenKeys, WaitForReleaseEndsWithTheReleaseOrEscape) {
	// Held Escape: the wait runs until it is let go.
	screen.held_inputs.insert(27);
	// The release is due at 1500 ms, so the wait can end only by taking in events while time goes
	// on.
	test_support::Replay_feed feed(test_support::parse_replay("1500 key up Escape\n"), "");
	const uint64_t start = Ticks::now_ms();
	screen.wait_for_release(false);
	EXPECT_TRUE(screen.held_inputs.empty());
	EXPECT_GE(Ticks::now_ms() - start, 1500u);

	// Another key held: a press of Escape ends the wait at once.
	screen.held_inputs.insert('q');
	push_key(SDLK_ESCAPE);
	screen.wait_for_release(true);
	EXPECT_EQ(screen.held_inputs.count('q'), 1u);
	screen.held_inputs.clear();
	// Nothing held: no wait.
	const uint64_t before = Ticks::now_ms();
	// Time must not move at all, not even by one polling step.
	screen.wait_for_release(false);
	EXPECT_EQ(Ticks::now_ms(), before);
}
} // namespace
