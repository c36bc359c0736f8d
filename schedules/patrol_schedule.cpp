// The guards' rounds from path marker to path marker.
#include "schedules/patrol_schedule.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "audio/audio.h"
#include "files/random.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/object_factory.h"
#include "shapes/shapeid.h"
#include "usecode/usecode_script.h"
#include "world/game_clock.h"

#include <array>
#include <climits>

int Patrol_schedule::max_pathnum = -1;

namespace {
constexpr int marker_search = 25;
constexpr int marker_mask = 16;
constexpr int hammer_search = 15;
constexpr int prop_search = 4;
constexpr int prop_reach = 3;
constexpr int seated_pose = 10;
constexpr int raised_pose = 11;
constexpr int hammer_sound = 45;
constexpr int sitter_usecode = 1583;
constexpr int sitter_identity = 31;
constexpr int wander_type = 11;
constexpr int patrol_type = 29;

// The commands a marker's quality holds in its low five bits.
enum Command {
	// The numbers 18, 19 and 26 to 31 have no command: they fall to the default of run_command,
	// and the guard goes on after two standard delays.
	cmd_restart = 1,
	cmd_pause = 2,
	cmd_sit = 3,
	cmd_gesture = 4,
	cmd_gesture_too = 5,
	cmd_wander = 6,
	cmd_look_right = 7,
	cmd_look_left = 8,
	cmd_pace_x = 9,
	cmd_pace_y = 10,
	cmd_maybe_reverse = 11,
	cmd_maybe_skip = 12,
	cmd_hammer = 13,
	cmd_street_work = 14,
	cmd_run_usecode = 15,
	cmd_raise_twice = 16,
	cmd_raise_once = 17,
	cmd_ready_weapon = 20,
	cmd_stow_hands = 21,
	cmd_swing = 22,
	cmd_swing_too = 23,
	cmd_sit_by_prop = 24,
	cmd_maybe_restart = 25
};

bool odd_draw() { return (Random::below(0x8000) & 1) != 0; }

Game_object* nearest_of(const Actor& actor, const Game_object_vector& found) {
	Game_object* best = nullptr;
	int best_distance = 1000;
	for (Game_object* obj : found) {
		const int d = actor.distance_to(*obj);
		if (d < best_distance) {
			best = obj;
			best_distance = d;
		}
	}
	return best;
}

bool same_tile(const Tile_pos& a, const Tile_pos& b) {
	return wrap_tile(a.x) == wrap_tile(b.x) && wrap_tile(a.y) == wrap_tile(b.y) && a.z == b.z;
}
} // namespace

Patrol_schedule::Patrol_schedule(Actor* n) : Schedule(n) {
	if (max_pathnum < 0) {
		max_pathnum = ShapeID(marker_shape, 0).count_frames() - 1;
	}
}

void Patrol_schedule::ending(int) {
	if (Game_object_shared h = hammer.lock()) {
		h->remove_self();
	}
}

Game_object* Patrol_schedule::cached_marker(int num) const {
	if (num < 0 || static_cast<size_t>(num) >= paths.size()) {
		return nullptr;
	}
	Game_object_shared m = paths[static_cast<size_t>(num)].lock();
	// An object can still be held by somebody and yet be off the map, so it counts only while it
	// has a chunk.
	return m != nullptr && m->get_chunk() != nullptr ? m.get() : nullptr;
}

Game_object* Patrol_schedule::find_marker(int num) {
	if (num < 0) {
		return nullptr;
	}
	if (Game_object* m = cached_marker(num)) {
		return m;
	}
	Game_object_vector found;
	// The frame is the path number, and any quality will do. A miss is stored as an empty pointer,
	// so the next call searches again.
	npc->search_nearby(found, marker_shape, marker_search, marker_mask, c_any_qual, num);
	Game_object* best = nearest_of(*npc, found);
	if (static_cast<size_t>(num) >= paths.size()) {
		paths.resize(static_cast<size_t>(num) + 1);
	}
	paths[static_cast<size_t>(num)] = best != nullptr ? best->weak_from_this() : Game_object_weak();
	return best;
}

// Steps the number, then turns at the ends: with max_pathnum 5, going from 4 to 5 sets dir to -1
// and the next call gives 4. The tests on dir leave a fresh start alone, where -1 goes to 0 with
// dir 1.
void Patrol_schedule::advance() {
	pathnum += dir;
	if (pathnum == 0 && dir == -1) {
		dir = 1;
	} else if (pathnum == max_pathnum && dir == 1) {
		dir = -1;
	}
}

