// Writes the development game: the synthetic Black Gate game in FOLDER and
// an orvan.cfg there that names it, with the engine data of this build, so
// that the program can be started on a game without the original data;
// with --quest, the game holds its small quest (a miller, a cellar, a chest,
// a wolf and a book):
//   make_dev_game [--quest] FOLDER
//   lanterfel -c FOLDER/orvan.cfg --bg --skip-intro
#include "engine_data_paths.h"
#include "gamemgr/game.h"
#include "support/dev_game_art.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
	const bool quest = argc == 3 && std::string(argv[1]) == "--quest";
	if ((argc != 2 && !quest) || argv[argc - 1][0] == '\0') {
		std::cerr << "Usage: make_dev_game [--quest] FOLDER" << std::endl;
		return 1;
	}
	try {
		const std::filesystem::path folder = argv[argc - 1];
		// A game played before keeps no gamedat of an older build.
		std::filesystem::remove_all(folder / "gamedat");
		test_support::write_dev_game(folder, Engine_data::built_data_dir,
		                             quest ? test_support::Dev_game_content::quest
		                                   : test_support::Dev_game_content::plain);
		std::cout << "The development game is in " << std::filesystem::absolute(folder).string() << std::endl;
	} catch (const std::exception& e) {
		std::cerr << "make_dev_game: " << e.what() << std::endl;
		return 1;
	}
	return 0;
}
