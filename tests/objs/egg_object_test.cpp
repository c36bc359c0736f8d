/*
 * Checks how an egg's packed type word, shape, frame and position decide its trigger area,
 * criterion and type. Where a filled area is expected, move has first placed the egg, because the
 * rectangles are in world tiles. The last test follows the area into the chunk cache, where the
 * old chunk must lose its bits and the new one gain them. Every test makes its own World before
 * any egg.
 */
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "support/egg_shapes.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;


TEST(EggObject, AreasByCriterionClippedToTheWorld) {
	World world;
	struct Case {
		const char* what;
		int x, y, type, criteria, distance, probability;
		Tile_rect area;
		bool solid;
	};
	// A centred square is 2 * distance + 1 tiles wide, so distance 2 gives 5; the far criterion
	// adds a tile on each side and gives 7. The wide area reaches 32 tiles each way: at 5 it would
	// start at -27, so it is cut to 0..36, which is 37 wide.
	const Case cases[] = {
	    {"remote, distance 0", 100, 100, 5, 7, 0, 100, {100, 100, 3, 3}, false},
	    {"remote, distance 2", 100, 100, 5, 7, 2, 100, {98, 98, 5, 5}, false},
	    {"party near", 100, 100, 5, 1, 2, 100, {98, 98, 5, 5}, false},
	    {"avatar far", 100, 100, 5, 3, 2, 100, {97, 97, 7, 7}, false},
	    {"wide area at the corner", 5, 5, 5, 0, 0, 100, {0, 0, 37, 37}, true},
	    {"wide area at the far corner", 3070, 3070, 5, 0, 0, 100, {3038, 3038, 34, 34}, true},
	    {"on a pad", 100, 100, 5, 4, 9, 100, {100, 100, 1, 1}, false},
	    {"item placed", 100, 100, 5, 6, 1, 100, {99, 99, 3, 3}, true},
	    {"teleport", 100, 100, 7, 2, 1, 100, {99, 99, 3, 3}, true},
	    {"never by chance", 100, 100, 5, 1, 2, 0, {0, 0, 0, 0}, false},
	};
	for (const Case& c : cases) {
		auto egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, test_support::egg_type_word(c.type, c.criteria, c.distance),
		                                           c.probability, 0, 0);
		egg->move(c.x, c.y, 0);
		EXPECT_EQ(egg->get_area(), c.area) << c.what;
		EXPECT_EQ(egg->is_solid_area(), c.solid) << c.what;
		egg->remove_self();
	}
}

TEST(EggObject, TheTypeWord) {
	World world;
	// Criteria 1 with auto-reset is criteria 2.
	Egg_object reset(ws::egg, 0, 0, 0, 0, test_support::egg_type_word(5, 1, 3, 0x8000), 50, 1, 2, 3);
	EXPECT_EQ(reset.get_criteria(), Egg_object::crit_avatar_enters);
	EXPECT_EQ(reset.get_distance(), 3);
	EXPECT_EQ(reset.get_probability(), 50);
	Egg_object hatched(ws::egg, 0, 0, 0, 0, test_support::egg_type_word(5, 1, 0, 0x200), 50, 0, 0);
	EXPECT_TRUE(hatched.is_hatched());
	EXPECT_EQ(hatched.get_criteria(), Egg_object::crit_party_enters);
	// A missile egg ignores the stored hatched bit.
	Egg_object missile(ws::egg, 0, 0, 0, 0, test_support::egg_type_word(6, 1, 0, 0x200), 50, 0, 0);
	EXPECT_FALSE(missile.is_hatched());
}

TEST(EggObject, ShapeTwoSeventyFiveFrameSixIsAPath) {
	World with_paths(test_support::shapes_with_egg_275());
	auto path = Game_object::create<Egg_object>(275, 6, 0, 0, 0, test_support::egg_type_word(7, 2, 1), 100, 0, 0);
	// The type word says 7 here as in the frame 5 egg below, so the frame alone turns this one
	// into a path.
	EXPECT_EQ(path->get_type(), Egg_object::egg_path);
	path->move(50, 50, 0);
	EXPECT_TRUE(path->get_area().empty());
	Egg_object teleport(275, 5, 0, 0, 0, test_support::egg_type_word(7, 2, 1), 100, 0, 0);
	EXPECT_EQ(teleport.get_type(), Egg_object::egg_teleport);
}

TEST(EggObject, MovingAnEggMovesItsArea) {
	World world;
	auto egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, test_support::egg_type_word(5, 6, 0), 100, 0, 0);
	egg->move(40, 40, 0);
	World_chunk* old_chunk = egg->get_chunk();
	// Tile 40 is 2 * 16 + 8, hence offset 8 in its chunk; tile 70 is 4 * 16 + 6, hence offset 6 in
	// another one.
	EXPECT_EQ(old_chunk->need_cache().get_egg_bits(8, 8), 1);
	egg->move(70, 40, 0);
	EXPECT_EQ(egg->get_area(), (Tile_rect{70, 40, 1, 1}));
	EXPECT_EQ(old_chunk->need_cache().get_egg_bits(8, 8), 0);
	EXPECT_EQ(egg->get_chunk()->need_cache().get_egg_bits(6, 8), 1);
	egg->move(3072, 0, 0); // outside: ignored
	EXPECT_EQ(egg->get_tile_pos(), Tile_pos(70, 40, 0));
	EXPECT_TRUE(egg->is_egg());
	EXPECT_EQ(egg->to_egg(), egg.get());
	EXPECT_FALSE(egg->triggers_for(nullptr, 70, 40, 0, 69, 40));
}
