#ifndef LNTF_OBJS_TILE_POS_H
#define LNTF_OBJS_TILE_POS_H

#include <cstdint>

class Actor;

// The world's geometry: a map is 192 x 192 chunks of 16 x 16 tiles, in
// 12 x 12 superchunks of 16 x 16 chunks, and wraps at both edges.
constexpr int c_tiles_per_chunk = 16;
constexpr int c_num_chunks = 192;
constexpr int c_num_tiles = c_num_chunks * c_tiles_per_chunk; // 3072
constexpr int c_chunks_per_schunk = 16;
constexpr int c_num_schunks = 12;
constexpr int c_tiles_per_schunk = c_chunks_per_schunk * c_tiles_per_chunk;
// Where an object that is in no chunk says it is: outside the world, so that
// every distance to it is large.
constexpr int c_nowhere_tile = 0xff0;

// A tile coordinate brought into 0 .. 3071.
constexpr int wrap_tile(int t) {
	return ((t % c_num_tiles) + c_num_tiles) % c_num_tiles;
}
constexpr int wrap_chunk(int c) {
	return ((c % c_num_chunks) + c_num_chunks) % c_num_chunks;
}
// The difference a - b taken the short way round the world, in -1535 .. 1536.
constexpr int wrapped_delta(int a, int b) {
	const int d = wrap_tile(a - b);
	return d > c_num_tiles / 2 ? d - c_num_tiles : d;
}
// How far apart two coordinates of one axis lie, the short way round.
constexpr int axis_distance(int a, int b) {
	const int d = wrap_tile(a - b);
	return d < c_num_tiles / 2 ? d : c_num_tiles - d;
}

// A tile of the world with its lift.
struct Tile_pos {
	int16_t x = 0;
	int16_t y = 0;
	int16_t z = 0;

	constexpr Tile_pos() = default;
	constexpr Tile_pos(int tx, int ty, int tz)
	    : x(static_cast<int16_t>(tx)), y(static_cast<int16_t>(ty)), z(static_cast<int16_t>(tz)) {}

	constexpr bool operator==(const Tile_pos&) const = default;
	// The largest of the lift difference and the two axis distances.
	int distance(const Tile_pos& other) const;
	// The larger axis distance, lifts left out.
	int distance_2d(const Tile_pos& other) const;
	// Whether nothing blocks the straight line between the two tiles on the
	// current map, the ends left out; false for one tile.
	static bool straight_line_clear(const Tile_pos& from, const Tile_pos& to);
	bool straight_line_clear(const Tile_pos& to) const { return straight_line_clear(*this, to); }
	// Whether a roof lies above the tile's lift on the current map (outside
	// the world: no).
	bool has_roof_above() const;
	// Whether the actor cannot take a seat on the tile: another actor sits
	// or is sitting down there, or the actor's height does not fit.
	static bool seat_blocked(const Tile_pos& tile, const Actor* actor);
};

// A rectangle of tiles: the top-left tile, width and height. Footprints,
// egg areas and search areas; in the world it wraps at 3072.
struct Tile_rect {
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;

	constexpr bool operator==(const Tile_rect&) const = default;
	bool empty() const { return w <= 0 || h <= 0; }
	// Whether the tile lies inside, the rectangle continuing from 0 where it
	// passes the world's edge.
	bool has_world_point(int tx, int ty) const;
	// Whether the two rectangles share a tile, both wrapping as above.
	bool intersects(const Tile_rect& other) const;
};

// The volume an object fills: its footprint and lifts.
struct Tile_box {
	int x = 0;
	int y = 0;
	int z = 0;
	int w = 0; // x size
	int d = 0; // y size
	int h = 0; // lifts

	constexpr bool operator==(const Tile_box&) const = default;
};

#endif
