/*
 * Checks how a World_map makes and finds its chunks, numbers its superchunks, records changes to
 * fixed objects and reports blocked tiles. Looking a chunk up with find_chunk must leave the map
 * as it was, while get_chunk makes what is absent. Most cases use a bare map, and the blocking
 * test places a real shape through the World helper.
 */
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "support/world_shapes.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;

TEST(WorldMap, ChunksAreMadeOnFirstReference) {
	World_map map(3);
	EXPECT_EQ(map.get_num(), 3);
	EXPECT_EQ(map.find_chunk(10, 20), nullptr);
	World_chunk* chunk = map.get_chunk(10, 20);
	ASSERT_NE(chunk, nullptr);
	EXPECT_EQ(chunk->get_cx(), 10);
	EXPECT_EQ(chunk->get_cy(), 20);
	EXPECT_EQ(chunk->get_map(), &map);
	EXPECT_EQ(map.get_chunk(10, 20), chunk);
	EXPECT_EQ(map.find_chunk(10, 20), chunk);
	EXPECT_EQ(map.find_chunk(-1, 0), nullptr);
	EXPECT_EQ(map.find_chunk(0, 192), nullptr);
	// make_chunk replaces the chunk already at this place, so later lookups must give the new one.
	World_chunk* fresh = map.make_chunk(10, 20);
	EXPECT_EQ(map.get_chunk(10, 20), fresh);
	map.clear();
	EXPECT_EQ(map.find_chunk(10, 20), nullptr);
}

TEST(WorldMapDeath, ChunkNumbersOutsideTheMapAreInternalErrors) {
	World_map map(0);
	// The pattern is a regular expression, hence the escaped parentheses of the assertion text.
	EXPECT_DEATH(map.get_chunk(192, 0), "\\(cx >= 0\\) && \\(cx < c_num_chunks\\) && \\(cy >= 0\\) && \\(cy < c_num_chunks\\)");
	EXPECT_DEATH(map.get_chunk(0, -1), "gamemap");
}

TEST(WorldMap, SuperchunksAndChangeMarks) {
	EXPECT_EQ(World_map::superchunk_of(0, 0), 0);
	// Superchunks are 16 chunks wide and 12 to a row: 191 / 16 is 11, and 11 * 12 + 11 is 143.
	EXPECT_EQ(World_map::superchunk_of(191, 191), 143);
	EXPECT_EQ(World_map::superchunk_of(18, 1), 1);
	EXPECT_EQ(World_map::superchunk_of(1, 18), 12);
	World_map map(0);
	EXPECT_FALSE(map.is_map_modified());
	map.note_fixed_change(191, 0);
	EXPECT_TRUE(map.is_map_modified());
	EXPECT_TRUE(map.is_fixed_modified(11));
	// 143 is the last superchunk, so 144 and -1 lie just outside and must read as unmodified.
	EXPECT_FALSE(map.is_fixed_modified(144));
	EXPECT_FALSE(map.is_fixed_modified(-1));
	map.set_fixed_modified(200); // ignored
	map.raise_caching_out();
	EXPECT_EQ(map.get_caching_out(), 1);
	map.lower_caching_out();
	map.clear();
	EXPECT_FALSE(map.is_fixed_modified(11));
}

TEST(WorldMap, TileBlocking) {
	World world;
	World_map& map = *world.window().get_map();
	world.place(ws::tall, 3071, 3071, 2); // lifts 2 and 3
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(3071, 3071, 1)));
	EXPECT_TRUE(map.is_tile_blocked(Tile_pos(3071, 3071, 2)));
	EXPECT_TRUE(map.is_tile_blocked(Tile_pos(3071, 3071, 3)));
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(3071, 3071, 4)));
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(3072, 3071, 2)));
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(-1, 5, 0)));
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(5, 3072, 0)));
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(100, 100, 200))); // a lift group never made
}
