// The schedules about the Avatar: talkers, arresting guards, thieves,
// hounds and shy folk.
#include "schedules/avatar_schedules.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int talk_first_msg = 20;
constexpr int talk_last_msg = 22;
constexpr int arrest_first_msg = 23;
constexpr int arrest_last_msg = 26;
constexpr int thief_first_msg = 16;
constexpr int thief_last_msg = 19;

Actor* the_avatar() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_main_actor() : nullptr;
}

int sign_of(int v) { return (v > 0) - (v < 0); }

Tile_pos moved(const Tile_pos& t, int dx, int dy) { return Tile_pos(wrap_tile(t.x + dx), wrap_tile(t.y + dy), t.z); }
} // namespace

// Talk_schedule

Talk_schedule::Talk_schedule(Actor* n)
    : Talk_schedule(n, talk_first_msg, talk_last_msg, game_type == SERPENT_ISLE ? 9 : 1) {}

Talk_schedule::Talk_schedule(Actor* n, int first, int last, int ev)
    : Schedule(n), first_msg(first), last_msg(last), event(ev) {}

void Talk_schedule::call_out(Actor* avatar) {
	if (npc->can_reach_object(avatar) && Random::below(3) == 0) {
		npc->say_random_message(first_msg, last_msg);
	}
}

// Takes one decision for each call, by phase: walk towards the Avatar, step closer, turn to face,
// then activate the actor with the event. Apart from the friend guest's and the last one, each
// path hands the actor a walk or a begin_stepping call before it returns.
void Talk_schedule::now_what() {
	if (is_friend_guest()) {
		return;
	}
	Actor* avatar = the_avatar();
	const int d = standard_delay();
	if (avatar == nullptr || avatar == npc) {
		npc->begin_stepping(d, 5000);
		return;
	}
	const int dist = npc->distance_to(*avatar);
	// Within 5 tiles the rest of the approach is skipped; the facing phase still tests whether the
	// Avatar can be reached.
	if (phase < facing && dist < 6) {
		phase = facing;
		npc->begin_stepping(d, 250);
		return;
	}
	// This is tested in the later phases too, so an Avatar who vanishes just before the talk sends
	// the actor back to the approach.
	if (avatar->get_flag(Ireg_game_object::invisible) && !npc->sees_invisible()) {
		phase = approach;
		npc->begin_stepping(d, 5000);
		return;
	}
	switch (phase) {
	case approach: {
		if (dist > 50) {
			npc->begin_stepping(d, 5000);
			return;
		}
		Actor_pathfinder_client client(npc, 5);
		Approach_actor_action* walk = Approach_actor_action::make_approach(npc->get_tile_pos(), avatar, 5, client);
		if (walk == nullptr) {
			npc->begin_stepping(d, 500);
			return;
		}
		call_out(avatar);
		npc->assign_action(walk);
		npc->begin_stepping(d, 0);
		++phase;
		return;
	}
	case last_step:
	case last_step_too: {
		call_out(avatar);
		const Tile_pos here = npc->get_tile_pos();
		const Tile_pos there = avatar->get_tile_pos();
		// One tile towards the Avatar on each axis, with the differences taken across the map's
		// wrap: from (10, 10) towards an Avatar at (14, 10) the goal is (11, 10).
		const Tile_pos to =
		    moved(here, sign_of(wrapped_delta(there.x, here.x)), sign_of(wrapped_delta(there.y, here.y)));
		npc->walk_straight_to_tile(to, d, 500, 3);
		phase = facing;
		return;
	}
	case facing:
		// The Avatar may have moved since this phase was set, so range and reach are tested again.
		if (dist <= 5 && npc->can_reach_object(avatar)) {
			npc->change_frame(standing_frame_for(npc->direction_to(*avatar)));
			phase = talking;
			npc->begin_stepping(d, 250);
		} else {
			phase = approach;
			npc->begin_stepping(d, 500);
		}
		return;
	default: {
		// The talking phase ends here: the action in progress is stopped before the activation,
		// and no further step is asked for.
		npc->stop_action();
		npc->activate(event);
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->paint_all();
		}
		return;
	}
	}
}

// Arrest_avatar_schedule

Arrest_avatar_schedule::Arrest_avatar_schedule(Actor* n) : Talk_schedule(n, arrest_first_msg, arrest_last_msg, 1) {
	// Set at construction, so it is in place before the inherited phases come to their activate
	// call.
	if (n != nullptr) {
		n->set_usecode_function(arrest_usecode, "");
	}
}

void Arrest_avatar_schedule::ending(int new_type) {
	// Going over to combat keeps the alignment; another follow-up schedule resets it to 0.
	if (new_type != Actor::combat_schedule) {
		npc->set_alignment(0);
	}
}

int Arrest_avatar_schedule::reported_type(const Actor*) const { return Actor::combat_schedule; }

// Thief_schedule

