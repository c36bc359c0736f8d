// Where objects are, what they cover, and how far and which way apart.
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/directions.h"
#include "objs/game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Size in tiles for the object's current frame. The object's own tile is the corner with the
// highest x and y, so the footprint reaches back from it towards lower numbers.
struct Footprint {
	int xs;
	int ys;
	int height;
};

Footprint footprint_of(const Game_object& obj) {
	const Shape_info& info = obj.get_info();
	const int frame = obj.get_framenum();
	return {info.get_3d_xtiles(frame), info.get_3d_ytiles(frame), info.get_3d_height()};
}

// A gap folded to its size the short way round.
int fold_gap(int g) {
	// Wrapping first makes negative gaps usable: -3 becomes c_num_tiles - 3 and then folds to 3.
	const int v = wrap_tile(g);
	return v >= c_num_tiles / 2 ? c_num_tiles - v : v;
}

// A difference folded once into -1535 .. 1535.
int fold_once(int d) {
	if (d > c_num_tiles / 2 - 1) {
		return d - c_num_tiles;
	}
	if (d < -(c_num_tiles / 2 - 1)) {
		return d + c_num_tiles;
	}
	return d;
}

// Whether the run of alen tiles ending at a and the run of blen ending at b
// share a tile, the world wrapping.
bool runs_overlap(int a, int alen, int b, int blen) {
	// Both runs are given by their last tile, so the first is worked out here. Making the
	// rectangles one tile high lets the two-dimensional test serve a single axis.
	const Tile_rect ra{wrap_tile(a - alen + 1), 0, alen, 1};
	const Tile_rect rb{wrap_tile(b - blen + 1), 0, blen, 1};
	return ra.intersects(rb);
}

// The gap along one axis between footprint A (ending at a, asize wide) and
// footprint B; footprints that overlap on the axis have none.
int axis_gap(int a, int asize, int b, int bsize) {
	// The sign tells which side B lies on, the short way round the world. With A on tiles 9 to 10
	// and B on 13 to 15, the gap is 13 - 10 = 3; direct neighbours have a gap of 1.
	const int d = fold_once(b - a);
	if (d == 0 || runs_overlap(a, asize, b, bsize)) {
		return 0;
	}
	const int g = d > 0 ? wrap_tile(b - bsize + 1) - a : b - wrap_tile(a - asize + 1);
	return fold_gap(g);
}

int tile_axis_gap(int a, int asize, int t) {
	const int d = fold_once(t - a);
	if (d == 0) {
		return 0;
	}
	// A tile on the higher side is measured from the object's own tile, one on the lower side from
	// the far edge of the footprint.
	const int g = d > 0 ? wrap_tile(t) - a : t - wrap_tile(a - asize + 1);
	return fold_gap(g);
}

World_map* current_map() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_map() : nullptr;
}
} // namespace

// Combines the chunk's position with the tile inside the chunk. Callers must expect c_nowhere_tile
// for an object that is in no chunk.
Tile_pos Game_object::get_tile_pos() const {
	if (!chunk) {
		return {c_nowhere_tile, c_nowhere_tile, 0};
	}
	return {chunk->get_cx() * c_tiles_per_chunk + tx, chunk->get_cy() * c_tiles_per_chunk + ty, lift};
}

int Game_object::chunk_x() const {
	return chunk ? chunk->get_cx() : 255;
}

int Game_object::chunk_y() const {
	return chunk ? chunk->get_cy() : 255;
}

World_map* Game_object::world_map() const {
	return chunk ? chunk->get_map() : nullptr;
}

int Game_object::map_number() const {
	return chunk ? chunk->get_map()->get_num() : -1;
}

// Steps back half the footprint from the own tile, rounding down, and up three quarters of the
// height. At x 20 with 4 tiles the centre is 19; a height of 4 adds 3 to the lift. The result is
// not wrapped.
Tile_pos Game_object::footprint_center() const {
	if (!chunk) {
		return {c_nowhere_tile, c_nowhere_tile, 0};
	}
	const Tile_pos t = get_tile_pos();
	const Footprint f = footprint_of(*this);
	return {t.x - (f.xs - 1) / 2, t.y - (f.ys - 1) / 2, t.z + (3 * f.height) / 4};
}

// Only the corner is wrapped, so x + w may pass the world's edge: an object 3 wide at tile 1
// starts at c_num_tiles - 1.
Tile_rect Game_object::ground_rect() const {
	const Tile_pos t = get_tile_pos();
	const Footprint f = footprint_of(*this);
	return {wrap_tile(t.x - f.xs + 1), wrap_tile(t.y - f.ys + 1), f.xs, f.ys};
}

Tile_box Game_object::get_box() const {
	const Tile_rect r = ground_rect();
	const Footprint f = footprint_of(*this);
	return {r.x, r.y, chunk ? lift : 0, f.xs, f.ys, f.height};
}

