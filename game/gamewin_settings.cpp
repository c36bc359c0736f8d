// The game window's own settings, the program's window, and emptying the
// live game between loads.
#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "actors/script_schedule_names.h"
#include "conf/config_store.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/owned_shape_library.h"
#include "game/settings_write_hold.h"
#include "game/world_reload.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "schedules/combat_pause.h"
#include "schedules/combat_schedule.h"
#include "shapes/game_singletons.h"
#include "tools/cheat.h"
#include "usecode/usecode_script.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

// Turns the configuration into the window's settings, empties the live game before a load, and
// clears or shows the whole screen. The constructor ends with read_settings, whose helpers read a
// text, interpret it and put it back in the config tree; the tree is then written to the file in
// one go unless a Settings_write_hold is alive. Three of the settings live in the globals here,
// not in the window. clear_game_state leaves the maps standing but emptied, with map 0 current,
// ready for reload_after_restore to read the saved state and set the game up again.
bool show_shields = true;
bool minimap_enabled = true;
bool minimap_large = false;

namespace {
// Each setting is read as text with its default, interpreted, and put back
// into the tree (not the file) in the form the table gives.
std::string read_text(const char* key, const char* default_value) {
	std::string text;
	// config is not tested here; read_settings returns before using these helpers when there is
	// none.
	config->get_string(key, text, default_value);
	return text;
}

void put_text(const char* key, const std::string& text) {
	// The false keeps this change out of the file for now, so a long run of settings costs one
	// write.
	config->set_string_for_key(key, text, false);
}

// True only for the exact text; written back as read.
bool exact_flag(const char* key, const char* default_value, const char* wanted) {
	// A text that differs only in case does not match: "YES" for "yes" gives false and still stays
	// in the tree as "YES".
	const std::string text = read_text(key, default_value);
	put_text(key, text);
	return text == wanted;
}

// Written back as "yes" or "no" for the value taken.
void put_yes_no(const char* key, bool on) {
	put_text(key, on ? "yes" : "no");
}

bool yes_flag(const char* key, const char* default_value) {
	// Any other text counts as off and is replaced: "maybe" becomes "no".
	const bool on = read_text(key, default_value) == "yes";
	put_yes_no(key, on);
	return on;
}

// False only for "no".
bool not_no_flag(const char* key, const char* default_value) {
	// The opposite leaning to yes_flag: here "maybe" becomes "yes".
	const bool on = read_text(key, default_value) != "no";
	put_yes_no(key, on);
	return on;
}

// The ranges of the numbers: the display and engine dialogs' own choices
// (18 text backgrounds from -1, difficulty -3 to 3, scrolling 0 to 100
// percent); a step delta past the world's 3072 tiles would walk round it.
constexpr int lowest_text_background = -1;
constexpr int highest_text_background = 16;
constexpr int lowest_difficulty = -3;
constexpr int highest_difficulty = 3;
constexpr int highest_scroll_percent = 100;
constexpr int highest_step_tile_delta = 3072;

int read_number(const char* key, int default_value, int low, int high) {
	return config->get_int_in_range(key, default_value, low, high);
}

// A text from the list gives its index; any other is replaced by the
// fallback (which is in the list) and gives the fallback's index.
int choice(const char* key, const char* default_value, std::initializer_list<std::pair<const char*, int>> names,
           const char* fallback) {
	std::string text = read_text(key, default_value);
	// -1 marks a text not found, so the numbers in a list must be 0 or more.
	int value = -1;
	for (const auto& [name, number] : names) {
		if (text == name) {
			value = number;
		}
	}
	// The fallback is not the default. A missing dpad_location takes "no" and gives 0, but an
	// unknown text such as "centre" is replaced by "right" and gives 2. A fallback outside the
	// list would let -1 out to the caller.
	if (value < 0) {
		text = fallback;
		for (const auto& [name, number] : names) {
			if (text == name) {
				value = number;
			}
		}
	}
	put_text(key, text);
	return value;
}
} // namespace

