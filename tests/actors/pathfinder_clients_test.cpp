// What each walk client makes a step cost, where it gives up and what it
// counts as the goal, on small pictured worlds, here and across the seam.
#include "actors/actor.h"
#include "actors/pathfinder_clients.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "support/grid_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using test_support::Grid_world;
namespace ws = test_support::world_shape;

namespace {

// Restores the doors-are-walls flag whatever a test does with it.
struct Doors_flag_guard {
	bool saved = avoid_shut_doors;
	~Doors_flag_guard() { avoid_shut_doors = saved; }
};

Tile_pos offset(const Tile_pos& t, int dx, int dy) {
	return Tile_pos(wrap_tile(t.x + dx), wrap_tile(t.y + dy), t.z);
}

int cost(Actor_pathfinder_client& client, const Tile_pos& from, const Tile_pos& to) {
	Tile_pos t = to;
	return client.step_cost(from, t);
}

// Laid at two places: well inside the world, and over the corner where it
// wraps.
class Seam_param : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Seam_param, ActorStepCostsFollowTheGround) {
	Grid_world grid;
	const auto [x0, y0] = GetParam();
	grid.lay({
	             "S.~+^",
	             ".....",
	         },
	         x0, y0);
	const Tile_pos s = grid.mark('S');
	auto walker = grid.add_walker(s);
	Actor_pathfinder_client client(walker.get());
	struct Case {
		int dx;
		int dy;
		int cost;
		int lift;
	};
	for (const Case c : {Case{1, 0, 3, 0}, Case{1, 1, 3, 0}, Case{0, 1, 3, 0}}) {
		Tile_pos to = offset(s, c.dx, c.dy);
		EXPECT_EQ(client.step_cost(s, to), c.cost) << c.dx << "," << c.dy;
		EXPECT_EQ(to.z, c.lift);
	}
	// Slow ground at lift 0 costs double, a road one less, a climb one more
	// step before the tripling.
	const Tile_pos slow = offset(s, 2, 0);
	const Tile_pos road = offset(s, 3, 0);
	const Tile_pos step = offset(s, 4, 0);
	EXPECT_EQ(cost(client, offset(s, 1, 0), slow), 6);
	EXPECT_EQ(cost(client, slow, road), 2);
	Tile_pos onto = step;
	EXPECT_EQ(client.step_cost(road, onto), 6);
	EXPECT_EQ(onto.z, 1);
	// Its own tile is taken: the actor stands there.
	EXPECT_EQ(cost(client, offset(s, 1, 0), s), -1);
}

TEST_P(Seam_param, PassingThroughActorsAndDoors) {
	Grid_world grid;
	const auto [x0, y0] = GetParam();
	grid.lay({
	             "..a...b...c...e...",
	             "..A...W...Z...F...",
	             "..................",
	             "#===#....#........",
	             "..1......|........",
	             "........2|........",
	             ".........|........",
	             ".........#........",
	             "....d.............",
	         },
	         x0, y0);
	auto walker = grid.add_walker(offset(grid.mark('a'), -2, 0));
	Actor_pathfinder_client through(walker.get(), 0, true);
	Actor_pathfinder_client around(walker.get(), 0, false);
	struct Case {
		char from;
		int cost_through;
	};
	// From the tile north of each actor onto it: standing 1 more, walking
	// nothing more, sleeping and fighting not at all; never without the
	// pass-through flag.
	for (const Case c : {Case{'a', 6}, Case{'b', 3}, Case{'c', -1}, Case{'e', -1}}) {
		const Tile_pos from = grid.mark(c.from);
		const Tile_pos onto = offset(from, 0, 1);
		EXPECT_EQ(cost(through, from, onto), c.cost_through) << c.from;
		EXPECT_EQ(cost(around, from, onto), -1) << c.from;
	}

	// The door along x: its middle tile is entered from outside for one
	// more, its end tiles never; the same for the door along y.
	const Tile_pos below = grid.mark('1'); // under the middle of =
	const Tile_pos middle_x = offset(below, 0, -1);
	EXPECT_EQ(cost(around, below, offset(middle_x, 0, 0)), 6);
	EXPECT_EQ(cost(around, offset(below, -1, 0), offset(middle_x, -1, 0)), -1);
	EXPECT_EQ(cost(around, offset(below, 1, 0), offset(middle_x, 1, 0)), -1);
	EXPECT_EQ(around.blocking_actor_cost(offset(middle_x, -1, 0), middle_x), -1); // from inside
	EXPECT_EQ(through.blocking_actor_cost(below, middle_x), 1);
	const Tile_pos column = offset(grid.mark('2'), 1, 0); // the middle of |
	EXPECT_EQ(cost(around, offset(column, -1, 0), column), 6);
	EXPECT_EQ(cost(around, offset(column, 1, 1), offset(column, 0, 1)), -1);
	EXPECT_EQ(cost(around, offset(column, 1, -1), offset(column, 0, -1)), -1);

	// An open door is no wall; a shut door in another frame is.
	const Tile_pos open = grid.doors()[2]->get_tile_pos();
	EXPECT_EQ(cost(around, offset(open, 0, -1), open), 3);
	grid.doors()[0]->change_frame(2);
	EXPECT_EQ(cost(around, below, middle_x), -1);
	grid.doors()[0]->change_frame(1);
	EXPECT_EQ(cost(around, below, middle_x), 6);

	// Doors are walls while the party asks for it.
	Doors_flag_guard guard;
	avoid_shut_doors = true;
	EXPECT_EQ(cost(around, below, middle_x), -1);
	EXPECT_EQ(cost(around, offset(column, -1, 0), column), -1);
	EXPECT_EQ(cost(around, offset(open, 0, -1), open), 3);
}

