#ifndef LNTF_ACTORS_ASTAR_CORE_H
#define LNTF_ACTORS_ASTAR_CORE_H

// The best-first search itself, for the path finder and for the clients that
// run it with their own cost calls inlined. Nothing outside actors/ uses it.
#include "actors/pathfinder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace astar_detail {

// Lifts stay below 256 and y below 4096, so the packed key is unique.
inline uint32_t tile_key(int x, int y, int z) {
	return (static_cast<uint32_t>(z & 0xff) << 24) + static_cast<uint32_t>(y) * 4096u + static_cast<uint32_t>(x);
}

constexpr int32_t none = -1;

// One tile at one lift that a search has met: its node, the cost it was
// reached for, and, for the walks that keep them, what the world answered
// for a step onto it.
struct Cell {
	// The step's price, or one of these.
	static constexpr int8_t blocked = -1;
	static constexpr int8_t not_asked = -2;
	// The world is asked at every step (a door past the walk's door count).
	static constexpr int8_t ask_always = -3;

	uint32_t key = 0;
	uint16_t stamp = 0;
	// The lift a step lands on; below 0 a door, -1 - its number, whose side
	// decides and whose lift is the key's.
	int16_t lift_or_door = 0;
	int32_t node = none;
	int16_t best = 0;
	int8_t step = not_asked;
	uint8_t spare = 0;
};

// An open-addressed table of cells by tile key, emptied in constant time by
// moving to a new stamp, so that one table serves search after search
// without clearing or allocating. The 16 tiles of a 4 x 4 square at a lift
// lie side by side, so that a search's neighbours share cache lines; a tile
// whose place is taken moves on by whole squares, keeping its place in the
// square, so that every place of the square is a table of its own.
class Cell_table {
public:
	// Begins a new round: every cell of earlier rounds is gone. A table
	// grown by a long search shrinks again once searches stay short.
	void start() {
		if (cells.empty() || (cells.size() > 4 * min_size && 32 * used < cells.size())) {
			grow_to(std::max(min_size, cells.empty() ? min_size : round_up(4 * used)));
		}
		if (++stamp == 0) {
			for (Cell& c : cells) {
				c.stamp = 0;
			}
			stamp = 1;
		}
		used = 0;
	}

	// The cell of key, or null.
	Cell* find(uint32_t key) {
		for (size_t i = slot_of(key);; i = (i + square) & mask) {
			Cell& c = cells[i];
			if (c.stamp != stamp) {
				return nullptr;
			}
			if (c.key == key) {
				return &c;
			}
		}
	}

	// The cell of key, made fresh (no node, not asked) when absent. A cell
	// made may move the others.
	Cell& at(uint32_t key) {
		size_t i = slot_of(key);
		for (; cells[i].stamp == stamp; i = (i + square) & mask) {
			if (cells[i].key == key) {
				return cells[i];
			}
		}
		if (2 * (used + 1) > cells.size()) {
			return grown_at(key);
		}
		Cell& c = cells[i];
		c = Cell{};
		c.stamp = stamp;
		c.key = key;
		used++;
		return c;
	}

private:
	static constexpr size_t min_size = 1024;
	static constexpr size_t square = 16;

	[[gnu::noinline]] Cell& grown_at(uint32_t key) {
		rehash(2 * cells.size());
		return at(key);
	}

	static size_t round_up(size_t n) {
		size_t size = min_size;
		while (size < n) {
			size *= 2;
		}
		return size;
	}

	// The square's slot from the key without its two low bits of x and y,
	// then the tile's place in the square.
	size_t slot_of(uint32_t key) const {
		const uint32_t square = ((key >> 2) & 0x3ffff3ffu);
		const uint32_t inside = ((key >> 10) & 0xcu) | (key & 3u);
		return (static_cast<size_t>((square * 0x9E3779B1u) >> shift) << 4) | inside;
	}

	void grow_to(size_t size) {
		cells.assign(size, Cell{});
		mask = size - 1;
		shift = 32;
		for (size_t s = size >> 4; s > 1; s >>= 1) {
			shift--;
		}
		stamp = 0;
	}

