#include "world/world_map.h"

#include "files/assertions.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"

bool World_map::patterns_modified = false;

World_map::World_map(int num) : map_num(num) {}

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
	chunks[cx][cy] = std::make_unique<World_chunk>(this, cx, cy);
	return chunks[cx][cy].get();
}

void World_map::clear() {
	for (auto& column : chunks) {
		for (auto& chunk : column) {
			chunk.reset();
		}
	}
	fixed_modified.fill(false);
}

bool World_map::is_tile_blocked(const Tile_pos& tile) {
	if (tile.x < 0 || tile.x >= c_num_tiles || tile.y < 0 || tile.y >= c_num_tiles) {
		return false;
	}
	World_chunk* chunk = get_chunk(tile.x / c_tiles_per_chunk, tile.y / c_tiles_per_chunk);
	return chunk->need_cache().is_lift_blocked(tile.x % c_tiles_per_chunk, tile.y % c_tiles_per_chunk, tile.z);
}
