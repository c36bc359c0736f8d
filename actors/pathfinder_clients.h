#ifndef LNTF_ACTORS_PATHFINDER_CLIENTS_H
#define LNTF_ACTORS_PATHFINDER_CLIENTS_H

#include "actors/pathfinder.h"

#include <cstdint>
#include <vector>

class Actor;
class Game_object;

// While set, shut doors are walls to the actor clients; the party sets it
// around its own planning and restores it.
extern bool avoid_shut_doors;

// The movement kinds of an actor: its type-flag word.
uint32_t actor_move_flags(const Actor& actor);

// An actor walking to a tile, or to within a distance of it in x, y and
// (unless the goal's lift is -1) lift.
class Actor_pathfinder_client : public Pathfinder_client {
public:
	Actor_pathfinder_client(Actor* actor, int dist = 0, bool ignore_npcs = false);

	int cost_limit(int first_estimate) override;
	int step_cost(const Tile_pos& from, Tile_pos& to) override;
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) override;
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) override;

	// The extra cost of entering a tile the actor cannot simply stand on:
	// walking through another actor, or opening a door; -1 when impossible.
	int blocking_actor_cost(const Tile_pos& from, const Tile_pos& to);
	// Holds what the search asks of the world fixed for its length.
	bool search(std::vector<Tile_pos>& path, const Tile_pos& start, const Tile_pos& goal) override;

	Actor* get_actor() const { return npc; }
	int get_dist() const { return dist; }

	// What one search holds fixed, and the search's calls when this very
	// kind runs it.
	struct Walk;
	struct Actor_calls;

private:
	int step_cost_asking_the_world(const Tile_pos& from, Tile_pos& to);
	// blocking_actor_cost without the door's side: -1, the extra cost, or
	// door_rule with the door's ground rectangle in door.
	int blocking_cost_before_side(const Tile_pos& to, Tile_rect& door);

	int32_t dist;
	Actor* npc;
	bool ignore_npcs;
	// Set for the length of a search.
	Walk* walk = nullptr;
};

// A walk until one known coordinate matches; -1 marks a coordinate that
// does not matter.
class Onecoord_pathfinder_client : public Actor_pathfinder_client {
public:
	explicit Onecoord_pathfinder_client(Actor* actor, bool ignore_npcs = false)
	    : Actor_pathfinder_client(actor, 0, ignore_npcs) {}

	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) override;
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) override;
};

// A walk off the visible screen, optionally toward a best tile just outside
// it.
class Offscreen_pathfinder_client : public Actor_pathfinder_client {
public:
	explicit Offscreen_pathfinder_client(Actor* actor, bool ignore_npcs = false);
	Offscreen_pathfinder_client(Actor* actor, const Tile_pos& toward, bool ignore_npcs = false);

	int step_cost(const Tile_pos& from, Tile_pos& to) override;
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) override;
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) override;

	const Tile_rect& get_screen() const { return screen; }
	const Tile_pos& get_best() const { return best; }

private:
	Tile_rect screen;
	Tile_pos best{-1, -1, -1};
};

// A walk to within a distance of an object's footprint, or of a tile.
class Approach_object_pathfinder_client : public Actor_pathfinder_client {
public:
	Approach_object_pathfinder_client(Actor* actor, Game_object* target, int dist);
	Approach_object_pathfinder_client(Actor* actor, const Tile_pos& target, int dist);

	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) override;

	const Tile_rect& get_goal_rect() const { return destbox; }

private:
	Tile_rect destbox;
};

// The cheap reachability search of game logic: a one-lift-high probe that
// climbs or drops a lift per step, done once the mover's footprint overlaps
// the goal area.
class Fast_pathfinder_client : public Pathfinder_client {
public:
	Fast_pathfinder_client(Game_object* mover, const Tile_pos& dest, int dist, uint32_t flags);
	Fast_pathfinder_client(Actor* mover, const Tile_pos& dest, int dist);
	Fast_pathfinder_client(Game_object* mover, Game_object* target, int dist, uint32_t flags);
	Fast_pathfinder_client(Actor* mover, Game_object* target, int dist);

	int cost_limit(int first_estimate) override;
	int step_cost(const Tile_pos& from, Tile_pos& to) override;
	int estimate_cost(const Tile_pos& from, const Tile_pos& goal) override;
	bool at_goal(const Tile_pos& tile, const Tile_pos& goal) override;

	// The mover's footprint and, with a target, the target's ground area
	// grown by dist on every side.
	static void set_goal_area(Fast_pathfinder_client& client, Game_object* mover, Game_object* target, int dist);

	// Whether the mover can get next to the target, or the tile, with those
	// movement kinds.
	static bool reachable_object(Game_object* mover, Game_object* target, uint32_t flags);
	static bool reachable_tile(Game_object* mover, const Tile_pos& tile, uint32_t flags);

	const Tile_rect& get_goal_rect() const { return destbox; }
	int get_axtiles() const { return axtiles; }
	int get_aytiles() const { return aytiles; }
	int get_height() const { return height; }

protected:
	Tile_rect destbox;
	int axtiles = 1;
	int aytiles = 1;
	int height = 1;
};

// A monster's search: its effort grows with its intelligence, and its whole
// footprint must fit each step.
class Monster_pathfinder_client : public Fast_pathfinder_client {
public:
	Monster_pathfinder_client(Actor* mover, const Tile_pos& dest, int dist);
	Monster_pathfinder_client(Actor* mover, Game_object* target, int dist);

	int cost_limit(int first_estimate) override;
	int step_cost(const Tile_pos& from, Tile_pos& to) override;

	int get_intelligence() const { return intelligence; }

private:
	int intelligence;
};

// Whether the mover finds a way to the goal area of the client and then has
// a clear line to the target's box (x, y, lift at its lowest north-west
// corner; a tile target is a box of one tile).
bool fast_path_exists(Game_object* mover, const Tile_pos& goal, const Tile_box& target,
                      Fast_pathfinder_client& client);

// Whether nothing fixed stands on the straight line from the top of a to b
// (the tiles of both objects left out).
bool clear_line_between(const Game_object* a, const Game_object* b);

#endif
