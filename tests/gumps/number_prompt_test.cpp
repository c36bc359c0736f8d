// The number prompt: the slider gump's keys and read-only mirror, and the
// modal prompt answered by recorded SDL events on the synthetic game, on a
// hand-stepped clock, with the frame it showed against its golden picture.
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "engine_data_paths.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/checkmark_button.h"
#include "gumps/gump_handler.h"
#include "gumps/slider_gump.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font_registry.h"
#include "shapes/shapeinf/gump_info.h"
#include "support/font_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/replay_dialog_test.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace sg = test_support::synthetic_gump;

namespace {
// One thing done at the start of each cycle of the modal loop.
std::deque<std::function<void()>> actions;
// Counts hook passes over a whole test: SetUp sets it to 0, but next_action doesn't restart it
// when a second prompt opens, so the prompts of one test share the limit of 5000.
int cycles = 0;

// Installed by SetUp as the pass hook. It runs at most one action a pass, so the modal loop can
// handle the events one action queued before the next action looks at the prompt.
void next_action() {
	if (++cycles > 5000) {
		quit_state = 9; // a prompt that never ends fails below
		return;
	}
	if (!actions.empty()) {
		// Moved into a local and popped before the call, so the function outlives its place in the
		// queue while it runs.
		const std::function<void()> action = std::move(actions.front());
		actions.pop_front();
		action();
	}
}

// The tests fill the action queue first and then call prompt_for_number, which returns only when
// the prompt ends. The helpers below are therefore called from inside that call, by way of
// next_action, and queue real SDL events for the loop to read.
class Number_prompt : public test_support::Replay_dialog_test {
protected:
	// The game has to be started before gumps() can be asked for, and the queue and counter are
	// reset before the hook that reads them goes in.
	void SetUp() override {
		start_dialog_game();
		gumps().close_all_gumps(true);
		actions.clear();
		cycles = 0;
		hook_passes(next_action);
	}
	// The hook goes first: queued actions capture locals of the test body by reference, and those
	// are gone by now, so a leftover action must not run again.
	void TearDown() override {
		controller_tick_hook = nullptr;
		actions.clear();
		EXPECT_EQ(quit_state, 0) << "a prompt did not end by itself";
		gumps().close_all_gumps(true);
		end_dialog_game();
	}

	Gump_handler& gumps() { return *gwin().get_gump_handler(); }
	// Returns the first open slider gump, or null when there is none, as before prompt_for_number
	// opens it and after it ends.
	Slider_gump* prompt() {
		for (const auto& g : gumps().get_open_gumps()) {
			if (auto* s = dynamic_cast<Slider_gump*>(g.get())) {
				return s;
			}
		}
		return nullptr;
	}
	// The window pixel of a game point of the prompt, through its layer.
	void window_point(int gx, int gy, float& wx, float& wy) {
		// A failed assertion returns from this helper alone: wx and wy then keep the 0 their
		// caller gave them.
		const Gump* gump = prompt();
		ASSERT_NE(gump, nullptr);
		const Gump::Layer_slot& slot = gump->layer_slot(0);
		int x = gx;
		int y = gy;
		// A gump with a layer of its own is mapped from a point relative to the layer's origin;
		// with a negative layer number it is part of the game picture and takes the game's own
		// mapping.
		if (slot.layer >= 0) {
			ASSERT_TRUE(gwin().get_win()->layer_to_screen(slot.layer, gx - slot.origin_x, gy - slot.origin_y, x, y));
		} else {
			gwin().get_win()->game_to_screen(gx, gy, false, x, y);
		}
		// Half a pixel is added to aim at the pixel's middle, so that rounding on the way back to
		// game points doesn't slip to a neighbour.
		wx = static_cast<float>(x) + 0.5f;
		wy = static_cast<float>(y) + 0.5f;
	}
	// Queues a left press or release at a game point. The event type and the down field have to
	// agree, so both come from the same argument.
	void push_button(bool down, int gx, int gy) {
		float wx = 0;
		float wy = 0;
		window_point(gx, gy, wx, wy);
		SDL_Event e{};
		e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
		e.button.windowID = SDL_GetWindowID(gwin().get_win()->get_window());
		e.button.button = SDL_BUTTON_LEFT;
		e.button.down = down;
		e.button.clicks = 1;
		e.button.x = wx;
		e.button.y = wy;
		SDL_PushEvent(&e);
	}
	// The held left button is given in the motion's state, as SDL reports it during a drag;
	// without it this would be plain pointer movement.
	void push_drag(int gx, int gy) {
		float wx = 0;
		float wy = 0;
		window_point(gx, gy, wx, wy);
		SDL_Event e{};
		e.type = SDL_EVENT_MOUSE_MOTION;
		e.motion.windowID = SDL_GetWindowID(gwin().get_win()->get_window());
		e.motion.state = SDL_BUTTON_LMASK;
		e.motion.x = wx;
		e.motion.y = wy;
		SDL_PushEvent(&e);
	}
	// Queues a key press with both key code and scan code filled in; no release follows it.
	void push_key(SDL_Keycode key, SDL_Scancode code) {
		SDL_Event e{};
		e.type = SDL_EVENT_KEY_DOWN;
		e.key.windowID = SDL_GetWindowID(gwin().get_win()->get_window());
		e.key.key = key;
		e.key.scancode = code;
		e.key.down = true;
		SDL_PushEvent(&e);
	}
	// A game point of the prompt's slider: its local point.
	void slider_point(int lx, int ly, int& gx, int& gy) {
		// Not checked for null, so this may be called only while a prompt is open. The results are
		// game points, which push_button and push_drag then turn into window pixels.
		Slider_gump* p = prompt();
		gx = lx;
		gy = ly;
		p->get_slider()->local_to_screen(gx, gy);
	}

};
} // namespace

