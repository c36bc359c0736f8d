#ifndef LNTF_ACTORS_PATHFINDER_H
#define LNTF_ACTORS_PATHFINDER_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <vector>

// What a search asks of the kind of walk it plans: what a step costs (or
// that it cannot be made), how far the goal still is, when a tile counts as
// the goal and where to give up. The search itself knows nothing of the
// world.
class Pathfinder_client {
public:
	explicit Pathfinder_client(uint32_t flags = 0) : move_flags(flags) {}
	virtual ~Pathfinder_client() = default;

	uint32_t get_move_flags() const { return move_flags; }
	void set_move_flags(uint32_t flags) { move_flags = flags; }

	// The total above which the search stops looking.
	virtual int cost_limit(int first_estimate);
	// -1 when the step cannot be made; may move the lift of to.
	virtual int step_cost(const Tile_pos& from, Tile_pos& to) = 0;
	virtual int estimate_cost(const Tile_pos& from, const Tile_pos& goal) = 0;
	// Same x and y, and the same lift unless the goal's lift is -1.
	virtual bool at_goal(const Tile_pos& tile, const Tile_pos& goal);
	// Runs the search of astar_search for this client: through the virtual
	// calls above, unless a client of one exact kind runs it with its own
	// calls inlined.
	virtual bool search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal);

private:
	uint32_t move_flags;
};

// A planner of walks: hands out the tiles of a route one by one.
class PathFinder {
public:
	virtual ~PathFinder() = default;

	// False when there is no route.
	virtual bool new_path(const Tile_pos& s, const Tile_pos& d, Pathfinder_client* client) = 0;
	// False, with last set, when no tile is left.
	virtual bool next_step(Tile_pos& n, bool& last) = 0;
	// Makes the route run from its end back to its beginning; false when the
	// finder cannot.
	virtual bool reverse_path() = 0;
	virtual bool is_smart() const = 0;
	virtual int steps_left() const = 0;

	const Tile_pos& get_src() const { return src; }
	const Tile_pos& get_dest() const { return dest; }

protected:
	Tile_pos src;
	Tile_pos dest;
};

// A best-first search over the tiles of the world: the route is the tiles
// after the start up to the goal tile reached.
class Astar : public PathFinder {
public:
	bool new_path(const Tile_pos& s, const Tile_pos& d, Pathfinder_client* client) override;
	bool next_step(Tile_pos& n, bool& last) override;
	bool reverse_path() override;
	bool is_smart() const override { return true; }
	int steps_left() const override { return (stop - next_index) * dir; }

	const std::vector<Tile_pos>& get_path() const { return path; }

private:
	std::vector<Tile_pos> path;
	int dir = 1;
	int stop = 0;
	int next_index = 0;
};

// The search behind Astar: success, with the route from just after start to
// the goal tile reached (empty when start is already at the goal).
bool astar_search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal,
                  Pathfinder_client& client);

// How many nodes the last search took out of its open list, for the tests
// and the benchmarks; the search keeps its own count and stores it once.
int64_t astar_last_expanded();
// How many searches have run in this process, for the benchmarks that weigh
// the searches of a whole town.
int64_t astar_search_count();

// A straight line between two tiles, the short way round the world, with no
// look at what stands in the way: the walk learns of that when it steps.
class Zombie : public PathFinder {
public:
	bool new_path(const Tile_pos& s, const Tile_pos& d, Pathfinder_client* client = nullptr) override;
	bool next_step(Tile_pos& n, bool& last) override;
	bool reverse_path() override { return false; }
	bool is_smart() const override { return false; }
	int steps_left() const override { return step_size > 0 ? remaining / step_size : 0; }

	// Tiles moved by each next_step along the major axis.
	void set_step_size(int step) { step_size = step > 0 ? step : 1; }

private:
	int remaining = 0;
	int step_size = 1;
	int cur[3] = {0, 0, 0};
	// Axes by index: 0 x, 1 y, 2 lift.
	int major = 0;
	int minor1 = 1;
	int minor2 = 2;
	int sign[3] = {1, 1, 1};
	int length[3] = {0, 0, 0};
	int32_t acc1 = 0;
	int32_t acc2 = 0;
};

#endif
