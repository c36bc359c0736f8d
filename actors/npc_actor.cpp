/*
 * Carries an NPC through the world: placing it, taking it out, choosing its schedule and giving it
 * turns from the timer queue. An NPC that gains a place starts dormant; mark_nearby wakes it,
 * queues its first turn and puts it under the proximity watch. Each turn in on_timer waits and
 * requeues, steps the current action or hands over to the schedule. update_schedule picks from the
 * list of entries that the setters edit, one period of 0 to 7 at a time.
 */
#include "actors/npc_actor.h"

#include "game/gamewin.h"
#include "objs/world_leave_watch.h"
#include "objs/chunks.h"
#include "schedules/schedule.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "world/timer_queue.h"

#include <algorithm>
#include <cstdlib>

Npc_actor::Npc_actor(const std::string& nm, int shapenum, int num, int uc) : Actor(nm, shapenum, num, uc) {}

Npc_actor::Npc_actor(int shapenum, int framenum) : Actor(shapenum, framenum) {}

Npc_actor::~Npc_actor() {
	// The watch's entry names the NPC: it must not outlive it.
	if (nearby) {
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->unwatch_npc_proximity(this);
		}
	}
	schedules.clear();
}

namespace {
// A distance along one axis of the world, the short way round.
int folded_distance(int a, int b) {
	// The remainder is made positive first. In a world of N tiles, a = 2 and b = N - 3 give d = 5;
	// swapped, d = N - 5, which the next line folds to 5 as well.
	const int d = ((a - b) % c_num_tiles + c_num_tiles) % c_num_tiles;
	return d >= c_num_tiles / 2 ? c_num_tiles - d : d;
}

int std_delay() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_std_delay() : 200;
}
} // namespace

void Npc_actor::move(int newtx, int newty, int newlift, int newmap) {
	constexpr int dead_body_reach = 256;
	const Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	// A dead NPC moves only to a spot within 256 tiles of the main actor on each axis and in lift;
	// farther off the call does nothing.
	if (get_flag(dead) && avatar != nullptr) {
		const Tile_pos at = avatar->get_tile_pos();
		if (folded_distance(newtx, at.x) > dead_body_reach || folded_distance(newty, at.y) > dead_body_reach ||
		    std::abs(newlift - at.z) > dead_body_reach) {
			return;
		}
	}
	// Read before the move, which changes it: only an NPC that had no chunk goes dormant, while
	// one already in the world keeps its state.
	const bool was_placed = get_chunk() != nullptr;
	const bool placed = move_as_object(newtx, newty, newlift, newmap);
	if (!was_placed && placed) {
		// Woken once it is painted.
		set_dormant(true);
	}
}

void Npc_actor::activate(int event) {
	if (!get_flag(dead) || cheat.map_edit_mode) {
		Actor::activate(event);
	}
}

void Npc_actor::remove_self(Game_object_shared* keep) {
	// A keeper means the NPC is only being handed over, so the leaving is told just for a removal
	// without one.
	if (keep == nullptr && (get_chunk() != nullptr || get_owner() != nullptr)) {
		// Its belongings go along, so only the NPC itself leaves here.
		tell_object_leaving(this);
	}
	assign_action(nullptr);
	Game_window* gwin = Game_window::get_instance();
	if (Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr) {
		// Every pending turn has to go, and one call may leave others; a failed remove ends the
		// loop too.
		while (in_queue() && queue->remove(this)) {
		}
	}
	if (gwin != nullptr) {
		gwin->unwatch_npc_proximity(this);
	}
	// Held meanwhile, and kept whole: the NPC takes its belongings along.
	Game_object_shared held;
	Container_game_object::remove_self(&held);
	if (keep != nullptr) {
		*keep = std::move(held);
	} else if (get_npc_num() > 0) {
		// NPC number 0 never gets its slot freed here.
		set_unused(true);
	}
}

// Finds the entry in force: the latest at or before the period, going back round the day. With
// entries at 2 and 6, period 1 gives gaps of 7 and 3, so the one at 6 holds.
const Schedule_entry* Npc_actor::schedule_entry_for_period(int period) const {
	if (get_party_index() >= 0 || get_flag(dead) || schedules.empty()) {
		return nullptr;
	}
	const Schedule_entry* best = nullptr;
	int best_gap = 8;
	for (const Schedule_entry& entry : schedules) {
		// Each side brought into 0 .. 7 first: any period counts, none overflows.
		const int gap = ((period % 8) - entry.time % 8 + 16) % 8;
		// The gap is at most 7, so the first entry always beats the starting 8; of two entries
		// with the same time the earlier in the list stays.
		if (gap < best_gap) {
			best_gap = gap;
			best = &entry;
		}
	}
	return best;
}

void Npc_actor::remove_schedule_at(int period) {
	const auto it = std::find_if(schedules.begin(), schedules.end(),
	                             [period](const Schedule_entry& e) { return e.time == period; });
	if (it != schedules.end()) {
		schedules.erase(it);
	}
}

