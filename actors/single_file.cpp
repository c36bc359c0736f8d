// Single file near doors, in swamps and in narrow passages, and the step of
// one follower toward a target tile, which formation spots use too.
#include "actors/actor.h"
#include "actors/formation_geometry.h"
#include "actors/party_log.h"
#include "actors/party_roster.h"
#include "actors/path_walk.h"
#include "game/gamewin.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <iostream>
#include <string>

using namespace formation_geometry;

namespace {
constexpr size_t trail_limit = 24;
constexpr int door_reach = 12;
// Offsets tried around the way to the target; straight back never.
constexpr int step_try_order[7] = {0, 1, 7, 2, 6, 3, 5};
constexpr int blocked_score = 10000;

// Refilled by each compute_formation before door_nearby reads it. The pointers do not own the
// doors.
std::vector<Game_object*> doors;

bool is_dead(const Actor* actor) {
	return actor->get_flag(Ireg_game_object::dead);
}

// From the tile to the rectangle, 0 inside, the short way round the world.
int distance_to_rect(const Tile_rect& r, const Tile_pos& t) {
	// The gap along one axis: for a size of 3, offsets -2, 1 and 4 give 2, 0 and 2. The larger of
	// the two axes is the distance, so a diagonal counts as its longer side.
	const auto gap = [](int d, int size) { return d < 0 ? -d : d >= size ? d - size + 1 : 0; };
	return std::max(gap(fold(t.x - r.x), r.w), gap(fold(t.y - r.y), r.h));
}

} // namespace

// Newest tile first: after compute_formation has run, the front is the leader's own tile, and
// higher indexes lie further back along the way.
std::vector<Tile_pos>& leader_trail() {
	static std::vector<Tile_pos> trail;
	return trail;
}

// Set to 4 by a door and lowered once per compute_formation without one. While it is above 0 the
// party walks in a chain, not in ranks.
int& door_countdown() {
	static int countdown = 0;
	return countdown;
}

const std::vector<Game_object*>& doors_around_leader() {
	return doors;
}

bool Actor::swamp_at(int x, int y) const {
	return poisonous_ground_at(this, x, y);
}

bool swamp_nearby(const Game_object* obj) {
	// Above lift 0 there is no swamp to look for; at lift 0 the square of 7 by 7 tiles around the
	// object is searched.
	if (obj == nullptr || obj->get_lift() != 0) {
		return false;
	}
	const Tile_pos t = obj->get_tile_pos();
	for (int dy = -3; dy <= 3; ++dy) {
		for (int dx = -3; dx <= 3; ++dx) {
			if (poisonous_ground_at(nullptr, t.x + dx, t.y + dy)) {
				return true;
			}
		}
	}
	return false;
}

bool door_nearby(const Game_object* obj, bool is_leader) {
	const Tile_pos t = obj->get_tile_pos();
	for (const Game_object* door : doors) {
		if (std::abs(door->get_lift() - t.z) > 4) {
			continue;
		}
		const Tile_rect rect = door->ground_rect();
		if (distance_to_rect(rect, t) > 3) {
			continue;
		}
		if (is_leader) {
			return true;
		}
		// For a follower a close door counts only if the leader's trail passes within a tile of
		// it, so doors beside the route do not trigger single file.
		for (const Tile_pos& trail : leader_trail()) {
			if (distance_to_rect(rect, trail) <= 1) {
				return true;
			}
		}
	}
	return false;
}

bool Party_roster::gathered_on(const Tile_pos& tile, const Actor* except) const {
	for (size_t i = 0; i < follower_count; ++i) {
		const Actor* f = follower(i);
		// The follower's own lift is put into the question, so the match is by x and y whatever
		// the lift of the tile asked about.
		if (f != nullptr && f != except && f->occupies_tile(Tile_pos(tile.x, tile.y, f->get_lift()))) {
			return true;
		}
	}
	return false;
}

