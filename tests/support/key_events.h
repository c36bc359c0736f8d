#ifndef LNTF_TESTS_SUPPORT_KEY_EVENTS_H
#define LNTF_TESTS_SUPPORT_KEY_EVENTS_H

#include <SDL3/SDL_events.h>

namespace test_support {
// A key press pushed as SDL delivers it, to the window given (0: none),
// with the modifiers given, for a loop that polls events to take.
inline void push_key_down(SDL_Keycode key, SDL_Scancode scancode, SDL_WindowID window = 0, SDL_Keymod mod = 0) {
	SDL_Event e{};
	e.type = SDL_EVENT_KEY_DOWN;
	e.key.key = key;
	e.key.scancode = scancode;
	e.key.mod = mod;
	e.key.down = true;
	e.key.windowID = window;
	SDL_PushEvent(&e);
}
// A click as SDL delivers it: the press, then the release at the same
// window point. A prompt that waits for a click answers at the release.
inline void push_mouse_click(float x, float y, SDL_WindowID window = 0, Uint8 button = SDL_BUTTON_LEFT) {
	SDL_Event e{};
	e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
	e.button.windowID = window;
	e.button.button = button;
	e.button.down = true;
	e.button.clicks = 1;
	e.button.x = x;
	e.button.y = y;
	SDL_PushEvent(&e);
	e.type = SDL_EVENT_MOUSE_BUTTON_UP;
	e.button.down = false;
	SDL_PushEvent(&e);
}
} // namespace test_support

#endif
