#include "tools/cheat.h"

#include "conf/config_store.h"

#include <iostream>
#include <string>

Cheat_state cheat;

void Cheat_state::load_settings() {
	std::string text;
	if (config != nullptr) {
		config->get_string("config/gameplay/cheat", text, "no");
	}
	enabled = text == "yes";
}

void Cheat_state::init() {
	if (enabled) {
		std::cout << "Cheats enabled." << std::endl;
	}
}

void Cheat_state::launch_map_editor() {
	if (enabled) {
		map_edit_mode = !map_edit_mode;
	}
}
