/*
 * Moves actors along planned tile paths, one step call at a time; the returned delay is the wait
 * before the next call, and 0 ends the action. route_to_tile plans with the finder, then walk_step
 * works in a fixed order: a door side walk in progress, a retry of a blocked tile, the next tile
 * of the path. The conditional walk and the approach build on walk_step and add their own endings.
 * A step can end the walk itself, so the deleted mark is tested before going on.
 */
#include "actors/path_walk.h"

#include "actors/actor.h"
#include "actors/pathfinder_clients.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"

#include <algorithm>
#include <cstdlib>

namespace {
// A walk knows only its goal and the finder's plan: the pause before a
// blocked tile is tried again.
int retry_wait() {
	return 100 + Random::between(0, 499);
}

// Set while the last step of the formation walk was a diagonal one.
bool last_step_diagonal = false;

// The standing frame of a 4-way facing.
int facing_frame(int dir) {
	return standing_frame_for(dir);
}

// Activated with quality 0, so that a locked door opens (or shuts) too.
void activate_unlocked(Game_object& door) {
	const int quality = door.get_quality();
	door.set_quality(0);
	door.activate(1);
	door.set_quality(quality);
}
} // namespace

Path_walking_actor_action::Path_walking_actor_action(PathFinder* f, int maxblk, int pers)
    : finder(f != nullptr ? f : new Astar), max_blocked(static_cast<uint8_t>(maxblk)),
      persistence(static_cast<uint8_t>(pers)) {
	const Tile_pos& s = finder->get_src();
	const Tile_pos& d = finder->get_dest();
	original_dir = direction4_of_delta(s.y - d.y, d.x - s.x);
}

Path_walking_actor_action::~Path_walking_actor_action() = default;

Path_walking_actor_action* Path_walking_actor_action::make_path(const Tile_pos& from, const Tile_pos& to,
                                                                Pathfinder_client& client) {
	auto search = std::make_unique<Astar>();
	if (!search->new_path(from, to, &client)) {
		return nullptr;
	}
	return new Path_walking_actor_action(search.release(), 3, 0);
}

// A coordinate of -1 is unknown and selects the client. With an unknown start the path is sought
// from dest and then turned round: for src (-1, -1) and dest (100, 200) the search starts at (100,
// 200), and the walk comes in from off screen.
Actor_action* Path_walking_actor_action::route_to_tile(Actor* npc, const Tile_pos& src, const Tile_pos& dest,
                                                       int dist, bool ignore_npcs) {
	// replan calls this on a walk under way, so the old blocked and end marks are cleared; the
	// formation mark goes too and has to be set after routing.
	blocked = 0;
	reached_end = false;
	set_formation_walk(false);
	from_offscreen = false;
	Tile_pos from = src;
	Tile_pos to = dest;
	bool reversed = false;
	std::unique_ptr<Pathfinder_client> client;
	if (to.x == -1 && to.y == -1) {
		client = std::make_unique<Offscreen_pathfinder_client>(npc, ignore_npcs);
	} else if (to.x == -1 || to.y == -1) {
		client = std::make_unique<Onecoord_pathfinder_client>(npc, ignore_npcs);
	} else if (from.x != -1 && from.y != -1) {
		client = std::make_unique<Actor_pathfinder_client>(npc, dist, ignore_npcs);
	} else if (from.x != -1 || from.y != -1) {
		client = std::make_unique<Onecoord_pathfinder_client>(npc, ignore_npcs);
		reversed = true;
	} else {
		client = std::make_unique<Offscreen_pathfinder_client>(npc, npc->get_tile_pos(), ignore_npcs);
		reversed = true;
	}
	const bool found = reversed ? finder->new_path(to, from, client.get()) : finder->new_path(from, to, client.get());
	if (!found) {
		return nullptr;
	}
	if (reversed) {
		from_offscreen = true;
		if (!finder->reverse_path()) {
			return nullptr;
		}
	}
	original_dir = direction4_of_delta(src.y - dest.y, dest.x - src.x);
	return this;
}

