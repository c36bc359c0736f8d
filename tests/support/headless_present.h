#ifndef LNTF_TESTS_SUPPORT_HEADLESS_PRESENT_H
#define LNTF_TESTS_SUPPORT_HEADLESS_PRESENT_H

#include "game/gamewin.h"
#include "imagewin/image_window.h"
#include "imagewin/image_window8.h"

#include <SDL3/SDL.h>

namespace test_support {
// The headless video driver has no display to wait for: SDL would sleep out
// a refresh of real time at every present, where the tests keep a clock of
// their own. A window without a renderer is left alone.
inline void present_without_refresh_waits(Image_window& window) {
	if (window.get_renderer() != nullptr) {
		SDL_SetRenderVSync(window.get_renderer(), 0);
	}
}

// The same for the game window's own window, if it has one.
inline void present_without_refresh_waits(Game_window& gwin) {
	if (gwin.get_win() != nullptr) {
		present_without_refresh_waits(*gwin.get_win());
	}
}
} // namespace test_support

#endif
