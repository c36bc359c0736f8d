/*
 * Answers movement questions about one chunk from tables instead of walking its objects: how many
 * solid objects fill each lift of a tile, and which egg areas touch it. setup fills the tables
 * from the chunk's own objects, then from neighbours, and sets chunk last; afterwards
 * update_object and update_egg change them object by object. Counters stop at 3, so removing from
 * a full one goes back to the objects through recount. Bits per tile index egg_list, and
 * trigger_eggs and end_left_eggs go from those bits to the eggs, stopping when an egg's action
 * replaces the cache.
 */
#include "objs/chunk_cache.h"

#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "objs/game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdint>

namespace {
// The low bit of each of the first n counters of a word.
constexpr uint16_t blocker_masks[8] = {0, 1, 5, 21, 85, 341, 1365, 5461};
// Shared by every egg in slot 15 or above; slots 0 to 14 have a bit of their own.
constexpr uint16_t bit_15 = 0x8000;
// How far, in chunks, an egg's area can reach from the chunk holding the egg.
constexpr int egg_reach_chunks = 4;

// A set-up cache is complete once it knows its chunk; one still being set
// up adds its objects to the caches they cover itself.
bool is_complete(const World_chunk* c) {
	return c && c->has_complete_cache();
}

// Row by row, so tile (3, 2) is 35. Nothing checks the range: both coordinates must be
// chunk-local, 0 to 15.
int tile_index(int tx, int ty) {
	return ty * 16 + tx;
}

// One saturating step of every counter under low (the low bits of the
// counters to step).
uint16_t counter_up(uint16_t w, uint16_t low) {
	// Splits each two-bit counter into its low and high bits, both moved to the low position, so
	// that up to eight counters step at once without a carry running into the next one.
	const uint16_t lows = w & low;
	const uint16_t highs = static_cast<uint16_t>((w >> 1) & low);
	// Per counter this gives 0 to 1, 1 to 2, 2 to 3, and 3 stays 3.
	const uint16_t new_low = static_cast<uint16_t>((~lows | highs) & low);
	const uint16_t new_high = static_cast<uint16_t>((highs | lows) & low);
	return static_cast<uint16_t>((w & ~(low | (low << 1))) | new_low | (new_high << 1));
}

uint16_t counter_down(uint16_t w, uint16_t low) {
	const uint16_t lows = w & low;
	const uint16_t highs = static_cast<uint16_t>((w >> 1) & low);
	// The reverse step: 3 to 2, 2 to 1, 1 to 0, and 0 stays 0, so a removal without a matching add
	// cannot wrap round to 3.
	const uint16_t new_high = highs & lows;
	const uint16_t new_low = static_cast<uint16_t>(highs & ~lows);
	return static_cast<uint16_t>((w & ~(low | (low << 1))) | new_low | (new_high << 1));
}
} // namespace

// Four empty slots to start with; set_egg_bits fills empty slots before it lets the list grow.
Chunk_cache::Chunk_cache() : egg_list(4, nullptr) {}

// The cache must already be installed in owner when this runs, since update_egg finds it through
// owner.get_cache() and not through this.
void Chunk_cache::setup(World_chunk& owner) {
	owner.walk_objects([this, &owner](Game_object* obj) {
		if (Egg_object* egg = obj->to_egg()) {
			update_egg(owner, egg, true);
		} else {
			count_own_part(owner, obj);
		}
	});
	take_neighbour_blockers(owner);
	take_nearby_egg_areas(owner);
	// Last on purpose: until chunk is set the cache does not count as complete, so other chunks do
	// not add to it what the steps above are still collecting.
	chunk = &owner;
}

