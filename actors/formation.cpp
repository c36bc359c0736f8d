// Formation following: on each step of the party leader the followers are
// gathered, the formation's facing is confirmed, and each follower takes a
// step toward its spot behind the leader, or a path when it is far off or
// on the other side of a roof line.
#include "actors/actor.h"
#include "actors/formation_geometry.h"
#include "actors/party_log.h"
#include "actors/party_roster.h"
#include "actors/pathfinder_clients.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "world/world_map.h"

#include <algorithm>
#include <string>

using namespace formation_geometry;

// Indexed by the number of followers less one, then by a follower's place in party order; each
// entry is {side, behind} in tiles for facing 0. With three followers the third gets {0, 4},
// straight behind the leader. Places a row does not fill are zero, so i must stay below n.
const std::array<std::array<std::array<int, 2>, 7>, 7> formation_offsets = {{
    {{{2, 2}}},
    {{{-2, 2}, {2, 2}}},
    {{{-2, 2}, {2, 2}, {0, 4}}},
    {{{-2, 2}, {2, 2}, {-1, 4}, {1, 4}}},
    {{{-2, 2}, {2, 2}, {-2, 4}, {2, 4}, {0, 6}}},
    {{{-2, 2}, {2, 2}, {-1, 4}, {1, 4}, {-2, 6}, {2, 6}}},
    {{{-2, 2}, {2, 2}, {-3, 4}, {0, 4}, {3, 4}, {-2, 6}, {2, 6}}},
}};

namespace {
constexpr int combat_schedule = Actor::combat_schedule;

bool formation_is_dead(const Actor* actor) {
	return actor->get_flag(Ireg_game_object::dead);
}

Party_roster* roster() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? &gwin->get_party_roster() : nullptr;
}

// n must be 1 to 7 and i below n, or the table is read out of its bounds. formation_followers
// keeps to the 7, and the callers turn back before this when the list is empty or lacks the actor.
Tile_pos slot_spot(const Tile_pos& leader, int n, int i, int facing, bool mirrored) {
	const auto& slot = formation_offsets[static_cast<size_t>(n - 1)][static_cast<size_t>(i)];
	int dx = 0;
	int dy = 0;
	rotate_formation_offset(slot[0], slot[1], facing, mirrored, dx, dy);
	return offset(leader, dx, dy);
}
} // namespace

// Mirrors first, then turns by quarters. Facing 0 looks toward smaller y, 1 toward larger x, 2
// toward larger y and 3 toward smaller x, so behind always points the other way. For {2, 4} and
// facing 1 the result is dx -4, dy 2, or dy -2 when mirrored.
void rotate_formation_offset(int side, int behind, int facing, bool mirrored, int& dx, int& dy) {
	const int s = mirrored ? -side : side;
	switch (facing & 3) {
	case 0:
		dx = s;
		dy = behind;
		break;
	case 1:
		dx = -behind;
		dy = s;
		break;
	case 2:
		dx = -s;
		dy = -behind;
		break;
	default:
		dx = behind;
		dy = -s;
		break;
	}
}

// on_leader_step sets this to the leader's glide time while move_followers runs, and to 0 after
// it.
int follower_glide_time() {
	return Actor::get_glide_time_override();
}

// Walks from the leader to the spot, asking at each tile whether the follower is blocked, and
// returns the last free tile before the first obstacle: with a wall on the third tile, the second.
// If no tile before the obstacle was free, the spot comes back unchanged, so a result equal to
// spot does not prove the way clear.
Tile_pos clip_spot_to_wall(Actor* follower, Actor* leader, const Tile_pos& spot) {
	const Party_roster* party = roster();
	Tile_pos cur = leader->get_tile_pos();
	const int k = distance(cur, spot);
	bool passed_free = false;
	Tile_pos last_free;
	for (int j = 0; j < k; ++j) {
		cur = step_toward_dir(cur, direction(cur, spot));
		// The test gets a copy because it may change the lift. Only the lift of a free tile is
		// carried on to the next step.
		Tile_pos t = cur;
		if (follower->tile_is_blocked(t)) {
			// Party members are not walls: the walk goes on past them, but their tile does not
			// become the last free one.
			if (party != nullptr && party->party_occupies_tile(cur)) {
				continue;
			}
			return passed_free ? last_free : spot;
		}
		cur.z = t.z;
		last_free = cur;
		passed_free = true;
	}
	return spot;
}

// Null when the index is past the count, when the actor is gone, or when the object held is no
// actor.
Actor* Party_roster::follower(size_t i) const {
	if (i >= follower_count) {
		return nullptr;
	}
	const Game_object_shared held = followers[i].lock();
	return held ? held->to_actor() : nullptr;
}