	void rehash(size_t size) {
		std::vector<Cell> old = std::move(cells);
		const uint16_t live = stamp;
		grow_to(size);
		stamp = 1;
		for (const Cell& c : old) {
			if (c.stamp != live) {
				continue;
			}
			size_t j = slot_of(c.key);
			while (cells[j].stamp == stamp) {
				j = (j + square) & mask;
			}
			cells[j] = c;
			cells[j].stamp = stamp;
		}
	}

	std::vector<Cell> cells;
	size_t mask = 0;
	int shift = 32;
	uint16_t stamp = 0;
	size_t used = 0;
};

struct Search_node {
	Tile_pos tile;
	int16_t cost = 0;
	int16_t estimate = 0;
	int16_t total = 0;
	int32_t parent = none;
	// The ring of its bucket, both ways; next is none while not open.
	int32_t next = none;
	int32_t prev = none;
};

// What a search keeps between searches: its nodes, its table of tiles and
// its open list's buckets, grown to the largest search yet and reused.
struct Arena {
	std::vector<Search_node> nodes;
	Cell_table cells;
	// Each bucket's tail, none when empty; every bucket a search touched is
	// emptied again when it ends.
	std::vector<int32_t> slots = std::vector<int32_t>(256, none);
	bool busy = false;
};

// The search's arena, or a fresh one for a search started from inside another.
class Arena_lease {
public:
	Arena_lease();
	~Arena_lease();
	Arena_lease(const Arena_lease&) = delete;
	Arena_lease& operator=(const Arena_lease&) = delete;
	Arena& get() { return *arena; }

private:
	Arena* arena;
	Arena* own = nullptr;
};

// Counts a search and keeps its expanded nodes for astar_last_expanded.
void note_search(int64_t expanded);

// The open list: one ring per total cost, each slot pointing at its ring's
// tail. Nodes go in just after the tail and come out from there, so among
// equal totals the one opened last is expanded first.
class Bucket_queue {
public:
	explicit Bucket_queue(Arena& a) : nodes(a.nodes), slots(a.slots) {}
	~Bucket_queue() { std::fill(slots.begin() + static_cast<std::ptrdiff_t>(std::min(lowest, highest + 1)),
		                        slots.begin() + static_cast<std::ptrdiff_t>(highest + 1), none); }
	Bucket_queue(const Bucket_queue&) = delete;
	Bucket_queue& operator=(const Bucket_queue&) = delete;

	void insert(int32_t index) {
		Search_node& node = nodes[static_cast<size_t>(index)];
		const size_t t = static_cast<size_t>(node.total);
		if (t >= slots.size()) {
			slots.resize(t + 2, none);
		}
		int32_t& tail = slots[t];
		if (tail == none) {
			node.next = index;
			node.prev = index;
			tail = index;
		} else {
			Search_node& last = nodes[static_cast<size_t>(tail)];
			const int32_t first = last.next;
			node.next = first;
			node.prev = tail;
			nodes[static_cast<size_t>(first)].prev = index;
			last.next = index;
		}
		lowest = std::min(lowest, t);
		highest = std::max(highest, t);
	}

	void remove(int32_t index) {
		Search_node& node = nodes[static_cast<size_t>(index)];
		int32_t& tail = slots[static_cast<size_t>(node.total)];
		if (node.prev == index) {
			tail = none;
		} else {
			nodes[static_cast<size_t>(node.prev)].next = node.next;
			nodes[static_cast<size_t>(node.next)].prev = node.prev;
			if (tail == index) {
				tail = node.prev;
			}
		}
		node.next = none;
	}

	int32_t pop() {
		while (lowest <= highest && slots[lowest] == none) {
			lowest++;
		}
		if (lowest > highest) {
			return none;
		}
		int32_t& tail = slots[lowest];
		Search_node& last = nodes[static_cast<size_t>(tail)];
		const int32_t index = last.next;
		Search_node& node = nodes[static_cast<size_t>(index)];
		if (index == tail) {
			tail = none;
		} else {
			last.next = node.next;
			nodes[static_cast<size_t>(node.next)].prev = tail;
		}
		node.next = none;
		return index;
	}

private:
	std::vector<Search_node>& nodes;
	std::vector<int32_t>& slots;
	size_t lowest = 0;
	size_t highest = 0;
};

