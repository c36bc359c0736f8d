#ifndef LNTF_TESTS_SUPPORT_REPLAY_DIALOG_TEST_H
#define LNTF_TESTS_SUPPORT_REPLAY_DIALOG_TEST_H

#include "files/ticks.h"
#include "app/run_program.h"
#include "game/gamewin.h"
#include "input/game_controller.h"
#include "shapes/font_registry.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
		replay = start_replay_game(options);
		clock = std::make_unique<Ticks::Manual_clock>(Ticks::now_ms());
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

	Temp_dir fonts;
	Replay_game replay;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace test_support

#endif
