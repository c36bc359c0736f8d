#ifndef LNTF_ACTORS_PARTY_ROSTER_H
#define LNTF_ACTORS_PARTY_ROSTER_H

#include "objs/tile_pos.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class Actor;
class Game_object;

// The formation's shape: (side, behind) of each follower for a party of n
// followers (row n - 1), side positive to the right of the facing, behind
// positive backwards; pairs past n are 0.
extern const std::array<std::array<std::array<int, 2>, 7>, 7> formation_offsets;
// The tile offset of a formation slot for a facing quadrant (0 north, 1 east,
// 2 south, 3 west), its side negated when mirrored.
void rotate_formation_offset(int side, int behind, int facing, bool mirrored, int& dx, int& dy);
// The spot pulled back toward the leader to the last free tile before a wall
// (a party member in the way is no wall).
Tile_pos clip_spot_to_wall(Actor* follower, Actor* leader, const Tile_pos& spot);

// The glide time every follower's step takes while a leader step moves them
// (the leader's own); 0 otherwise.
int follower_glide_time();

// The leader's recent tiles, newest first (at most 24), and the leader steps
// still owed to the chain after a door: the single-file rules keep them.
std::vector<Tile_pos>& leader_trail();
int& door_countdown();
// Doors around the leader, gathered on each leader step; the tests read the
// list of the last step.
const std::vector<Game_object*>& doors_around_leader();
// Poisonous ground within 3 tiles of an object at lift 0, for anyone.
bool swamp_nearby(const Game_object* obj);
// A door of the last gathering near the object; for anyone but the leader
// the door must also lie beside the leader's trail.
bool door_nearby(const Game_object* obj, bool is_leader);

// The NPCs who travel with the Avatar: at most 8 members in party order and
// 16 remembered dead, who rejoin when they come back to life; and the state
// of formation following, which moves the followers once per leader step.
// The Avatar is never listed.
class Party_roster {
public:
	static constexpr int max_members = 8;
	static constexpr int max_dead = 16;

	Party_roster();

	// ---- Members ----
	bool add_member(Actor* actor);
	bool remove_member(Actor* actor);
	bool move_member(int from, int to);
	int dead_index(const Actor* actor) const;
	bool add_dead(Actor* actor);
	bool remove_dead(Actor* actor);
	// After a death (the body exists) or a revival.
	void update_for_death(Actor* actor);
	// After the saved numbers were stored with store_saved_members: flags,
	// party indexes and the dead list made to agree with them.
	void relink_after_load();
	// The numbers as the usecode state holds them, taken as they stand (at
	// most 8); relink_after_load makes them good.
	void store_saved_members(const std::vector<int>& numbers);
	// Position -1 is the Avatar.
	Actor* get_member(int position) const;
	Actor* member_at_tile(const Tile_pos& tile, int from) const;
	bool party_occupies_tile(const Tile_pos& tile) const;
	// The sort key of the party order, companion control included.
	int order_key(const Actor* actor) const;

	int get_count() const { return static_cast<int>(count); }
	int get_member_number(int position) const {
		return position >= 0 && position < get_count() ? members[static_cast<size_t>(position)] : 0;
	}
	int get_dead_count() const { return static_cast<int>(dead_count); }
	int get_dead_number(int i) const {
		return i >= 0 && i < get_dead_count() ? dead[static_cast<size_t>(i)] : 0;
	}
	// The members' NPC numbers in party order.
	std::vector<int> numbers() const { return {begin(), end()}; }
	const int* begin() const { return members.data(); }
	const int* end() const { return members.data() + count; }
	bool empty() const { return count == 0; }
	size_t size() const { return count; }

	// ---- Formation following ----
	// The leader's path walk made a step in the 4-way direction.
	void on_leader_step(int step_dir);
	void move_followers(Actor* leader, int step_dir);
	// Single file; true when it moved the followers itself.
	bool compute_formation(Actor* leader, int step_dir);
	// One follower at most one tile toward the target; the 8-way direction
	// of the step taken, else the given one.
	int step_follower(Actor* follower, Actor* ahead, int dir, const Tile_pos& target, bool formation_step);
	std::vector<Actor*> formation_followers(const Actor* excluded) const;
	void choose_mirror(Actor* leader, int facing);
	bool formation_spot_for(Actor* actor, Tile_pos& spot) const;

	int get_facing() const { return facing; }
	bool is_mirrored() const { return mirrored; }
	int get_pending_facing() const { return pending_facing; }
	int get_pending_count() const { return pending_count; }
	int get_turn_countdown() const { return turn_countdown; }
	int get_single_file_steps() const { return single_file_steps; }
	int get_leader_dir() const { return leader_dir; }
	int get_last_leader_dir() const { return last_leader_dir; }
	int get_follower_count() const { return static_cast<int>(follower_count); }
	Actor* get_leader() const { return leader; }
	// The tests set up the state a walk would leave.
	void set_facing(int q, bool mirror) {
		facing = q;
		mirrored = mirror;
	}
	void set_turn_countdown(int n) { turn_countdown = n; }
	void set_single_file_steps(int n) { single_file_steps = n; }
	// The followers as the leader step gathers them: the listed members
	// that can walk along (the Avatar standing in for a leading member).
	void gather_followers(Actor* leader);
	// As on a leader step, for a test that calls the steps by themselves.
	void set_leader(Actor* actor, int dir, int step_dir) {
		leader = actor;
		leader_dir = dir;
		step_direction = step_dir;
	}

private:
	void refresh_views() const;
	Actor* follower(size_t i) const;
	bool gathered_on(const Tile_pos& tile, const Actor* except) const;
	void form_ranks(Actor* leader, const std::vector<Actor*>& list, int step_dir);
	void form_chain(Actor* leader, const std::vector<Actor*>& list, int step_dir);

	std::array<int, max_members> members{};
	size_t count = 0;
	std::array<int, max_dead> dead{};
	size_t dead_count = 0;

	std::array<std::weak_ptr<Game_object>, max_members> followers{};
	size_t follower_count = 0;
	int single_file_steps = 0;
	int last_leader_dir = -1;
	int turn_countdown = 0;
	Tile_pos last_leader_tile{-1, -1, -1};
	Actor* leader = nullptr;
	int leader_dir = 0;
	int step_direction = 0;
	bool mirrored = false;
	int facing = -1;
	int pending_facing = -1;
	int pending_count = 0;
};

#endif
