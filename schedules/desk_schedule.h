#ifndef LNTF_SCHEDULES_DESK_SCHEDULE_H
#define LNTF_SCHEDULES_DESK_SCHEDULE_H

#include "schedules/schedule.h"

#include <cstdint>
#include <memory>
#include <vector>

// A clerk or scholar at a desk: sits and writes, fetches the desk items that
// lie near and carries some to the tables about.
class Desk_schedule : public Schedule_with_objects {
public:
	static constexpr int desk_item_shape = 675;

	explicit Desk_schedule(Actor* n) : Schedule_with_objects(n) {}
	void now_what() override;
	void im_dormant() override;
	void ending(int new_type) override;
	bool keeps_working() override { return state != 0; }
	void find_work_objects(std::vector<Game_object*>& list, int dist) override;

	// Appends the objects of the shape within 16 tiles on the floor band.
	void find_tables(int shape);
	// Walks to a free spot by a random reachable table; false when none is
	// left.
	bool walk_to_table();

	// Whether a frame of the desk item shape is a desk item.
	static bool is_desk_item_frame(int frame);
	// The frame of a newly made desk item; the counter is shared by every
	// desk so that the common frames come at least every third item.
	static int new_item_frame();
	static int& shared_frame_counter();

	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	Game_object* get_chair() const { return chair.lock().get(); }
	Game_object* get_desk() const { return desk.lock().get(); }
	Game_object* get_table() const { return table.lock().get(); }
	size_t table_count() const { return tables.size(); }

private:
	std::weak_ptr<Game_object> chair;
	std::weak_ptr<Game_object> desk;
	std::weak_ptr<Game_object> table;
	std::vector<std::weak_ptr<Game_object>> tables;
	int32_t state = 0;
};

#endif
