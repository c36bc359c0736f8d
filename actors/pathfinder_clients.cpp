#include "actors/pathfinder_clients.h"

#include "actors/actor.h"
#include "actors/astar_core.h"
#include "game/gamewin.h"
#include "objs/chunk_cache.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>

bool avoid_shut_doors = false;

namespace {
// A flat of shape 24 in its first two frames is a road: a little cheaper.
constexpr int road_shape = 24;

World_map* current_map() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_map() : nullptr;
}

int game_width() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_game_width() : 320;
}

int game_height() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_game_height() : 200;
}

World_chunk* chunk_of(World_map& map, const Tile_pos& t) {
	return map.get_chunk(wrap_tile(t.x) / c_tiles_per_chunk, wrap_tile(t.y) / c_tiles_per_chunk);
}

int diagonal_estimate(const Tile_pos& from, const Tile_pos& goal) {
	const int dx = axis_distance(from.x, goal.x);
	const int dy = axis_distance(from.y, goal.y);
	return 2 * std::max(dx, dy) + std::min(dx, dy);
}

// The footprint a mover takes: its extents for its frame (swapped by the
// rotation bit where the shape turns) and its height.
void footprint(const Game_object& obj, int& xtiles, int& ytiles, int& height) {
	const Shape_info& info = obj.get_info();
	xtiles = info.get_3d_xtiles(obj.get_framenum());
	ytiles = info.get_3d_ytiles(obj.get_framenum());
	height = info.get_3d_height();
}

bool inside_box(const Tile_pos& t, const Tile_box& b) {
	return wrap_tile(t.x - b.x) < b.w && wrap_tile(t.y - b.y) < b.d && t.z >= b.z && t.z < b.z + b.h;
}

// The two ends of a straight line from an object at mover_tile (its box
// mover_box) to a target at target_tile (box target_box), each moved to the
// edge facing the other, as the reach and clear-shot tests look.
void facing_edges(const Tile_pos& mover_tile, const Tile_box& mover_box, const Tile_pos& target_tile,
                  const Tile_box& target_box, Tile_pos& from, Tile_pos& to) {
	if (wrapped_delta(target_tile.x, mover_tile.x) < 0) {
		from.x = static_cast<int16_t>(mover_box.x);
	} else {
		to.x = static_cast<int16_t>(target_box.x);
	}
	if (wrapped_delta(target_tile.y, mover_tile.y) < 0) {
		from.y = static_cast<int16_t>(mover_box.y);
	} else {
		to.y = static_cast<int16_t>(target_box.y);
	}
	if (target_tile.z < mover_tile.z) {
		to.z = static_cast<int16_t>(target_tile.z + target_box.h - 1);
	}
}

// Starts the line from the top of a mover toward a target, each end at the
// edge facing the other; false when the two ends are one point.
bool start_line(const Tile_pos& mover_tile, const Tile_box& mover_box, const Tile_pos& target_tile,
                const Tile_box& target_box, Zombie& line) {
	Tile_pos from(mover_tile.x, mover_tile.y, mover_tile.z + mover_box.h - 1);
	Tile_pos to = target_tile;
	facing_edges(mover_tile, mover_box, target_tile, target_box, from, to);
	return line.new_path(from, to);
}

Tile_rect grown_rect(const Tile_rect& r, int dist) {
	return {r.x - dist, r.y - dist, r.w + 2 * dist, r.h + 2 * dist};
}

Tile_rect tile_square(const Tile_pos& t, int dist) {
	return {t.x - dist, t.y - dist, 2 * dist, 2 * dist};
}
} // namespace

uint32_t actor_move_flags(const Actor& actor) {
	// Only type flags 0 .. 15 are ever set, and those are the movement kinds.
	return actor.Actor::get_type_flags() & 0xffffu;
}

// ---- Actor clients ----

namespace {
constexpr int door_rule = -2;

// The step's cost once the world has answered: through another actor or a
// door costs extra, a change of lift one more, slow ground double on the
// ground, a road one less.
int priced_step(int extra, bool lift_changed, bool slow_ground, int lift, bool road) {
	int cost = 1 + extra;
	if (lift_changed) {
		cost++;
	}
	cost *= 3;
	if (slow_ground && lift == 0) {
		cost *= 2;
	}
	if (road) {
		cost--;
	}
	return cost;
}

// A flat's information and whether it is slow ground, remembered for the
// last shape asked: the ground of a walk is mostly one shape.
struct Ground_memo {
	int shape = -1;
	bool slow = false;
	const Shape_info* info = nullptr;
	void remember(const ShapeID& flat) {
		if (flat.get_shapenum() != shape) {
			shape = flat.get_shapenum();
			info = &flat.get_info();
			slow = (info->get_tfa(1) & 0x10) != 0;
		}
	}
};

// What the ground of a tile makes of a step; info is the flat's
// information, null where the tile has no flat.
void ground_of(const Chunk_flats* flats, int tx, int ty, bool& slow_ground, bool& road, Ground_memo& memo,
               const Shape_info*& info) {
	slow_ground = false;
	road = false;
	info = nullptr;
	if (flats) {
		const ShapeID& flat = flats->get_flat(tx, ty);
		if (flat.get_shapenum() >= 0) {
			memo.remember(flat);
			slow_ground = memo.slow;
			info = memo.info;
			road = flat.get_shapenum() == road_shape && (flat.get_framenum() == 0 || flat.get_framenum() == 1);
		}
	}
}

// Whether a door can cover a tile of the chunk: find_door_at looks in the
// chunk and in those east, south and south-east of it.
bool doors_may_cover(World_map& map, const World_chunk& chunk) {
	for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
		World_chunk* near = map.find_chunk(wrap_chunk(chunk.get_cx() + dx), wrap_chunk(chunk.get_cy() + dy));
		if (near && !near->need_cache().get_doors().empty()) {
			return true;
		}
	}
	return false;
}

// How far apart two coordinates of one axis lie, the short way round, for
// a b already in 0 .. 3071: what axis_distance gives, without its divisions.
int near_axis_distance(int a, int b) {
	int d = a - b;
	// Less than the world's width apart, as a search's tiles always are.
	if (static_cast<unsigned>(d + (c_num_tiles - 1)) <= 2u * (c_num_tiles - 1)) [[likely]] {
		d = std::abs(d);
		return std::min(d, c_num_tiles - d);
	}
	if (d < 0) {
		d += c_num_tiles;
	}
	if (d >= c_num_tiles || d < 0) {
		d = wrap_tile(d);
	}
	return d < c_num_tiles / 2 ? d : c_num_tiles - d;
}
} // namespace

