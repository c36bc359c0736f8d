/*
 * Checks the per-chunk cache that answers whether a lift of a tile is blocked and which eggs cover
 * a tile. Tests place or remove objects in a World, then read counters, door sets and egg bits,
 * mostly through cache_at, which makes a missing cache on the way. Much of the work is about
 * agreement: a footprint or egg area that crosses into another chunk has to appear there once,
 * whichever cache was made first, and disappear with its object. The Blocking fixture supplies a
 * row of known grounds for movement rules, and Test_egg writes what happens to it into a log
 * shared by the eggs of a test.
 */
#include "objs/chunk_cache.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "support/world_shapes.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
// An egg that fires as it is told and notes what happened to it.
class Test_egg : public Egg_object {
public:
	// The flags below replace the real trigger and leave conditions, so a test decides which eggs
	// answer and the log shows which were reached.
	Test_egg(int shape, int frame, unsigned itype) : Egg_object(shape, frame, 0, 0, 0, itype, 100, 0, 0) {}
	bool triggers_for(Game_object*, int, int, int, int, int) override { return fires; }
	bool left_area_of(Game_object*, int, int, int, int, int) override { return leaves; }
	void hatch(Game_object*, bool) override {
		log->push_back(name);
		// Runs after the name is logged, so the entry stands even when the hook replaces the cache
		// or removes this egg.
		if (on_hatch) {
			on_hatch();
		}
	}
	void end_effect(Game_object*, bool) override { log->push_back("end " + name); }

	bool fires = true;
	bool leaves = true;
	std::string name;
	// Not owned, and used without a null test: it has to be set before the egg can hatch or end.
	std::vector<std::string>* log = nullptr;
	std::function<void()> on_hatch;
};

// The log and name are filled in before the move puts the egg into the world. The caller shares
// ownership with the chunk, so an egg outlives its removal for as long as the test holds it.
std::shared_ptr<Test_egg> place_egg(int x, int y, int z, int criteria, int distance, std::vector<std::string>* log,
                                    const std::string& name, int type = Egg_object::egg_usecode) {
	auto egg = Game_object::create<Test_egg>(ws::egg, 0, test_support::egg_type_word(type, criteria, distance));
	egg->log = log;
	egg->name = name;
	egg->move(x, y, z);
	return egg;
}

// Takes chunk coordinates, which are tile coordinates divided by 16. The reference is good for as
// long as the chunk keeps this cache; after a release or a rebuild it has to be fetched again.
Chunk_cache& cache_at(World& world, int cx, int cy) {
	return world.window().get_map()->get_chunk(cx, cy)->need_cache();
}

// The second argument is a mask and not a slot number: 1 for slot 0, 2 for slot 1.
int marked_tiles(const Chunk_cache& cache, uint16_t bit) {
	int n = 0;
	for (int y = 0; y < 16; y++) {
		for (int x = 0; x < 16; x++) {
			n += (cache.get_egg_bits(x, y) & bit) != 0;
		}
	}
	return n;
}
} // namespace

// A counter stops at 3, so four blocks read 1, 2, 3, 3. Counting down from 3 would reach 0 after
// three removals with one block still standing; a removal from a full counter therefore counts the
// objects again. Tile (20, 20) is tile (4, 4) of chunk (1, 1).
TEST(ChunkCache, CountersSaturateAndARemovalCountsAgain) {
	World world;
	std::vector<Game_object_shared> blocks;
	for (int i = 0; i < 4; i++) {
		blocks.push_back(world.place(ws::block, 20, 20, 2));
		EXPECT_EQ(cache_at(world, 1, 1).get_counter(4, 4, 2), std::min(i + 1, 3));
	}
	for (int i = 0; i < 3; i++) {
		blocks[static_cast<size_t>(i)]->remove_self();
		// One block still stands there: the lift stays blocked.
		EXPECT_TRUE(cache_at(world, 1, 1).is_lift_blocked(4, 4, 2)) << i;
	}
	EXPECT_EQ(cache_at(world, 1, 1).get_counter(4, 4, 2), 1);
	blocks[3]->remove_self();
	EXPECT_FALSE(cache_at(world, 1, 1).is_lift_blocked(4, 4, 2));
}

