#ifndef LNTF_SCHEDULES_LOITER_SCHEDULE_H
#define LNTF_SCHEDULES_LOITER_SCHEDULE_H

#include "schedules/schedule.h"

// The schedules that keep an NPC about one place, with the radius it may
// stray from its start. What each does from one moment to the next comes
// with the schedules themselves; the actor's switch already makes each kind
// with its parameters.
class Loiter_schedule : public Schedule {
public:
	Loiter_schedule(Actor* n, int radius) : Schedule(n), radius(radius) {}
	void now_what() override {}
	int get_radius() const { return radius; }

private:
	int radius;
};

class Dance_schedule : public Loiter_schedule {
public:
	explicit Dance_schedule(Actor* n) : Loiter_schedule(n, 4) {}
};

class Eat_schedule : public Loiter_schedule {
public:
	explicit Eat_schedule(Actor* n) : Loiter_schedule(n, 8) {}
};

class Wander_schedule : public Loiter_schedule {
public:
	explicit Wander_schedule(Actor* n) : Loiter_schedule(n, 128) {}
};

class Graze_schedule : public Loiter_schedule {
public:
	explicit Graze_schedule(Actor* n) : Loiter_schedule(n, 12) {}
};

class Kid_games_schedule : public Loiter_schedule {
public:
	explicit Kid_games_schedule(Actor* n) : Loiter_schedule(n, 10) {}
};

// Loitering with a tool in the hands: the farmer's scythe, the miner's pick.
class Tool_schedule : public Loiter_schedule {
public:
	Tool_schedule(Actor* n, int radius, int tool_shape) : Loiter_schedule(n, radius), tool_shape(tool_shape) {}
	int get_tool_shape() const { return tool_shape; }

private:
	int tool_shape;
};

class Farmer_schedule : public Tool_schedule {
public:
	static constexpr int scythe_shape = 618;
	explicit Farmer_schedule(Actor* n) : Tool_schedule(n, 12, scythe_shape) {}
};

class Miner_schedule : public Tool_schedule {
public:
	static constexpr int pick_shape = 624;
	explicit Miner_schedule(Actor* n) : Tool_schedule(n, 12, pick_shape) {}
};

// Walking to and fro along one axis from the start.
class Pace_schedule : public Schedule {
public:
	static Pace_schedule* create_horizontal(Actor* n) { return new Pace_schedule(n, true); }
	static Pace_schedule* create_vertical(Actor* n) { return new Pace_schedule(n, false); }
	void now_what() override {}
	bool is_horizontal() const { return horizontal; }

private:
	Pace_schedule(Actor* n, bool horizontal) : Schedule(n), horizontal(horizontal) {}
	bool horizontal;
};

// A schedule of usecode: the class the game's usecode names for the number
// (128 and above); without one the NPC loiters.
class Scripted_schedule : public Loiter_schedule {
public:
	Scripted_schedule(Actor* n, int type) : Loiter_schedule(n, 12), type(type) {}
	int get_type() const { return type; }

private:
	int type;
};

#endif
