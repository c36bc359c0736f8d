// The actor's own questions about where it can stand and what it can reach.
#include "actors/actor.h"
#include "actors/pathfinder_clients.h"
#include "game/gamewin.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

bool Actor::tile_is_blocked(Tile_pos& t, const Tile_pos* from, uint32_t extra_flags) {
	const Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin ? gwin->get_map() : nullptr;
	if (!map) {
		return true;
	}
	const Shape_info& info = get_info();
	const int xtiles = info.get_3d_xtiles(get_framenum());
	const int ytiles = info.get_3d_ytiles(get_framenum());
	const int height = info.get_3d_height();
	t.x = static_cast<int16_t>(wrap_tile(t.x));
	t.y = static_cast<int16_t>(wrap_tile(t.y));
	const int flags = static_cast<int>(actor_move_flags(*this) | extra_flags);
	if (xtiles == 1 && ytiles == 1) {
		const Chunk_cache& cache = map->get_chunk(t.x / c_tiles_per_chunk, t.y / c_tiles_per_chunk)->need_cache();
		int new_lift = t.z;
		if (cache.is_blocked(height, t.z, t.x % c_tiles_per_chunk, t.y % c_tiles_per_chunk, new_lift, flags, 1)) {
			return true;
		}
		t.z = static_cast<int16_t>(new_lift);
		return false;
	}
	return World_chunk::is_move_blocked(xtiles, ytiles, height, from ? *from : get_tile_pos(), t, flags, 1);
}

bool Actor::can_reach_object(Game_object* target) {
	return Fast_pathfinder_client::reachable_object(this, target, actor_move_flags(*this));
}

bool Actor::can_reach_tile(const Tile_pos& tile) {
	return Fast_pathfinder_client::reachable_tile(this, tile, actor_move_flags(*this));
}
