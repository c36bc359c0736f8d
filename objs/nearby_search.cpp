// Finding the objects of the current map near a tile.
#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "objs/game_object.h"
#include "objs/nearby_search.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>

namespace {
constexpr int default_distance = 24;
// Eggs, barges, invisible objects and transparent shapes; no NPC rules.
constexpr int nearest_mask = 128 | 32 | 16;

// A negative shape matches any shape. Each mask bit either narrows the search (4 and 8) or lets in
// objects that are otherwise left out (16, 32, 64, 128), so mask 0 still drops eggs, barges,
// transparent shapes and objects with flag 0.
bool passes_filters(Game_object* obj, int shape, int mask, int quality, int frame, bool exclude) {
	if (shape >= 0 && obj->get_shapenum() != shape) {
		// An actor may be wearing another shape for now, so its saved shape counts as a match too.
		const Actor* actor = obj->to_actor_const();
		if (!actor || actor->get_saved_shape() != shape) {
			return false;
		}
	}
	if (quality != c_any_qual && obj->get_quality() != quality) {
		return false;
	}
	if (frame != c_any_framenum && obj->get_framenum() != frame) {
		return false;
	}
	const Shape_info& info = obj->get_info();
	const int shape_class = info.get_shape_class();
	const bool npc_shape = shape_class == 12 || shape_class == 13;
	// Bits 4 and 8 both limit the search to shape classes 12 and 13; bit 8 also drops those with
	// flag 4 set.
	if ((mask & (4 | 8)) && !npc_shape) {
		return false;
	}
	if ((mask & 8) && obj->get_flag(4)) {
		return false;
	}
	if (!(mask & 16) && (shape_class == 7 || shape_class == 9)) {
		return false;
	}
	if ((info.get_tfa(1) & 0x80) && !(mask & 128)) {
		return false;
	}
	// Bit 32 admits every object with flag 0, while bit 64 admits only those that have flag 6 as
	// well.
	if (obj->get_flag(0) && !((mask & 32) || ((mask & 64) && obj->get_flag(6)))) {
		return false;
	}
	return !(exclude && obj->get_flag(11));
}

// The one search; convert picks what the instance collects (null: skip).
// The search looks at the given map, or at the current one.
template <class T, class Convert>
int collect(std::vector<T*>& vec, int x, int y, int shape, int distance, int mask, int quality, int frame,
            bool exclude, Convert convert, World_map* map = nullptr) {
	if (!map) {
		const Game_window* gwin = Game_window::get_instance();
		map = gwin ? gwin->get_map() : nullptr;
	}
	if (!map) {
		return 0;
	}
	// Results are appended to whatever the caller's vector holds, so the return value is the
	// growth, not the size.
	const size_t before = vec.size();
	if (distance < 0) {
		distance = default_distance;
	}
	// A square of the world's side covers it all; a larger distance would
	// only overflow the square's arithmetic.
	distance = std::min(distance, c_num_tiles / 2);
	// With a definite shape, mask 4 on its own would reject shapes outside classes 12 and 13, so
	// it is dropped and the shape alone decides. Shape 0 does not trigger this, nor does 4
	// combined with other bits.
	if (mask == 4 && shape > 0) {
		mask = 0;
	}
	// The centre tile plus the distance on both sides: distance 24 gives a side of 49. The cap
	// keeps the square from covering a tile twice once it spans the world.
	const int side = std::min(2 * distance + 1, c_num_tiles);
	// The corner is wrapped, so a search near tile 0 starts at the far edge of the world and runs
	// on over the seam.
	const Tile_rect square{wrap_tile(x - distance), wrap_tile(y - distance), side, side};
	for_each_chunk_in(*map, square, [&](World_chunk& chunk, const Tile_rect& part) {
		chunk.walk_objects([&](Game_object* obj) {
			// The object's own tile, not its footprint, must lie in the square.
			if (obj->get_tx() < part.x || obj->get_tx() >= part.x + part.w || obj->get_ty() < part.y ||
			    obj->get_ty() >= part.y + part.h) {
				return;
			}
			if (!passes_filters(obj, shape, mask, quality, frame, exclude)) {
				return;
			}
			// The actor and egg searches rely on this null test: an object that passes the filters
			// but is of another class is left out and not counted.
			if (T* found = convert(obj)) {
				vec.push_back(found);
			}
		});
	});
	return static_cast<int>(vec.size() - before);
}
} // namespace

int Game_object::collect_nearby(Game_object_vector& vec, int x, int y, int shape, int distance, int mask,
                                int quality, int frame, bool exclude) {
	return collect(vec, x, y, shape, distance, mask, quality, frame, exclude, [](Game_object* obj) { return obj; });
}

