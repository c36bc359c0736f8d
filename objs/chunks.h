#ifndef LNTF_OBJS_CHUNKS_H
#define LNTF_OBJS_CHUNKS_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

class Chunk_cache;
class Chunk_flats;
class Egg_object;
class ODataSource;
class World_map;
struct Paint_box;
class Game_window;
class Actor;
class Barge_object;

// The distance between two chunk columns (or rows) the shorter way round
// the world's 192 chunks; any numbers, also outside 0-191.
constexpr int chunk_distance(int a, int b) {
	const int d = ((a - b) % c_num_chunks + c_num_chunks) % c_num_chunks;
	return std::min(d, c_num_chunks - d);
}

// Chunk (ax, ay) lies within `limit` chunks of (bx, by) both ways.
constexpr bool chunks_near(int ax, int ay, int bx, int by, int limit = 3) {
	return chunk_distance(ax, bx) <= limit && chunk_distance(ay, by) <= limit;
}

// One 16 x 16-tile square of a map: the ring of every object standing in it
// (flat ground objects first, in the order added, then the others, the most
// recently added first), the paint order between each placed object and the
// objects it overlaps, its blocking cache, its light sources and its tile
// levels.
class World_chunk {
public:
	World_chunk(World_map* owner, int chunkx, int chunky);
	~World_chunk();
	World_chunk(const World_chunk&) = delete;
	World_chunk& operator=(const World_chunk&) = delete;

	World_map* get_map() const { return map; }
	int get_cx() const { return cx; }
	int get_cy() const { return cy; }
	Chunk_flats* get_terrain() const { return terrain; }
	Game_object* get_first_object() const { return first_object.get(); }
	Game_object* get_last_object() const { return first_object ? first_object->get_prev() : nullptr; }
	Game_object* get_first_nonflat() const { return first_nonflat; }
	int get_iterating() const { return iterating; }
	int get_from_south() const { return from_south; }
	int get_from_east() const { return from_east; }
	int get_from_southeast() const { return from_southeast; }
	int get_roof_quadrants() const { return roof_quadrants; }
	bool is_high_building() const { return high_building; }
	bool get_mark() const { return mark; }
	void set_mark(bool on) { mark = on; }
	// The chunk's terrain kind; a cave chunk (cave_kind) masks the world
	// outside its dungeon in the cave colour.
	static constexpr int cave_kind = 15;
	int get_kind() const { return kind; }
	void set_kind(int k) { kind = static_cast<uint8_t>(k); }
	const std::set<Game_object*>& get_lights() const { return lights; }
	const std::set<Game_object*>& get_lights_on_levels() const { return lights_on_levels; }
	bool has_tile_levels() const { return tile_levels != nullptr; }
	int get_tile_level(int tx, int ty) const {
		return tile_levels ? tile_levels[static_cast<size_t>(ty * 16 + tx)] : 0;
	}

	// The cache, made from the object list when the chunk has none.
	Chunk_cache& need_cache();
	Chunk_cache* get_cache() const { return cache.get(); }
	// A new cache from the object list, replacing any present one.
	Chunk_cache& ensure_cache();
	// Drops terrain, cache and tile levels: the superchunk leaves memory.
	void release_cache();
	// Whether the chunk's cache is set up; only such caches' chunks are
	// counted in the caches of the chunks their objects reach into.
	bool has_complete_cache() const;

	void set_pattern(Chunk_flats* flats);
	// Places an object that is in no chunk at the tile already stored in it.
	void add(Game_object* obj);
	void add_dependencies(Game_object* newobj, const Paint_box& box);
	void remove(Game_object* obj);
	void add_egg(Egg_object* egg);
	void remove_egg(Egg_object* egg);
	// Chunk-local rectangle; Serpent Isle writes level 5 whatever is asked.
	void set_tile_levels(const Tile_rect& rect, int value);
	void setup_tile_levels();
	void write_ifix_objects(ODataSource& out, bool v2);
	// The objects that leave memory with the superchunk and the actors that
	// stay; the sum of the objects' IREG sizes, -1 when one cannot be written.
	int collect_movable_objects(std::vector<Game_object_shared>& objects, std::vector<std::shared_ptr<Actor>>& actors);

	// A light source enters the set its tile's level selects, or leaves it.
	void add_light(Game_object* obj);
	void remove_light(Game_object* obj);

