#ifndef LNTF_SCHEDULES_STREET_MAINTENANCE_H
#define LNTF_SCHEDULES_STREET_MAINTENANCE_H

#include "schedules/schedule.h"

#include <memory>
#include <vector>

class Actor_action;

// A short errand an idle NPC takes on by itself: a lamp to light or put out,
// a shutter to open or close. It walks there, tends the object and goes back
// to what its daily list says; usecode still sees the interrupted activity.
class Street_maintenance_schedule : public Schedule {
public:
	// The path to the object is the schedule's until it hands it over.
	Street_maintenance_schedule(Actor* n, Actor_action* path, Game_object* obj);
	~Street_maintenance_schedule() override;

	void now_what() override;
	void ending(int) override {}
	int reported_type(const Actor*) const override { return get_prev_type(); }

	Game_object* get_object() const { return obj.lock().get(); }
	int get_shape() const { return shape; }
	int get_frame() const { return frame; }
	const Tile_pos& get_home() const { return home; }

	// The shapes tended at the game hour in the running game, in search
	// order; none between 6 and 8.
	static std::vector<int> shapes_for_hour(int hour, bool black_gate);
	// Whether the object in that frame is passed over at the hour (outside
	// Black Gate, whose frames mean other things).
	static bool skipped(int shape, int frame, int hour, bool black_gate);

private:
	std::weak_ptr<Game_object> obj;
	int shape;
	int frame;
	std::unique_ptr<Actor_action> path;
	Tile_pos home;
};

#endif