// Image_window8 takes fullscreen after the scale, while this constructor takes it before the game
// size. Bool and int convert silently, so a mix-up in the order would still compile.
Game_window::Game_window(int window_width, int window_height, bool fullscreen, int game_width, int game_height,
                         int scale, int scaler, int fill_mode, int fill_scaler)
    : Game_window(std::make_unique<Image_window8>(window_width, window_height, game_width, game_height, scale,
                                                  fullscreen, scaler, fill_mode, fill_scaler)) {
	// The program's window holds the game's shapes (a library made before
	// it, as tools and tests make theirs, stays in use).
	make_shape_library_for(this);
	win->set_title("Orvan Ultima VII Engine");
	Game_singletons::set_singletons(this);
	read_settings();
}

namespace {
// A count and not a flag, so that holds can overlap: with two alive, the end of one still leaves
// the file unwritten.
int settings_write_holds = 0;
} // namespace

Settings_write_hold::Settings_write_hold() {
	++settings_write_holds;
}

Settings_write_hold::~Settings_write_hold() {
	--settings_write_holds;
}

bool Settings_write_hold::held() {
	return settings_write_holds > 0;
}

// Without a configuration the fields keep the values they have.
void Game_window::read_settings() {
	if (config == nullptr) {
		return;
	}
	text_background =
	    read_number("config/gameplay/textbackground", -1, lowest_text_background, highest_text_background);
	mouse3rd = exact_flag("config/gameplay/mouse3rd", "no", "yes");
	fastmouse = exact_flag("config/gameplay/fastmouse", "no", "yes");
	double_click_closes_gumps = exact_flag("config/gameplay/double_click_closes_gumps", "no", "yes");
	combat_difficulty =
	    read_number("config/gameplay/combat/difficulty", 0, lowest_difficulty, highest_difficulty);
	// read_number puts nothing back itself, so the value in force is stored here.
	config->set_int("config/gameplay/combat/difficulty", combat_difficulty, false);
	charm_hard = exact_flag("config/gameplay/combat/charmDifficulty", "normal", "hard");
	// Only "keypause" gives 1; any other text counts as 0 and stays as it was written.
	combat_mode = exact_flag("config/gameplay/combat/mode", "original", "keypause") ? 1 : 0;
	show_hits = exact_flag("config/gameplay/combat/show_hits", "no", "yes");
	show_health_bars = exact_flag("config/gameplay/combat/health_bars", "no", "yes");
	show_shields = exact_flag("config/gameplay/show_shields", "yes", "yes");
	minimap_enabled = exact_flag("config/gameplay/minimap", "yes", "yes");
	minimap_large = exact_flag("config/gameplay/minimap_size", "small", "large");
	// Read by the pause; only put in the file here.
	exact_flag("config/audio/disablepause", "no", "yes");
	step_tile_delta = read_number("config/gameplay/step_tile_delta", 8, 1, highest_step_tile_delta);
	config->set_int("config/gameplay/step_tile_delta", step_tile_delta, false);
	{
		const std::string text = read_text("config/gameplay/allow_right_pathfind", "double");
		put_text("config/gameplay/allow_right_pathfind", text);
		// Any text but "no" and "single" counts as 2, the double click, yet the text itself is
		// kept.
		allow_right_pathfind = text == "no" ? 0 : text == "single" ? 1 : 2;
	}
	formation = not_no_flag("config/gameplay/formation", "yes");
	smooth_scrolling = read_number("config/gameplay/smooth_scrolling", 0, 0, highest_scroll_percent);
	config->set_int("config/gameplay/smooth_scrolling", smooth_scrolling, false);
	smooth_walking = not_no_flag("config/gameplay/smooth_walking", "yes");
	alternate_drop = yes_flag("config/gameplay/alternate_drop", "no");
	allow_autonotes = yes_flag("config/gameplay/allow_autonotes", "no");
	enhancements = yes_flag("config/gameplay/enhancements", "yes");
	// The same value is kept a second time outside the field; the two have to change together.
	gameplay_enhancements = enhancements;
	scroll_with_mouse = yes_flag("config/gameplay/scroll_with_mouse", "yes");
	item_menu = yes_flag("config/touch/item_menu", "no");
	dpad_location = choice("config/touch/dpad_location", "no", {{"no", 0}, {"left", 1}, {"right", 2}}, "right");
	touch_pathfind = yes_flag("config/touch/touch_pathfind", "no");
	shortcut_bar_mode = static_cast<uint8_t>(choice("config/shortcutbar/use_shortcutbar", "no",
	                                                {{"no", 0}, {"translucent", 1}, {"yes", 2}}, "translucent"));
	// "no" is 7 because 0 is already a colour, black. Code testing this for "off" must compare
	// with 7, not with zero.
	outline_colour = choice("config/shortcutbar/use_outline_color", "no",
	                        {{"no", 7},
	                         {"black", 0},
	                         {"green", 1},
	                         {"white", 2},
	                         {"yellow", 3},
	                         {"blue", 4},
	                         {"red", 5},
	                         {"purple", 6}},
	                        "black");
	hide_missing_items = not_no_flag("config/shortcutbar/hide_missing_items", "yes");
	// While a hold is alive the changes stay in the tree, and this call leaves the file alone.
	if (!Settings_write_hold::held()) {
		config->write_back();
	}
	extended_intro = yes_flag("config/gameplay/extended_intro", "yes");
}

