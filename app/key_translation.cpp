/*
 * Turns an SDL event into a key code and a Unicode character. Text input goes through a UTF-8
 * decoder, while a press or release asks SDL for the character on the current layout; on request a
 * keypad lookup then overrides both results. Modifier and lock keys still fill in both values but
 * return false, so a caller has to test the result first.
 */
#include "app/key_translation.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keyboard.h>

namespace {
// True for bytes of the form 10xxxxxx. The zero that ends a text fails this test, so the && chains
// below stop before reading past a sequence that is cut short.
bool continuation(unsigned char c) {
	return (c & 0xC0) == 0x80;
}

// The first character of a UTF-8 text; 0 for a broken sequence, for a
// longer form than the character needs, for a UTF-16 surrogate and for a
// value past U+10FFFF: none of those is a character a text field may take.
int first_character(const char* text) {
	if (text == nullptr) {
		return 0;
	}
	const auto* s = reinterpret_cast<const unsigned char*>(text);
	if (s[0] < 0x80) {
		return s[0];
	}
	// Stays -1 when no lead byte pattern fits, which is below any least value and so ends as 0.
	int value = -1;
	int least = 0;
	// The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, which passes the least value 0x80; C0 80 would
	// give 0 and is refused as too long a form.
	if ((s[0] & 0xE0) == 0xC0 && continuation(s[1])) {
		value = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
		least = 0x80;
	} else if ((s[0] & 0xF0) == 0xE0 && continuation(s[1]) && continuation(s[2])) {
		value = ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
		least = 0x800;
	} else if ((s[0] & 0xF8) == 0xF0 && continuation(s[1]) && continuation(s[2]) && continuation(s[3])) {
		value = ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
		least = 0x10000;
	}
	const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
	return value >= least && value <= 0x10FFFF && !surrogate ? value : 0;
}

// The keypad's keys: with Num Lock their digits, without it where they
// move; the operators and Enter alike either way.
bool keypad_key(SDL_Scancode code, bool num_lock, int& key, int& chr) {
	struct Pad {
		SDL_Scancode code;
		int digit;
		SDL_Keycode navigation;
	};
	static constexpr Pad pads[] = {
	    {SDL_SCANCODE_KP_1, '1', SDLK_END},      {SDL_SCANCODE_KP_2, '2', SDLK_DOWN},
	    {SDL_SCANCODE_KP_3, '3', SDLK_PAGEDOWN}, {SDL_SCANCODE_KP_4, '4', SDLK_LEFT},
	    {SDL_SCANCODE_KP_5, '5', SDLK_CLEAR},    {SDL_SCANCODE_KP_6, '6', SDLK_RIGHT},
	    {SDL_SCANCODE_KP_7, '7', SDLK_HOME},     {SDL_SCANCODE_KP_8, '8', SDLK_UP},
	    {SDL_SCANCODE_KP_9, '9', SDLK_PAGEUP},   {SDL_SCANCODE_KP_0, '0', SDLK_INSERT},
	    {SDL_SCANCODE_KP_PERIOD, '.', SDLK_DELETE},
	};
	switch (code) {
	case SDL_SCANCODE_KP_DIVIDE:
		key = chr = '/';
		return true;
	case SDL_SCANCODE_KP_MULTIPLY:
		key = chr = '*';
		return true;
	case SDL_SCANCODE_KP_MINUS:
		key = chr = '-';
		return true;
	case SDL_SCANCODE_KP_PLUS:
		key = chr = '+';
		return true;
	case SDL_SCANCODE_KP_ENTER:
		key = chr = 13;
		return true;
	default:
		break;
	}
	for (const Pad& pad : pads) {
		if (pad.code == code) {
			if (num_lock) {
				key = chr = pad.digit;
			} else {
				key = static_cast<int>(pad.navigation);
				chr = 0;
			}
			return true;
		}
	}
	// Neither output has been touched here, so the caller's ordinary key and character stand.
	return false;
}
} // namespace

bool translate_key_event(const SDL_Event& event, int& key, int& chr, bool keypad) {
	if (event.type == SDL_EVENT_TEXT_INPUT) {
		key = 0;
		chr = first_character(event.text.text);
		return true;
	}
	if (event.type != SDL_EVENT_KEY_DOWN && event.type != SDL_EVENT_KEY_UP) {
		chr = 0;
		return false;
	}
	key = static_cast<int>(event.key.key);
	// Only Shift and Caps Lock are passed on, so holding Ctrl or Alt does not change the
	// character.
	const SDL_Keycode shifted =
	    SDL_GetKeyFromScancode(event.key.scancode, event.key.mod & (SDL_KMOD_SHIFT | SDL_KMOD_CAPS), false);
	// SDL marks key codes without a character, such as the arrows, with this bit.
	chr = (shifted & SDLK_SCANCODE_MASK) != 0 ? 0 : static_cast<int>(shifted);
	if (keypad) {
		keypad_key(event.key.scancode, (event.key.mod & SDL_KMOD_NUM) != 0, key, chr);
	}
	switch (event.key.key) {
	case SDLK_LCTRL:
	case SDLK_RCTRL:
	case SDLK_LSHIFT:
	case SDLK_RSHIFT:
	case SDLK_LALT:
	case SDLK_RALT:
	case SDLK_LGUI:
	case SDLK_RGUI:
	case SDLK_CAPSLOCK:
	case SDLK_NUMLOCKCLEAR:
	case SDLK_MODE:
		return false;
	default:
		return true;
	}
}
