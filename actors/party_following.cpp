#include "actors/party_following.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "app/main_loop.h"
#include "files/random.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <algorithm>

namespace {
// Where the followers stand round a leader that stops, by party index.
constexpr int scatter_x[10] = {-1, 1, -2, 2, -3, 3, -4, 4, -5, 5};
constexpr int scatter_y[10] = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};

// The remarks of a follower set down beside its leader.
constexpr int first_catch_up_remark = 269;
constexpr int last_catch_up_remark = 271;

// The formation spot the party roster keeps for a follower.
bool formation_spot(Actor* actor, Tile_pos& spot) {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_party_roster().formation_spot_for(actor, spot);
}

bool walks_smart(const Actor& actor) {
	const Actor_action* action = actor.get_action();
	return action != nullptr && action->uses_smart_path();
}

// A leader this far off (in tiles, by the view's width) has left the
// follower behind.
int catch_up_distance(const Game_window& gwin) {
	const int width = gwin.get_game_width() + 7;
	return width / 16 + width / 8;
}

bool outside_view_axis(int t, int scroll, int size) {
	return wrap_tile(t - scroll) >= size;
}

} // namespace

bool stands_in_doorway(const Tile_pos& tile) {
	Game_object_vector near;
	Game_object::search_nearby_at(near, tile, c_any_shapenum, 4, 0);
	for (const Game_object* obj : near) {
		if (!obj->get_info().is_door() || obj->get_owner() != nullptr || std::abs(obj->get_lift() - tile.z) > 4) {
			continue;
		}
		const Tile_rect r = obj->ground_rect();
		const bool beside_x = wrap_tile(tile.x - r.x + 1) < r.w + 2;
		const bool beside_y = wrap_tile(tile.y - r.y + 1) < r.h + 2;
		if (beside_x && beside_y) {
			return true;
		}
	}
	return false;
}

namespace {
// A free tile within 3 tiles of the leader that is in no doorway and where
// no other member of the party is going, near both the leader (on its side
// of the door) and the follower; the follower's own tile when there is
// none.
Tile_pos clear_of_doorways(Actor& follower, const Tile_pos& leader_tile, const Tile_pos& own_tile) {
	Game_window* gwin = Game_window::get_instance();
	Actor* party[9];
	const int count = gwin != nullptr ? gwin->list_party_members(party, true) : 0;
	const auto taken = [&](const Tile_pos& t) {
		for (int i = 0; i < count; ++i) {
			const Tile_pos d = party[i]->destination_tile();
			if (party[i] != &follower && d.x == t.x && d.y == t.y) {
				return true;
			}
		}
		return false;
	};
	Tile_pos best = own_tile;
	int best_distance = 1 << 30;
	for (int dy = -3; dy <= 3; ++dy) {
		for (int dx = -3; dx <= 3; ++dx) {
			Tile_pos t(wrap_tile(leader_tile.x + dx), wrap_tile(leader_tile.y + dy), leader_tile.z);
			if ((dx == 0 && dy == 0) || stands_in_doorway(t) || taken(t) || follower.tile_is_blocked(t, &own_tile, 0)) {
				continue;
			}
			const int d = std::max(std::abs(dx), std::abs(dy)) + own_tile.distance(t);
			if (d < best_distance) {
				best = t;
				best_distance = d;
			}
		}
	}
	return best;
}
} // namespace