	// The lowest blocked lift from lift + 4 up; 255 under open sky.
	int roof_above(int tx, int ty, int lift);
	void trigger_eggs(Game_object* obj, int x, int y, int lift, int old_x, int old_y, bool must = false);

	// The first object whose volume holds the tile, and the first door; the
	// tile is wrapped into the world first.
	static Game_object* find_object_at(Tile_pos& tile);
	static Game_object* find_door_at(Tile_pos& tile);

	// Blocking across chunks, in world tiles of the current map.
	static bool is_blocked_at(Tile_pos& tile, int height, int flags, int max_drop = 1, int max_rise = -1);
	static bool is_area_blocked(int height, int lift, int x, int y, int width, int depth, int& new_lift, int flags,
	                            int max_drop = 1, int max_rise = -1);
	static bool is_move_blocked(int xtiles, int ytiles, int height, const Tile_pos& from, Tile_pos& to, int flags,
	                            int max_drop = 1, int max_rise = -1);
	// (-1, -1, -1) when no spot within the distance fits. Roof 1 accepts only
	// tiles under a roof, any other non-zero value only tiles under the sky.
	static Tile_pos find_free_spot(const Tile_pos& pos, int distance, int shapenum, int framenum, int max_drop = 0,
	                               int dir = -1, int roof = 0);
	static Tile_pos find_free_spot_for(const Tile_pos& pos, int distance, const Game_object& actor, int max_drop = 0,
	                                   int roof = 0);

	// Walks the ring once, raising the iteration count meanwhile; the current
	// and next objects are held, and the next is fetched before the visit,
	// so that the visit may remove the object it is given.
	template <class F>
	void walk_objects(F&& visit) {
		Iteration_guard guard(*this);
		Game_object_shared obj = first_object;
		while (obj) {
			Game_object_shared following = obj->next;
			const bool was_first = obj == first_object;
			if constexpr (std::is_same_v<decltype(visit(obj.get())), bool>) {
				if (visit(obj.get())) {
					break;
				}
			} else {
				visit(obj.get());
			}
			if (!following || following->chunk != this) {
				break;
			}
			if (following == first_object && !(was_first && obj->chunk != this)) {
				break;
			}
			obj = std::move(following);
		}
	}
	// From the last object to the first.
	template <class F>
	void walk_objects_backward(F&& visit) {
		Iteration_guard guard(*this);
		if (!first_object) {
			return;
		}
		Game_object_shared obj = first_object->prev->shared_from_this();
		while (obj) {
			Game_object_shared preceding = obj == first_object ? nullptr : obj->prev->shared_from_this();
			visit(obj.get());
			obj = std::move(preceding);
		}
	}

	// The order the IREG and IFIX writers save in: the objects standing up
	// from the last to the first, then the flat ones in their own order, so
	// that reading the file back rebuilds the same list.
	template <class F>
	void walk_objects_for_saving(F&& visit) {
		Iteration_guard guard(*this);
		std::vector<Game_object_shared> order;
		if (first_nonflat) {
			for (Game_object* obj = first_object->prev;; obj = obj->prev) {
				order.push_back(obj->shared_from_this());
				if (obj == first_nonflat) {
					break;
				}
			}
		}
		for (Game_object* obj = first_object.get(); obj && obj != first_nonflat;) {
			order.push_back(obj->shared_from_this());
			obj = obj->next.get();
			if (obj == first_object.get()) {
				break;
			}
		}
		for (const Game_object_shared& obj : order) {
			visit(obj.get());
		}
	}

	// While one lives, a placed object is ordered only against the objects
	// of a chunk whose screen areas can meet its own, found through an index
	// of the chunk's objects by tile, not by walking them all: for placing
	// many objects at once (a superchunk's fixed objects) while none moves or
	// changes its frame and the view stays put. The last one to go drops
	// every index.
	class Bulk_placing {
	public:
		Bulk_placing();
		~Bulk_placing();
		Bulk_placing(const Bulk_placing&) = delete;
		Bulk_placing& operator=(const Bulk_placing&) = delete;
	};

	// Raises the iteration count for its life, also when left by an exception.
	class Iteration_guard {
	public:
		explicit Iteration_guard(World_chunk& c) : chunk(c) { chunk.iterating++; }
		~Iteration_guard() { chunk.iterating--; }
		Iteration_guard(const Iteration_guard&) = delete;
		Iteration_guard& operator=(const Iteration_guard&) = delete;