// The actor client's own calls, each asking the world afresh: a search over
// them is the reference for the search that keeps the world's answers.
class Asking_client : public Pathfinder_client {
public:
	explicit Asking_client(Actor_pathfinder_client& inner) : inner(inner) {}
	int cost_limit(int first) override { return inner.cost_limit(first); }
	int step_cost(const Tile_pos& from, Tile_pos& to) override { return inner.step_cost(from, to); }
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) override { return inner.estimate_cost(from, goal); }
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) override { return inner.at_goal(tile, goal); }

private:
	Actor_pathfinder_client& inner;
};

// The cheapest cost from start to a goal tile by the client's step costs,
// asked one by one; -1 when none is found within the bound.
int cheapest_cost(Actor_pathfinder_client& client, const Tile_pos& start, const Tile_pos& goal, int bound) {
	std::map<std::tuple<int, int, int>, int> best;
	std::set<std::tuple<int, int, int, int>> open;
	const auto key = [](const Tile_pos& t) { return std::tuple<int, int, int>(t.x, t.y, t.z); };
	best[key(start)] = 0;
	open.emplace(0, start.x, start.y, start.z);
	while (!open.empty()) {
		const auto [cost, x, y, z] = *open.begin();
		open.erase(open.begin());
		const Tile_pos at(x, y, z);
		if (client.at_goal(at, goal)) {
			return cost;
		}
		if (best[key(at)] < cost || cost > bound) {
			continue;
		}
		for (int dy = -1; dy <= 1; dy++) {
			for (int dx = -1; dx <= 1; dx++) {
				if (dx == 0 && dy == 0) {
					continue;
				}
				Tile_pos next = offset(at, dx, dy);
				const int step = client.step_cost(at, next);
				if (step < 0) {
					continue;
				}
				const auto [it, fresh] = best.emplace(key(next), cost + step);
				if (fresh || cost + step < it->second) {
					it->second = cost + step;
					open.emplace(cost + step, next.x, next.y, next.z);
				}
			}
		}
	}
	return -1;
}

int route_cost(Actor_pathfinder_client& client, Tile_pos at, const std::vector<Tile_pos>& route) {
	int total = 0;
	for (const Tile_pos& t : route) {
		Tile_pos next(t.x, t.y, at.z);
		const int step = client.step_cost(at, next);
		EXPECT_EQ(next, t);
		if (step < 0) {
			return -1;
		}
		total += step;
		at = t;
	}
	return total;
}