// What one search holds fixed: the map, the actor's footprint and movement
// kinds, the chunks last stepped into, and the doors whose side decides.
struct Actor_pathfinder_client::Walk {
	World_map* map = nullptr;
	int xtiles = 1;
	int ytiles = 1;
	int height = 1;
	int flags = 0;
	// A chunk stepped into, with what the walk asks of it; one line of the
	// cache each, so that finding a tile's takes a shift.
	struct alignas(64) Chunk_seen {
		int cx = -1;
		int cy = -1;
		World_chunk* chunk = nullptr;
		const Chunk_cache* cache = nullptr;
		const Chunk_flats* flats = nullptr;
		// The counters of the lowest lifts (all 0 where the chunk's cache
		// keeps none) and the flats of the chunk's tiles, or null.
		const Chunk_cache::Level* low = &no_counters;
		const ShapeID* ground = nullptr;
		// Whether a door may stand on the chunk's tiles: 1, 0, or -1 not
		// yet asked.
		int doors_near = -1;
		// ground_key_of(cx, cy, 0) while answers_by_ground hold for the
		// chunk's tiles at lift 0, else a key no tile has.
		uint32_t ground_key = no_ground_key;

		int counters(int tx, int ty) const { return (*low)[static_cast<size_t>(ty * 16 + tx)]; }
		static constexpr Chunk_cache::Level no_counters{};
	};
	// The last chunks seen, by the low bits of their place: a walk along a
	// chunk edge goes back and forth between neighbours.
	Chunk_seen seen[4];
	// Where the world's answers are kept when the search keeps its nodes
	// elsewhere.
	astar_detail::Cell_table* answers = nullptr;
	std::vector<Tile_rect> doors;
	Ground_memo ground;
	// What the world answers for a tile at lift 0, remembered by the
	// counters of the tile's lowest eight lifts and its ground's shape (-1
	// no flat): for a mover no more than seven lifts high these are all the
	// answer reads, so every tile of the walk alike has the same answer.
	struct Ground_answer {
		int32_t counters = -1;
		int32_t shape = -1;
		int16_t lift = 0;
		// The step's price off a road.
		int16_t step = 0;
		bool blocked = false;
		bool road = false;
	};
	std::array<Ground_answer, 16> answers_by_ground{};
	static size_t ground_slot(int counters, int shape) {
		return static_cast<size_t>((counters ^ (counters >> 5) ^ (counters >> 10) ^ shape) & 15);
	}
	bool answers_by_ground_hold(int lift) const { return lift == 0 && static_cast<unsigned>(height) <= 7u; }
	// A tile's chunk and lift in one word, for one look at whether its
	// chunk was seen and answers_by_ground hold.
	static uint32_t ground_key_of(unsigned cx, unsigned cy, int lift) {
		return cx | (cy << 8) | (static_cast<uint32_t>(lift) << 16);
	}
	static constexpr uint32_t no_ground_key = ~uint32_t{0};

	// Fills in a cell's answer for a step onto a tile (in the world's
	// range) at its lift, asked once per search: at once for a tile of a
	// chunk already seen whose low counters and ground were met already,
	// else by asking.
	template <class Cell_kind>
	void answer(Actor_pathfinder_client& client, Cell_kind& cell, int x, int y, int lift) {
		if (!answer_at_once(client, cell, x, y, lift)) {
			ask(client, cell, x, y, lift);
		}
	}
	// The first part of answer: false, with nothing written, where the
	// world must be asked.
	template <class Cell_kind>
	bool answer_at_once(const Actor_pathfinder_client& client, Cell_kind& cell, int x, int y, int lift) const {
		// x and y are in the world's range: no signs to mind.
		const unsigned cx = static_cast<unsigned>(x) / c_tiles_per_chunk;
		const unsigned cy = static_cast<unsigned>(y) / c_tiles_per_chunk;
		const Chunk_seen& here = seen[(cx & 1) | ((cy & 1) << 1)];
		if (here.ground_key == ground_key_of(cx, cy, lift)) {
			const size_t t =
			    (static_cast<unsigned>(y) % c_tiles_per_chunk) * 16 + static_cast<unsigned>(x) % c_tiles_per_chunk;
			const ShapeID* flat = here.ground ? here.ground + t : nullptr;
			const int shape = flat ? std::max(flat->get_shapenum(), -1) : -1;
			const int counters = (*here.low)[t];
			const Ground_answer& known = answers_by_ground[ground_slot(counters, shape)];
			if (known.counters == counters && known.shape == shape) {
				if (!known.blocked) {
					cell.lift_or_door = known.lift;
					cell.step = known.step;
					if (known.road && static_cast<unsigned>(flat->get_framenum()) <= 1u) {
						cell.step--;
					}
					return true;
				}
				if (!client.ignore_npcs && here.doors_near == 0) {
					cell.step = astar_detail::Cell::blocked;
					cell.gate = astar_detail::Cell::shut_gate;
					return true;
				}
			}
		}
		return false;
	}
	template <class Cell_kind>
	[[gnu::noinline]] void ask(Actor_pathfinder_client& client, Cell_kind& cell, int x, int y, int lift);

	// The step from from onto to (x and y in the world's range) by the
	// answer kept in cells, asking the world the first time; to's lift
	// becomes the lift landed on, and known the cell of to when found.
	// from_cost is the cost from was reached for, when known: a step that
	// gains nothing is then refused at once by the cell's gate.
	template <class Cells>
	int step(Actor_pathfinder_client& client, const Tile_pos& from, int from_cost, Tile_pos& to, uint32_t key,
	         Cells& cells, astar_detail::Cell*& known) {
		using astar_detail::Cell;
		Cell& cell = cells.at(key, to.x, to.y);
		if (from_cost >= cell.gate) [[likely]] {
			return -1;
		}
		if (cell.step == Cell::not_asked) {
			answer(client, cell, to.x, to.y, to.z);
		}
		const int price = cell.step;
		if (price < 0) {
			if (price != Cell::ask_always) {
				return -1;
			}
			// Asked through a copy, so that the search's own tile never
			// needs a place in memory.
			Tile_pos asked = to;
			const Tile_pos back = from;
			const int cost = client.step_cost_asking_the_world(back, asked);
			to = asked;
			return cost;
		}
		if (cell.lift_or_door < 0) {
			// A door: from outside the walk opens it; from inside it, no.
			if (doors[static_cast<size_t>(-1 - cell.lift_or_door)].has_world_point(from.x, from.y)) {
				return -1;
			}
			known = &cell;
			return price;
		}
		if (cell.lift_or_door == to.z) {
			known = &cell;
		} else {
			to.z = cell.lift_or_door;
			known = &cells.at(astar_detail::tile_key(to.x, to.y, to.z), to.x, to.y);
		}
		return price;
	}

	Chunk_seen& enter_chunk(int cx, int cy) {
		Chunk_seen& c = seen[(cx & 1) | ((cy & 1) << 1)];
		if (c.cx != cx || c.cy != cy) {
			c.chunk = map->get_chunk(cx, cy);
			c.cache = &c.chunk->need_cache();
			c.flats = c.chunk->get_terrain();
			c.low = c.cache->lowest_level();
			if (!c.low) {
				c.low = &Chunk_seen::no_counters;
			}
			c.ground = c.flats ? &c.flats->get_flat(0, 0) : nullptr;
			c.cx = cx;
			c.cy = cy;
			c.doors_near = -1;
			c.ground_key = answers_by_ground_hold(0)
			                   ? ground_key_of(static_cast<unsigned>(cx), static_cast<unsigned>(cy), 0)
			                   : no_ground_key;
		}
		return c;
	}
};

