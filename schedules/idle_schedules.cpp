/*
 * Holds the idle behaviours: loitering, wandering, dancing, grazing, children's chases, pacing and
 * following the leader. A now_what call chooses one small action, starts it, and usually leaves a
 * delay after which it is called again. Loitering, wandering and dancing keep within a distance of
 * a centre tile, and walk_about also serves the grazers. A call that may end the schedule, such as
 * street maintenance, is followed by a return that touches no member.
 */
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/party_following.h"
#include "actors/path_walk.h"
#include "actors/pathfinder.h"
#include "actors/pathfinder_clients.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "objs/game_object.h"
#include "schedules/loiter_schedule.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {
// Keeps a wandered coordinate within dist of the centre on its axis.
int clamp_to_center(int v, int center, int dist) {
	// Clamping the signed distance instead of the coordinate works across the edge of the world
	// too. With centre 100 and dist 10, a value of 125 is 25 away and becomes 110.
	const int d = wrapped_delta(v, center);
	return wrap_tile(center + std::clamp(d, -dist, dist));
}

int largest_distance(const Tile_pos& a, const Tile_pos& b) {
	// The longest single axis counts, not the sum, and a difference in lift weighs as much as one
	// on the ground.
	return std::max({std::abs(a.z - b.z), axis_distance(a.x, b.x), axis_distance(a.y, b.y)});
}
} // namespace

// Loiter_schedule

Loiter_schedule::Loiter_schedule(Actor* n, int radius) : Schedule(n), center(get_start_pos()), dist(radius) {}

void Loiter_schedule::walk_about() {
	// At least 1, so that a radius of 0 still gives a valid draw and lands on the centre. With
	// centre 100 and radius 5 the targets run from 95 to 104.
	const int span = std::max(2 * dist, 1);
	// x is drawn before y.
	const int tx = wrap_tile(center.x - dist + Random::below(span));
	const int ty = wrap_tile(center.y - dist + Random::below(span));
	const Tile_pos tile(tx, ty, center.z);
	npc->walk_straight_to_tile(tile, 2 * standard_delay(), Random::below(2000), 3);
}

void Loiter_schedule::now_what() {
	// Going back to the post comes before any idling; while that is under way nothing else is
	// started.
	if (return_to_post()) {
		return;
	}
	if (Random::below(3) == 0 && try_street_maintenance()) {
		return; // this schedule is gone
	}
	const int type = npc->get_schedule_type();
	if (type == Actor::loiter_schedule) {
		const bool exempt = game_type == SERPENT_ISLE && npc->get_shapenum() == 853;
		if (!exempt && idle_usecode_chance(12)) {
			return;
		}
	}
	if (type == 7) {
		if (idle_usecode_chance(4)) {
			return;
		}
		// The type is asked for again because the copy above was taken before the usecode chance.
		if (npc->get_schedule_type() == 7 && answer_call(30)) {
			return;
		}
	}
	walk_about();
}

// Wander_schedule

void Wander_schedule::now_what() {
	if ((Random::below(0x7fff) & 1) != 0 && try_street_maintenance()) {
		return;
	}
	const Tile_pos here = npc->get_tile_pos();
	// The step is drawn around the actor, from 32 tiles back to 31 ahead, and only then held to
	// the centre's range. An actor far outside is thus pulled back to the border.
	const int tx = clamp_to_center(wrap_tile(here.x + Random::below(64) - 32), center.x, dist);
	const int ty = clamp_to_center(wrap_tile(here.y + Random::below(64) - 32), center.y, dist);
	const Tile_pos target(tx, ty, here.z);
	const Tile_pos spot = World_chunk::find_free_spot(target, 4, npc->get_shapenum(), 0, 1, -1);
	if (spot.x != -1 &&
	    npc->walk_to_tile_by_path(here, spot, standard_delay(), Random::below(2000), 0, 3)) {
		return;
	}
	// With no free spot or no path he simply waits a random while and draws a new target on the
	// next call.
	npc->begin_stepping(250, Random::below(3000));
}

// Dance_schedule

std::vector<int8_t> Dance_schedule::figure(int k, int dir, int n) {
	// Poses are added to this standing frame, so they keep the facing. The parameter n matters
	// only for figure 3.
	const int f = standing_frame_for(dir);
	auto at = [](int v) { return static_cast<int8_t>(v); };
	std::vector<int8_t> frames;
	if (k == 3) {
		frames.push_back(at(f + 14));
		// Gives n frames in total: the opening 14, n - 2 alternating ones and the closing stand.
		// For n = 5 the poses are 14, 15, 14, 15 and standing.
		for (int i = 1; i <= n - 2; ++i) {
			frames.push_back(at(f + ((i & 1) != 0 ? 15 : 14)));
		}
		frames.push_back(at(f));
	} else if (k == 4) {
		frames = {at(f + 3), at(f + 4), at(f + 5), at(f + 6), at(f + 3)};
	} else {
		const int pose = k == 0 ? 0 : (k == 1 ? 14 : 15);
		for (int turn = 0; turn < 4; ++turn) {
			// Directions count in eighths, so steps of 2 make quarter turns: starting from 6 the
			// dancer faces 6, 0, 2 and 4, then 6 again below.
			frames.push_back(at(pose + standing_frame_for((dir + 2 * turn) % 8)));
		}
		frames.push_back(at(pose + f));
		frames.push_back(at(f));
	}
	return frames;
}

