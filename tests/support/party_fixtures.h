#ifndef LNTF_TESTS_SUPPORT_PARTY_FIXTURES_H
#define LNTF_TESTS_SUPPORT_PARTY_FIXTURES_H

#include "support/grid_world.h"

#include <memory>
#include <vector>

class Actor;
class Npc_actor;

// A party on a pictured world: the Avatar as NPC 0 and the window's main
// actor, and members numbered on from 1, in the party (object flag 6, party
// index, the window's party numbers), all healthy and following (schedule
// 31). Other NPCs are numbered too but stay outside the party.
namespace test_support {

class Grid_party {
public:
	explicit Grid_party(Grid_world& grid) : grid_(grid) {}

	std::shared_ptr<Actor> avatar(const Tile_pos& t);
	std::shared_ptr<Npc_actor> member(const Tile_pos& t, const char* name);
	std::shared_ptr<Npc_actor> stranger(const Tile_pos& t, const char* name);

private:
	std::shared_ptr<Npc_actor> numbered(const Tile_pos& t, const char* name);

	Grid_world& grid_;
	std::vector<int> numbers_;
};

} // namespace test_support

#endif
