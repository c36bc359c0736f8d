#ifndef LNTF_TESTS_SUPPORT_SCREENSHOT_KEYS_H
#define LNTF_TESTS_SUPPORT_SCREENSHOT_KEYS_H

#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_scancode.h>

#include <vector>

namespace test_support {
// A key press and whether it should take a picture where the game's own key
// handling does not run (prompts, modal dialogs).
struct Screenshot_key {
	const char* what;
	SDL_Keycode key;
	SDL_Scancode scancode;
	SDL_Keymod mod;
	bool picture;
};

// Starts a fresh keybinder with F12 and Ctrl+P bound to the screenshot and
// F11 to another action, and returns the presses to try with it: Ctrl+Alt+S
// and both bound keys take a picture, P without its Ctrl and F11 do not.
// The caller puts the built-in keybinder back (replace_keybinder) when done.
std::vector<Screenshot_key> bind_screenshot_keys();
} // namespace test_support

#endif
