/*
 * Keeps the lighting switches as shared file-level state: the settings, the debug view, the
 * suspension count and the weather shade. settings() loads from the configuration on first use and
 * hands out the cached copy after that, while storing replaces the copy, writes the keys and has
 * the window repaint. Whether lighting runs is worked out from three of these: a suspension count
 * other than 0 turns it off, else the enabled setting or a debug view turns it on.
 */
#include "game/relight.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "world/game_clock.h"

#include <string>

namespace {
Relight_settings current;
bool settings_loaded = false;
int view = 0;
int suspended = 0;
float overcast = 0;

std::string read_key(const char* key, const char* default_word) {
	std::string out = default_word;
	if (config) {
		config->get_string_cstr(key, out, default_word);
	}
	return out;
}

void write_key(const char* key, const char* word, bool save) {
	if (config) {
		config->set_string(key, word, save);
	}
}

// A word that is neither end gives 1, so an unknown word in the configuration counts as the middle
// setting.
int three_way(const std::string& word, const char* low, const char* high) {
	if (word == low) {
		return 0;
	}
	return word == high ? 2 : 1;
}

const char* word_of(int value, const char* low, const char* middle, const char* high) {
	if (value <= 0) {
		return low;
	}
	return value >= 2 ? high : middle;
}
} // namespace

namespace Relight {
Relight_settings& settings() {
	load_settings();
	return current;
}

void load_settings() {
	if (settings_loaded) {
		return;
	}
	settings_loaded = true;
	// Just the word yes turns lighting on, while shadows and colour are turned off by one word
	// each, so an unknown word leaves those two on.
	current.enabled = read_key("config/video/lighting/enabled", "no") == "yes";
	current.shadows = read_key("config/video/lighting/shadows", "soft") != "hard";
	current.strength = three_way(read_key("config/video/lighting/strength", "medium"), "low", "high");
	current.colour = read_key("config/video/lighting/colour", "full") != "palette";
	current.sunlight = three_way(read_key("config/video/lighting/sunlight", "soft"), "off", "bright");
	current.night_edges = three_way(read_key("config/video/lighting/night_edges", "subtle"), "off", "deeper");
}

void reload_settings() {
	settings_loaded = false;
	load_settings();
}

bool store_settings(const Relight_settings& s) {
	settings_loaded = true;
	current = s;
	write_key("config/video/lighting/enabled", s.enabled ? "yes" : "no", false);
	write_key("config/video/lighting/shadows", s.shadows ? "soft" : "hard", false);
	write_key("config/video/lighting/strength", word_of(s.strength, "low", "medium", "high"), false);
	write_key("config/video/lighting/sunlight", word_of(s.sunlight, "off", "soft", "bright"), false);
	write_key("config/video/lighting/night_edges", word_of(s.night_edges, "off", "subtle", "deeper"), false);
	write_key("config/video/lighting/colour", s.colour ? "full" : "palette", false);
	const bool saved = config != nullptr && config->write_back();
	Game_window* gwin = Game_window::get_instance();
	if (!gwin) {
		return saved;
	}
	// The same test as in lighting_active: an overlay handed over for an earlier frame is taken
	// away once lighting is off.
	if (suspended != 0 || (!current.enabled && view == 0)) {
		if (Image_window8* win = gwin->get_win()) {
			win->clear_light_overlay();
		}
	}
	gwin->set_all_dirty();
	return saved;
}

bool lighting_active() {
	if (suspended != 0) {
		return false;
	}
	return settings().enabled || view != 0;
}

int debug_view() {
	return view;
}

void next_debug_view() {
	view = (view + 1) % 3;
}

const char* debug_view_name() {
	switch (view) {
	case 1:
		return "Relight: height view";
	case 2:
		return "Relight: light view";
	default:
		return "Relight: normal view";
	}
}

void suspend() {
	++suspended;
}

void resume() {
	--suspended;
}

int suspension_count() {
	return suspended;
}

float overcast_level() {
	return overcast;
}

void set_overcast_level(float level) {
	overcast = level;
}

float overcast_target(Game_window* gwin) {
	Game_clock* clock = gwin ? gwin->get_clock() : nullptr;
	if (!clock) {
		return 0;
	}
	// Fog is asked first, so fog and clouds together give 1.
	if (clock->get_fog() > 0) {
		return 1;
	}
	return clock->get_clouds() > 0 ? 0.5f : 0;
}

bool overcast_changing() {
	if (suspended != 0 || (!settings().enabled && view == 0)) {
		return false;
	}
	// Comparing floats exactly works because the fade's last step sets the level to the target
	// itself.
	return overcast_target(Game_window::get_instance()) != overcast;
}
} // namespace Relight
