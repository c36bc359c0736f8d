// The click-wait prompt on the synthetic game: what answers it, what it
// keeps alive meanwhile, and what it gives back afterwards.
#include "app/keybinder.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "app/screen_points.h"
#include "app/targeting_settings.h"
#include "files/path_aliases.h"
#include "friend/coop_interface.h"
#include "gumps/scroll_gump.h"
#include "input/keyboard_target.h"
#include "input/targeting.h"
#include "input/targeting_actions.h"
#include "support/input_replay.h"
#include "support/question_answers.h"
#include "support/screenshot_keys.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/paintable.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "support/synthetic_game.h"
#include "friend/friend_session.h"
#include "friend/target_play.h"
#include "input/game_controller.h"
#include "objs/game_object.h"
#include "actors/actor.h"
#include "support/world_shapes.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// A block of one colour in the top-left corner of the game area.
class Block : public Paintable {
public:
	// The count goes up before the buffer is fetched, so a pass counts as a paint even when there
	// is no current paint buffer. The filled square takes in pixel (9, 9), the one the tests read
	// back.
	void paint() override {
		++paints;
		if (Image_buffer8* buffer = current_paint_buffer()) {
			buffer->fill8_rect(colour, 4, 4, 8, 8);
		}
	}
	static constexpr uint8_t colour = 77;
	int paints = 0;
};

// Gives each test a started game, a clock that moves only by hand and an empty event queue.
// wait_for_click blocks until something answers it, so a test has to queue its input before the
// call or push it from a hook that runs inside the wait.
class Wait_for_click : public testing::Test {
public:
	// SDL counts the starts of a subsystem, so this one keeps video up for the whole suite and
	// TearDownTestSuite gives it back.
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		// The manual clock takes over at the time the running clock shows, so the game that has
		// just started sees no jump.
		clock = std::make_unique<Ticks::Manual_clock>(Ticks::now_ms());
		// quit_state is a global that outlives a test; a value left over from an earlier one could
		// end a wait at once.
		quit_state = 0;
		// Making the window and starting the game can queue events of their own, which the first
		// wait would otherwise read as input.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		quit_state = 0;
		// The game goes first, while the manual clock is still in place. Left to the members' own
		// destruction the order would be the reverse, since clock is declared after game.
		game.reset();
		clock.reset();
	}
	SDL_WindowID window_id() { return SDL_GetWindowID(game->window().get_win()->get_window()); }
	// Takes game coordinates and turns them into window coordinates, as SDL reports the mouse. The
	// wait turns them back, which is why a test can compare its result with the numbers it passed
	// here.
	void push_button(int gx, int gy, bool down, Uint8 button = SDL_BUTTON_LEFT) {
		int wx = 0;
		int wy = 0;
		game->window().get_win()->game_to_screen(gx, gy, false, wx, wy);
		SDL_Event e{};
		e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
		e.button.windowID = window_id();
		e.button.button = button;
		e.button.down = down;
		e.button.x = static_cast<float>(wx);
		e.button.y = static_cast<float>(wy);
		SDL_PushEvent(&e);
	}
	// Both halves are needed: the press starts the click and the release completes it.
	void push_click(int gx, int gy) {
		push_button(gx, gy, true);
		push_button(gx, gy, false);
	}
	// Only the event carries the modifier and the repeat flag; pushing an event does not change
	// SDL's own keyboard state. No key-up follows, so a test that needs a held key says so with
	// repeat.
	void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.windowID = window_id();
		e.key.key = key;
		e.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
		e.key.mod = mod;
		e.key.down = true;
		e.key.repeat = repeat;
		SDL_PushEvent(&e);
	}
	void push_window(Uint32 type) {
		SDL_Event e{};
		e.type = type;
		e.window.windowID = window_id();
		SDL_PushEvent(&e);
	}

	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace

TEST_F(Wait_for_click, TheObjectWaitedForIsPaintedOverTheGame) {
	Game_window& gwin = game->window();
	// A fresh frame without the block, so that the colour found after the wait can only come from
	// the wait itself.
	gwin.paint_all();
	Image_buffer8* buffer = gwin.get_win()->get_ib8();
	ASSERT_NE(buffer, nullptr);
	ASSERT_NE(buffer->get_pixel8(9, 9), Block::colour) << "not there before the wait";
	Block block;
	// Queued before the call, because the wait would otherwise have nothing to end it.
	push_click(100, 60);
	int x = -1;
	int y = -1;
	EXPECT_TRUE(wait_for_click(x, y, 0, nullptr, false, &block, false));
	EXPECT_EQ(x, 100);
	EXPECT_EQ(y, 60);
	EXPECT_GE(block.paints, 1);
	EXPECT_EQ(buffer->get_pixel8(9, 9), Block::colour) << "painted over what the pass painted";

	// Without an object nothing is painted over the game.
	gwin.paint_all();
	// Repainting the game wiped out the block left by the first wait; without this check the last
	// expectation could not tell old paint from new.
	ASSERT_NE(buffer->get_pixel8(9, 9), Block::colour);
	push_click(10, 10);
	EXPECT_TRUE(wait_for_click(x, y, 0, nullptr, false, nullptr, false));
	EXPECT_NE(buffer->get_pixel8(9, 9), Block::colour);
}

