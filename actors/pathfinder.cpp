#include "actors/pathfinder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <limits>
#include <unordered_map>

int Pathfinder_client::cost_limit(int first_estimate) {
	return std::max(74, 3 * first_estimate);
}

bool Pathfinder_client::at_goal(const Tile_pos& tile, const Tile_pos& goal) {
	return tile.x == goal.x && tile.y == goal.y && (goal.z == -1 || tile.z == goal.z);
}

namespace {
int64_t last_expanded = 0;
std::atomic<int64_t> search_count{0};

struct Search_node {
	Tile_pos tile;
	int16_t cost = 0;
	int16_t estimate = 0;
	int16_t total = 0;
	Search_node* parent = nullptr;
	// The next node of its bucket's ring; null while not open.
	Search_node* ring = nullptr;
};

// Lifts stay below 256 and y below 4096, so the packed key is unique.
uint32_t tile_key(const Tile_pos& t) {
	return (static_cast<uint32_t>(t.z & 0xff) << 24) + static_cast<uint32_t>(t.y) * 4096u +
	       static_cast<uint32_t>(t.x);
}

struct Key_hash {
	size_t operator()(uint32_t key) const { return key; }
};

// The open list: one ring per total cost, each slot pointing at its ring's
// tail. Nodes go in just after the tail and come out from there, so among
// equal totals the one opened last is expanded first.
class Bucket_queue {
public:
	Bucket_queue() : slots(256, nullptr) {}

	void insert(Search_node* node) {
		const size_t t = static_cast<size_t>(node->total);
		if (t >= slots.size()) {
			slots.resize(t + 2, nullptr);
		}
		Search_node*& tail = slots[t];
		if (!tail) {
			node->ring = node;
			tail = node;
		} else {
			node->ring = tail->ring;
			tail->ring = node;
		}
		lowest = std::min(lowest, t);
	}

	void remove(Search_node* node) {
		Search_node*& tail = slots[static_cast<size_t>(node->total)];
		Search_node* pred = node;
		while (pred->ring != node) {
			pred = pred->ring;
		}
		if (pred == node) {
			tail = nullptr;
		} else {
			pred->ring = node->ring;
			if (tail == node) {
				tail = pred;
			}
		}
		node->ring = nullptr;
	}

	Search_node* pop() {
		while (lowest < slots.size() && !slots[lowest]) {
			lowest++;
		}
		if (lowest >= slots.size()) {
			return nullptr;
		}
		Search_node*& tail = slots[lowest];
		Search_node* node = tail->ring;
		if (node == tail) {
			tail = nullptr;
		} else {
			tail->ring = node->ring;
		}
		node->ring = nullptr;
		return node;
	}

private:
	std::vector<Search_node*> slots;
	size_t lowest = 0;
};

constexpr int neighbour_dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int neighbour_dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int max_total = std::numeric_limits<int16_t>::max();
} // namespace

int64_t astar_last_expanded() {
	return last_expanded;
}

int64_t astar_search_count() {
	return search_count.load(std::memory_order_relaxed);
}

bool astar_search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal,
                  Pathfinder_client& client) {
	path.clear();
	search_count.fetch_add(1, std::memory_order_relaxed);
	int64_t expanded = 0;
	Bucket_queue open;
	std::deque<Search_node> storage;
	std::unordered_map<uint32_t, Search_node*, Key_hash> nodes(1000);

	const int first_estimate = std::clamp(client.estimate_cost(start, goal), 0, max_total);
	Search_node& first = storage.emplace_back();
	first.tile = start;
	first.estimate = static_cast<int16_t>(first_estimate);
	first.total = first.estimate;
	nodes.emplace(tile_key(start), &first);
	open.insert(&first);
	const int limit = client.cost_limit(first_estimate);

	bool found = false;
	while (Search_node* node = open.pop()) {
		expanded++;
		if (client.at_goal(node->tile, goal)) {
			for (const Search_node* n = node; n->parent; n = n->parent) {
				path.push_back(n->tile);
			}
			std::reverse(path.begin(), path.end());
			found = true;
			break;
		}
		for (int i = 0; i < 8; i++) {
			Tile_pos next(wrap_tile(node->tile.x + neighbour_dx[i]), wrap_tile(node->tile.y + neighbour_dy[i]),
			              node->tile.z);
			const int step = client.step_cost(node->tile, next);
			if (step < 0) {
				continue;
			}
			const int cost = node->cost + step;
			auto known = nodes.find(tile_key(next));
			Search_node* old = known != nodes.end() ? known->second : nullptr;
			if (old && cost >= old->cost) {
				continue;
			}
			const int estimate = std::max(0, client.estimate_cost(next, goal));
			const int total = cost + estimate;
			if (total >= limit || total > max_total) {
				continue;
			}
			Search_node* target = old;
			if (target) {
				if (target->ring) {
					open.remove(target);
				}
			} else {
				target = &storage.emplace_back();
				target->tile = next;
				nodes.emplace(tile_key(next), target);
			}
			target->cost = static_cast<int16_t>(cost);
			target->estimate = static_cast<int16_t>(estimate);
			target->total = static_cast<int16_t>(total);
			target->parent = node;
			open.insert(target);
		}
	}
	last_expanded = expanded;
	return found;
}

bool Astar::new_path(const Tile_pos& s, const Tile_pos& d, Pathfinder_client* client) {
	src = s;
	dest = d;
	const bool ok = client && astar_search(path, s, d, *client);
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