// The part of an object of the chunk that lies in the chunk; the caches of
// the chunks it reaches into counted the rest when they were made.
void Chunk_cache::count_own_part(World_chunk& owner, Game_object* obj) {
	const Shape_info& info = obj->get_info();
	// Comes before the height and solidity test, so a door that blocks nothing is still found by
	// door_at.
	if (info.is_door()) {
		door_set.insert(obj);
	}
	const int height = info.get_3d_height();
	if (height == 0 || !info.is_solid()) {
		return;
	}
	for_each_chunk_in(
	    *owner.get_map(), obj->ground_rect(),
	    [&](World_chunk& c, const Tile_rect& part) {
		    if (&c == &owner) {
			    add_blocking(part.x, part.y, part.x + part.w - 1, part.y + part.h - 1, obj->get_lift(), height);
		    }
	    },
	    false);
}

// Footprints reach west and north: the objects of the chunks east and south
// that cover tiles here count, whether or not those chunks have caches of
// their own, so that the order in which caches are made does not matter.
void Chunk_cache::take_neighbour_blockers(World_chunk& owner) {
	World_map& map = *owner.get_map();
	// A footprint starts at the object's own tile and runs west and north, so only the chunks to
	// the east, the south and the south-east can reach in here.
	for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
		World_chunk* near = map.find_chunk(wrap_chunk(owner.get_cx() + dx), wrap_chunk(owner.get_cy() + dy));
		// On wrapped coordinates a neighbour can turn out to be owner itself, whose objects are
		// already counted; counting them twice would leave blockers behind after a removal.
		if (!near || near == &owner) {
			continue;
		}
		near->walk_objects([&](Game_object* obj) {
			const Shape_info& info = obj->get_info();
			const int height = info.get_3d_height();
			if (obj->to_egg() || height == 0 || !info.is_solid()) {
				return;
			}
			for_each_chunk_in(
			    map, obj->ground_rect(),
			    [&](World_chunk& c, const Tile_rect& part) {
				    if (&c == &owner) {
					    add_blocking(part.x, part.y, part.x + part.w - 1, part.y + part.h - 1, obj->get_lift(),
					                 height);
				    }
			    },
			    false);
		});
	}
}

// Eggs of other chunks whose areas reach in here, so that a chunk whose
// cache was released and made again keeps them firing.
void Chunk_cache::take_nearby_egg_areas(World_chunk& owner) {
	World_map& map = *owner.get_map();
	for (int dy = -egg_reach_chunks; dy <= egg_reach_chunks; dy++) {
		for (int dx = -egg_reach_chunks; dx <= egg_reach_chunks; dx++) {
			if (dx == 0 && dy == 0) {
				continue;
			}
			World_chunk* near = map.find_chunk(wrap_chunk(owner.get_cx() + dx), wrap_chunk(owner.get_cy() + dy));
			// A neighbour that is not complete is skipped because its own setup adds its eggs here
			// later. Meeting the same neighbour twice does no harm, as set_egg_bits reuses the
			// slot an egg already has.
			if (near == &owner || !is_complete(near)) {
				continue;
			}
			near->walk_objects([&owner, near](Game_object* obj) {
				if (Egg_object* egg = obj->to_egg()) {
					// Passing owner as the only target keeps the neighbour's egg from being
					// written again into the other caches it covers.
					update_egg(*near, egg, true, &owner);
				}
			});
		}
	}
}

Chunk_cache::Level& Chunk_cache::blocking_level(int g) {
	// Growing the list moves only the pointers; the levels stay where they are, so references to
	// them handed out earlier remain valid.
	if (static_cast<size_t>(g) >= blocked_levels.size()) {
		blocked_levels.resize(static_cast<size_t>(g) + 1);
	}
	auto& level = blocked_levels[static_cast<size_t>(g)];
	if (!level) {
		level = std::make_unique<Level>();
		level->fill(0);
	}
	return *level;
}

int Chunk_cache::get_counter(int tx, int ty, int lift) const {
	if (lift < 0) {
		return 0;
	}
	const size_t g = static_cast<size_t>(lift / 8);
	if (g >= blocked_levels.size() || !blocked_levels[g]) {
		return 0;
	}
	// Lift 10, for example, is in group 1 at shift 4, the third counter of the word.
	return ((*blocked_levels[g])[static_cast<size_t>(tile_index(tx, ty))] >> (2 * (lift % 8))) & 3;
}

