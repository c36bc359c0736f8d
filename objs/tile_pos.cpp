/*
 * Measures distances and overlaps on a world that wraps at 3072 tiles, and looks up roofs in the
 * current map's chunks.
 */
#include "objs/tile_pos.h"

#include "game/gamewin.h"
#include "objs/chunks.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>

int Tile_pos::distance(const Tile_pos& other) const {
	// Only x and y wrap; lifts differ by plain subtraction.
	return std::max({std::abs(z - other.z), axis_distance(x, other.x), axis_distance(y, other.y)});
}

int Tile_pos::distance_2d(const Tile_pos& other) const {
	return std::max(axis_distance(x, other.x), axis_distance(y, other.y));
}

namespace {
// Whether t lies in the run of len tiles from start, the run wrapping at 3072.
bool in_wrapped_run(int t, int start, int len) {
	if (len <= 0) {
		return false;
	}
	// With start 3070 and len 4, tile 1 gives wrap_tile(-3069) = 3, which is below 4 and so
	// inside.
	return wrap_tile(t - start) < std::min(len, c_num_tiles);
}

// Whether two wrapped runs share a tile.
bool runs_meet(int a, int alen, int b, int blen) {
	// Two non-empty runs overlap exactly when one of them contains the other's first tile.
	return in_wrapped_run(b, a, alen) || in_wrapped_run(a, b, blen);
}
} // namespace

bool Tile_rect::has_world_point(int tx, int ty) const {
	return in_wrapped_run(tx, x, w) && in_wrapped_run(ty, y, h);
}

bool Tile_rect::intersects(const Tile_rect& other) const {
	return runs_meet(x, w, other.x, other.w) && runs_meet(y, h, other.y, other.h);
}

bool Tile_pos::has_roof_above() const {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_map() == nullptr || x < 0 || y < 0 || x >= c_num_tiles || y >= c_num_tiles) {
		return false;
	}
	World_chunk* chunk = gwin->get_map()->get_chunk(x / c_tiles_per_chunk, y / c_tiles_per_chunk);
	// A result of 255 counts as no roof.
	return chunk != nullptr && chunk->roof_above(x % c_tiles_per_chunk, y % c_tiles_per_chunk, z) != 255;
}