// A search keeps the world's answers for its length: its routes and the
// nodes it expands are those of the search asking the world at every step,
// for both kinds of actor client, through doors from either side, up steps,
// over slow ground and roads and past actors; and where no road makes the
// estimate too high, each route costs what the cheapest walk does.
TEST_P(Seam_param, SearchesKeepingTheWorldsAnswersFindTheSameRoutes) {
	Grid_world grid;
	const auto [x0, y0] = GetParam();
	grid.lay({
	             "...................",
	             ".S..A..W....#......",
	             "....~~~~....#..^^..",
	             "#===#.......#..^^..",
	             "............|......",
	             "............|...Z..",
	             "............|...F..",
	             "..T.........#......",
	             "+++.d.......#...U..",
	         },
	         x0, y0);
	auto walker = grid.add_walker(grid.mark('S'));
	Doors_flag_guard guard;
	struct Case {
		char from;
		char to;
	};
	for (const bool doors_are_walls : {false, true}) {
		avoid_shut_doors = doors_are_walls;
		for (const bool through_npcs : {false, true}) {
			for (const Case c : {Case{'S', 'U'}, Case{'U', 'S'}, Case{'T', 'S'}, Case{'S', 'T'}, Case{'T', 'U'}}) {
				const Tile_pos from = grid.mark(c.from);
				const Tile_pos to = grid.mark(c.to);
				SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << (through_npcs ? " through" : "")
				                                << (doors_are_walls ? " doors shut" : ""));
				Actor_pathfinder_client keeping(walker.get(), 0, through_npcs);
				Actor_pathfinder_client asking(walker.get(), 0, through_npcs);
				Asking_client reference(asking);
				Astar kept;
				Astar asked;
				const bool found = kept.new_path(from, to, &keeping);
				const int64_t kept_nodes = astar_last_expanded();
				EXPECT_EQ(asked.new_path(from, to, &reference), found);
				EXPECT_EQ(astar_last_expanded(), kept_nodes);
				EXPECT_EQ(kept.get_path(), asked.get_path());
				// A client of a derived kind takes the same way through the
				// kept answers.
				if (!through_npcs) {
					Approach_object_pathfinder_client approach(walker.get(), to, 1);
					Approach_object_pathfinder_client approach_asked(walker.get(), to, 1);
					Asking_client approach_reference(approach_asked);
					Astar near;
					Astar near_asked;
					EXPECT_EQ(near.new_path(from, to, &approach), near_asked.new_path(from, to, &approach_reference));
					EXPECT_EQ(near.get_path(), near_asked.get_path());
				}
				if (found && c.from != 'T' && c.to != 'T') {
					EXPECT_EQ(route_cost(asking, from, kept.get_path()), cheapest_cost(asking, from, to, 400));
				}
			}
		}
	}
	EXPECT_GT(astar_search_count(), 0);
}

// A search wider than the window of cells it keeps round its start meets
// tiles that share a place in the window: they, and the lifts of a step
// sharing a tile, are kept apart, so that the route and the nodes expanded
// along a corridor of 700 tiles are those of the search asking the world.
TEST_P(Seam_param, ASearchWiderThanItsWindowFindsTheSameRoute) {
	Grid_world grid;
	const auto [x0, y0] = GetParam();
	constexpr size_t length = 700;
	std::vector<std::string> rows(4, std::string(length, '.'));
	rows[0] = rows[3] = std::string(length, '#');
	rows[1][1] = 'S';
	rows[1][length - 2] = 'G';
	for (const size_t x : {size_t{40}, size_t{300}, size_t{560}}) {
		rows[1][x] = '#';
		rows[2][x + 20] = '#';
	}
	rows[1][600] = rows[2][600] = '^';
	rows[2].replace(400, 12, std::string(12, '~'));
	grid.lay(rows, x0, y0);
	auto walker = grid.add_walker(grid.mark('S'));
	Actor_pathfinder_client keeping(walker.get());
	Actor_pathfinder_client asking(walker.get());
	Asking_client reference(asking);
	Astar kept;
	Astar asked;
	ASSERT_TRUE(kept.new_path(grid.mark('S'), grid.mark('G'), &keeping));
	const int64_t kept_nodes = astar_last_expanded();
	EXPECT_TRUE(asked.new_path(grid.mark('S'), grid.mark('G'), &reference));
	EXPECT_EQ(astar_last_expanded(), kept_nodes);
	EXPECT_EQ(kept.get_path(), asked.get_path());
	EXPECT_GT(kept_nodes, static_cast<int64_t>(length));
	// The route climbs the step on its way.
	EXPECT_TRUE(std::any_of(kept.get_path().begin(), kept.get_path().end(),
	                        [](const Tile_pos& t) { return t.z == 1; }));
}

