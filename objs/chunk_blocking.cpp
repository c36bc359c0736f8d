// Blocking tests over world positions and footprints, free spots, falling
// objects and the eggs around an object that jumped.
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "objs/egg_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>

namespace {
constexpr int free_spot_flags = move_fly | move_walk;
constexpr int gravity_flags = move_walk | move_swim;
constexpr int gravity_max_drop = 100;
// A roof lower than this lift counts as a roof over a tile.
constexpr int roof_limit = 31;

// Without a game window there is no map, and the blocking tests then answer that nothing blocks.
World_map* current_map() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_map() : nullptr;
}

Chunk_cache& cache_of_tile(World_map& map, int x, int y) {
	return map.get_chunk(x / c_tiles_per_chunk, y / c_tiles_per_chunk)->need_cache();
}

// Coordinates may run past the world's edge; they are wrapped here, so callers can loop over plain
// ranges. Callers use new_lift only when the tile is not blocked.
bool tile_blocked(World_map& map, int x, int y, int height, int lift, int& new_lift, int flags, int max_drop,
                  int max_rise) {
	x = wrap_tile(x);
	y = wrap_tile(y);
	return cache_of_tile(map, x, y)
	    .is_blocked(height, lift, x % c_tiles_per_chunk, y % c_tiles_per_chunk, new_lift, flags, max_drop, max_rise);
}

// Tile index of ring k around (x, y): from the north-west corner east
// along the north row, south down the east column, west along the south row
// and north up the west column.
void ring_tile(int x, int y, int k, int index, int& rx, int& ry) {
	// k must be at least 1 and index below 8 * k. Each side leaves its last corner to the next
	// one. Ring 1 around (5, 5) starts at (4, 4), turns at index 2 on (6, 4) and ends with index 7
	// on (4, 5).
	const int side = 2 * k;
	const int run = index / side;
	const int step = index % side;
	switch (run) {
	case 0:
		rx = x - k + step;
		ry = y - k;
		break;
	case 1:
		rx = x + k;
		ry = y - k + step;
		break;
	case 2:
		rx = x + k - step;
		ry = y + k;
		break;
	default:
		rx = x - k;
		ry = y + k - step;
		break;
	}
	rx = wrap_tile(rx);
	ry = wrap_tile(ry);
}
} // namespace

bool World_chunk::is_blocked_at(Tile_pos& tile, int height, int flags, int max_drop, int max_rise) {
	// A tile outside the world counts as free and keeps its lift. Otherwise tile.z becomes the
	// lift found, but only when the answer is false.
	if (tile.x < 0 || tile.x >= c_num_tiles || tile.y < 0 || tile.y >= c_num_tiles) {
		return false;
	}
	World_map* map = current_map();
	if (!map) {
		return false;
	}
	int new_lift;
	if (tile_blocked(*map, tile.x, tile.y, height, tile.z, new_lift, flags, max_drop, max_rise)) {
		return true;
	}
	tile.z = static_cast<int16_t>(new_lift);
	return false;
}

bool World_chunk::is_area_blocked(int height, int lift, int x, int y, int width, int depth, int& new_lift, int flags,
                                  int max_drop, int max_rise) {
	new_lift = 0;
	World_map* map = current_map();
	if (!map) {
		new_lift = lift;
		return false;
	}
	for (int row = 0; row < depth; row++) {
		for (int col = 0; col < width; col++) {
			int tile_lift;
			if (tile_blocked(*map, x + col, y + row, height, lift, tile_lift, flags, max_drop, max_rise)) {
				return true;
			}
			// The highest tile decides where the area rests: lifts 0, 2 and 1 give 2. After a
			// blocked tile the value is incomplete, and an empty area gives 0.
			new_lift = std::max(new_lift, tile_lift);
		}
	}
	return false;
}