namespace {
// The answers of one thread's searches through the virtual calls, reused; a
// search inside another gets a table of its own.
struct Answer_table_lease {
	using Table = astar_detail::Cell_table;
	Answer_table_lease() {
		static thread_local Table shared;
		static thread_local bool busy = false;
		if (busy) {
			own = std::make_unique<Table>();
			table = own.get();
		} else {
			table = &shared;
			busy_flag = &busy;
			busy = true;
		}
		table->start();
	}
	~Answer_table_lease() {
		if (busy_flag) {
			*busy_flag = false;
		}
	}
	Answer_table_lease(const Answer_table_lease&) = delete;
	Answer_table_lease& operator=(const Answer_table_lease&) = delete;
	Table* table = nullptr;
	std::unique_ptr<Table> own;
	bool* busy_flag = nullptr;
};
} // namespace

// The actor client's own calls, not through the virtual table: the search
// for this one kind inlines them, and its nodes share the cells of the
// world's answers.
struct Actor_pathfinder_client::Actor_calls {
	Actor_pathfinder_client& client;
	Walk& walk;
	Tile_pos goal;
	astar_detail::Grid_cells::Round cells(astar_detail::Arena& arena) {
		if (!arena.grid) {
			arena.grid = std::make_unique<astar_detail::Grid_cells>();
		}
		return arena.grid->start(arena.cells);
	}
	int cost_limit(int first) { return client.Actor_pathfinder_client::cost_limit(first); }
	int step_cost(const Tile_pos& from, int from_cost, Tile_pos& to, uint32_t key,
	              const astar_detail::Grid_cells::Round& cells, astar_detail::Cell*& known) {
		return walk.step(client, from, from_cost, to, key, cells, known);
	}
	// A tile at a lift whose step lands there, not a door, is stepped onto
	// for its one price from every side: once reached, a step from a tile
	// reached for the cost less that price or more gains nothing.
	static void reached(astar_detail::Cell& cell, int cost) {
		if (cell.step >= 0 && cell.lift_or_door == static_cast<int16_t>(cell.key >> 24)) {
			cell.gate = static_cast<int16_t>(cost - cell.step);
		}
	}
	int estimate_cost(const Tile_pos& from, const Tile_pos&) const {
		const int dx = near_axis_distance(from.x, goal.x);
		const int dy = near_axis_distance(from.y, goal.y);
		return 2 * std::max(dx, dy) + std::min(dx, dy);
	}
	bool at_goal(const Tile_pos& tile, const Tile_pos&, int estimate) const {
		// The estimate is at most three times the larger distance.
		if (estimate > 3 * static_cast<int64_t>(client.dist)) {
			return false;
		}
		int off = std::max(near_axis_distance(tile.x, goal.x), near_axis_distance(tile.y, goal.y));
		if (goal.z != -1) {
			off = std::max(off, std::abs(tile.z - goal.z));
		}
		return off <= client.dist;
	}

	enum Outcome { not_found = 0, found = 1, not_covered = 2 };
	Outcome grid_search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal);
};

namespace {
// A tile of the window with its node: what the world answered for a step
// onto it, and the cost, total and links of the node the search made for it.
// The key and the stamp fill the first eight bytes, which the search reads
// in one look and which are written once, in one store, when the tile is
// met: a look that spans several stores still in flight waits for them all.
struct Window_node {
	uint32_t key = 0;
	uint32_t stamp = 0;
	int16_t lift_or_door = 0;
	int16_t gate = astar_detail::Cell::no_gate;
	int16_t step = astar_detail::Cell::not_asked;
	int16_t cost = 0;
	int16_t estimate = 0;
	// Below 0 while the tile has no node.
	int16_t total = -1;
	int32_t parent = astar_detail::none;
	// The list of its bucket, both ways, while open: prev is none for the
	// first of the list, and closed while the node is in no list.
	int32_t next = astar_detail::none;
	int32_t prev = closed;
	static constexpr int32_t closed = -2;
};
static_assert(sizeof(Window_node) == 32 && offsetof(Window_node, stamp) == 4);

// What the first eight bytes of a node hold while it is key's node in the
// search of that stamp.
inline uint64_t node_head(uint32_t key, uint32_t stamp) {
	return (uint64_t{stamp} << 32) | key;
}
inline uint64_t node_head(const Window_node& c) {
	uint64_t h = 0;
	std::memcpy(&h, &c, sizeof h);
	return h;
}
// Makes c key's node, fresh (no node, not asked), in the search of stamp:
// the head in one store, the rest as a blank node's.
inline void make_fresh(Window_node& c, uint32_t key, uint32_t stamp) {
	static constexpr Window_node blank{};
	const uint64_t head = node_head(key, stamp);
	std::memcpy(static_cast<void*>(&c), &head, sizeof head);
	std::memcpy(reinterpret_cast<char*>(&c) + sizeof head, reinterpret_cast<const char*>(&blank) + sizeof head,
	            sizeof(Window_node) - sizeof head);
}

constexpr int window_bits = 9;
constexpr int window_mask = (1 << window_bits) - 1;
// A little more than a power of two, so that the rows of a small search do
// not all fall on the same few lines of the processor's cache.
constexpr size_t window_row = (size_t{1} << window_bits) + 8;

constexpr size_t window_places = window_row << window_bits;
// Nodes for the tiles whose place in the window another tile or lift holds:
// a step up a stair lands on the place of the tile below it. A search that
// needs more starts again in the general search.
constexpr size_t window_spares = 8192;

struct Window {
	// A node that takes the links written to none, so that the open lists
	// link and unlink without a branch; then the places of the window, then
	// the spares.
	std::vector<Window_node> nodes;
	// Which spare holds a tile, by its key.
	astar_detail::Cell_table spares;
	std::vector<int32_t> slots = std::vector<int32_t>(256, astar_detail::none);
	size_t spares_used = 0;
	uint32_t stamp = 0;
	bool busy = false;
	void start() {
		spares_used = 0;
		if (nodes.empty()) {
			nodes.assign(1 + window_places + window_spares, Window_node{});
		}
		if (++stamp == 0) {
			for (Window_node& n : nodes) {
				n.stamp = 0;
			}
			stamp = 1;
		}
		spares.start();
	}
	// Node 0 of the places; none is the node before it.
	Window_node* base() { return nodes.data() + 1; }
	// The open lists' heads for a search whose totals stay below limit.
	int32_t* buckets_below(int limit) {
		const size_t needed = static_cast<size_t>(std::clamp(limit, 1, astar_detail::max_total + 1));
		if (slots.size() < needed) {
			slots.resize(needed, astar_detail::none);
		}
		return slots.data();
	}
};
thread_local Window shared_window;

// The node of a tile kept among the window's spares, made fresh when absent;
// none when they are all taken. Out of line, as the search rarely needs it.
[[gnu::noinline]] int32_t spare_node(Window& window, uint32_t key) {
	astar_detail::Cell& kept = window.spares.at(key);
	if (kept.node == astar_detail::none) {
		if (window.spares_used == window_spares) {
			return astar_detail::none;
		}
		kept.node = static_cast<int32_t>(window_places + window.spares_used++);
		make_fresh(window.base()[kept.node], key, window.stamp);
	}
	return kept.node;
}

// Out of line, so that the search holds the window's address in a register
// rather than asking for the thread's variable again at each use.
[[gnu::noinline]] Window& thread_window() {
	return shared_window;
}
} // namespace

