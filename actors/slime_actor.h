#ifndef LNTF_ACTORS_SLIME_ACTOR_H
#define LNTF_ACTORS_SLIME_ACTOR_H

#include "actors/monster_actor.h"

// A slime: its frame shows which of its four neighbours two tiles away
// are slimes too (bits 1-4: north, east, south, west; bit 0 at random),
// and it leaves a trail as it goes.
class Slime_actor : public Monster_actor {
public:
	using Monster_actor::Monster_actor;

	// The frames of the slimes around the tile left and the tile reached
	// (x -1: none) follow the move.
	void update_frames(const Tile_pos& old_tile, const Tile_pos& new_tile);

	bool is_slime() const override { return true; }
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	bool step(Tile_pos dest, int frame, bool force = false) override;
	// A slime that leaves the world stays on the live list.
	void remove_self(Game_object_shared* keep = nullptr) override;
	// A slime does not lie down: it goes from the world.
	void lie_down(bool force = false) override;
};

#endif
