// Closing the window asks whether to quit. On the synthetic game in a
// headless window and on the hand-stepped clock, recorded input (the replay
// text form) is played into the question's own loop as its time comes: the
// frame with the question on screen is held against the picture kept beside
// this test (LNTF_UPDATE_GOLDEN=1 writes it anew), "n" keeps the game
// running with its time going again, and a second question answered by a
// click on yes ends the program. A countdown question says no by itself.
#include "app/event_handler.h"
#include "app/run_program.h"
#include "engine_data_paths.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/countdown_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "support/font_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/replay_dialog_test.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace sg = test_support::synthetic_gump;

namespace {
// Plays steps into a modal loop from its per-cycle hook: each step once its
// time (from the start) has come; a mark keeps the frame shown then.
struct Recorded_input {
	std::vector<Replay_step> steps;
	size_t next = 0;
	uint64_t start = 0;
	std::vector<std::pair<std::string, Picture>> shots;
	int cycles = 0;
	std::string asked; // the question's text, as first shown
};
Recorded_input* playing = nullptr;

// The engine's own wording of the question; the synthetic game has no
// message table.
constexpr char quit_text[] = "Do you really want to quit?";

void play_due_steps() {
	Recorded_input& in = *playing;
	if (++in.cycles > 20000) {
		quit_state = 9; // a question that never ends fails the test below
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (in.cycles == 1 && !gwin->get_gump_handler()->get_open_gumps().empty()) {
		if (auto* box = dynamic_cast<Yesno_gump*>(gwin->get_gump_handler()->get_open_gumps().back().get())) {
			in.asked = box->get_text();
		}
	}
	const SDL_WindowID window = SDL_GetWindowID(gwin->get_win()->get_window());
	while (in.next < in.steps.size() && Ticks::now_ms() - in.start >= in.steps[in.next].time) {
		const Replay_step& step = in.steps[in.next++];
		if (!step.shot.empty()) {
			in.shots.emplace_back(step.shot, composed_frame(*gwin->get_win()));
			continue;
		}
		SDL_Event e = step.event;
		if (e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP) {
			e.key.windowID = window;
		} else if (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN || e.type == SDL_EVENT_MOUSE_BUTTON_UP) {
			e.button.windowID = window;
		}
		SDL_PushEvent(&e);
	}
}

class Quit_question : public test_support::Replay_dialog_test {
protected:
	void SetUp() override {
		start_dialog_game();
		Message_table::set_message(Gump_handler::quit_message, quit_text);
		hook_passes(play_due_steps);
	}
	void TearDown() override {
		playing = nullptr;
		Message_table::clear();
		end_dialog_game();
	}
	// The recorded lines, played from now on.
	void play(const std::string& text) {
		input = Recorded_input{};
		input.steps = parse_replay(text);
		input.start = Ticks::now_ms();
		playing = &input;
	}

	Recorded_input input;
};
} // namespace

TEST_F(Quit_question, AskedWhenClosingTheWindowAnsweredByKeyAndByClick) {
	Gump_handler& gumps = *gwin().get_gump_handler();
	Timer_queue& time = *gwin().get_tqueue();
	gwin().paint_all();
	const int paused = time.get_pause_count();

	play("# the question on screen, then no\n"
	     "0 shot quit_question\n"
	     "40 key down N\n");
	// The window's close button, as the event handler gets it.
	SDL_Event close{};
	close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
	close.window.windowID = SDL_GetWindowID(gwin().get_win()->get_window());
	handle_sdl_event(close);
	EXPECT_EQ(input.asked, quit_text);
	EXPECT_EQ(quit_state, 0);
	EXPECT_EQ(input.next, input.steps.size()) << "every step was played";
	EXPECT_EQ(time.get_pause_count(), paused) << "game time runs again";
	EXPECT_EQ(time.is_paused(), paused > 0);
	EXPECT_TRUE(gumps.get_open_gumps().empty());
	ASSERT_EQ(input.shots.size(), 1u);
	expect_golden(input.shots[0].second,
	              std::string(Engine_data::source_root) + "/tests/gumps/golden/quit_question.png");

	// The yes button at the middle of the box, where the window shows it:
	// the box (128 x 64) is centred in the 320 x 200 game area and shown at
	// twice its size.
	const int yes_x = (320 - sg::picture_width(sg::yesno_box)) / 2 + 63 + sg::picture_width(sg::yes_button) / 2;
	const int yes_y = (200 - sg::picture_height(sg::yesno_box)) / 2 + 45 + sg::picture_height(sg::yes_button) / 2;
	ASSERT_EQ(2 * yes_x, 336);
	ASSERT_EQ(2 * yes_y, 236);
	play("# asked again, answered by a click on yes\n"
	     "30 motion 336 236\n"
	     "50 button down left 336 236 1\n"
	     "90 button up left 336 236 1\n");
	EXPECT_TRUE(gumps.okay_to_quit());
	EXPECT_EQ(quit_state, 1) << "the program ends";
	EXPECT_EQ(input.next, input.steps.size());
	EXPECT_EQ(time.get_pause_count(), paused);
}

TEST_F(Quit_question, ACountdownSaysNoByItself) {
	play("");
	const uint64_t asked = Ticks::now_ms();
	EXPECT_FALSE(Countdown_gump::ask("Keep this mode?", 1));
	EXPECT_GE(Ticks::now_ms() - asked, 1000u);
	EXPECT_EQ(quit_state, 0);
	EXPECT_TRUE(gwin().get_gump_handler()->get_open_gumps().empty());
}