namespace {
// One search on the window: its open list, one bucket per total, each a
// list from the node opened last, which goes first.
struct Window_search {
	using Calls = Actor_pathfinder_client::Actor_calls;
	Calls& calls;
	Actor_pathfinder_client::Walk& walk;
	Actor_pathfinder_client& client;
	Window& window;
	Window_node* const base;
	const uint32_t stamp;
	// The goal the estimates aim at, in the world's range.
	const int goal_x;
	const int goal_y;
	// Totals at limit or above are not opened; slots has a list for each
	// total below it and for the first node's.
	const int limit;
	int32_t* const slots;
	size_t lowest = 0;
	size_t highest = 0;

	Window_search(Calls& c, Window& w, int total_limit, int first_total)
	    : calls(c), walk(c.walk), client(c.client), window(w), base(w.base()), stamp(w.stamp), goal_x(c.goal.x),
	      goal_y(c.goal.y), limit(total_limit), slots(w.buckets_below(std::max(total_limit, first_total + 1))) {}

	// The estimate of the actor calls for a tile of the window: both the
	// tile and the goal lie in the world's range, so each axis's distance
	// the short way round needs no wrapping.
	int estimate_of(int x, int y) const {
		const int ax = std::abs(x - goal_x);
		const int ay = std::abs(y - goal_y);
		const int dx = std::min(ax, c_num_tiles - ax);
		const int dy = std::min(ay, c_num_tiles - ay);
		return 2 * std::max(dx, dy) + std::min(dx, dy);
	}
	static int32_t place_of(int x, int y) {
		return static_cast<int32_t>(static_cast<size_t>(y & window_mask) * window_row +
		                            static_cast<size_t>(x & window_mask));
	}
	static Tile_pos tile_of(uint32_t key) {
		return Tile_pos(static_cast<int>(key & 4095u), static_cast<int>((key >> 12) & 4095u),
		                static_cast<int>(key >> 24));
	}
	uint64_t head_of(uint32_t key) const { return node_head(key, stamp); }
	static uint64_t head(const Window_node& c) { return node_head(c); }

	// The node of a tile whose window place is i, made fresh when absent;
	// none when the window can hold no more.
	int32_t at(uint32_t key, int32_t i) {
		Window_node& c = base[i];
		if (head(c) == head_of(key)) [[likely]] {
			return i;
		}
		if (c.stamp == stamp) [[unlikely]] {
			return spare_node(window, key);
		}
		make_fresh(c, key, stamp);
		return i;
	}
	void insert(int32_t index) {
		Window_node& node = base[index];
		const size_t t = static_cast<size_t>(node.total);
		int32_t& first = slots[t];
		node.next = first;
		node.prev = astar_detail::none;
		base[first].prev = index;
		first = index;
		lowest = std::min(lowest, t);
		highest = std::max(highest, t);
	}
	void remove(int32_t index) {
		Window_node& node = base[index];
		if (node.prev == astar_detail::none) {
			slots[static_cast<size_t>(node.total)] = node.next;
		} else {
			base[node.prev].next = node.next;
		}
		base[node.next].prev = node.prev;
		node.prev = Window_node::closed;
	}
	int32_t pop() {
		while (lowest <= highest && slots[lowest] == astar_detail::none) {
			lowest++;
		}
		if (lowest > highest) {
			return astar_detail::none;
		}
		int32_t& first = slots[lowest];
		const int32_t index = first;
		Window_node& node = base[index];
		first = node.next;
		base[node.next].prev = astar_detail::none;
		node.prev = Window_node::closed;
		return index;
	}
	void empty_slots() { std::fill(slots + std::min(lowest, highest + 1), slots + highest + 1, astar_detail::none); }

	// Most steps of a search land on a tile met already that the step
	// gains nothing: told at once by the head and gate of the tile's place.
	bool gains_nothing(int from_cost, uint32_t key, int32_t place) const {
		return gains_nothing_for(from_cost, head_of(key), place);
	}
	// The same for the head the tile's node has, wanted.
	bool gains_nothing_for(int from_cost, uint64_t wanted, int32_t place) const {
		const Window_node& c = base[place];
		// Both looks made, whatever the first finds: the gate lies in the
		// same line of the cache as the head, and the search measures
		// faster so.
		return (head(c) == wanted) & (from_cost >= c.gate);
	}
	// The step from node from_index (at from, reached for from_cost) onto
	// the tile of key at window place, for the steps the test above leaves:
	// false when the window can hold no more. Out of line, so that the loop
	// over the neighbours stays small; it makes the common step, onto a
	// tile at the same lift whose answer is known without asking, and
	// leaves the others to step_on.
	[[gnu::noinline]] bool step(int32_t from_index, const Tile_pos& from, int from_cost, uint32_t key, int32_t place);
	// The rest of the step onto the tile of key, whose node is target and
	// whose window place is place; met when the tile was met before this
	// step. Out of line, so that the common step keeps its values in
	// registers.
	[[gnu::noinline]] bool step_on(int32_t from_index, const Tile_pos& from, int from_cost, uint32_t key, int32_t place,
	                               int32_t target, bool met);
	// Opens, or opens again, the node of target for cost from node
	// from_index, unless that gains nothing; gate_price is the price of a
	// step onto the tile that holds from every side, or below 0.
	bool reach(int32_t from_index, int32_t target, bool has_node, int cost, int gate_price, int nx, int ny) {
		Window_node* const cell = &base[target];
		if (has_node && cost >= cell->cost) {
			return true;
		}
		const int estimate = estimate_of(nx, ny);
		const int total = cost + estimate;
		if (total >= limit || total > astar_detail::max_total) {
			return true;
		}
		if (has_node && cell->prev != Window_node::closed) {
			remove(target);
		}
		cell->cost = static_cast<int16_t>(cost);
		if (gate_price >= 0) {
			cell->gate = static_cast<int16_t>(cost - gate_price);
		}
		cell->estimate = static_cast<int16_t>(estimate);
		cell->total = static_cast<int16_t>(total);
		cell->parent = from_index;
		insert(target);
		return true;
	}
};

bool Window_search::step(int32_t from_index, const Tile_pos& from, int from_cost, uint32_t key, int32_t place) {
	using astar_detail::Cell;
	Window_node* const cell = &base[place];
	// Whether the tile was met before in this search; a tile met for the
	// first time is not read back from what was just written into it.
	bool met = true;
	if (head(*cell) != head_of(key)) {
		if (cell->stamp == stamp) [[unlikely]] {
			const int32_t spare = spare_node(window, key);
			if (spare == astar_detail::none) {
				return false;
			}
			return step_on(from_index, from, from_cost, key, place, spare, true);
		}
		make_fresh(*cell, key, stamp);
		met = false;
	} else if (from_cost >= cell->gate) {
		return true;
	}
	const int nx = static_cast<int>(key & 4095u);
	const int ny = static_cast<int>((key >> 12) & 4095u);
	if (cell->step == Cell::not_asked && !walk.answer_at_once(client, *cell, nx, ny, from.z)) {
		return step_on(from_index, from, from_cost, key, place, place, met);
	}
	const int price = cell->step;
	if (price < 0 && price != Cell::ask_always) {
		return true;
	}
	if (price < 0 || cell->lift_or_door != from.z) {
		return step_on(from_index, from, from_cost, key, place, place, met);
	}
	// Apart for a tile met just now, which has no node to weigh.
	if (!met) {
		return reach(from_index, place, false, from_cost + price, price, nx, ny);
	}
	return reach(from_index, place, cell->total >= 0, from_cost + price, price, nx, ny);
}

bool Window_search::step_on(int32_t from_index, const Tile_pos& from, int from_cost, uint32_t key, int32_t place,
                            int32_t target, bool met) {
	using astar_detail::Cell;
	Window_node* cell = &base[target];
	if (met && from_cost >= cell->gate) {
		return true;
	}
	const int nx = static_cast<int>(key & 4095u);
	const int ny = static_cast<int>((key >> 12) & 4095u);
	if (cell->step == Cell::not_asked) {
		walk.answer(client, *cell, nx, ny, from.z);
	}
	const int price = cell->step;
	if (price < 0) {
		return price != Cell::ask_always;
	}
	const int landing = cell->lift_or_door;
	int lift = from.z;
	// The price of the step onto the tile at its lift where a step lands
	// there from every side (no door), so that the tile's gate holds.
	int gate_price = price;
	if (landing < 0) {
		if (walk.doors[static_cast<size_t>(-1 - landing)].has_world_point(from.x, from.y)) {
			return true;
		}
		gate_price = -1;
	} else if (landing != from.z) {
		lift = landing;
		if (lift > 255) {
			return false;
		}
		target = at(astar_detail::tile_key(nx, ny, lift), place);
		if (target == astar_detail::none) {
			return false;
		}
		cell = &base[target];
		met = true;
		gate_price = cell->lift_or_door == lift ? cell->step : -1;
	}
	return reach(from_index, target, met && cell->total >= 0, from_cost + price, gate_price, nx, ny);
}
} // namespace

