#ifndef LNTF_TESTS_SUPPORT_KEY_EVENTS_H
#define LNTF_TESTS_SUPPORT_KEY_EVENTS_H

#include <SDL3/SDL_events.h>

namespace test_support {
// A key press pushed as SDL delivers it, to the window given (0: none), for
// a loop that polls events to take.
inline void push_key_down(SDL_Keycode key, SDL_Scancode scancode, SDL_WindowID window = 0) {
	SDL_Event e{};
	e.type = SDL_EVENT_KEY_DOWN;
	e.key.key = key;
	e.key.scancode = scancode;
	e.key.down = true;
	e.key.windowID = window;
	SDL_PushEvent(&e);
}
// A left press at a window point, as SDL delivers it.
inline void push_left_press(int x, int y) {
	SDL_Event e{};
	e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.down = true;
	e.button.x = static_cast<float>(x);
	e.button.y = static_cast<float>(y);
	SDL_PushEvent(&e);
}
} // namespace test_support

#endif
