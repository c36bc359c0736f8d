/*
 * Checks what stands in the way of things in the world: which tiles a step tests, where a search
 * finds room, what falls when its support goes, and which objects and eggs lie near a place. Each
 * test builds its own World, puts shapes on tiles, calls the lookup and compares the answer. A
 * position names the south-east tile of a footprint, and coordinates wrap after 3071. Order and
 * reach are found from outside, by adding a blocker and asking again, so blockers left standing
 * would change later answers.
 */
#include "actors/actor.h"
#include "files/random.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
using Tile_set = std::set<std::pair<int, int>>;

// The tiles of a footprint ending at (x, y), wrapped.
Tile_set footprint(int x, int y, int xs, int ys) {
	// The tiles run west and north from (x, y): a 2 x 2 footprint at (0, 5) has x 0 and 3071, y 5
	// and 4. A set lets two footprints be compared whatever order they were filled in.
	Tile_set tiles;
	for (int dy = 0; dy < ys; dy++) {
		for (int dx = 0; dx < xs; dx++) {
			tiles.insert({wrap_tile(x - dx), wrap_tile(y - dy)});
		}
	}
	return tiles;
}
} // namespace

// A pillar is tried on the tiles round the start, one at a time, and those that stop the step are
// collected. For the step east the old footprint has x 99..100 and the new one x 100..101, both
// with y 99..100, so just (101, 99) and (101, 100) may stop it. A diagonal step covers an L of
// three new tiles.
TEST(MoveBlocked, OnlyTheNewlyCoveredStripIsTested) {
	World world;
	struct Case {
		const char* what;
		int fx, fy, tx, ty;
		size_t tiles;
	};
	const Case cases[] = {
	    {"east", 100, 100, 101, 100, 2},          {"west", 100, 100, 99, 100, 2},
	    {"north", 100, 100, 100, 99, 2},          {"south", 100, 100, 100, 101, 2},
	    {"south-east", 100, 100, 101, 101, 3},    {"north-west", 100, 100, 99, 99, 3},
	    {"north-east", 100, 100, 101, 99, 3},     {"south-west", 100, 100, 99, 101, 3},
	    {"west over the seam", 0, 5, 3071, 5, 2}, {"east over the seam", 3071, 5, 0, 5, 2},
	    {"north over the seam", 5, 0, 5, 3071, 2},
	};
	for (const Case& c : cases) {
		const Tile_set old_tiles = footprint(c.fx, c.fy, 2, 2);
		const Tile_set new_tiles = footprint(c.tx, c.ty, 2, 2);
		Tile_set expected;
		for (const auto& t : new_tiles) {
			if (!old_tiles.count(t)) {
				expected.insert(t);
			}
		}
		// A blocker on a tile blocks the step exactly when the tile is tested.
		Tile_set tested;
		for (int dy = -3; dy <= 3; dy++) {
			for (int dx = -3; dx <= 3; dx++) {
				const int x = wrap_tile(c.fx + dx);
				const int y = wrap_tile(c.fy + dy);
				if (old_tiles.count({x, y})) {
					continue;
				}
				auto blocker = world.place(ws::pillar, x, y, 0);
				// Made afresh for each probe, because the call can write a new lift into it.
				Tile_pos to(c.tx, c.ty, 0);
				if (World_chunk::is_move_blocked(2, 2, 2, Tile_pos(c.fx, c.fy, 0), to, move_walk)) {
					tested.insert({x, y});
				}
				// Two pillars at once would hide which of them stopped the step.
				blocker->remove_self();
			}
		}
		EXPECT_EQ(tested, expected) << c.what;
		// Both footprints come from the same helper, so the count written in the table guards
		// against a mistake there.
		EXPECT_EQ(tested.size(), c.tiles) << c.what;
	}
}

