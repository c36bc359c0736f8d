#ifndef LNTF_ACTORS_MONSTER_ACTOR_H
#define LNTF_ACTORS_MONSTER_ACTOR_H

#include "actors/actor.h"
#include "objs/tile_pos.h"

#include <memory>

// A creature that is not one of the numbered NPCs: what monster eggs and
// spells bring into the world.
class Monster_actor : public Actor {
public:
	explicit Monster_actor(int shapenum, int framenum = 0) : Actor(shapenum, framenum) {}

	// A monster of the shape placed at the position with the schedule;
	// alignment 0 keeps the shape's own. temporary sets object flag 18.
	// Monster records and their equipment are not read yet, so equip gives
	// nothing and the shape's own alignment is 0.
	static std::shared_ptr<Monster_actor> create_and_place(int shapenum, const Tile_pos& pos, int schedule,
	                                                       int alignment, bool temporary = true, bool equip = true);

	int get_schedule_type() const { return schedule; }
	int get_alignment() const { return alignment; }

private:
	int schedule = 0;
	int alignment = 0;
};

#endif
