#include "input/game_controller.h"

Controller_pass_hook controller_pass_hook = nullptr;
Controller_event_hook controller_event_hook = nullptr;

bool controller_support_enabled = true;
bool controller_open = false;

bool controller_in_use() {
	return controller_support_enabled && controller_open;
}

// No game controller is opened yet, so only the hooks are cleared.
void close_controllers() {
	controller_pass_hook = nullptr;
	controller_event_hook = nullptr;
	controller_open = false;
}
