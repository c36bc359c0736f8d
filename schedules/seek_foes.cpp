// The look-out for foes that guards and watchful NPCs keep.
#include "actors/actor.h"
#include "actors/pathfinder_clients.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "schedules/schedule.h"

namespace {
constexpr int look_out_distance = 20;
constexpr int look_out_mask = 40;
} // namespace

bool Schedule::seek_foes() {
	Actor* actor = npc;
	if (actor == nullptr) {
		return false;
	}
	Actor_vector near;
	actor->search_nearby_actors(near, c_any_shapenum, look_out_distance, look_out_mask);
	const int own = actor->effective_alignment();
	const bool sees_hidden = actor->sees_invisible();
	for (Actor* other : near) {
		if (other == actor || other->get_flag(Ireg_game_object::dead) || other->get_flag(Ireg_game_object::asleep)) {
			continue;
		}
		if (other->get_flag(Ireg_game_object::invisible) && !sees_hidden) {
			continue;
		}
		if (!clear_line_between(actor, other) || !alignments_opposed(own, other->effective_alignment())) {
			continue;
		}
		// The fight replaces this schedule: nothing of it is touched after.
		Game_object_shared hold = other->shared_from_this();
		actor->change_schedule(Actor::combat_schedule);
		actor->set_attack_target(other, false);
		return true;
	}
	return false;
}
