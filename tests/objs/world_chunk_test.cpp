/*
 * Exercises a chunk of 16 x 16 tiles as the keeper of its objects: the order of its list, the
 * counters and light sets that follow additions and removals, the ground made from patterns, and
 * lookups by tile. Objects are placed in a test world by world tile, which decides the chunk they
 * land in, and the tests then read that chunk's state. Much of this state is kept up to date step
 * by step, so many tests also remove what they placed and check that counters, marks and links
 * return to their starting values. The last tests cover freeing long lists and chunk distances
 * round the world.
 */
#include "actors/actor.h"
#include "files/data_source.h"
#include "objs/chunk_cache.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "support/world_shapes.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// Goes through walk_objects, so it shows the chunk's own order and counts as a walk while it runs.
std::vector<Game_object*> list_of(World_chunk& chunk) {
	std::vector<Game_object*> all;
	chunk.walk_objects([&all](Game_object* obj) { all.push_back(obj); });
	return all;
}

// A fixed object that notes the order the IFIX writer visits it in.
class Noted_fixed : public Ifix_game_object {
public:
	Noted_fixed(int shape, int frame, int tx, int ty, int lift) : Ifix_game_object(shape, frame, tx, ty, lift) {}
	// Writes a single byte, the tile within the chunk, so the output reads directly as the order
	// of visits.
	void write_ifix(ODataSource& out, bool) override { out.write_u8(static_cast<uint32_t>(get_tx())); }
};

// An object with an IREG size of its choosing.
class Sized_object : public Ireg_game_object {
public:
	Sized_object(int shape, int frame, int tx, int ty, int lift) : Ireg_game_object(shape, frame, tx, ty, lift) {}
	int ireg_size() override { return size; }
	// Tests set this to -1 to stand for an object whose size cannot be given.
	int size = 10;
};

// Collecting treats a temporary monster differently from other actors, so the test needs an actor
// that answers true here.
class Monster : public Actor {
public:
	Monster(int shape, int frame) : Actor(shape, frame) {}
	bool is_monster() const override { return true; }
};
} // namespace

TEST(WorldChunk, FlatObjectsComeFirstThenTheNewestOthers) {
	World world;
	auto f1 = world.place(ws::rug, 20, 20, 0);
	auto n1 = world.place(ws::block, 21, 20, 0);
	auto f2 = world.place(ws::rug, 23, 20, 0);
	auto n2 = world.place(ws::block, 24, 24, 0);
	World_chunk& chunk = *f1->get_chunk();
	// Flat objects keep the order they were placed in, while each new non-flat object goes in
	// front of the older ones. So f1, f2 come first, then n2 before n1.
	EXPECT_EQ(list_of(chunk), (std::vector<Game_object*>{f1.get(), f2.get(), n2.get(), n1.get()}));
	EXPECT_EQ(chunk.get_first_nonflat(), n2.get());
	EXPECT_EQ(chunk.get_last_object(), n1.get());
	// A flat shape above the ground is not flat.
	auto raised = world.place(ws::rug, 25, 20, 2);
	EXPECT_EQ(chunk.get_first_nonflat(), raised.get());
	n1->remove_self();
	raised->remove_self();
	n2->remove_self();
	// With the non-flat objects gone the mark must be null, not left on a flat object or on one
	// already removed.
	EXPECT_EQ(chunk.get_first_nonflat(), nullptr);
	EXPECT_EQ(list_of(chunk), (std::vector<Game_object*>{f1.get(), f2.get()}));
	f1->remove_self();
	f2->remove_self();
	EXPECT_EQ(chunk.get_first_object(), nullptr);
	// The test still holds f2, so its links must be cleared; otherwise they would lead into a list
	// it no longer belongs to.
	EXPECT_EQ(f2->get_next(), nullptr);
	EXPECT_EQ(f2->get_prev(), nullptr);
}

