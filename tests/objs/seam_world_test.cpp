// A small world across the corner where the map wraps: every question the
// world model answers there must come out as it does anywhere else.
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "support/world_shapes.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;

TEST(SeamWorld, AnswersAcrossTheCorner) {
	World world;
	World_map& map = *world.window().get_map();
	for (const auto& [cx, cy] : {std::pair{191, 191}, std::pair{0, 191}, std::pair{191, 0}, std::pair{0, 0}}) {
		map.get_chunk(cx, cy)->need_cache();
	}
	// A crate over the corner itself, a stone west of the seam, a block east
	// of it and two pillars north and south.
	auto crate = world.place(ws::crate, 0, 0, 0); // 3071..0 x 3071..0
	auto stone = world.place(ws::stone, 3069, 0, 0);
	auto block = world.place(ws::block, 2, 0, 0);
	auto north_post = world.place(ws::pillar, 0, 3068, 0);
	auto south_post = world.place(ws::pillar, 3071, 2, 0);

	// Blocking.
	EXPECT_TRUE(map.is_tile_blocked(Tile_pos(3071, 3071, 1)));
	EXPECT_TRUE(map.is_tile_blocked(Tile_pos(0, 3071, 0)));
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(3070, 3071, 0)));
	int new_lift;
	EXPECT_TRUE(World_chunk::is_area_blocked(1, 0, 3070, 3070, 2, 2, new_lift, move_walk));
	EXPECT_FALSE(World_chunk::is_area_blocked(1, 0, 3069, 3069, 1, 2, new_lift, move_walk));
	Tile_pos onto(0, 3071, 0);
	EXPECT_FALSE(World_chunk::is_move_blocked(1, 1, 1, Tile_pos(3070, 3071, 2), onto, move_walk)); // on top
	EXPECT_EQ(onto.z, 2);

	// Distances and directions go the short way.
	EXPECT_EQ(stone->distance_to(*crate), 2);
	EXPECT_EQ(block->distance_to(*crate), 2);
	EXPECT_EQ(stone->distance_to(*block), 5);
	EXPECT_EQ(north_post->distance_to(*south_post), 6);
	EXPECT_EQ(stone->direction_to(*block), east);
	EXPECT_EQ(block->direction_to(*stone), west);
	EXPECT_EQ(north_post->direction_to(*south_post), south);
	EXPECT_EQ(stone->direction_to_rect(*crate), east);

	// Searches find what lies past the seam.
	Game_object_vector found;
	EXPECT_EQ(Game_object::collect_nearby(found, 0, 0, c_any_shapenum, 3, 0), 4); // not the pillar at 3068

	// Free spots around the crate's corner come round the seam.
	EXPECT_EQ(World_chunk::find_free_spot(Tile_pos(0, 0, 0), 1, ws::block, 0, 0, 7), Tile_pos(1, 3071, 0));
	// Allowed to rise two lifts: on top of the crate, at the spot itself.
	EXPECT_EQ(World_chunk::find_free_spot(Tile_pos(0, 0, 0), 1, ws::block, 0, 2, 7), Tile_pos(0, 0, 2));

	// Paint order beside the corner.
	world.window().set_scroll(0, 0);
	auto front = world.place(ws::block, 1, 1, 0);
	EXPECT_EQ(front->get_dependencies().count(crate.get()), 1u);
}

TEST(SeamWorld, FootprintsAndDoorsOverTheSeam) {
	World world;
	// The crate at the corner holds the three tiles west and north of it.
	auto crate = world.place(ws::crate, 0, 0, 0);
	for (const Tile_pos t : {Tile_pos(3071, 3071, 0), Tile_pos(0, 3071, 1), Tile_pos(3071, 0, 0)}) {
		EXPECT_TRUE(crate->occupies_tile(t)) << t.x << "," << t.y;
	}
	EXPECT_FALSE(crate->occupies_tile(Tile_pos(3070, 0, 0)));
	EXPECT_FALSE(crate->occupies_tile(Tile_pos(1, 0, 0)));
	// A door along y whose wall on the north stands across the seam.
	auto door = world.place(ws::door_y, 50, 1, 0); // 50 x 0..1
	world.place(ws::pillar, 50, 2, 0);
	EXPECT_FALSE(door->is_shut_door());
	world.place(ws::pillar, 50, 3071, 0);
	EXPECT_TRUE(door->is_shut_door());
}