Actor_pathfinder_client::Actor_calls::Outcome
Actor_pathfinder_client::Actor_calls::grid_search(std::vector<Tile_pos>& path, const Tile_pos& start,
                                                  const Tile_pos& goal_tile) {
	using astar_detail::none;
	Window& window = thread_window();
	if (start.x < 0 || start.x >= c_num_tiles || start.y < 0 || start.y >= c_num_tiles || start.z < 0 ||
	    start.z > 255 || window.busy) {
		return not_covered;
	}
	window.busy = true;
	window.start();
	struct Release {
		Window& w;
		~Release() { w.busy = false; }
	} release{window};
	const int first_estimate = std::clamp(estimate_cost(start, goal_tile), 0, astar_detail::max_total);
	Window_search search(*this, window, cost_limit(first_estimate), first_estimate);
	// No tile with a larger estimate is at the goal (at_goal's first test).
	const int64_t near_goal = 3 * static_cast<int64_t>(client.dist);
	Window_node* const base = search.base;
	bool overflowed = false;

	int64_t expanded = 0;
	Outcome outcome = not_found;
	const int32_t first =
	    search.at(astar_detail::tile_key(start.x, start.y, start.z), Window_search::place_of(start.x, start.y));
	base[first].cost = 0;
	base[first].estimate = static_cast<int16_t>(first_estimate);
	base[first].total = static_cast<int16_t>(first_estimate);
	search.insert(first);

	for (int32_t index = search.pop(); index != none; index = search.pop()) {
		expanded++;
		const Window_node& here = base[index];
		const uint32_t here_key = here.key;
		const Tile_pos from = Window_search::tile_of(here_key);
		const int from_cost = here.cost;
		if (here.estimate <= near_goal && at_goal(from, goal_tile, here.estimate)) {
			for (int32_t n = index; base[n].parent != none; n = base[n].parent) {
				path.push_back(Window_search::tile_of(base[n].key));
			}
			std::reverse(path.begin(), path.end());
			outcome = found;
			break;
		}
		// Away from the window's edges (the world's edges are among them),
		// a neighbour's place and key are this tile's moved by one row or
		// column; a tile among the spares has no such neighbours.
		const unsigned column = static_cast<unsigned>(from.x & window_mask);
		const unsigned row = static_cast<unsigned>(from.y & window_mask);
		if (index < static_cast<int32_t>(window_places) && column - 1 < window_mask - 1u && row - 1 < window_mask - 1u)
		    [[likely]] {
			// The head a neighbour's node has in this search is this node's
			// moved by the same amount as the key.
			const uint64_t here_head = Window_search::head(here);
#pragma GCC unroll 8
			for (int i = 0; i < 8; i++) {
				const int dx = astar_detail::neighbour_dx[i];
				const int dy = astar_detail::neighbour_dy[i];
				const int32_t place = index + dy * static_cast<int32_t>(window_row) + dx;
				const uint32_t key = here_key + static_cast<uint32_t>(dy * 4096 + dx);
				const uint64_t wanted = here_head + static_cast<uint64_t>(static_cast<int64_t>(dy * 4096 + dx));
				if (search.gains_nothing_for(from_cost, wanted, place)) [[likely]] {
					continue;
				}
				if (!search.step(index, from, from_cost, key, place)) {
					overflowed = true;
					break;
				}
			}
		} else {
			const int xs[3] = {astar_detail::wrap_step(from.x - 1), from.x, astar_detail::wrap_step(from.x + 1)};
			const int ys[3] = {astar_detail::wrap_step(from.y - 1), from.y, astar_detail::wrap_step(from.y + 1)};
			for (int i = 0; i < 8; i++) {
				const int nx = xs[astar_detail::neighbour_dx[i] + 1];
				const int ny = ys[astar_detail::neighbour_dy[i] + 1];
				const uint32_t key = astar_detail::tile_key(nx, ny, from.z);
				const int32_t place = Window_search::place_of(nx, ny);
				if (search.gains_nothing(from_cost, key, place)) {
					continue;
				}
				if (!search.step(index, from, from_cost, key, place)) {
					overflowed = true;
					break;
				}
			}
		}
		if (overflowed) {
			break;
		}
	}
	search.empty_slots();
	if (overflowed) {
		path.clear();
		return not_covered;
	}
	astar_detail::note_search(expanded);
	return outcome;
}