// Works upwards in pieces that end where a group of eight lifts ends. Lift 6 with height 3 first
// takes lifts 6 and 7 in group 0 (k 6, n 2, low 0x5000), then lift 8 in group 1 (k 0, n 1, low 1).
void Chunk_cache::add_blocking(int x0, int y0, int x1, int y1, int lift, int height) {
	while (height > 0) {
		const int g = lift / 8;
		const int k = lift % 8;
		const int n = std::min(height, 8 - k);
		const uint16_t low = static_cast<uint16_t>(blocker_masks[n] << (2 * k));
		Level& level = blocking_level(g);
		for (int y = y0; y <= y1; y++) {
			for (int x = x0; x <= x1; x++) {
				uint16_t& w = level[static_cast<size_t>(tile_index(x, y))];
				w = counter_up(w, low);
			}
		}
		lift += n;
		height -= n;
	}
}

void Chunk_cache::remove_blocking(int x0, int y0, int x1, int y1, int lift, int height, const Game_object* removed) {
	struct Saturated {
		int x, y, lift;
	};
	// Full counters are noted here and recounted after the loop: recount writes a final value,
	// which the step down must not lower again.
	std::vector<Saturated> recounts;
	while (height > 0) {
		const int g = lift / 8;
		const int k = lift % 8;
		const int n = std::min(height, 8 - k);
		const uint16_t low = static_cast<uint16_t>(blocker_masks[n] << (2 * k));
		// A group that was never made holds only zeros, so there is nothing to step down and no
		// reason to create it.
		if (static_cast<size_t>(g) < blocked_levels.size() && blocked_levels[static_cast<size_t>(g)]) {
			Level& level = *blocked_levels[static_cast<size_t>(g)];
			for (int y = y0; y <= y1; y++) {
				for (int x = x0; x <= x1; x++) {
					uint16_t& w = level[static_cast<size_t>(tile_index(x, y))];
					// A counter at 3 may stand for more than three objects.
					const uint16_t full = static_cast<uint16_t>(w & (w >> 1) & low);
					for (int i = 0; full >> (2 * i) && i < 8; i++) {
						if ((full >> (2 * i)) & 1) {
							recounts.push_back({x, y, g * 8 + i});
						}
					}
					w = counter_down(w, low);
				}
			}
		}
		lift += n;
		height -= n;
	}
	for (const Saturated& s : recounts) {
		recount(s.x, s.y, s.lift, removed);
	}
}

void Chunk_cache::recount(int tx, int ty, int lift, const Game_object* removed) {
	// Without a chunk there are no objects to count from, and the counter keeps the stepped-down
	// value.
	if (!chunk) {
		return;
	}
	World_map& map = *chunk->get_map();
	const int wx = chunk->get_cx() * c_tiles_per_chunk + tx;
	const int wy = chunk->get_cy() * c_tiles_per_chunk + ty;
	int count = 0;
	// Footprints reach west and north only, at most 8 tiles: the objects
	// over a tile stand in its chunk or in those east and south of it.
	for (int dy = 0; dy <= 1 && count < 3; dy++) {
		for (int dx = 0; dx <= 1 && count < 3; dx++) {
			World_chunk* c = map.find_chunk(wrap_chunk(chunk->get_cx() + dx), wrap_chunk(chunk->get_cy() + dy));
			if (!c) {
				continue;
			}
			c->walk_objects([&](Game_object* obj) {
				// The leaving object may still be in the chunk's list at this point, so it is
				// passed over by identity.
				if (obj == removed || obj->to_egg()) {
					return count >= 3;
				}
				const Shape_info& info = obj->get_info();
				const int height = info.get_3d_height();
				if (height == 0 || !info.is_solid()) {
					return false;
				}
				const Tile_pos t = obj->get_tile_pos();
				const int frame = obj->get_framenum();
				// Measures how far the object's tile lies east and south of the tested one. An
				// object at x 20 that is 3 tiles wide covers 18 to 20: for tile 18 the distance is
				// 2, which is below 3. Wrapping the difference keeps this right across the world's
				// edge.
				if (wrap_tile(t.x - wx) < info.get_3d_xtiles(frame) && wrap_tile(t.y - wy) < info.get_3d_ytiles(frame) &&
				    t.z <= lift && lift < t.z + height) {
					count++;
				}
				return count >= 3;
			});
		}
	}
	Level& level = blocking_level(lift / 8);
	uint16_t& w = level[static_cast<size_t>(tile_index(tx, ty))];
	const int shift = 2 * (lift % 8);
	// Replaces the two bits of this lift alone; the other seven lifts in the word are kept.
	w = static_cast<uint16_t>((w & ~(3 << shift)) | (count << shift));
}