bool World_chunk::is_move_blocked(int xtiles, int ytiles, int height, const Tile_pos& from, Tile_pos& to, int flags,
                                  int max_drop, int max_rise) {
	World_map* map = current_map();
	if (!map) {
		return false;
	}
	// The destination unwrapped to the side the move goes, so that a step
	// over the world's seam gives the same strips as any other.
	const int dx = to.x - from.x;
	const int dy = to.y - from.y;
	// A difference of half the world or more means that the short way crosses the seam. From x 1
	// to the world's last column is a move west of two tiles: tox becomes -1, and a barge 8 wide
	// enters columns -8 and -7, which tile_blocked wraps.
	const bool west_move = (dx < 0 && -dx <= c_num_tiles / 2) || (dx > 0 && dx >= c_num_tiles / 2);
	const bool south_move = (dy >= 0 && dy < c_num_tiles / 2) || (dy < 0 && -dy > c_num_tiles / 2);
	int tox = to.x;
	if (west_move && dx > 0) {
		tox -= c_num_tiles;
	} else if (!west_move && dx < 0) {
		tox += c_num_tiles;
	}
	int toy = to.y;
	if (south_move && dy < 0) {
		toy += c_num_tiles;
	} else if (!south_move && dy > 0) {
		toy -= c_num_tiles;
	}
	int col_first;
	int col_last;
	// Just the columns newly covered are tested. Without a change in x the first column lies
	// beyond the last, and the loop below does nothing.
	if (west_move) {
		col_first = tox - xtiles + 1;
		col_last = from.x - xtiles;
	} else {
		col_first = from.x + 1;
		col_last = tox;
	}
	int row_first;
	int row_last;
	int side_first;
	int side_last;
	if (south_move) {
		row_first = from.y + 1;
		row_last = toy;
		side_first = toy - ytiles + 1;
		// On a diagonal step the row strip already holds the corner, so the column strip stops one
		// short. A 3 by 3 footprint going from (10, 10) to (11, 11) tests row 11 for x 9 to 11,
		// then column 11 for y 9 and 10.
		side_last = toy != from.y ? toy - 1 : toy;
	} else {
		row_first = toy - ytiles + 1;
		row_last = from.y - ytiles;
		side_first = toy - ytiles + 2;
		side_last = toy;
	}
	bool tested = false;
	int last_lift = from.z;
	bool have_other = false;
	int other_lift = 0;
	const auto test = [&](int x, int y) {
		int new_lift;
		if (tile_blocked(*map, x, y, height, from.z, new_lift, flags, max_drop, max_rise)) {
			return true;
		}
		// The strip may mix the old lift with one other lift. From lift 0, tiles at 0, 1 and 1
		// pass, while 0, 1 and 2 block the move.
		if (new_lift != from.z) {
			if (!have_other) {
				have_other = true;
				other_lift = new_lift;
			} else if (new_lift != other_lift) {
				return true;
			}
		}
		tested = true;
		last_lift = new_lift;
		return false;
	};
	for (int y = row_first; y <= row_last; y++) {
		for (int x = tox - xtiles + 1; x <= tox; x++) {
			if (test(x, y)) {
				return true;
			}
		}
	}
	for (int x = col_first; x <= col_last; x++) {
		for (int y = side_first; y <= side_last; y++) {
			if (test(x, y)) {
				return true;
			}
		}
	}
	// The last tile tested gives the lift, and the z passed in is not used. When nothing was
	// entered, the old lift stays. A blocked move leaves the destination unchanged.
	to.z = static_cast<int16_t>(tested ? last_lift : from.z);
	return false;
}

Tile_pos World_chunk::find_free_spot(const Tile_pos& pos, int distance, int shapenum, int framenum, int max_drop,
                                     int dir, int roof) {
	const Shape_info& info = ShapeID(shapenum, framenum).get_info();
	const int height = info.get_3d_height();
	const int xs = info.get_3d_xtiles(framenum);
	const int ys = info.get_3d_ytiles(framenum);
	int new_lift;
	// The position is the footprint's south-east corner, and the asked spot is taken at once when
	// it is free; the roof is asked about only in the rings.
	if (!is_area_blocked(height, pos.z, pos.x - xs + 1, pos.y - ys + 1, xs, ys, new_lift, free_spot_flags, max_drop)) {
		return {pos.x, pos.y, new_lift};
	}
	World_map* map = current_map();
	if (!map) {
		return {-1, -1, -1};
	}
	if (dir < 0) {
		dir = Random::between(0, 7);
	}
	const int w = (dir + 1) % 8;
	for (int k = 1; k <= distance; k++) {
		const int count = 8 * k;
		// Index k * w is the ring's tile in direction dir, and the search starts k / 2 tiles
		// before it. For north w is 1, so ring 4 starts at index 2, the tile 2 west and 4 north.
		// Adding count keeps the start from going negative when w is 0.
		const int start = ((k * w - k / 2) % count + count) % count;
		for (int i = 0; i < count; i++) {
			int x;
			int y;
			ring_tile(pos.x, pos.y, k, (start + i) % count, x, y);
			if (is_area_blocked(height, pos.z, x - xs + 1, y - ys + 1, xs, ys, new_lift, free_spot_flags, max_drop)) {
				continue;
			}
			if (roof != 0) {
				World_chunk* chunk = map->get_chunk(x / c_tiles_per_chunk, y / c_tiles_per_chunk);
				const bool covered =
				    chunk->roof_above(x % c_tiles_per_chunk, y % c_tiles_per_chunk, new_lift) < roof_limit;
				// With roof 1 the spot must be covered; another value that is not 0 asks for open
				// sky.
				if (covered != (roof == 1)) {
					continue;
				}
			}
			return {x, y, new_lift};
		}
	}
	return {-1, -1, -1};
}

Tile_pos World_chunk::find_free_spot_for(const Tile_pos& pos, int distance, const Game_object& actor, int max_drop,
                                         int roof) {
	const Tile_pos at = actor.get_tile_pos();
	// The direction points from the spot toward the actor, so the rings are searched from the
	// actor's side first.
	const int dir = direction_of_delta(pos.y - at.y, at.x - pos.x);
	return find_free_spot(pos, distance, actor.get_shapenum(), actor.get_framenum(), max_drop, dir, roof);
}

