#ifndef LNTF_APP_INPUT_STATE_H
#define LNTF_APP_INPUT_STATE_H

#include <bitset>
#include <cstdint>

union SDL_Event;

// What the player holds down, as the polled events told it: the keys by
// scancode, the modifiers, the mouse buttons (SDL's button mask) and the
// pointer's last window position. The main loop and the event handler read
// this record rather than SDL's own keyboard, mouse and modifier states,
// which pushed events (a replay's, a test's) do not change.
struct Input_state {
	static constexpr int scancodes = 512;
	std::bitset<scancodes> keys;
	uint16_t modifiers = 0;
	uint32_t buttons = 0;
	float pointer_x = 0;
	float pointer_y = 0;

	bool key_held(int scancode) const {
		return scancode >= 0 && scancode < scancodes && keys.test(static_cast<size_t>(scancode));
	}
	void clear();
};

Input_state& input_state();
// Every polled event passes here before it is handled. Losing the focus
// lets go of every key and button: their releases go to another window.
void note_input_event(const SDL_Event& event);

#endif
