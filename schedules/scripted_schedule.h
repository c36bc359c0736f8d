#ifndef LNTF_SCHEDULES_SCRIPTED_SCHEDULE_H
#define LNTF_SCHEDULES_SCRIPTED_SCHEDULE_H

#include "schedules/schedule.h"
#include "usecode/ucval.h"

#include <string>

// A schedule written in usecode: schedule type 128 + k runs the class that
// the k-th scripted schedule name names, one instance per NPC, whose
// methods now_what, im_dormant, ending, set_weapon and set_bed stand for the
// schedule's own. The instance keeps the activity's state between calls.
class Scripted_schedule : public Schedule {
public:
	Scripted_schedule(Actor* n, int type);
	~Scripted_schedule() override;

	void now_what() override { run_method(now_what_id); }
	void im_dormant() override { run_method(im_dormant_id); }
	void ending(int) override { run_method(ending_id); }
	void set_weapon(bool) override { run_method(set_weapon_id); }
	void set_bed(Game_object*) override { run_method(set_bed_id); }

	// Whether the class was found; without it the switch makes the NPC
	// loiter instead.
	bool is_bound() const { return bound; }
	int get_type() const { return type; }
	const std::string& get_class_name() const { return class_name; }
	int get_now_what_id() const { return now_what_id; }
	int get_im_dormant_id() const { return im_dormant_id; }
	int get_ending_id() const { return ending_id; }
	int get_set_weapon_id() const { return set_weapon_id; }
	int get_set_bed_id() const { return set_bed_id; }
	const Uc_value& get_instance() const { return instance; }

	// Runs the method for the instance with the NPC as the item; 0 is none.
	void run_method(int fun);

private:
	int type;
	bool bound = false;
	std::string class_name;
	Uc_value instance;
	int now_what_id = 0;
	int im_dormant_id = 0;
	int ending_id = 0;
	int set_weapon_id = 0;
	int set_bed_id = 0;
};

#endif
