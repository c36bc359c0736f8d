// What a frame reports on standard error: failures of its own, never a text
// SDL left behind on a call that worked.
#include "imagewin/scaler_registry.h"
#include "window_fixture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <string>

namespace {
// The reason `present` guards its calls: with nothing wrong at all, SDL's
// software renderer (the one the headless driver gives) sets an error text on
// a letterboxed present that succeeds. Should a later SDL stop doing so, this
// fails, and the guard may go.
TEST(SdlSoftwareRenderer, LeavesAnErrorTextOnASuccessfulLetterboxedPresent) {
	ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
	SDL_Window* window = SDL_CreateWindow("", 64, 48, 0);
	ASSERT_NE(window, nullptr) << SDL_GetError();
	SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
	ASSERT_NE(renderer, nullptr) << SDL_GetError();
	EXPECT_STREQ(SDL_GetRendererName(renderer), "software");
	ASSERT_TRUE(SDL_SetRenderLogicalPresentation(renderer, 64, 48, SDL_LOGICAL_PRESENTATION_LETTERBOX));
	SDL_ClearError();
	EXPECT_TRUE(SDL_RenderClear(renderer));
	EXPECT_STREQ(SDL_GetError(), "");
	EXPECT_TRUE(SDL_RenderPresent(renderer));
	EXPECT_STRNE(SDL_GetError(), "");
	SDL_DestroyRenderer(renderer);
	SDL_DestroyWindow(window);
	SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(Window_test, AFrameThatPresentedReportsNothing) {
	struct Setup {
		const char* name;
		int scaler, fill_scaler, fill_mode, game_w, game_h;
	};
	// One of each road through the two stages.
	const Setup setups[] = {
	    {"scaled straight from the draw surface", Scalers::point, Scalers::point, 2, 320, 200},
	    {"stretched by the renderer", Scalers::point, Scalers::sdl_scaler, 2, 320, 200},
	    {"scaled into the texture", Scalers::interlaced, Scalers::point, (480 << 16) | 640, 0, 0},
	    {"scaled, then filled", Scalers::interlaced, Scalers::bilinear, 2, 320, 200},
	};
	for (const auto& s : setups) {
		Image_window8& w = open(s.scaler, s.fill_scaler, 2, s.fill_mode, s.game_w, s.game_h);
		set_test_palette();
		w.get_ibuf()->fill8(9);
		testing::internal::CaptureStderr();
		w.show_all();
		w.show(10, 10, 20, 20);
		w.present(nullptr, nullptr, true);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << s.name;
	}
}

TEST_F(Window_test, AnErrorLeftBeforeAPresentIsKept) {
	Image_window8& w = open();
	SDL_SetError("left by an earlier step");
	const SDL_FRect all{0, 0, 320, 200};
	w.present(&all, &all, false);
	EXPECT_STREQ(SDL_GetError(), "left by an earlier step");
	SDL_ClearError();
}
} // namespace