	private:
		World_chunk& chunk;
	};

private:
	void warn_if_iterating() const;
	// Takes what this chunk's objects block out of the other chunks'
	// caches, before its own cache goes.
	void withdraw_blocking();
	// The neighbour whose counter an object of this chunk raised.
	World_chunk* neighbour(int dx, int dy) const;

	// The paint order between a placed object and one other, if they have one.
	static void order_against(Game_object* newobj, const Paint_box& box, Game_object* other, const Game_window* gwin,
	                          Actor* new_actor, bool new_lying, const Barge_object* barge, bool barge_rules,
	                          bool new_on_barge);
	struct Overlap_index;
	// The chunk's index of its objects standing up, made first if there is
	// none (without the object being placed).
	Overlap_index& need_overlap_index(const Game_window& gwin, const Game_object* placed);
	// The placed object ordered against the indexed objects whose screen
	// areas can meet its own.
	void add_overlap_dependencies(Game_object* newobj, const Paint_box& box, const Game_window& gwin,
	                              Actor* new_actor, bool new_lying);

	World_map* map;
	Chunk_flats* terrain = nullptr;
	std::unique_ptr<Overlap_index> overlap_index;
	Game_object_shared first_object;
	uint16_t iterating = 0;
	Game_object* first_nonflat = nullptr;
	uint8_t from_south = 0;
	uint8_t from_east = 0;
	uint8_t from_southeast = 0;
	uint8_t roof_quadrants = 0;
	std::unique_ptr<uint8_t[]> tile_levels;
	std::shared_ptr<Chunk_cache> cache;
	bool high_building = false;
	std::set<Game_object*> lights_on_levels;
	std::set<Game_object*> lights;
	uint8_t cx;
	uint8_t cy;
	bool mark = false;
	uint8_t kind = 0;
};

// Visits the chunks that a world rectangle covers, row by row from its
// north-west chunk, both axes wrapping; visit gets the chunk and the part of
// the rectangle inside it in chunk-local tiles. Missing chunks are made, or
// with make false skipped. A negative origin or an empty rectangle visits
// nothing.
template <class F>
void for_each_chunk_in(World_map& map, const Tile_rect& rect, F&& visit, bool make = true);

// Falling objects, search by shape in a rectangle, and the eggs around an
// object that jumped to a new place; all on the current map.
void apply_gravity_in_area(const Tile_rect& rect, int lift);
int find_objects_in_rect(Game_object_vector& out, const Tile_rect& rect, int shapenum, int framenum);
void activate_nearby_eggs(Game_object* obj, int x, int y, int lift, int old_x, int old_y);

template <class F>
void for_each_chunk_in(World_map& map, const Tile_rect& rect, F&& visit, bool make) {
	if (rect.x < 0 || rect.y < 0 || rect.empty()) {
		return;
	}
	const int w = std::min(rect.w, c_num_tiles);
	const int h = std::min(rect.h, c_num_tiles);
	const int x0 = rect.x % c_num_tiles;
	const int y0 = rect.y % c_num_tiles;
	const int x1 = x0 + w - 1; // unwrapped
	const int y1 = y0 + h - 1;
	for (int ucy = y0 / c_tiles_per_chunk; ucy <= y1 / c_tiles_per_chunk; ucy++) {
		const int top = std::max(y0, ucy * c_tiles_per_chunk) - ucy * c_tiles_per_chunk;
		const int bottom = std::min(y1, ucy * c_tiles_per_chunk + 15) - ucy * c_tiles_per_chunk;
		for (int ucx = x0 / c_tiles_per_chunk; ucx <= x1 / c_tiles_per_chunk; ucx++) {
			const int left = std::max(x0, ucx * c_tiles_per_chunk) - ucx * c_tiles_per_chunk;
			const int right = std::min(x1, ucx * c_tiles_per_chunk + 15) - ucx * c_tiles_per_chunk;
			World_chunk* chunk = make ? map.get_chunk(ucx % c_num_chunks, ucy % c_num_chunks)
			                          : map.find_chunk(ucx % c_num_chunks, ucy % c_num_chunks);
			if (chunk) {
				visit(*chunk, Tile_rect{left, top, right - left + 1, bottom - top + 1});
			}
		}
	}
}

#endif
