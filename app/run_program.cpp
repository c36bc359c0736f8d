/*
 * Drives one run of the program from configuration to shut-down. Settings are read and old keys
 * converted first, then the path aliases are set, the archives checked and Init run; each stage
 * reads what the earlier ones left in the global config and option values. The main loop then
 * repeats until quit_state asks for something other than a reload. The pointer object is released
 * before the globals are freed, because it lies on the game window.
 */
#include "app/run_program.h"

#include "app/crash_handler.h"
#include "app/engine_archives.h"
#include "app/keybinder.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/program_init.h"
#include "app/program_options.h"
#include "app/version_info.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "files/program_folders.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/game_xml.h"
#include "input/game_controller.h"
#include "shapes/font_map.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <iostream>
#include <memory>
#include <string>

int32_t quit_state = 0;
bool combat_trace_flag = false;
int32_t save_compression_level = 1;

namespace {
void reset_video_settings() {
	config->set_int("config/video/display/width", 1024, false);
	config->set_int("config/video/display/height", 768, false);
	config->set_int("config/video/game/width", 320, false);
	config->set_int("config/video/game/height", 200, false);
	config->set_int("config/video/scale", 2, false);
	config->set_string("config/video/scale_method", "point", false);
	config->set_string("config/video/fill_mode", "fit", false);
	config->set_string("config/video/fill_scaler", "point", false);
	config->set_string("config/video/share_video_settings", "yes", false);
	config->set_string("config/video/fullscreen", "no", false);
	config->write_back();
}

// "no" for the old double-right-click move meant no right-click path finding.
void retire_double_right_move() {
	// A key that is absent ends the work, so later starts skip it once the key has been removed.
	// Old values other than "no" are dropped without touching the newer setting.
	const std::string old_key = "config/gameplay/allow_double_right_move";
	if (!config->has_key(old_key)) {
		return;
	}
	std::string old_value;
	config->get_string(old_key, old_value, "yes");
	if (old_value == "no") {
		std::string pathfind;
		// The "no" here is the default for a missing key. A value already stored under the newer
		// key is read and stored again unchanged, so it wins over the old one.
		config->get_string("config/gameplay/allow_right_pathfind", pathfind, "no");
		config->set_string_value("config/gameplay/allow_right_pathfind", pathfind, false);
	}
	config->remove_key(old_key, false);
}

// The Black Gate path of old configurations becomes a configured game.
void move_old_game_path() {
	// Acts when no game is configured yet and the old key exists. A configuration with at least
	// one game keeps its own entries, and its old key stays where it is.
	if (!config->list_child_keys("config/disk/game").empty() || !config->has_key("config/disk/u7path")) {
		return;
	}
	std::string path;
	config->get_string("config/disk/u7path", path, "./blackgate");
	config->remove_key("config/disk/u7path", false);
	config->set_string_value("config/disk/game/blackgate/path", path, true);
}

void read_save_compression_level() {
	// The variable is its own default, so a missing key leaves the 1 it started with. A value such
	// as 7 falls outside 0 to 2 and becomes 1, and the result is stored again.
	config->get_int("config/disk/save_compression_level", save_compression_level, save_compression_level);
	if (save_compression_level < 0 || save_compression_level > 2) {
		save_compression_level = 1;
	}
	config->set_int("config/disk/save_compression_level", save_compression_level, false);
}

void shut_down() {
	close_controllers();
	delete Game_window::get_instance();
	Audio::shut_down();
	// The binder is held through this one pointer (replace_keybinder makes
	// it), so the shut-down frees it here.
	delete keybinder;
	keybinder = nullptr;
	delete config;
	config = nullptr;
	Message_table::clear();
	Font_registry::clear();
	delete current_game;
	current_game = nullptr;
	editor_server_close();
}
} // namespace

void run_game_loop(const std::function<void()>& pass, const std::function<void()>& reload) {
	do {
		// The state goes back to 0 before each round, so a 2 is used up by one reload. If a pass
		// sets 2, the reload runs while it is still 2 and passes start again; if the reload itself
		// sets 1, the loop ends without another pass.
		quit_state = 0;
		while (quit_state == 0) {
			pass();
		}
		if (quit_state != 2) {
			break;
		}
		if (Pointer_cursor* pointer = Pointer_cursor::current()) {
			pointer->hide();
		}
		reload();
	} while (quit_state == 2);
}

int run_program(const char* program_path) {
	print_product_title(std::cout);
	print_version_info(std::cout);
	install_font_text_mapper();

	config = new Config_store("config");
	if (!option_config_file.empty()) {
		config->read_file(option_config_file);
	} else {
		config->read_config_file("orvan.cfg");
	}
	install_crash_handler();
	// Comes after the configuration was read, so the defaults replace what the file held.
	if (option_reset_video) {
		reset_video_settings();
	}
	retire_double_right_move();

	std::string data_path;
	config->get_string("config/disk/data_path", data_path, "data");
	find_data_directory(data_path, program_path);
	std::string music_path;
	// The default is expanded from <DATA>, so the data folder has to be looked for before this.
	config->get_string("config/disk/music_path", music_path, Path_aliases::expand_path("<DATA>/music"));
	Path_aliases::set_alias("<MUSIC>", music_path);
	Path_aliases::set_alias("<STATIC>", "static");
	Path_aliases::set_alias("<GAMEDAT>", "gamedat");
	Path_aliases::set_alias("<PATCH>", "patch");
	Path_aliases::set_alias("<SAVEGAME>", ".");
	Path_aliases::set_alias("<MODS>", "mods");
	std::cout << "Orvan path settings:" << std::endl
	          << "Data          : " << Path_aliases::expand_path("<DATA>") << std::endl
	          << "Digital music : " << Path_aliases::expand_path("<MUSIC>") << std::endl
	          << std::endl;

	bool no_crc = false;
	config->get_bool("config/disk/no_crc", no_crc, false);
	// Either source is enough to set it: a false in the configuration does not undo the command
	// line.
	option_nocrc = option_nocrc || no_crc;
	if (!check_engine_archives(option_nocrc)) {
		return 1;
	}

	move_old_game_path();
	config->get_bool("config/debug/trace/combat", combat_trace_flag, false);
	read_save_compression_level();

	cheat.load_settings();
	init_program();
	cheat.init();
	// Compares the two instead of testing the option, so the call is also made when map editing is
	// already on and the option was not given.
	if (cheat.map_edit_mode != option_edit) {
		cheat.launch_map_editor();
	}
	if (option_write_xml) {
		write_game_xml();
	}

	// The game's pointer, while there is a game window to show it on.
	std::unique_ptr<Pointer_cursor> pointer;
	if (Game_window* gwin = Game_window::get_instance()) {
		pointer = std::make_unique<Pointer_cursor>(gwin);
		if (pointer->get_shape() != 0) {
			pointer->set_shape(0);
		}
	}

	run_game_loop([] { main_loop_pass(true); },
	              [] {
		              // The window is looked up at each reload instead of being captured.
		              if (Game_window* gwin = Game_window::get_instance()) {
			              gwin->reload_after_restore();
		              }
	              });

	// The pointer's layer goes with the window it lies on.
	pointer.reset();
	shut_down();
	return 0;
}
