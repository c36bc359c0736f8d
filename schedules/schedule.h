#ifndef LNTF_SCHEDULES_SCHEDULE_H
#define LNTF_SCHEDULES_SCHEDULE_H

#include "objs/tile_pos.h"

class Actor;

// What an NPC does through a part of its day. The actor owns it and asks it
// what to do whenever it has no action left. The kinds of schedule come with
// the schedules; this base knows only how the actor talks to it.
class Schedule {
public:
	explicit Schedule(Actor* n) : npc(n) {}
	virtual ~Schedule() = default;
	Schedule(const Schedule&) = delete;
	Schedule& operator=(const Schedule&) = delete;

	// Called when the actor has nothing to do; it requeues the actor itself
	// when it wants to go on.
	virtual void now_what() = 0;
	// The actor stopped being stepped.
	virtual void im_dormant() {}
	// The actor changes to the schedule of that type.
	virtual void ending(int) {}
	// The weapon hand got a new weapon, or lost it (removed).
	virtual void set_weapon(bool) {}
	virtual bool keeps_working() { return false; }
	// A combat schedule whose fight has begun (and asked for the music).
	virtual bool started_battle() const { return false; }

	int get_prev_type() const { return prev_type; }
	void set_prev_type(int type) { prev_type = type; }
	const Tile_pos& get_blocked() const { return blocked; }
	void set_blocked(const Tile_pos& tile) { blocked = tile; }

	// Looks for a hostile actor in sight to fight. No foe is seen before
	// combat is part of the engine.
	void seek_foes() {}

protected:
	Actor* npc;

private:
	int prev_type = -1;
	Tile_pos blocked{-1, -1, -1};
};

#endif
