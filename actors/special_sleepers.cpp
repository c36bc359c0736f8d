#include "actors/special_sleepers.h"

#include "actors/actor.h"
#include "gamemgr/game.h"
#include "shapes/shapeinf/shape_info.h"

namespace {
constexpr int creature_flag = 7;
constexpr int sleeper_npc_1 = 141;
constexpr int sleeper_npc_2 = 150;
} // namespace

bool Actor::is_special_sleeper() const {
	return get_info().has_actor_flag(creature_flag) || npc_number == sleeper_npc_1 || npc_number == sleeper_npc_2;
}

bool special_sleeper_in_black_gate(const Actor* actor) {
	return actor != nullptr && game_type == BLACK_GATE && actor->is_special_sleeper();
}
