/*
 * Steps along the straight line between two tiles, one step for each tile of its longest axis, and
 * uses that walk to test whether the way is free. new_path sets the line up and next_step then
 * derives each tile from the start, so rounding errors do not add up.
 */
#include "actors/zombie.h"

#include "objs/chunk_cache.h"
#include "objs/chunks.h"

#include <algorithm>
#include <cstdlib>

bool Zombie::new_path(const Tile_pos& from, const Tile_pos& to, Game_object*) {
	cur = from;
	dest = to;
	dx = wrapped_delta(to.x, from.x);
	dy = wrapped_delta(to.y, from.y);
	dz = to.z - from.z;
	major_steps = std::max({std::abs(dx), std::abs(dy), std::abs(dz)});
	taken = 0;
	return major_steps > 0;
}

bool Zombie::next_step(Tile_pos& n, bool& done) {
	if (taken >= major_steps) {
		done = true;
		return false;
	}
	++taken;
	// Rounded to the nearest tile of the ideal line.
	const auto along = [this](int start, int delta) {
		// Delta 3 over 5 steps gives offsets 11/10 = 1, 17/10 = 1, 23/10 = 2. Subtracting for a
		// negative delta mirrors this, as division truncates toward zero.
		const int num = 2 * delta * taken + (delta >= 0 ? major_steps : -major_steps);
		return start + num / (2 * major_steps);
	};
	n.x = static_cast<int16_t>(wrap_tile(along(cur.x, dx)));
	n.y = static_cast<int16_t>(wrap_tile(along(cur.y, dy)));
	n.z = static_cast<int16_t>(along(cur.z, dz));
	done = taken >= major_steps;
	return true;
}

bool Tile_pos::straight_line_clear(const Tile_pos& to) const {
	Zombie path;
	if (!path.new_path(*this, to)) {
		return true;
	}
	Tile_pos step;
	bool done = false;
	// done ends the loop before the last tile is probed, so neither end of the line is tested.
	while (path.next_step(step, done) && !done) {
		Tile_pos probe = step;
		if (World_chunk::is_blocked_at(probe, 1, move_fly, 0, 0)) {
			return false;
		}
	}
	return true;
}
