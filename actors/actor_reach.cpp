// The actor's own questions about where it can stand and what it can reach.
#include "actors/actor.h"
#include "actors/pathfinder_clients.h"
#include "game/gamewin.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

namespace {
// Flyers and actors that keep their lift (movement kinds 0x10 and 0x08) take
// a ledge of up to this many lifts in one step, as the player's steering
// lets them; a whole storey (five lifts) stays a wall. Walkers climb one.
constexpr uint32_t lift_free_kinds = 0x18;
constexpr int lift_free_rise = 4;
} // namespace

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
	const uint32_t kinds = actor_move_flags(*this);
	const int flags = static_cast<int>(kinds | extra_flags);
	const int max_rise = (kinds & lift_free_kinds) != 0 ? lift_free_rise : -1;
	if (xtiles == 1 && ytiles == 1) {
		const Chunk_cache& cache = map->get_chunk(t.x / c_tiles_per_chunk, t.y / c_tiles_per_chunk)->need_cache();
		int new_lift = t.z;
		if (cache.is_blocked(height, t.z, t.x % c_tiles_per_chunk, t.y % c_tiles_per_chunk, new_lift, flags, 1,
		                     max_rise)) {
			return true;
		}
		t.z = static_cast<int16_t>(new_lift);
		return false;
	}
	return World_chunk::is_move_blocked(xtiles, ytiles, height, from ? *from : get_tile_pos(), t, flags, 1,
	                                   max_rise);
}

bool Actor::can_reach_object(Game_object* target) {
	return Fast_pathfinder_client::reachable_object(this, target, actor_move_flags(*this));
}

bool Actor::can_reach_tile(const Tile_pos& tile) {
	return Fast_pathfinder_client::reachable_tile(this, tile, actor_move_flags(*this));
}
