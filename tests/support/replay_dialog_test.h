#ifndef LNTF_TESTS_SUPPORT_REPLAY_DIALOG_TEST_H
#define LNTF_TESTS_SUPPORT_REPLAY_DIALOG_TEST_H

#include "files/ticks.h"
#include "app/run_program.h"
#include "game/gamewin.h"
#include "input/game_controller.h"
#include "shapes/font_registry.h"
#include "support/captured_output.h"
#include "support/failing_writes.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/question_answers.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// A dialog driven by recorded steps: the Black Gate replay game in a headless
// window, on the hand-stepped clock, with the small font the dialogs write
// in. The test's hook runs at every pass of the dialog's loop and plays its
// steps.
namespace test_support {
class Replay_dialog_test : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	// grow, when given, adds to the game before it starts (fonts, say).
	void start_dialog_game(std::function<void(Synthetic_game&)> grow = {}) {
		Replay_options options;
		options.game = BLACK_GATE;
		options.grow = std::move(grow);
		// The clock stands from before the start, so that the start's fades
		// take no real time either.
		clock = std::make_unique<Ticks::Manual_clock>(Ticks::now_ms());
		replay = start_replay_game(options);
		register_ascii_font("SMALL_BLACK_FONT", fonts.str());
		quit_state = 0;
	}
	// Starts the dialog's loop hook with no events left from before.
	static void hook_passes(Controller_tick_hook hook) {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		controller_tick_hook = hook;
	}
	void end_dialog_game() {
		controller_tick_hook = nullptr;
		quit_state = 0;
		Font_registry::remove_font("SMALL_BLACK_FONT");
		replay = Replay_game{};
		clock.reset();
	}
	Game_window& gwin() { return replay.game->window(); }
	// The gump's save tried again and again, each of the save's writes
	// refused in turn (refuse_each_write): every try has its question
	// answered yes and the last try's report taken down first; out holds
	// the try's printed lines for check.
	template <class Saving>
	static uint64_t save_refusing_each_write(Saving& gump, Question_answers& questions, std::string& out,
	                                         const std::function<bool(uint64_t n)>& check) {
		return refuse_each_write(
		    [&] {
			    gump.set_popup_message("", 0);
			    questions.give({true});
			    out = printed_by([&] { gump.save_selected(); });
		    },
		    check);
	}

	Temp_dir fonts;
	Replay_game replay;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace test_support

#endif
