/*
 * Plans routes and hands them out tile by tile. A search passes from astar_search to the client's
 * virtual search, which by default runs the shared search template over the client's virtual
 * calls. Astar stores the route found and walks it by index, while Zombie computes each tile of a
 * straight line as it is asked for. Neither gives out a tile before new_path is called.
 */
#include "actors/pathfinder.h"

#include "actors/astar_core.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

int Pathfinder_client::cost_limit(int first_estimate) {
	// The floor leaves short walks room for detours: an estimate of 20 gives 74, one of 30 gives
	// 90.
	return std::max(74, 3 * first_estimate);
}

bool Pathfinder_client::at_goal(const Tile_pos& tile, const Tile_pos& goal) {
	return tile.x == goal.x && tile.y == goal.y && (goal.z == -1 || tile.z == goal.z);
}

namespace {
int64_t last_expanded = 0;
std::atomic<int64_t> search_count{0};
// One arena per thread, reused by every search it runs.
thread_local astar_detail::Arena shared_arena;
} // namespace

astar_detail::Arena_lease::Arena_lease() : arena(&shared_arena) {
	// A search begun while another on this thread holds the shared arena gets its own, so the
	// outer search's nodes survive.
	if (arena->busy) {
		own = new Arena;
		arena = own;
	}
	arena->busy = true;
}

astar_detail::Arena_lease::~Arena_lease() {
	arena->busy = false;
	delete own;
}

void astar_detail::note_search(int64_t expanded) {
	search_count.fetch_add(1, std::memory_order_relaxed);
	last_expanded = expanded;
}

int64_t astar_last_expanded() {
	return last_expanded;
}

int64_t astar_search_count() {
	return search_count.load(std::memory_order_relaxed);
}

bool Pathfinder_client::search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal) {
	astar_detail::Virtual_calls calls{*this};
	return astar_detail::search(path, start, goal, calls);
}

bool astar_search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal,
                  Pathfinder_client& client) {
	return client.search(path, start, goal);
}

bool Astar::new_path(const Tile_pos& s, const Tile_pos& d, Pathfinder_client* client) {
	src = s;
	dest = d;
	const bool ok = client && astar_search(path, s, d, *client);
	// Drops an earlier route, so that stop becomes 0 and next_step yields nothing.
	if (!client) {
		path.clear();
	}
	dir = 1;
	next_index = 0;
	stop = static_cast<int>(path.size());
	return ok;
}

bool Astar::next_step(Tile_pos& n, bool& last) {
	if (next_index == stop) {
		last = true;
		return false;
	}
	n = path[static_cast<size_t>(next_index)];
	next_index += dir;
	last = next_index == stop;
	return true;
}

// Restarts at the goal end, whatever was already handed out. With three tiles next_index is 2 and
// stop is -1, so steps_left still gives 3.
bool Astar::reverse_path() {
	dir = -1;
	stop = -1;
	next_index = static_cast<int>(path.size()) - 1;
	return true;
}

bool Zombie::new_path(const Tile_pos& s, const Tile_pos& d, Pathfinder_client*) {
	src = s;
	dest = d;
	cur[0] = s.x;
	cur[1] = s.y;
	cur[2] = s.z;
	acc1 = 0;
	acc2 = 0;
	int delta[3] = {d.x - s.x, d.y - s.y, d.z - s.z};
	// From x 3070 to 2 the difference of -3068 becomes 4, across the world's seam.
	for (int& v : delta) {
		if (v > 1535) {
			v -= c_num_tiles;
		} else if (v < -1535) {
			v += c_num_tiles;
		}
	}
	for (int i = 0; i < 3; i++) {
		sign[i] = delta[i] < 0 ? -1 : 1;
		length[i] = std::abs(delta[i]);
	}
	if (length[0] == 0 && length[1] == 0 && length[2] == 0) {
		remaining = 0;
		return false;
	}
	// Ties: the lift before x and y, y before x.
	if (length[2] >= length[0] && length[2] >= length[1]) {
		major = 2;
		minor1 = 0;
		minor2 = 1;
	} else if (length[1] >= length[0]) {
		major = 1;
		minor1 = 0;
		minor2 = 2;
	} else {
		major = 0;
		minor1 = 1;
		minor2 = 2;
	}
	remaining = length[major];
	return true;
}

bool Zombie::next_step(Tile_pos& n, bool& last) {
	if (remaining <= 0) {
		last = true;
		return false;
	}
	remaining -= step_size;
	// The remainders carry the minor axes' fractions between steps. With lengths 4 and 2 and a
	// step size of 1, the minor axis moves on the second and fourth steps.
	acc1 += step_size * length[minor1];
	acc2 += step_size * length[minor2];
	const int major_len = length[major];
	cur[major] += step_size * sign[major];
	cur[minor1] += (acc1 / major_len) * sign[minor1];
	acc1 %= major_len;
	cur[minor2] += (acc2 / major_len) * sign[minor2];
	acc2 %= major_len;
	for (int& c : cur) {
		c = wrap_tile(c);
	}
	n = Tile_pos(cur[0], cur[1], cur[2]);
	last = remaining <= 0;
	return true;
}