// The wall is 3 x 3 and stands at x 17, so it covers x 15..17 from the next chunk. With three
// blocks on tile (15, 5) four objects share lift 1. After the first removal, the wall and two
// blocks must still give 3; a count over the chunk's own objects would give 2.
TEST(ChunkCache, ASaturatedCounterIsCountedAgainWithObjectsOfTheNeighbours) {
	World world;
	// A wall of chunk (1, 0), whose cache is made, covers tile (15, 5) of
	// chunk (0, 0).
	cache_at(world, 1, 0);
	auto wall = world.place(ws::wall, 17, 5, 0);
	std::vector<Game_object_shared> blocks;
	for (int i = 0; i < 3; i++) {
		blocks.push_back(world.place(ws::block, 15, 5, 1));
	}
	Chunk_cache& cache = cache_at(world, 0, 0);
	EXPECT_EQ(cache.get_counter(15, 5, 1), 3);
	blocks[0]->remove_self();
	EXPECT_EQ(cache.get_counter(15, 5, 1), 3);
	blocks[1]->remove_self();
	EXPECT_EQ(cache.get_counter(15, 5, 1), 2);
	blocks[2]->remove_self();
	EXPECT_EQ(cache.get_counter(15, 5, 1), 1);
	wall->remove_self();
	EXPECT_EQ(cache.get_counter(15, 5, 1), 0);
}

// The rug, the lamp and the open door stand on tiles 4, 5 and 6 and leave all their lifts free.
// The shut door fills lifts 0 to 3 of tiles 7 and 8. Both doors are listed, open or not, and a
// removed door leaves the list as well as the counters.
TEST(ChunkCache, OnlySolidObjectsWithHeightBlock) {
	World world;
	world.place(ws::rug, 20, 20, 0);
	world.place(ws::lamp, 21, 20, 0);
	auto open = world.place(ws::open_door, 22, 20, 0);
	auto shut = world.place(ws::door_x, 24, 20, 0);
	Chunk_cache& cache = cache_at(world, 1, 1);
	for (int x : {3, 4, 5, 6}) {
		for (int z = 0; z < 8; z++) {
			EXPECT_FALSE(cache.is_lift_blocked(x, 4, z)) << x << " " << z;
		}
	}
	EXPECT_TRUE(cache.is_lift_blocked(7, 4, 3));
	EXPECT_TRUE(cache.is_lift_blocked(8, 4, 0));
	EXPECT_FALSE(cache.is_lift_blocked(8, 4, 4));
	EXPECT_EQ(cache.get_doors().count(open.get()), 1u);
	EXPECT_EQ(cache.get_doors().count(shut.get()), 1u);
	shut->remove_self();
	EXPECT_EQ(cache.get_doors().count(shut.get()), 0u);
	EXPECT_FALSE(cache.is_lift_blocked(8, 4, 0));
}

TEST(ChunkCache, BlockersSpanChunksAndTheWorldsSeam) {
	World world;
	struct Case {
		int x, y;
		std::vector<std::pair<int, int>> chunks;
	};
	// The wall at 81 covers 79..81, and chunk 5 begins at 80, so it lies in two chunks each way.
	// The one at 0 covers 3070, 3071 and 0, which are in chunks 191 and 0.
	const Case cases[] = {
	    {5 * 16 + 1, 5 * 16 + 1, {{4, 4}, {4, 5}, {5, 4}, {5, 5}}},
	    {0, 0, {{191, 191}, {0, 191}, {191, 0}, {0, 0}}},
	};
	for (const Case& c : cases) {
		// The wall's own chunk has its cache: the others it covers get theirs.
		cache_at(world, c.x / 16, c.y / 16);
		auto wall = world.place(ws::wall, c.x, c.y, 1);
		for (int dy = -2; dy <= 0; dy++) {
			for (int dx = -2; dx <= 0; dx++) {
				const int x = wrap_tile(c.x + dx);
				const int y = wrap_tile(c.y + dy);
				// Standing at lift 1 and three lifts high, the wall fills lifts 1 to 3, so lift 4
				// is the first free one.
				EXPECT_TRUE(world.window().get_map()->is_tile_blocked(Tile_pos(x, y, 3))) << x << "," << y;
				EXPECT_FALSE(world.window().get_map()->is_tile_blocked(Tile_pos(x, y, 4))) << x << "," << y;
			}
		}
		for (const auto& [cx, cy] : c.chunks) {
			EXPECT_NE(world.window().get_map()->find_chunk(cx, cy)->get_cache(), nullptr);
		}
		wall->remove_self();
		EXPECT_FALSE(world.window().get_map()->is_tile_blocked(Tile_pos(wrap_tile(c.x - 2), wrap_tile(c.y - 2), 2)));
	}
}