Actor_pathfinder_client::Actor_pathfinder_client(Actor* actor, int d, bool ignore)
    : Pathfinder_client(actor ? actor_move_flags(*actor) : 0), dist(d), npc(actor), ignore_npcs(ignore) {}

bool Actor_pathfinder_client::search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal) {
	World_map* map = current_map();
	if (!map || !npc || walk) {
		return Pathfinder_client::search(path, start, goal);
	}
	Walk w;
	w.map = map;
	const Shape_info& info = npc->get_info();
	w.xtiles = info.get_3d_xtiles(npc->get_framenum());
	w.ytiles = info.get_3d_ytiles(npc->get_framenum());
	w.height = info.get_3d_height();
	w.flags = static_cast<int>(actor_move_flags(*npc));
	walk = &w;
	struct Reset {
		Walk*& walk;
		~Reset() { walk = nullptr; }
	} reset{walk};
	if (typeid(*this) == typeid(Actor_pathfinder_client) && w.xtiles == 1 && w.ytiles == 1) {
		const Tile_pos wrapped_goal(wrap_tile(goal.x), wrap_tile(goal.y), goal.z);
		{
			Actor_calls calls{*this, w, wrapped_goal};
			path.clear();
			const Actor_calls::Outcome outcome = calls.grid_search(path, start, goal);
			if (outcome != Actor_calls::not_covered) {
				return outcome == Actor_calls::found;
			}
		}
		// The window could not hold the search: again from the start, with
		// nothing asked yet.
		Walk fresh;
		fresh.map = w.map;
		fresh.xtiles = w.xtiles;
		fresh.ytiles = w.ytiles;
		fresh.height = w.height;
		fresh.flags = w.flags;
		walk = &fresh;
		Actor_calls calls{*this, fresh, wrapped_goal};
		return astar_detail::search(path, start, goal, calls);
	}
	Answer_table_lease answers;
	w.answers = answers.table;
	return Pathfinder_client::search(path, start, goal);
}

int Actor_pathfinder_client::cost_limit(int first_estimate) {
	return std::max(3 * first_estimate, 6 * (game_width() / 8));
}

int Actor_pathfinder_client::estimate_cost(const Tile_pos& from, const Tile_pos& goal) {
	return diagonal_estimate(from, goal);
}

bool Actor_pathfinder_client::at_goal(const Tile_pos& tile, const Tile_pos& goal) {
	int off = std::max(axis_distance(tile.x, goal.x), axis_distance(tile.y, goal.y));
	if (goal.z != -1) {
		off = std::max(off, std::abs(tile.z - goal.z));
	}
	return off <= dist;
}

int Actor_pathfinder_client::step_cost(const Tile_pos& from, Tile_pos& to) {
	if (!walk || !walk->answers || walk->xtiles != 1 || walk->ytiles != 1) {
		return step_cost_asking_the_world(from, to);
	}
	// Within a search a one-tile actor's step onto a tile at a lift has one
	// answer from every side (a door's side apart): the world is asked once.
	to.x = static_cast<int16_t>(wrap_tile(to.x));
	to.y = static_cast<int16_t>(wrap_tile(to.y));
	astar_detail::Cell* known = nullptr;
	return walk->step(*this, from, std::numeric_limits<int>::min(), to, astar_detail::tile_key(to.x, to.y, to.z),
	                  *walk->answers, known);
}

template <class Cell_kind>
void Actor_pathfinder_client::Walk::ask(Actor_pathfinder_client& client, Cell_kind& cell, int x, int y, int lift) {
	using astar_detail::Cell;
	const int cx = x / c_tiles_per_chunk;
	const int cy = y / c_tiles_per_chunk;
	Chunk_seen& here = enter_chunk(cx, cy);
	const int tx = x % c_tiles_per_chunk;
	const int ty = y % c_tiles_per_chunk;
	bool slow_ground = false;
	bool road = false;
	const Shape_info* info = nullptr;
	ground_of(here.flats, tx, ty, slow_ground, road, ground, info);
	int new_lift = lift;
	cell.lift_or_door = static_cast<int16_t>(lift);
	const bool blocked = here.cache->is_blocked(height, lift, tx, ty, new_lift, flags, 1, -1, info);
	if (answers_by_ground_hold(lift)) {
		const int shape = info ? here.flats->get_flat(tx, ty).get_shapenum() : -1;
		const int counters = here.counters(tx, ty);
		Ground_answer& known = answers_by_ground[ground_slot(counters, shape)];
		known.counters = counters;
		known.shape = shape;
		known.lift = static_cast<int16_t>(new_lift);
		known.step = static_cast<int16_t>(priced_step(0, new_lift != lift, slow_ground, new_lift, false));
		known.blocked = blocked;
		known.road = shape == road_shape;
	}
	if (!blocked) {
		cell.lift_or_door = static_cast<int16_t>(new_lift);
		cell.step = static_cast<int16_t>(priced_step(0, new_lift != lift, slow_ground, new_lift, road));
		return;
	}
	if (!client.ignore_npcs) {
		// Only a door can let the walk through; most chunks have none near.
		if (here.doors_near < 0) {
			here.doors_near = doors_may_cover(*map, *here.chunk) ? 1 : 0;
		}
		if (here.doors_near == 0) {
			cell.step = Cell::blocked;
			cell.gate = Cell::shut_gate;
			return;
		}
	}
	Tile_rect door_rect;
	const int extra = client.blocking_cost_before_side(Tile_pos(x, y, lift), door_rect);
	if (extra == door_rule) {
		if (doors.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
			cell.step = Cell::ask_always;
			return;
		}
		cell.lift_or_door = static_cast<int16_t>(-1 - static_cast<int>(doors.size()));
		doors.push_back(door_rect);
		cell.step = static_cast<int16_t>(priced_step(1, false, slow_ground, lift, road));
	} else if (extra < 0) {
		cell.step = Cell::blocked;
		cell.gate = Cell::shut_gate;
	} else {
		cell.step = static_cast<int16_t>(priced_step(extra, false, slow_ground, lift, road));
	}
}

int Actor_pathfinder_client::step_cost_asking_the_world(const Tile_pos& from, Tile_pos& to) {
	World_map* map = walk ? walk->map : current_map();
	if (!map || !npc) {
		return -1;
	}
	World_chunk* chunk = chunk_of(*map, to);
	chunk->need_cache();
	bool slow_ground = false;
	bool road = false;
	Ground_memo memo;
	const Shape_info* info = nullptr;
	ground_of(chunk->get_terrain(), wrap_tile(to.x) % c_tiles_per_chunk, wrap_tile(to.y) % c_tiles_per_chunk,
	          slow_ground, road, memo, info);
	const int old_lift = to.z;
	int extra = 0;
	if (npc->tile_is_blocked(to, &from)) {
		extra = blocking_actor_cost(from, to);
		if (extra < 0) {
			return -1;
		}
	}
	return priced_step(extra, to.z != old_lift, slow_ground, to.z, road);
}