void apply_gravity_in_area(const Tile_rect& rect, int lift) {
	World_map* map = current_map();
	if (!map || rect.x < 0 || rect.y < 0) {
		return;
	}
	// Objects are gathered first and moved later, because a move changes the object lists the walk
	// runs over.
	std::vector<Game_object_shared> falling;
	for_each_chunk_in(*map, rect, [&](World_chunk& chunk, const Tile_rect&) {
		chunk.walk_objects([&](Game_object* obj) {
			// Nothing lies below the ground.
			if (obj->get_lift() < lift || obj->get_lift() == 0) {
				return;
			}
			const int shape_class = obj->get_info().get_shape_class();
			if (!obj->is_movable() && shape_class != 12 && shape_class != 13) {
				return;
			}
			const Tile_rect ground = obj->ground_rect();
			if (!ground.intersects(rect)) {
				return;
			}
			int new_lift;
			// A drop of 0: only what would come to rest one lift lower.
			if (World_chunk::is_area_blocked(1, obj->get_lift() - 1, ground.x, ground.y, ground.w, ground.h, new_lift,
			                                 gravity_flags, 0) ||
			    new_lift >= obj->get_lift()) {
				return;
			}
			falling.push_back(obj->shared_from_this());
		});
	});
	for (const Game_object_shared& obj : falling) {
		const Tile_rect ground = obj->ground_rect();
		int new_lift;
		// Tested again with the full drop, since an object that fell earlier in this loop may have
		// changed what is below.
		if (World_chunk::is_area_blocked(1, obj->get_lift() - 1, ground.x, ground.y, ground.w, ground.h, new_lift,
		                                 gravity_flags, gravity_max_drop) ||
		    new_lift >= obj->get_lift()) {
			continue;
		}
		const Tile_pos t = obj->get_tile_pos();
		obj->move(t.x, t.y, new_lift);
		// What rested on the fallen object may fall now. If one 2 high drops from lift 5 to 0, its
		// load at lift 7 is found by looking from lift 2 up. The recursion ends when nothing gets
		// lower.
		apply_gravity_in_area(ground, new_lift + obj->get_info().get_3d_height());
	}
}

int find_objects_in_rect(Game_object_vector& out, const Tile_rect& rect, int shapenum, int framenum) {
	World_map* map = current_map();
	if (!map) {
		return 0;
	}
	// Results are appended to what the caller already has, and only the new ones are counted. An
	// object counts by its own tile, not by its footprint.
	const size_t before = out.size();
	for_each_chunk_in(*map, rect, [&](World_chunk& chunk, const Tile_rect& part) {
		chunk.walk_objects([&](Game_object* obj) {
			if (obj->get_shapenum() == shapenum && obj->get_framenum() == framenum && obj->get_tx() >= part.x &&
			    obj->get_tx() < part.x + part.w && obj->get_ty() >= part.y && obj->get_ty() < part.y + part.h) {
				out.push_back(obj);
			}
		});
	});
	return static_cast<int>(out.size() - before);
}

void activate_nearby_eggs(Game_object* obj, int x, int y, int lift, int old_x, int old_y) {
	static bool running = false;
	// Hatching can move objects and so lead back here; such inner calls do nothing. The guard
	// below resets the flag on leaving, by whatever way.
	if (running) {
		return;
	}
	World_map* map = current_map();
	if (!map || x < 32 || y < 32) {
		return;
	}
	struct Running {
		Running() { running = true; }
		~Running() { running = false; }
	} guard;
	std::vector<std::shared_ptr<Egg_object>> hatching;
	// Covers the chunks touched by 32 tiles before and 31 after the position: x 100 gives chunks 4
	// to 8. Positions below 32 were turned away, so only the far edge needs the wrap.
	for (int cy = (y - 32) / c_tiles_per_chunk; cy <= (y + 31) / c_tiles_per_chunk; cy++) {
		for (int cx = (x - 32) / c_tiles_per_chunk; cx <= (x + 31) / c_tiles_per_chunk; cx++) {
			World_chunk* chunk = map->get_chunk(wrap_chunk(cx), wrap_chunk(cy));
			chunk->need_cache();
			chunk->walk_objects([&](Game_object* candidate) {
				Egg_object* egg = candidate->to_egg();
				if (!egg || egg->get_type() == Egg_object::egg_jukebox || egg->get_type() == Egg_object::egg_teleport) {
					return;
				}
				if (egg->triggers_for(obj, x, y, lift, old_x, old_y)) {
					// The pointer shares ownership of the egg, which keeps it valid even if an
					// earlier egg in the list removes it from the world.
					hatching.emplace_back(egg->shared_from_this(), egg);
				}
			});
		}
	}
	// Hatching runs game code: only after every walk has ended.
	for (const auto& egg : hatching) {
		egg->hatch(obj, false);
	}
}