TEST(ChunkCache, ARebuiltCacheTakesTheBlockersOfItsNeighbours) {
	World world;
	World_map& map = *world.window().get_map();
	cache_at(world, 5, 5);
	world.place(ws::wall, 5 * 16 + 1, 5 * 16 + 1, 0); // reaches into (4, 4), (5, 4), (4, 5)
	ASSERT_TRUE(map.is_tile_blocked(Tile_pos(79, 79, 0)));
	// The wall's own chunk keeps its cache. The three that are dropped have no wall among their
	// own objects, so when they are made again they must learn of it from their neighbour.
	for (const auto& [cx, cy] : {std::pair{4, 4}, std::pair{5, 4}, std::pair{4, 5}}) {
		map.get_chunk(cx, cy)->release_cache();
	}
	EXPECT_TRUE(map.is_tile_blocked(Tile_pos(79, 79, 0)));
	EXPECT_TRUE(map.is_tile_blocked(Tile_pos(80, 79, 2)));
	EXPECT_TRUE(map.is_tile_blocked(Tile_pos(79, 80, 1)));
	// The questions above have already made this cache. Making it once more has to start from
	// empty counters, or the wall would count twice.
	map.get_chunk(4, 4)->ensure_cache();
	EXPECT_EQ(map.get_chunk(4, 4)->get_cache()->get_counter(15, 15, 0), 1); // counted once
	// One tile west of the wall, which begins at 79.
	EXPECT_FALSE(map.is_tile_blocked(Tile_pos(78, 79, 0)));
}

// Each pair of place and order gets a fresh World, since caches left from an earlier round would
// spoil the order under test. Every covered tile must then count the wall exactly once: 0 means a
// cache missed it, 2 means that both the placing and the making of a cache added it.
TEST(ChunkCache, EveryCacheHoldsTheFootprintsOverItWhateverTheOrder) {
	struct Place {
		const char* what;
		int x, y; // the wall's own tile; it covers the 3 x 3 up to it
	};
	const Place places[] = {{"inland", 5 * 16 + 1, 5 * 16 + 1}, {"on the seam", 0, 0}};
	struct Order {
		const char* what;
		bool neighbours_made_first; // the covered chunks have caches before the wall comes
		bool anchor_asked_first;    // the wall's chunk is asked before the others
	};
	const Order orders[] = {
	    {"no caches, neighbours asked first", false, false},
	    {"no caches, the wall's chunk asked first", false, true},
	    {"neighbours made, the wall's chunk has none", true, false},
	    {"neighbours made, then the wall's chunk", true, true},
	};
	for (const Place& p : places) {
		for (const Order& o : orders) {
			SCOPED_TRACE(std::string(p.what) + ", " + o.what);
			World world;
			World_map& map = *world.window().get_map();
			std::vector<Tile_pos> tiles;
			for (int dy = -2; dy <= 0; dy++) {
				for (int dx = -2; dx <= 0; dx++) {
					tiles.emplace_back(wrap_tile(p.x + dx), wrap_tile(p.y + dy), 2);
				}
			}
			const auto chunk_of = [&](const Tile_pos& t) { return map.get_chunk(t.x / 16, t.y / 16); };
			World_chunk* anchor = map.get_chunk(p.x / 16, p.y / 16);
			if (o.neighbours_made_first) {
				for (const Tile_pos& t : tiles) {
					// The wall's own chunk is left out, so it has no cache when the wall arrives.
					if (chunk_of(t) != anchor) {
						chunk_of(t)->need_cache();
					}
				}
			}
			auto wall = world.place(ws::wall, p.x, p.y, 1);
			// Without this the loop below begins at the north-west tile, which belongs to a
			// neighbour, and reaches the wall's own tile last.
			if (o.anchor_asked_first) {
				anchor->need_cache();
			}
			for (const Tile_pos& t : tiles) {
				EXPECT_EQ(chunk_of(t)->need_cache().get_counter(t.x % 16, t.y % 16, 2), 1) << t.x << "," << t.y;
				EXPECT_TRUE(map.is_tile_blocked(Tile_pos(t.x, t.y, 3))) << t.x << "," << t.y;
				EXPECT_FALSE(map.is_tile_blocked(Tile_pos(t.x, t.y, 4))) << t.x << "," << t.y;
			}
			// The wall's chunk made again counts nothing twice elsewhere.
			anchor->release_cache();
			anchor->ensure_cache();
			for (const Tile_pos& t : tiles) {
				EXPECT_EQ(chunk_of(t)->need_cache().get_counter(t.x % 16, t.y % 16, 2), 1) << t.x << "," << t.y;
			}
			wall->remove_self();
			for (const Tile_pos& t : tiles) {
				EXPECT_FALSE(map.is_tile_blocked(t)) << t.x << "," << t.y;
			}
		}
	}
}

