#ifndef LNTF_SCHEDULES_LOITER_SCHEDULE_H
#define LNTF_SCHEDULES_LOITER_SCHEDULE_H

#include "schedules/schedule.h"

#include <cstdint>
#include <memory>
#include <vector>

// The schedules that keep an NPC about one place, with the radius it may
// stray from where the schedule began.
class Loiter_schedule : public Schedule {
public:
	Loiter_schedule(Actor* n, int radius);
	void now_what() override;
	int get_radius() const { return dist; }
	const Tile_pos& get_center() const { return center; }

protected:
	// A straight walk to a random tile within the radius of the centre.
	void walk_about();

	Tile_pos center;
	int32_t dist;
};

// Wide wandering, by path, back toward the centre once it strays far.
class Wander_schedule : public Loiter_schedule {
public:
	explicit Wander_schedule(Actor* n) : Loiter_schedule(n, 128) {}
	void now_what() override;
};

// A dancer walks a little way and plays a figure of poses.
class Dance_schedule : public Loiter_schedule {
public:
	explicit Dance_schedule(Actor* n) : Loiter_schedule(n, 4) {}
	void now_what() override;
	// The frames of figure k (0 .. 4) toward dir, f being dir's offset; n
	// is the length of the skipping figure (k 3).
	static std::vector<int8_t> figure(int k, int dir, int n);
};

// Animals that walk a bit, stand, then graze for a few rounds.
class Graze_schedule : public Loiter_schedule {
public:
	explicit Graze_schedule(Actor* n) : Loiter_schedule(n, 12) {}
	void now_what() override;
	int get_phase() const { return phase; }

private:
	int32_t phase = 0;
};

// Children chasing the other children about.
class Kid_games_schedule : public Loiter_schedule {
public:
	explicit Kid_games_schedule(Actor* n) : Loiter_schedule(n, 10) {}
	void now_what() override;
	size_t kids_left() const { return kids.size(); }

private:
	// Weakly: a kid may leave the game between two rounds.
	std::vector<std::weak_ptr<Game_object>> kids;
};

// Walking to and fro along one axis through the start.
class Pace_schedule : public Schedule {
public:
	static Pace_schedule* create_horizontal(Actor* n) { return new Pace_schedule(n, true); }
	static Pace_schedule* create_vertical(Actor* n) { return new Pace_schedule(n, false); }
	void now_what() override;
	bool is_horizontal() const { return which; }
	int get_phase() const { return phase; }
	const Tile_pos& get_loc() const { return loc; }

private:
	Pace_schedule(Actor* n, bool horizontal);
	bool which;
	Tile_pos loc;
	int32_t phase = 0;
};

// Standing where it is until the schedule changes.
class Wait_schedule : public Schedule {
public:
	explicit Wait_schedule(Actor* n) : Schedule(n) {}
	void now_what() override {}
};

// Keeping up with the actor the player steers.
class Follow_avatar_schedule : public Schedule {
public:
	explicit Follow_avatar_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	uint32_t get_next_path_time() const { return next_path_time; }

private:
	uint32_t next_path_time = 0;
};

#endif