TEST(WorldChunk, RemovingTheLastNonFlatObjectAtTheEndClearsTheMark) {
	World world;
	auto flat = world.place(ws::rug, 40, 40, 0);
	auto only = world.place(ws::block, 41, 41, 0);
	World_chunk& chunk = *only->get_chunk();
	ASSERT_EQ(chunk.get_first_nonflat(), only.get());
	only->remove_self();
	EXPECT_EQ(chunk.get_first_nonflat(), nullptr);
	// A mark still pointing at the removed object would spoil this insertion, which uses it to
	// find the place behind the flat ones.
	auto again = world.place(ws::block, 42, 41, 0);
	EXPECT_EQ(list_of(chunk), (std::vector<Game_object*>{flat.get(), again.get()}));
}

TEST(WorldChunk, NeighbourCountersFollowFootprintsIntoWestAndNorthChunks) {
	World world;
	World_map& map = *world.window().get_map();
	struct Case {
		int x, y;      // the wall's tile (3 x 3 footprint)
		int east_of;   // chunk whose from_east rises, or -1
		int south_of;  // chunk whose from_south rises (column of the wall's chunk), or -1
		int southeast; // chunk column of from_southeast, or -1
	};
	// Chunk (10, 10) at tile (1, 1); then chunk (0, 10) where the west is
	// the world's edge.
	auto wall = world.place(ws::wall, 161, 161, 0);
	// A footprint runs west and north from its tile, so this wall covers 159 to 161 on both axes.
	// Chunk 10 starts at 160, so the wall reaches into the west, north and north-west neighbours.
	EXPECT_EQ(map.get_chunk(9, 10)->get_from_east(), 1);
	EXPECT_EQ(map.get_chunk(9, 9)->get_from_southeast(), 1);
	EXPECT_EQ(map.get_chunk(10, 9)->get_from_south(), 1);
	// This wall covers x 160 to 162, yet the western counter is expected to rise. What counts is
	// the tile within the chunk less the width falling below zero: 2 - 3 = -1.
	auto second = world.place(ws::wall, 162, 161, 0);
	EXPECT_EQ(map.get_chunk(9, 10)->get_from_east(), 2);
	EXPECT_EQ(map.get_chunk(10, 9)->get_from_south(), 2);
	wall->remove_self();
	second->remove_self();
	EXPECT_EQ(map.get_chunk(9, 10)->get_from_east(), 0);
	EXPECT_EQ(map.get_chunk(9, 9)->get_from_southeast(), 0);
	EXPECT_EQ(map.get_chunk(10, 9)->get_from_south(), 0);

	// The counters do not wrap: in chunk column 0 nothing is counted for column 191, although the
	// wall covers tile 3071. The northern neighbour is counted as usual.
	auto edge = world.place(ws::wall, 1, 161, 0);
	EXPECT_EQ(map.get_chunk(191, 10)->get_from_east(), 0);
	EXPECT_EQ(map.get_chunk(191, 9)->get_from_southeast(), 0);
	EXPECT_EQ(map.get_chunk(0, 9)->get_from_south(), 1);
	edge->remove_self();
	EXPECT_EQ(map.get_chunk(0, 9)->get_from_south(), 0);
	// Flat objects raise nothing.
	auto rug = world.place(ws::rug, 160, 160, 0);
	EXPECT_EQ(map.get_chunk(9, 10)->get_from_east(), 0);
	// Removal must skip flat objects just as adding does, or the counter would fall below zero.
	rug->remove_self();
	EXPECT_EQ(map.get_chunk(9, 10)->get_from_east(), 0);
}

