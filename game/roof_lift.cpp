/*
 * Tells whether an object stands under a roof lower than a given lift; a position off the map or
 * without a chunk has none.
 */
#include "game/gamewin.h"

#include "objs/chunks.h"
#include "world/world_map.h"

bool Game_window::roof_below(const Game_object* obj, int lift) const {
	const Tile_pos t = obj->get_tile_pos();
	if (t.x < 0 || t.x >= c_num_tiles || t.y < 0 || t.y >= c_num_tiles || !map) {
		return false;
	}
	World_chunk* chunk = map->get_chunk(t.x / c_tiles_per_chunk, t.y / c_tiles_per_chunk);
	if (!chunk) {
		return false;
	}
	// A result of 255 stands for no roof.
	const int roof = chunk->roof_above(t.x % c_tiles_per_chunk, t.y % c_tiles_per_chunk, t.z);
	return roof != 255 && roof < lift;
}