// Works on gumps made directly, with no modal loop, so the return values show which keys the gump
// takes and which it leaves to its caller.
TEST_F(Number_prompt, KeysEndOrCancelAndAMirrorTakesEverything) {
	{
		// Range 0 to 20, step 1, start 5, no cancelling: Right gives 5 + 1 = 6.
		Slider_gump s(0, 20, 1, 5, false);
		EXPECT_TRUE(s.key_down(SDLK_ESCAPE, 0)) << "without cancelling Escape is taken and does nothing";
		EXPECT_FALSE(s.is_done());
		EXPECT_TRUE(s.key_down(SDLK_RIGHT, 0));
		EXPECT_EQ(s.get_value(), 6);
		EXPECT_TRUE(s.key_down(SDLK_RETURN, 0));
		EXPECT_TRUE(s.is_done());
	}
	{
		Slider_gump s(0, 20, 1, 5, true);
		EXPECT_FALSE(s.key_down(SDLK_ESCAPE, 0)) << "left to the loop, which cancels";
	}
	Slider_gump mirror(-50, 50, 1, 0, false);
	mirror.read_only = true;
	mirror.set_no_dragging(true);
	const int x = mirror.get_x();
	const Gump_widget::Rect r = mirror.get_slider()->get_right_arrow()->get_rect();
	// One pixel inside the right arrow, where a live slider would step up. Each call must still
	// return true: the mirror swallows input without acting on it.
	EXPECT_TRUE(mirror.mouse_down(r.x + 1, r.y + 1, 1));
	EXPECT_TRUE(mirror.mouse_up(r.x + 1, r.y + 1, 1));
	EXPECT_TRUE(mirror.mouse_drag(r.x + 40, r.y));
	EXPECT_TRUE(mirror.mouse_wheel_down(r.x, r.y));
	EXPECT_TRUE(mirror.key_down(SDLK_RIGHT, 0));
	EXPECT_TRUE(mirror.key_down(SDLK_RETURN, 0));
	EXPECT_EQ(mirror.get_value(), 0) << "nothing reached the slider";
	EXPECT_FALSE(mirror.is_done());
	EXPECT_EQ(mirror.get_x(), x);
	EXPECT_FALSE(mirror.is_draggable());
	// Set on the slider widget itself, past the gump's handlers, which are where read_only blocks
	// input.
	mirror.get_slider()->set_slider_value(17, true);
	EXPECT_EQ(mirror.get_value(), 17) << "the host's values come in";
}