// Position 0 of the sequence is left out of the cycle, which runs from 1 to count - 1: with 5
// frames, index 4 is followed by 1. A sequence of one frame gives that frame, an empty one -1.
int next_walk_frame(Actor& actor, int dir) {
	const Frames_sequence& frames = actor.frames_for_direction(dir);
	const int count = frames.count();
	int index = actor.get_walk_frame_index();
	if (index == 0) {
		// The cycle goes on from the pose the actor shows.
		index = 1;
		for (int i = count - 1; i >= 1; i--) {
			if ((frames.frames[static_cast<size_t>(i)] & 15) == (actor.get_framenum() & 15)) {
				index = i + 1;
				break;
			}
		}
	} else {
		index++;
	}
	if (index >= count) {
		index = 1;
	}
	actor.set_walk_frame_index(index);
	return count > 0 ? frames.frames[static_cast<size_t>(std::min(index, count - 1))] : -1;
}

// Takes back the advance made for a step that failed, wrapping the other way: with 5 frames, index
// 1 goes back to 4.
void step_back_walk_frame(Actor& actor, int dir) {
	const int index = actor.get_walk_frame_index() - 1;
	actor.set_walk_frame_index(index < 1 ? std::max(actor.frames_for_direction(dir).count() - 1, 0) : index);
}

bool Path_walking_actor_action::get_destination(Tile_pos& dest) const {
	dest = finder->get_dest();
	return true;
}

void Path_walking_actor_action::stop(Actor* actor) {
	if ((actor->get_info().get_tfa(0) & 2) != 0 || !actor->is_able_to_act()) {
		return;
	}
	const Frames_sequence& frames = actor->frames_for_direction(original_dir);
	if (frames.count() > 0) {
		actor->change_frame(frames.frames[0]);
	}
}

bool Path_walking_actor_action::replan(Actor* actor) {
	return route_to_tile(actor, actor->get_tile_pos(), finder->get_dest(), 0, true) != nullptr;
}

int Path_walking_actor_action::step(Actor* actor) {
	return walk_step(actor);
}

