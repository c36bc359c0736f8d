#include "schedules/clear_targets.h"

#include "actors/actor.h"
#include "game/gamewin.h"

#include <vector>

namespace {
// Creatures that are not numbered can only fight what is near them.
constexpr int creature_reach = 40;

void clear_targets(Game_object* obj, bool only_blind) {
	Game_window* gwin = Game_window::get_instance();
	if (obj == nullptr || gwin == nullptr) {
		return;
	}
	std::vector<Actor*> actors;
	for (int num = 0; num < gwin->get_num_npcs(); num++) {
		if (Actor* npc = gwin->npc_by_number(num)) {
			actors.push_back(npc);
		}
	}
	if (Actor* avatar = gwin->get_main_actor()) {
		actors.push_back(avatar);
	}
	if (obj->get_chunk() != nullptr) {
		Actor_vector nearby;
		obj->search_nearby_actors(nearby, c_any_shapenum, creature_reach);
		actors.insert(actors.end(), nearby.begin(), nearby.end());
	}
	for (Actor* actor : actors) {
		if (actor->get_target() == obj && !(only_blind && actor->sees_invisible())) {
			actor->set_target(nullptr);
		}
	}
}
} // namespace

void clear_targets_on(Game_object* obj) {
	clear_targets(obj, false);
}

void clear_targets_on_invisible(Game_object* obj) {
	clear_targets(obj, true);
}
