#include "input/game_controller.h"

#include "app/pointer_cursor.h"
#include "conf/config_store.h"
#include "input/hint_line.h"
#include "shapes/message_table.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <utility>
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

namespace {
struct Binding_tables {
	std::array<Controller_binding, controller_binding_slots> normal;
	std::array<Controller_binding, controller_binding_slots> hold;
};
Binding_tables& binding_tables() {
	static Binding_tables tables;
	return tables;
}
bool swap_south_east = false;
} // namespace

Controller_binding& controller_binding(int slot, bool hold) {
	auto& table = hold ? binding_tables().hold : binding_tables().normal;
	return table[static_cast<size_t>(std::clamp(slot, 0, controller_binding_slots - 1))];
}

bool controller_swap_south_east() {
	return swap_south_east;
}

void load_controller_settings() {
	if (config != nullptr) {
		config->get_bool("config/gameplay/controller/enabled", controller_support_enabled, true);
		config->get_bool("config/gameplay/controller/swap_south_east", swap_south_east, false);
	}
	binding_tables() = Binding_tables{};
}

void sleep_controller_pointer() {
	stick_pointer.active = false;
}

void set_controller_active(bool on) {
	controller_drives_pointer = on;
	pointer_controller_mode = on ? 1 : 0;
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		// The pointer shapes the controller hid come back (or go) at once.
		pointer->show();
	}
}

std::string action_display_name(const Controller_binding& binding) {
	static const std::pair<const char*, int> key_actions[] = {
	    {"TOGGLE_COMBAT", 6354}, {"INVENTORY", 6355}, {"STATS", 6356}, {"CLOSE_OR_MENU", 6357}};
	if (binding.action >= 1 && binding.action <= 18) {
		return Message_table::message_text(static_cast<uint32_t>(6335 + binding.action));
	}
	if (binding.action == 19) {
		for (const auto& [name, text] : key_actions) {
			if (binding.name == name) {
				return Message_table::message_text(static_cast<uint32_t>(text));
			}
		}
		return binding.name;
	}
	return {};
}