int Actor_pathfinder_client::blocking_actor_cost(const Tile_pos& from, const Tile_pos& to) {
	Tile_rect door;
	const int extra = blocking_cost_before_side(to, door);
	if (extra != door_rule) {
		return extra;
	}
	// From outside the walk opens the door; from inside it, no.
	return door.has_world_point(from.x, from.y) ? -1 : 1;
}

int Actor_pathfinder_client::blocking_cost_before_side(const Tile_pos& to, Tile_rect& door_rect) {
	if (ignore_npcs) {
		Tile_pos at = to;
		Game_object* block = World_chunk::find_object_at(at);
		if (!block) {
			return -1;
		}
		if (Actor* other = block->to_actor()) {
			const int pose = other->get_framenum() & 15;
			if (pose >= 10 && pose <= 13) {
				return -1;
			}
			if (other->get_schedule_type() == 0) {
				return -1;
			}
			return other->get_frame_time() == 0 ? 1 : 0;
		}
	}
	Tile_pos at = to;
	Game_object* door = World_chunk::find_door_at(at);
	if (!door || avoid_shut_doors || !door->is_shut_door()) {
		return -1;
	}
	const int frame = door->get_framenum() % 4;
	if (frame != 0 && frame != 1) {
		return -1;
	}
	const Tile_rect r = door->ground_rect();
	const int tx = wrap_tile(to.x);
	const int ty = wrap_tile(to.y);
	if (r.h == 1 && (tx == r.x || tx == wrap_tile(r.x + r.w - 1))) {
		return -1;
	}
	if (r.w == 1 && (ty == r.y || ty == wrap_tile(r.y + r.h - 1))) {
		return -1;
	}
	door_rect = r;
	return door_rule;
}

int Onecoord_pathfinder_client::estimate_cost(const Tile_pos& from, const Tile_pos& goal) {
	if (goal.x == -1) {
		return 2 * axis_distance(from.y, goal.y);
	}
	if (goal.y == -1) {
		return 2 * axis_distance(from.x, goal.x);
	}
	return Actor_pathfinder_client::estimate_cost(from, goal);
}

bool Onecoord_pathfinder_client::at_goal(const Tile_pos& tile, const Tile_pos& goal) {
	return (goal.x == -1 || tile.x == goal.x) && (goal.y == -1 || tile.y == goal.y) &&
	       (goal.z == -1 || tile.z == goal.z);
}

namespace {
int tiles_across() {
	return (game_width() + 7) / 8;
}

int tiles_down() {
	return (game_height() + 7) / 8;
}

Tile_rect view_rect() {
	const Game_window* gwin = Game_window::get_instance();
	const int sx = gwin ? gwin->get_scrolltx() : 0;
	const int sy = gwin ? gwin->get_scrollty() : 0;
	return {sx - 3, sy - 3, tiles_across() + 6, tiles_down() + 6};
}
} // namespace

Offscreen_pathfinder_client::Offscreen_pathfinder_client(Actor* actor, bool ignore)
    : Actor_pathfinder_client(actor, 0, ignore), screen(view_rect()) {}