void Dance_schedule::now_what() {
	const Tile_pos here = npc->get_tile_pos();
	const int span = std::max(2 * dist, 1);
	const int tx = wrap_tile(center.x + Random::below(span) - dist);
	const int ty = wrap_tile(center.y + Random::below(span) - dist);
	const Tile_pos target(tx, ty, center.z);
	// The y difference is taken the other way round from x, because tile y grows southward while
	// the direction wants north positive.
	const int dir = direction4_of_delta(wrapped_delta(here.y, target.y), wrapped_delta(target.x, here.x));
	if (idle_usecode_chance(8)) {
		return;
	}
	const int k = Random::below(5);
	// Gives 5, 9, 13 or 17 frames, so the alternation in figure ends on pose 15 before the dancer
	// stands.
	const int n = k == 3 ? 4 * Random::below(4) + 5 : 0;
	const std::vector<int8_t> frames = figure(k, dir, n);
	auto* walk = new Path_walking_actor_action(new Zombie, 3);
	Actor_action* routed = walk->route_to_tile(npc, here, target);
	// When the routing does not hand back this same action, it is not part of the sequence below
	// and must be deleted here.
	if (routed != walk) {
		delete walk;
	}
	npc->assign_action(new Sequence_actor_action(
	    routed, new Frames_actor_action(frames.data(), static_cast<int>(frames.size()), 2 * standard_delay())));
	npc->begin_stepping(standard_delay(), 500);
}

// Graze_schedule

void Graze_schedule::now_what() {
	constexpr int grazer = 509;
	const int f = standing_frame_for(npc->get_facing_dir());
	const bool is_grazer = npc->get_shapenum() == grazer;
	// Phase 0 walks, 1 and 2 stand about, and 3 sends shape 509 back to walking and the others on
	// to the feeding phases from 4 up.
	if (phase == 0) {
		walk_about();
		phase = 1;
	} else if (phase == 1 || phase == 2) {
		if (!is_grazer) {
			npc->add_dirty_area();
			npc->change_frame(f);
			npc->add_dirty_area();
		} else if (Random::below(12) == 0) {
			const int8_t frames[3] = {static_cast<int8_t>(f + 14), static_cast<int8_t>(f + 15), static_cast<int8_t>(f)};
			npc->assign_action(new Frames_actor_action(frames, 3, 200));
		}
		++phase;
	} else if (phase == 3) {
		phase = is_grazer ? 0 : 4;
	} else {
		const int a = Random::below(4) + 2;
		const int b = Random::below(4) + 2;
		// Two to five frames of pose 14, followed by two to five of pose 15, so the rhythm varies
		// from round to round.
		std::vector<int8_t> frames(static_cast<size_t>(a), static_cast<int8_t>(f + 14));
		frames.insert(frames.end(), static_cast<size_t>(b), static_cast<int8_t>(f + 15));
		npc->assign_action(new Frames_actor_action(frames.data(), static_cast<int>(frames.size()), 200));
		// The draw is 4 to 7, so phase 4 always goes on, phase 5 stops one time in four and phase
		// 8 always stops. That makes two to five rounds.
		phase = Random::below(4) + 4 < phase ? 0 : phase + 1;
	}
	npc->begin_stepping(2 * standard_delay(), 2 * standard_delay());
}

// Kid_games_schedule

void Kid_games_schedule::now_what() {
	// Takes one child from the back of the list per chase and drops those that no longer qualify.
	// Only when the list runs out is it gathered again below.
	while (!kids.empty()) {
		const Game_object_shared held = kids.back().lock();
		kids.pop_back();
		auto* kid = dynamic_cast<Actor*>(held.get());
		// A kid that left the game, or ran 16 tiles off, is passed over.
		if (kid == nullptr || kid->get_chunk() == nullptr || npc->distance_to(*kid) >= 16) {
			continue;
		}
		Fast_pathfinder_client client(npc, kid->get_tile_pos(), 1);
		Path_walking_actor_action* chase =
		    Path_walking_actor_action::make_path(npc->get_tile_pos(), kid->get_tile_pos(), client);
		if (chase != nullptr) {
			npc->assign_action(chase);
			npc->begin_stepping(100, 250);
		} else {
			// The loiter step may end this schedule, so nothing of it may be touched afterwards.
			Loiter_schedule::now_what();
		}
		return;
	}
	Actor_vector nearby;
	npc->search_nearby_actors(nearby, c_any_shapenum, 16);
	for (Actor* other : nearby) {
		// Only others on schedule 25 join the list. They are chased from the next call on; this
		// one just loiters.
		if (other != npc && other->get_schedule_type() == 25) {
			kids.push_back(other->weak_from_this());
		}
	}
	Loiter_schedule::now_what();
}

