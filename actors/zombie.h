#ifndef LNTF_ACTORS_ZOMBIE_H
#define LNTF_ACTORS_ZOMBIE_H

#include "objs/tile_pos.h"

class Game_object;

// The straight-line path: the tiles of the line from start to destination,
// one step at a time, lifts spread evenly along it.
class Zombie {
public:
	// False when start and destination are the same tile.
	bool new_path(const Tile_pos& from, const Tile_pos& to, Game_object* client = nullptr);
	// The next tile; false once the destination has been given.
	bool next_step(Tile_pos& n, bool& done);

private:
	Tile_pos cur{};
	Tile_pos dest{};
	int major_steps = 0;
	int taken = 0;
	int dx = 0;
	int dy = 0;
	int dz = 0;
};

#endif