TEST(ChunkCache, ObjectsAcrossTwoLiftGroupsBlockBoth) {
	World world;
	auto pillar = world.place(ws::pillar, 40, 40, 6); // lifts 6, 7, 8
	Chunk_cache& cache = cache_at(world, 2, 2);
	for (int z : {6, 7, 8}) {
		EXPECT_TRUE(cache.is_lift_blocked(8, 8, z)) << z;
	}
	EXPECT_FALSE(cache.is_lift_blocked(8, 8, 5));
	EXPECT_FALSE(cache.is_lift_blocked(8, 8, 9));
	// The search looks below the given lift: from 20 it finds 8, and from 6 it finds nothing,
	// although lift 6 itself is blocked.
	EXPECT_EQ(cache.top_blocked_lift(20, 8, 8), 8);
	EXPECT_EQ(cache.top_blocked_lift(6, 8, 8), -1);
	pillar->remove_self();
	EXPECT_FALSE(cache.is_lift_blocked(8, 8, 8));
}

// A look from lift 0 begins at lift 4, so it passes the block at 2 and finds the one at 9. The
// answer 255 means that there is no roof.
TEST(ChunkCache, RoofAboveLooksFromFourLiftsUp) {
	World world;
	world.place(ws::block, 20, 20, 2);
	world.place(ws::block, 20, 20, 9);
	World_chunk* chunk = world.window().get_map()->get_chunk(1, 1);
	EXPECT_EQ(chunk->roof_above(4, 4, 0), 9); // lift 2 is too close
	EXPECT_EQ(chunk->roof_above(4, 4, 10), 255);
	EXPECT_EQ(chunk->roof_above(5, 4, 0), 255);
}

namespace {
// One chunk of chosen grounds in a row at y 0: (0) plain ground with lift 0
// blocked, (1) plain ground, (2) water, (3) solid ground, (4) no flat,
// (5) plain ground with lifts 0-4 blocked, (6) plain ground with lift 3
// blocked.
class Blocking : public testing::Test {
protected:
	// The chunk is (10, 10), which starts at tile 160, so column n of the row is world tile (160 +
	// n, 160). The grounds are set before the objects are placed and before a test asks for the
	// cache.
	void SetUp() override {
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				flats.set_flat(x, y, ShapeID(ws::grass, 0));
			}
		}
		flats.set_flat(2, 0, ShapeID(ws::water, 0));
		flats.set_flat(3, 0, ShapeID(ws::cliff, 0));
		flats.set_flat(4, 0, ShapeID(-1, 0));
		chunk = world.window().get_map()->get_chunk(10, 10);
		chunk->set_pattern(&flats);
		place(0, 0);
		for (int z = 0; z < 5; z++) {
			place(5, z);
		}
		place(6, 3);
	}
	void place(int tx, int z) { objects.push_back(world.place(ws::block, 160 + tx, 160, z)); }

	World world;
	Chunk_flats flats;
	World_chunk* chunk = nullptr;
	std::vector<Game_object_shared> objects;
};
} // namespace