// The search a one-tile actor runs on its window of tiles expands as many
// nodes and finds the same route as the general search asking the world at
// every step, on random small grounds of walls, steps (whose lifts share a
// tile's place in the window), slow ground, roads, actors and shut doors.
TEST_P(Seam_param, OnRandomGroundsTheWindowSearchMatchesTheGeneralSearch) {
	const auto [x0, y0] = GetParam();
	constexpr int side = 14;
	std::mt19937 random(static_cast<uint32_t>(x0 * 7 + y0));
	const std::string kinds = "........#####^^~~+A";
	Doors_flag_guard guard;
	int routes = 0;
	for (int round = 0; round < 24; round++) {
		std::vector<std::string> rows(side, std::string(side, '.'));
		for (std::string& row : rows) {
			for (char& c : row) {
				c = kinds[random() % kinds.size()];
			}
		}
		// A wall across the ground with a shut door in it, the one way
		// through while doors may be opened.
		const size_t door_row = 2 + random() % (side - 4);
		rows[door_row] = std::string(side, '#');
		rows[door_row].replace(1 + random() % (side - 4), 3, "===");
		rows[random() % 2][random() % side] = 'S';
		rows[side - 1 - random() % 2][random() % side] = 'G';
		// Walled round, so that no way leads round the ground.
		std::vector<std::string> walled(side + 2, std::string(side + 2, '#'));
		for (size_t y = 0; y < side; y++) {
			walled[y + 1].replace(1, side, rows[y]);
		}
		Grid_world grid;
		grid.lay(walled, x0, y0);
		auto walker = grid.add_walker(grid.mark('S'));
		for (const bool through_npcs : {false, true}) {
			avoid_shut_doors = round % 3 == 0;
			SCOPED_TRACE(testing::Message() << "round " << round << (through_npcs ? " through" : ""));
			Actor_pathfinder_client keeping(walker.get(), 0, through_npcs);
			Actor_pathfinder_client asking(walker.get(), 0, through_npcs);
			Asking_client reference(asking);
			Astar kept;
			Astar asked;
			const bool found = kept.new_path(grid.mark('S'), grid.mark('G'), &keeping);
			const int64_t kept_nodes = astar_last_expanded();
			ASSERT_EQ(asked.new_path(grid.mark('S'), grid.mark('G'), &reference), found);
			ASSERT_EQ(astar_last_expanded(), kept_nodes);
			ASSERT_EQ(kept.get_path(), asked.get_path());
			routes += found ? 1 : 0;
		}
	}
	// Most grounds have a route, and not those whose door is a wall.
	EXPECT_GT(routes, 12);
	EXPECT_LT(routes, 40);
}