// Ends the running world so that another can be read in. With restore_map_editing false, map
// editing stays off afterwards even if it was on.
void Game_window::clear_game_state(bool restore_map_editing) {
	// Comes first, so that whoever keeps something of the old world is told while its objects
	// still exist.
	advance_world_generation();
	const bool was_editing = cheat.map_edit_mode;
	if (was_editing) {
		cheat.map_edit_mode = false;
	}
	resume_combat_if_paused();
	tqueue->clear();
	Monster_actor::clear_monster_list();
	// An empty dirty rectangle, so no repaint is left over from the old world.
	dirty.w = 0;
	Usecode_script::clear_all();
	// Only unused NPCs go here; the others stay in the list until the maps have been emptied.
	for (auto& npc : npcs) {
		if (npc && npc->is_unused()) {
			npc.reset();
		}
	}
	for (const auto& each : maps) {
		if (each) {
			each->clear();
		}
	}
	// The later steps of a load count on a current map, so failing to get map 0 is fatal.
	World_map* first = get_or_create_map(0);
	if (first == nullptr) {
		abort_with_fatal_error("Map %d doesn't exist", 0);
	}
	map = first;
	saved_schedule = -1;
	// The plain pointers to actors are cleared before npcs.clear() drops the actors, so none is
	// left pointing at a dead one. ensure_main_actor also depends on this null: with a main actor
	// present it returns without reading the NPCs.
	main_actor = nullptr;
	controlled_actor = nullptr;
	guest_actors.clear();
	pending_chunk_cleanups.clear();
	camera_actor = nullptr;
	first_block_npc_count = 0;
	// No chunk has the number -1, so this stands for no place at all.
	theft_cx = -1;
	theft_cy = -1;
	combat = false;
	npcs.clear();
	moving_barge = nullptr;
	last_barge = nullptr;
	ambient_light = false;
	infravision = 0;
	special_light = 0;
	// Taking an effect changes the list, so the loop asks for the front anew each time and does
	// not hold an iterator. It ends only because take_effect shortens the list.
	while (!effects->get_effects().empty()) {
		effects->take_effect(effects->get_effects().front().get());
	}
	effects->remove_texts();
	clear_script_schedule_names();
	Notebook_gump::clear_notes();
	// Put back last, so that all the clearing above runs with editing off.
	if (was_editing && restore_map_editing) {
		cheat.map_edit_mode = true;
	}
}

// With show false the black stays in the buffer until something else shows it, as
// show_loading_picture wants before it opens its scene.
void Game_window::clear_screen(bool show) {
	if (!win) {
		return;
	}
	win->clear_light_overlay();
	Image_buffer8* ib = win->get_ib8();
	int x = -ib->get_offset_x();
	int y = -ib->get_offset_y();
	int w = ib->get_width();
	int h = ib->get_height();
	win->adjust_paint_area(&x, &y, &w, &h);
	ib->fill8_rect(0, ib->get_width(), ib->get_height(), -ib->get_offset_x(), -ib->get_offset_y());
	win->restore_paint_area();
	if (show) {
		win->show(-ib->get_offset_x(), -ib->get_offset_y(), ib->get_width(), ib->get_height());
		shown_frames++;
		// What is in the buffer is now on the screen, so nothing painted is left to show.
		painted = false;
	}
}

// Without a window the frame is still counted and painted still cleared, unlike in clear_screen,
// which then does nothing.
void Game_window::present_all() {
	if (win) {
		const Image_buffer8* ib = win->get_ib8();
		win->show(-ib->get_offset_x(), -ib->get_offset_y(), ib->get_width(), ib->get_height());
	}
	shown_frames++;
	painted = false;
}
