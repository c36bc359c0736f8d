/*
 * Tells from an actor's shape info and NPC number whether it is a special sleeper, and limits that
 * answer to Black Gate.
 */
#include "actors/actor.h"
#include "gamemgr/game.h"
#include "shapes/shapeinf/shape_info.h"

bool is_special_sleeper(const Actor* actor) {
	if (actor == nullptr) {
		return false;
	}
	constexpr int creature_flag = 7;
	const int num = actor->get_npc_num();
	return actor->get_info().has_actor_flag(creature_flag) || num == 141 || num == 150;
}

bool special_sleeper_in_black_gate(const Actor* actor) {
	return game_type == BLACK_GATE && is_special_sleeper(actor);
}