TEST(MoveBlocked, NewTilesMayNeedOneNewLiftOnly) {
	World world;
	// A 2 x 1 footprint stepping south from (51, 50) to (51, 51): the new
	// row is tiles 50 and 51 of row 51, tested west to east.
	const Tile_pos from(51, 50, 0);
	auto one = world.place(ws::block, 50, 51, 0); // a climb to 1
	Tile_pos to(51, 51, 0);
	EXPECT_FALSE(World_chunk::is_move_blocked(2, 1, 1, from, to, move_walk, 1, 2));
	EXPECT_EQ(to.z, 0); // the last tile's lift
	// Tile 50 now asks for lift 1 and tile 51 for lift 2. Each climb is allowed alone, but two
	// different new lifts in one step are refused.
	auto two = world.place(ws::tall, 51, 51, 0); // a climb to 2
	to = Tile_pos(51, 51, 0);
	EXPECT_TRUE(World_chunk::is_move_blocked(2, 1, 1, from, to, move_walk, 1, 2));
	two->remove_self();
	one->remove_self();
	// With tile 50 clear again, tile 51 is the one tile that asks for a climb, and its lift 1 ends
	// up in to.z.
	world.place(ws::block, 51, 51, 0);
	to = Tile_pos(51, 51, 0);
	EXPECT_FALSE(World_chunk::is_move_blocked(2, 1, 1, from, to, move_walk, 1, 2));
	EXPECT_EQ(to.z, 1);
	// A step to the same place covers no new tile, so nothing is tested and the lift stays.
	Tile_pos same(51, 50, 0);
	EXPECT_FALSE(World_chunk::is_move_blocked(2, 1, 1, from, same, move_walk));
	EXPECT_EQ(same.z, 0);
}

namespace {
// Finds a free spot for a block again and again, blocking each spot found,
// so that the order in which the candidates are tried shows.
std::vector<std::pair<int, int>> spot_order(World& world, Tile_pos pos, int distance, int dir, int count) {
	// The centre is taken from the start, or the search would hand it back before trying a ring.
	std::vector<Game_object_shared> blockers{world.place(ws::pillar, pos.x, pos.y, 0)};
	std::vector<std::pair<int, int>> order;
	for (int i = 0; i < count; i++) {
		const Tile_pos spot = World_chunk::find_free_spot(pos, distance, ws::block, 0, 0, dir);
		order.push_back({spot.x, spot.y});
		// A negative x means that no spot was left. It is recorded before the loop ends, so a full
		// search finishes with (-1, -1).
		if (spot.x < 0) {
			break;
		}
		blockers.push_back(world.place(ws::pillar, spot.x, spot.y, 0));
	}
	// Several calls share one world, so each has to leave it as it found it.
	for (const auto& b : blockers) {
		b->remove_self();
	}
	return order;
}
} // namespace

// Directions count clockwise from north in eighths: 0 starts at (100, 99), 2 at (101, 100), 7 at
// (99, 99). Ring 1 has 8 tiles, so the ninth search from the same centre fails.
TEST(FreeSpot, RingsAreTriedFromTheGivenDirection) {
	World world;
	const Tile_pos pos(100, 100, 0);
	using P = std::pair<int, int>;
	EXPECT_EQ(spot_order(world, pos, 1, 0, 9), (std::vector<P>{{100, 99}, {101, 99}, {101, 100}, {101, 101}, {100, 101},
	                                                            {99, 101}, {99, 100}, {99, 99}, {-1, -1}}));
	EXPECT_EQ(spot_order(world, pos, 1, 2, 1).front(), (P{101, 100}));
	EXPECT_EQ(spot_order(world, pos, 1, 4, 1).front(), (P{100, 101}));
	EXPECT_EQ(spot_order(world, pos, 1, 6, 1).front(), (P{99, 100}));
	EXPECT_EQ(spot_order(world, pos, 1, 7, 1).front(), (P{99, 99}));
	// Ring 2 has 16 candidates; for north the first is (x - 1, y - 2).
	const auto two = spot_order(world, pos, 2, 0, 25);
	// Indices 0 to 7 are ring 1 and 8 to 23 are ring 2, which ends at its north-west corner; index
	// 24 is the failed search.
	EXPECT_EQ(two[8], (P{99, 98}));
	EXPECT_EQ(two[9], (P{100, 98}));
	EXPECT_EQ(two[23], (P{98, 98}));
	EXPECT_EQ(two[24], (P{-1, -1}));
	// Across the world's edge.
	EXPECT_EQ(spot_order(world, Tile_pos(0, 0, 0), 1, 7, 1).front(), (P{3071, 3071}));
}

TEST(FreeSpot, TheSpotItselfDistanceZeroAndRises) {
	World world;
	const Tile_pos pos(200, 200, 0);
	// Distance 0 leaves the position itself as the one candidate.
	EXPECT_EQ(World_chunk::find_free_spot(pos, 0, ws::block, 0), pos);
	auto blocker = world.place(ws::block, 200, 200, 0);
	EXPECT_EQ(World_chunk::find_free_spot(pos, 0, ws::block, 0), Tile_pos(-1, -1, -1));
	// A flier's rise is its maximum drop: a block to stand on is fine then.
	EXPECT_EQ(World_chunk::find_free_spot(pos, 0, ws::block, 0, 1), Tile_pos(200, 200, 1));
	// A 2 x 2 shape needs its whole footprint.
	world.place(ws::block, 199, 201, 0);
	const Tile_pos big = World_chunk::find_free_spot(Tile_pos(201, 201, 0), 1, ws::crate, 0, 0, 7);
	EXPECT_EQ(big, Tile_pos(202, 200, 0)); // the corner and (201, 200) would cover (200, 200)
	blocker->remove_self();
	// No direction is given here, but the free centre comes before the rings, so the answer does
	// not depend on where a ring would start.
	Random::seed(3);
	const Tile_pos any = World_chunk::find_free_spot(Tile_pos(300, 300, 0), 1, ws::block, 0);
	EXPECT_EQ(any, Tile_pos(300, 300, 0));
}