void Thief_schedule::now_what() {
	Actor* avatar = the_avatar();
	const int d = standard_delay();
	if (avatar == nullptr || avatar == npc) {
		npc->begin_stepping(250, 2000);
		return;
	}
	const auto now = static_cast<uint32_t>(Ticks::now_ms());
	// Between thefts the thief hovers near the Avatar: each offset runs from -6 to 5 tiles.
	if (now < next_steal_time) {
		const int dx = Random::below(12) - 6;
		const int dy = Random::below(12) - 6;
		npc->walk_straight_to_tile(moved(avatar->get_tile_pos(), dx, dy), 2 * d, Random::below(4000), 3);
		return;
	}
	if (npc->distance_to(*avatar) <= 1) {
		if (Random::below(3) != 0) {
			steal(avatar);
		}
		// Set even when the one-in-three chance skipped the theft, so a thief beside the Avatar
		// gets one attempt, then waits 8000 to 15999 milliseconds for the next.
		next_steal_time = now + 8000 + static_cast<uint32_t>(Random::below(8000));
		npc->begin_stepping(250, 1000 + Random::below(2000));
		return;
	}
	Monster_pathfinder_client client(npc, avatar->get_tile_pos(), 1);
	if (Path_walking_actor_action* walk =
	        Path_walking_actor_action::make_path(npc->get_tile_pos(), avatar->get_tile_pos(), client)) {
		npc->assign_action(walk);
		npc->begin_stepping(d, 1000 + Random::below(1000));
	} else {
		npc->begin_stepping(250, 2000 + Random::below(2000));
	}
}

void Thief_schedule::steal(Actor* victim) {
	if (victim == nullptr) {
		return;
	}
	if (npc->can_talk()) {
		npc->say_random_message(thief_first_msg, thief_last_msg);
	}
	int a = Random::below(3);
	Game_object* loot = nullptr;
	// Tries the three shapes from a random start, wrapping round: a start of 2 tries 2, 0, 1.
	for (int tries = 0; tries < 3 && loot == nullptr; ++tries) {
		loot = victim->find_content(first_loot_shape + a, c_any_qual, c_any_framenum);
		if (loot == nullptr) {
			a = (a + 1) % 3;
		}
	}
	if (loot == nullptr) {
		return;
	}
	Game_object_shared keep;
	// The reference in keep holds the object while it belongs to neither actor; without it, the
	// removal could destroy the object before add.
	loot->remove_self(&keep);
	// Too heavy a haul is still taken, never dropped out of the world.
	if (!npc->add(loot) && !npc->add(loot, true)) {
		victim->add(loot, true);
	}
}

// Hound_schedule

void Hound_schedule::now_what() {
	Actor* avatar = the_avatar();
	const int d = standard_delay();
	if (avatar == nullptr || avatar == npc) {
		npc->begin_stepping(d, 500 + Random::below(1000));
		return;
	}
	const int dist = npc->distance_to(*avatar);
	if (idle_usecode_chance(12)) {
		return;
	}
	if (dist <= 2) {
		npc->change_frame(standing_frame_for(npc->direction_to(*avatar)));
		npc->begin_stepping(d, 500 + Random::below(1000));
		return;
	}
	if (dist <= 20) {
		const int r = Random::below(2) + 1;
		// Each offset is -1, 0 or 1, so repeated turns lead to different places round the Avatar.
		const int dx = Random::below(3) - 1;
		const int dy = Random::below(3) - 1;
		const Tile_pos goal = moved(avatar->get_tile_pos(), dx, dy);
		Fast_pathfinder_client client(npc, goal, r);
		if (Path_walking_actor_action* walk = Path_walking_actor_action::make_path(npc->get_tile_pos(), goal, client)) {
			npc->assign_action(walk);
			npc->begin_stepping(d, 50);
		} else {
			npc->begin_stepping(d, 2000 + Random::below(3000));
		}
		return;
	}
	npc->begin_stepping(d, 500 + Random::below(1000));
}

// Shy_schedule

int Shy_schedule::flight_scale(int m) {
	// The factor that stretches the gap to the Avatar, larger when the gap is small. Gap 1 gives 9
	// tiles, 3 gives 12, 4 gives 8 and 7 gives 7: for gaps from 1 to 10 the flight covers 7 to 12
	// tiles on the longer axis.
	if (m <= 1) {
		return 9;
	}
	if (m <= 3) {
		return 4;
	}
	if (m <= 6) {
		return 2;
	}
	return 1;
}

void Shy_schedule::now_what() {
	Actor* avatar = the_avatar();
	if (avatar == nullptr || avatar == npc) {
		npc->begin_stepping(250, 1000 + Random::below(1000));
		return;
	}
	const Tile_pos here = npc->get_tile_pos();
	if (npc->distance_to(*avatar) > 10) {
		if (Random::below(3) == 0) {
			const int dx = Random::below(6) - 3;
			const int dy = Random::below(6) - 3;
			npc->walk_straight_to_tile(moved(here, dx, dy), 250, 0, 3);
		} else {
			npc->begin_stepping(250, 1000 + Random::below(1000));
		}
		return;
	}
	const Tile_pos there = avatar->get_tile_pos();
	// Measured from the Avatar to the actor, so that adding the scaled values leads away. A
	// difference of (4, -2) has the scale 2, and the goal lies (8, -4) from the actor, plus 0 to 2
	// on each axis.
	const int dx = wrapped_delta(here.x, there.x);
	const int dy = wrapped_delta(here.y, there.y);
	const int scale = flight_scale(std::max(std::abs(dx), std::abs(dy)));
	const int rx = Random::below(3);
	const int ry = Random::below(3);
	const Tile_pos goal = moved(here, scale * dx + rx, scale * dy + ry);
	Monster_pathfinder_client client(npc, goal, 4);
	if (Path_walking_actor_action* walk = Path_walking_actor_action::make_path(here, goal, client)) {
		npc->assign_action(walk);
		npc->begin_stepping(200, 100 + Random::below(200));
	} else {
		npc->begin_stepping(250, 500 + Random::below(1000));
	}
}