void Patrol_schedule::now_what() {
	// Foes come before the state's own work, at each call while seek is set.
	if (seek && seek_foes()) {
		return; // the actor fights now; this schedule is gone
	}
	switch (state) {
	case looking:
		start_here();
		break;
	case to_next:
		next_marker();
		break;
	case at_marker:
		at_current_marker();
		break;
	case seated:
		while_seated();
		break;
	case getting_up:
		getting_up_step();
		break;
	case wandering:
		wander_step();
		break;
	case pacing:
		pace_step();
		break;
	case hammering:
		hammer_step();
		break;
	default:
		state = to_next;
		npc->begin_stepping(standard_delay(), standard_delay());
		break;
	}
}

void Patrol_schedule::start_here() {
	const int d = standard_delay();
	Game_object_vector found;
	npc->search_nearby(found, marker_shape, marker_search, marker_mask);
	if (!found.empty()) {
		state = to_next;
		next_marker();
		return;
	}
	if (game_type != SERPENT_ISLE) {
		seek = true;
		state = wandering;
		npc->begin_stepping(2 * d + Random::below(500), 0);
		return;
	}
	// Serpent Isle leaves the round when no marker is near. Hour 14 is period 4; an entry of
	// another type there is taken up, while no entry, or patrol again, gives schedule 11. Either
	// call may end this object, so nothing is touched after it.
	Actor* actor = npc;
	const Game_window* gwin = Game_window::get_instance();
	Game_clock* clock = gwin != nullptr ? const_cast<Game_window*>(gwin)->get_clock() : nullptr;
	const int period = clock != nullptr ? clock->get_hour() / 3 : 0;
	const Schedule_entry* entry = actor->schedule_entry_for_period(period);
	if (entry != nullptr && entry->type != patrol_type) {
		actor->update_schedule(period, -1, nullptr);
	} else {
		actor->change_schedule(wander_type);
	}
}

void Patrol_schedule::next_marker() {
	const int d = standard_delay();
	// With stay set the number does not move: the same marker's quality is read again and its
	// command repeated.
	if (stay) {
		state = at_marker;
		npc->begin_stepping(d, d);
		return;
	}
	advance();
	if (pathnum >= 0 && static_cast<size_t>(pathnum) >= paths.size()) {
		paths.resize(static_cast<size_t>(pathnum) + 1);
	}
	Game_object* marker = find_marker(pathnum);
	if (marker == nullptr) {
		// The end of the route: back the way it came.
		pathnum -= dir;
		// The step was undone before the turn: going up from 3 with no marker 4, pathnum is 3
		// again and the next call looks for 2.
		dir = -dir;
		npc->begin_stepping(d, d);
		return;
	}
	const Tile_pos here = npc->get_tile_pos();
	const Tile_pos there = marker->get_tile_pos();
	if (npc->walk_to_tile_by_path(here, there, d, 2 * d + Random::below(500), 0, 3)) {
		state = at_marker;
		return;
	}
	// The marker's own tile may be out of reach; a free tile within one of it still passes the
	// distance test of at_current_marker.
	const Tile_pos spot = World_chunk::find_free_spot(there, 1, npc->get_shapenum(), npc->get_framenum(), 1, -1, 0);
	if (spot.x != -1 && npc->walk_to_tile_by_path(here, spot, d, Random::below(1000), 0, 3)) {
		state = at_marker;
		return;
	}
	// The state stays to_next and pathnum has already moved on, so the next try goes for the
	// marker after this one.
	npc->begin_stepping(d, 2000);
}

void Patrol_schedule::at_current_marker() {
	const int d = standard_delay();
	Game_object* marker = cached_marker(pathnum);
	// A guard that did not get within one tile goes on to the next marker without running the
	// command; one told to stay is not measured.
	if (marker == nullptr || (!stay && npc->distance_to(*marker) > 1)) {
		state = to_next;
		npc->begin_stepping(d, d);
		return;
	}
	auto* script = new Usecode_script(npc);
	script->append_value(Usecode_script::frame_0);
	// The quality packs three things: the command in the low five bits, 0x20 for watching and 0x40
	// for staying. 0x62 pauses, watches and stays. The mask 0x5f leaves out the watch bit, so 0x40
	// and 0x60 both mean staying with no command, which holds only in Serpent Isle.
	const int q = marker->get_quality();
	seek = (q & 0x20) != 0;
	stay = (q & 0x40) != 0;
	int m = 2;
	if ((q & 0x5f) == 0x40) {
		if (game_type != SERPENT_ISLE) {
			stay = false;
		}
	} else if (!run_command(q & 31, marker, script, m)) {
		return;
	}
	script->queue_start(1);
	state = to_next;
	npc->begin_stepping(d, m * d);
}