int Path_walking_actor_action::walk_step(Actor* actor) {
	if (subseq) {
		bool changed = false;
		const int delay = step_checked(subseq.get(), actor, changed);
		if (changed || deleted) {
			return 0;
		}
		if (delay != 0) {
			return delay;
		}
		// The side walk is over. It may have run at another frame time, so the walk's speed is put
		// back, and the door is activated a second time unless note_party_passage returned true
		// for it.
		subseq.reset();
		actor->set_frame_time(speed);
		if (!door_done) {
			const Game_object_shared door = door_obj.lock();
			Game_window* gwin = Game_window::get_instance();
			if (door && (gwin == nullptr || !gwin->note_party_passage(actor, door.get(), door_pos))) {
				activate_unlocked(*door);
			}
			door_in_progress = false;
			door_done = true;
		}
		return speed;
	}
	if (blocked > 0) {
		return blocked_step(actor);
	}
	if (actor->get_frame_time() == 0) {
		if (persistence != 0 && replan(actor)) {
			actor->set_frame_time(speed);
			return speed;
		}
		speed = 0;
		return 0;
	}
	speed = actor->get_frame_time();
	const Tile_pos cur = actor->get_tile_pos();
	Tile_pos tile;
	bool last = false;
	if (!finder->next_step(tile, last)) {
		reached_end = true;
		return 0;
	}
	// A path may begin with the tile the actor is on; it is passed over, so that no call is spent
	// on a step in place.
	if (tile.x == cur.x && tile.y == cur.y && !finder->next_step(tile, last)) {
		reached_end = true;
		return 0;
	}
	if (last) {
		reached_end = true;
	}
	const int dir = direction4_of_delta(cur.y - tile.y, tile.x - cur.x);
	const int shown_dir = get_formation_walk() ? avoid_reverse_direction(actor->get_facing_dir(), dir) : dir;
	const int frame = next_walk_frame(*actor, shown_dir);
	int delay = speed;
	int step_time = 0;
	if (get_formation_walk()) {
		const bool diagonal = tile.x != cur.x && tile.y != cur.y;
		// A diagonal tile is about 1.41 times as far, so the delay grows to match: a speed of 100
		// gives 141. The first straight step afterwards hands on the plain speed as step time,
		// later ones 0.
		if (diagonal) {
			delay = speed * 141 / 100;
			step_time = delay;
			last_step_diagonal = true;
		} else if (last_step_diagonal) {
			last_step_diagonal = false;
			step_time = speed;
		}
	}
	if (from_offscreen) {
		from_offscreen = false;
		Actor::set_step_time_override(0);
		actor->move(tile.x, tile.y, tile.z, -1);
		return speed;
	}
	Actor::set_step_time_override(step_time);
	const bool moved = actor->step(tile, frame, false);
	Actor::set_step_time_override(0);
	if (moved) {
		if (deleted) {
			return 0;
		}
		if (get_formation_walk()) {
			Game_window* gwin = Game_window::get_instance();
			if (gwin != nullptr) {
				gwin->get_party_roster().on_leader_step(dir);
				if (last) {
					gwin->party_follow_player_actor();
				}
			}
		}
		return last ? 0 : delay;
	}
	if (deleted) {
		return 0;
	}
	// Set above for the last tile before the step was tried; left standing, it would make a walk
	// blocked at its goal count as arrived.
	reached_end = false;
	step_back_walk_frame(*actor, shown_dir);
	if (actor->distance_to_tile(tile) < 3 && !cheat.map_edit_mode && actor->is_intelligent()) {
		Tile_pos at = tile;
		Game_object* door = World_chunk::find_door_at(at);
		if (door != nullptr && door->is_shut_door() && door->get_framenum() % 4 < 2 && open_door(actor, door)) {
			return speed;
		}
	}
	if (max_blocked == 0 || actor->is_dormant()) {
		return 0;
	}
	blocked = 1;
	blocked_tile = tile;
	blocked_frame = static_cast<int8_t>(frame);
	return retry_wait();
}

// Tries the same tile with the same frame. With max_blocked 3, the count goes from 1 to 4 over
// three failed retries, each followed by a wait, and the fourth failure ends the waiting.
int Path_walking_actor_action::blocked_step(Actor* actor) {
	if (actor->step(blocked_tile, blocked_frame, false)) {
		if (deleted) {
			return 0;
		}
		blocked = 0;
		actor->set_frame_time(speed);
		return speed;
	}
	if (deleted) {
		return 0;
	}
	if (blocked++ <= max_blocked) {
		return retry_wait();
	}
	if (persistence == 0) {
		return 0;
	}
	persistence--;
	Tile_pos at = blocked_tile;
	Game_object* in_way = World_chunk::find_object_at(at);
	if (in_way == nullptr || in_way->to_actor() == nullptr) {
		return 0;
	}
	return replan(actor) ? speed : 0;
}