TEST_F(Number_prompt, TheCheckMarkTakesTheClickBeforeTheSlider) {
	Slider_gump s(0, 20, 1, 5, false);
	const Checkmark_button* check = nullptr;
	// The check mark is found by its type, so the test doesn't depend on its place in the widget
	// list.
	for (const auto& w : s.get_elems()) {
		if (auto* c = dynamic_cast<Checkmark_button*>(w.get())) {
			check = c;
		}
	}
	ASSERT_NE(check, nullptr);
	EXPECT_EQ(check->get_x(), Slider_gump::check_x);
	EXPECT_EQ(check->get_y(), Slider_gump::check_y);
	// A pixel of the tick.
	const Gump_widget::Rect r = check->get_rect();
	EXPECT_TRUE(s.mouse_down(r.x + 2, r.y + 4, 1));
	EXPECT_EQ(s.get_pushed_button(), check);
	EXPECT_EQ(s.get_slider()->get_held_button(), nullptr) << "the slider saw nothing";
	EXPECT_TRUE(s.mouse_up(r.x + 2, r.y + 4, 1));
	EXPECT_TRUE(s.is_done()) << "the check mark ends the dialog";
	EXPECT_EQ(s.get_value(), 5);

	// The slider picture's gump data moves the check mark, as for any gump.
	Gump_info& info = Gump_info::get_or_create(game_shape("gumps/slider"));
	info.has_checkmark = true;
	info.checkmark_x = 90;
	info.checkmark_y = 3;
	Slider_gump moved(0, 20, 1, 5, false);
	// Cleared as soon as the gump is built: the position checked below was thus taken in the
	// constructor, and later gumps don't meet the changed record.
	Gump_info::clear_tables();
	// Exactly one is expected: the gump data moves the check mark and doesn't add a second.
	int marks = 0;
	for (const auto& w : moved.get_elems()) {
		if (auto* c = dynamic_cast<Checkmark_button*>(w.get())) {
			++marks;
			EXPECT_EQ(c->get_x(), 90);
			EXPECT_EQ(c->get_y(), 3);
		}
	}
	EXPECT_EQ(marks, 1);
}

TEST_F(Number_prompt, DraggedArrowedAndConfirmedTheNumberIsTheOnePainted) {
	gwin().paint_all();
	int shown = -1;
	Picture frame;
	actions = {
	    [&] {
		    // The diamond, dragged 20 pixels right.
		    Slider_widget* sl = prompt()->get_slider();
		    int gx = 0;
		    int gy = 0;
		    // Three pixels in from the diamond's corner, to press on the diamond and not beside
		    // it.
		    slider_point(sl->get_diamond_x() + 3, sl->get_diamond_y() + 3, gx, gy);
		    push_button(true, gx, gy);
		    push_drag(gx + 10, gy);
		    push_drag(gx + 20, gy);
		    push_button(false, gx + 20, gy);
	    },
	    [&] {
		    const Gump_widget::Rect r = prompt()->get_slider()->get_right_arrow()->get_rect();
		    push_button(true, r.x + 3, r.y + 3);
		    push_button(false, r.x + 3, r.y + 3);
	    },
	    [] {},
	    [&] {
		    // The empty action before this one gives the loop a further pass after the arrow
		    // click. Value and frame are read before the check mark is clicked, since that click
		    // ends the prompt.
		    shown = prompt()->get_value();
		    frame = composed_frame(*gwin().get_win());
		    for (const auto& w : prompt()->get_elems()) {
			    if (dynamic_cast<Checkmark_button*>(w.get())) {
				    const Gump_widget::Rect r = w->get_rect();
				    push_button(true, r.x + 2, r.y + 4);
				    push_button(false, r.x + 2, r.y + 4);
			    }
		    }
	    },
	};
	// Starts as true, so the check below passes only if the prompt itself writes false.
	bool cancelled = true;
	const int chosen = gumps().prompt_for_number(0, 20, 1, 5, nullptr, &cancelled);
	EXPECT_FALSE(cancelled);
	// From 5 (the diamond at 5 x 57 / 20 = 14) dragged to 34: 20 x 34 / 57
	// = 11, then the arrow: 12.
	EXPECT_EQ(chosen, 12);
	EXPECT_EQ(chosen, shown) << "the number returned is the one shown";
	EXPECT_TRUE(gumps().get_open_gumps().empty() || prompt() == nullptr);
	expect_golden(frame, std::string(Engine_data::source_root) + "/tests/gumps/golden/number_prompt.png");
}

TEST_F(Number_prompt, EscapeCancelsOnlyWhenAsked) {
	// Right takes 5 to 6 and Escape then ends the prompt. Cancelling is reported through the flag
	// alone; the return value is still 6.
	actions = {[&] { push_key(SDLK_RIGHT, SDL_SCANCODE_RIGHT); }, [&] { push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }};
	bool cancelled = false;
	EXPECT_EQ(gumps().prompt_for_number(0, 20, 1, 5, nullptr, &cancelled), 6) << "the slider's value all the same";
	EXPECT_TRUE(cancelled);

	// With a null flag pointer Escape is passed over, Left takes 5 to 4 and Return ends the
	// prompt.
	actions = {[&] { push_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); }, [&] { push_key(SDLK_LEFT, SDL_SCANCODE_LEFT); },
	           [&] { push_key(SDLK_RETURN, SDL_SCANCODE_RETURN); }};
	EXPECT_EQ(gumps().prompt_for_number(0, 20, 1, 5, nullptr, nullptr), 4) << "Escape did not end it";
	// An empty queue shows that the prompt stayed open until the Return action had run.
	EXPECT_TRUE(actions.empty());
}
