// The two path finders on their own: the straight line, and the A* search
// driven by small clients that know nothing of a world.
#include "actors/pathfinder.h"
#include "support/grid_world.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>


namespace {

std::vector<Tile_pos> all_steps(PathFinder& finder, std::vector<bool>* lasts = nullptr) {
	std::vector<Tile_pos> out;
	Tile_pos t;
	bool last = false;
	while (finder.next_step(t, last)) {
		out.push_back(t);
		if (lasts) {
			lasts->push_back(last);
		}
	}
	EXPECT_TRUE(last);
	return out;
}

struct Zombie_case {
	Tile_pos from;
	Tile_pos to;
	std::vector<Tile_pos> steps;
};

TEST(Zombie, StepsAlongTheLineTheShortWayRound) {
	const std::vector<Zombie_case> cases{
	    // Minor steps fall at the end of each run.
	    {{0, 0, 0}, {4, 2, 0}, {{1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 2, 0}}},
	    // A lift-only line climbs in place.
	    {{10, 10, 0}, {10, 10, 5}, {{10, 10, 1}, {10, 10, 2}, {10, 10, 3}, {10, 10, 4}, {10, 10, 5}}},
	    // Across the seam: +2, not -3070.
	    {{3071, 5, 0}, {1, 5, 0}, {{0, 5, 0}, {1, 5, 0}}},
	    {{1, 3070, 0}, {3071, 1, 0}, {{1, 3071, 0}, {0, 0, 0}, {3071, 1, 0}}},
	    // West and north.
	    {{5, 5, 0}, {2, 4, 0}, {{4, 5, 0}, {3, 5, 0}, {2, 4, 0}}},
	    // Lift beats the planar axes on a tie; the line is the same either way.
	    {{0, 0, 0}, {2, 2, 2}, {{1, 1, 1}, {2, 2, 2}}},
	};
	for (const Zombie_case& c : cases) {
		Zombie z;
		ASSERT_TRUE(z.new_path(c.from, c.to)) << c.to.x;
		EXPECT_EQ(z.steps_left(), static_cast<int>(c.steps.size()));
		EXPECT_FALSE(z.is_smart());
		EXPECT_FALSE(z.reverse_path());
		std::vector<bool> lasts;
		EXPECT_EQ(all_steps(z, &lasts), c.steps) << c.to.x << "," << c.to.y;
		ASSERT_FALSE(lasts.empty());
		EXPECT_TRUE(lasts.back());
		for (size_t i = 0; i + 1 < lasts.size(); i++) {
			EXPECT_FALSE(lasts[i]);
		}
		EXPECT_EQ(z.steps_left(), 0);
	}
}

TEST(Zombie, OneTileIsNoLineAndTheEndStaysTheEnd) {
	Zombie z;
	EXPECT_FALSE(z.new_path(Tile_pos(7, 7, 3), Tile_pos(7, 7, 3)));
	Tile_pos t;
	bool last = false;
	EXPECT_FALSE(z.next_step(t, last));
	EXPECT_TRUE(last);

	ASSERT_TRUE(z.new_path(Tile_pos(0, 0, 0), Tile_pos(1, 0, 0)));
	EXPECT_TRUE(z.next_step(t, last));
	for (int i = 0; i < 2; i++) {
		last = false;
		EXPECT_FALSE(z.next_step(t, last));
		EXPECT_TRUE(last);
	}
}

// Open ground everywhere: each step costs `step`, no estimate unless asked,
// and every tile taken out of the open list is recorded.
class Open_client : public Pathfinder_client {
public:
	explicit Open_client(int s = 1, bool estimate = true, int limit = -1) : step(s), use_estimate(estimate), fixed_limit(limit) {}
	int cost_limit(int first) override { return fixed_limit >= 0 ? fixed_limit : Pathfinder_client::cost_limit(first); }
	int step_cost(const Tile_pos&, Tile_pos&) override { return step; }
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) override {
		return use_estimate ? Tile_pos(from.x, from.y, 0).distance(Tile_pos(goal.x, goal.y, 0)) : 0;
	}
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) override {
		expanded.push_back(tile);
		return Pathfinder_client::at_goal(tile, goal);
	}

	int step;
	bool use_estimate;
	int fixed_limit;
	std::vector<Tile_pos> expanded;
};

TEST(Astar, StartAtTheGoalIsAnEmptyRoute) {
	Astar finder;
	Open_client client;
	ASSERT_TRUE(finder.new_path(Tile_pos(20, 20, 0), Tile_pos(20, 20, 0), &client));
	EXPECT_TRUE(finder.get_path().empty());
	EXPECT_EQ(finder.steps_left(), 0);
	Tile_pos t;
	bool last = false;
	EXPECT_FALSE(finder.next_step(t, last));
	EXPECT_TRUE(last);
	EXPECT_EQ(astar_last_expanded(), 1);
}

