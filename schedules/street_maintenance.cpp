/*
 * Sends an NPC near the view on a short errand to a street object suited to the hour, then back to
 * its usual activity. Schedule::try_street_maintenance applies a waiting time, picks the shapes
 * for the hour, searches around the NPC and, on finding a reachable object, swaps in a
 * Street_maintenance_schedule. That schedule's now_what first hands over the walk, then tends the
 * object, then returns the NPC to its daily list.
 */
#include "schedules/street_maintenance.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/game_object.h"
#include "world/game_clock.h"

#include <array>

namespace {
constexpr int lamp_unlit = 997;
constexpr int lamp_lit_day = 336;
constexpr int lamp_lit_night = 338;

int game_hour() {
	Game_window* gwin = Game_window::get_instance();
	const Game_clock* clock = gwin != nullptr ? gwin->get_clock() : nullptr;
	return clock != nullptr ? clock->get_hour() : 0;
}

bool in_black_gate() {
	return game_type == BLACK_GATE;
}
} // namespace

std::vector<int> Street_maintenance_schedule::shapes_for_hour(int hour, bool black_gate) {
	if (hour >= 9 && hour <= 17) {
		return {290, 291, 338, 997, 526};
	}
	if (hour >= 6 && hour <= 8) {
		return {};
	}
	return black_gate ? std::vector<int>{322, 372, 336, 997, 889} : std::vector<int>{290, 291, 336, 997, 889};
}

// Frames split shapes 290 and 291 by time of day: at hour 12 frame 2 is tended and frame 5
// skipped, at hour 20 the reverse.
bool Street_maintenance_schedule::skipped(int shape, int frame, int hour, bool black_gate) {
	if (black_gate) {
		return false;
	}
	if (shape == 290 || shape == 291) {
		const bool day = hour >= 9 && hour <= 17;
		return day ? frame >= 4 : frame < 4;
	}
	if (shape == 526 || shape == 889) {
		return frame == 0 || frame == 1 || frame == 4 || frame == 5;
	}
	return false;
}

bool Schedule::try_street_maintenance() {
	const uint64_t now = Ticks::now_ms();
	if (now < static_cast<uint64_t>(static_cast<uint32_t>(street_maintenance_time)) || !npc->is_intelligent()) {
		return false;
	}
	// Set before the remaining checks, so an attempt that finds nothing still has to wait. The
	// wait is 30 seconds plus 5 for each failed path counted so far: two failures make 40 seconds.
	street_maintenance_time = static_cast<int32_t>(now + static_cast<uint64_t>(street_maintenance_failures) * 5000 + 30000);
	const int hour = game_hour();
	const bool bg = in_black_gate();
	const std::vector<int> shapes = Street_maintenance_schedule::shapes_for_hour(hour, bg);
	if (shapes.empty()) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return false;
	}
	// The view grown by a quarter of its width in tiles on every side.
	const int quarter = (gwin->get_game_width() + 7) / 32;
	const int vx = wrap_tile(gwin->get_scrolltx() - quarter);
	const int vy = wrap_tile(gwin->get_scrollty() - quarter);
	const int vw = (gwin->get_game_width() + 7) / 8 + 2 * quarter;
	const int vh = (gwin->get_game_height() + 7) / 8 + 2 * quarter;
	const Tile_pos here = npc->get_tile_pos();
	// Wrapping the difference lets one comparison cover both edges: a tile just left of vx comes
	// out as a large number. A view 320 wide gives a quarter of 10 and a vw of 40 + 20 = 60.
	if (wrap_tile(here.x - vx) >= vw || wrap_tile(here.y - vy) >= vh) {
		return false;
	}
	for (const int shape : shapes) {
		Game_object_vector found;
		npc->search_nearby(found, shape, 20, 0);
		for (Game_object* obj : found) {
			if (Street_maintenance_schedule::skipped(shape, obj->get_framenum(), hour, bg)) {
				continue;
			}
			Approach_object_pathfinder_client client(npc, obj, 1);
			Path_walking_actor_action* walk = Path_walking_actor_action::make_path(here, obj->get_tile_pos(), client);
			if (walk == nullptr) {
				++street_maintenance_failures;
				continue;
			}
			// Built while the old schedule is still in place, because the constructor reads its
			// start position as the errand's home.
			std::unique_ptr<Schedule> errand = std::make_unique<Street_maintenance_schedule>(npc, walk, obj);
			npc->change_schedule(33, &errand); // deletes this schedule
			return true;
		}
	}
	return false;
}

Street_maintenance_schedule::Street_maintenance_schedule(Actor* n, Actor_action* p, Game_object* o)
    : Schedule(n), obj(o->weak_from_this()), shape(o->get_shapenum()), frame(o->get_framenum()), path(p),
      home(n->get_schedule() != nullptr ? n->get_schedule()->get_start_pos() : n->get_tile_pos()) {}

Street_maintenance_schedule::~Street_maintenance_schedule() = default;

void Street_maintenance_schedule::now_what() {
	// Releasing the path leaves it null, so the next call goes on to the tending.
	if (path) {
		npc->assign_action(path.release());
		npc->begin_stepping(standard_delay(), 0);
		return;
	}
	const Game_object_shared target = obj.lock();
	// The errand is off if the object is gone, out of reach or changed by someone else; a shape of
	// 0 means it has been tended already.
	if (shape != 0 && target && npc->distance_to(*target) <= 2 && target->get_shapenum() == shape &&
	    target->get_framenum() == frame) {
		const int f = standing_frame_for(npc->direction_to(*target));
		const int8_t turn[2] = {static_cast<int8_t>(f), static_cast<int8_t>(f + 3)};
		Actor_action* work = nullptr;
		if (shape == lamp_unlit) {
			const int hour = game_hour();
			// A lamp changed by day becomes 336, found only in the night list, and by night 338,
			// found only in the day list, so it is not picked again at once.
			work = new Change_actor_action(target.get(), hour >= 6 && hour <= 17 ? lamp_lit_day : lamp_lit_night,
			                               frame, 30 + Random::below(27));
		} else {
			work = new Activate_actor_action(target.get());
		}
		npc->assign_action(new Sequence_actor_action(new Frames_actor_action(turn, 2, 200),
		                                             new Face_pos_actor_action(target.get(), standard_delay()), work,
		                                             new Frames_actor_action(static_cast<int8_t>(f), 200)));
		npc->begin_stepping(standard_delay(), 0);
		if (npc->can_talk()) {
			switch (shape) {
			case 290:
			case 291:
				if (in_black_gate() || frame < 4) {
					npc->say_random_message(116, 118);
				} else {
					npc->say_random_message(113, 115);
				}
				break;
			case 322:
			case 372:
				npc->say_random_message(113, 115);
				break;
			case 336:
			case 889:
				npc->say_random_message(99, 102);
				break;
			case 338:
			case 526:
				npc->say_message(103);
				break;
			case lamp_unlit:
				npc->say_message(104);
				break;
			default:
				break;
			}
		}
		shape = 0;
		return;
	}
	// Done, or someone else tended it: back to the daily list, walking home.
	Actor* actor = npc;
	// Copied out first, since update_schedule may delete this object and its members with it.
	const int interrupted = get_prev_type();
	const Tile_pos back = home;
	actor->update_schedule(game_hour() / 3, 0, &back); // may delete this schedule
	if (actor->get_schedule_type() == 33) {
		actor->change_schedule(interrupted == 33 ? Actor::loiter_schedule : interrupted);
	}
}