constexpr int neighbour_dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int neighbour_dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int max_total = std::numeric_limits<int16_t>::max();

inline int wrap_step(int t) {
	return t < 0 ? t + c_num_tiles : t >= c_num_tiles ? t - c_num_tiles : t;
}

// The search over a client's calls: Calls has cost_limit, estimate_cost
// and at_goal as the client's, virtual or not, and step_cost with the
// search's cells, which may set the cell of the tile stepped onto.
template <class Calls>
bool search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal, Calls& client) {
	path.clear();
	Arena_lease lease;
	Arena& arena = lease.get();
	std::vector<Search_node>& nodes = arena.nodes;
	nodes.clear();
	arena.cells.start();
	int64_t expanded = 0;
	bool found = false;
	{
		Bucket_queue open(arena);
		const int first_estimate = std::clamp(client.estimate_cost(start, goal), 0, max_total);
		Search_node& first = nodes.emplace_back();
		first.tile = start;
		first.estimate = static_cast<int16_t>(first_estimate);
		first.total = first.estimate;
		arena.cells.at(tile_key(start.x, start.y, start.z)).node = 0;
		open.insert(0);
		const int limit = client.cost_limit(first_estimate);

		for (int32_t index = open.pop(); index != none; index = open.pop()) {
			expanded++;
			const Tile_pos at = nodes[static_cast<size_t>(index)].tile;
			const int at_cost = nodes[static_cast<size_t>(index)].cost;
			if (client.at_goal(at, goal)) {
				for (int32_t n = index; nodes[static_cast<size_t>(n)].parent != none;
				     n = nodes[static_cast<size_t>(n)].parent) {
					path.push_back(nodes[static_cast<size_t>(n)].tile);
				}
				std::reverse(path.begin(), path.end());
				found = true;
				break;
			}
			for (int i = 0; i < 8; i++) {
				Tile_pos next(wrap_step(at.x + neighbour_dx[i]), wrap_step(at.y + neighbour_dy[i]), at.z);
				// The client may hand back the cell of the tile stepped onto.
				Cell* known = nullptr;
				const int step = client.step_cost(at, next, arena.cells, known);
				if (step < 0) {
					continue;
				}
				const int cost = at_cost + step;
				const bool has_node = known && known->node != none;
				if (has_node && cost >= known->best) {
					continue;
				}
				const int estimate = std::max(0, client.estimate_cost(next, goal));
				const int total = cost + estimate;
				if (total >= limit || total > max_total) {
					continue;
				}
				int32_t target = none;
				if (has_node) {
					target = known->node;
					if (nodes[static_cast<size_t>(target)].next != none) {
						open.remove(target);
					}
				} else {
					target = static_cast<int32_t>(nodes.size());
					nodes.emplace_back().tile = next;
					if (!known) {
						known = &arena.cells.at(tile_key(next.x, next.y, next.z));
					}
					known->node = target;
				}
				known->best = static_cast<int16_t>(cost);
				Search_node& node = nodes[static_cast<size_t>(target)];
				node.cost = static_cast<int16_t>(cost);
				node.estimate = static_cast<int16_t>(estimate);
				node.total = static_cast<int16_t>(total);
				node.parent = index;
				open.insert(target);
			}
		}
	}
	note_search(expanded);
	return found;
}

// The client's own calls through its virtual functions.
struct Virtual_calls {
	Pathfinder_client& client;
	int cost_limit(int first) { return client.cost_limit(first); }
	int step_cost(const Tile_pos& from, Tile_pos& to, Cell_table& cells, Cell*& known) {
		const int step = client.step_cost(from, to);
		if (step >= 0) {
			known = cells.find(tile_key(to.x, to.y, to.z));
		}
		return step;
	}
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) { return client.estimate_cost(from, goal); }
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) { return client.at_goal(tile, goal); }
};

} // namespace astar_detail

#endif
