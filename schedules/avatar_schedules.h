#ifndef LNTF_SCHEDULES_AVATAR_SCHEDULES_H
#define LNTF_SCHEDULES_AVATAR_SCHEDULES_H

#include "schedules/schedule.h"

#include <cstdint>

class Actor;

// The schedules that go about the Avatar: coming up to talk (or to arrest
// him), stealing from him, following at heel, keeping away.

// Walks up to the Avatar, calling out now and then, and starts the NPC's
// conversation once there (schedule type 3).
class Talk_schedule : public Schedule {
public:
	// The phases: approach, a last step (two of them), face, talk.
	enum Phase { approach = 0, last_step = 1, last_step_too = 2, facing = 3, talking = 4 };

	explicit Talk_schedule(Actor* n);
	Talk_schedule(Actor* n, int first_msg, int last_msg, int event);
	void now_what() override;

	int get_phase() const { return phase; }
	int get_first_msg() const { return first_msg; }
	int get_last_msg() const { return last_msg; }
	int get_event() const { return event; }

private:
	void call_out(Actor* avatar);

	int32_t first_msg;
	int32_t last_msg;
	int32_t event;
	int32_t phase = approach;
};

// A guard comes to arrest the Avatar (type 34): the talk with the guard's
// own lines and usecode. Usecode and the friends' relay see a fight.
class Arrest_avatar_schedule : public Talk_schedule {
public:
	static constexpr int arrest_usecode = 1573;
	explicit Arrest_avatar_schedule(Actor* n);
	void ending(int new_type) override;
	int reported_type(const Actor* actor) const override;
};

// Hangs about the Avatar and now and then closes in to steal (type 22).
class Thief_schedule : public Schedule {
public:
	// The shapes taken, in turn from a random one of them.
	static constexpr int first_loot_shape = 644;
	explicit Thief_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	// One theft from the victim.
	void steal(Actor* victim);
	uint32_t get_next_steal_time() const { return next_steal_time; }

private:
	uint32_t next_steal_time = 0;
};

// Follows the Avatar at a short distance (type 9).
class Hound_schedule : public Schedule {
public:
	explicit Hound_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
};

// Keeps away from the Avatar, the farther the closer it comes (type 20).
class Shy_schedule : public Schedule {
public:
	explicit Shy_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	// How far beyond the NPC it flees to, by the larger axis distance m
	// from the Avatar.
	static int flight_scale(int m);
};

#endif
