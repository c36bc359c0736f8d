#include "actors/clear_casting.h"

#include "actors/actor.h"

Clear_casting::Clear_casting(Actor& a) : actor(a.shared_from_this()) {}

void Clear_casting::on_timer(uint64_t, uintptr_t) {
	const Game_object_shared held = actor.lock();
	if (Actor* npc = held != nullptr ? held->to_actor() : nullptr) {
		// The hand shows the weapon again: both areas are repainted.
		npc->add_dirty_area();
		npc->set_casting_mode(0);
		npc->add_dirty_area();
	}
}
