/*
 * Builds Black Gate's front end: shape and resource names come from a game configuration when one
 * is read, otherwise from the built-in tables, and fonts and patches for the current map are then
 * added.
 */
#include "gamemgr/bggame.h"

#include "game/gamewin.h"
#include "gamemgr/game_fonts.h"
#include "gamemgr/game_tables.h"
#include "shapes/vga_file.h"

BG_Game::BG_Game()
    : end_shapes(std::make_unique<Vga_file>(File_spec("<STATIC>/endshape.flx"), File_spec("<PATCH>/endshape.flx"))) {
	if (!read_game_config()) {
		add_builtin_shapes(*this, BLACK_GATE);
		add_builtin_resources(*this, BLACK_GATE);
	}
	register_game_fonts(BLACK_GATE);
	if (game_window != nullptr && game_window->current_map_patches() != nullptr) {
		add_map_patches(*game_window->current_map_patches(), BLACK_GATE);
	}
}

BG_Game::~BG_Game() {
	end_shapes.reset();
}

std::vector<int> BG_Game::get_end_text_ids() const {
	return {322, 323, 324, 325, 326, 327, 328, 329, 330};
}
