#ifndef LNTF_OBJS_CHUNK_CACHE_H
#define LNTF_OBJS_CHUNK_CACHE_H

#include "objs/tile_pos.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class Egg_object;
class Game_object;
class Shape_info;
class World_chunk;

// The movement bits of a blocking test; 0x10 - 0x80 are an actor's movement
// type flags, which callers OR in.
enum Move_flags {
	move_keep_lift = 0x08, // stays at its lift instead of dropping to the floor
	move_fly = 0x10,
	move_walk = 0x20,
	move_swim = 0x40,
	move_no_test = 0x80,
	move_free_drop = 0x100, // a deep fall stops max_drop lifts down
	move_all_terrain = move_walk | move_swim,
};

// What movement tests need fast of one chunk: per tile and lift the number
// of solid objects there (a 2-bit counter saturating at 3), per tile the
// eggs whose areas cover it, and the chunk's doors. Built from the chunk's
// objects the first time it is needed and kept current by the chunk's add
// and remove.
class Chunk_cache : public std::enable_shared_from_this<Chunk_cache> {
public:
	using Level = std::array<uint16_t, 256>;

	Chunk_cache();
	Chunk_cache(const Chunk_cache&) = delete;
	Chunk_cache& operator=(const Chunk_cache&) = delete;

	World_chunk* get_chunk() const { return chunk; }

	// Fills the cache from the chunk's objects, with the areas of eggs of
	// nearby chunks that reach into it.
	void setup(World_chunk& owner);
	// What one object of chunk blocks, added or taken away, in the chunk's
	// cache (when it has one) and in every made cache its footprint covers;
	// and its door.
	static void update_object(World_chunk& owner, Game_object* obj, bool add);
	// One counter step for each tile of the inclusive chunk-local rectangle
	// and each lift of [lift, lift + height).
	void add_blocking(int x0, int y0, int x1, int y1, int lift, int height);
	// removed, when given, is an object leaving that must not be counted
	// where a saturated counter is counted again.
	void remove_blocking(int x0, int y0, int x1, int y1, int lift, int height,
	                     const Game_object* removed = nullptr);
	// Group g of eight lifts, made zeroed when absent.
	Level& blocking_level(int g);

	// Blocked (true) or not for a mover of that height starting at lift on
	// the tile; new_lift is where it would stand. max_rise -1: by the flags.
	// ground, when given, is the information of the tile's flat, which a
	// caller asking tile after tile of one ground has at hand.
	bool is_blocked(int height, int lift, int tx, int ty, int& new_lift, int flags, int max_drop,
	                int max_rise = -1, const Shape_info* ground = nullptr) const;
	// The highest blocked lift strictly below lift; -1 when none.
	int top_blocked_lift(int lift, int tx, int ty) const;
	// The counter of one lift of one tile (0 .. 3); lifts outside 0 .. 255 read 0.
	int get_counter(int tx, int ty, int lift) const;
	bool is_lift_blocked(int tx, int ty, int lift) const { return get_counter(tx, ty, lift) != 0; }
	// The counters of lifts 0 .. 7, a word a tile (index ty x 16 + tx), two
	// bits a lift from the lowest; null when nothing stands that low.
	const Level* lowest_level() const { return blocked_levels.empty() ? nullptr : blocked_levels[0].get(); }

	// The first door whose volume holds the tile.
	Game_object* door_at(const Tile_pos& tile) const;
	const std::set<Game_object*>& get_doors() const { return door_set; }

	// One egg over a chunk-local rectangle.
	void set_egg_bits(Egg_object* egg, const Tile_rect& rect, bool add);
	// The egg's whole area in the caches of every chunk it covers (made when
	// missing); with only, in that chunk's cache alone.
	static void update_egg(World_chunk& owner, Egg_object* egg, bool add, World_chunk* only = nullptr);
	uint16_t get_egg_bits(int tx, int ty) const { return egg_bits[static_cast<size_t>(ty * 16 + tx)]; }
	const std::vector<Egg_object*>& get_egg_list() const { return egg_list; }

	// Hatches the eggs of the tile, as far as its mask names them, whose
	// criteria fire; stops when game code replaced the chunk's cache.
	void trigger_eggs(Game_object* obj, World_chunk& owner, int x, int y, int lift, int old_x, int old_y,
	                  uint16_t mask, bool must);
	// Ends the effects of the eggs of the tile that the object has left.
	void end_left_eggs(Game_object* obj, World_chunk& owner, int x, int y, int lift, int old_x, int old_y,
	                   uint16_t mask, bool must);

private:
	friend class World_chunk;

	// Counts again, from the objects covering it, a counter that stood at 3
	// before a solid object left.
	void recount(int tx, int ty, int lift, const Game_object* removed);
	void count_own_part(World_chunk& owner, Game_object* obj);
	void take_neighbour_blockers(World_chunk& owner);
	void take_nearby_egg_areas(World_chunk& owner);
	// Clears the egg's bit of slot index over the rectangle, keeping its slot.
	void clear_egg_tiles(size_t index, const Tile_rect& rect);
	template <class Test, class Action>
	void walk_tile_eggs(uint16_t mask, World_chunk& owner, Test test, Action action);

	World_chunk* chunk = nullptr;
	std::vector<std::unique_ptr<Level>> blocked_levels;
	std::vector<Egg_object*> egg_list;
	std::array<uint16_t, 256> egg_bits{};
	std::set<Game_object*> door_set;
};

#endif
