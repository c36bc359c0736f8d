// Whole searches on pictured worlds: an actor's way through a maze, the
// fast reach tests and the straight-line tests, near and across the seam.
#include "actors/actor.h"
#include "actors/pathfinder_clients.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "support/grid_world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using test_support::Grid_world;
namespace ws = test_support::world_shape;

namespace {

// A maze whose walls leave a gap at the foot of one and the head of the
// next, so that the way from S to G winds down and up through every gap; a
// pen at the south-west holds U.
const std::vector<std::string> maze{
    "#####################",
    "#S.#.....#.....#...G#",
    "#..#..#..#..#..#..#.#",
    "#..#..#..#..#..#..#.#",
    "#.....#.....#.....#.#",
    "#####################",
    "#U###################",
    "#####################",
};
// The row each wall column's gap is in.
const std::vector<std::pair<int, int>> gaps{{3, 4}, {6, 1}, {9, 4}, {12, 1}, {15, 4}, {18, 1}};

class Places : public testing::TestWithParam<std::pair<int, int>> {};

// Every tile of the route is next to the one before, none is a wall, and it
// ends at the goal.
void expect_walkable(Grid_world& grid, const Tile_pos& start, const std::vector<Tile_pos>& path, const Tile_pos& goal) {
	ASSERT_FALSE(path.empty());
	Tile_pos prev = start;
	World_map& map = *grid.window().get_map();
	for (const Tile_pos& t : path) {
		EXPECT_EQ(prev.distance(t), 1) << t.x << "," << t.y;
		EXPECT_FALSE(map.is_tile_blocked(Tile_pos(t.x, t.y, 4))) << "wall at " << t.x << "," << t.y;
		prev = t;
	}
	EXPECT_EQ(path.back(), goal);
}

TEST_P(Places, AnActorFindsItsWayThroughAMazeAndTheReachTestsAgree) {
	Grid_world grid;
	const auto [x0, y0] = GetParam();
	grid.lay(maze, x0, y0);
	const Tile_pos s = grid.mark('S');
	const Tile_pos g = grid.mark('G');
	const Tile_pos u = grid.mark('U');
	auto walker = grid.add_walker(s);
	Actor_pathfinder_client client(walker.get());
	Astar finder;
	ASSERT_TRUE(finder.new_path(s, g, &client));
	const std::vector<Tile_pos>& path = finder.get_path();
	expect_walkable(grid, s, path, g);
	for (const auto& [col, row] : gaps) {
		for (const Tile_pos& t : path) {
			if (t.x == wrap_tile(x0 + col)) {
				EXPECT_EQ(t.y, wrap_tile(y0 + row)) << "through the wall at column " << col;
			}
		}
	}
	EXPECT_GT(astar_last_expanded(), static_cast<int64_t>(path.size()));
	EXPECT_FALSE(finder.new_path(s, u, &client));

	EXPECT_TRUE(walker->can_reach_tile(g));
	EXPECT_FALSE(walker->can_reach_tile(u));
	auto coin = grid.world().place(ws::stone, g.x, g.y, 0);
	EXPECT_TRUE(walker->can_reach_object(coin.get()));
}

INSTANTIATE_TEST_SUITE_P(World, Places, testing::Values(std::pair{300, 600}, std::pair{3062, 3067}));

TEST(Search, ADoorOnTheOnlyWayIsWalkedThroughUnlessDoorsAreWalls) {
	Grid_world grid;
	// Across the seam from north to south.
	grid.lay({
	             "#######",
	             "#..S..#",
	             "#.....#",
	             "##===##",
	             "#.....#",
	             "#..G..#",
	             "#######",
	         },
	         98, 3068);
	const Tile_pos s = grid.mark('S');
	const Tile_pos g = grid.mark('G');
	auto walker = grid.add_walker(s);
	Actor_pathfinder_client client(walker.get());
	Astar finder;
	ASSERT_TRUE(finder.new_path(s, g, &client));
	const std::vector<Tile_pos> path = finder.get_path();
	ASSERT_EQ(path.size(), 4u);
	EXPECT_EQ(path[1], Tile_pos(101, 3071, 0)); // the door's middle
	EXPECT_EQ(path.back(), g);

	const bool saved = avoid_shut_doors;
	avoid_shut_doors = true;
	EXPECT_FALSE(finder.new_path(s, g, &client));
	avoid_shut_doors = saved;
}

TEST(Search, AWalledOffGoalFailsAtTheLimit) {
	Grid_world grid;
	grid.lay({
	             "S.......",
	             "....###.",
	             "....#G#.",
	             "....###.",
	         },
	         3070, 3070);
	auto walker = grid.add_walker(grid.mark('S'));
	Actor_pathfinder_client client(walker.get());
	Astar finder;
	EXPECT_FALSE(finder.new_path(grid.mark('S'), grid.mark('G'), &client));
	EXPECT_TRUE(finder.get_path().empty());
	EXPECT_GT(astar_last_expanded(), 8);
	// Distance 1 accepts a tile beside the walls, outside them.
	Actor_pathfinder_client beside(walker.get(), 1);
	EXPECT_FALSE(finder.new_path(grid.mark('S'), grid.mark('G'), &beside));
	Actor_pathfinder_client two(walker.get(), 2);
	EXPECT_TRUE(finder.new_path(grid.mark('S'), grid.mark('G'), &two));
}

TEST(Reach, NextToTheActorNeedsNoSearch) {
	Grid_world grid;
	grid.lay({
	             "###",
	             "#S#",
	             "###",
	         },
	         3071, 3071);
	auto walker = grid.add_walker(grid.mark('S'));
	// A search that cannot succeed leaves its count of nodes behind.
	EXPECT_FALSE(walker->can_reach_tile(Tile_pos(0, 5, 0)));
	const int64_t searched = astar_last_expanded();
	ASSERT_GT(searched, 0);
	// The walls around are next to the walker: no search runs.
	EXPECT_TRUE(walker->can_reach_tile(Tile_pos(1, 0, 0)));
	EXPECT_TRUE(walker->can_reach_tile(Tile_pos(3071, 1, 0)));
	EXPECT_TRUE(walker->can_reach_tile(Tile_pos(0, 3071, 0)));
	EXPECT_EQ(astar_last_expanded(), searched);
}

TEST(Reach, AroundWallsAndAcrossTheSeam) {
	Grid_world grid;
	grid.lay({
	             "........",
	             ".S..#..T",
	             "....#...",
	             "....#...",
	             "........",
	             "....###.",
	             "....#U#.",
	             "....###.",
	         },
	         3068, 40);
	const Tile_pos s = grid.mark('S');
	auto walker = grid.add_walker(s);
	const Tile_pos t = grid.mark('T'); // behind a wall, across the seam
	const Tile_pos u = grid.mark('U'); // walled in
	ASSERT_LT(t.x, 8);
	EXPECT_TRUE(walker->can_reach_tile(t));
	EXPECT_TRUE(Fast_pathfinder_client::reachable_tile(walker.get(), t, move_walk));
	EXPECT_FALSE(walker->can_reach_tile(u));

	auto stone = grid.world().place(ws::stone, t.x, t.y, 0);
	auto penned = grid.world().place(ws::stone, u.x, u.y, 0);
	EXPECT_TRUE(walker->can_reach_object(stone.get()));
	EXPECT_FALSE(walker->can_reach_object(penned.get()));
	EXPECT_TRUE(Fast_pathfinder_client::reachable_object(walker.get(), stone.get(), move_walk));
}

TEST(Reach, TheGoalAreaMustSeeTheTarget) {
	// Round a short wall the walker gets beside the stone and sees it.
	Grid_world grid;
	Grid_world& near = grid;
	near.lay({
	             ".....",
	             "..S..",
	             ".###.",
	             "..T..",
	         },
	         3070, 3070);
	auto walker = near.add_walker(near.mark('S'));
	auto stone = near.world().place(ws::stone, near.mark('T').x, near.mark('T').y, 0);
	EXPECT_FALSE(clear_line_between(walker.get(), stone.get()));
	EXPECT_TRUE(walker->can_reach_object(stone.get()));

	// A long wall: the goal areas grown round the stone reach the walker's
	// side, but the line from there crosses the wall, and the way round is
	// beyond the cheap search. A full search walks round.
	Grid_world& far = grid;
	far.lay({
	            "...........S...........",
	            "#######################",
	            "...........T...........",
	        },
	        3060, 500);
	auto blocked = far.add_walker(far.mark('S', 1));
	auto behind = far.world().place(ws::stone, far.mark('T', 1).x, far.mark('T', 1).y, 0);
	EXPECT_FALSE(blocked->can_reach_object(behind.get()));
	EXPECT_FALSE(blocked->can_reach_tile(far.mark('T', 1)));
	Actor_pathfinder_client client(blocked.get(), 1);
	Astar finder;
	EXPECT_TRUE(finder.new_path(far.mark('S', 1), far.mark('T', 1), &client));
}

TEST(ClearLines, StraightLines) {
	Grid_world grid;
	grid.lay({
	             "a....b",
	             "......",
	             "..#...",
	             "c....e",
	         },
	         3069, 10);
	const Tile_pos a = grid.mark('a');
	const Tile_pos b = grid.mark('b');
	const Tile_pos c = grid.mark('c');
	const Tile_pos d = grid.mark('e');
	EXPECT_FALSE(Tile_pos::straight_line_clear(a, a));
	EXPECT_TRUE(Tile_pos::straight_line_clear(a, b)); // across the seam
	EXPECT_TRUE(Tile_pos::straight_line_clear(c, d));
	EXPECT_FALSE(Tile_pos::straight_line_clear(Tile_pos(wrap_tile(a.x + 2), a.y, 0), Tile_pos(wrap_tile(c.x + 2), c.y, 0)));
	// The ends themselves do not count.
	const Tile_pos wall(wrap_tile(a.x + 2), wrap_tile(a.y + 2), 0);
	EXPECT_TRUE(Tile_pos::straight_line_clear(a, wall));
	EXPECT_TRUE(Tile_pos::straight_line_clear(wall, d));
	// Above the wall's top the line is clear.
	EXPECT_TRUE(Tile_pos::straight_line_clear(Tile_pos(wrap_tile(a.x + 2), a.y, 5),
	                                          Tile_pos(wrap_tile(c.x + 2), c.y, 5)));

	auto one = grid.add_walker(a);
	auto two = grid.add_walker(b);
	EXPECT_TRUE(clear_line_between(one.get(), two.get()));
	EXPECT_TRUE(clear_line_between(two.get(), one.get()));
	// From the top of one actor (lift 3) past the wall (5 high): blocked.
	auto three = grid.add_walker(Tile_pos(wrap_tile(a.x + 2), wrap_tile(a.y + 4), 0));
	auto four = grid.add_walker(Tile_pos(wrap_tile(a.x + 2), a.y, 0));
	EXPECT_FALSE(clear_line_between(four.get(), three.get()));
	// Actors in the way block these lines like anything solid.
	EXPECT_FALSE(clear_line_between(one.get(), two.get()));
	EXPECT_FALSE(Tile_pos::straight_line_clear(Tile_pos(wrap_tile(a.x + 1), a.y, 0),
	                                           Tile_pos(wrap_tile(a.x + 3), a.y, 0)));
}

} // namespace