// The last argument chooses the roof: 0 takes any spot, 1 asks for a roof and 2 for open sky. From
// north, mode 1 has to pass over (400, 399) and (401, 399), since the slab begins at row 400, and
// settles on (401, 400).
TEST(FreeSpot, RoofModes) {
	World world;
	const Tile_pos pos(400, 400, 0);
	world.place(ws::pillar, 400, 400, 0);
	world.place(ws::slab, 403, 403, 10); // a roof over 400..403 x 400..403 at lift 10
	// North first: (400, 399) is in the open, (401, 400) under the roof.
	EXPECT_EQ(World_chunk::find_free_spot(pos, 1, ws::block, 0, 0, 0, 0), Tile_pos(400, 399, 0));
	EXPECT_EQ(World_chunk::find_free_spot(pos, 1, ws::block, 0, 0, 0, 1), Tile_pos(401, 400, 0));
	EXPECT_EQ(World_chunk::find_free_spot(pos, 1, ws::block, 0, 0, 0, 2), Tile_pos(400, 399, 0));
	// The spot itself is taken whatever the roof.
	EXPECT_EQ(World_chunk::find_free_spot(Tile_pos(500, 500, 0), 0, ws::block, 0, 0, 0, 1), Tile_pos(500, 500, 0));
	// A roof at lift 31 or above counts as sky.
	world.place(ws::pillar, 600, 600, 0);
	world.place(ws::slab, 603, 603, 31);
	EXPECT_EQ(World_chunk::find_free_spot(Tile_pos(600, 600, 0), 1, ws::block, 0, 0, 0, 1), Tile_pos(-1, -1, -1));
	EXPECT_EQ(World_chunk::find_free_spot(Tile_pos(600, 600, 0), 1, ws::block, 0, 0, 0, 2), Tile_pos(600, 599, 0));
}

// The pillar on the centre forces the search into ring 1, whose first tile then shows the starting
// direction: east for the actor at x 110, north for the one at y 90.
TEST(FreeSpot, ForAnActorStartsTowardIt) {
	World world;
	auto actor = world.place<Actor>(ws::person, 110, 100, 0);
	world.place(ws::pillar, 100, 100, 0);
	EXPECT_EQ(World_chunk::find_free_spot_for(Tile_pos(100, 100, 0), 2, *actor), Tile_pos(101, 100, 0));
	auto north = world.place<Actor>(ws::person, 100, 90, 0);
	EXPECT_EQ(World_chunk::find_free_spot_for(Tile_pos(100, 100, 0), 2, *north), Tile_pos(100, 99, 0));
}

// Removing the base starts a chain: low falls from 1 to 0, which frees the lift under high, and
// high in turn frees the one under the person. Each drops a single lift.
TEST(Gravity, ObjectsFallOneLiftAndPassTheFallOnUp) {
	World world;
	auto base = world.place(ws::block, 60, 60, 0);
	auto low = world.place(ws::stone, 60, 60, 1);
	auto high = world.place(ws::stone, 60, 60, 2);
	auto person = world.place<Actor>(ws::person, 60, 60, 3);
	auto fixed = world.place(ws::block, 60, 60, 7); // not movable: stays
	// Taken while the base still stands, because the fall is applied after it has gone.
	const Tile_rect under = base->ground_rect();
	base->remove_self();
	apply_gravity_in_area(under, 0);
	EXPECT_EQ(low->get_lift(), 0);
	EXPECT_EQ(high->get_lift(), 1);
	EXPECT_EQ(person->get_lift(), 2);
	EXPECT_EQ(fixed->get_lift(), 7);
}

