#include "actors/clear_hit.h"

#include "actors/actor.h"

Clear_hit::Clear_hit(Actor& a) : actor(a.shared_from_this()) {}

void Clear_hit::on_timer(uint64_t, uintptr_t) {
	const Game_object_shared held = actor.lock();
	if (Actor* npc = held != nullptr ? held->to_actor() : nullptr) {
		npc->set_hit(false);
		npc->add_dirty_area();
	}
}
