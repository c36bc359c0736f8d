#ifndef LNTF_ACTORS_ASTAR_CORE_H
#define LNTF_ACTORS_ASTAR_CORE_H

// The best-first search itself, for the path finder and for the clients that
// run it with their own cost calls inlined. Nothing outside actors/ uses it.
#include "actors/pathfinder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace astar_detail {

// Lifts stay below 256 and y below 4096, so the packed key is unique.
inline uint32_t tile_key(int x, int y, int z) {
	return (static_cast<uint32_t>(z & 0xff) << 24) + static_cast<uint32_t>(y) * 4096u + static_cast<uint32_t>(x);
}

constexpr int32_t none = -1;

// One tile at one lift that a search has met: its node (whose cost is the
// best the tile was reached for), and, for the walks that keep them, what
// the world answered for a step onto it.
struct Cell {
	// The step's price, or one of these.
	static constexpr int16_t blocked = -1;
	static constexpr int16_t not_asked = -2;
	// The world is asked at every step (a door past the walk's door count).
	static constexpr int16_t ask_always = -3;
	static constexpr int16_t no_gate = std::numeric_limits<int16_t>::max();
	static constexpr int16_t shut_gate = std::numeric_limits<int16_t>::min();

	uint32_t key = 0;
	uint16_t stamp = 0;
	// The lift a step lands on; below 0 a door, -1 - its number, whose side
	// decides and whose lift is the key's.
	int16_t lift_or_door = 0;
	int32_t node = none;
	// For the walks that keep answers: a step onto the tile at its lift from
	// a tile reached for this cost or more gains nothing (the tile is
	// blocked, or already reached as cheaply), whichever side it comes from.
	int16_t gate = no_gate;
	// Not a character type, so that writing it leaves the search's other
	// values in registers.
	int16_t step = not_asked;
};
static_assert(offsetof(Cell, key) == 0 && offsetof(Cell, stamp) == 4 && sizeof(Cell) == 16);

// An open-addressed table of cells by tile key, emptied in constant time by
// moving to a new stamp, so that one table serves search after search
// without clearing or allocating. A table of 2^b cells is a window of tiles,
// 2^(b - b/2) across and 2^(b/2) down, laid row by row and repeated over the
// world, each lift's turned by a hash of the lift: the tiles of a search no
// wider and no taller than the window land each on a place of its own, next
// to their neighbours, and a tile whose place is taken moves on by a long
// odd stride.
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
		for (size_t i = slot_of(key);; i = (i + stride) & mask) {
			Cell& c = cells[i];
			if (c.stamp != stamp) {
				return nullptr;
			}
			if (c.key == key) {
				return &c;
			}
		}
	}

	// The same for a tile of x and y (which the key holds too).
	Cell& at(uint32_t key, int, int) { return at(key); }

	// The cell of key, made fresh (no node, not asked) when absent. A cell
	// made may move the others.
	Cell& at(uint32_t key) {
		size_t i = slot_of(key);
		for (; cells[i].stamp == stamp; i = (i + stride) & mask) {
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

	size_t slot_of(uint32_t key) const {
		const uint32_t place = (((key >> 12) & down_mask) << across_bits) | (key & across_mask);
		const uint32_t lift = key >> 24;
		return (place + ((lift * 0x9E3779B1u) >> shift)) & mask;
	}

	void grow_to(size_t size) {
		cells.assign(size, Cell{});
		mask = size - 1;
		int bits = 0;
		while ((size_t{1} << bits) < size) {
			bits++;
		}
		across_bits = bits - bits / 2;
		across_mask = (1u << across_bits) - 1;
		down_mask = (1u << (bits / 2)) - 1;
		shift = 32 - bits;
		// Odd, so that probing visits every cell; far, so that it leaves
		// the crowded neighbourhood.
		stride = ((size_t{0x9E3779B1u} >> shift) | 1) & mask;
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
				j = (j + stride) & mask;
			}
			cells[j] = c;
			cells[j].stamp = stamp;
		}
	}

	std::vector<Cell> cells;
	size_t mask = 0;
	size_t stride = 1;
	int across_bits = 0;
	uint32_t across_mask = 0;
	uint32_t down_mask = 0;
	int shift = 32;
	uint16_t stamp = 0;
	size_t used = 0;
};

// The cells of a search round its start: a window of 512 x 512 tiles
// repeated over the world, one cell a place, indexed by the low bits of x
// and y with no hashing, so that a tile's neighbours lie beside it and a
// row above and below. Rows lie a little more than a power of two apart,
// so that the rows of a small search do not all fall on the same few lines
// of the processor's cache. A tile whose place another tile or lift holds
// this round goes to the table of cells, as do the tiles of a search wider
// or taller than the window.
class Grid_cells {
public:
	// What a search holds of the window, by value, so that it stays in
	// registers while cells are written.
	class Round {
	public:
		Round(Cell* c, uint16_t s, Cell_table& t) : cells(c), stamp(s), overflow(&t) {}
		// The cell of key, the tile of x and y, made fresh when absent. A
		// cell made may move the others that went to the table.
		Cell& at(uint32_t key, int x, int y) const {
			Cell& c = cells[static_cast<size_t>(y & side_mask) * row + static_cast<size_t>(x & side_mask)];
			// The key and the stamp, side by side, in one look.
			uint64_t head = 0;
			std::memcpy(&head, &c, sizeof head);
			const uint64_t wanted = (uint64_t{stamp} << 32) | key;
			if ((head & 0xffffffffffffu) == wanted) [[likely]] {
				return c;
			}
			if (c.stamp == stamp) [[unlikely]] {
				return overflow->at(key);
			}
			c = Cell{};
			c.stamp = stamp;
			c.key = key;
			return c;
		}

