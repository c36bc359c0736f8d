#include "gamemgr/start_menu.h"

#include "gamemgr/modmgr.h"

Start_menu::Start_menu(Game_window*, Game_list* list) : games(list) {}

ModManager* Start_menu::run() {
	if (games == nullptr) {
		return nullptr;
	}
	for (ModManager& game : games->get_game_list()) {
		if (game.is_data_found()) {
			return &game;
		}
	}
	return nullptr;
}
