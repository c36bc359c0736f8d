/*
 * Takes an NPC to its next activity's place by repeated path walks, and moves it there outright
 * when walking fails or would go unseen. Each call of now_what() first tests for arrival, then for
 * giving up, and then starts one more walk. The counters legs and retries carry the progress
 * between calls.
 */
#include "schedules/walk_to_schedule.h"

#include "actors/actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {
// The view in tiles grown by 6 on every side: a walk that ends and starts
// outside it is not worth a path.
struct Watched_area {
	int x, y, w, h;
	bool holds(const Tile_pos& t) const {
		// A tile left of or above the area gives a negative difference that wraps to a large
		// number, so one comparison covers both sides.
		return wrap_tile(t.x - x) < w && wrap_tile(t.y - y) < h;
	}
};

Watched_area watched_area(const Game_window& gwin) {
	constexpr int margin = 6;
	// Pixels are rounded up to whole tiles of 8: a width of 320 gives 40, plus 12 of margin, 52.
	return Watched_area{wrap_tile(gwin.get_scrolltx() - margin), wrap_tile(gwin.get_scrollty() - margin),
	                    (gwin.get_game_width() + 7) / 8 + 2 * margin, (gwin.get_game_height() + 7) / 8 + 2 * margin};
}

} // namespace

Walk_to_schedule::Walk_to_schedule(Actor* n, const Tile_pos& d, int new_type, int delay)
    : Schedule(n), dest(d), first_delay(delay < 0 ? Random::below(5000) : delay), new_schedule(new_type) {}

void Walk_to_schedule::arrive_by_moving() {
	npc->move(dest.x, dest.y, dest.z);
	// Keeps bits 4 and 5 of the frame and clears the lower four: 35 becomes 32.
	npc->change_frame(npc->get_framenum() & 48);
	npc->change_schedule(new_schedule); // deletes this schedule
}

void Walk_to_schedule::now_what() {
	if (npc->get_flag(Ireg_game_object::asleep)) {
		npc->clear_flag(Ireg_game_object::asleep);
	}
	if (npc->get_flag(Ireg_game_object::paralyzed)) {
		// The first call only waits half a second and uses legs as its mark; the next lifts the
		// paralysis and resets it.
		if (legs <= 0) {
			++legs;
			npc->begin_stepping(250, 500);
			return;
		}
		npc->clear_flag(Ireg_game_object::paralyzed);
		legs = 0;
	}
	if (npc->distance_to_tile(dest) < 4) {
		npc->change_schedule(new_schedule); // deletes this schedule
		return;
	}
	// Gives up after 40 walks started or two failed searches in a row.
	if (retries > 39 || legs > 1) {
		arrive_by_moving();
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		arrive_by_moving();
		return;
	}
	const Watched_area area = watched_area(*gwin);
	const Tile_pos here = npc->get_tile_pos();
	const bool actor_seen = area.holds(here);
	if (!actor_seen && !area.holds(dest)) {
		// A value above 1 makes the next call move the NPC straight to its place.
		legs = 100;
		npc->begin_stepping(200, 100);
		return;
	}
	const Tile_pos start = actor_seen ? here : Tile_pos(-1, -1, -1);
	Tile_pos goal = dest;
	const int far =
	    std::max({axis_distance(here.x, dest.x), axis_distance(here.y, dest.y), std::abs(here.z - dest.z)});
	// The first ten walks, and those farther than 80 tiles, aim at the border; later ones try the
	// real place.
	if ((far > 80 || retries <= 9) && !area.holds(dest)) {
		// A goal out of sight is any point of the area's border toward it.
		const int right = wrap_tile(area.x + area.w);
		const int bottom = wrap_tile(area.y + area.h);
		// With the area at x 100 and 52 wide, a place at x 200 gives the goal x 151.
		if (wrapped_delta(dest.x, area.x) >= area.w) {
			goal = Tile_pos(wrap_tile(right - 1), -1, dest.z);
		} else if (wrapped_delta(dest.x, area.x) < 0) {
			goal = Tile_pos(area.x, -1, dest.z);
		} else if (wrapped_delta(dest.y, area.y) >= area.h) {
			goal = Tile_pos(-1, wrap_tile(bottom - 1), dest.z);
		} else {
			goal = Tile_pos(-1, area.y, dest.z);
		}
	}
	set_blocked(Tile_pos(-1, -1, -1));
	std::cout << "Finding path to schedule for " << npc->get_name() << std::endl;
	if (npc->walk_to_tile_by_path(start, goal, standard_delay(), first_delay + Random::below(1000), 0, 3)) {
		++retries;
		legs = 0;
	} else {
		npc->walk_straight_to_tile(dest, standard_delay(), 1000, 3);
		++legs;
	}
	first_delay = 0;
}

void Walk_to_schedule::im_dormant() {
	// The walk under way is dropped so that now_what() can decide afresh.
	npc->assign_action(nullptr);
	now_what();
}
