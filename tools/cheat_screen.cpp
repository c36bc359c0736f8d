#include "tools/cheat_screen.h"

#include "actors/actor.h"

Actor* CheatScreen::get_grabbed_actor() const {
	const Game_object_shared held = grabbed.lock();
	return held ? held->to_actor() : nullptr;
}

void CheatScreen::set_grabbed_actor(Actor* actor) {
	grabbed = actor != nullptr ? actor->weak_from_this() : Game_object_weak();
}
