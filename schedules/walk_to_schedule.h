#ifndef LNTF_SCHEDULES_WALK_TO_SCHEDULE_H
#define LNTF_SCHEDULES_WALK_TO_SCHEDULE_H

#include "schedules/schedule.h"

// Brings an NPC to the place of its next activity and switches it to that
// activity on arrival.
class Walk_to_schedule : public Schedule {
public:
	// A negative delay becomes a random one below 5 s.
	Walk_to_schedule(Actor* n, const Tile_pos& dest, int new_schedule, int delay);

	void now_what() override;
	// Nobody watches it walk: it ends the walk at once by moving there.
	void im_dormant() override;
	// Usecode sees the activity walked toward.
	int reported_type(const Actor*) const override { return new_schedule; }

	const Tile_pos& get_dest() const { return dest; }
	int get_new_schedule() const { return new_schedule; }
	int get_first_delay() const { return first_delay; }
	int get_retries() const { return retries; }
	int get_legs() const { return legs; }

private:
	// Moved straight onto the place, standing as it faced, and switched.
	void arrive_by_moving();

	Tile_pos dest;
	int first_delay;
	int new_schedule;
	int legs = 0;    // walks in a row that found no path
	int retries = 0; // walks started
};

#endif