// The rows call the same cache and change nothing in it, so each stands alone. A max_rise of -1
// leaves the rise to the kind of movement: a walker climbs one lift, a flier as many as its
// max_drop, a swimmer none. In the stack of lifts 0 to 4, a walker at 4 climbs to 5, but one at 3
// would need two lifts and is stopped. Under the beam at lift 3, a height of 3 from lift 0 fills 0
// to 2 and fits.
TEST_F(Blocking, ByFlagsClimbsDropsAndGround) {
	struct Case {
		const char* what;
		int height, lift, tile, flags, max_drop, max_rise;
		bool blocked;
		int new_lift;
	};
	const Case cases[] = {
	    {"walker climbs one", 4, 0, 0, 0x20, 1, -1, false, 1},
	    {"swimmer cannot climb", 4, 0, 0, 0x40, 1, -1, true, 0},
	    {"walker too high to drop", 1, 5, 1, 0x20, 1, -1, true, 0},
	    {"free drop stops max_drop down", 1, 5, 1, 0x120, 1, -1, false, 4},
	    {"walker keeps its lift", 1, 5, 1, 0x28, 1, -1, false, 5},
	    {"walker drops within reach", 1, 1, 1, 0x20, 1, -1, false, 0},
	    {"walker on plain ground", 1, 0, 1, 0x20, 1, -1, false, 0},
	    {"swimmer on plain ground", 1, 0, 1, 0x40, 1, -1, true, 0},
	    {"swimmer on water", 1, 0, 2, 0x40, 1, -1, false, 0},
	    {"swimmer on solid ground", 1, 0, 3, 0x40, 1, -1, true, 0},
	    {"swimmer without a flat", 1, 0, 4, 0x40, 1, -1, true, 0},
	    {"walker on water", 1, 0, 2, 0x20, 1, -1, true, 0},
	    {"walker and swimmer on water", 1, 0, 2, 0x60, 1, -1, false, 0},
	    {"flying walker on water", 1, 0, 2, 0x30, 1, -1, false, 0},
	    {"walker on solid ground", 1, 0, 3, 0x20, 1, -1, true, 0},
	    {"flier on solid ground", 1, 0, 3, 0x10, 1, -1, false, 0},
	    {"walker without a flat", 1, 0, 4, 0x20, 1, -1, false, 0},
	    {"no movement kind", 1, 0, 1, 0x00, 1, -1, true, 0},
	    {"no test at all", 4, 0, 5, 0x80, 1, -1, false, 0},
	    {"free drop skips the ground test", 1, 0, 2, 0x100, 1, -1, false, 0},
	    {"walker on top of a stack", 1, 5, 5, 0x20, 1, -1, false, 5},
	    {"walker climbs onto a stack", 1, 4, 5, 0x20, 1, -1, false, 5},
	    {"walker against a stack", 1, 3, 5, 0x20, 1, -1, true, 3},
	    {"flier rises by its drop", 1, 0, 5, 0x10, 5, -1, false, 5},
	    {"flier that cannot rise enough", 1, 0, 5, 0x10, 3, -1, true, 0},
	    {"rise given by the caller", 1, 0, 5, 0x20, 1, 5, false, 5},
	    {"head against a beam", 4, 1, 6, 0x20, 1, -1, true, 0},
	    {"short enough under the beam", 3, 0, 6, 0x20, 1, -1, false, 0},
	};
	const Chunk_cache& cache = chunk->need_cache();
	for (const Case& c : cases) {
		// A value that no row expects, so a call that left the lift unwritten would show up.
		int new_lift = -99;
		EXPECT_EQ(cache.is_blocked(c.height, c.lift, c.tile, 0, new_lift, c.flags, c.max_drop, c.max_rise), c.blocked)
		    << c.what;
		// A blocked row can leave its lift unchecked by giving -99.
		if (!c.blocked || c.new_lift != -99) {
			EXPECT_EQ(new_lift, c.new_lift) << c.what;
		}
	}
}

// The position's lift is written back when the move is possible and kept when it is blocked, so a
// caller can go on using it after a refusal. Here 5 stays 5 over the deep drop, while 4 becomes 5
// on the stack.
TEST_F(Blocking, WorldPositionsAndAreas) {
	Tile_pos pos(161, 160, 5); // plain ground five lifts down: too deep a drop
	EXPECT_TRUE(World_chunk::is_blocked_at(pos, 1, 0x20, 1));
	EXPECT_EQ(pos.z, 5); // left as it was
	Tile_pos stack(165, 160, 4);
	EXPECT_FALSE(World_chunk::is_blocked_at(stack, 1, 0x20, 1));
	EXPECT_EQ(stack.z, 5);
	// One past the last column: it counts as free and is not wrapped to 0.
	Tile_pos outside(3072, 5, 0);
	EXPECT_FALSE(World_chunk::is_blocked_at(outside, 1, 0x20, 1));
	int new_lift = -1;
	// Tiles 0 and 1 at lift 0: 0 needs a climb to 1.
	EXPECT_FALSE(World_chunk::is_area_blocked(1, 0, 160, 160, 2, 1, new_lift, 0x20, 1));
	EXPECT_EQ(new_lift, 1);
	EXPECT_TRUE(World_chunk::is_area_blocked(1, 0, 160, 160, 3, 1, new_lift, 0x20, 1)); // water at tile 2
}

