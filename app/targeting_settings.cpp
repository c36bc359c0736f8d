/*
 * Keeps the targeting switches as globals and moves them to and from the configuration through one
 * table, which pairs each key with its default and the address of its flag. Loading and saving
 * both walk that table, and both copy the sort switch to the gump code's own flag. The Ctrl+Space
 * answer lives apart from the table, is read at first use and helps decide which key the menu and
 * chat hints name.
 */
#include "app/targeting_settings.h"

#include "conf/config_store.h"
#include "gumps/gump_handler.h"
#include "input/game_controller.h"

#include <optional>

// These values hold until the settings are loaded and repeat the fallbacks of the table below, so
// a new default has to be entered in both places.
bool keyboard_targeting = true;
bool target_range_circle = true;
bool target_party = true;
bool target_loot = true;
bool target_decor = false;
bool target_furniture = false;
bool target_doors_and_lamps = true;
bool target_levers = true;
bool target_signs = true;
bool smart_placement = true;
bool sort_key = true;

namespace {
struct Targeting_key {
	const char* key;
	bool fallback;
	bool* flag;
};
// In the order they are read and written.
const Targeting_key targeting_keys[] = {
    {"config/gameplay/keyboard_targeting", true, &keyboard_targeting},
    {"config/gameplay/targeting/range_circle", true, &target_range_circle},
    {"config/gameplay/targeting/party", true, &target_party},
    {"config/gameplay/targeting/loot", true, &target_loot},
    {"config/gameplay/targeting/decor", false, &target_decor},
    {"config/gameplay/targeting/furniture", false, &target_furniture},
    {"config/gameplay/targeting/doors_and_lamps", true, &target_doors_and_lamps},
    {"config/gameplay/targeting/levers", true, &target_levers},
    {"config/gameplay/targeting/signs", true, &target_signs},
    {"config/gameplay/smart_placement", true, &smart_placement},
    {"config/gameplay/sort_key", true, &sort_key},
};

std::optional<bool> ctrl_space_answer;
} // namespace

void load_targeting_settings() {
	// The fallback is stored first, so each flag gets a defined value even without a
	// configuration.
	for (const Targeting_key& k : targeting_keys) {
		*k.flag = k.fallback;
		if (config != nullptr) {
			config->get_bool_cstr(k.key, *k.flag, k.fallback);
		}
	}
	container_sort_enabled = sort_key;
}

bool save_targeting_settings() {
	// Copied ahead of the configuration test, so the gumps follow the switch even when nothing can
	// be saved.
	container_sort_enabled = sort_key;
	if (config == nullptr) {
		return false;
	}
	for (const Targeting_key& k : targeting_keys) {
		config->set_string(k.key, *k.flag ? "yes" : "no", false);
	}
	return config->write_back();
}

bool ctrl_space_taken() {
	// Without a configuration the text stays empty and the answer false is kept all the same, so
	// the configuration has to be there before the first call.
	if (!ctrl_space_answer) {
		std::string text;
		if (config != nullptr) {
			config->get_string_cstr("config/friend/ctrl_space_taken", text, "no");
		}
		ctrl_space_answer = text == "yes";
	}
	return *ctrl_space_answer;
}

void set_ctrl_space_taken(bool taken) {
	if (config != nullptr) {
		config->set_string("config/friend/ctrl_space_taken", taken ? "yes" : "no", true);
	}
	ctrl_space_answer = taken;
}

std::string chat_key_label() {
	return menu_key_label();
}

std::string menu_key_label() {
	if (controller_in_use()) {
		return "Alt+Space";
	}
	return ctrl_space_taken() ? "U" : "Ctrl+Space";
}