// True leaves the script to the caller, which queues it and steps the guard m standard delays
// later, so m should cover what the script plays. False means the script is already queued or
// deleted and must not be touched.
bool Patrol_schedule::run_command(int command, Game_object* marker, Usecode_script*& script, int& m) {
	const int d = standard_delay();
	const int f = npc->get_facing_dir() & 7;
	m = 2;
	switch (command) {
	case cmd_restart:
		pathnum = -1;
		dir = 1;
		break;
	case cmd_pause:
		script->append_values({Usecode_script::delay_ticks, 3});
		m = 5;
		break;
	case cmd_sit_by_prop:
	case cmd_sit: {
		if (command == cmd_sit_by_prop) {
			Game_object* p = Game_object::nearest_of_shapes_at(npc->get_tile_pos(), {prop_shape}, prop_search);
			prop = p != nullptr ? p->weak_from_this() : Game_object_weak();
		}
		Game_object* chair = nullptr;
		// With no chair given, sit_down_on looks for one and, when it succeeds, steps the guard
		// itself; on failure the round goes on.
		if (Actor::sit_down_on(npc, nullptr, 0, chair)) {
			script->queue_start(1);
			state = seated;
			return false;
		}
		break;
	}
	case cmd_gesture:
	case cmd_gesture_too:
		script->append_values({Usecode_script::delay_ticks, 2, 108, Usecode_script::delay_ticks, 4, 109,
		                       Usecode_script::delay_ticks, 20, 108, Usecode_script::delay_ticks, 4, 97});
		m = 36;
		break;
	case cmd_wander:
		script->queue_start(1);
		center = marker->get_tile_pos();
		state = wandering;
		npc->begin_stepping(d, 2 * d);
		return false;
	case cmd_look_right:
	case cmd_look_left: {
		// Directions run 0 to 7: from 6, looking right faces 0 and looking left 4, and both then
		// face 2, the opposite side.
		const int first = command == cmd_look_right ? (f + 2) % 8 : (f + 6) % 8;
		script->append_values({Usecode_script::delay_ticks, 2, Usecode_script::face_dir, first,
		                       Usecode_script::delay_ticks, 2, Usecode_script::face_dir, (f + 4) % 8});
		m = 8;
		break;
	}
	case cmd_pace_x:
	case cmd_pace_y:
		// Command 9 is odd and sets which, 10 clears it. The count starts at -1 so that standing
		// on the tile before setting out brings it only to 0.
		which = (command & 1) != 0;
		phase = 1;
		count = -1;
		script->queue_start(1);
		center = marker->get_tile_pos();
		state = pacing;
		npc->begin_stepping(d, 2 * d);
		return false;
	case cmd_maybe_reverse:
		if (odd_draw()) {
			dir = -dir;
		}
		break;
	case cmd_maybe_skip:
		if (odd_draw()) {
			advance();
		}
		break;
	case cmd_hammer: {
		Game_object* h = Schedule::find_or_create_work_object(npc, hammer.lock().get(), hammer_search, hammer_shape, 0);
		this->hammer = h->weak_from_this();
		script->queue_start(1);
		state = hammering;
		npc->begin_stepping(d, 2 * d);
		return false;
	}
	case cmd_street_work:
		reset_street_maintenance_time();
		if (try_street_maintenance()) {
			// Another schedule took over; this one is gone.
			delete script;
			// The script was not queued, so it is freed here; the reference clears the caller's
			// variable too.
			script = nullptr;
			return false;
		}
		script->append_values({Usecode_script::delay_ticks, 2});
		m = 4;
		break;
	case cmd_run_usecode:
		script->append_value(Usecode_script::dont_halt_marker);
		if (!is_friend_guest()) {
			if (game_type == SERPENT_ISLE && npc->get_npc_id() == sitter_identity) {
				script->append_values({Usecode_script::call_function2, sitter_usecode, 2});
			}
			script->append_values({Usecode_script::call_function2, npc->get_usecode_id(), 0});
			m = 3;
		}
		break;
	case cmd_raise_twice:
		script->append_values({Usecode_script::delay_ticks, 2, 108, Usecode_script::delay_ticks, 2});
		m = 8;
		break;
	case cmd_raise_once:
		script->append_values({108, Usecode_script::delay_ticks, 2, 97});
		m = 8;
		break;
	case cmd_ready_weapon:
		npc->equip_best_weapon();
		break;
	case cmd_stow_hands:
		npc->stow_hand_items();
		break;
	case cmd_swing:
	case cmd_swing_too: {
		const Game_object* held = npc->object_in_spot(8);
		// Up to four swing frames and two closing ones fill the six places: three swing frames
		// take 0 to 2, the closing ones 3 and 4, and m becomes 5.
		std::array<int, 4> frames{};
		const int n = npc->swing_frames(held != nullptr ? held->get_shapenum() : 0, false, f, frames);
		std::array<int8_t, 6> shown{};
		for (int i = 0; i < n; ++i) {
			shown[static_cast<size_t>(i)] = static_cast<int8_t>(frames[static_cast<size_t>(i)]);
		}
		shown[static_cast<size_t>(n)] = static_cast<int8_t>(standing_frame_for(f) + 3);
		shown[static_cast<size_t>(n) + 1] = static_cast<int8_t>(standing_frame_for(f));
		npc->assign_action(new Frames_actor_action(shown.data(), n + 2, d));
		m = n + 2;
		break;
	}
	case cmd_maybe_restart:
		if (!odd_draw()) {
			pathnum = -1;
			dir = 1;
		}
		break;
	default:
		break;
	}
	return true;
}

