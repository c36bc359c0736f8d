#include "app/hotkeys.h"

#include "app/main_loop.h"
#include "input/action_menus.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keyboard.h>

namespace {
constexpr uint16_t plain_mods = 0xFC3;
constexpr uint16_t ctrl_alt_gui_mods = 0xFC0;

bool is_ctrl_scancode(int code) {
	return code == SDL_SCANCODE_LCTRL || code == SDL_SCANCODE_RCTRL;
}
} // namespace

Hotkey_state& hotkey_state() {
	static Hotkey_state state;
	return state;
}

std::vector<std::string>& hotkey_calls() {
	static std::vector<std::string> calls;
	return calls;
}

void note_lone_ctrl(const SDL_Event& event, uint32_t now) {
	Hotkey_state& s = hotkey_state();
	switch (event.type) {
	case SDL_EVENT_KEY_DOWN:
		if (!event.key.repeat) {
			s.ctrl_tap = is_ctrl_scancode(event.key.scancode);
		}
		break;
	case SDL_EVENT_KEY_UP:
		if (is_ctrl_scancode(event.key.scancode) && s.ctrl_tap) {
			s.ctrl_tap = false;
			s.last_ctrl_release = now;
		}
		break;
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
	case SDL_EVENT_MOUSE_WHEEL:
	case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
		s.ctrl_tap = false;
		break;
	default:
		break;
	}
}

bool handle_hotkeys(SDL_Event& event) {
	if (event.type != SDL_EVENT_KEY_DOWN && event.type != SDL_EVENT_KEY_UP) {
		return false;
	}
	const int code = event.key.scancode;
	const uint16_t mods = event.key.mod;
	const bool movement = code == SDL_SCANCODE_W || code == SDL_SCANCODE_A || code == SDL_SCANCODE_S ||
	                      code == SDL_SCANCODE_D;
	if (movement && wasd_movement && !chat_line_active()) {
		if ((mods & plain_mods) == 0) {
			return true;
		}
		if ((mods & ctrl_alt_gui_mods) == 0) {
			if (code == SDL_SCANCODE_S) {
				return true;
			}
			event.key.mod = static_cast<uint16_t>(mods & ~SDL_KMOD_SHIFT);
			event.key.key = SDL_GetKeyFromScancode(event.key.scancode, SDL_KMOD_NONE, false);
			return false;
		}
	}
	if (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat) {
		hotkey_calls().push_back(SDL_GetScancodeName(event.key.scancode));
	}
	return false;
}