// Position, frame and shape are read from the object as it is now, so a removal must come before
// any of them change, or it steps down other tiles than the add stepped up.
void Chunk_cache::update_object(World_chunk& owner, Game_object* obj, bool add) {
	Chunk_cache* own = owner.get_cache();
	const Shape_info& info = obj->get_info();
	if (own && info.is_door()) {
		if (add) {
			own->door_set.insert(obj);
		} else {
			own->door_set.erase(obj);
		}
	}
	const int height = info.get_3d_height();
	if (height == 0 || !info.is_solid()) {
		return;
	}
	const int frame = obj->get_framenum();
	const int lift = obj->get_lift();
	const int xs = info.get_3d_xtiles(frame);
	const int ys = info.get_3d_ytiles(frame);
	// A single tile cannot leave the object's own chunk, so the walk over covered chunks is saved.
	if (xs == 1 && ys == 1) {
		if (!own) {
			return;
		}
		const int tx = obj->get_tx();
		const int ty = obj->get_ty();
		if (add) {
			own->add_blocking(tx, ty, tx, ty, lift, height);
		} else {
			own->remove_blocking(tx, ty, tx, ty, lift, height, obj);
		}
		return;
	}
	// Every made cache the footprint covers counts it, also when the
	// object's own chunk has none; chunks without caches count it when they
	// make theirs.
	for_each_chunk_in(
	    *owner.get_map(), obj->ground_rect(),
	    [&](World_chunk& c, const Tile_rect& part) {
		    // The owner's cache is used even while it is being set up; any other chunk's only once
		    // complete, because its setup will count this object itself.
		    Chunk_cache* target = &c == &owner ? own : c.has_complete_cache() ? c.get_cache() : nullptr;
		    if (!target) {
			    return;
		    }
		    const int x1 = part.x + part.w - 1;
		    const int y1 = part.y + part.h - 1;
		    if (add) {
			    target->add_blocking(part.x, part.y, x1, y1, lift, height);
		    } else {
			    target->remove_blocking(part.x, part.y, x1, y1, lift, height, obj);
		    }
	    },
	    false);
}

