#include "gamemgr/sigame.h"

#include "game/gamewin.h"
#include "gamemgr/game_fonts.h"
#include "gamemgr/game_tables.h"

SI_Game::SI_Game() {
	if (!read_game_config()) {
		add_builtin_shapes(*this, SERPENT_ISLE);
		add_builtin_resources(*this, SERPENT_ISLE);
	}
	register_game_fonts(SERPENT_ISLE);
	// A development game built on Serpent Isle's layout has its own map.
	if (game_type == SERPENT_ISLE && game_window != nullptr && game_window->current_map_patches() != nullptr) {
		add_map_patches(*game_window->current_map_patches(), SERPENT_ISLE);
	}
}

std::vector<int> SI_Game::get_end_text_ids() const {
	return {383, 384, 385, 386, 387, 388, 389, 390, 391};
}
