/*
 * Keeps the latest known keys, modifiers, mouse buttons and pointer place, which note_input_event
 * updates from one SDL event at a time in the object input_state returns.
 */
#include "app/input_state.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_mouse.h>

// The pointer place is kept.
void Input_state::clear() {
	keys.reset();
	modifiers = 0;
	buttons = 0;
}

Input_state& input_state() {
	static Input_state state;
	return state;
}

void note_input_event(const SDL_Event& event) {
	Input_state& s = input_state();
	switch (event.type) {
	case SDL_EVENT_KEY_DOWN:
	case SDL_EVENT_KEY_UP: {
		const int code = static_cast<int>(event.key.scancode);
		// Guards the bit set against scancodes outside its size.
		if (code >= 0 && code < Input_state::scancodes) {
			s.keys.set(static_cast<size_t>(code), event.type == SDL_EVENT_KEY_DOWN);
		}
		s.modifiers = event.key.mod;
		break;
	}
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
	case SDL_EVENT_MOUSE_BUTTON_UP:
		if (event.button.button >= 1 && event.button.button <= 32) {
			const uint32_t mask = SDL_BUTTON_MASK(event.button.button);
			s.buttons = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? s.buttons | mask : s.buttons & ~mask;
		}
		s.pointer_x = event.button.x;
		s.pointer_y = event.button.y;
		break;
	case SDL_EVENT_MOUSE_MOTION:
		s.pointer_x = event.motion.x;
		s.pointer_y = event.motion.y;
		break;
	case SDL_EVENT_WINDOW_FOCUS_LOST:
		// Releases made while another window has focus may never arrive, which would leave keys
		// held.
		s.clear();
		break;
	default:
		break;
	}
}
