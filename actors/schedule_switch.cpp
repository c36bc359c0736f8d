/*
 * Ends an actor's running schedule and starts another, at once or after a walk to a new place. A
 * switch first passes the refusal test, then lets the old schedule end, readies the hands, builds
 * the new object and either sets it working or tells it that it is dormant. A distant destination
 * puts a walking schedule in between, with the wanted type and place kept in next_schedule and
 * next_schedule_loc. Schedules can ask for further switches from inside these calls, so an ending
 * flag and a nesting count on the actor bound the recursion.
 */
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "schedules/activity_schedules.h"
#include "schedules/combat_schedule.h"
#include "schedules/loiter_schedule.h"
#include "schedules/schedule.h"
#include "schedules/scripted_schedule.h"
#include "schedules/walk_to_schedule.h"
#include "world/world_map.h"

#include <iostream>
#include <memory>

namespace {
// What the actor's hands get before a new schedule starts.
enum class Hands { as_they_are, stow, arm };

Hands hands_for(const Actor& actor, int type) {
	switch (type) {
	case 1: case 2: case 9: case 28: case 29:
		return Hands::arm;
	case 4: case 5: case 7: case 16: case 20: case 22: case 23: case 25: case 26: case 30:
		return Hands::stow;
	case Actor::sleep_schedule:
		// The party sleeps with its weapons at hand.
		return actor.get_npc_num() != 0 && !actor.get_flag(Ireg_game_object::in_party) ? Hands::stow
		                                                                                 : Hands::as_they_are;
	default:
		return Hands::as_they_are;
	}
}

// The schedule object of a number; null for the numbers without a class. A
// scripted number whose class is missing becomes plain loitering.
Schedule* make_schedule(Actor* actor, int& type) {
	// The type comes by reference because the fallback for scripted numbers rewrites it, and
	// change_schedule stores the rewritten number.
	switch (type) {
	// The type handed over here is still the one being left, since change_schedule stores the new
	// one after construction.
	case Actor::combat_schedule: return new Combat_schedule(actor, actor->get_schedule_type());
	case 1: return Pace_schedule::create_horizontal(actor);
	case 2: return Pace_schedule::create_vertical(actor);
	case 3: return new Talk_schedule(actor);
	case 4: return new Dance_schedule(actor);
	case 5: return new Eat_schedule(actor);
	case 6: return new Farmer_schedule(actor);
	case 7: return new Loiter_schedule(actor, 3);
	case 8: return new Miner_schedule(actor);
	case 9: return new Hound_schedule(actor);
	case Actor::loiter_schedule: return new Loiter_schedule(actor, 12);
	case 12: return new Wander_schedule(actor);
	case 13: return new Forge_schedule(actor);
	case Actor::sleep_schedule: return new Sleep_schedule(actor);
	case Actor::wait_schedule: return new Wait_schedule(actor);
	case 16: return new Sit_schedule(actor, nullptr);
	case 17: return new Graze_schedule(actor);
	case 18: return new Bake_schedule(actor);
	case 19: return new Sew_schedule(actor);
	case 20: return new Shy_schedule(actor);
	case 21: return new Lab_schedule(actor);
	case 22: return new Thief_schedule(actor);
	case 23: return new Waiter_schedule(actor);
	case 25: return new Kid_games_schedule(actor);
	case 26: return new Eat_at_inn_schedule(actor);
	case 27: return new Duel_schedule(actor);
	case 28: return new Preach_schedule(actor);
	case 29: return new Patrol_schedule(actor);
	case 30: return new Desk_schedule(actor);
	case Actor::follow_avatar_schedule: return new Follow_avatar_schedule(actor);
	case Actor::walk_to_schedule:
		// Only the walk to a new place makes one, with the place to go to.
		std::cerr << "Attempted to set a \"walk to schedule\" activity for NPC " << actor->get_npc_num()
		          << std::endl;
		return nullptr;
	case 34: return new Arrest_avatar_schedule(actor);
	default:
		// The street errands (33) only ready-made.
		if (type >= 128) {
			auto scripted = std::make_unique<Scripted_schedule>(actor, type);
			if (scripted->is_bound()) {
				return scripted.release();
			}
			// An unbound 130, for example, leaves the actor recorded as loitering, so a later
			// restart does not look for the class again.
			type = Actor::loiter_schedule;
			return new Loiter_schedule(actor, 12);
		}
		return nullptr;
	}
}

bool superchunk_loaded(const World_map* map, int cx, int cy) {
	// The range test must come before superchunk_of. A null map or an outside chunk counts as not
	// loaded.
	return map != nullptr && cx >= 0 && cy >= 0 && cx < c_num_chunks && cy < c_num_chunks &&
	       map->is_superchunk_read(World_map::superchunk_of(cx, cy));
}

int current_map_number() {
	const Game_window* gwin = Game_window::get_instance();
	const World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	return map != nullptr ? map->get_num() : 0;
}

const World_map* schedule_switch_current_map() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_map() : nullptr;
}
} // namespace

bool Actor::schedule_switch_refused(int new_schedule_type) const {
	if (schedule_ending) {
		std::cerr << "NPC " << get_npc_num() << " asked for schedule " << new_schedule_type
		          << " while its schedule was ending: refused" << std::endl;
		return true;
	}
	if (schedule_switches >= most_nested_schedule_switches) {
		std::cerr << "NPC " << get_npc_num() << " asked for schedule " << new_schedule_type << " within "
		          << most_nested_schedule_switches << " nested schedule switches: refused" << std::endl;
		return true;
	}
	return false;
}

