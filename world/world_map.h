#ifndef LNTF_WORLD_WORLD_MAP_H
#define LNTF_WORLD_WORLD_MAP_H

#include "objs/tile_pos.h"

#include <array>
#include <memory>

class World_chunk;

// The world of one map number: its table of 192 x 192 chunks, each made on
// first reference, and what map editing has changed. The game window owns
// one per map number.
class World_map {
public:
	static constexpr int c_num_superchunks = c_num_schunks * c_num_schunks;

	explicit World_map(int num);
	~World_map();
	World_map(const World_map&) = delete;
	World_map& operator=(const World_map&) = delete;

	int get_num() const { return map_num; }

	// Every part of the engine reaches chunks this way; chunk numbers
	// outside 0 .. 191 are a programming error.
	World_chunk* get_chunk(int cx, int cy);
	// The chunk when it has been made, else null; makes nothing.
	World_chunk* find_chunk(int cx, int cy) const;
	// A new chunk in the slot, deleting the one that was there.
	World_chunk* make_chunk(int cx, int cy);
	// Deletes every chunk with its objects, cache and terrain.
	void clear();

	// Whether the tile is blocked at its lift; false outside the world.
	bool is_tile_blocked(const Tile_pos& tile);

	// s = sy x 12 + sx of the superchunk holding chunk (cx, cy).
	static int superchunk_of(int cx, int cy) {
		return (cy / c_chunks_per_schunk) * c_num_schunks + cx / c_chunks_per_schunk;
	}

	// The pattern numbers or fixed objects changed: U7MAP must be written.
	bool is_map_modified() const { return map_modified; }
	void set_map_modified(bool on = true) { map_modified = on; }
	// The superchunk's fixed objects changed: its IFIX file must be written.
	bool is_fixed_modified(int s) const { return s >= 0 && s < c_num_superchunks && fixed_modified[s]; }
	void set_fixed_modified(int s, bool on = true) {
		if (s >= 0 && s < c_num_superchunks) {
			fixed_modified[s] = on;
		}
	}
	// Marks both for a change of the fixed objects of chunk (cx, cy).
	void note_fixed_change(int cx, int cy) {
		map_modified = true;
		set_fixed_modified(superchunk_of(cx, cy));
	}
	// Evictions in progress: while above 0, removing or moving fixed and
	// ground-layer objects records no map change.
	int get_caching_out() const { return caching_out; }
	void raise_caching_out() { caching_out++; }
	void lower_caching_out() { caching_out--; }

	// Some chunk pattern changed, of any map: U7CHUNKS must be written.
	static bool are_patterns_modified() { return patterns_modified; }
	static void set_patterns_modified(bool on = true) { patterns_modified = on; }

private:
	int map_num;
	bool map_modified = false;
	std::array<std::array<std::unique_ptr<World_chunk>, c_num_chunks>, c_num_chunks> chunks; // [cx][cy]
	std::array<bool, c_num_superchunks> fixed_modified{};
	int caching_out = 0;

	static bool patterns_modified;
};

#endif