// Pace_schedule

Pace_schedule::Pace_schedule(Actor* n, bool horizontal) : Schedule(n), which(horizontal), loc(get_start_pos()) {}

void Pace_schedule::now_what() {
	const int d = standard_delay();
	if (phase == 0) {
		// Advanced before the walk starts, so the next call paces even if the walk did not reach
		// the starting tile.
		phase = 1;
		if (npc->get_tile_pos() == loc) {
			npc->begin_stepping(d, d);
		} else {
			npc->walk_straight_to_tile(loc, d, d, 3);
		}
		return;
	}
	Actor::pace_step(npc, which, phase, blocked_tile(), d);
}

// Follow_avatar_schedule

void Follow_avatar_schedule::now_what() {
	// Remembered and cleared at once, so that one blocked step leads to only one attempt at
	// finding a path.
	const bool was_blocked = get_blocked().x != -1;
	set_blocked(Tile_pos(-1, -1, -1));
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || npc->get_flag(Ireg_game_object::asleep) || npc->get_flag(Ireg_game_object::dead) ||
	    npc->get_flag(Ireg_game_object::paralyzed) || gwin->main_actor_cannot_move()) {
		return;
	}
	Actor* leader = gwin->player_actor();
	if (leader == nullptr || leader == npc) {
		return;
	}
	const int leader_delay = leader->get_frame_time();
	// A follower whose last step came after the leader's stands where it
	// came to: in a doorway that would be in everyone's way for good, since
	// nothing wakes a follower of a standing leader.
	if (leader_delay == 0 && npc->distance_to(*leader) <= 12 &&
	    !(npc->get_flag(Ireg_game_object::in_party) && stands_in_doorway(npc->get_tile_pos()))) {
		return;
	}
	if (!was_blocked) {
		// Plain trailing is enough while nothing was in the way; the path search below is kept for
		// a blocked follower.
		npc->trail_leader(leader);
		return;
	}
	const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
	// After a failed search, wakes when the pause is over instead of searching again. With the
	// next time at 5000 and now 4400, that is in 600 ms.
	if (now < next_path_time) {
		npc->begin_stepping(standard_delay(), static_cast<int>(next_path_time - now));
		return;
	}
	const int roof = gwin->get_skip_lift() <= 30 ? 1 : 2;
	const Tile_pos spot = World_chunk::find_free_spot_for(leader->get_tile_pos(), 3, *npc, 0, roof);
	if (spot.x == -1) {
		std::cout << npc->get_name() << " can't find free spot" << std::endl;
	} else {
		const Tile_pos here = npc->get_tile_pos();
		if (largest_distance(here, spot) < 4) {
			return;
		}
		const int delay = leader_delay != 0 ? leader_delay : standard_delay();
		// Three quarters of the leader's delay, 150 for 200, so that the follower catches up.
		const int speed = delay - delay / 4;
		if (npc->walk_to_tile_by_path(here, spot, speed, 0, 3, 1)) {
			return;
		}
		std::cout << "... but failed to find path." << std::endl;
		// Lift shifts an object on the screen by half a tile per level to the left and up, so the
		// view test uses the shifted tile.
		const int sx = wrap_tile(here.x - here.z / 2);
		const int sy = wrap_tile(here.y - here.z / 2);
		const int vw = (gwin->get_game_width() + 7) / 8;
		const int vh = (gwin->get_game_height() + 7) / 8;
		// A tile left of or above the view wraps to a large number, so one comparison per axis
		// covers both sides.
		const bool on_screen = wrap_tile(sx - gwin->get_scrolltx()) < vw && wrap_tile(sy - gwin->get_scrollty()) < vh;
		if (!on_screen) {
			if (npc->approach_from_offscreen(leader, false)) {
				return;
			}
		} else if (npc->walk_to_tile_by_path(here, Tile_pos(-1, -1, -1), speed, 0, 0, 3)) {
			return;
		}
	}
	// Reached only when no spot or way was found; it holds off the next search for a second.
	next_path_time = static_cast<uint32_t>(Ticks::now_ms()) + 1000;
}