// The flag makes schedule_switch_refused turn down requests that come from inside ending();
// granting one would replace the schedule object while its own method is running.
void Actor::end_schedule(int new_schedule_type) {
	if (!schedule) {
		return;
	}
	schedule_ending = true;
	schedule->ending(new_schedule_type);
	schedule_ending = false;
}

void Actor::change_schedule(int new_schedule_type, std::unique_ptr<Schedule>* holder) {
	if (schedule_switch_refused(new_schedule_type)) {
		return;
	}
	// The actor stays while its schedule's usecode runs, whatever that does.
	const Game_object_shared keep = weak_from_this().lock();
	++schedule_switches;
	// The destructor lowers the count on leaving the function by whatever path. It is declared
	// after keep and so destroyed before it, while the actor that owns the counter still exists.
	struct Switch_count {
		int8_t& count;
		~Switch_count() { --count; }
	} counted{schedule_switches};
	// A walk that usecode set going outlives the NPC's change of activity.
	If_else_path_actor_action* scripted_walk = action ? action->as_if_else_path() : nullptr;
	// An unfinished scripted walk keeps its action and frame time; any other action is stopped and
	// dropped, so that it does not run on under the new schedule.
	if (scripted_walk == nullptr || scripted_walk->is_done()) {
		if (action) {
			action->stop(this);
			add_dirty_area();
		}
		frame_time = 0;
		assign_action(nullptr);
	}
	end_schedule(new_schedule_type);
	// A ready-made schedule is moved out of the holder, which is left empty, and the hands stay as
	// they are. Otherwise the hands are readied before the constructor runs.
	if (holder != nullptr && *holder) {
		schedule = std::move(*holder);
	} else {
		schedule.reset();
		switch (hands_for(*this, new_schedule_type)) {
		case Hands::stow:
			stow_hand_items();
			break;
		case Hands::arm:
			equip_best_weapon();
			break;
		case Hands::as_they_are:
			break;
		}
		schedule.reset(make_schedule(this, new_schedule_type));
	}
	// Stored after make_schedule, which may have changed the number. A type without a class is
	// recorded too, with a null schedule.
	schedule_type = static_cast<uint8_t>(new_schedule_type);
	next_schedule_loc = Tile_pos(0, 0, 0);
	// 255 means that no schedule is waiting for a walk to finish; resume_schedule tests for it.
	next_schedule = 255;
	const bool loaded = get_chunk() != nullptr && superchunk_loaded(schedule_switch_current_map(), chunk_x(), chunk_y());
	dormant = !loaded;
	if (schedule) {
		if (loaded) {
			// The nesting count is still raised here, so switches that now_what asks for are
			// counted as nested.
			schedule->now_what();
		} else {
			schedule->im_dormant();
		}
	}
}

void Actor::set_schedule_and_place(int new_schedule_type, const Tile_pos& dest, int delay) {
	// A repeated request for the running type within 16 tiles changes nothing if the schedule
	// wants to keep working.
	if (schedule && new_schedule_type == schedule_type && schedule->keeps_working() && distance_to_tile(dest) <= 16) {
		return;
	}
	// Tested here as well as in change_schedule, so that a refused request leaves the present
	// action and place untouched.
	if (schedule_switch_refused(new_schedule_type)) {
		return;
	}
	if (action) {
		action->stop(this);
		add_dirty_area();
	}
	frame_time = 0;
	end_schedule(new_schedule_type);
	schedule_loc = dest;
	const World_map* map = schedule_switch_current_map();
	const bool other_map = get_chunk() != nullptr && map_number() != current_map_number();
	const bool neither_loaded = !superchunk_loaded(map, chunk_x(), chunk_y()) &&
	                            !superchunk_loaded(map, dest.x / c_tiles_per_chunk, dest.y / c_tiles_per_chunk);
	// A walk is made only for a distance above 12 tiles, on the current map, with at least one end
	// in a loaded superchunk. At 12 tiles the new schedule starts directly.
	if (distance_to_tile(dest) <= 12 || other_map || neither_loaded) {
		// An NPC out of the world stays out of it.
		if (neither_loaded && !other_map && get_chunk() != nullptr) {
			move(dest.x, dest.y, dest.z);
			// Keeps the bits worth 16 and 32 of the frame and clears the rest: 35 becomes 32.
			change_frame(get_framenum() & 48);
		}
		// From resume_schedule, dest refers to the actor's own next_schedule_loc, which
		// change_schedule zeroes; dest must not be read after this call.
		change_schedule(new_schedule_type);
		return;
	}
	if (schedule_type == walk_to_schedule) {
		assign_action(nullptr);
	}
	next_schedule_loc = dest;
	next_schedule = static_cast<uint8_t>(new_schedule_type);
	schedule_type = walk_to_schedule;
	// Built here because make_schedule returns null for this number. The type stays
	// walk_to_schedule during the walk, and next_schedule remembers what follows.
	schedule = std::make_unique<Walk_to_schedule>(this, dest, next_schedule, delay);
	dormant = false;
	schedule->now_what();
}

void Actor::resume_schedule() {
	if (get_chunk() == nullptr || get_flag(in_party)) {
		return;
	}
	// An interrupted walk is planned afresh from where the actor now stands, toward the place it
	// was heading for.
	if (next_schedule != 255 && schedule_type == walk_to_schedule) {
		set_schedule_and_place(next_schedule, next_schedule_loc, -1);
		return;
	}
	restarted_schedule = schedule_type;
	schedule_loc = next_schedule_loc;
	change_schedule(schedule_type);
}

void Actor::restart_schedule() {
	// A walk cannot be restarted by number: change_schedule would forget its destination and end
	// up with a null schedule.
	if (schedule_type != walk_to_schedule) {
		change_schedule(schedule_type);
	}
}