namespace {
// What the observer found, kept outside the tests because the hook takes no arguments and returns
// nothing.
int shape_seen = -1;
bool time_held = false;
// Runs inside the wait, the one moment when the wait's own pointer and pause can be seen; both are
// undone by the time the call returns. A shape of -1 stands for no pointer at all, since 0 is a
// real shape.
void look_at_the_wait() {
	shape_seen = Pointer_cursor::current() != nullptr ? Pointer_cursor::current()->get_shape() : -1;
	time_held = Game_window::get_instance()->get_tqueue()->is_paused();
}
} // namespace

TEST_F(Wait_for_click, TheFullWaitShowsItsPointerAndHoldsTheTime) {
	Pointer_cursor pointer(&game->window());
	pointer.set_shape(0);
	// The observer is a global, so it is taken off again at the end of the test, before the local
	// pointer goes.
	wait_for_click_observer = look_at_the_wait;
	struct Case {
		int shape;
		int seen;
	};
	// Shape 2 is put on the pointer for the length of the wait. Shape 1000 leaves the pointer as
	// it was, so the observer sees the 0 set above.
	for (const Case& c : {Case{2, 2}, Case{1000, 0}}) {
		shape_seen = -1;
		push_click(30, 40);
		int x = -1;
		int y = -1;
		// Starts as a letter so that the 0 expected below proves the wait wrote it: a click
		// answers a key prompt with no character.
		char key = 'q';
		EXPECT_TRUE(wait_for_click(x, y, c.shape, &key, false, nullptr, true));
		EXPECT_EQ(key, 0) << "a click";
		EXPECT_EQ(x, 30);
		EXPECT_EQ(shape_seen, c.seen) << c.shape;
		EXPECT_TRUE(time_held) << "no Friend Mode session: the time waits";
		EXPECT_EQ(pointer.get_shape(), 0) << "the pointer's own shape back";
	}
	wait_for_click_observer = nullptr;
}

TEST_F(Wait_for_click, APointerTwoWaitLetsTheTimeRunOnlyInAFriendModeSession) {
	wait_for_click_observer = look_at_the_wait;
	struct Case {
		int role;
		int shape;
		bool held;
	};
	// Time runs on only when both conditions hold: a role other than 0 and pointer 2. Role 1 with
	// pointer 0 or 1000 still holds it, and so does role 0 with pointer 2.
	const Case cases[] = {{0, 2, true}, {1, 2, false}, {2, 2, false}, {1, 0, true}, {1, 1000, true}};
	for (const Case& c : cases) {
		friend_session().set_role(c.role);
		// Set to the opposite of what is expected, so the check fails if the observer never ran.
		time_held = !c.held;
		push_click(30, 40);
		int x = -1;
		int y = -1;
		EXPECT_TRUE(wait_for_click(x, y, c.shape, nullptr, false, nullptr, false));
		EXPECT_EQ(time_held, c.held) << "role " << c.role << ", pointer " << c.shape;
		EXPECT_FALSE(game->window().get_tqueue()->is_paused()) << "running again afterwards";
	}
	// The session is shared by all tests, so the role goes back to 0, which is no session.
	friend_session().set_role(0);
	wait_for_click_observer = nullptr;
}

namespace {
// The hook cannot reach the fixture's members, so the test lends it the clock through this pointer
// and must set it before installing the hook.
Ticks::Manual_clock* pass_clock = nullptr;
int passes_left = 0;
// Each pass of the wait moves the clock on by a quarter second; after the
// last the click comes.
void pass_with_time() {
	pass_clock->advance(250);
	// Counting from 3 the passes leave 2, 1 and 0, and the click is pushed in the third. Later
	// passes go below zero and push nothing more. The event keeps its zeroed coordinates, as the
	// test does not look at the point.
	if (--passes_left == 0) {
		SDL_Event e{};
		e.button.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
		e.button.button = SDL_BUTTON_LEFT;
		for (const bool down : {true, false}) {
			e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
			e.button.down = down;
			SDL_PushEvent(&e);
		}
	}
}
} // namespace

TEST_F(Wait_for_click, ThePaletteCyclesOnlyWhenTheWaitAsks) {
	Image_window8* win = game->window().get_win();
	pass_clock = clock.get();
	controller_tick_hook = pass_with_time;
	for (const bool cycle : {false, true}) {
		// The palette is 256 colours of three bytes, 768 in all, so colour n starts at byte 3 * n.
		// A copy is needed because the wait changes the window's palette in place.
		const std::vector<uint8_t> before(win->get_palette(), win->get_palette() + 768);
		// Three passes make three steps, which takes colour 240 to 243. A fourth would bring its
		// range of four round to where it began, and the comparison of before and after would see
		// no turn there.
		passes_left = 3;
		int x = -1;
		int y = -1;
		EXPECT_TRUE(wait_for_click(x, y, 0, nullptr, false, nullptr, cycle));
		const std::vector<uint8_t> after(win->get_palette(), win->get_palette() + 768);
		// Only the cycling ranges (224 and up) ever turn.
		EXPECT_TRUE(std::equal(before.begin(), before.begin() + 3 * 224, after.begin())) << cycle;
		EXPECT_EQ(before != after, cycle) << (cycle ? "the cycling colours turned" : "nothing turned");
		if (cycle) {
			// One step a pass, however late the pass: the colour of 240
			// went three places on in its range of four.
			EXPECT_TRUE(std::equal(before.begin() + 3 * 240, before.begin() + 3 * 241, after.begin() + 3 * 243));
		}
	}
	// The hook goes before the clock pointer is cleared, since it uses the pointer without a
	// check.
	controller_tick_hook = nullptr;
	pass_clock = nullptr;
}

