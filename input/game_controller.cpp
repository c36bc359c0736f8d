#include "input/game_controller.h"

#include "input/hint_line.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <iterator>
#include <vector>

Controller_pass_hook controller_pass_hook = nullptr;
Controller_event_hook controller_event_hook = nullptr;
Controller_pass_hook controller_cycle_hook = nullptr;
Controller_modal_event_hook controller_modal_event_hook = nullptr;

bool controller_support_enabled = true;
bool controller_open = false;
bool controller_drives_pointer = false;

bool controller_in_use() {
	return controller_support_enabled && controller_open;
}

namespace {
struct Stick_pointer {
	bool active = false;
	float x = 0;
	float y = 0;
} stick_pointer;
} // namespace

bool controller_pointer_position(float& x, float& y) {
	x = stick_pointer.x;
	y = stick_pointer.y;
	return stick_pointer.active;
}

void set_controller_pointer(bool active, float x, float y) {
	stick_pointer = Stick_pointer{active, x, y};
}

namespace {
Controller_button_handler button_handler = nullptr;
Controller_menu_callback menu_callback = nullptr;
Controller_action_callback action_callback = nullptr;
} // namespace

void set_controller_hints() {
	SDL_SetHint("SDL_JOYSTICK_HIDAPI_STEAM", "1");
}

void open_attached_controllers() {}

void set_controller_button_hooks(Controller_button_handler handler, Controller_menu_callback menu) {
	button_handler = handler;
	menu_callback = menu;
}

void set_controller_action_hook(Controller_action_callback action) {
	action_callback = action;
}

Controller_button_handler controller_button_handler() {
	return button_handler;
}

Controller_action_callback controller_action_callback() {
	return action_callback;
}

namespace {
// The game controllers the event code knows of, in the order they came.
std::vector<uint32_t>& registered_gamepads() {
	static std::vector<uint32_t> ids;
	return ids;
}
} // namespace

bool controller_device_watch(void*, SDL_Event* event) {
	if (event != nullptr) {
		if (event->type == SDL_EVENT_GAMEPAD_ADDED) {
			attach_controller(event->gdevice.which);
		} else if (event->type == SDL_EVENT_GAMEPAD_REMOVED) {
			detach_controller(event->gdevice.which);
		}
	}
	return true;
}

void attach_controller(uint32_t device_id) {
	const auto& ids = registered_gamepads();
	if (std::find(ids.begin(), ids.end(), device_id) == ids.end()) {
		set_gamepad_known(device_id, true);
	}
}

void detach_controller(uint32_t device_id) {
	set_gamepad_known(device_id, false);
}

const std::vector<uint32_t>& attached_controller_ids() {
	return registered_gamepads();
}

// No game controller is opened yet, so only the hooks and the stick pointer
// are cleared.
void close_controllers() {
	controller_pass_hook = nullptr;
	controller_event_hook = nullptr;
	controller_cycle_hook = nullptr;
	controller_modal_event_hook = nullptr;
	button_handler = nullptr;
	menu_callback = nullptr;
	action_callback = nullptr;
	controller_open = false;
	stick_pointer = Stick_pointer{};
}

void poll_controller() {}
void update_controller_hints() {
	update_spellbook_hint();
}

bool left_stick_centered() {
	return !controller_open;
}

namespace {
Controller_prompt& kept_prompt() {
	static Controller_prompt prompt;
	return prompt;
}
} // namespace

void show_controller_prompt(const std::string& text, int x, int y) {
	kept_prompt() = Controller_prompt{text, text.empty() ? 0 : x, text.empty() ? 0 : y};
}

const Controller_prompt& controller_prompt() {
	return kept_prompt();
}

std::string gamepad_button_label(int button) {
	static const char* const labels[] = {"A",  "B",  "X",  "Y",  "Back", "Guide", "Start", "LS",
	                                     "RS", "LB", "RB", "Up", "Down", "Left",  "Right"};
	if (button < 0 || button >= static_cast<int>(std::size(labels))) {
		return "";
	}
	return labels[button];
}

bool ring_menu_open() {
	return false;
}

void cancel_ring_menu() {}
void update_ring_menu(int, int) {}

bool controller_handle_event(const SDL_Event&) {
	return false;
}

bool gamepad_known(uint32_t which) {
	const auto& ids = registered_gamepads();
	return std::find(ids.begin(), ids.end(), which) != ids.end() || SDL_GetGamepadFromID(which) != nullptr;
}

void set_gamepad_known(uint32_t which, bool known) {
	auto& ids = registered_gamepads();
	ids.erase(std::remove(ids.begin(), ids.end(), which), ids.end());
	if (known) {
		ids.push_back(which);
	}
}

std::string action_button_label(const std::string&) {
	return {};
}