void Party_roster::gather_followers(Actor* lead) {
	follower_count = 0;
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	for (size_t i = 0; i < count; ++i) {
		Actor* npc = gwin->npc_by_number(members[i]);
		// When a companion leads, the main actor takes that companion's place among the followers.
		if (npc != nullptr && npc == lead) {
			npc = gwin->get_main_actor();
		}
		if (npc == nullptr || npc->get_flag(Ireg_game_object::asleep) || npc->get_flag(Ireg_game_object::paralyzed) ||
		    formation_is_dead(npc) || player_of_companion(npc) >= 0) {
			continue;
		}
		const int schedule = npc->get_schedule_type();
		if (schedule == combat_schedule || schedule == Actor::loiter_schedule || schedule == Actor::wait_schedule) {
			continue;
		}
		// An actor already in the queue is busy with something else, unless its schedule is the
		// one for following.
		if (npc->in_queue() && schedule != Actor::follow_avatar_schedule) {
			continue;
		}
		followers[follower_count++] = npc->weak_from_this();
	}
}

// Stable, so that actors with equal keys keep the order they were gathered in.
void sort_by_party_order(const Party_roster& party, std::vector<Actor*>& list) {
	std::stable_sort(list.begin(), list.end(),
	                 [&party](const Actor* a, const Actor* b) { return party.order_key(a) < party.order_key(b); });
}

// An actor's index in this list is its place in the formation. choose_mirror, formation_spot_for
// and move_followers all take it from here, so they agree on the spots as long as they leave out
// the same actor. The list is cut to 7, the last row of formation_offsets.
std::vector<Actor*> Party_roster::formation_followers(const Actor* excluded) const {
	std::vector<Actor*> list;
	for (size_t i = 0; i < follower_count; ++i) {
		Actor* actor = follower(i);
		if (actor != nullptr && actor != excluded && !formation_is_dead(actor)) {
			list.push_back(actor);
		}
	}
	sort_by_party_order(*this, list);
	if (list.size() > 7) {
		list.resize(7);
	}
	return list;
}

// Adds up the squared distances from the followers to their spots for both sides and flips only
// when the other is strictly shorter, so a tie changes nothing. With one follower at 98,102, the
// leader at 100,100 and q 0, the plain spot 102,102 costs 16 and the mirrored 98,102 costs 0. q is
// a parameter because facing still holds the old value at the call.
void Party_roster::choose_mirror(Actor* lead, int q) {
	const std::vector<Actor*> list = formation_followers(lead);
	const int n = static_cast<int>(list.size());
	if (n == 0) {
		return;
	}
	const Tile_pos l = lead->get_tile_pos();
	const auto cost = [&](bool m) {
		long total = 0;
		for (int i = 0; i < n; ++i) {
			const Tile_pos f = list[static_cast<size_t>(i)]->get_tile_pos();
			const Tile_pos s = slot_spot(l, n, i, q, m);
			const long dx = fold(f.x - s.x);
			const long dy = fold(f.y - s.y);
			total += dx * dx + dy * dy;
		}
		return total;
	};
	if (cost(!mirrored) < cost(mirrored)) {
		mirrored = !mirrored;
	}
}

// Writes spot only when it returns true. There is no spot while facing is -1, before the first
// leader step has set it.
bool Party_roster::formation_spot_for(Actor* actor, Tile_pos& spot) const {
	const Game_window* gwin = Game_window::get_instance();
	Actor* player = gwin != nullptr ? gwin->player_actor() : nullptr;
	if (actor == nullptr || player == nullptr || actor == player || facing == -1) {
		return false;
	}
	const std::vector<Actor*> list = formation_followers(player);
	const auto at = std::find(list.begin(), list.end(), actor);
	if (at == list.end()) {
		return false;
	}
	const int i = static_cast<int>(at - list.begin());
	spot = clip_spot_to_wall(actor, player,
	                         slot_spot(player->get_tile_pos(), static_cast<int>(list.size()), i, facing, mirrored));
	return true;
}

