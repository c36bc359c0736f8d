#ifndef LNTF_ACTORS_PATH_WALK_H
#define LNTF_ACTORS_PATH_WALK_H

#include "actors/actor_action.h"
#include "actors/pathfinder.h"

#include <cstdint>
#include <memory>

class Pathfinder_client;

// The walking frame of a step facing dir, the actor's walking cycle moved
// on by one; and the cycle moved back after a step that was not taken.
int next_walk_frame(Actor& actor, int dir);
void step_back_walk_frame(Actor& actor, int dir);

// A walk along the tiles a path finder hands out, one tile per step with
// the walking frames. A blocked tile is retried after a pause; a shut door
// in the way is opened once per walk; an actor in the way can be walked
// round by planning again, as often as the persistence allows.
class Path_walking_actor_action : public Actor_action {
public:
	// With a null finder an Astar is made; the walk owns its finder.
	explicit Path_walking_actor_action(PathFinder* finder = nullptr, int max_blocked = 3, int persistence = 0);
	~Path_walking_actor_action() override;

	// A walk found by Astar from from to to for the client; null when none.
	static Path_walking_actor_action* make_path(const Tile_pos& from, const Tile_pos& to, Pathfinder_client& client);

	int step(Actor* actor) override;
	void stop(Actor* actor) override;
	// Plans this walk again; -1 coordinates are unknown. This walk, or null.
	Actor_action* route_to_tile(Actor* npc, const Tile_pos& src, const Tile_pos& dest, int dist = 0,
	                            bool ignore_npcs = false) override;
	bool get_destination(Tile_pos& dest) const override;
	bool uses_smart_path() const override { return finder && finder->is_smart(); }
	int get_speed() const override { return speed; }
	Actor_action* retire() override {
		deleted = true;
		return this;
	}

	// Opens the door in the way and walks to its far side; false when this
	// walk has had its door already or no spot behind it is free.
	bool open_door(Actor* actor, Game_object* door);

	bool has_reached_end() const { return reached_end; }
	int get_blocked_count() const { return blocked; }
	int get_persistence() const { return persistence; }
	const Tile_pos& get_blocked_tile() const { return blocked_tile; }
	bool is_door_done() const { return door_done; }
	bool in_door() const { return subseq != nullptr; }
	PathFinder* get_finder() const { return finder.get(); }
	int get_route_dir() const { return original_dir; }

protected:
	// The walk's own step, without what its derivations add.
	int walk_step(Actor* actor);
	bool was_deleted() const { return deleted; }

private:
	int blocked_step(Actor* actor);
	// Plans again from the actor's tile to the goal, through other actors.
	bool replan(Actor* actor);

	bool reached_end = false;
	std::unique_ptr<PathFinder> finder;
	bool deleted = false;
	int32_t original_dir = 0;
	int32_t speed = 0;
	bool from_offscreen = false;
	std::unique_ptr<Actor_action> subseq;
	Game_object_weak door_obj;
	Tile_pos door_pos;
	bool door_in_progress = false;
	bool door_done = false;
	uint8_t blocked = 0;
	uint8_t max_blocked;
	int8_t blocked_frame = 0;
	uint8_t persistence;
	Tile_pos blocked_tile;
};

// A walk to a destination that then runs one action on arrival and another
// when it fails (the usecode's path commands).
class If_else_path_actor_action : public Path_walking_actor_action {
public:
	If_else_path_actor_action(Actor* actor, const Tile_pos& dest, Actor_action* success,
	                          Actor_action* failure = nullptr);
	~If_else_path_actor_action() override;

	void set_failure_action(Actor_action* failure);
	int step(Actor* actor) override;
	If_else_path_actor_action* as_if_else_path() override { return this; }

	bool is_done() const { return done; }
	bool is_failing() const { return failing; }

private:
	bool succeeding = false;
	bool failing = false;
	bool done = false;
	Actor_action* success;
	Actor_action* failure;
};

// A walk toward an object that may move, ending once within the distance
// of it, or when it has moved too far from where the walk was planned.
class Approach_actor_action : public Path_walking_actor_action {
public:
	Approach_actor_action(PathFinder* finder, Game_object* target, int dist = -1, bool for_projectile = false);

	// Astar from from to the target's tile for the client; null when none.
	static Approach_actor_action* make_approach(const Tile_pos& from, Game_object* target, int dist,
	                                            Pathfinder_client& client);
	int step(Actor* actor) override;

	int get_check_interval() const { return check_interval; }

private:
	Game_object_weak target;
	int32_t goal_dist;
	Tile_pos orig_dest_pos;
	int32_t cur_step = 0;
	int32_t check_interval;
	bool for_projectile;
};

#endif
