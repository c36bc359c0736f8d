/*
 * Makes actors give up an object as their target, either whoever has it or just those who cannot
 * see invisible beings. Both public functions share one helper, which applies the same test to the
 * numbered NPCs, the Avatar, the live monsters and the actors nearby.
 */
#include "schedules/clear_targets.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "game/gamewin.h"

namespace {
// Creatures that are neither numbered nor listed can only fight what is
// near them.
constexpr int creature_reach = 40;

void clear_targets(const Game_object* obj, bool only_blind) {
	if (obj == nullptr) {
		return;
	}
	// The groups below may overlap; a second visit does nothing, as the target is already cleared.
	const auto drop = [obj, only_blind](Actor* actor) {
		if (actor != nullptr && actor->get_target() == obj && !(only_blind && actor->sees_invisible())) {
			actor->set_target(nullptr);
		}
	};
	if (const Game_window* gwin = Game_window::get_instance()) {
		for (int num = 0; num < gwin->get_num_npcs(); num++) {
			drop(gwin->npc_by_number(num));
		}
		Actor* avatar = gwin->get_main_actor();
		if (avatar != nullptr && gwin->npc_by_number(0) != avatar) {
			drop(avatar);
		}
	}
	for (Monster_actor* m = Monster_actor::first_live_monster(); m != nullptr; m = m->next_live_monster()) {
		drop(m);
	}
	// The search by distance is skipped for an object that is in no chunk.
	if (obj->get_chunk() != nullptr) {
		Actor_vector nearby;
		obj->search_nearby_actors(nearby, c_any_shapenum, creature_reach);
		for (Actor* actor : nearby) {
			drop(actor);
		}
	}
}
} // namespace

void clear_targets_on(const Game_object* obj) {
	clear_targets(obj, false);
}

void clear_targets_on_invisible(const Game_object* obj) {
	clear_targets(obj, true);
}