// Stands outside the fixture because it needs another game and view size, and a clock that is
// already manual when the game starts. It therefore does the SDL start, the flushing and the
// clean-up itself.
TEST(Wait_for_click_tracking, AnObjectDraggedDuringTheWaitMovesAndTheWaitGoesOnUntilAClick) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	{
		// Declared before the game so that it outlives it. The enclosing block ends both before
		// the video subsystem is given back.
		Ticks::Manual_clock clock(100000);
		Synthetic_game g(DEV_GAME, 320, 200);
		g.start();
		Game_window& gwin = g.window();
		quit_state = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		Game_object_vector found;
		gwin.get_main_actor()->search_nearby(found, world_shape::coins, 14, 0);
		ASSERT_FALSE(found.empty());
		Game_object* coins = found.front();
		const Tile_pos before = coins->get_tile_pos();
		const Game_window::Rect r = gwin.object_screen_rect(coins);
		// The middle of the coins' rectangle on the screen, so the press lands on them wherever
		// the search found them.
		const int cx = r.x + r.w / 2;
		const int cy = r.y + r.h / 2;
		const SDL_WindowID window = SDL_GetWindowID(gwin.get_win()->get_window());
		// Takes game coordinates like the fixture's helpers. A motion also carries the left button
		// as held, which marks it as part of a drag and not a bare move.
		const auto push = [&](Uint32 type, int gx, int gy) {
			int wx = 0;
			int wy = 0;
			gwin.get_win()->game_to_screen(gx, gy, false, wx, wy);
			SDL_Event e{};
			e.type = type;
			if (type == SDL_EVENT_MOUSE_MOTION) {
				e.motion.windowID = window;
				e.motion.state = SDL_BUTTON_LMASK;
				e.motion.x = static_cast<float>(wx);
				e.motion.y = static_cast<float>(wy);
			} else {
				e.button.windowID = window;
				e.button.button = SDL_BUTTON_LEFT;
				e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
				e.button.x = static_cast<float>(wx);
				e.button.y = static_cast<float>(wy);
			}
			SDL_PushEvent(&e);
		};
		struct Case {
			bool tracking;
			bool moves;
			int x; // the point the wait gives
			int y;
		};
		// With tracking, the first press takes the coins, the release drops them, and the wait
		// goes on to the click at (60, 50). Without it, that first release already answers, so the
		// wait gives the release point (cx - 16, cy) and the coins stay.
		for (const Case& c : {Case{true, true, 60, 50}, Case{false, false, cx - 16, cy}}) {
			// The coins taken two tiles west, then a plain click elsewhere.
			push(SDL_EVENT_MOUSE_BUTTON_DOWN, cx, cy);
			push(SDL_EVENT_MOUSE_MOTION, cx - 4, cy);
			push(SDL_EVENT_MOUSE_MOTION, cx - 16, cy);
			push(SDL_EVENT_MOUSE_BUTTON_UP, cx - 16, cy);
			push(SDL_EVENT_MOUSE_BUTTON_DOWN, 60, 50);
			push(SDL_EVENT_MOUSE_BUTTON_UP, 60, 50);
			int x = -1;
			int y = -1;
			EXPECT_TRUE(wait_for_click(x, y, 2, nullptr, c.tracking, nullptr, false));
			EXPECT_EQ(x, c.x) << c.tracking;
			EXPECT_EQ(y, c.y) << c.tracking;
			// Sixteen pixels west is two tiles of eight, hence x - 2 with y and z unchanged.
			const Tile_pos want = c.moves ? Tile_pos(before.x - 2, before.y, before.z) : before;
			EXPECT_EQ(coins->get_tile_pos(), want) << c.tracking;
			// The wait without tracking returns at the first release, so the click at (60, 50) is
			// still queued and would answer the next wait.
			SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
			// Both cases and the cancelled drag below press at the same screen point, so the coins
			// must lie on their first tile again.
			coins->move_to_tile(before);
		}
		// A wait ended while an object is held leaves it where it was.
		push(SDL_EVENT_MOUSE_BUTTON_DOWN, cx, cy);
		push(SDL_EVENT_MOUSE_MOTION, cx - 16, cy);
		SDL_Event esc{};
		esc.type = SDL_EVENT_KEY_DOWN;
		esc.key.windowID = window;
		esc.key.key = SDLK_ESCAPE;
		esc.key.down = true;
		SDL_PushEvent(&esc);
		int x = -1;
		int y = -1;
		EXPECT_FALSE(wait_for_click(x, y, 2, nullptr, true, nullptr, false));
		EXPECT_EQ(coins->get_tile_pos(), before);
		// Without an owner the coins lie in the world itself, not inside a container or on a
		// person.
		EXPECT_EQ(coins->get_owner(), nullptr);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {
// The defaults let a table name a plain fresh press by its key alone, as in {SDLK_A}.
struct Key_step {
	SDL_Keycode key;
	SDL_Keymod mod = SDL_KMOD_NONE;
	bool repeat = false;
};
} // namespace

TEST_F(Wait_for_click, KeysAnswerAKeyPromptAndACancelKeepsThePresets) {
	replace_keybinder();
	// Two walking keys, one an arrow and one a letter, to show that the binding alone does not
	// decide: Down still answers with its character, while J is passed over and the wait goes on
	// to the next key.
	keybinder->bind(SDLK_DOWN, 0, Keybinder::action_of("WALK_SOUTH"), 0, nullptr);
	keybinder->bind(SDLK_J, 0, Keybinder::action_of("WALK_WEST"), 0, nullptr);
	struct Case {
		const char* what;
		std::vector<Key_step> keys;
		bool answered;
		char key;
	};
	// Shift makes a letter a capital but leaves the digit a digit, so Shift+1 gives '1'. Arrows
	// answer with codes below the printable characters, 28 for Left and 31 for Down. Where two or
	// more keys are listed, the last one answers and those before it are ignored.
	const Case cases[] = {
	    {"a letter", {{SDLK_A}}, true, 'a'},
	    {"a letter with Shift", {{SDLK_A, SDL_KMOD_LSHIFT}}, true, 'A'},
	    {"a digit with Shift", {{SDLK_1, SDL_KMOD_RSHIFT}}, true, '1'},
	    {"an arrow bound to walking", {{SDLK_DOWN}}, true, 31},
	    {"an arrow", {{SDLK_LEFT}}, true, 28},
	    {"a walking key that is no arrow, then a letter", {{SDLK_J}, {SDLK_B}}, true, 'b'},
	    {"keys without a character, then a letter", {{SDLK_F1}, {SDLK_HOME}, {SDLK_KP_5}, {SDLK_C}}, true, 'c'},
	    {"modifiers alone, then a letter", {{SDLK_LSHIFT}, {SDLK_RCTRL}, {SDLK_CAPSLOCK}, {SDLK_D}}, true, 'd'},
	    {"Escape", {{SDLK_ESCAPE}}, false, 0},
	};
	for (const Case& c : cases) {
		for (const Key_step& k : c.keys) {
			push_key(k.key, k.mod, k.repeat);
		}
		// Odd starting values show that a key answer, and Escape too, leaves the point untouched.
		int x = 7;
		int y = 9;
		// Not an answer in any of the cases, so even Escape has to overwrite it, with 0.
		char key = 'z';
		EXPECT_EQ(wait_for_click(x, y, 0, &key, false, nullptr, false), c.answered) << c.what;
		EXPECT_EQ(key, c.key) << c.what;
		EXPECT_EQ(x, 7) << c.what;
		EXPECT_EQ(y, 9) << c.what;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	// Drops the two walking bindings so they do not reach later tests.
	replace_keybinder();
}

TEST_F(Wait_for_click, SpaceEndsAHelpScrollOnlyOnAFreshPress) {
	Pointer_cursor pointer(&game->window());
	pointer.set_shape(0);
	Scroll_gump scroll(4);
	struct Case {
		const char* what;
		Paintable* overlay;
		int shape;
		bool targeting;
		Key_step key;
		bool answered;
	};
	// What counts is the scroll as overlay and a press that is not a repeat; the pointer shape and
	// the targeting setting make no difference to Space here.
	const Case cases[] = {
	    {"Space on a scroll", &scroll, 0, true, {SDLK_SPACE}, true},
	    {"Space on a scroll, targeting off", &scroll, 0, false, {SDLK_SPACE}, true},
	    {"Space on a scroll with the target pointer and no target", &scroll, 2, true, {SDLK_SPACE}, true},
	    {"a held Space", &scroll, 0, true, {SDLK_SPACE, SDL_KMOD_NONE, true}, false},
	    {"a letter", &scroll, 0, false, {SDLK_A}, false},
	    {"an arrow", &scroll, 0, false, {SDLK_DOWN}, false},
	    {"Space over no scroll", nullptr, 0, false, {SDLK_SPACE}, false},
	};
	for (const Case& c : cases) {
		keyboard_targeting = c.targeting;
		push_key(c.key.key, c.key.mod, c.key.repeat);
		// Ends the wait when the key under test does not. Without it those cases would wait for
		// ever, and with it they come back false.
		push_key(SDLK_ESCAPE);
		int x = 5;
		int y = 6;
		EXPECT_EQ(wait_for_click(x, y, c.shape, nullptr, false, c.overlay, false), c.answered) << c.what;
		// Space has no place on the screen to give, so it answers with -1 for both coordinates;
		// the Escape leaves the caller's 5 and 6 alone.
		EXPECT_EQ(x, c.answered ? -1 : 5) << c.what;
		EXPECT_EQ(y, c.answered ? -1 : 6) << c.what;
		EXPECT_FALSE(wait_shows_text_gump) << "restored after " << c.what;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	// A global setting; the next test expects targeting to be on.
	keyboard_targeting = true;
}

namespace {
// The thing target and the person target after one wait that took the keys
// and then Escape, and whether the pointer stands on the centre of the
// target the prompt puts it on.
struct Targets_after {
	Game_object* thing = nullptr;
	Game_object* person = nullptr;
	// Stays false when there is no current target to compare the pointer with.
	bool pointer_on_target = false;
};
} // namespace

TEST_F(Wait_for_click, TheTargetKeysStepTheTargetsAndSpaceAnswersWithItsCentre) {
	Pointer_cursor pointer(&game->window());
	pointer.set_shape(0);
	Game_window& gwin = game->window();
	Actor* avatar = gwin.get_main_actor();
	ASSERT_NE(avatar, nullptr);
	replace_keybinder();
	keybinder->bind(SDLK_LEFT, 0, Keybinder::action_of("WALK_WEST"), 0, nullptr);
	// Brings every run to the same start: no thing, no person and the pointer in the corner.
	// Targets outlive a wait, so without this the next run would step on from the last one's
	// choice.
	const auto forget = [&] {
		clear_item_target();
		gwin.set_player_target(nullptr);
		int corner = 0;
		pointer.move(corner, corner);
	};
	// One wait takes all the queued keys in order and the Escape ends it. Its false result also
	// proves that none of the keys answered the prompt, because an answer would have returned true
	// first.
	const auto keys_then_escape = [&](int shape, const std::vector<Key_step>& keys) {
		for (const Key_step& k : keys) {
			push_key(k.key, k.mod, k.repeat);
		}
		push_key(SDLK_ESCAPE);
		int x = 0;
		int y = 0;
		EXPECT_FALSE(wait_for_click(x, y, shape, nullptr, false, nullptr, false)) << "the keys keep it waiting";
		// The requests for a step must be used up by the time the wait returns, or a later one
		// would start with a step nobody asked for.
		EXPECT_EQ(click_wait_cycle_flag, 0);
		EXPECT_EQ(click_wait_step_flag, 0);
		// Read after the wait: cancelling it does not undo the targets chosen during it.
		Targets_after after{item_target(), gwin.player_target(), false};
		if (Game_object* on = current_target()) {
			int cx = 0;
			int cy = 0;
			shape_centre_on_screen(on, cx, cy);
			after.pointer_on_target = pointer.get_x() == cx && pointer.get_y() == cy;
		}
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		return after;
	};
	const Key_step e{SDLK_E};
	const Key_step shift_e{SDLK_E, SDL_KMOD_LSHIFT};
	const Key_step q{SDLK_Q};

	// What answers nothing and targets nothing.
	struct Idle_case {
		const char* what;
		int shape;
		bool targeting;
		Key_step key;
	};
	const Idle_case idle[] = {
	    {"Left, bound to walking", 2, true, {SDLK_LEFT}},
	    {"e without the target pointer", 0, true, e},
	    {"e with keyboard targeting off", 2, false, e},
	    {"Space without a target", 2, true, {SDLK_SPACE}},
	};
	for (const Idle_case& c : idle) {
		SCOPED_TRACE(c.what);
		forget();
		keyboard_targeting = c.targeting;
		const Targets_after after = keys_then_escape(c.shape, {c.key});
		EXPECT_EQ(after.thing, nullptr);
		EXPECT_EQ(after.person, nullptr);
		// Still in the corner where forget put it, so the key did not move the pointer either.
		EXPECT_EQ(pointer.get_x(), 0);
	}
	keyboard_targeting = true;

	// e steps through the things near the Avatar and the pointer follows;
	// in the prompt the list wraps round at both ends.
	const std::vector<Game_object*> things = world_thing_candidates(avatar);
	// With a single thing a second step would wrap round to the first, and the check that the two
	// differ could not hold.
	ASSERT_GE(things.size(), 2u) << "the synthetic game has things to step through";
	forget();
	const Targets_after first = keys_then_escape(2, {e});
	ASSERT_NE(first.thing, nullptr);
	// The first target need only be one of the candidates; the test does not rely on which of them
	// the stepping starts with.
	EXPECT_NE(std::find(things.begin(), things.end(), first.thing), things.end());
	EXPECT_TRUE(first.pointer_on_target);
	forget();
	const Targets_after second = keys_then_escape(2, {e, e});
	EXPECT_NE(second.thing, first.thing);
	EXPECT_TRUE(second.pointer_on_target);
	forget();
	EXPECT_EQ(keys_then_escape(2, {e, e, shift_e}).thing, first.thing) << "Shift+e steps back";
	forget();
	EXPECT_EQ(keys_then_escape(2, {{SDLK_DOWN}, {SDLK_DOWN}}).thing, second.thing) << "Down as e";
	forget();
	EXPECT_EQ(keys_then_escape(2, {e, e, {SDLK_UP}}).thing, first.thing) << "Up as Shift+e";
	forget();
	// One press more than there are things. With five, presses one to five visit each and the
	// sixth is back at the first.
	std::vector<Key_step> round(things.size() + 1, e);
	EXPECT_EQ(keys_then_escape(2, round).thing, first.thing) << "once round the list and on to the first again";

	// q takes a person instead, and the pointer goes onto it.
	const std::vector<Actor*> persons = nearby_actors(avatar);
	ASSERT_FALSE(persons.empty()) << "the synthetic game has persons near the Avatar";
	{
		forget();
		const Targets_after person = keys_then_escape(2, {q});
		ASSERT_NE(person.person, nullptr);
		EXPECT_NE(std::find(persons.begin(), persons.end(), person.person), persons.end());
		EXPECT_EQ(person.thing, nullptr) << "a person target drops the thing target";
		EXPECT_TRUE(person.pointer_on_target);
		forget();
		// The same count as for the things. It also works with one person near, where the second
		// press lands on that person again.
		std::vector<Key_step> all(persons.size() + 1, q);
		EXPECT_EQ(keys_then_escape(2, all).person, person.person) << "the persons wrap round too";
	}
	forget();

	// With a target, Space answers with the centre of its shape and puts
	// the pointer there; a held Space does not.
	set_keyboard_target(avatar, false);
	int cx = 0;
	int cy = 0;
	shape_centre_on_screen(avatar, cx, cy);
	push_key(SDLK_SPACE, SDL_KMOD_NONE, true);
	push_key(SDLK_SPACE);
	int x = 0;
	int y = 0;
	EXPECT_TRUE(wait_for_click(x, y, 2, nullptr, false, nullptr, false));
	EXPECT_EQ(x, cx);
	EXPECT_EQ(y, cy);
	EXPECT_EQ(pointer.get_x(), cx);
	EXPECT_EQ(pointer.get_y(), cy);
	EXPECT_EQ(keyboard_target(), avatar) << "an ordinary target stays selected";
	// The answer leaves the target selected, so it has to be cleared by hand for the tests that
	// follow.
	clear_keyboard_target();
	replace_keybinder();
}

TEST_F(Wait_for_click, TheScreenshotKeysTakeAPictureAndTheWaitGoesOn) {
	const std::string picture = Path_aliases::expand_path("<SAVEGAME>") + "/orvan000.png";
	// A conversation's prompt takes keys; a help scroll's does not.
	for (const Screenshot_key& c : bind_screenshot_keys()) {
		for (const bool key_prompt : {true, false}) {
			const std::string what = std::string(c.what) + (key_prompt ? " in a key prompt" : " in a prompt without keys");
			// An old picture would make the check on the file succeed without a new one, and could
			// also push the new one on to another name.
			std::filesystem::remove(picture);
			push_key(c.key, c.mod);
			// Ends the wait whenever the key did not, so a result of 40 shows that the wait went
			// on past the key.
			push_click(40, 30);
			int x = -1;
			int y = -1;
			char key = 'z';
			EXPECT_TRUE(wait_for_click(x, y, 0, key_prompt ? &key : nullptr, false, nullptr, false)) << what;
			// A letter that takes no picture is an answer where keys are.
			const bool letter_answers = key_prompt && !c.picture && c.key < 128;
			// Printable keys have their character as SDL keycode, which keeps them below 128,
			// while function keys lie far above. A letter that answers is returned as the key and
			// leaves x at -1; otherwise the click answers with key 0.
			if (key_prompt) {
				EXPECT_EQ(key, letter_answers ? static_cast<char>(c.key) : 0) << what << ": what answered";
			}
			EXPECT_EQ(x, letter_answers ? -1 : 40) << what;
			EXPECT_EQ(std::filesystem::exists(picture), c.picture) << what;
			// When a letter answered, the click behind it was never read.
			SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		}
	}
	std::filesystem::remove(picture);
	replace_keybinder();
}

TEST_F(Wait_for_click, ARightClickCancelsOnlyWithMouse3rdAndAPressDuringTheWait) {
	struct Case {
		bool mouse3rd;
		bool press_in_wait;
		bool cancelled;
	};
	// The second case is a release whose press came before the wait: it is ignored and the left
	// click at (20, 30) answers. The third shows that without the setting even a full right click
	// is passed over.
	for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
		game->configuration().set_string("config/gameplay/mouse3rd", c.mouse3rd ? "yes" : "no", false);
		// The value only takes effect once the window reads its settings again.
		game->window().read_settings();
		// Remembers a right press across calls, so a press from the case before must not count for
		// this one.
		right_press_seen = false;
		if (c.press_in_wait) {
			push_button(50, 50, true, SDL_BUTTON_RIGHT);
		}
		push_button(50, 50, false, SDL_BUTTON_RIGHT);
		push_click(20, 30);
		int x = -1;
		int y = -1;
		EXPECT_EQ(wait_for_click(x, y, 0, nullptr, false, nullptr, false), !c.cancelled)
		    << c.mouse3rd << c.press_in_wait;
		EXPECT_EQ(x, c.cancelled ? -1 : 20);
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
}

namespace {
// Lets a hook without captures push input through the running test's helpers. Each test that uses
// it sets it first.
Wait_for_click* nesting_fixture = nullptr;
// The starting values are the opposite of what the test expects, or impossible, so a hook that
// never ran cannot pass.
struct Nested_seen {
	int depth = 0;
	int inner_runs = 0;
	bool inner_answer = false;
	int shape_after = -1;
	bool text_gump_after = true;
	bool paused_after = false;
} nested;
} // namespace

TEST_F(Wait_for_click, ANestedWaitGivesTheOuterOneItsStateBack) {
	Pointer_cursor pointer(&game->window());
	pointer.set_shape(0);
	nesting_fixture = this;
	// Static because a lambda without captures can still reach it. It points at a local scroll,
	// and the hook that uses it is removed before that scroll goes.
	static Scroll_gump* scroll = nullptr;
	Scroll_gump inner_scroll(4);
	scroll = &inner_scroll;
	nested = Nested_seen{};
	controller_tick_hook = [] {
		// The inner wait runs this same hook. depth stops it from nesting again meanwhile, and
		// inner_runs stops the outer wait's later passes from starting another.
		if (nested.depth > 0 || nested.inner_runs > 0) {
			return;
		}
		++nested.depth;
		++nested.inner_runs;
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.key = SDLK_SPACE;
		e.key.down = true;
		SDL_PushEvent(&e);
		int x = 0;
		int y = 0;
		nested.inner_answer = wait_for_click(x, y, 0, nullptr, false, scroll, false);
		// Read between the two waits: the inner one has returned and the outer one is still
		// running, so this is the state the inner one handed back.
		nested.shape_after = Pointer_cursor::current()->get_shape();
		nested.text_gump_after = wait_shows_text_gump;
		nested.paused_after = Game_window::get_instance()->get_tqueue()->is_paused();
		--nested.depth;
		// Pushed only now, so that the inner wait cannot take the click meant for the outer one.
		nesting_fixture->push_click(12, 14);
	};
	int x = -1;
	int y = -1;
	EXPECT_TRUE(wait_for_click(x, y, 2, nullptr, false, nullptr, false));
	controller_tick_hook = nullptr;
	EXPECT_EQ(nested.inner_runs, 1);
	EXPECT_TRUE(nested.inner_answer) << "Space ended the inner scroll";
	EXPECT_EQ(nested.shape_after, 2) << "the outer wait's pointer back";
	EXPECT_FALSE(nested.text_gump_after);
	EXPECT_TRUE(nested.paused_after) << "the outer wait's pause still holds";
	EXPECT_EQ(x, 12);
	EXPECT_EQ(pointer.get_shape(), 0);
	// The inner wait lifted just its own pause and the outer one lifts the other, so nothing is
	// left holding the time.
	EXPECT_FALSE(game->window().get_tqueue()->is_paused()) << "both pauses undone";
}

namespace {
int passes_seen = 0;
bool time_ran = false;
} // namespace

TEST_F(Wait_for_click, AFriendModeTargetPromptRunsUntilTheGameMustStop) {
	struct Case {
		const char* what;
		void (*stop)();
	};
	// Each entry sets one condition from inside the wait, as it would come up in play; none of
	// them is an input event.
	const Case cases[] = {
	    {"a shared conversation", [] { coop_flags().shared_conversation = true; }},
	    {"a usecode hold", [] { Game_window::get_instance()->set_usecode_hold(true); }},
	    {"a world from the host", [] { coop_flags().world_transfer_pending = true; }},
	    {"a quit", [] { quit_state = 1; }},
	};
	friend_session().set_role(2);
	for (const Case& c : cases) {
		// Static so that the hook, which has no captures, can call the current case's function.
		static void (*stop)() = nullptr;
		stop = c.stop;
		passes_seen = 0;
		time_ran = false;
		controller_tick_hook = [] {
			time_ran = !Game_window::get_instance()->get_tqueue()->is_paused();
			// No input is queued, so the wait can end only through the condition set here. It runs
			// two passes undisturbed first, and a count of exactly 3 shows that it does not go
			// round again.
			if (++passes_seen == 3) {
				stop();
			}
		};
		int x = -1;
		int y = -1;
		EXPECT_FALSE(wait_for_click(x, y, 2, nullptr, false, nullptr, false)) << c.what;
		EXPECT_EQ(passes_seen, 3) << c.what << ": ends in the pass that saw it";
		EXPECT_TRUE(time_ran) << c.what;
		EXPECT_EQ(x, -1) << c.what;
		controller_tick_hook = nullptr;
		// A fresh set of flags clears whichever one the case raised, so the next case starts with
		// none.
		coop_flags() = Coop_flags{};
		game->window().set_usecode_hold(false);
		quit_state = 0;
	}
	// A conversation already shared holds the time as any other prompt.
	coop_flags().shared_conversation = true;
	// time_ran is still true from the last case, so the false expected below can only come from
	// this hook.
	controller_tick_hook = [] { time_ran = !Game_window::get_instance()->get_tqueue()->is_paused(); };
	push_click(10, 10);
	int x = -1;
	int y = -1;
	EXPECT_TRUE(wait_for_click(x, y, 2, nullptr, false, nullptr, false));
	EXPECT_FALSE(time_ran);
	controller_tick_hook = nullptr;
	coop_flags() = Coop_flags{};
	friend_session().set_role(0);
}

TEST_F(Wait_for_click, LosingTheFocusPausesTheGameOutsideFriendMode) {
	struct Case {
		int role;
		bool regained;
		bool running;
	};
	// Without a session, losing the focus stops the game, and only getting it back starts it
	// again. In a session the loss changes nothing. The click behind the window events answers in
	// all three cases.
	for (const Case& c : {Case{0, false, false}, Case{0, true, true}, Case{1, false, true}}) {
		friend_session().set_role(c.role);
		push_window(SDL_EVENT_WINDOW_FOCUS_LOST);
		if (c.regained) {
			push_window(SDL_EVENT_WINDOW_FOCUS_GAINED);
		}
		push_click(30, 30);
		int x = -1;
		int y = -1;
		EXPECT_TRUE(wait_for_click(x, y, 0, nullptr, false, nullptr, false));
		EXPECT_EQ(game->window().is_running(), c.running) << c.role << c.regained;
		// The first case leaves the game stopped; the next one must start with it running.
		if (!game->window().is_running()) {
			game->window().resume_game();
		}
		EXPECT_FALSE(game->window().get_tqueue()->is_paused());
	}
	friend_session().set_role(0);
}

namespace {
Question_answers quit_answers;
bool clicked_after_answer = false;
} // namespace

TEST_F(Wait_for_click, ClosingTheWindowAsksAndAYesEndsTheWait) {
	set_engine_messages(413, 413);
	nesting_fixture = this;
	// The one hook runs in the question's loop and in the wait's: the
	// question gets its answer, and once it is gone the player clicks.
	controller_tick_hook = [] {
		quit_answers.pass();
		// The question counts as open while a Yesno_gump is the last of the open gumps. A click
		// pushed during that time would go to the question and not to the wait.
		const auto& open = Game_window::get_instance()->get_gump_handler()->get_open_gumps();
		const bool asking = !open.empty() && dynamic_cast<const Yesno_gump*>(open.back().get()) != nullptr;
		if (quit_answers.asked == 1 && !asking && !clicked_after_answer) {
			clicked_after_answer = true;
			nesting_fixture->push_click(25, 35);
		}
	};
	// A no lets the wait go on to the click at (25, 35). A yes sets quit_state to 1 and the wait
	// returns false with the point untouched.
	for (const bool yes : {false, true}) {
		quit_answers.give({yes});
		clicked_after_answer = false;
		push_window(SDL_EVENT_WINDOW_CLOSE_REQUESTED);
		int x = -1;
		int y = -1;
		char key = 'z';
		EXPECT_EQ(wait_for_click(x, y, 0, &key, false, nullptr, false), !yes);
		EXPECT_EQ(quit_answers.asked, 1);
		EXPECT_EQ(quit_state, yes ? 1 : 0);
		EXPECT_EQ(x, yes ? -1 : 25);
		// Otherwise the 1 left by a yes would carry over into whatever waits next.
		quit_state = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	controller_tick_hook = nullptr;
}

namespace {
// What the place prompt's pointer showed at the start of each pass.
struct Place_passes {
	// The hook reaches the test's helpers through this. The two lists grow by one entry a pass, so
	// their length is also the pass counter.
	Wait_for_click* fixture = nullptr;
	std::vector<bool> visible;
	std::vector<bool> hidden_flag;
};
Place_passes place_passes;
} // namespace

TEST_F(Wait_for_click, ThePlacePromptsPointerStaysHiddenUntilTheMouseMoves) {
	Pointer_cursor pointer(&game->window());
	int start = 40;
	pointer.move(start, start);
	keyboard_targeting = true;
	placing_object = true;
	pointer_hidden_until_moved = true;
	// The prompt starts exactly where the pointer stands, which makes the first motion, to (40,
	// 40), no move at all.
	placement_start = Placement_point{pointer.get_x(), pointer.get_y()};
	place_passes = Place_passes{this, {}, {}};
	// A motion onto the same point first, then one away from it, then Space.
	controller_tick_hook = [] {
		Place_passes& p = place_passes;
		const Pointer_cursor* shown = Pointer_cursor::current();
		p.visible.push_back(shown->is_visible());
		p.hidden_flag.push_back(pointer_hidden_until_moved);
		const size_t pass = p.visible.size();
		// Pass 1 sends a motion to 40, the starting point, and pass 2 one to 70. The second shows
		// in the record of pass 4 and not yet in that of pass 3. Pass 4 then sends the Space.
		if (pass == 1 || pass == 2) {
			const int to = pass == 1 ? 40 : 70;
			int wx = 0;
			int wy = 0;
			Game_window::get_instance()->get_win()->game_to_screen(to, to, false, wx, wy);
			SDL_Event e{};
			e.type = SDL_EVENT_MOUSE_MOTION;
			e.motion.windowID = p.fixture->window_id();
			e.motion.x = static_cast<float>(wx);
			e.motion.y = static_cast<float>(wy);
			SDL_PushEvent(&e);
		} else if (pass == 4) {
			p.fixture->push_key(SDLK_SPACE);
		}
	};
	int x = 0;
	int y = 0;
	EXPECT_TRUE(wait_for_click(x, y, Pointer_cursor::target_shape, nullptr, false, nullptr, false));
	controller_tick_hook = nullptr;
	placing_object = false;
	EXPECT_EQ(x, -1) << "Space in the place prompt";
	// Four entries exactly: the Space sent in the fourth pass ends the wait before the hook runs a
	// fifth time.
	const std::vector<bool> visible{false, false, false, true};
	const std::vector<bool> flag{true, true, true, false};
	EXPECT_EQ(place_passes.visible, visible) << "hidden while the pointer stood at the start, shown after it left";
	EXPECT_EQ(place_passes.hidden_flag, flag);
	// Already cleared by the motion if all went well; set here as well so that a failed run does
	// not hide the pointer in later tests.
	pointer_hidden_until_moved = false;
}
