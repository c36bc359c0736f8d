/*
 * Checks the searches that gather game objects around a tile: how far the square reaches, what the
 * shape, quality, frame and mask arguments let through, and which object counts as nearest. Each
 * test builds its own World, puts objects on chosen tiles and compares the returned count and the
 * filled list with them. As an argument, -359 stands for any shape, quality or frame. A search
 * appends to the caller's list and returns the number it added, so a list used twice keeps its
 * earlier entries.
 */
#include "actors/actor.h"
#include "objs/barge_object.h"
#include "objs/egg_object.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// Compares addresses, so another object of the same shape and place is no match.
bool holds(const Game_object_vector& vec, const Game_object* obj) {
	return std::find(vec.begin(), vec.end(), obj) != vec.end();
}

// move is what puts the egg on the map, at lift 0; the other objects get there through
// World::place.
std::shared_ptr<Egg_object> place_egg(World&, int x, int y) {
	auto egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, Egg_object::egg_usecode, 100, 0, 0);
	egg->move(x, y, 0);
	return egg;
}
} // namespace

TEST(NearbySearch, TheSquareWrapsOverTheWorldsCorner) {
	World world;
	// Centre 5 and distance 10 give -5 to 15 on each axis. The world is 3072 tiles wide, so -5
	// wraps to 3067: tiles 3067 to 3071 and 0 to 15 lie inside, ends included, while 3066 and 16
	// are one tile too far.
	auto near_corner = world.place(ws::stone, 3067, 3067, 0);
	auto east_edge = world.place(ws::stone, 3071, 10, 0);
	auto inside = world.place(ws::stone, 15, 15, 0);
	auto outside = world.place(ws::stone, 3066, 5, 0);
	auto beyond = world.place(ws::stone, 16, 5, 0);
	Game_object_vector found;
	EXPECT_EQ(Game_object::collect_nearby(found, 5, 5, ws::stone, 10, 0), 3);
	EXPECT_TRUE(holds(found, near_corner.get()));
	EXPECT_TRUE(holds(found, east_edge.get()));
	EXPECT_TRUE(holds(found, inside.get()));
	EXPECT_FALSE(holds(found, outside.get()));
	EXPECT_FALSE(holds(found, beyond.get()));
}

TEST(NearbySearch, OnlyTheObjectsOwnTileCounts) {
	World world;
	auto wall = world.place(ws::wall, 112, 100, 0); // covers 110..112
	Game_object_vector found;
	// Distance 10 reaches tile 110, which the wall's body covers, but its own tile is 112, and
	// only distance 12 gets there.
	EXPECT_EQ(Game_object::collect_nearby(found, 100, 100, -359, 10, 0), 0);
	EXPECT_EQ(Game_object::collect_nearby(found, 100, 100, -359, 12, 0), 1);
}

TEST(NearbySearch, FiltersAndMasks) {
	World world;
	// The objects stand on tiles 200 to 209 and the searches cover 200 to 210, so distance drops
	// nothing and the filters alone decide.
	auto stone = world.place(ws::stone, 200, 200, 0);
	stone->set_quality(7);
	auto lamp = world.place(ws::lamp, 201, 200, 0, 1);
	auto egg = place_egg(world, 202, 200);
	auto barge = world.place<Barge_object>(ws::barge, 203, 200, 0);
	auto glass = world.place(ws::glass, 204, 200, 0);
	auto person = world.place<Actor>(ws::person, 205, 200, 0);
	auto dead = world.place<Actor>(ws::monster, 206, 200, 0);
	dead->set_flag(Ireg_game_object::dead);
	auto ghost = world.place<Actor>(ws::person, 207, 200, 0);
	ghost->set_flag(Ireg_game_object::invisible);
	auto invisible_member = world.place<Actor>(ws::person, 208, 200, 0);
	invisible_member->set_flag(Ireg_game_object::invisible);
	invisible_member->set_flag(Ireg_game_object::in_party);
	auto takeable = world.place(ws::stone, 209, 200, 0);
	takeable->set_flag(Ireg_game_object::okay_to_take);

	struct Case {
		const char* what;
		int shape, mask, quality, frame;
		bool exclude;
		std::vector<const Game_object*> expected;
	};
	// Mask 0 leaves out eggs, barges, transparent and invisible objects but keeps dead actors.
	// Bits 16, 128 and 32 let those kinds back in, and 64 only the invisible party members. Bit 4
	// narrows the result to actors and 8 to living ones, unless a shape is given.
	const std::vector<Case> cases = {
	    {"plain", -359, 0, -359, -359, false, {stone.get(), lamp.get(), person.get(), dead.get(), takeable.get()}},
	    {"eggs and barges", -359, 16, -359, -359, false,
	     {stone.get(), lamp.get(), egg.get(), barge.get(), person.get(), dead.get(), takeable.get()}},
	    {"transparent", -359, 128, -359, -359, false,
	     {stone.get(), lamp.get(), glass.get(), person.get(), dead.get(), takeable.get()}},
	    {"npcs", -359, 4, -359, -359, false, {person.get(), dead.get()}},
	    {"living npcs", -359, 8, -359, -359, false, {person.get()}},
	    {"invisible", -359, 4 | 32, -359, -359, false, {person.get(), dead.get(), ghost.get(), invisible_member.get()}},
	    {"invisible party", -359, 4 | 64, -359, -359, false, {person.get(), dead.get(), invisible_member.get()}},
	    {"a shape with mask 4 is mask 0", ws::stone, 4, -359, -359, false, {stone.get(), takeable.get()}},
	    {"quality", ws::stone, 0, 7, -359, false, {stone.get()}},
	    {"frame", -359, 0, -359, 1, false, {lamp.get()}},
	    {"exclude takeable", ws::stone, 0, -359, -359, true, {stone.get()}},
	};
	for (const Case& c : cases) {
		Game_object_vector found;
		Game_object::collect_nearby(found, 205, 200, c.shape, 5, c.mask, c.quality, c.frame, c.exclude);
		std::vector<const Game_object*> got(found.begin(), found.end());
		std::vector<const Game_object*> want = c.expected;
		// Sorting both lists by address makes the order of the search irrelevant, while an extra,
		// missing or repeated object still fails.
		std::sort(got.begin(), got.end());
		std::sort(want.begin(), want.end());
		EXPECT_EQ(got, want) << c.what;
	}
}