// A door wider than three tiles has more than one tile between its ends,
// and the walk opens it only from outside: no step leads from one of its
// tiles onto another, so a way that needs such a step is no way. Doors
// along x and along y, with and without passing through actors, for the
// window search, a search keeping the world's answers and one asking the
// world at every step.
TEST_P(Seam_param, NoStepLeadsFromATileOfADoorOntoAnother) {
	const auto [x0, y0] = GetParam();
	constexpr int wide_door_x = 36;
	constexpr int wide_door_y = 37;
	const std::vector<test_support::World_shape> wide_doors{
	    {.shape = wide_door_x, .xtiles = 6, .height = 4, .solid = true, .door = true, .frames = 4},
	    {.shape = wide_door_y, .ytiles = 6, .height = 4, .solid = true, .door = true, .frames = 4}};
	struct Case {
		// Where the way meets the door from each side: the one tile open
		// north of it (west for the door along y) and the one south (east).
		int north;
		int south;
		bool found;
	};
	// The door's tiles are 2 to 7 between walls; 2 and 7 are its ends.
	for (const Case c : {Case{3, 6, false}, Case{3, 5, true}, Case{4, 4, true}, Case{6, 3, false}}) {
		for (const bool along_x : {true, false}) {
			std::vector<std::string> rows(5, std::string(10, '#'));
			rows[1][static_cast<size_t>(c.north)] = 'S';
			rows[2].replace(2, 6, "......");
			rows[3][static_cast<size_t>(c.south)] = 'G';
			if (!along_x) {
				std::vector<std::string> turned(10, std::string(5, '#'));
				for (size_t y = 0; y < rows.size(); y++) {
					for (size_t x = 0; x < rows[y].size(); x++) {
						turned[x][y] = rows[y][x];
					}
				}
				rows = turned;
			}
			Grid_world grid(wide_doors, BLACK_GATE);
			grid.lay(rows, x0, y0);
			const Tile_pos last_tile = along_x ? Tile_pos(wrap_tile(x0 + 7), wrap_tile(y0 + 2), 0)
			                                   : Tile_pos(wrap_tile(x0 + 2), wrap_tile(y0 + 7), 0);
			Game_object_shared door =
			    grid.world().place(along_x ? wide_door_x : wide_door_y, last_tile.x, last_tile.y, 0);
			ASSERT_TRUE(door->is_shut_door());
			auto walker = grid.add_walker(grid.mark('S'));
			for (const bool through_npcs : {false, true}) {
				SCOPED_TRACE(testing::Message() << "from " << c.north << " to " << c.south
				                                << (along_x ? " along x" : " along y")
				                                << (through_npcs ? " through" : ""));
				Actor_pathfinder_client window(walker.get(), 0, through_npcs);
				Onecoord_pathfinder_client keeping(walker.get(), through_npcs);
				Actor_pathfinder_client asking(walker.get(), 0, through_npcs);
				Asking_client reference(asking);
				Astar on_window;
				Astar kept;
				Astar asked;
				EXPECT_EQ(on_window.new_path(grid.mark('S'), grid.mark('G'), &window), c.found);
				const int64_t window_nodes = astar_last_expanded();
				EXPECT_EQ(kept.new_path(grid.mark('S'), grid.mark('G'), &keeping), c.found);
				EXPECT_EQ(asked.new_path(grid.mark('S'), grid.mark('G'), &reference), c.found);
				EXPECT_EQ(astar_last_expanded(), window_nodes);
				EXPECT_EQ(on_window.get_path(), asked.get_path());
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Places, Seam_param, testing::Values(std::pair{200, 300}, std::pair{3064, 3068}));

TEST(ActorClients, GoalsEstimatesAndLimits) {
	Grid_world grid;
	grid.lay({"S"}, 3071, 3071);
	auto walker = grid.add_walker(grid.mark('S'));
	Actor_pathfinder_client exact(walker.get(), 0);
	Actor_pathfinder_client near(walker.get(), 2);
	const Tile_pos goal(1, 1, 0);
	struct Case {
		Tile_pos tile;
		bool exact;
		bool near;
	};
	for (const Case& c : {Case{{1, 1, 0}, true, true}, Case{{3071, 3071, 0}, false, true},
	                      Case{{3, 0, 0}, false, true}, Case{{4, 1, 0}, false, false},
	                      Case{{1, 1, 2}, false, true}, Case{{1, 1, 3}, false, false}}) {
		EXPECT_EQ(exact.at_goal(c.tile, goal), c.exact) << c.tile.x << "," << c.tile.y << "," << c.tile.z;
		EXPECT_EQ(near.at_goal(c.tile, goal), c.near) << c.tile.x << "," << c.tile.y << "," << c.tile.z;
	}
	// The lift does not count when the goal's lift is -1.
	EXPECT_TRUE(near.at_goal(Tile_pos(1, 1, 9), Tile_pos(1, 1, -1)));
	// 2 x the longer wrapped axis plus the shorter.
	EXPECT_EQ(exact.estimate_cost(Tile_pos(3070, 5, 0), Tile_pos(2, 3, 0)), 2 * 4 + 2);
	// A 320-pixel game area: at least 6 x 40.
	EXPECT_EQ(exact.cost_limit(10), 240);
	EXPECT_EQ(exact.cost_limit(100), 300);

	Onecoord_pathfinder_client one(walker.get());
	EXPECT_EQ(one.estimate_cost(Tile_pos(3070, 5, 0), Tile_pos(-1, 1, -1)), 8);
	EXPECT_EQ(one.estimate_cost(Tile_pos(3070, 5, 0), Tile_pos(3, -1, -1)), 10);
	EXPECT_EQ(one.estimate_cost(Tile_pos(3070, 5, 0), Tile_pos(3, 1, 0)), 2 * 5 + 4);
	EXPECT_TRUE(one.at_goal(Tile_pos(40, 7, 2), Tile_pos(-1, 7, -1)));
	EXPECT_FALSE(one.at_goal(Tile_pos(40, 7, 2), Tile_pos(-1, 7, 1)));
	EXPECT_TRUE(one.at_goal(Tile_pos(40, 7, 2), Tile_pos(40, -1, 2)));
	EXPECT_FALSE(one.at_goal(Tile_pos(40, 7, 2), Tile_pos(41, -1, -1)));
}

TEST(ActorClients, OffscreenGoalsAreOutsideTheView) {
	Grid_world grid;
	grid.window().set_scroll(100, 200);
	grid.lay({"S"}, 110, 210);
	auto walker = grid.add_walker(grid.mark('S'));
	Offscreen_pathfinder_client away(walker.get());
	// 40 x 25 tiles of view, with 3 more on every side.
	EXPECT_EQ(away.get_screen(), (Tile_rect{97, 197, 46, 31}));
	EXPECT_FALSE(away.at_goal(Tile_pos(97, 197, 0), Tile_pos(-1, -1, -1)));
	EXPECT_TRUE(away.at_goal(Tile_pos(96, 210, 0), Tile_pos(-1, -1, -1)));
	EXPECT_TRUE(away.at_goal(Tile_pos(143, 210, 0), Tile_pos(-1, -1, -1)));
	// The screen position of a raised tile is up and to the left.
	EXPECT_TRUE(away.at_goal(Tile_pos(98, 210, 4), Tile_pos(-1, -1, -1)));
	// Twice the way to the nearest edge, and one more for another lift.
	EXPECT_EQ(away.estimate_cost(Tile_pos(110, 210, 0), Tile_pos(-1, -1, -1)), 2 * 13);
	EXPECT_EQ(away.estimate_cost(Tile_pos(110, 210, 0), Tile_pos(0, 0, 1)), 2 * 14);
	EXPECT_EQ(away.get_best().x, -1);

	// Toward a tile far east: the best tile is just past the east edge, and
	// steps away from it cost one more in each axis.
	Offscreen_pathfinder_client east(walker.get(), Tile_pos(180, 205, 0));
	EXPECT_EQ(east.get_best(), Tile_pos(141, 205, 0));
	const Tile_pos s = grid.mark('S');
	EXPECT_EQ(cost(east, s, Tile_pos(111, 210, 0)), 3);
	EXPECT_EQ(cost(east, s, Tile_pos(109, 210, 0)), 4);
	EXPECT_EQ(cost(east, s, Tile_pos(109, 211, 0)), 5);
	EXPECT_EQ(east.estimate_cost(s, Tile_pos(-1, -1, -1)), 2 * 31 + 5);
	// Too far away for a best tile, or none given.
	EXPECT_EQ(Offscreen_pathfinder_client(walker.get(), Tile_pos(900, 205, 0)).get_best().x, -1);
	EXPECT_EQ(Offscreen_pathfinder_client(walker.get(), Tile_pos(-1, 205, 0)).get_best().x, -1);
}

TEST(ActorClients, ApproachingAnObjectOrATile) {
	Grid_world grid;
	grid.lay({"S"}, 3070, 20);
	auto walker = grid.add_walker(grid.mark('S'));
	auto crate = grid.world().place(ws::crate, 1, 10, 0); // 0..1 x 9..10
	Approach_object_pathfinder_client to_crate(walker.get(), crate.get(), 2);
	EXPECT_EQ(to_crate.get_goal_rect(), (Tile_rect{-2, 7, 6, 6}));
	const Tile_pos goal = crate->get_tile_pos();
	EXPECT_TRUE(to_crate.at_goal(Tile_pos(3070, 12, 0), goal));
	EXPECT_FALSE(to_crate.at_goal(Tile_pos(3069, 12, 0), goal));
	EXPECT_TRUE(to_crate.at_goal(Tile_pos(3, 7, 5), goal));
	EXPECT_FALSE(to_crate.at_goal(Tile_pos(3, 7, 6), goal));
	// Around a tile: a square that ends one tile before tile + d.
	Approach_object_pathfinder_client to_tile(walker.get(), Tile_pos(0, 0, 0), 1);
	EXPECT_TRUE(to_tile.at_goal(Tile_pos(3071, 3071, 0), Tile_pos(0, 0, 0)));
	EXPECT_FALSE(to_tile.at_goal(Tile_pos(1, 0, 0), Tile_pos(0, 0, 0)));
}

TEST(FastClients, LimitsEstimatesAndGoalsAcrossTheSeam) {
	Grid_world grid;
	grid.lay({"S"}, 3071, 40);
	auto walker = grid.add_walker(grid.mark('S'));
	Fast_pathfinder_client fast(walker.get(), Tile_pos(1, 40, 0), 1);
	EXPECT_EQ(fast.cost_limit(2), 8);
	EXPECT_EQ(fast.cost_limit(10), 20);
	EXPECT_EQ(fast.cost_limit(40), 64);
	EXPECT_EQ(fast.estimate_cost(Tile_pos(3070, 40, 0), Tile_pos(1, 41, 3)), 3);
	EXPECT_EQ(fast.estimate_cost(Tile_pos(3070, 40, 9), Tile_pos(1, 41, 3)), 6);
	EXPECT_EQ(fast.get_goal_rect(), (Tile_rect{0, 39, 2, 2}));
	// The footprint at 3071 meets the goal square at 0 across the seam.
	EXPECT_TRUE(fast.at_goal(Tile_pos(0, 40, 0), Tile_pos(1, 40, 0)));
	EXPECT_FALSE(fast.at_goal(Tile_pos(3071, 40, 0), Tile_pos(1, 40, 0)));
	Fast_pathfinder_client wide(walker.get(), Tile_pos(1, 40, 0), 2);
	EXPECT_TRUE(wide.at_goal(Tile_pos(3071, 40, 5), Tile_pos(1, 40, 0)));
	EXPECT_FALSE(wide.at_goal(Tile_pos(3071, 40, 6), Tile_pos(1, 40, 0)));
	EXPECT_FALSE(wide.at_goal(Tile_pos(3070, 40, 0), Tile_pos(1, 40, 0)));

	// A 2 x 2 mover's footprint reaches back from its tile.
	auto crate = grid.world().place(ws::crate, 10, 10, 0);
	Fast_pathfinder_client big(crate.get(), Tile_pos(1, 40, 0), 1, move_walk);
	EXPECT_EQ(big.get_axtiles(), 2);
	EXPECT_EQ(big.get_aytiles(), 2);
	EXPECT_EQ(big.get_height(), 2);
	EXPECT_TRUE(big.at_goal(Tile_pos(1, 41, 0), Tile_pos(1, 40, 0)));
	EXPECT_TRUE(big.at_goal(Tile_pos(2, 41, 0), Tile_pos(1, 40, 0)));
	EXPECT_FALSE(big.at_goal(Tile_pos(3, 41, 0), Tile_pos(1, 40, 0)));

	// A monster's limit grows with its intelligence, within 3/32 of the
	// game width and never below 18.
	walker->set_property_value(2, 10);
	Monster_pathfinder_client dull(walker.get(), Tile_pos(1, 40, 0), 1);
	EXPECT_EQ(dull.cost_limit(5), 18);
	walker->set_property_value(2, 20);
	Monster_pathfinder_client bright(walker.get(), Tile_pos(1, 40, 0), 1);
	EXPECT_EQ(bright.get_intelligence(), 20);
	EXPECT_EQ(bright.cost_limit(8), 26);
	EXPECT_EQ(bright.cost_limit(30), 30);
}

TEST(FastClients, StepsClimbOneLiftAndStopAtWalls) {
	Grid_world grid;
	grid.lay({
	             "S^#",
	             "...",
	         },
	         3070, 0);
	const Tile_pos s = grid.mark('S');
	auto walker = grid.add_walker(s);
	Fast_pathfinder_client fast(walker.get(), Tile_pos(100, 100, 0), 1);
	Tile_pos step = offset(s, 1, 0);
	EXPECT_EQ(fast.step_cost(s, step), 1);
	EXPECT_EQ(step.z, 1);
	Tile_pos wall = offset(s, 2, 0);
	EXPECT_EQ(fast.step_cost(step, wall), -1);
	Tile_pos down = offset(s, 2, 1);
	EXPECT_EQ(fast.step_cost(step, down), 1);
	EXPECT_EQ(down.z, 0);

	Monster_pathfinder_client monster(walker.get(), Tile_pos(100, 100, 0), 1);
	Tile_pos free_tile = offset(s, 0, 1);
	EXPECT_EQ(monster.step_cost(s, free_tile), 1);
	Tile_pos blocked = offset(s, 2, 0);
	EXPECT_EQ(monster.step_cost(offset(s, 2, 1), blocked), -1);
}

} // namespace