Offscreen_pathfinder_client::Offscreen_pathfinder_client(Actor* actor, const Tile_pos& toward, bool ignore)
    : Offscreen_pathfinder_client(actor, ignore) {
	if (toward.x == -1) {
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	const int sx = gwin ? gwin->get_scrolltx() : 0;
	const int sy = gwin ? gwin->get_scrollty() : 0;
	const int across = tiles_across();
	const int down = tiles_down();
	const int cx = wrap_tile(sx + across / 2);
	const int cy = wrap_tile(sy + down / 2);
	Tile_pos t = toward;
	const int dx = wrapped_delta(t.x, cx);
	const int dy = wrapped_delta(t.y, cy);
	if (std::max(std::abs(dx), std::abs(dy)) <= 4 * across) {
		// Pulled in to just outside the view.
		if (dx > across) {
			t.x = static_cast<int16_t>(wrap_tile(sx + across + 1));
		} else if (dx < -across) {
			t.x = static_cast<int16_t>(wrap_tile(sx - 1));
		}
		if (dy > down) {
			t.y = static_cast<int16_t>(wrap_tile(sy + down + 1));
		} else if (dy < -down) {
			t.y = static_cast<int16_t>(wrap_tile(sy - 1));
		}
	}
	if (std::max(axis_distance(t.x, cx), axis_distance(t.y, cy)) <= across) {
		best = t;
	}
}

int Offscreen_pathfinder_client::step_cost(const Tile_pos& from, Tile_pos& to) {
	int cost = Actor_pathfinder_client::step_cost(from, to);
	if (cost == -1 || best.x == -1) {
		return cost;
	}
	if (wrapped_delta(to.y, from.y) * wrapped_delta(best.y, from.y) < 0) {
		cost++;
	}
	if (wrapped_delta(to.x, from.x) * wrapped_delta(best.x, from.x) < 0) {
		cost++;
	}
	return cost;
}

int Offscreen_pathfinder_client::estimate_cost(const Tile_pos& from, const Tile_pos& goal) {
	if (best.x != -1) {
		return diagonal_estimate(from, best);
	}
	int least = std::min({wrapped_delta(from.y, screen.y), wrapped_delta(from.x, screen.x),
	                      wrapped_delta(screen.x + screen.w, from.x), wrapped_delta(screen.y + screen.h, from.y)});
	least = std::max(least, 0);
	if (goal.z != -1 && goal.z != from.z) {
		least++;
	}
	return 2 * least;
}

bool Offscreen_pathfinder_client::at_goal(const Tile_pos& tile, const Tile_pos&) {
	const int sx = wrap_tile(tile.x - tile.z / 2);
	const int sy = wrap_tile(tile.y - tile.z / 2);
	return !screen.has_world_point(sx, sy);
}

Approach_object_pathfinder_client::Approach_object_pathfinder_client(Actor* actor, Game_object* target, int d)
    : Actor_pathfinder_client(actor, d, false), destbox(grown_rect(target->ground_rect(), d)) {}

Approach_object_pathfinder_client::Approach_object_pathfinder_client(Actor* actor, const Tile_pos& target, int d)
    : Actor_pathfinder_client(actor, d, false), destbox(tile_square(target, d)) {}

bool Approach_object_pathfinder_client::at_goal(const Tile_pos& tile, const Tile_pos& goal) {
	return std::abs(tile.z - goal.z) <= 5 && destbox.has_world_point(tile.x, tile.y);
}

// ---- Fast and monster clients ----

void Fast_pathfinder_client::set_goal_area(Fast_pathfinder_client& client, Game_object* mover, Game_object* target,
                                           int dist) {
	footprint(*mover, client.axtiles, client.aytiles, client.height);
	if (target) {
		client.destbox = grown_rect(target->ground_rect(), dist);
	}
}

Fast_pathfinder_client::Fast_pathfinder_client(Game_object* mover, const Tile_pos& dest, int dist, uint32_t flags)
    : Pathfinder_client(flags), destbox(tile_square(dest, dist)) {
	set_goal_area(*this, mover, nullptr, dist);
}

Fast_pathfinder_client::Fast_pathfinder_client(Actor* mover, const Tile_pos& dest, int dist)
    : Fast_pathfinder_client(mover, dest, dist, actor_move_flags(*mover)) {}

Fast_pathfinder_client::Fast_pathfinder_client(Game_object* mover, Game_object* target, int dist, uint32_t flags)
    : Pathfinder_client(flags) {
	set_goal_area(*this, mover, target, dist);
}

Fast_pathfinder_client::Fast_pathfinder_client(Actor* mover, Game_object* target, int dist)
    : Fast_pathfinder_client(mover, target, dist, actor_move_flags(*mover)) {}

int Fast_pathfinder_client::cost_limit(int first_estimate) {
	return std::clamp(2 * first_estimate, 8, 64);
}

int Fast_pathfinder_client::estimate_cost(const Tile_pos& from, const Tile_pos& goal) {
	return std::max({std::abs(from.z - goal.z), axis_distance(from.y, goal.y), axis_distance(from.x, goal.x)});
}

int Fast_pathfinder_client::step_cost(const Tile_pos&, Tile_pos& to) {
	World_map* map = current_map();
	if (!map) {
		return -1;
	}
	const Chunk_cache& cache = chunk_of(*map, to)->need_cache();
	int new_lift = to.z;
	if (cache.is_blocked(1, to.z, wrap_tile(to.x) % c_tiles_per_chunk, wrap_tile(to.y) % c_tiles_per_chunk, new_lift,
	                     static_cast<int>(get_move_flags()), 1, 1)) {
		return -1;
	}
	to.z = static_cast<int16_t>(new_lift);
	return 1;
}

bool Fast_pathfinder_client::at_goal(const Tile_pos& tile, const Tile_pos& goal) {
	if (std::abs(tile.z - goal.z) > 5) {
		return false;
	}
	// Compared round the world, like every other test of these searches:
	// a goal across the seam is still next to the mover.
	const Tile_rect foot{tile.x - axtiles + 1, tile.y - aytiles + 1, axtiles, aytiles};
	return foot.intersects(destbox);
}

Monster_pathfinder_client::Monster_pathfinder_client(Actor* mover, const Tile_pos& dest, int dist)
    : Fast_pathfinder_client(mover, dest, dist), intelligence(mover->property_value(2)) {}

Monster_pathfinder_client::Monster_pathfinder_client(Actor* mover, Game_object* target, int dist)
    : Fast_pathfinder_client(mover, target, dist), intelligence(mover->property_value(2)) {}

int Monster_pathfinder_client::cost_limit(int first_estimate) {
	const int limit = std::min(intelligence / 2 + 2 * first_estimate, 3 * game_width() / 32);
	return std::max(limit, 18);
}

int Monster_pathfinder_client::step_cost(const Tile_pos& from, Tile_pos& to) {
	if (World_chunk::is_move_blocked(axtiles, aytiles, height, from, to, static_cast<int>(get_move_flags()), 1, -1)) {
		return -1;
	}
	return 1;
}

// ---- Reach and clear-line tests ----

bool fast_path_exists(Game_object* mover, const Tile_pos& goal, const Tile_box& target,
                      Fast_pathfinder_client& client) {
	World_map* map = current_map();
	if (!map || !mover) {
		return false;
	}
	const Tile_box box = mover->get_box();
	const Tile_pos own = mover->get_tile_pos();
	Tile_pos start = own;
	Tile_pos aim = goal;
	facing_edges(own, box, goal, target, start, aim);
	start.z = own.z;

	Astar path;
	if (!path.new_path(start, aim, &client)) {
		return false;
	}
	Tile_pos last_tile = own;
	Tile_pos t;
	bool last = false;
	while (path.next_step(t, last)) {
		if (!(t == own) && !client.at_goal(t, aim) && map->is_tile_blocked(t)) {
			return false;
		}
		last_tile = t;
	}
	if (!client.at_goal(last_tile, aim)) {
		return false;
	}

	// Then a clear line from the mover, at its new place, to the target.
	const Tile_box moved{wrap_tile(last_tile.x - box.w + 1), wrap_tile(last_tile.y - box.d + 1), last_tile.z, box.w,
	                     box.d, box.h};
	Zombie line;
	if (!start_line(last_tile, moved, goal, target, line)) {
		return false;
	}
	while (line.next_step(t, last)) {
		if (inside_box(t, target) || inside_box(t, moved) || !map->is_tile_blocked(t)) {
			continue;
		}
		Tile_pos at = t;
		const Game_object* block = World_chunk::find_object_at(at);
		// What can walk or be moved out of the way does not stop the test.
		if (block && !block->to_actor_const() && !block->is_movable()) {
			return false;
		}
	}
	return true;
}

namespace {
template <class Client_for>
bool reach_by_growing_areas(Game_object* mover, const Tile_pos& goal, const Tile_box& target, Client_for make) {
	for (int d = 1; d <= 5; d++) {
		Fast_pathfinder_client client = make(d);
		if (fast_path_exists(mover, goal, target, client)) {
			return true;
		}
	}
	return false;
}
} // namespace

bool Fast_pathfinder_client::reachable_object(Game_object* mover, Game_object* target, uint32_t flags) {
	if (!mover || !target) {
		return false;
	}
	if (mover->distance_to(*target) < 2) {
		return true;
	}
	return reach_by_growing_areas(mover, target->get_tile_pos(), target->get_box(), [&](int d) {
		return Fast_pathfinder_client(mover, target, d, flags);
	});
}

bool Fast_pathfinder_client::reachable_tile(Game_object* mover, const Tile_pos& tile, uint32_t flags) {
	if (!mover) {
		return false;
	}
	if (mover->distance_to_tile(tile) < 2) {
		return true;
	}
	const Tile_box box{tile.x, tile.y, tile.z, 1, 1, 1};
	return reach_by_growing_areas(mover, tile, box,
	                              [&](int d) { return Fast_pathfinder_client(mover, tile, d, flags); });
}

bool Tile_pos::straight_line_clear(const Tile_pos& from, const Tile_pos& to) {
	World_map* map = current_map();
	Zombie line;
	if (!map || !line.new_path(from, to)) {
		return false;
	}
	Tile_pos t;
	bool last = false;
	while (line.next_step(t, last)) {
		if (!last && map->is_tile_blocked(t)) {
			return false;
		}
	}
	return true;
}

bool clear_line_between(const Game_object* a, const Game_object* b) {
	World_map* map = current_map();
	if (!map || !a || !b) {
		return false;
	}
	const Tile_box abox = a->get_box();
	const Tile_box bbox = b->get_box();
	Zombie line;
	if (!start_line(a->get_tile_pos(), abox, b->get_tile_pos(), bbox, line)) {
		return false;
	}
	Tile_pos t;
	bool last = false;
	while (line.next_step(t, last)) {
		if (!inside_box(t, abox) && !inside_box(t, bbox) && map->is_tile_blocked(t)) {
			return false;
		}
	}
	return true;
}