TEST(WorldChunk, ChangingTheListDuringAWalkIsReportedAndDone) {
	World world;
	auto a = world.place(ws::block, 20, 20, 0);
	auto b = world.place(ws::block, 22, 20, 0);
	auto c = world.place(ws::block, 24, 20, 0);
	World_chunk& chunk = *a->get_chunk();
	testing::internal::CaptureStderr();
	std::vector<Game_object*> seen;
	Game_object_shared added;
	chunk.walk_objects([&](Game_object* obj) {
		seen.push_back(obj);
		if (obj == b.get()) {
			// The visited object may take itself out.
			obj->remove_self();
		}
	});
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Danger! Danger! Object list modified while being iterated.\n");
	// Although b took itself out during its own visit, the walk still reaches a, so the way onward
	// cannot depend on the links of a removed object.
	EXPECT_EQ(seen, (std::vector<Game_object*>{c.get(), b.get(), a.get()}));
	testing::internal::CaptureStderr();
	added = world.place(ws::block, 26, 20, 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // no walk, no warning
	testing::internal::CaptureStderr();
	chunk.walk_objects([&](Game_object* obj) {
		if (obj == c.get()) {
			// The returned pointer is dropped at once, so the chunk's own reference is what keeps
			// this object in the list checked below.
			world.place(ws::block, 28, 20, 0);
		}
	});
	EXPECT_NE(testing::internal::GetCapturedStderr().find(
	              "Danger! Danger! Object list modified while being iterated.\n"),
	          std::string::npos);
	// Of the first three objects b is gone; a, c and the two placed later remain.
	EXPECT_EQ(list_of(chunk).size(), 4u);
	// The count of running walks must return to zero, since it decides whether a change to the
	// list is reported.
	EXPECT_EQ(chunk.get_iterating(), 0);
	// The first object removing itself does not end the walk early.
	testing::internal::CaptureStderr();
	std::vector<Game_object*> after;
	Game_object* first = chunk.get_first_object();
	chunk.walk_objects([&](Game_object* obj) {
		after.push_back(obj);
		if (obj == first) {
			obj->remove_self();
		}
	});
	// The removed object was still visited once, and the three behind it followed.
	EXPECT_EQ(after.size(), 4u);
	testing::internal::GetCapturedStderr();
}

TEST(WorldChunk, PlacingAnObjectBeforeItselfLeavesTheList) {
	World world;
	auto a = world.place(ws::block, 20, 20, 0);
	World_chunk& chunk = *a->get_chunk();
	testing::internal::CaptureStderr();
	chunk.add(a.get()); // it is already first_nonflat
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Danger! Danger! Object being placed before itself.\n"),
	          std::string::npos);
	// An object linked to itself would make this walk endless, so the refused placing must leave
	// the links alone.
	EXPECT_EQ(list_of(chunk), (std::vector<Game_object*>{a.get()}));
}

TEST(WorldChunkDeath, RemovingAnObjectOfAnotherChunkIsAnInternalError) {
	World world;
	auto a = world.place(ws::block, 20, 20, 0);
	World_chunk* other = world.window().get_map()->get_chunk(5, 5);
	// The failing call runs in a child process, so this world survives it. The text is a regular
	// expression, hence the escaped parentheses. Tile (20, 20) belongs to chunk (1, 1), not (5,
	// 5).
	EXPECT_DEATH(other->remove(a.get()), "remove->get_chunk\\(\\) == this");
}

TEST(WorldChunk, PatternsMakeGroundObjectsOfTheirNonFlatTiles) {
	World world;
	World_map& map = *world.window().get_map();
	Chunk_flats grass;
	Chunk_flats rocky;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			grass.set_flat(x, y, ShapeID(ws::grass, 0));
			rocky.set_flat(x, y, ShapeID(ws::grass, 2));
		}
	}
	// Rock is not flat, so these two tiles become objects of the chunk, while grass stays part of
	// the drawn ground.
	rocky.set_flat(1, 2, ShapeID(ws::rock, 0));
	rocky.set_flat(9, 9, ShapeID(ws::rock, 0));
	World_chunk* a = map.get_chunk(7, 7);
	World_chunk* b = map.get_chunk(8, 7);
	a->set_pattern(&rocky);
	b->set_pattern(&rocky);
	EXPECT_EQ(rocky.get_num_clients(), 2);
	ASSERT_EQ(list_of(*a).size(), 2u);
	// Tile (9, 9) is turned into an object after (1, 2), and the newest non-flat object stands
	// first.
	EXPECT_EQ(list_of(*a)[0]->get_tile_pos(), Tile_pos(7 * 16 + 9, 7 * 16 + 9, 0)); // the newest first
	EXPECT_EQ(list_of(*a)[1]->get_tile_pos(), Tile_pos(7 * 16 + 1, 7 * 16 + 2, 0));
	EXPECT_NE(list_of(*a)[1]->to_terrain(), nullptr);
	// A new pattern takes the old ground objects away and leaves the old
	// pattern, which b still shows, as it was.
	a->set_pattern(&grass);
	EXPECT_TRUE(list_of(*a).empty());
	EXPECT_EQ(rocky.get_num_clients(), 1);
	EXPECT_EQ(grass.get_num_clients(), 1);
	EXPECT_EQ(rocky.get_flat(1, 2).get_shapenum(), ws::rock);
	EXPECT_EQ(list_of(*b).size(), 2u);
	// Releasing also signs the chunk off from its pattern, so the client count drops to 0 and the
	// chunk has no terrain.
	b->release_cache();
	EXPECT_EQ(rocky.get_num_clients(), 0);
	EXPECT_EQ(b->get_terrain(), nullptr);
}