namespace {
// The first wall, 1 .. reach tiles from the tile in the direction; 0 when
// none. A blocked tile that someone of the party who may move stands on is
// no wall.
template <class Stands>
int wall_step(Actor& actor, const Tile_pos& from, int dir, int reach, Stands&& someone_on) {
	Tile_pos cur = from;
	for (int j = 1; j <= reach; ++j) {
		cur = step_toward_dir(cur, dir);
		// tile_is_blocked can change the lift of the tile it is given, so it gets a copy and the
		// line goes on from the unadjusted one.
		Tile_pos t = cur;
		if (actor.tile_is_blocked(t) && !someone_on(cur)) {
			return j;
		}
	}
	return 0;
}
} // namespace

bool Party_roster::compute_formation(Actor* lead, int a) {
	std::vector<Tile_pos>& trail = leader_trail();
	const Tile_pos t = lead->get_tile_pos();
	// The trail continues while the leader is within 2 tiles and 4 lifts of its front; a larger
	// jump starts it again with one tile. Standing still adds nothing, so neighbouring entries
	// differ.
	if (!trail.empty() && distance(trail.front(), t) <= 2 && std::abs(trail.front().z - t.z) <= 4) {
		if (!(trail.front() == t)) {
			trail.insert(trail.begin(), t);
			if (trail.size() > trail_limit) {
				trail.pop_back();
			}
		}
	} else {
		trail.assign(1, t);
	}

	doors.clear();
	Game_object_vector near;
	Game_object::search_nearby_at(near, t, c_any_shapenum, door_reach, 0);
	for (Game_object* obj : near) {
		if (obj->get_info().is_door() && obj->get_owner() == nullptr) {
			doors.push_back(obj);
		}
	}

	// Looks 4 tiles to the sides for an even direction and 3 for an odd one. With a = 1 the reach
	// is 3 and the sides are directions 7 and 3.
	const int reach = 4 - (a % 2);
	const auto leader_side_wall = [&](int dir) {
		return wall_step(*lead, t, dir, reach, [&](const Tile_pos& on) { return gathered_on(on, nullptr); });
	};
	const int wall_left = leader_side_wall((a + 6) % 8);
	const int wall_right = leader_side_wall((a + 2) % 8);

	const bool leader_door = door_nearby(lead, true);
	bool door_trigger = leader_door;
	bool other_trigger = false;
	bool leader_swamp = false;
	if (!door_trigger) {
		leader_swamp = swamp_nearby(lead);
		other_trigger = leader_swamp || (wall_right != 0 && wall_left != 0);
		for (size_t i = 0; i < follower_count; ++i) {
			Actor* f = follower(i);
			if (f == nullptr || f == lead || is_dead(f)) {
				continue;
			}
			if (door_nearby(f, false)) {
				door_trigger = true;
				break;
			}
			// Once another trigger is found the costlier swamp and wall tests are skipped, but the
			// loop goes on, because a door near a later follower still takes precedence.
			if (other_trigger) {
				continue;
			}
			const auto someone_on = [&](const Tile_pos& on) {
				return lead->occupies_tile(Tile_pos(on.x, on.y, lead->get_lift())) || gathered_on(on, f);
			};
			const Tile_pos at = f->get_tile_pos();
			if (swamp_nearby(f) || (wall_step(*f, at, (a + 2) % 8, reach, someone_on) != 0 &&
			                        wall_step(*f, at, (a + 6) % 8, reach, someone_on) != 0)) {
				other_trigger = true;
			}
		}
	}
	party_log_print("%d,%d,%d dir %d  leader: door %d swamp %d walls %d/%d  party: door %d other %d  left %d/%d\n", t.x,
	                t.y, t.z, a, leader_door ? 1 : 0, leader_swamp ? 1 : 0, wall_left, wall_right, door_trigger ? 1 : 0,
	                other_trigger ? 1 : 0, single_file_steps, door_countdown());

	// Single file outlasts its cause. After the last door trigger the two counters go 3, 2, 1, 0
	// over four calls, the fourth of which may already form ranks; the fifth returns false. A
	// swamp or passage refills single_file_steps alone, so the door countdown still runs out.
	if (door_trigger) {
		door_countdown() = 4;
		single_file_steps = 4;
	} else {
		if (door_countdown() > 0) {
			--door_countdown();
		}
		if (other_trigger) {
			single_file_steps = 4;
		} else if (single_file_steps > 0) {
			--single_file_steps;
		} else {
			return false;
		}
	}

	std::vector<Actor*> list;
	for (size_t i = 0; i < follower_count; ++i) {
		Actor* f = follower(i);
		if (f != nullptr && f != lead && !is_dead(f)) {
			list.push_back(f);
		}
	}
	sort_by_party_order(*this, list);
	// Ranks need at least two trail tiles, because form_ranks reads the entry before the one it
	// picks.
	if (door_countdown() < 1 && trail.size() >= 2) {
		form_ranks(lead, list, a);
	} else {
		form_chain(lead, list, a);
	}
	return true;
}

