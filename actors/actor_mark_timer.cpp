/*
 * Keeps only a weak reference, so clear_mark runs just when the actor still exists at firing time.
 */
#include "actors/actor_mark_timer.h"

#include "actors/actor.h"

Actor_mark_timer::Actor_mark_timer(Actor& a) : actor(a.shared_from_this()) {}

void Actor_mark_timer::on_timer(uint64_t, uintptr_t) {
	const Game_object_shared held = actor.lock();
	if (Actor* npc = held != nullptr ? held->to_actor() : nullptr) {
		clear_mark(*npc);
	}
}