// Chunks given their patterns while objects are placed in bulk share what
// each pattern's tiles become; once the placing is over, a pattern changed
// since is looked at anew.
TEST(WorldChunk, PatternsPlacedInBulkMakeTheSameGroundAndForgetItAfterwards) {
	World world;
	World_map& map = *world.window().get_map();
	Chunk_flats rocky;
	Chunk_flats mixed;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			rocky.set_flat(x, y, ShapeID(ws::grass, 2));
			// More different flats than a pattern usually has.
			mixed.set_flat(x, y, ShapeID(ws::grass, (x + y) % 12));
		}
	}
	rocky.set_flat(1, 2, ShapeID(ws::rock, 0));
	rocky.set_flat(9, 9, ShapeID(ws::rock, 0));
	mixed.set_flat(15, 15, ShapeID(ws::rock, 0));
	// Records tile and shape rather than pointers, so the ground of different chunks can be
	// compared.
	const auto ground_of = [](World_chunk& chunk) {
		std::vector<std::pair<Tile_pos, int>> ground;
		chunk.walk_objects([&ground](Game_object* obj) {
			if (obj->to_terrain()) {
				ground.emplace_back(obj->get_tile_pos(), obj->get_shapenum());
			}
		});
		return ground;
	};
	// The reference ground is made outside bulk placing, so the shared results are compared with
	// the ordinary way.
	World_chunk* alone = map.get_chunk(3, 3);
	alone->set_pattern(&rocky);
	const auto rocky_ground = ground_of(*alone);
	ASSERT_EQ(rocky_ground.size(), 2u);
	World_chunk* mixed_alone = map.get_chunk(3, 4);
	mixed_alone->set_pattern(&mixed);
	const auto mixed_ground = ground_of(*mixed_alone);
	ASSERT_EQ(mixed_ground.size(), 1u);
	// Shifts a copy of the ground by whole chunks of 16 tiles: from column 3 to 7 is 4 chunks, so
	// tile 57 becomes 121.
	const auto moved = [](std::vector<std::pair<Tile_pos, int>> ground, int dcx, int dcy) {
		for (auto& [tile, shape] : ground) {
			tile.x = static_cast<int16_t>(tile.x + 16 * dcx);
			tile.y = static_cast<int16_t>(tile.y + 16 * dcy);
		}
		return ground;
	};
	{
		// Bulk placing lasts as long as this object does. It needs a name, since an unnamed
		// temporary would end on the same line.
		const World_chunk::Bulk_placing placing;
		for (int cx = 7; cx < 10; cx++) {
			map.get_chunk(cx, 7)->set_pattern(&rocky);
			map.get_chunk(cx, 8)->set_pattern(&mixed);
		}
		for (int cx = 7; cx < 10; cx++) {
			EXPECT_EQ(ground_of(*map.get_chunk(cx, 7)), moved(rocky_ground, cx - 3, 4)) << cx;
			EXPECT_EQ(ground_of(*map.get_chunk(cx, 8)), moved(mixed_ground, cx - 3, 4)) << cx;
		}
	}
	// Changed between two bulk placings: one rock goes and another appears, so the number stays at
	// 2 and only the positions can reveal results kept from before.
	rocky.set_flat(9, 9, ShapeID(ws::grass, 2));
	rocky.set_flat(4, 5, ShapeID(ws::rock, 0));
	{
		const World_chunk::Bulk_placing placing;
		World_chunk* again = map.get_chunk(12, 7);
		again->set_pattern(&rocky);
		const auto ground = ground_of(*again);
		ASSERT_EQ(ground.size(), 2u);
		// Rows are handled from north to south, so the rock at (4, 5) is newer than the one at (1,
		// 2) and comes first.
		EXPECT_EQ(ground[0].first, Tile_pos(12 * 16 + 4, 7 * 16 + 5, 0));
		EXPECT_EQ(ground[1].first, Tile_pos(12 * 16 + 1, 7 * 16 + 2, 0));
	}
}