// Looks first for room at lift or up to max_rise above it, then for the floor to drop to, and asks
// the terrain only when the mover ends on lift 0. new_lift is set on blocked results too, so it
// alone does not mean the move is possible.
bool Chunk_cache::is_blocked(int height, int lift, int tx, int ty, int& new_lift, int flags, int max_drop,
                             int max_rise, const Shape_info* ground) const {
	if (flags & move_no_test) {
		new_lift = lift;
		return false;
	}
	if (max_rise == -1) {
		// Flyers and free droppers may rise as far as they may drop, walkers one lift, and others
		// not at all.
		max_rise = (flags & (move_fly | move_free_drop)) ? max_drop : (flags & move_walk) ? 1 : 0;
	}
	const int index = tile_index(tx, ty);
	const size_t groups = blocked_levels.size();
	const auto blocked = [&](int z) {
		if (z < 0 || static_cast<size_t>(z / 8) >= groups) {
			return false;
		}
		const Level* level = blocked_levels[static_cast<size_t>(z / 8)].get();
		return level && (((*level)[static_cast<size_t>(index)] >> (2 * (z % 8))) & 3) != 0;
	};
	const int highest = static_cast<int>(std::min<size_t>(groups * 8, 256));
	const auto space_free = [&](int s) {
		// Within the lowest eight lifts one look at the tile's word answers.
		if (s >= 0 && height >= 0 && height <= 8 && s <= 8 - height) {
			const Level* level = groups ? blocked_levels[0].get() : nullptr;
			// Two bits for each lift of the mover, moved up to its feet: height 3 at lift 2 gives
			// 0x3F0.
			const uint32_t lifts = ((1u << (2 * height)) - 1u) << (2 * s);
			return !level || ((*level)[static_cast<size_t>(index)] & lifts) == 0;
		}
		// Only the levels the cache holds can block: a mod's lift far
		// outside them is looked at there alone.
		const int top = static_cast<int>(std::min<int64_t>(int64_t{s} + height, highest));
		for (int z = std::max(s, 0); z < top; z++) {
			if (blocked(z)) {
				return false;
			}
		}
		return true;
	};
	// The lift just above the highest blocked one under z, or 0 for the ground. With lifts 0 to 3
	// solid, z 10 gives 4.
	const auto floor_below = [&](int z) {
		if (z <= 0) {
			return 0;
		}
		for (int b = std::min(z, highest) - 1; b >= 0; b--) {
			if (blocked(b)) {
				return b + 1;
			}
		}
		return 0;
	};
	const int zmax = static_cast<int>(std::min<int64_t>(int64_t{lift} + max_rise, 255));
	new_lift = lift;
	int z = lift;
	// blocked(z) is asked separately because a mover of height 0 needs no space and would
	// otherwise fit inside a solid lift.
	while (z <= zmax && (blocked(z) || !space_free(z))) {
		z++;
	}
	const bool room = z <= zmax;
	if (room && z > lift) {
		// A climb.
		new_lift = z;
		// Only walking or flying movers may climb; for others the step counts as blocked although
		// new_lift holds the place.
		return (flags & (move_walk | move_fly)) == 0;
	}
	// No room at this lift or within the rise: the mover may still fit lower down, unless
	// something solid lies directly beneath it.
	if (!room) {
		if (lift == 0) {
			new_lift = 0;
			return true;
		}
		const int f = floor_below(lift);
		new_lift = f;
		if (f == lift || !space_free(f)) {
			return true;
		}
	}
	int s;
	if ((flags & (move_keep_lift | move_fly)) || lift == 0) {
		s = lift;
		new_lift = lift;
		if (!space_free(s)) {
			return true;
		}
	} else {
		const int f = floor_below(lift);
		new_lift = f;
		// From lift 10 over a floor at 3 with max_drop 5, the fall of 7 is too deep: blocked with
		// new_lift 3, or with move_free_drop stopped at lift 5.
		if (lift - f > max_drop) {
			if (!(flags & move_free_drop)) {
				return true;
			}
			s = lift - max_drop;
		} else {
			s = f;
		}
		new_lift = s;
		if (!space_free(s)) {
			return true;
		}
	}
	// Standing on an object, the terrain below no longer matters, but a mover that neither walks
	// nor flies is refused.
	if (s > 0) {
		return (flags & (move_walk | move_fly)) == 0;
	}
	// On the ground: what the flat of the tile lets through.
	if (flags & move_free_drop) {
		return false;
	}
	if ((flags & (move_fly | move_walk | move_swim)) == 0) {
		return true;
	}
	const bool swim_only = (flags & move_swim) && !(flags & move_walk);
	const bool walk_only = (flags & move_walk) && !(flags & move_swim);
	const bool fly = (flags & move_fly) != 0;
	const Chunk_flats* terrain = chunk ? chunk->get_terrain() : nullptr;
	const ShapeID* flat = terrain ? &terrain->get_flat(tx, ty) : nullptr;
	// Without a usable flat the tile counts as land: it stops only those that can do nothing but
	// swim.
	if (!flat || flat->get_shapenum() == -1) {
		return swim_only && !fly;
	}
	const Shape_info& info = ground ? *ground : flat->get_info();
	if (info.is_water()) {
		return walk_only && !fly;
	}
	// Solid terrain stops plain walkers and plain swimmers; flying, or walking and swimming
	// together, gets through.
	if (info.is_solid()) {
		return (swim_only && !fly) || !(flags & (move_fly | move_swim));
	}
	return swim_only && !fly;
}

