#ifndef LNTF_TESTS_SUPPORT_PARTY_WORLD_H
#define LNTF_TESTS_SUPPORT_PARTY_WORLD_H

#include "support/grid_world.h"

#include <memory>
#include <string>
#include <vector>

class Actor;
class Npc_actor;
class Party_roster;

// A party on a pictured grid world (see grid_world.h): the Avatar (an NPC
// that walks as the Avatar's own steps would) at the
// mark '@' leads, and the marks '1' to '8' are the followers in party
// order, numbered NPCs named "f1" ... "f8" that follow the Avatar and stand
// idle. The process-wide single-file state starts afresh.
namespace test_support {

class Party_world {
public:
	Party_world(const std::vector<std::string>& picture, int x = 100, int y = 100);
	~Party_world();

	Game_window& window() { return grid.window(); }
	Party_roster& party();
	Npc_actor& avatar() { return *avatar_; }
	Npc_actor& follower(int n) { return *followers_[static_cast<size_t>(n - 1)]; }
	int follower_count() const { return static_cast<int>(followers_.size()); }
	// The leader steps once in the 8-way direction; the roster is told of it
	// with the 4-way direction (the step's own when it is one). False when
	// the leader could not step.
	bool leader_step(int dir, int step_dir = -1);
	// The tile relative to the leader's.
	Tile_pos from_leader(int dx, int dy) const;
	// Where the follower stands relative to the leader.
	std::pair<int, int> offset_of(int n);

	Grid_world grid;

private:
	std::shared_ptr<Npc_actor> avatar_;
	std::vector<std::shared_ptr<Npc_actor>> followers_;
};

} // namespace test_support

#endif