TEST(WorldChunk, TileLevelsAndRoofQuadrants) {
	for (int game : {BLACK_GATE, SERPENT_ISLE}) {
		World world(test_support::standard_world_shapes(), game);
		World_map& map = *world.window().get_map();
		// A roof (4 x 4) at tile (11, 11) of chunk (3, 3), lift 6; a hill at
		// tile (1, 1) of chunk (5, 5) that reaches into (4, 4).
		world.place(ws::roof, 3 * 16 + 11, 3 * 16 + 11, 6);
		world.place(ws::hill, 5 * 16 + 0, 5 * 16 + 0, 2);
		world.place(ws::tower, 5 * 16 + 8, 5 * 16 + 8, 3);
		World_chunk* roofed = map.get_chunk(3, 3);
		World_chunk* hilly = map.get_chunk(5, 5);
		roofed->setup_tile_levels();
		hilly->setup_tile_levels();
		// In Serpent Isle the level is 5 whatever the lift; in Black Gate it is the lift of the
		// object, 6 for the roof and 2 for the hill.
		const int roof_level = game == SERPENT_ISLE ? 5 : 6;
		const int hill_level = game == SERPENT_ISLE ? 5 : 2;
		// The roof covers tiles 8 to 11 on both axes, which lies wholly in the south-east quarter,
		// bit 3.
		EXPECT_EQ(roofed->get_roof_quadrants(), 1 << 3) << game;
		EXPECT_EQ(roofed->get_tile_level(8, 8), roof_level);
		EXPECT_EQ(roofed->get_tile_level(11, 11), roof_level);
		EXPECT_EQ(roofed->get_tile_level(7, 8), 0);
		EXPECT_EQ(hilly->get_tile_level(0, 0), hill_level);
		// Chunk (4, 4) was not set up itself: setting up (5, 5) also writes the levels of tiles
		// its objects cover next door.
		EXPECT_EQ(map.get_chunk(4, 4)->get_tile_level(15, 15), hill_level);
		EXPECT_EQ(hilly->get_tile_level(8, 8), 0); // no mountain top
		EXPECT_EQ(hilly->get_roof_quadrants(), 0);
		EXPECT_FALSE(map.get_chunk(9, 9)->has_tile_levels());
	}
}

