#include "input/game_controller.h"

Controller_pass_hook controller_pass_hook = nullptr;
Controller_event_hook controller_event_hook = nullptr;

bool controller_support_enabled = true;
bool controller_open = false;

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

// No game controller is opened yet, so only the hooks and the stick pointer
// are cleared.
void close_controllers() {
	controller_pass_hook = nullptr;
	controller_event_hook = nullptr;
	controller_open = false;
	stick_pointer = Stick_pointer{};
}

void poll_controller() {}
void update_controller_hints() {}

bool left_stick_centered() {
	return !controller_open;
}

void show_controller_prompt(const std::string&, int, int) {}

bool ring_menu_open() {
	return false;
}

void cancel_ring_menu() {}
void update_ring_menu(int, int) {}
