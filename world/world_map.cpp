/*
 * Holds one map's chunk table, filled lazily: a lookup makes a missing chunk on the spot, while a
 * probe only looks. Clearing, which the destructor also does, drops chunks first and then the
 * per-superchunk state. File names and the blocked-tile test build on the map number and that
 * lookup.
 */
#include "world/world_map.h"

#include "actors/dead_body.h"
#include "files/assertions.h"
#include "files/path_aliases.h"
#include "objs/chunk_cache.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "world/map_patch.h"

#include <cstdio>

bool World_map::patterns_modified = false;
std::vector<std::shared_ptr<Dead_body>> World_map::bodies_to_remove;

World_map::World_map(int num) : map_num(num), patches(std::make_unique<Map_patch_list>()) {
	// -1 marks a superchunk without a cached image, since 0 could be a real size.
	cached_size.fill(-1);
}

World_map::~World_map() {
	clear();
}

World_chunk* World_map::get_chunk(int cx, int cy) {
	LNTF_ASSERT((cx >= 0) && (cx < c_num_chunks) && (cy >= 0) && (cy < c_num_chunks), "gamemap");
	World_chunk* chunk = chunks[cx][cy].get();
	return chunk ? chunk : make_chunk(cx, cy);
}

World_chunk* World_map::find_chunk(int cx, int cy) const {
	if (cx < 0 || cx >= c_num_chunks || cy < 0 || cy >= c_num_chunks) {
		return nullptr;
	}
	return chunks[cx][cy].get();
}

World_chunk* World_map::make_chunk(int cx, int cy) {
	// The new chunk is constructed before the assignment deletes the old one, so pointers to the
	// old one dangle afterwards.
	chunks[cx][cy] = std::make_unique<World_chunk>(this, cx, cy);
	return chunks[cx][cy].get();
}

void World_map::reset_superchunk_state() {
	superchunk_read.fill(false);
	fixed_modified.fill(false);
	for (auto& buffer : cached_objects) {
		buffer.reset();
	}
	cached_size.fill(-1);
}

void World_map::clear() {
	// The chunks go before the patterns their terrain points at.
	for (auto& column : chunks) {
		for (auto& chunk : column) {
			chunk.reset();
		}
	}
	// The pattern table is static, shared by all maps, so clearing another map must leave it
	// alone.
	if (map_num == 0) {
		free_chunk_flats();
	}
	reset_superchunk_state();
	is_read = false;
}

std::string World_map::map_file_name(std::string_view base) const {
	return mapped_file_path(base, map_num);
}

std::string World_map::superchunk_file_name(std::string_view base, int s) const {
	char digits[8];
	// The mask keeps this to two digits: superchunk 10 gives "0a", 143 gives "8f".
	std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(s) & 0xff);
	return map_file_name(base) + digits;
}

bool World_map::is_tile_blocked(const Tile_pos& tile) {
	if (tile.x < 0 || tile.x >= c_num_tiles || tile.y < 0 || tile.y >= c_num_tiles) {
		return false;
	}
	// Asking may itself make the chunk, so this method cannot be const.
	World_chunk* chunk = get_chunk(tile.x / c_tiles_per_chunk, tile.y / c_tiles_per_chunk);
	return chunk->need_cache().is_lift_blocked(tile.x % c_tiles_per_chunk, tile.y % c_tiles_per_chunk, tile.z);
}