// a is the step's direction in eighths of a turn, facing is in quarters. A new facing needs a
// second step to confirm it, so that one sidestep does not swing the whole formation round.
// Without a leader the facing is still tracked, but nobody moves.
void Party_roster::on_leader_step(int a) {
	Game_window* gwin = Game_window::get_instance();
	Actor* lead = gwin != nullptr ? gwin->player_actor() : nullptr;
	gather_followers(lead);

	const Tile_pos t = lead != nullptr ? lead->get_tile_pos() : Tile_pos(-1, -1, -1);
	int d = a;
	// The tiles really covered win over a. After no move, or a jump of more than 2 tiles, the
	// difference says nothing about the step and a stands.
	if (last_leader_tile.x >= 0 && !(t == last_leader_tile) && distance(last_leader_tile, t) <= 2) {
		d = direction(last_leader_tile, t);
	}
	last_leader_tile = t;

	if (last_leader_dir >= 0) {
		// The shorter way round the eight directions: from 7 to 1 the two differences are 2 and 6,
		// so the turn is 2. A quarter turn or more restarts the countdown at 4; each smaller one
		// takes 1 off.
		const int turn = std::min((d - last_leader_dir) & 7, (last_leader_dir - d) & 7);
		if (turn >= 2) {
			turn_countdown = 4;
		} else if (turn_countdown > 0) {
			--turn_countdown;
		}
	}
	last_leader_dir = d;

	const auto drop_pending = [this] {
		pending_facing = -1;
		pending_count = 0;
	};
	const bool diagonal = (d & 1) != 0;
	int v = -1;
	int h = -1;
	bool decided = false;
	int q = d / 2;
	if (diagonal) {
		// The two facings a diagonal lies between: direction 1 gives v 0 and h 1, direction 5
		// gives v 2 and h 3. If the formation already has one of them, the diagonal keeps it.
		v = (d == 1 || d == 7) ? 0 : 2;
		h = (d == 1 || d == 3) ? 1 : 3;
		if (facing == v || facing == h) {
			// A turn waiting for one of the diagonal's own facings survives. With facing 0, the
			// directions 2, 1, 2 therefore still end in facing 1.
			if (pending_facing != v && pending_facing != h) {
				drop_pending();
			}
			decided = true;
		} else {
			q = (a / 2) % 4;
		}
	}
	if (!decided) {
		if (facing == -1) {
			facing = q;
			drop_pending();
		} else if (facing == q) {
			if (!diagonal || (pending_facing != v && pending_facing != h)) {
				drop_pending();
			}
		} else if (pending_facing != q) {
			// The first step toward a new facing only notes it; the next one that agrees takes the
			// branch below and turns the formation.
			pending_facing = q;
			pending_count = 1;
		} else {
			drop_pending();
			if (lead != nullptr) {
				turn_countdown = 4;
				choose_mirror(lead, q);
			}
			facing = q;
		}
	}

	leader = lead;
	leader_dir = d;
	step_direction = a;
	// Leaves before the glide time is overridden, and clears leader as the normal end does, so
	// that the pointer is not kept between steps.
	if (follower_count == 0) {
		leader = nullptr;
		return;
	}
	Actor::set_glide_time_override(lead != nullptr ? std::max(lead->get_glide_ms(), 0) : 0);
	move_followers(lead, a);
	Actor::set_glide_time_override(0);
	leader = nullptr;
}

