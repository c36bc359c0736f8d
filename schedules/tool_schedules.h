#ifndef LNTF_SCHEDULES_TOOL_SCHEDULES_H
#define LNTF_SCHEDULES_TOOL_SCHEDULES_H

#include "objs/game_object.h"
#include "schedules/loiter_schedule.h"

#include <cstdint>

// Loitering with a tool in the hands between bouts of work: the farmer's
// scythe, the miner's pick. The tool is made for the actor when it has none
// and taken away when the schedule ends.
class Tool_schedule : public Loiter_schedule {
public:
	Tool_schedule(Actor* n, int radius, int tool_shape) : Loiter_schedule(n, radius), tool_shape(tool_shape) {}
	int get_tool_shape() const { return tool_shape; }
	Game_object* tool_object() const { return tool.lock().get(); }
	void ending(int new_type) override;

protected:
	// A new tool readied in the weapon hand. What the hands held goes: a
	// party member's into its pack, anyone else's out of the game.
	void get_tool();
	// Gives the tool when the actor has none (or it is gone).
	void ensure_tool();
	// A walk to the object and a turn toward it; whether one was found.
	bool walk_and_face(Game_object* target);
	// The tool's swing toward the object; whether it has one. The sound is
	// played at the object after the last frame (-1: none).
	bool swing_at(Game_object* target, int sfx = -1);
	// Loiters; false when the loitering ended this schedule.
	bool loiter();

	int tool_shape;
	Game_object_weak tool;
};

// Works the crops (shape 423; the frame's low two bits their growth, 3 the
// grown) and lets the others of the field grow now and then (type 6).
class Farmer_schedule : public Tool_schedule {
public:
	static constexpr int scythe_shape = 618;
	static constexpr int crop_shape = 423;
	// At most this many harvests make the field grow.
	static constexpr int most_spreads = 4;
	explicit Farmer_schedule(Actor* n) : Tool_schedule(n, 12, scythe_shape) {}
	void now_what() override;
	bool keeps_working() override { return state != 0 && state != 4; }

	int get_state() const { return state; }
	int get_spread_count() const { return spread_count; }
	int get_crop_group() const { return crop_group; }
	Game_object* get_crop() const { return crop.lock().get(); }

private:
	// Crops of the harvested one's kind, from the middle of the list of
	// those near on, grow a step now and then.
	void spread();

	Game_object_weak crop;
	int32_t spread_count = 0;
	int32_t crop_group = -1;
	int32_t state = 0;
};

// Breaks rocks (shapes 915 and 916; frames 0-2 their wear, 3 worn out)
// into ore (type 8).
class Miner_schedule : public Tool_schedule {
public:
	static constexpr int pick_shape = 624;
	static constexpr int rock_shape = 915;
	static constexpr int rock_shape_other = 916;
	static constexpr int ore_shape = 645;      // from a fresh rock, 2 frames
	static constexpr int ore_shape_worn = 760; // from a worn one, 10 frames
	explicit Miner_schedule(Actor* n) : Tool_schedule(n, 12, pick_shape) {}
	void now_what() override;
	bool keeps_working() override { return state != 0 && state != 3; }

	int get_state() const { return state; }
	Game_object* get_rock() const { return rock.lock().get(); }

private:
	Game_object_weak rock;
	int32_t state = 0;
};

#endif