int Chunk_cache::top_blocked_lift(int lift, int tx, int ty) const {
	for (int z = lift - 1; z >= 0; z--) {
		if (is_lift_blocked(tx, ty, z)) {
			return z;
		}
	}
	return -1;
}

Game_object* Chunk_cache::door_at(const Tile_pos& tile) const {
	// The set is ordered by pointer, so which of two doors over one tile is returned follows no
	// rule of the game.
	for (Game_object* door : door_set) {
		if (door->occupies_tile(tile)) {
			return door;
		}
	}
	return nullptr;
}

// On removal the slot is freed after clearing only rect. Bits of the egg outside it would stay and
// name whichever egg takes the slot next, so rect must cover all that was added.
void Chunk_cache::set_egg_bits(Egg_object* egg, const Tile_rect& rect, bool add) {
	const auto found = std::find(egg_list.begin(), egg_list.end(), egg);
	if (add) {
		size_t index;
		if (found != egg_list.end()) {
			index = static_cast<size_t>(found - egg_list.begin());
		} else {
			// The index is taken before push_back, which may invalidate the iterators.
			const auto empty = std::find(egg_list.begin(), egg_list.end(), nullptr);
			index = static_cast<size_t>(empty - egg_list.begin());
			if (empty == egg_list.end()) {
				egg_list.push_back(egg);
			} else {
				*empty = egg;
			}
		}
		// Slot 3 gives 0x0008, while slots 15 and 20 both give 0x8000.
		const uint16_t bit = static_cast<uint16_t>(1u << std::min<size_t>(index, 15));
		for (int y = rect.y; y < rect.y + rect.h; y++) {
			for (int x = rect.x; x < rect.x + rect.w; x++) {
				egg_bits[static_cast<size_t>(tile_index(x, y))] |= bit;
			}
		}
		return;
	}
	if (found == egg_list.end()) {
		return;
	}
	clear_egg_tiles(static_cast<size_t>(found - egg_list.begin()), rect);
	*found = nullptr;
}

void Chunk_cache::clear_egg_tiles(size_t index, const Tile_rect& rect) {
	uint16_t bit = 0;
	if (index < 15) {
		bit = static_cast<uint16_t>(1u << index);
	} else {
		bool others = false;
		for (size_t i = 15; i < egg_list.size(); i++) {
			others = others || (i != index && egg_list[i] != nullptr);
		}
		// Bit 15 stays while another egg from slot 15 on still needs it.
		bit = others ? 0 : bit_15;
	}
	for (int y = rect.y; y < rect.y + rect.h; y++) {
		for (int x = rect.x; x < rect.x + rect.w; x++) {
			egg_bits[static_cast<size_t>(tile_index(x, y))] &= static_cast<uint16_t>(~bit);
		}
	}
}

