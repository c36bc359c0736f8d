#include "usecode/barge_under.h"

#include "objs/barge_object.h"
#include "objs/game_object.h"
#include "usecode/ucinternal.h"

namespace {
// Barges reach at most this far west and north of their own tile, so a
// search of that radius finds every barge whose footprint can hold a tile.
constexpr int barge_search_distance = 32;
// Searches include barges and eggs only with this mask.
constexpr int mask_barges = 16;
} // namespace

Barge_object* find_barge_under(Game_object* obj) {
	if (obj == nullptr) {
		return nullptr;
	}
	if (Barge_object* barge = obj->to_barge()) {
		return barge;
	}
	Game_object* top = obj->get_top_owner();
	if (top == nullptr || top->get_chunk() == nullptr) {
		return nullptr;
	}
	const Tile_pos pos = top->get_tile_pos();
	Game_object_vector found;
	Game_object::search_nearby_at(found, pos, c_any_shapenum, barge_search_distance, mask_barges);
	sort_in_position_order(found);
	// Decks stack (a ship's hull and its upper deck): the highest barge not
	// above the object, or when all are above it, the first.
	Barge_object* best = nullptr;
	for (Game_object* each : found) {
		Barge_object* barge = each->to_barge();
		if (barge == nullptr || barge == top || !barge->ground_rect().has_world_point(pos.x, pos.y)) {
			continue;
		}
		if (best == nullptr) {
			best = barge;
			continue;
		}
		const bool best_above = best->get_lift() > pos.z;
		const bool this_above = barge->get_lift() > pos.z;
		if ((best_above && !this_above) || (!best_above && !this_above && barge->get_lift() > best->get_lift())) {
			best = barge;
		}
	}
	return best;
}
