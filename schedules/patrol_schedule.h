#ifndef LNTF_SCHEDULES_PATROL_SCHEDULE_H
#define LNTF_SCHEDULES_PATROL_SCHEDULE_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "schedules/schedule.h"

#include <cstdint>
#include <vector>

// A guard's round (schedule type 29): from path marker to path marker
// (shape 607, the frame its number, up and down the numbers found near),
// carrying out the command each marker's quality holds: waiting, sitting,
// wandering, pacing, looking about, hammering, running the guard's usecode,
// turning back and more. A marker may also make the guard watch for foes, or
// stay at it.
class Patrol_schedule : public Schedule {
public:
	static constexpr int marker_shape = 607;
	static constexpr int hammer_shape = 623;
	static constexpr int prop_shape = 642;
	// The states of the round.
	enum State {
		looking = -1,
		to_next = 0,
		at_marker = 1,
		seated = 2,
		getting_up = 3,
		wandering = 4,
		pacing = 5,
		hammering = 6
	};

	explicit Patrol_schedule(Actor* n);
	void now_what() override;
	void ending(int new_type) override;

	// The highest path number: the frames of the marker shape less one,
	// taken by the first patrol made; -1 before.
	static int get_max_pathnum() { return max_pathnum; }
	// Forgets it again, so that a test's shapes are counted afresh.
	static void reset_max_pathnum() { max_pathnum = -1; }

	int get_state() const { return state; }
	int get_pathnum() const { return pathnum; }
	int get_dir() const { return dir; }
	bool get_seek() const { return seek; }
	bool get_stay() const { return stay; }
	int get_count() const { return count; }
	int get_phase() const { return phase; }
	bool get_which() const { return which; }
	const Tile_pos& get_center() const { return center; }
	Game_object* get_hammer() const { return hammer.lock().get(); }
	Game_object* get_prop() const { return prop.lock().get(); }
	// The marker remembered for the number; null when none (or gone).
	Game_object* cached_marker(int num) const;

private:
	// The marker of the number: the one remembered while it is still in
	// the world, else the nearest one found (then remembered).
	Game_object* find_marker(int num);
	void advance();
	void start_here();
	void next_marker();
	void at_current_marker();
	// Carries out the command of the marker; false when the call ended
	// already (the command stepped the actor itself).
	bool run_command(int command, Game_object* marker, class Usecode_script*& script, int& m);
	void while_seated();
	void getting_up_step();
	void wander_step();
	void pace_step();
	void hammer_step();

	static int max_pathnum;

	// Weakly: a marker may leave the world (its part of the map unloaded)
	// while it is remembered.
	std::vector<Game_object_weak> paths;
	int32_t pathnum = -1;
	int32_t dir = 1;
	int32_t state = looking;
	Tile_pos center{0, 0, 0};
	bool which = false;
	int32_t phase = 1;
	int32_t count = 0;
	Game_object_weak hammer;
	Game_object_weak prop;
	bool seek = false;
	bool stay = false;
};

#endif