TEST(NearbySearch, APolymorphedActorIsFoundByBothShapes) {
	World world;
	auto actor = world.place<Actor>(ws::monster, 300, 300, 0);
	// The actor shows the monster shape and keeps the person shape as its saved one; either must
	// match.
	actor->set_saved_shape(ws::person);
	Actor_vector found;
	EXPECT_EQ(Game_object::collect_nearby_actors(found, 300, 300, ws::person, 2, 0), 1);
	EXPECT_EQ(Game_object::collect_nearby_actors(found, 300, 300, ws::monster, 2, 0), 1);
	EXPECT_EQ(found[0], actor.get());
	EXPECT_EQ(Game_object::collect_nearby_actors(found, 300, 300, ws::stone, 2, 0), 0);
}

TEST(NearbySearch, InstancesForActorsAndEggs) {
	World world;
	auto stone = world.place(ws::stone, 400, 400, 0);
	auto person = world.place<Actor>(ws::person, 401, 400, 0);
	auto dead = world.place<Actor>(ws::person, 402, 400, 0);
	dead->set_flag(Ireg_game_object::dead);
	auto egg = place_egg(world, 403, 400);
	// The null entry stands for earlier contents, so the first new hit has to land at index 1. The
	// dead actor is not among the hits.
	Actor_vector actors{nullptr};
	// The caller's entries stay; the count is of new ones.
	EXPECT_EQ(stone->search_nearby_actors(actors, -359, 5), 1);
	ASSERT_EQ(actors.size(), 2u);
	EXPECT_EQ(actors[1], person.get());
	Egg_vector eggs;
	EXPECT_EQ(stone->search_nearby_eggs(eggs, -359, 5), 1);
	EXPECT_EQ(eggs[0], egg.get());
	Game_object_vector all;
	EXPECT_EQ(stone->search_nearby(all, -359, -1, 16), 4); // distance below 0: 24
	// The stone is already in the list from the search before and is counted again. Distance 0
	// still covers the centre tile.
	EXPECT_EQ(Game_object::search_nearby_at(all, Tile_pos(400, 400, 0), ws::stone, 0, 0), 1);
	// An object in no chunk searches outside the world.
	auto loose = Game_object::create<Ireg_game_object>(ws::stone, 0, 0, 0);
	EXPECT_EQ(loose->search_nearby(all, -359, 5, 16), 0);
}

TEST(NearbySearch, NearestOfSeveralShapes) {
	World world;
	auto far_stone = world.place(ws::stone, 510, 500, 0);
	auto lamp = world.place(ws::lamp, 503, 500, 0);
	auto tied = world.place(ws::stone, 497, 500, 0);
	auto egg = place_egg(world, 505, 505);
	const Tile_pos here(500, 500, 0);
	// The lamp at 503 and the stone at 497 are both 3 tiles away, so the order of the shapes
	// decides.
	EXPECT_EQ(Game_object::nearest_of_shapes_at(here, {ws::stone, ws::lamp}), tied.get());
	// Of equally near objects the first found wins: the lamp's search runs first.
	EXPECT_EQ(Game_object::nearest_of_shapes_at(here, {ws::lamp, ws::stone}), lamp.get());
	EXPECT_EQ(Game_object::nearest_of_shapes_at(here, {ws::egg}), egg.get()); // eggs count here
	EXPECT_EQ(Game_object::nearest_of_shapes_at(here, {ws::crate}), nullptr);
	auto seeker = world.place(ws::block, 509, 500, 0);
	Game_object_vector found;
	// From tile 509 the distances are 1, 6 and 12, and the list follows them although the lamp's
	// shape is asked for first.
	EXPECT_EQ(seeker->nearest_of_shapes(found, {ws::lamp, ws::stone}), far_stone.get());
	ASSERT_EQ(found.size(), 3u);
	EXPECT_EQ(found[1], lamp.get());
	EXPECT_EQ(found[2], tied.get());
	Game_object_vector none;
	EXPECT_EQ(seeker->nearest_of_shapes(none, {ws::crate}), nullptr);
}