// Slots 0 to 14 have a bit of their own, while all later slots share 0x8000. That bit may go when
// the last egg from slot 15 on is removed, and not before, or the eggs still in those slots could
// no longer be found. Egg i stands on tile (i % 16, i / 16), so egg 20 is on (4, 1).
TEST(ChunkCacheEggs, SlotsFromFifteenOnShareBitFifteen) {
	World world;
	std::vector<std::string> log;
	std::vector<std::shared_ptr<Test_egg>> eggs;
	// 21 eggs of one tile each (criteria 7 with distance 0 marks 3 x 3, so
	// criteria 1 with distance 0: the egg's own tile) in chunk (2, 2).
	for (int i = 0; i < 21; i++) {
		eggs.push_back(place_egg(32 + i % 16, 32 + i / 16, 0, Egg_object::crit_party_enters, 0, &log, std::to_string(i)));
	}
	Chunk_cache& cache = cache_at(world, 2, 2);
	ASSERT_EQ(cache.get_egg_list().size(), 21u);
	for (int i = 0; i < 21; i++) {
		EXPECT_EQ(cache.get_egg_list()[static_cast<size_t>(i)], eggs[static_cast<size_t>(i)].get());
		EXPECT_EQ(cache.get_egg_bits(i % 16, i / 16), i < 15 ? 1 << i : 0x8000) << i;
	}
	eggs[16]->remove_self();
	// The slot is emptied and not closed up, because the bits on the tiles refer to the other eggs
	// by their index.
	EXPECT_EQ(cache.get_egg_list()[16], nullptr);
	EXPECT_EQ(cache.get_egg_bits(0, 1), 0x8000); // an egg at 20 still needs bit 15
	for (int i : {15, 17, 18, 19}) {
		eggs[static_cast<size_t>(i)]->remove_self();
	}
	EXPECT_EQ(cache.get_egg_bits(4, 1), 0x8000);
	eggs[20]->remove_self(); // the last one from 15 on
	EXPECT_EQ(cache.get_egg_bits(4, 1), 0);
	eggs[3]->remove_self();
	EXPECT_EQ(cache.get_egg_bits(3, 0), 0);
	// The first empty slot is taken again.
	auto again = place_egg(40, 40, 0, Egg_object::crit_party_enters, 0, &log, "again");
	// Slots 15 to 20 are empty too, but the lowest one is used, and with it the bit 1 << 3.
	EXPECT_EQ(cache.get_egg_list()[3], again.get());
	EXPECT_EQ(cache.get_egg_bits(8, 8), 1 << 3);
}

// Both eggs have the same 5 x 5 area, 38..42 each way. The first marks just its edge, 25 - 9 = 16
// tiles, with bit 0; the second marks all 25 with bit 1. Removing the first must leave the marks
// of the second alone.
TEST(ChunkCacheEggs, BordersOrWholeAreas) {
	World world;
	std::vector<std::string> log;
	auto border = place_egg(40, 40, 0, Egg_object::crit_party_enters, 2, &log, "border");
	auto solid = place_egg(40, 40, 0, Egg_object::crit_item_placed, 2, &log, "solid");
	Chunk_cache& cache = cache_at(world, 2, 2);
	EXPECT_EQ(border->get_area(), (Tile_rect{38, 38, 5, 5}));
	EXPECT_FALSE(border->is_solid_area());
	EXPECT_TRUE(solid->is_solid_area());
	EXPECT_EQ(marked_tiles(cache, 1), 16);
	EXPECT_EQ(marked_tiles(cache, 2), 25);
	EXPECT_EQ(cache.get_egg_bits(8, 8) & 1, 0); // the centre of the border
	// Taking the egg away clears every strip of its border, not just the first.
	border->remove_self();
	EXPECT_EQ(marked_tiles(cache, 1), 0);
	EXPECT_EQ(marked_tiles(cache, 2), 25);
}

