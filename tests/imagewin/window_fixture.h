#ifndef LNTF_TESTS_IMAGEWIN_WINDOW_FIXTURE_H
#define LNTF_TESTS_IMAGEWIN_WINDOW_FIXTURE_H

#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// SDL video on the headless driver the test environment names, and an 8-bit
// window of 1024 x 768 at scale 2, "Fit", for each test.
class Window_test : public ::testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void TearDown() override { win.reset(); }

	Image_window8& open(int scaler = Scalers::point, int fill_scaler = Scalers::point, int scale = 2, int fill_mode = 2,
	                    int game_w = 320, int game_h = 200) {
		testing::internal::CaptureStdout();
		win = std::make_unique<Image_window8>(1024, 768, game_w, game_h, scale, false, scaler, fill_mode, fill_scaler);
		testing::internal::GetCapturedStdout();
		return *win;
	}

	// Palette entry i shows (4i, 255 - i, i / 2): every index its own colour.
	static void test_palette(uint8_t rgb[768]) {
		for (int i = 0; i < 256; ++i) {
			rgb[3 * i] = static_cast<uint8_t>(4 * i);
			rgb[3 * i + 1] = static_cast<uint8_t>(255 - i);
			rgb[3 * i + 2] = static_cast<uint8_t>(i / 2);
		}
	}
	static uint32_t colour_of(int i) {
		return static_cast<uint32_t>((4 * i) & 255) << 16 | static_cast<uint32_t>(255 - i) << 8 |
		       static_cast<uint32_t>(i / 2);
	}
	void set_test_palette() {
		uint8_t rgb[768];
		test_palette(rgb);
		win->set_palette(rgb, 255, 100);
	}

	// The frame as the renderer last composed it, in XRGB.
	std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> read_back() {
		win->present(nullptr, nullptr, true);
		SDL_Surface* shot = SDL_RenderReadPixels(win->get_renderer(), nullptr);
		EXPECT_NE(shot, nullptr) << SDL_GetError();
		SDL_Surface* xrgb = shot ? SDL_ConvertSurface(shot, SDL_PIXELFORMAT_XRGB8888) : nullptr;
		SDL_DestroySurface(shot);
		return {xrgb, SDL_DestroySurface};
	}
	static uint32_t pixel(const SDL_Surface* s, int x, int y) {
		return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x] & 0xFFFFFF;
	}

	std::unique_ptr<Image_window8> win;
};

#endif
