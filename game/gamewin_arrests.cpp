// Ending the arrests of the Avatar that usecode calls off.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "schedules/schedule.h"

#include <vector>

namespace {
// Returns each NPC on schedule 34 to its previous schedule type, or to loitering when it has none.
constexpr int arrest_avatar_schedule = 34;
} // namespace

void Game_window::stop_arrests() {
	std::vector<Actor*> arresting;
	for (const auto& npc : npcs) {
		if (npc && npc->get_schedule_type() == arrest_avatar_schedule) {
			arresting.push_back(npc.get());
		}
	}
	for (Actor* npc : arresting) {
		const Schedule* s = npc->get_schedule();
		const int before = s != nullptr ? s->get_prev_type() : -1;
		// A previous type of 34 also falls back to loitering, since restoring it would resume the
		// arrest.
		npc->change_schedule(before >= 0 && before != arrest_avatar_schedule ? before : Actor::loiter_schedule);
	}
}