void set_party_following(Actor* leader) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Actor* party[9];
	const int count = gwin->list_party_members(party, false);
	for (int i = 0; i < count; ++i) {
		Actor* member = party[i];
		// The leader, the companion the player steers and those that other
		// players steer follow nobody.
		if (member == leader || member == gwin->get_controlled_actor() || gwin->is_guest_actor(member) ||
		    player_of_companion(member) >= 0 || member->get_flag(Ireg_game_object::dead) ||
		    member->get_flag(Ireg_game_object::asleep)) {
			continue;
		}
		const int schedule = member->get_schedule_type();
		if (schedule == Actor::combat_schedule || schedule == Actor::loiter_schedule ||
		    schedule == Actor::wait_schedule) {
			continue;
		}
		if (schedule == Actor::follow_avatar_schedule) {
			// A member that came in following (a loaded party) has the
			// number but no schedule yet: without one nothing steps it once
			// its walk is over, and it stands wherever that left it until
			// the leader walks again.
			if (member->get_schedule() == nullptr) {
				member->change_schedule(Actor::follow_avatar_schedule);
			}
			if (member->get_action() == nullptr) {
				member->trail_leader(leader);
			}
		} else {
			member->change_schedule(Actor::follow_avatar_schedule);
		}
	}
}

void Actor::trail_leader(Actor* leader) {
	Game_window* gwin = Game_window::get_instance();
	if (leader == nullptr || gwin == nullptr || get_flag(dead) || !is_able_to_act()) {
		return;
	}
	const Tile_pos leader_tile = leader->get_tile_pos();
	const Tile_pos own_tile = get_tile_pos();
	const bool party_or_avatar = get_flag(in_party) || this == gwin->get_main_actor();
	bool outdoor = party_or_avatar;
	const bool formation = gwin->walk_in_formation();
	const bool leader_walks = leader->get_frame_time() != 0;
	Tile_pos goal = leader_tile;
	int near_enough = 1;
	const auto scatter = [&] {
		const int index = party_index >= 0 ? party_index : std::max(0, leader->get_party_index());
		const int i = index % 10;
		const int x = wrap_tile(leader_tile.x + scatter_x[i] + 1 - Random::below(3));
		const int y = wrap_tile(leader_tile.y + scatter_y[i] + 1 - Random::below(3));
		goal = Tile_pos(x, y, leader_tile.z);
		near_enough = 1;
	};
	// A standing leader: followers close by stay, the rest take their spot
	// in the formation, or scatter round the leader.
	const auto round_standing_leader = [&] {
		if (distance_to(*leader) <= 6) {
			return false;
		}
		Tile_pos spot;
		if (formation && party_or_avatar && formation_spot(this, spot)) {
			goal = spot;
			near_enough = 1;
		} else {
			scatter();
		}
		return true;
	};
	// Where the leader has come to a stop (or is at its walk's last tile)
	// nobody stays in a doorway: a file through a door, or past one, leaves
	// followers there.
	const bool leader_arrived = !leader_walks || leader->destination_tile() == leader_tile;
	if (party_or_avatar && leader_arrived && stands_in_doorway(own_tile)) {
		// Found by a path: the way out of a doorway may lead through it.
		const Tile_pos spot = clear_of_doorways(*this, leader_tile, own_tile);
		if (!(spot == own_tile) && walk_to_tile_by_path(own_tile, spot, std::max(leader->get_frame_time(), 100), 0, 0, 3)) {
			return;
		}
		goal = spot;
		near_enough = 1;
	} else if (party_or_avatar && formation && !leader_walks) {
		if (!round_standing_leader()) {
			return;
		}
	} else if (party_or_avatar && formation && distance_to(*leader) <= 12) {
		// The formation steps of the leader's walk move the followers near it.
		return;
	} else if (!leader_walks) {
		if (formation) {
			if (!round_standing_leader()) {
				return;
			}
		} else {
			scatter();
		}
	} else {
		// Behind a walking leader: toward where it goes, held back by a few
		// tiles on each axis, the farther back the later in the party.
		const int k = std::max(0, static_cast<int>(party_index)) / 3 + 2;
		const Tile_pos dest = leader->destination_tile();
		const auto pull_back = [k](int d, int f) {
			const int delta = wrapped_delta(f, d);
			if (delta > k) {
				return wrap_tile(d + k);
			}
			if (delta < -k) {
				return wrap_tile(d - k);
			}
			return f;
		};
		goal = Tile_pos(pull_back(dest.x, own_tile.x), pull_back(dest.y, own_tile.y), dest.z);
		near_enough = k;
	}
	if (walks_smart(*this)) {
		if (leader_walks || destination_tile().distance(goal) <= 5) {
			return;
		}
	}
	const int d = own_tile.distance(goal);
	if (d < near_enough) {
		if (!leader_walks) {
			stop_action();
		}
		return;
	}
	const int own_goal_distance = distance_to_tile(goal);
	const int leader_goal_distance = leader->distance_to_tile(goal);
	const bool far_behind = own_goal_distance >= leader_goal_distance + 5;
	int speed = 100;
	int delay = 0;
	if (leader_walks) {
		speed = leader->get_frame_time() - (far_behind ? 20 : 0);
	} else if (leader_goal_distance > own_goal_distance) {
		delay = (leader_goal_distance + 1 - d) * 100;
	} else if (far_behind) {
		speed = 80;
	}
	if (leader->distance_to(*this) > catch_up_distance(*gwin) && !walks_smart(*leader) &&
	    (get_flag(in_party) || leader != gwin->get_main_actor())) {
		if (approach_from_offscreen(leader, false)) {
			return;
		}
		const Tile_pos spot = World_chunk::find_free_spot_for(leader_tile, 2, *this);
		if (spot.x != -1) {
			move(spot.x, spot.y, spot.z);
			if (Random::below(2) == 0) {
				say_random_message(first_catch_up_remark, last_catch_up_remark);
			}
			gwin->paint_all();
			return;
		}
	}
	if (outdoor) {
		outdoor = !leader_tile.has_roof_above() && !own_tile.has_roof_above();
	}
	// Out in the open a follower goes round shut doors rather than opening
	// them.
	const bool doors_were_walls = avoid_shut_doors;
	avoid_shut_doors = doors_were_walls || outdoor;
	walk_straight_to_tile(goal, speed, delay);
	avoid_shut_doors = doors_were_walls;
}

