/*
 * Takes the hit mark off an actor and repaints it.
 */
#include "actors/clear_hit.h"

#include "actors/actor.h"

void Clear_hit::clear_mark(Actor& actor) {
	actor.set_hit(false);
	actor.add_dirty_area();
}