int Game_object::collect_nearby_actors(Actor_vector& vec, int x, int y, int shape, int distance, int mask,
                                       int quality, int frame, bool exclude) {
	return collect(vec, x, y, shape, distance, mask, quality, frame, exclude,
	               [](Game_object* obj) { return obj->to_actor(); });
}

int Game_object::collect_nearby_eggs(Egg_vector& vec, int x, int y, int shape, int distance, int mask,
                                     int quality, int frame, bool exclude) {
	return collect(vec, x, y, shape, distance, mask, quality, frame, exclude,
	               [](Game_object* obj) { return obj->to_egg(); });
}

int Game_object::search_nearby_at(Game_object_vector& vec, const Tile_pos& pos, int shape, int distance, int mask,
                                  int quality, int frame, bool exclude) {
	return collect_nearby(vec, pos.x, pos.y, shape, distance, mask, quality, frame, exclude);
}

// Hands its map to collect, so the current map is not consulted; objects with flag 11 are kept, as
// exclude is false.
int search_map_at(World_map& map, Game_object_vector& vec, const Tile_pos& pos, int shape, int distance, int mask,
                  int quality, int frame) {
	return collect(
	    vec, pos.x, pos.y, shape, distance, mask, quality, frame, false, [](Game_object* obj) { return obj; }, &map);
}

int Game_object::search_nearby_actors_at(Actor_vector& vec, const Tile_pos& pos, int shape, int distance, int mask) {
	// Adding 8 means an object with flag 4 is not returned. It also turns a plain mask of 4 into
	// 12, so the reset in collect for mask 4 does not apply here.
	return collect_nearby_actors(vec, pos.x, pos.y, shape, distance, mask | 8);
}

int Game_object::search_nearby_eggs_at(Egg_vector& vec, const Tile_pos& pos, int shape, int distance, int quality,
                                       int frame) {
	// Without bit 16 the filter would drop shape class 7. Bits 32 and 128 are not given, so
	// objects with flag 0 and transparent shapes stay out.
	return collect_nearby_eggs(vec, pos.x, pos.y, shape, distance, 16, quality, frame);
}

int Game_object::search_nearby(Game_object_vector& vec, int shape, int distance, int mask, int quality,
                               int frame) const {
	return search_nearby_at(vec, get_tile_pos(), shape, distance, mask, quality, frame);
}

int Game_object::search_nearby_actors(Actor_vector& vec, int shape, int distance, int mask) const {
	return search_nearby_actors_at(vec, get_tile_pos(), shape, distance, mask);
}

int Game_object::search_nearby_eggs(Egg_vector& vec, int shape, int distance, int quality, int frame) const {
	return search_nearby_eggs_at(vec, get_tile_pos(), shape, distance, quality, frame);
}

// Runs one search per shape and keeps the nearest object over them all; null if nothing was found.
// On equal distances the first one found stays, so shapes earlier in the list win ties.
Game_object* Game_object::nearest_of_shapes_at(const Tile_pos& pos, const std::vector<int>& shapes, int distance) {
	Game_object* best = nullptr;
	int best_distance = 10000;
	Game_object_vector found;
	for (int shape : shapes) {
		// collect_nearby appends, so without this the objects of earlier shapes would be measured
		// again.
		found.clear();
		collect_nearby(found, pos.x, pos.y, shape, distance, nearest_mask);
		for (Game_object* obj : found) {
			const int d = obj->get_tile_pos().distance(pos);
			if (d < best_distance) {
				best = obj;
				best_distance = d;
			}
		}
	}
	return best;
}

// Unlike nearest_of_shapes_at, it leaves the candidates in vec, nearest first. The vector is not
// cleared: objects already in it are sorted along and may be the one returned, and a shape listed
// twice adds its objects twice.
Game_object* Game_object::nearest_of_shapes(Game_object_vector& vec, const std::vector<int>& shapes,
                                            int distance) const {
	const Tile_pos here = get_tile_pos();
	for (int shape : shapes) {
		collect_nearby(vec, here.x, here.y, shape, distance, nearest_mask);
	}
	if (vec.empty()) {
		return nullptr;
	}
	if (vec.size() > 1) {
		// std::sort is not stable, so objects at the same distance end up in no set order.
		std::sort(vec.begin(), vec.end(), [&here](const Game_object* a, const Game_object* b) {
			return a->get_tile_pos().distance(here) < b->get_tile_pos().distance(here);
		});
	}
	return vec.front();
}