// Removal works from the area the egg has at the time, so it must run before the egg moves or its
// area changes.
void Chunk_cache::update_egg(World_chunk& owner, Egg_object* egg, bool add, World_chunk* only) {
	const Tile_rect area = egg->get_area();
	if (area.empty() || area.x < 0 || area.y < 0) {
		return;
	}
	std::vector<Tile_rect> strips;
	if (egg->is_solid_area()) {
		strips.push_back(area);
	} else {
		// An area that is not solid is marked along its outline only. The side columns leave out
		// the two rows, so no tile comes twice: a 5 by 4 area gives 5 + 5 + 2 + 2 = 14 tiles.
		strips.push_back({area.x, area.y, area.w, 1});
		if (area.h > 1) {
			strips.push_back({area.x, area.y + area.h - 1, area.w, 1});
		}
		if (area.h > 2) {
			strips.push_back({area.x, area.y + 1, 1, area.h - 2});
			if (area.w > 1) {
				strips.push_back({area.x + area.w - 1, area.y + 1, 1, area.h - 2});
			}
		}
	}
	// A removal clears every strip's tiles in a chunk before the egg gives
	// up its slot there: two strips can run through one chunk.
	struct Part {
		Chunk_cache* cache;
		Tile_rect rect;
	};
	std::vector<Part> parts;
	for (const Tile_rect& strip : strips) {
		for_each_chunk_in(
		    *owner.get_map(), strip,
		    [&](World_chunk& c, const Tile_rect& local) {
			    if (only && &c != only) {
				    return;
			    }
			    // Other chunks take the egg when they make their caches.
			    Chunk_cache* target = &c == &owner || &c == only ? c.get_cache()
			                          : c.has_complete_cache() ? c.get_cache()
			                                                   : nullptr;
			    if (target) {
				    parts.push_back({target, local});
			    }
		    },
		    false);
	}
	if (add) {
		for (const Part& p : parts) {
			p.cache->set_egg_bits(egg, p.rect, true);
		}
		return;
	}
	for (const Part& p : parts) {
		const auto& list = p.cache->egg_list;
		const auto found = std::find(list.begin(), list.end(), egg);
		if (found != list.end()) {
			p.cache->clear_egg_tiles(static_cast<size_t>(found - list.begin()), p.rect);
		}
	}
	for (const Part& p : parts) {
		auto& list = p.cache->egg_list;
		// The typed null is needed because std::replace deduces one type from both the old and the
		// new value.
		std::replace(list.begin(), list.end(), egg, static_cast<Egg_object*>(nullptr));
	}
}

template <class Test, class Action>
void Chunk_cache::walk_tile_eggs(uint16_t mask, World_chunk& owner, Test test, Action action) {
	// Keeps this cache alive while an egg's action runs, even if the chunk drops it meanwhile. The
	// cache must therefore be owned by a shared_ptr.
	const std::shared_ptr<Chunk_cache> self = shared_from_this();
	const auto visit = [&](size_t i) {
		// Slots are visited by index and the size is read anew each time, since an action can
		// change egg_list and invalidate iterators.
		if (i >= egg_list.size()) {
			return true;
		}
		Egg_object* egg = egg_list[i];
		if (!egg || !test(egg)) {
			return true;
		}
		// The egg may be removed from the world by its own action; this reference keeps it alive
		// until the action returns.
		const Game_object_shared hold = egg->shared_from_this();
		action(egg);
		// Game code may have replaced the chunk's cache, or let the chunk go.
		return chunk == &owner && owner.get_cache() == this;
	};
	for (size_t i = 0; i < 15 && (mask >> i) != 0; i++) {
		if (((mask >> i) & 1) && !visit(i)) {
			return;
		}
	}
	if (mask & bit_15) {
		// Bit 15 does not tell which of the later eggs covers the tile, so all of them are visited
		// and test has to decide.
		for (size_t i = 15; i < egg_list.size(); i++) {
			if (!visit(i)) {
				return;
			}
		}
	}
}

void Chunk_cache::trigger_eggs(Game_object* obj, World_chunk& owner, int x, int y, int lift, int old_x, int old_y,
                               uint16_t mask, bool must) {
	// Each egg is tested just before it hatches, so a later egg sees the changes made by earlier
	// ones.
	walk_tile_eggs(
	    mask, owner, [&](Egg_object* egg) { return egg->triggers_for(obj, x, y, lift, old_x, old_y); },
	    [&](Egg_object* egg) { egg->hatch(obj, must); });
}

void Chunk_cache::end_left_eggs(Game_object* obj, World_chunk& owner, int x, int y, int lift, int old_x, int old_y,
                                uint16_t mask, bool must) {
	// Takes the same guarded walk as trigger_eggs, so ending one effect may also replace the
	// cache, and the remaining eggs are then left alone.
	walk_tile_eggs(
	    mask, owner, [&](Egg_object* egg) { return egg->left_area_of(obj, x, y, lift, old_x, old_y); },
	    [&](Egg_object* egg) { egg->end_effect(obj, must); });
}