// With lift 0 given, what lay at lift 1 comes down, while the stone at lift 2 stays although the
// two lifts under it are now empty.
TEST(Gravity, OnlyWhatRestedOneLiftHigherFalls) {
	World world;
	auto tall = world.place(ws::tall, 70, 70, 0); // two lifts high
	auto on_tall = world.place(ws::stone, 70, 70, 2);
	auto block = world.place(ws::block, 72, 70, 0);
	auto on_block = world.place(ws::stone, 72, 70, 1);
	Tile_rect area{69, 69, 5, 3};
	tall->remove_self();
	block->remove_self();
	apply_gravity_in_area(area, 0);
	EXPECT_EQ(on_tall->get_lift(), 2);
	EXPECT_EQ(on_block->get_lift(), 0);
	// Objects below the given lift are left alone.
	auto floor = world.place(ws::block, 80, 80, 4);
	auto above = world.place(ws::stone, 80, 80, 5);
	floor->remove_self();
	apply_gravity_in_area(Tile_rect{80, 80, 1, 1}, 6);
	EXPECT_EQ(above->get_lift(), 5);
	apply_gravity_in_area(Tile_rect{-1, 80, 1, 1}, 0);
	EXPECT_EQ(above->get_lift(), 5);
}

// The rectangle starts at 3071 and is 4 wide, so it covers x 3071, 0, 1 and 2. The lamps at 3071
// and 0 match frame 0, the one at 1 matches frame 1.
TEST(FindInRect, ByShapeAndFrameAndOwnTile) {
	World world;
	auto a = world.place(ws::lamp, 3071, 10, 0);
	auto b = world.place(ws::lamp, 1, 11, 0, 1); // another frame
	auto c = world.place(ws::lamp, 0, 10, 3);
	auto crate = world.place(ws::crate, 4, 10, 0); // covers 3..4, tile 4 outside
	// The vector starts with one entry to show that matches are appended: two finds make a size of
	// 3, at indices 1 and 2.
	Game_object_vector found{nullptr};
	EXPECT_EQ(find_objects_in_rect(found, Tile_rect{3071, 9, 4, 3}, ws::lamp, 0), 2);
	EXPECT_EQ(found.size(), 3u);
	EXPECT_EQ(Tile_set({{found[1]->get_tile_pos().x, 0}, {found[2]->get_tile_pos().x, 0}}), (Tile_set{{3071, 0}, {0, 0}}));
	EXPECT_EQ(find_objects_in_rect(found, Tile_rect{3071, 9, 4, 3}, ws::lamp, 1), 1);
	EXPECT_EQ(find_objects_in_rect(found, Tile_rect{3071, 9, 4, 3}, ws::crate, 0), 0);
	EXPECT_EQ(find_objects_in_rect(found, Tile_rect{-5, 9, 4, 3}, ws::lamp, 0), 0);
}

namespace {
// Accepts any trigger, so that distance and egg type alone decide whether it hatches, and notes
// its number in a vector that the test owns and must keep alive.
class Nearby_egg : public Egg_object {
public:
	Nearby_egg(int type, std::vector<int>* hatched, int id)
	    : Egg_object(ws::egg, 0, 0, 0, 0, test_support::egg_type_word(type, 7, 0), 100, 0, 0), log(hatched),
	      number(id) {}
	bool triggers_for(Game_object*, int, int, int, int, int) override { return true; }
	void hatch(Game_object* obj, bool) override {
		log->push_back(number);
		// Eggs hatched here that move the object again start nothing new.
		activate_nearby_eggs(obj, 100, 100, 0, 99, 99);
	}
	std::vector<int>* log;
	int number;
};
} // namespace

// Four eggs stand within ten tiles of the position, one of each type, and their numbers follow the
// type list. Numbers 0 and 3 hatch once each, although every hatch asks for the nearby eggs again.
TEST(NearbyEggs, HatchAfterTheWalksButNotJukeboxesOrTeleports) {
	World world;
	std::vector<int> hatched;
	std::vector<std::shared_ptr<Nearby_egg>> eggs;
	const int types[] = {Egg_object::egg_usecode, Egg_object::egg_jukebox, Egg_object::egg_teleport,
	                     Egg_object::egg_monster};
	for (int i = 0; i < 4; i++) {
		auto egg = Game_object::create<Nearby_egg>(types[i], &hatched, i);
		egg->move(90 + i, 90, 0);
		eggs.push_back(egg);
	}
	auto far = Game_object::create<Nearby_egg>(Egg_object::egg_usecode, &hatched, 9);
	far->move(200, 200, 0);
	activate_nearby_eggs(nullptr, 100, 100, 0, 99, 99);
	// The order of hatching is left open, so the numbers are sorted before they are compared.
	std::sort(hatched.begin(), hatched.end());
	EXPECT_EQ(hatched, (std::vector<int>{0, 3}));
	hatched.clear();
	// The nearest egg is now 70 tiles away in x.
	activate_nearby_eggs(nullptr, 20, 100, 0, 19, 99);
	EXPECT_TRUE(hatched.empty());
}
