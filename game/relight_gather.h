#ifndef LNTF_GAME_RELIGHT_GATHER_H
#define LNTF_GAME_RELIGHT_GATHER_H

#include <vector>

class World_chunk;

// The scene gathering's shared steps, between the planes and the lamps.
namespace Relight {
// The chunks under the lighting area with a margin, row by row from the top,
// made where missing; the list is the same one each call, made anew.
const std::vector<World_chunk*>& scene_chunks();
// Fills the lamp list from those chunks and the party; objects at or above
// the lift limit are left out.
void gather_lamps(const std::vector<World_chunk*>& chunks, int lift_limit);
} // namespace Relight

#endif
