/*
 * Prepares key bindings together with the presses that test them, both matching and non-matching.
 */
#include "support/screenshot_keys.h"

#include "app/keybinder.h"

namespace test_support {
std::vector<Screenshot_key> bind_screenshot_keys() {
	// Comes first, since the binds below go through the global keybinder.
	replace_keybinder();
	keybinder->bind(SDLK_F12, 0, Keybinder::action_of("SCREENSHOT"), 0, nullptr);
	keybinder->bind(SDLK_P, Keybinder::ctrl_mods, Keybinder::action_of("SCREENSHOT"), 0, nullptr);
	keybinder->bind(SDLK_F11, 0, Keybinder::action_of("TOGGLE_FULLSCREEN"), 0, nullptr);
	// None of the binds above covers Ctrl+Alt+S. P is pressed with the right Ctrl, S with the
	// left.
	return {
	    {"Ctrl+Alt+S", SDLK_S, SDL_SCANCODE_S, static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_LALT), true},
	    {"the bound F12", SDLK_F12, SDL_SCANCODE_F12, SDL_KMOD_NONE, true},
	    {"a letter bound with Ctrl to the screenshot", SDLK_P, SDL_SCANCODE_P, SDL_KMOD_RCTRL, true},
	    {"that letter without its Ctrl", SDLK_P, SDL_SCANCODE_P, SDL_KMOD_NONE, false},
	    {"a key bound to another action", SDLK_F11, SDL_SCANCODE_F11, SDL_KMOD_NONE, false},
	};
}
} // namespace test_support