TEST(WorldChunk, HighBuildingsAndLightsOnLevels) {
	World world;
	World_map& map = *world.window().get_map();
	world.place(ws::tower, 20, 20, 4);
	// Lift 4 is still too low for a high building, and lift 5 is the first that counts.
	EXPECT_FALSE(map.get_chunk(1, 1)->is_high_building());
	world.place(ws::tower, 21, 20, 5);
	EXPECT_TRUE(map.get_chunk(1, 1)->is_high_building());
	// A light on a tile whose level is set moves to the set of lights on
	// levels when the levels are set up.
	auto lamp = world.place(ws::lamp, 3 * 16 + 10, 3 * 16 + 10, 0, 1);
	World_chunk* chunk = map.get_chunk(3, 3);
	EXPECT_EQ(chunk->get_lights().count(lamp.get()), 1u);
	world.place(ws::roof, 3 * 16 + 11, 3 * 16 + 11, 6);
	chunk->setup_tile_levels();
	// The roof covers tiles 8 to 11 and the lamp stands at (10, 10), so the lamp must be in one
	// set and no longer in the other.
	EXPECT_EQ(chunk->get_lights().count(lamp.get()), 0u);
	EXPECT_EQ(chunk->get_lights_on_levels().count(lamp.get()), 1u);
	// Placed when the levels already exist, but at (1, 1), where no level is set, so it belongs
	// with the ordinary lights.
	auto outside = world.place(ws::lamp, 3 * 16 + 1, 3 * 16 + 1, 0, 1);
	EXPECT_EQ(chunk->get_lights().count(outside.get()), 1u);
	// Removal has to find the lamp in the set it was moved to, not the one it was first added to.
	lamp->remove_self();
	EXPECT_EQ(chunk->get_lights_on_levels().count(lamp.get()), 0u);
}

TEST(WorldChunk, FixedObjectsAreWrittenLastFirst) {
	World world;
	World_chunk* chunk = world.window().get_map()->get_chunk(2, 2);
	for (int tx : {3, 5, 7}) {
		world.place<Noted_fixed>(ws::block, 32 + tx, 32, 0);
	}
	world.place(ws::stone, 40, 40, 0); // writes no IFIX record
	uint8_t bytes[8] = {};
	OBufferDataSpan out(bytes, sizeof bytes);
	chunk->write_ifix_objects(out, false);
	// One byte for each of the three fixed objects; the stone adds nothing.
	EXPECT_EQ(out.get_pos(), 3u);
	// The list holds 7, 5, 3 (newest non-flat first); backwards is 3, 5, 7.
	EXPECT_EQ(bytes[0], 3);
	EXPECT_EQ(bytes[1], 5);
	EXPECT_EQ(bytes[2], 7);
}

TEST(WorldChunk, CollectingMovableObjectsSetsActorsAside) {
	World world;
	World_chunk* chunk = world.window().get_map()->get_chunk(4, 4);
	auto a = world.place<Sized_object>(ws::stone, 64, 64, 0);
	auto b = world.place<Sized_object>(ws::stone, 65, 64, 0);
	b->size = 7;
	auto npc = world.place<Actor>(ws::person, 66, 64, 0);
	auto wandering = world.place<Monster>(ws::monster, 67, 64, 0);
	auto made = world.place<Monster>(ws::monster, 68, 64, 0);
	made->set_flag(Ireg_game_object::is_temporary);
	std::vector<Game_object_shared> objects;
	std::vector<std::shared_ptr<Actor>> actors;
	// 10 + 7 = 17: the temporary monster is collected with the objects but adds nothing to the
	// sum. The person and the other monster go to the list of actors.
	EXPECT_EQ(chunk->collect_movable_objects(objects, actors), 17);
	EXPECT_EQ(objects.size(), 3u); // the two objects and the temporary monster
	EXPECT_EQ(actors.size(), 2u);
	// One object without a size makes the whole result -1; it is not added as a number, which
	// would give 9.
	b->size = -1;
	objects.clear();
	actors.clear();
	EXPECT_EQ(chunk->collect_movable_objects(objects, actors), -1);
}

