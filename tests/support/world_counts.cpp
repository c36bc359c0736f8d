/*
 * Sums quantities per shape from one area search, then adds the contents of the containers found.
 */
#include "support/world_counts.h"

#include "objs/container_game_object.h"
#include "objs/game_object.h"

namespace test_support {
std::map<int, int> shape_totals_around(Game_object* centre, int radius) {
	std::map<int, int> counts;
	Game_object_vector found;
	centre->search_nearby(found, c_any_shapenum, radius, 0);
	for (Game_object* obj : found) {
		counts[obj->get_shapenum()] += obj->get_quantity();
		// An actor is counted itself, but what it carries is left out. A bag holding 5 coins adds
		// the bag's own quantity under its shape and 5 under the coins' shape.
		if (Container_game_object* c = obj->to_container(); c != nullptr && c->to_actor() == nullptr) {
			Game_object_vector inside;
			c->collect_contents(inside, c_any_shapenum, c_any_qual, c_any_framenum);
			for (Game_object* in : inside) {
				counts[in->get_shapenum()] += in->get_quantity();
			}
		}
	}
	return counts;
}
} // namespace test_support