// Activates the door, then lays a side walk to a free tile on the far side, ending turned back
// toward the door; walk_step runs it before anything else. Once a passage is under way or
// finished, another is refused.
bool Path_walking_actor_action::open_door(Actor* actor, Game_object* door) {
	if (door_in_progress || door_done) {
		return false;
	}
	door_in_progress = true;
	door_obj = door->weak_from_this();
	door_pos = actor->get_tile_pos();
	activate_unlocked(*door);
	// For a footprint at (10, 20), 3 wide and 1 deep, an actor at y 22 is sent toward x 10 + 3 / 2
	// = 11 and y 19, to face south.
	const Tile_rect r = door->ground_rect();
	const Tile_pos at = actor->get_tile_pos();
	Tile_pos target(0, 0, at.z);
	int facing;
	// The sides are told the short way round, so that a door on the world's
	// seam is passed toward its far side.
	if (r.w > r.h) {
		target.x = static_cast<int16_t>(r.x + r.w / 2);
		if (wrapped_delta(at.y, r.y) > 0) {
			target.y = static_cast<int16_t>(r.y - 1);
			facing = south;
		} else {
			target.y = static_cast<int16_t>(r.y + r.h);
			facing = north;
		}
	} else {
		target.y = static_cast<int16_t>(r.y + r.h / 2);
		if (wrapped_delta(at.x, r.x) > 0) {
			target.x = static_cast<int16_t>(r.x - 1);
			facing = east;
		} else {
			target.x = static_cast<int16_t>(r.x + r.w);
			facing = west;
		}
	}
	target.x = static_cast<int16_t>(wrap_tile(target.x));
	target.y = static_cast<int16_t>(wrap_tile(target.y));
	const Tile_pos spot = World_chunk::find_free_spot_for(target, 1, *actor, 1);
	if (spot.x < 0) {
		door_in_progress = false;
		return false;
	}
	door_done = false;
	auto* turn = new Frames_actor_action(static_cast<int8_t>(facing_frame(facing)), 100, nullptr, -1, 255, 0);
	subseq.reset(walk_then_do(actor, spot, turn, false, false));
	return true;
}

// Takes over then, and returns it as it is when the actor already stands at dest. Otherwise the
// walk is followed by a move, which puts the actor on dest even if the walk fell short. Without a
// path a plain move stands in for the walk.
Actor_action* Actor_action::walk_then_do(Actor* actor, const Tile_pos& dest, Actor_action* then,
                                         bool from_off_screen, bool persistent) {
	Tile_pos start = actor->get_tile_pos();
	if (from_off_screen) {
		start.x = -1;
		start.y = -1;
	}
	if (start == dest) {
		return then;
	}
	auto* walk = new Path_walking_actor_action(new Astar, 3, persistent ? 30 : 0);
	Actor_action* first = walk;
	if (walk->route_to_tile(actor, start, dest, 0, persistent) == nullptr) {
		delete walk;
		first = new Move_actor_action(dest);
	}
	auto* sequence = new Sequence_actor_action(first, new Move_actor_action(dest), then);
	sequence->set_speed(0);
	return sequence;
}

// A straight line, planned without a client. The result is a new action or null, never this one,
// so the caller has to assign it.
Actor_action* Actor_action::route_to_tile(Actor*, const Tile_pos& src, const Tile_pos& dest, int, bool) {
	set_formation_walk(false);
	auto line = std::make_unique<Zombie>();
	if (!line->new_path(src, dest, nullptr)) {
		return nullptr;
	}
	return new Path_walking_actor_action(line.release(), 3, 0);
}

If_else_path_actor_action::If_else_path_actor_action(Actor* actor, const Tile_pos& dest, Actor_action* s,
                                                     Actor_action* f)
    : Path_walking_actor_action(new Astar, 6, 0), success(s), failure(f) {
	// Without a route, done is set along with failing, so step returns 0 and the failure action is
	// not run unless set_failure_action clears done.
	if (route_to_tile(actor, actor->get_tile_pos(), dest, 0, false) == nullptr) {
		failing = true;
		done = true;
	}
}

If_else_path_actor_action::~If_else_path_actor_action() {
	delete success;
	delete failure;
}

void If_else_path_actor_action::set_failure_action(Actor_action* f) {
	delete failure;
	failure = f;
	done = false;
}

int If_else_path_actor_action::step(Actor* actor) {
	if (done) {
		return 0;
	}
	if (succeeding || failing) {
		Actor_action* running = succeeding ? success : failure;
		if (running == nullptr) {
			done = true;
			return 0;
		}
		bool changed = false;
		const int delay = step_checked(running, actor, changed);
		if (changed) {
			return 0;
		}
		if (delay == 0) {
			done = true;
		}
		return delay;
	}
	const int delay = walk_step(actor);
	if (delay != 0 || was_deleted()) {
		return delay;
	}
	Actor_action* next;
	// reached_end tells an arrival from a walk that gave up. The chosen action takes its first
	// step in this same call; if it needs more, the flags send later calls to the branch above.
	if (has_reached_end()) {
		succeeding = true;
		next = success;
	} else {
		failing = true;
		next = failure;
	}
	if (next != nullptr) {
		bool changed = false;
		const int result = step_checked(next, actor, changed);
		if (changed) {
			return 0;
		}
		if (result != 0) {
			return result;
		}
	}
	done = true;
	return 0;
}