bool Game_object::occupies_tile(const Tile_pos& tile) const {
	const Shape_info& info = get_info();
	if (info.get_3d_height() <= 0 || !info.is_solid()) {
		return false;
	}
	const Tile_pos t = get_tile_pos();
	// With the object at x 10 and 3 tiles wide, tiles 10, 9 and 8 give 0, 1 and 2 and pass. Tile
	// 11 gives -1, which wraps to a large number and fails.
	const Footprint f = footprint_of(*this);
	// Counted back from the object's own tile, so that a footprint reaching
	// over the world's seam holds its tiles on both sides.
	return wrap_tile(t.x - tile.x) < f.xs && wrap_tile(t.y - tile.y) < f.ys && t.z <= tile.z &&
	       tile.z < t.z + f.height;
}

// Decides from the surroundings, not the frame: the door counts as shut when the tiles just beyond
// both ends of its longer side are blocked at its own lift. The current map is asked, and without
// one the answer is false.
bool Game_object::is_shut_door() const {
	if (!get_info().is_door()) {
		return false;
	}
	World_map* map = current_map();
	if (!map) {
		return false;
	}
	const Tile_pos t = get_tile_pos();
	const Footprint f = footprint_of(*this);
	// The walls at its two ends, round the world's seam too.
	if (f.ys < f.xs) {
		return map->is_tile_blocked(Tile_pos(wrap_tile(t.x - f.xs), t.y, t.z)) &&
		       map->is_tile_blocked(Tile_pos(wrap_tile(t.x + 1), t.y, t.z));
	}
	return map->is_tile_blocked(Tile_pos(t.x, wrap_tile(t.y - f.ys), t.z)) &&
	       map->is_tile_blocked(Tile_pos(t.x, wrap_tile(t.y + 1), t.z));
}

// Climbs the chain of owners to the outermost one; an object with no owner returns itself, so the
// result is not null.
Game_object* Game_object::get_top_owner() {
	Game_object* top = this;
	for (Game_object* up = get_owner(); up; up = up->get_owner()) {
		top = up;
	}
	return top;
}

const Game_object* Game_object::get_top_owner() const {
	const Game_object* top = this;
	for (const Game_object* up = get_owner(); up; up = up->get_owner()) {
		top = up;
	}
	return top;
}

int Game_object::get_facing_dir() const {
	// Only these two bits of the frame hold the facing, so frame 0x25 faces west.
	switch (get_framenum() & 0x30) {
	case 0x10:
		return south;
	case 0x20:
		return west;
	case 0x30:
		return east;
	default:
		return north;
	}
}

// The result is the largest of the three axis gaps, not their sum, so a diagonal step counts as
// one.
int Game_object::distance_to(const Game_object& other) const {
	const Tile_pos a = get_tile_pos();
	const Tile_pos b = other.get_tile_pos();
	const Footprint fa = footprint_of(*this);
	const Footprint fb = footprint_of(other);
	const int gx = axis_gap(a.x, fa.xs, b.x, fb.xs);
	const int gy = axis_gap(a.y, fa.ys, b.y, fb.ys);
	int gz = 0;
	if (a.z < b.z) {
		// Something resting right on top has gap 0, unlike neighbours on the ground, which are 1
		// apart. From lift 0 and height 3 to lift 5 the gap is 2.
		gz = a.z + fa.height > b.z ? 0 : b.z - (a.z + fa.height);
	} else if (a.z > b.z) {
		gz = b.z + fb.height > a.z ? 0 : a.z - (b.z + fb.height);
	}
	return std::max({gy, gz, gx});
}

int Game_object::distance_to_tile(const Tile_pos& tile) const {
	const Tile_pos a = get_tile_pos();
	const Footprint fa = footprint_of(*this);
	const int gx = tile_axis_gap(a.x, fa.xs, tile.x);
	const int gy = tile_axis_gap(a.y, fa.ys, tile.y);
	int gz;
	if (tile.z > a.z) {
		gz = tile.z < a.z + fa.height ? 0 : tile.z - a.z - fa.height;
	} else {
		gz = a.z - tile.z;
	}
	return std::max({gy, gz, gx});
}

int Game_object::direction_to(const Game_object& other) const {
	const Tile_pos from = footprint_center();
	const Tile_pos to = other.footprint_center();
	// Tile y grows southwards, so the first difference is turned round to make north positive.
	return direction_of_delta(from.y - to.y, to.x - from.x);
}

int Game_object::direction_to_tile(const Tile_pos& tile) const {
	const Tile_pos from = footprint_center();
	return direction_of_delta(from.y - tile.y, tile.x - from.x);
}

// Gives a straight direction when the object's own tile lies level with the other's ground
// rectangle. With the rectangle on x 10 to 12 and y 5 to 7, tile (8, 6) gives east however far off
// the centres are.
int Game_object::direction_to_rect(const Game_object& other) const {
	const Tile_pos t = get_tile_pos();
	const Tile_rect r = other.ground_rect();
	const bool beside_rows = r.y <= t.y && t.y < r.y + r.h;
	const bool beside_columns = r.x <= t.x && t.x < r.x + r.w;
	if (t.x < r.x && beside_rows) {
		return east;
	}
	if (t.x >= r.x + r.w && beside_rows) {
		return west;
	}
	if (t.y >= r.y + r.h && beside_columns) {
		return north;
	}
	if (t.y < r.y && beside_columns) {
		return south;
	}
	// Reached from tiles off the corners or inside the rectangle, where no side applies and the
	// centres decide.
	return direction_to(other);
}