bool Actor::approach_from_offscreen(Game_object* target, bool wait) {
	Game_window* gwin = Game_window::get_instance();
	if (target == nullptr || gwin == nullptr) {
		return false;
	}
	const Tile_pos dest = World_chunk::find_free_spot(target->get_tile_pos(), 8, get_shapenum(), get_framenum(), 0, -1);
	if (dest.x == -1) {
		return false;
	}
	const Tile_pos own = get_tile_pos();
	Tile_pos start = own;
	const int view_w = (gwin->get_game_width() + 7) / 8;
	const int view_h = (gwin->get_game_height() + 7) / 8;
	const int seen_x = own.x - own.z / 2;
	const int seen_y = own.y - own.z / 2;
	const Tile_pos offscreen(-1, -1, 0);
	if (outside_view_axis(seen_x, gwin->get_scrolltx(), view_w) ||
	    outside_view_axis(seen_y, gwin->get_scrollty(), view_h)) {
		start = offscreen;
	}
	const int own_map = map_number();
	const int target_map = target->map_number();
	if (own_map != -1 && target_map != -1 && own_map != target_map) {
		// An actor is always on some tile of a map: it waits on its own
		// coordinates of the target's map, out of the walk's way, until
		// the walk brings it in.
		start = offscreen;
		move(own.x, own.y, own.z, target_map);
	}
	auto walk = std::make_unique<Path_walking_actor_action>(nullptr, 3, 0);
	if (walk->route_to_tile(this, start, dest) == nullptr) {
		return false;
	}
	assign_action(walk.release());
	dormant = false;
	frame_time = gwin->get_std_delay() / 2;
	if (!in_queue()) {
		gwin->get_tqueue()->add(queue_now(), this);
	}
	if (wait) {
		const Game_object_shared hold = shared_from_this();
		run_until_action_done(this, dest, 2 * gwin->get_std_delay());
	}
	return true;
}