TEST(ChunkCacheEggs, AreasReachIntoNeighboursAndStayWhenTheirCachesAreMadeAgain) {
	World world;
	World_map& map = *world.window().get_map();
	std::vector<std::string> log;
	// At tile (1, 1) of chunk (5, 5), distance 3: the area runs from 78 to 84.
	auto egg = place_egg(81, 81, 0, Egg_object::crit_item_placed, 3, &log, "egg");
	Chunk_cache& west = cache_at(world, 4, 4);
	EXPECT_EQ(west.get_egg_bits(14, 14), 1);
	EXPECT_EQ(west.get_egg_bits(13, 14), 0);
	// The reference west must not be used from here on.
	map.get_chunk(4, 4)->release_cache();
	EXPECT_EQ(map.get_chunk(4, 4)->get_cache(), nullptr);
	Chunk_cache& again = cache_at(world, 4, 4);
	EXPECT_EQ(again.get_egg_bits(14, 14), 1);
	EXPECT_EQ(again.get_egg_list()[0], egg.get());
	// Gone with the egg, in every cache.
	egg->remove_self();
	EXPECT_EQ(again.get_egg_bits(14, 14), 0);
	EXPECT_EQ(again.get_egg_list()[0], nullptr);
	// An egg reaching over the world's seam.
	auto seam = place_egg(1, 1, 0, Egg_object::crit_item_placed, 3, &log, "seam");
	EXPECT_EQ(seam->get_area(), (Tile_rect{0, 0, 5, 5})); // clipped to the world
	EXPECT_EQ(cache_at(world, 191, 191).get_egg_bits(15, 15), 0);
}

// All 18 eggs cover the tile, and the last three share bit 15, so the walk has to go through the
// slots from 15 on and ask each egg. Egg 2 is refused in a slot with its own bit, egg 16 in a
// shared one; the other 16 hatch in slot order.
TEST(ChunkCacheEggs, TriggersWalkTheTilesEggsInSlotOrder) {
	World world;
	std::vector<std::string> log;
	std::vector<std::shared_ptr<Test_egg>> eggs;
	for (int i = 0; i < 18; i++) {
		eggs.push_back(place_egg(40, 40, 0, Egg_object::crit_item_placed, 1, &log, std::to_string(i)));
	}
	eggs[2]->fires = false;
	eggs[16]->fires = false;
	World_chunk* chunk = eggs[0]->get_chunk();
	chunk->trigger_eggs(nullptr, 40, 40, 0, 30, 30);
	const std::vector<std::string> expected{"0", "1", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14",
	                                        "15", "17"};
	EXPECT_EQ(log, expected);
	log.clear();
	chunk->trigger_eggs(nullptr, 50, 50, 0, 30, 30); // no egg there
	EXPECT_TRUE(log.empty());
	// Leaving: the same walk with the leave test.
	eggs[0]->leaves = false;
	// The trigger flags play no part here, so eggs 2 and 16 are logged as well: 18 eggs less egg 0
	// make 17.
	chunk->need_cache().end_left_eggs(nullptr, *chunk, 40, 40, 0, 41, 41, chunk->need_cache().get_egg_bits(8, 8),
	                                  false);
	EXPECT_EQ(log.front(), "end 1");
	EXPECT_EQ(log.size(), 17u);
}

// A hatch may run code that changes the cache being walked. When the cache is replaced, the slots
// and bits in hand belong to the old one, so the walk stops and the second egg does not hatch in
// that round.
TEST(ChunkCacheEggs, AHatchThatReplacesTheCacheEndsTheWalk) {
	World world;
	std::vector<std::string> log;
	auto first = place_egg(40, 40, 0, Egg_object::crit_item_placed, 0, &log, "first");
	auto second = place_egg(40, 40, 0, Egg_object::crit_item_placed, 0, &log, "second");
	World_chunk* chunk = first->get_chunk();
	first->on_hatch = [chunk] { chunk->ensure_cache(); };
	chunk->trigger_eggs(nullptr, 40, 40, 0, 30, 30);
	EXPECT_EQ(log, (std::vector<std::string>{"first"}));
	// A hatch that takes its own egg out of the world is safe too.
	log.clear();
	// A raw pointer, because a shared one inside the egg's own hook would keep the egg alive.
	first->on_hatch = [raw = first.get()] { raw->remove_self(); };
	// The removal in the hook then gives up the chunk's hold while the egg is still hatching.
	first.reset(); // the chunk alone holds it
	chunk->trigger_eggs(nullptr, 40, 40, 0, 30, 30);
	// The new cache took the eggs in list order, the newest first.
	EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
	log.clear();
	// The first egg is gone from the cache, and its emptied slot is passed over.
	chunk->trigger_eggs(nullptr, 40, 40, 0, 30, 30);
	EXPECT_EQ(log, (std::vector<std::string>{"second"}));
}