void Patrol_schedule::while_seated() {
	if ((npc->get_framenum() & 15) == seated_pose) {
		Game_object_shared p = prop.lock();
		// Prop frames are taken in threes; 4 goes back to 3, the first of its group, and
		// getting_up_step later sets the second.
		if (p != nullptr && npc->distance_to(*p) <= prop_reach && p->get_framenum() % 3 != 0) {
			p->change_frame(p->get_framenum() - p->get_framenum() % 3);
		}
		npc->begin_stepping(250, 5000 + Random::below(10000));
	} else {
		npc->begin_stepping(250, Random::below(1000));
	}
	state = getting_up;
}

void Patrol_schedule::getting_up_step() {
	const int d = standard_delay();
	state = to_next;
	if ((npc->get_framenum() & 15) != seated_pose) {
		return; // no longer seated: idle until the schedule is woken
	}
	Game_object_shared p = prop.lock();
	if (p != nullptr && npc->distance_to(*p) <= prop_reach) {
		p->change_frame(p->get_framenum() / 3 * 3 + 1);
		prop.reset();
	}
	auto* script = new Usecode_script(npc);
	script->append_values({Usecode_script::delay_ticks, 2, 97 + raised_pose, Usecode_script::delay_ticks, 2, 97});
	script->queue_start(1);
	npc->begin_stepping(d, 7 * d);
}

void Patrol_schedule::wander_step() {
	const int d = standard_delay();
	// One call in five ends the wandering; the others walk to a tile -12 to 11 off the centre on
	// each axis and stay in this state.
	if (Random::below(5) == 0) {
		state = to_next;
		npc->begin_stepping(d, d);
		return;
	}
	const int dx = Random::below(24) - 12;
	const int dy = Random::below(24) - 12;
	const Tile_pos to(wrap_tile(center.x + dx), wrap_tile(center.y + dy), center.z);
	npc->walk_straight_to_tile(to, d, Random::below(2000), 3);
}

void Patrol_schedule::pace_step() {
	const int d = standard_delay();
	if (same_tile(npc->get_tile_pos(), center)) {
		// The pacing ends on the call that finds 5 here. Turns in phases 2 to 4 are taken back
		// below, so that arrivals alone add up.
		const int before = count++;
		if (before == 5) {
			npc->change_frame(standing_frame_for(npc->get_facing_dir() & 7));
			npc->begin_stepping(3 * d, 3 * d);
			state = to_next;
			return;
		}
		if (phase >= 2 && phase <= 4) {
			--count; // a turn on the spot is no arrival
		}
	}
	Actor::pace_step(npc, which, phase, blocked_tile(), d);
}

void Patrol_schedule::hammer_step() {
	const int d = standard_delay();
	Game_object_shared h = hammer.lock();
	// Back in at_marker the command runs again, which finds or makes another hammer.
	if (h == nullptr) {
		state = at_marker;
		npc->begin_stepping(d, d);
		return;
	}
	Game_object_shared keep = h;
	// The shared pointers keep the hammer alive between leaving the map and being readied, and the
	// hands are emptied first to make room for it.
	h->remove_self(&keep);
	npc->stow_hand_items();
	npc->add_readied(h.get(), 3, false, true);
	npc->add_dirty_area();
	const int r = Random::below(3);
	const int s = translate_sound_effect(hammer_sound);
	auto* script = new Usecode_script(npc);
	// The repeat goes back over the thirteen values before it, the whole stroke, so a value added
	// there changes the -13 too. The wait below grows by 11 delays for each further stroke: 28, 39
	// or 50.
	script->append_values({Usecode_script::delay_ticks, 2, 100, Usecode_script::delay_ticks, 2, 101,
	                       Usecode_script::delay_ticks, 2, Usecode_script::sfx, s, 112, Usecode_script::delay_ticks, 2,
	                       Usecode_script::repeat, -13, r + 1, Usecode_script::delay_ticks, 2, 100,
	                       Usecode_script::delay_ticks, 2, 97});
	script->queue_start(1);
	state = to_next;
	npc->begin_stepping(d, (11 * r + 28) * d);
}