Approach_actor_action::Approach_actor_action(PathFinder* f, Game_object* t, int dist, bool projectile)
    : Path_walking_actor_action(f, 0, 0), target(t != nullptr ? t->weak_from_this() : Game_object_weak()),
      goal_dist(dist), orig_dest_pos(t != nullptr ? t->get_tile_pos() : Tile_pos()), for_projectile(projectile) {
	const int left = get_finder()->steps_left();
	// With under 6 steps left the target is in effect not checked again, with over 18 it is
	// checked after 9 steps, in between after half: 12 steps give 6.
	check_interval = left < 6 ? 10000 : left > 18 ? 9 : left / 2;
}

Approach_actor_action* Approach_actor_action::make_approach(const Tile_pos& from, Game_object* target, int dist,
                                                            Pathfinder_client& client) {
	if (target == nullptr) {
		return nullptr;
	}
	auto search = std::make_unique<Astar>();
	if (!search->new_path(from, target->get_tile_pos(), &client)) {
		return nullptr;
	}
	return new Approach_actor_action(search.release(), target, dist, false);
}

// The walk moves first and is judged afterwards, so an actor already near enough still takes a
// step. A negative goal_dist turns the distance test off.
int Approach_actor_action::step(Actor* actor) {
	const int delay = walk_step(actor);
	const Game_object_shared held = target.lock();
	if (!held || delay == 0 || was_deleted()) {
		return 0;
	}
	if (goal_dist >= 0 && actor->distance_to(*held) <= goal_dist) {
		return 0;
	}
	// The test is for equality, so a check that is not put off by 3 is the last one. Starting from
	// 6, checks come at steps 6, 9 and 12 while more than 5 steps remain. A target over 2 tiles
	// from its first position ends the approach.
	if (++cur_step == check_interval) {
		if (held->distance_to_tile(orig_dest_pos) > 2) {
			return 0;
		}
		if (for_projectile && clear_line_between(actor, held.get())) {
			return 0;
		}
		if (get_finder()->steps_left() > 5) {
			check_interval += 3;
		}
	}
	return delay;
}

bool Actor::walk_to_tile_by_path(const Tile_pos& src, const Tile_pos& dest, int delay, int start_delay, int dist,
                                 int max_blocked) {
	auto* walk = new Path_walking_actor_action(new Astar, max_blocked);
	assign_action(walk);
	Actor_action* routed = walk->route_to_tile(this, src, dest, dist);
	// route_to_tile gives back the walk or null, so this second assignment happens just when there
	// is no path, and takes the walk away again.
	if (routed != walk) {
		assign_action(routed);
	}
	if (get_action() != nullptr) {
		begin_stepping(delay, start_delay);
		return true;
	}
	set_frame_time(0);
	return false;
}

void Actor::walk_straight_to_tile(const Tile_pos& dest, int delay, int start_delay, int max_blocked) {
	if (get_action() == nullptr) {
		assign_action(new Path_walking_actor_action(new Zombie, max_blocked));
	}
	Actor_action* current = get_action();
	// A path walk already assigned reroutes itself with its own finder; an action without routing
	// of its own gives a new straight walk, which takes its place. Null clears the action, and the
	// frame time drops to 0.
	Actor_action* routed = current->route_to_tile(this, get_tile_pos(), dest);
	if (routed != current) {
		assign_action(routed);
	}
	if (get_action() != nullptr) {
		begin_stepping(delay, start_delay);
	} else {
		set_frame_time(0);
	}
}