	private:
		Cell* cells;
		uint16_t stamp;
		Cell_table* overflow;
	};

	// Begins a new round: every cell of earlier rounds is gone.
	Round start(Cell_table& overflow) {
		if (cells.empty()) {
			cells.assign(size_t{row} << side_bits, Cell{});
		}
		if (++stamp == 0) {
			for (Cell& c : cells) {
				c.stamp = 0;
			}
			stamp = 1;
		}
		overflow.start();
		return Round(cells.data(), stamp, overflow);
	}

private:
	static constexpr int side_bits = 9;
	static constexpr int side_mask = (1 << side_bits) - 1;
	static constexpr size_t row = (size_t{1} << side_bits) + 8;
	std::vector<Cell> cells;
	uint16_t stamp = 0;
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
	// Made for the first search that keeps its cells round its start.
	std::unique_ptr<Grid_cells> grid;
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
// and at_goal as the client's, virtual or not (at_goal also given the
// tile's estimate, which may rule the goal out); cells, which starts the
// store of cells the search keeps its tiles in and hands it over;
// step_cost with the cost of the tile stepped from, the key of the tile
// stepped onto and that store, which may set the cell of that tile; and reached, told each new
// cost of a cell's node.
template <class Calls>
bool search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal, Calls& client) {
	path.clear();
	Arena_lease lease;
	Arena& arena = lease.get();
	std::vector<Search_node>& nodes = arena.nodes;
	// Nodes in use; the vector keeps its size between searches, so that
	// making a node writes it and no more.
	size_t made = 0;
	const auto make_node = [&]() -> int32_t {
		if (made == nodes.size()) {
			nodes.resize(std::max<size_t>(1024, 2 * nodes.size()));
		}
		nodes[made] = Search_node{};
		return static_cast<int32_t>(made++);
	};
	decltype(auto) cells = client.cells(arena);
	int64_t expanded = 0;
	bool found = false;
	{
		Bucket_queue open(arena);
		const int first_estimate = std::clamp(client.estimate_cost(start, goal), 0, max_total);
		Search_node& first = nodes[static_cast<size_t>(make_node())];
		first.tile = start;
		first.estimate = static_cast<int16_t>(first_estimate);
		first.total = first.estimate;
		cells.at(tile_key(start.x, start.y, start.z), start.x, start.y).node = 0;
		open.insert(0);
		const int limit = client.cost_limit(first_estimate);

		for (int32_t index = open.pop(); index != none; index = open.pop()) {
			expanded++;
			const Tile_pos at = nodes[static_cast<size_t>(index)].tile;
			const int at_cost = nodes[static_cast<size_t>(index)].cost;
			if (client.at_goal(at, goal, nodes[static_cast<size_t>(index)].estimate)) {
				for (int32_t n = index; nodes[static_cast<size_t>(n)].parent != none;
				     n = nodes[static_cast<size_t>(n)].parent) {
					path.push_back(nodes[static_cast<size_t>(n)].tile);
				}
				std::reverse(path.begin(), path.end());
				found = true;
				break;
			}
			const int xs[3] = {wrap_step(at.x - 1), wrap_step(at.x), wrap_step(at.x + 1)};
			const int ys[3] = {wrap_step(at.y - 1), wrap_step(at.y), wrap_step(at.y + 1)};
			const uint32_t row_keys[3] = {tile_key(0, ys[0], at.z), tile_key(0, ys[1], at.z), tile_key(0, ys[2], at.z)};
#pragma GCC unroll 8
			for (int i = 0; i < 8; i++) {
				Tile_pos next;
				next.x = static_cast<int16_t>(xs[neighbour_dx[i] + 1]);
				next.y = static_cast<int16_t>(ys[neighbour_dy[i] + 1]);
				next.z = at.z;
				// The client may hand back the cell of the tile stepped onto.
				Cell* known = nullptr;
				const uint32_t key = row_keys[neighbour_dy[i] + 1] + static_cast<uint32_t>(xs[neighbour_dx[i] + 1]);
				const int step = client.step_cost(at, at_cost, next, key, cells, known);
				// Most neighbours of a search are walls or met already.
				if (step < 0) [[likely]] {
					continue;
				}
				const int cost = at_cost + step;
				const bool has_node = known && known->node != none;
				if (has_node && cost >= nodes[static_cast<size_t>(known->node)].cost) {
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
					target = make_node();
					nodes[static_cast<size_t>(target)].tile = next;
					if (!known) {
						known = &cells.at(tile_key(next.x, next.y, next.z), next.x, next.y);
					}
					known->node = target;
				}
				Search_node& node = nodes[static_cast<size_t>(target)];
				node.cost = static_cast<int16_t>(cost);
				client.reached(*known, cost);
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
	Cell_table& cells(Arena& arena) {
		arena.cells.start();
		return arena.cells;
	}
	int cost_limit(int first) { return client.cost_limit(first); }
	int step_cost(const Tile_pos& from, int, Tile_pos& to, uint32_t, Cell_table& cells, Cell*& known) {
		const int step = client.step_cost(from, to);
		if (step >= 0) {
			known = cells.find(tile_key(to.x, to.y, to.z));
		}
		return step;
	}
	void reached(Cell&, int) {}
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) { return client.estimate_cost(from, goal); }
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal, int) { return client.at_goal(tile, goal); }
};

} // namespace astar_detail

#endif