// The reference points into schedules and lasts only until the list next grows or shrinks.
Schedule_entry& Npc_actor::entry_at(int period, int type) {
	for (Schedule_entry& entry : schedules) {
		if (entry.time == period) {
			return entry;
		}
	}
	Schedule_entry entry;
	entry.time = static_cast<uint8_t>(period);
	entry.type = static_cast<uint8_t>(type);
	schedules.push_back(entry);
	return schedules.back();
}

// Changes the type and keeps the place; periods outside 0 to 7 are ignored.
void Npc_actor::set_schedule_type_at(int period, int type) {
	if (period >= 0 && period < 8) {
		Schedule_entry& entry = entry_at(period, type);
		entry.set(entry.x, entry.y, entry.z, type, period);
	}
}

void Npc_actor::set_schedule_place_at(int period, const Tile_pos& place) {
	if (period >= 0 && period < 8) {
		// Type 0 is used only if the entry is new; an existing one keeps its own.
		Schedule_entry& entry = entry_at(period, 0);
		entry.set(place.x, place.y, place.z, entry.type, period);
	}
}

void Npc_actor::update_schedule(int period, int delay, const Tile_pos* dest) {
	const Schedule_entry* chosen = nullptr;
	if (get_party_index() < 0 && !get_flag(dead)) {
		// An exact entry for the period always starts its schedule, even if the same one is
		// running.
		for (const Schedule_entry& entry : schedules) {
			if (entry.time == period) {
				chosen = &entry;
				break;
			}
		}
	}
	if (chosen == nullptr) {
		chosen = schedule_entry_for_period(period);
		if (chosen == nullptr) {
			return;
		}
		const Tile_pos place(chosen->x, chosen->y, chosen->z);
		// A fallback entry merely continues an earlier period, so if its type and place already
		// apply, nothing is restarted.
		if ((chosen->type == get_schedule_type() || chosen->type == get_restarted_schedule()) &&
		    place == get_schedule_loc()) {
			set_restarted_schedule(-1);
			return;
		}
	}
	const Tile_pos place(chosen->x, chosen->y, chosen->z);
	const int type = chosen->type;
	set_restarted_schedule(-1);
	set_schedule_loc(place);
	// A given dest replaces only the place passed on here; the schedule location remains the
	// entry's.
	set_schedule_and_place(type, dest != nullptr ? *dest : place, delay);
}

void Npc_actor::on_timer(uint64_t now, uintptr_t) {
	delete_retired_actions();
	const bool member = get_flag(in_party);
	if (cheat.map_edit_mode && !member) {
		requeue_after(now, std_delay());
		return;
	}
	if (get_flag(paralyzed) || get_flag(dead) || property_value(health) <= 0) {
		requeue_after(now, std_delay());
		return;
	}
	// A sleeper on the sleep schedule goes on, as that schedule needs its turns.
	if (get_flag(asleep) && get_schedule_type() != sleep_schedule) {
		requeue_after(now, std_delay());
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (World_chunk* chunk = get_chunk(); chunk != nullptr && gwin != nullptr && chunk->get_map() != gwin->get_map()) {
		// No requeue on a foreign map: the NPC rests until mark_nearby wakes it.
		assign_action(nullptr);
		set_dormant(true);
		if (Schedule* s = get_schedule()) {
			s->im_dormant();
		}
		return;
	}
	if (get_info().has_actor_flag(7) && in_si_hostile_area() && get_party_index() < 0 && is_able_to_act()) {
		const int type = get_schedule_type();
		Schedule* s = get_schedule();
		if (s != nullptr && type != combat_schedule && type != sleep_schedule && type != wait_schedule &&
		    type != 29 && type != 34) {
			// Action and schedule are both fetched again below, so whatever this changes counts in
			// the same turn.
			s->seek_foes();
		}
	}
	if (get_action() != nullptr) {
		if (!member && gwin != nullptr) {
			// While time is stopped, actors outside the party sleep through exactly what remains
			// of it.
			if (const int stop = gwin->time_stop_remaining(); stop > 0) {
				requeue_after(now, stop);
				return;
			}
		}
		step_current_action(now);
		return;
	}
	set_frame_time(0);
	if (under_script_control() || !is_able_to_act()) {
		requeue_after(now, std_delay());
		return;
	}
	if (Schedule* s = get_schedule()) {
		if (is_dormant()) {
			s->im_dormant();
		} else {
			s->now_what();
		}
	}
}

void Npc_actor::mark_nearby() {
	const Game_window* gwin = Game_window::get_instance();
	// A follower walking in formation is left dormant.
	if (is_dormant() && get_schedule() != nullptr &&
	    !(get_schedule_type() == follow_avatar_schedule && gwin != nullptr && gwin->walk_in_formation())) {
		set_dormant(false);
		Game_window* win = Game_window::get_instance();
		if (Timer_queue* queue = win != nullptr ? win->get_tqueue() : nullptr) {
			// Old entries go first, so that waking leaves one pending turn, 500 after the queue's
			// present time.
			while (in_queue() && queue->remove(this)) {
			}
			queue->add(queue_now() + 500, this);
		}
	}
	// The mark keeps repeated painting from adding a second watch entry.
	if (!nearby) {
		if (Game_window* win = Game_window::get_instance()) {
			win->watch_npc_proximity(this);
		}
	}
}
