/*
 * Copies a game's resource and shape tables into a settings store bound to a side file, writes
 * that out and renames it over orvangame.xml; when either step fails, one line goes to standard
 * error.
 */
#include "gamemgr/game_xml.h"

#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "gamemgr/game.h"

#include <filesystem>
#include <iostream>

void write_game_xml(Game* game) {
	if (game == nullptr) {
		game = current_game;
	}
	if (game == nullptr) {
		return;
	}
	const std::string path = Path_aliases::expand_path("<PATCH>/orvangame.xml");
	make_directory(Path_aliases::expand_path("<PATCH>").c_str(), 0755, true);
	// Written whole beside the old file first, which a failed write keeps.
	const std::string fresh = path + ".new";
	std::error_code ec;
	// A side file left by an earlier run would be read in by read_file below and mix its old keys
	// with the new ones.
	std::filesystem::remove(fresh, ec);
	Config_store xml("Game_config");
	xml.read_file(fresh);
	for (const auto& [name, res] : game->get_resource_table()) {
		const std::string key = "Game_config/resources/" + name;
		// Empty strings and zero numbers are skipped, so a resource with both leaves no key.
		if (!res.str.empty()) {
			xml.set_string_for_key(key, res.str, false);
		}
		if (res.num != 0) {
			xml.set_int_for_key(key + "/num", res.num, false);
		}
	}
	for (const auto& [name, num] : game->get_shape_table()) {
		xml.set_int_for_key("Game_config/shapes/" + name, num, false);
	}
	xml.write_back();
	// Only a complete new file replaces the old one.
	if (xml.is_bound_to_file() && std::filesystem::is_regular_file(fresh, ec)) {
		std::filesystem::rename(fresh, path, ec);
		if (!ec) {
			return;
		}
		std::filesystem::remove(fresh, ec);
	}
	std::cerr << "Could not write '" << path << "'" << std::endl;
}