TEST(Astar, NeighboursWrapAtTheSeam) {
	Astar finder;
	Open_client client;
	// Two steps east, through x 0; which row the middle tile takes is a tie.
	ASSERT_TRUE(finder.new_path(Tile_pos(3071, 10, 0), Tile_pos(1, 10, 0), &client));
	ASSERT_EQ(finder.get_path().size(), 2u);
	EXPECT_EQ(finder.get_path()[0].x, 0);
	EXPECT_EQ(finder.get_path()[1], Tile_pos(1, 10, 0));
	ASSERT_TRUE(finder.new_path(Tile_pos(5, 0, 0), Tile_pos(5, 3070, 0), &client));
	ASSERT_EQ(finder.get_path().size(), 2u);
	EXPECT_EQ(finder.get_path()[0].y, 3071);
	EXPECT_TRUE(finder.is_smart());
	// A goal lift of -1 matches any lift.
	ASSERT_TRUE(finder.new_path(Tile_pos(5, 5, 2), Tile_pos(6, 5, -1), &client));
	EXPECT_EQ(finder.get_path(), (std::vector<Tile_pos>{{6, 5, 2}}));
}

TEST(Astar, ReversedRouteRunsBackToTheTileAfterTheStart) {
	Astar finder;
	Open_client client;
	ASSERT_TRUE(finder.new_path(Tile_pos(10, 10, 0), Tile_pos(13, 10, 0), &client));
	const std::vector<Tile_pos> forward = finder.get_path();
	ASSERT_EQ(forward.size(), 3u);
	EXPECT_EQ(forward[0].x, 11);
	EXPECT_EQ(forward[2], Tile_pos(13, 10, 0));
	EXPECT_EQ(finder.steps_left(), 3);
	Tile_pos t;
	bool last = false;
	ASSERT_TRUE(finder.next_step(t, last));
	EXPECT_EQ(finder.steps_left(), 2);
	EXPECT_TRUE(finder.reverse_path());
	EXPECT_EQ(finder.steps_left(), 3);
	EXPECT_EQ(all_steps(finder), (std::vector<Tile_pos>{forward[2], forward[1], forward[0]}));
	EXPECT_EQ(finder.steps_left(), 0);
}

TEST(Astar, AmongEqualTotalsTheNodeOpenedLastGoesFirst) {
	// No estimate and unit steps: the eight neighbours share total 1, and
	// they are opened in the fixed neighbour order.
	Astar finder;
	Open_client client(1, false, 2);
	EXPECT_FALSE(finder.new_path(Tile_pos(10, 10, 0), Tile_pos(40, 40, 0), &client));
	ASSERT_EQ(client.expanded.size(), 9u);
	EXPECT_EQ(client.expanded[0], Tile_pos(10, 10, 0));
	const std::vector<Tile_pos> order{{11, 11, 0}, {10, 11, 0}, {9, 11, 0}, {11, 10, 0},
	                                  {9, 10, 0},  {11, 9, 0},  {10, 9, 0}, {9, 9, 0}};
	EXPECT_EQ(std::vector<Tile_pos>(client.expanded.begin() + 1, client.expanded.end()), order);
	EXPECT_EQ(astar_last_expanded(), 9);
	EXPECT_TRUE(finder.get_path().empty());
}

TEST(Astar, TheCostLimitEndsASearchEvenWhenARouteExists) {
	// Five steps east with no estimate: the default limit is 74.
	struct Case {
		int step;
		bool found;
	};
	for (const Case c : {Case{14, true}, Case{15, false}, Case{20, false}}) {
		Astar finder;
		Open_client client(c.step, false);
		EXPECT_EQ(finder.new_path(Tile_pos(0, 0, 0), Tile_pos(5, 0, 0), &client), c.found) << c.step;
		EXPECT_EQ(finder.get_path().size(), c.found ? 5u : 0u);
		EXPECT_EQ(static_cast<size_t>(astar_last_expanded()), client.expanded.size());
	}
}

// A wall along x = 12 from y = 5 to 15, and cheaper steps around: a node
// found again at a lower cost is opened again and its route taken.
class Walled_client : public Pathfinder_client {
public:
	int step_cost(const Tile_pos&, Tile_pos& to) override {
		if (to.x == 12 && to.y >= 5 && to.y <= 15) {
			return -1;
		}
		return 1;
	}
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) override {
		return Tile_pos(from.x, from.y, 0).distance(Tile_pos(goal.x, goal.y, 0));
	}
	int cost_limit(int) override { return 500; }
};

TEST(Astar, GoesRoundAWall) {
	Astar finder;
	Walled_client client;
	ASSERT_TRUE(finder.new_path(Tile_pos(10, 10, 0), Tile_pos(14, 10, 0), &client));
	const std::vector<Tile_pos>& path = finder.get_path();
	ASSERT_FALSE(path.empty());
	EXPECT_EQ(path.back(), Tile_pos(14, 10, 0));
	Tile_pos prev(10, 10, 0);
	for (const Tile_pos& t : path) {
		EXPECT_LE(prev.distance(t), 1);
		EXPECT_FALSE(t.x == 12 && t.y >= 5 && t.y <= 15);
		prev = t;
	}
	// Round an end of the wall: six steps there and six back.
	EXPECT_EQ(path.size(), 12u);
}

} // namespace