void Party_roster::form_ranks(Actor* lead, const std::vector<Actor*>& given, int a) {
	const std::vector<Tile_pos>& trail = leader_trail();
	std::vector<Actor*> list = given;
	std::vector<Tile_pos> targets(list.size());
	std::vector<int> rank_of(list.size());
	const auto accepts = [&](Actor* f, const Tile_pos& tile) {
		Tile_pos t = tile;
		// A tile blocked by the leader or a follower is accepted, since they may move on. The
		// swamp test uses the lift that tile_is_blocked left in the copy.
		if (f->tile_is_blocked(t) && !lead->occupies_tile(Tile_pos(tile.x, tile.y, lead->get_lift())) &&
		    !gathered_on(tile, nullptr)) {
			return false;
		}
		return !(t.z == 0 && f->swamp_at(t.x, t.y));
	};
	size_t idx = 0;
	for (int r = 1; idx < list.size(); ++r) {
		// Rank r gathers around trail entry 2r, or the oldest entry when the trail is shorter.
		// With two or more entries e is at least 1, so e - 1 is valid.
		const size_t e = std::min(static_cast<size_t>(2 * r), trail.size() - 1);
		const Tile_pos entry = trail[e];
		const Tile_pos nearer = trail[e - 1];
		// Two equal tiles have no direction between them, so the leader's direction stands in.
		// Otherwise u points along the trail toward the leader.
		const int u = entry == nearer ? a : direction(entry, nearer);
		if (idx + 1 == list.size()) {
			targets[idx] = entry;
			rank_of[idx++] = r;
			break;
		}
		const Tile_pos left = step_toward_dir(entry, (u + 6) % 8);
		const Tile_pos right = step_toward_dir(entry, (u + 2) % 8);
		const auto dist = [](const Actor* f, const Tile_pos& tile) { return distance(f->get_tile_pos(), tile); };
		// The pair trades sides when that shortens their summed distance, which keeps followers
		// from crossing: 1 + 1 against 3 + 3 swaps them.
		if (dist(list[idx], right) + dist(list[idx + 1], left) < dist(list[idx], left) + dist(list[idx + 1], right)) {
			std::swap(list[idx], list[idx + 1]);
		}
		if (accepts(list[idx], left) && accepts(list[idx + 1], right)) {
			targets[idx] = left;
			targets[idx + 1] = right;
			rank_of[idx] = r;
			rank_of[idx + 1] = r;
			idx += 2;
		} else {
			// When either side is refused, one follower takes the trail tile itself and the other
			// is tried again in the next rank.
			targets[idx] = entry;
			rank_of[idx++] = r;
		}
	}
	int last_of_previous = -1; // list position of the last follower of the rank before
	int last_of_current = -1;
	int current_rank = 1;
	for (size_t i = 0; i < list.size(); ++i) {
		// With ranks 1, 1, 2 the first two followers go after the leader and the third after list
		// position 1. A dead one is passed over toward the front, ending at the leader.
		if (rank_of[i] != current_rank) {
			last_of_previous = last_of_current;
			current_rank = rank_of[i];
		}
		int ahead_at = current_rank == 1 ? -1 : last_of_previous;
		while (ahead_at >= 0 && is_dead(list[static_cast<size_t>(ahead_at)])) {
			--ahead_at;
		}
		Actor* ahead = ahead_at >= 0 ? list[static_cast<size_t>(ahead_at)] : lead;
		Actor* f = list[i];
		if (!f->in_queue()) {
			step_follower(f, ahead, f->direction_to_tile(targets[i]), targets[i], false);
		}
		last_of_current = static_cast<int>(i);
	}
}

