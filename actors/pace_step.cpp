// The pacing step shared by the pacing schedule and the patrol.
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"

namespace {
// The one-tile step of each 8-way direction (y grows to the south).
constexpr int step_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int step_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int pace_x_type = 1;
constexpr int pace_y_type = 2;
} // namespace

void Actor::pace_step(Actor* actor, bool which, int& phase, Tile_pos& blocked, int delay) {
	const int f = actor->get_facing_dir() & 7;
	switch (phase) {
	case 1: {
		const bool across = which ? (f == 0 || f == 4) : (f == 2 || f == 6);
		if (across) {
			phase = 4;
		} else if (blocked.x == -1) {
			const Tile_pos here = actor->get_tile_pos();
			const Tile_pos next(wrap_tile(here.x + step_dx[f]), wrap_tile(here.y + step_dy[f]), here.z);
			// A blocked step notes the tile through the schedule's own field.
			actor->step(next, next_walk_frame(*actor, f), false);
		} else {
			Game_object* in_way = find_object_in_direction(actor, f);
			auto* other = dynamic_cast<Actor*>(in_way);
			const int own = actor->get_schedule_type();
			if (other != nullptr && actor->can_talk() && own != pace_x_type && own != pace_y_type) {
				// Someone in the way is asked to make room; the obstacle
				// stays noted until the way is free.
				actor->say_random_message(0, 2);
				const bool moved = other->step_aside(actor, f);
				const int wait = moved ? 3 * delay : delay;
				actor->begin_stepping(wait, wait);
				return;
			}
			blocked = Tile_pos(-1, -1, -1);
			phase = 2;
		}
		actor->begin_stepping(delay, delay);
		return;
	}
	case 2:
		phase = 3;
		actor->change_frame(standing_frame_for(f));
		break;
	case 3:
	case 4:
		++phase;
		actor->change_frame(standing_frame_for((f + 6) % 8));
		break;
	default:
		phase = 1;
		actor->set_walk_frame_index(0);
		break;
	}
	actor->begin_stepping(2 * delay, 2 * delay);
}