TEST(WorldChunk, FindingObjectsAndDoorsAtATile) {
	World world;
	auto wall = world.place(ws::wall, 3072 + 1 - 3072, 40, 0); // covers 3071..1 over the seam
	auto door = world.place(ws::door_x, 50, 50, 0);
	auto open = world.place(ws::open_door, 60, 50, 0);
	Tile_pos t(3072 + 1, 40, 1);
	EXPECT_EQ(World_chunk::find_object_at(t), wall.get());
	EXPECT_EQ(t.x, 1); // wrapped and written back
	Tile_pos inside(0, 39, 2);
	EXPECT_EQ(World_chunk::find_object_at(inside), wall.get());
	// The wall fills lifts 0 to 2, so lift 2 still finds it and lift 3 is just above.
	Tile_pos above(1, 40, 3);
	EXPECT_EQ(World_chunk::find_object_at(above), nullptr);
	// The door reaches one tile west of its own, so tile 49 finds it too.
	Tile_pos at_door(49, 50, 0);
	EXPECT_EQ(World_chunk::find_door_at(at_door), door.get());
	// A door that is not solid is a door all the same, but holds no tile.
	World_chunk* chunk = open->get_chunk();
	EXPECT_EQ(chunk->need_cache().get_doors().count(open.get()), 1u);
	Tile_pos at_open(60, 50, 0);
	EXPECT_EQ(World_chunk::find_door_at(at_open), nullptr);
}

TEST(WorldChunk, ADyingChunkFreesALongListOneByOne) {
	World world;
	World_map& map = *world.window().get_map();
	World_chunk* chunk = map.get_chunk(9, 9);
	// If each object freed its successor from within its own destructor, a list this long would
	// nest 200000 calls and could use up the stack. The tiles repeat after 256 objects, so many
	// share one.
	for (int i = 0; i < 200000; i++) {
		auto rug = Game_object::create<Ireg_game_object>(ws::rug, 0, i % 16, (i / 16) % 16);
		// The local pointer ends with each round, so the chunk must take a reference of its own
		// here.
		chunk->add(rug.get());
	}
	auto survivor = world.place(ws::rug, 9 * 16, 9 * 16, 0);
	map.make_chunk(9, 9); // the old chunk and every object only it held go
	// The test keeps this object alive beyond its chunk, so it must not be left pointing at the
	// chunk or at former neighbours.
	EXPECT_EQ(survivor->get_chunk(), nullptr);
	EXPECT_EQ(survivor->get_next(), nullptr);
	EXPECT_EQ(map.get_chunk(9, 9)->get_first_object(), nullptr);
}

TEST(WorldChunk, ADyingContainerFreesItsLongListOneByOne) {
	World world;
	auto bag = Game_object::create<Container_game_object>(ws::bag, 0, 0, 0);
	for (int i = 0; i < 200000; i++) {
		// The temporary pointer lives until the end of the statement, long enough for the bag to
		// take its own reference.
		ASSERT_TRUE(bag->add(Game_object::create<Ireg_game_object>(ws::coins, 0, 0, 0).get(), true));
	}
	auto kept = Game_object::create<Ireg_game_object>(ws::coins, 0, 0, 0);
	ASSERT_TRUE(bag->add(kept.get(), true));
	// Drops the reference the test holds on the bag, which frees it; the coin in kept must come
	// out without owner or links.
	bag.reset();
	EXPECT_EQ(kept->get_owner(), nullptr);
	EXPECT_EQ(kept->get_next(), nullptr);
}

TEST(ChunkDistance, TheShorterWayRoundTheWorld) {
	struct Case {
		int a, b, distance;
	};
	// The world is 192 chunks round, so 10 to 107 is 192 - 97 = 95. Values outside the range are
	// wrapped first: 380 is 188, and from there to 2 is 6.
	const Case cases[] = {{0, 0, 0},   {5, 8, 3},     {8, 5, 3},    {191, 0, 1}, {0, 191, 1},
	                      {0, 96, 96}, {10, 107, 95}, {-1, 0, 1},   {192, 0, 0}, {380, 2, 6}};
	for (const Case& c : cases) {
		EXPECT_EQ(chunk_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
	}
	// The arguments are two chunks as x, y pairs, and both axes must be within the limit, 3 unless
	// given. From 190 to 1 is 3, while from 190 to 2 is 4 and too far.
	EXPECT_TRUE(chunks_near(190, 0, 1, 3));
	EXPECT_FALSE(chunks_near(190, 0, 2, 0));
	EXPECT_FALSE(chunks_near(0, 188, 0, 0));
	EXPECT_TRUE(chunks_near(0, 0, 4, 4, 4));
}
