#ifndef LNTF_ACTORS_FORMATION_GEOMETRY_H
#define LNTF_ACTORS_FORMATION_GEOMETRY_H

// Tile arithmetic shared by formation following and single file: 8-way
// offsets, differences folded the short way round the world, and the
// walking frame a follower's step shows.
#include "objs/directions.h"
#include "objs/tile_pos.h"

#include <algorithm>
#include <cstdlib>

#include <vector>

class Actor;
class Party_roster;

// Stable, by the party order: the lists of followers both rules move.
void sort_by_party_order(const Party_roster& party, std::vector<Actor*>& list);

namespace formation_geometry {

constexpr int dir_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int dir_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

inline int fold(int d) {
	return fold_world_delta(d);
}
// The larger folded axis difference, lifts left out.
inline int distance(const Tile_pos& a, const Tile_pos& b) {
	return std::max(std::abs(fold(a.x - b.x)), std::abs(fold(a.y - b.y)));
}
inline Tile_pos offset(const Tile_pos& t, int dx, int dy) {
	return Tile_pos(wrap_tile(t.x + dx), wrap_tile(t.y + dy), t.z);
}
inline Tile_pos step_toward_dir(const Tile_pos& t, int dir) {
	return offset(t, dir_dx[dir & 7], dir_dy[dir & 7]);
}
// The 8-way direction of the move from a to b.
inline int direction(const Tile_pos& a, const Tile_pos& b) {
	return direction_of_delta(a.y - b.y, b.x - a.x);
}
inline int sign(int v) {
	return (v > 0) - (v < 0);
}

} // namespace formation_geometry

#endif
