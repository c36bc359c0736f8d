#include "actors/clear_casting.h"

#include "actors/actor.h"

void Clear_casting::clear_mark(Actor& actor) {
	// The hand shows the weapon again: both areas are repainted.
	actor.add_dirty_area();
	actor.set_casting_mode(0);
	actor.add_dirty_area();
}
