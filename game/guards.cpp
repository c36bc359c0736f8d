// Guards and witnesses of crimes against the town.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "gamemgr/game.h"

namespace {
struct Guard_area {
	int x0, x1, y0, y1, shape;
};
constexpr Guard_area serpent_isle_guards[] = {
        {2054, 2589, 1698, 2386, 259},
        {895, 1172, 1604, 1959, 381},
        {670, 1134, 2430, 2799, 228},
};
constexpr int black_gate_guard = 946;
} // namespace

int Game_window::guard_shape_for_avatar_area() const {
	if (game_type != SERPENT_ISLE) {
		return black_gate_guard;
	}
	if (main_actor == nullptr) {
		return -1;
	}
	const Tile_pos at = main_actor->get_tile_pos();
	for (const Guard_area& area : serpent_isle_guards) {
		if (at.x >= area.x0 && at.x <= area.x1 && at.y >= area.y0 && at.y <= area.y1) {
			return area.shape;
		}
	}
	return -1;
}

// Nobody watches yet: the search for witnesses comes with the guards.
Actor* Game_window::find_witness(Actor*& second, int, Actor*) {
	second = nullptr;
	return nullptr;
}

// No guard walks in yet, and nobody joins: the attack comes with the guards.
void Game_window::start_attack_on_avatar(int, int) {}
