// The gamedat directory of a new or continued game, and reloading the live
// game from it.
#include "app/main_loop.h"
#include "app/version_info.h"
#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/game_identity.h"
#include "gumps/gump_handler.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>


namespace {
// The identity is the text up to the first line end or Ctrl-Z of at most
// 256 bytes.
bool read_gamedat_identity(std::string& identity) {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, "<GAMEDAT>/identity");
	} catch (const file_open_exception&) {
		return false;
	}
	char buffer[256];
	in->read(buffer, sizeof buffer);
	const auto got = static_cast<size_t>(std::max<std::streamsize>(in->gcount(), 0));
	size_t end = 0;
	while (end < got && buffer[end] != '\n' && buffer[end] != '\r' && buffer[end] != 26) {
		++end;
	}
	identity.assign(buffer, end);
	return true;
}
} // namespace

bool Game_window::init_gamedat(bool create) {
	if (create) {
		std::cout << "Creating 'gamedat' files." << std::endl;
		std::string source = "<PATCH>/initgame.dat";
		if (!Path_aliases::is_defined("<PATCH>") || !file_exists(source)) {
			original_gamedat = true;
			source = "<STATIC>/initgame.dat";
		}
		restore_gamedat(source);
		if (game_is_editing && !file_exists("<GAMEDAT>/identity")) {
			try {
				std::unique_ptr<std::ostream> out;
				open_ostream(out, "<GAMEDAT>/identity");
				*out << game_config_name << '\n';
			} catch (const file_open_exception&) {
				return false;
			}
		}
		try {
			std::unique_ptr<std::ostream> out;
			open_ostream(out, "<GAMEDAT>/newgame.ver");
			print_product_title(*out);
			print_version_info(*out);
		} catch (const file_open_exception&) {
		}
		read_slot_titles();
		return true;
	}
	if ((file_exists("<GAMEDAT>/u7nbuf.dat") || !file_exists("<GAMEDAT>/npc.dat")) && !game_is_editing) {
		return false;
	}
	std::string identity;
	if (!read_gamedat_identity(identity)) {
		return false;
	}
	std::cout << "Gamedat identity " << identity << std::endl;
	if (identity != read_game_identity("<STATIC>/initgame.dat", game_config_name)) {
		return false;
	}
	read_slot_titles();
	return true;
}

void Game_window::setup_game(bool map_editing) {
	get_or_create_map(0);
	if (Path_aliases::is_defined("<PATCH>")) {
		for (int n = 1; n <= 255; ++n) {
			if (file_exists(mapped_file_path("<PATCH>/u7map", n))) {
				get_or_create_map(n);
			}
		}
	}
	main_loop_ticks = static_cast<uint32_t>(Ticks::now_ms());
	int32_t fps = 5;
	if (config != nullptr) {
		config->get_int("config/video/fps", fps, 5);
	}
	set_fps(fps);
	hide_loading_screen();
	time_stop = map_editing ? -1 : 0;
	painted = true;
	set_all_dirty();
	gump_handler->close_all_gumps();
}

void Game_window::reload_after_restore() {
	show_loading_screen();
	clear_game_state(true);
	read_gamewin_dat();
	setup_game(cheat.map_edit_mode);
}

void Game_window::new_game_reload() {
	init_gamedat(true);
	reload_after_restore();
}
