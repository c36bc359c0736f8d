// Map patches: removing and changing named objects of the static world.
#include "objs/chunks.h"
#include "support/world_shapes.h"
#include "world/map_patch.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// Frame and quality are not compared, so stones that differ only in quality are counted together.
// The distance of 0 holds the search to the given tile.
int count_at(const Tile_pos& pos, int shape) {
	Game_object_vector found;
	Game_object::search_nearby_at(found, pos, shape, 0, 176);
	return static_cast<int>(found.size());
}
} // namespace

TEST(MapPatch, SuperchunkOfAPatch) {
	// A superchunk is 256 tiles square and twelve make a row, so the number is y / 256 * 12 + x /
	// 256. Tile (3071, 3071) gives 11 * 12 + 11 = 143, and 255 against 256 tests the edge between
	// two of them.
	const struct {
		int x, y, s;
	} cases[] = {{255, 0, 0}, {256, 0, 1}, {0, 256, 12}, {3071, 3071, 143}};
	for (const auto& c : cases) {
		Map_patch_remove patch(Tile_pos(c.x, c.y, 0), ws::stone);
		EXPECT_EQ(patch.superchunk(), c.s) << c.x << "," << c.y;
	}
}

TEST(MapPatch, RemovingOneOrAll) {
	World world;
	for (int i = 0; i < 3; i++) {
		world.place(ws::stone, 50, 60, 0, 0)->set_quality(4);
	}
	world.place(ws::stone, 50, 60, 0, 0)->set_quality(5);
	// Three stones match quality 4, but without the last argument one apply takes a single match,
	// so 4 stones become 3.
	Map_patch_remove one(Tile_pos(50, 60, 0), ws::stone, 0, 4);
	EXPECT_TRUE(one.apply());
	EXPECT_EQ(count_at(Tile_pos(50, 60, 0), ws::stone), 3);
	Map_patch_remove all(Tile_pos(50, 60, 0), ws::stone, 0, 4, true);
	EXPECT_TRUE(all.apply());
	EXPECT_EQ(count_at(Tile_pos(50, 60, 0), ws::stone), 1);
	// The stone of quality 5 is still on the tile, so a false result means that nothing matched,
	// not that the tile was empty.
	EXPECT_FALSE(all.apply());
	Map_patch_remove other_frame(Tile_pos(50, 60, 0), ws::stone, 1);
	EXPECT_FALSE(other_frame.apply());
}

TEST(MapPatch, Modifying) {
	World world;
	auto lamp = world.place(ws::lamp, 70, 70, 0, 0);
	lamp->set_quality(2);
	Map_patch_modify move_only(Tile_pos(70, 70, 0), ws::lamp, 0, 2, Tile_pos(72, 73, 1));
	EXPECT_TRUE(move_only.apply());
	EXPECT_EQ(lamp->get_tile_pos(), Tile_pos(72, 73, 1));
	EXPECT_EQ(lamp->get_framenum(), 0);
	EXPECT_EQ(lamp->get_quality(), 2);
	// The target is the tile where the lamp already stands, so this patch changes shape, frame and
	// quality without a move. The object is altered in place, which is why the old pointer can be
	// checked below.
	Map_patch_modify change(Tile_pos(72, 73, 1), ws::lamp, c_any_framenum, c_any_qual, Tile_pos(72, 73, 1), ws::stone, 1,
	                        9);
	EXPECT_TRUE(change.apply());
	EXPECT_EQ(lamp->get_shapenum(), ws::stone);
	EXPECT_EQ(lamp->get_framenum(), 1);
	EXPECT_EQ(lamp->get_quality(), 9);
	EXPECT_FALSE(move_only.apply());
}

TEST(MapPatch, AModifiedObjectStaysOnItsOwnMap) {
	World world;
	World_map* other = world.window().get_or_create_map(3);
	auto stone = world.place(ws::stone, 10, 10, 0, 0, 3);
	// Patches search the current map: map 3 while its superchunks are read.
	world.window().use_map(3);
	Map_patch_modify patch(Tile_pos(10, 10, 0), ws::stone, 0, c_any_qual, Tile_pos(12, 12, 0));
	EXPECT_TRUE(patch.apply());
	world.window().use_map(0);
	EXPECT_EQ(stone->get_chunk()->get_map(), other);
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(12, 12, 0));
}

TEST(MapPatch, ListsBySuperchunkInTheOrderAdded) {
	World world;
	auto stone = world.place(ws::stone, 300, 10);
	Map_patch_list list;
	// The second patch looks for the stone where the first one puts it. In the reverse order it
	// would find nothing, and the stone would stop at 301 instead of 302.
	list.add(std::make_unique<Map_patch_modify>(Tile_pos(300, 10, 0), ws::stone, 0, c_any_qual, Tile_pos(301, 10, 0)));
	list.add(std::make_unique<Map_patch_modify>(Tile_pos(301, 10, 0), ws::stone, 0, c_any_qual, Tile_pos(302, 10, 0)));
	EXPECT_EQ(list.count(1), 2u);
	EXPECT_EQ(list.count(0), 0u);
	list.apply(*world.window().get_map(), 0);
	EXPECT_EQ(stone->get_tx(), 300 % 16);
	list.apply(*world.window().get_map(), 1);
	EXPECT_EQ(stone->get_tile_pos(), Tile_pos(302, 10, 0));
}