void Party_roster::form_chain(Actor* lead, const std::vector<Actor*>& list, int a) {
	Tile_pos target = step_toward_dir(lead->get_tile_pos(), (a + 4) % 8);
	Actor* ahead = lead;
	for (Actor* f : list) {
		const Tile_pos was = f->get_tile_pos();
		if (!f->in_queue()) {
			step_follower(f, ahead, f->direction_to_tile(target), target, false);
			if (is_dead(f)) {
				break;
			}
		}
		// The next follower heads for the tile this one held before its step, so the chain
		// retraces the path. This holds too for a queued follower, who is not stepped.
		target = was;
		ahead = f;
	}
}

int Party_roster::step_follower(Actor* f, Actor* ahead, int g, const Tile_pos& target, bool formation_step) {
	if (ahead == nullptr) {
		ahead = f;
	}
	const Tile_pos s0 = f->get_tile_pos();
	// The reference stays null for single file, which passes formation_step as false; the yielding
	// below then does not apply.
	const Actor* ref = nullptr;
	int rd = 0;
	if (leader != nullptr) {
		if (f != leader && formation_step) {
			ref = leader;
			rd = leader_dir;
		}
	} else if (f != ahead && formation_step) {
		ref = ahead;
		rd = g;
	}
	Tile_pos next = s0;
	bool chosen = false;
	if (ref != nullptr) {
		const Tile_pos r = ref->get_tile_pos();
		const int dx = dir_dx[rd & 7];
		const int dy = dir_dy[rd & 7];
		const int ex = fold(s0.x - r.x);
		const int ey = fold(s0.y - r.y);
		// A positive product means the follower is in front of the reference, in its way. Within w
		// tiles of the centre line (2, or 3 for an odd direction) it steps aside, away from the
		// line: s = 1 to the plus side, s = -1 to the minus side, s = 0 to the side of its target.
		// Further out, it steps back if its target lies inside that lane.
		if (ex * dx + ey * dy >= 1) {
			const int p = (rd + 2) % 8;
			const int px = dir_dx[p];
			const int py = dir_dy[p];
			const int w = 2 + (rd & 1);
			const int s = ex * px + ey * py;
			const int side = fold(target.x - r.x) * px + fold(target.y - r.y) * py;
			if (std::abs(s) < w) {
				const bool plus = s > 0 || (s == 0 && side >= 0);
				next = plus ? offset(s0, px, py) : offset(s0, -px, -py);
				chosen = true;
			} else if (std::abs(side) < w) {
				next = offset(s0, -dx, -dy);
				chosen = true;
			}
		}
	}
	if (!chosen) {
		// One tile toward the target on both axes: a remaining 5, -2 becomes the step 1, -1. A
		// follower already there returns before its frame is touched.
		next = offset(s0, sign(fold(target.x - s0.x)), sign(fold(target.y - s0.y)));
		if (next.x == s0.x && next.y == s0.y) {
			return g;
		}
	}
	const std::string name = f->get_name();
	if (f->in_queue() || f->get_frame_time() != 0) {
		std::cout << name << " shouldn't be stepping!" << std::endl;
	}

	const int s8 = direction(s0, next);
	// The smaller way round the eight directions: 7 against 0 gives 7 and 1, so 1. Up to one
	// eighth off, the follower faces as the party does.
	const int turn = std::min((s8 - leader_dir) & 7, (leader_dir - s8) & 7);
	const int face = leader != nullptr && turn <= 1 ? step_direction : direction4_of_delta(s0.y - next.y, next.x - s0.x);
	const int frame = next_walk_frame(*f, face);
	const Tile_pos ahead_at = ahead->get_tile_pos();

	// The lift reached walking from the tile back toward the one ahead;
	// false when a wall without a party member stands in the way or the
	// one ahead is too far.
	const auto line_lift = [&](const Tile_pos& from, int& lift) {
		// At distance 1 there is nothing between to test, and beyond 4 the line fails. At distance
		// 3 two tiles are tested, stopping short of the one ahead.
		const int k = ahead->distance_to_tile(from);
		lift = from.z;
		if (k == 1) {
			return true;
		}
		if (k > 4) {
			return false;
		}
		Tile_pos cur = from;
		for (int j = 0; j < k - 1; ++j) {
			cur = step_toward_dir(cur, direction(cur, ahead_at));
			Tile_pos t = cur;
			if (f->tile_is_blocked(t)) {
				const Actor* member = member_at_tile(cur, 0);
				if (member == nullptr) {
					return false;
				}
				cur.z = static_cast<int16_t>(member->get_lift());
			} else {
				cur.z = t.z;
			}
		}
		lift = cur.z;
		return true;
	};

	// First the direct step. It is refused when it enters a swamp from dry ground, differs by more
	// than 2 lifts from the one ahead, or the line to that one fails or ends more than 1 lift off.
	// If refused, or if step itself fails, the search below takes over.
	if (f->get_chunk() != nullptr) {
		Tile_pos t = next;
		bool refused = f->tile_is_blocked(t);
		if (!refused && t.z == 0 && f->swamp_at(t.x, t.y) && !(s0.z == 0 && f->swamp_at(s0.x, s0.y))) {
			refused = true;
		}
		int lift = t.z;
		if (!refused && (t.z - ahead_at.z) * (t.z - ahead_at.z) > 4) {
			refused = true;
		}
		if (!refused && !line_lift(t, lift)) {
			refused = true;
		}
		if (!refused && (lift - ahead_at.z) * (lift - ahead_at.z) <= 1 && f->step(t, frame)) {
			return direction(s0, f->get_tile_pos());
		}
	}

	bool moved = false;
	if (!is_dead(f)) {
		const int base = f->direction_to_tile(target);
		// Starts above blocked_score so that the first direction is recorded even if blocked; with
		// all seven blocked, best ends at 10000 and no step is tried.
		int best = blocked_score + 8;
		Tile_pos choice = s0;
		Actor* partner = nullptr;
		// Straight on comes first, then alternating sides. The strict comparison below lets the
		// earlier direction win a tie. Base 6 with offset 7 gives direction 5.
		for (const int o : step_try_order) {
			Tile_pos cand = step_toward_dir(s0, (base + o) % 8);
			int swap_mark = 0;
			Actor* mate = nullptr;
			int score = 0;
			if (f->tile_is_blocked(cand)) {
				mate = turn_countdown == 0 ? member_at_tile(cand, f->get_party_index() + 1) : nullptr;
				if (mate == nullptr) {
					score = blocked_score;
				} else {
					// The extra point makes a free tile win over changing places with a member at
					// an otherwise equal score.
					swap_mark = 1;
					cand.z = static_cast<int16_t>(mate->get_lift());
				}
			}
			if (score == 0) {
				const int tx = fold(target.x - cand.x);
				const int ty = fold(target.y - cand.y);
				const int dz = cand.z - ahead_at.z;
				score = tx * tx + ty * ty + dz * dz + swap_mark;
				if (cand.z == 0 && f->swamp_at(cand.x, cand.y)) {
					score += 32;
				}
				const int ax = fold(ahead_at.x - cand.x);
				const int ay = fold(ahead_at.y - cand.y);
				int lift = cand.z;
				// A sum of at most 2 means the candidate touches the tile of the one ahead, and
				// the line test is not needed.
				if (ax * ax + ay * ay > 2 &&
				    (!line_lift(cand, lift) || (lift - ahead_at.z) * (lift - ahead_at.z) > 1)) {
					score += 16;
				}
			}
			if (score < best) {
				best = score;
				choice = cand;
				partner = mate;
			}
		}
		if (best < blocked_score) {
			if (partner != nullptr) {
				const Tile_pos there = partner->get_tile_pos();
				// Both leave the world before either is placed, so neither stands in the other's
				// way; the two holders keep them alive meanwhile.
				Game_object_shared keep_follower;
				Game_object_shared keep_partner;
				f->remove_self(&keep_follower);
				partner->remove_self(&keep_partner);
				f->change_frame(frame);
				f->move(there.x, there.y, there.z);
				partner->move(s0.x, s0.y, s0.z);
				moved = true;
			} else {
				moved = f->step(choice, frame);
			}
		}
	}
	if (moved) {
		// Measured from where the follower really ended up, not from the tile chosen. Without a
		// move the caller gets its own g back.
		return direction(s0, f->get_tile_pos());
	}
	std::cout << name << " failed to take a step" << std::endl;
	step_back_walk_frame(*f, face);
	return g;
}