// When compute_formation returns true there is nothing left to do here. Otherwise each free
// follower gets one of three moves: a path to the leader across a roof line, a path to a point
// ahead of its spot, or, failing these, a single step.
void Party_roster::move_followers(Actor* lead, int a) {
	if (lead == nullptr || compute_formation(lead, a)) {
		return;
	}
	const std::vector<Actor*> list = formation_followers(lead);
	const int n = static_cast<int>(list.size());
	if (n == 0) {
		return;
	}
	const int q = facing >= 0 ? facing : (a / 2) % 4;
	const Tile_pos l = lead->get_tile_pos();
	const int vx = dir_dx[leader_dir & 7];
	const int vy = dir_dy[leader_dir & 7];
	const Game_window* gwin = Game_window::get_instance();
	const int ft = lead->get_frame_time() > 0 ? lead->get_frame_time() : gwin->get_std_delay();
	// Two thirds of the leader's frame time, but at least 50: a frame time of 100 gives 66, and 60
	// gives 50.
	const int speed = 2 * ft < 150 ? 50 : 2 * ft / 3;
	party_log_print("%d,%d facing %d%s (waiting %d/%d) going %d\n", l.x, l.y, q, mirrored ? " mirrored" : "",
	                pending_facing, pending_count, leader_dir);
	const bool leader_inside = l.has_roof_above();

	for (int i = 0; i < n; ++i) {
		Actor* f = list[static_cast<size_t>(i)];
		if (formation_is_dead(f) || f->in_queue()) {
			continue;
		}
		const std::string name = f->get_name();
		Tile_pos spot = slot_spot(l, n, i, q, mirrored);
		const Tile_pos clipped = clip_spot_to_wall(f, lead, spot);
		if (!(clipped == spot)) {
			party_log_print("  %d %s spot %d,%d behind a wall: %d,%d\n", i, name.c_str(), spot.x, spot.y, clipped.x,
			                clipped.y);
			spot = clipped;
		}
		const Tile_pos ft_pos = f->get_tile_pos();
		const int off = std::max(std::abs(spot.z - ft_pos.z), distance(spot, ft_pos));

		const bool follower_inside = ft_pos.has_roof_above();
		// Spots are laid out without regard to roofs, so here the follower heads for the leader's
		// own tile. If no path is found, it goes on to the moves below.
		if (follower_inside != leader_inside) {
			const bool path = f->walk_to_tile_by_path(ft_pos, l, speed, 0, 2, 1);
			party_log_print("  %d %s %s at %d,%d (the leader %s): %s\n", i, name.c_str(),
			                follower_inside ? "INSIDE" : "OUTSIDE", ft_pos.x, ft_pos.y,
			                leader_inside ? "is inside" : "is outside", path ? "path to the leader" : "no path");
			if (path) {
				continue;
			}
		}

		const int ex = fold(spot.x - ft_pos.x);
		const int ey = fold(spot.y - ft_pos.y);
		// The sum is negative when the spot lies behind the follower as the leader is going; such
		// a follower gets no path, which would send it back against the march.
		if (ex * vx + ey * vy >= 0 && off > 2) {
			// Aims beyond the spot, since the leader keeps moving: 1 tile for off 3, 2 for off 5,
			// 3 from 6 up. The aim stays within 4 tiles of the follower on each axis: with the
			// spot 5 tiles ahead along x, 5 + 2 is cut to 4.
			const int lead_by = off >= 8 ? 3 : off / 2;
			Tile_pos aim(wrap_tile(ft_pos.x + std::clamp(fold(spot.x + lead_by * vx - ft_pos.x), -4, 4)),
			             wrap_tile(ft_pos.y + std::clamp(fold(spot.y + lead_by * vy - ft_pos.y), -4, 4)), l.z);
			aim = clip_spot_to_wall(f, lead, aim);
			// Changed only for the probe and the path search below, and put back before either way
			// out of this block.
			const bool saved_avoid = avoid_shut_doors;
			if (!leader_inside) {
				avoid_shut_doors = true;
			}
			// Probes the straight line to the aim. Party members on it do not count, as they move
			// too; anything else that blocks it rules out the path and leaves the follower a
			// single step.
			bool clear = true;
			Tile_pos cur = ft_pos;
			const int k = distance(ft_pos, aim);
			for (int j = 0; j < k; ++j) {
				cur = step_toward_dir(cur, direction(cur, aim));
				Tile_pos t = cur;
				if (f->tile_is_blocked(t)) {
					if (!party_occupies_tile(cur)) {
						clear = false;
						break;
					}
				} else {
					cur.z = t.z;
				}
			}
			const bool path = clear && f->walk_to_tile_by_path(ft_pos, aim, speed, 0, 1, 1);
			avoid_shut_doors = saved_avoid;
			if (path) {
				party_log_print("  %d %s at %d,%d spot %d,%d off %d: path to %d,%d\n", i, name.c_str(), ft_pos.x,
				                ft_pos.y, spot.x, spot.y, off, aim.x, aim.y);
				continue;
			}
		}

		const auto& slots = formation_offsets[static_cast<size_t>(n - 1)];
		const int si = slots[static_cast<size_t>(i)][0];
		const int bi = slots[static_cast<size_t>(i)][1];
		Actor* ahead = lead;
		// Looks for the nearest place closer to the front, beginning with the leader at {0, 0}. In
		// a formation of five the last, {0, 6}, is 36 from the leader, 20 from {-2, 2} and 8 from
		// {-2, 4}, so it follows the third. On a tie the one found first stays.
		int best = si * si + bi * bi;
		for (int j = 0; j < n; ++j) {
			const int sj = slots[static_cast<size_t>(j)][0];
			const int bj = slots[static_cast<size_t>(j)][1];
			// Only places strictly less far behind count, so two followers cannot end up following
			// each other.
			if (bj >= bi) {
				continue;
			}
			const int value = (bi - bj) * (bi - bj) + (sj - si) * (sj - si);
			if (value < best) {
				best = value;
				ahead = list[static_cast<size_t>(j)];
			}
		}
		// The list was made before the loop, so an actor in it may have died while earlier
		// followers moved.
		if (formation_is_dead(ahead)) {
			ahead = lead;
		}
		step_follower(f, ahead, a, spot, true);
		const Tile_pos after = f->get_tile_pos();
		party_log_print("  %d %s at %d,%d spot %d,%d off %d: %s\n", i, name.c_str(), ft_pos.x, ft_pos.y, spot.x,
		                spot.y, off, after == ft_pos ? "no step" : "step");
	}
}
