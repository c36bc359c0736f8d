#ifndef LNTF_SCHEDULES_REST_SCHEDULES_H
#define LNTF_SCHEDULES_REST_SCHEDULES_H

#include "actors/actor_action.h"
#include "schedules/loiter_schedule.h"
#include "schedules/schedule.h"

#include <cstdint>
#include <memory>
#include <vector>

// The rest of the day: sleeping, sitting and eating.
namespace rest_shape {
constexpr int food = 377;
constexpr int plate = 717;
constexpr int chair = 873;
constexpr int chair_other = 292;
constexpr int barge = 961;
// The beds of every game, then those of Black Gate alone.
constexpr int bed = 696;
constexpr int bed_wide = 1011;
constexpr int bg_bed = 363;
constexpr int bg_bed_other = 312;
} // namespace rest_shape

// The frames of an actor's poses (low four bits).
namespace rest_pose {
constexpr int standing = 0;
constexpr int rising = 3;
constexpr int risen = 4;
constexpr int seated = 10;
constexpr int sitting_down = 11;
constexpr int lying = 13;
} // namespace rest_pose

// The eating tables in the order they are looked for.
const std::vector<int>& eating_table_shapes();
const std::vector<int>& chair_shapes();
// The bed shapes of the running game.
std::vector<int> bed_shapes();
// The plate's spot on a table for an actor standing within reach of its
// ground rectangle (at most reach tiles off on both axes); x -1 when the
// actor is too far or the spot lies off the table.
Tile_pos plate_spot_on(const Game_object& table, const Actor& actor, int reach);
// A new temporary plate put at the spot with the sound of setting it down.
Game_object* put_plate_at(const Tile_pos& spot);
// Takes away the food within two tiles of the actor, which remarks on each.
void clear_food_near(Actor* actor);

// Sleeping in the nearest free bed, or on the floor; getting up at the end.
class Sleep_schedule : public Schedule {
public:
	explicit Sleep_schedule(Actor* n);
	void now_what() override;
	void im_dormant() override;
	void ending(int new_type) override;
	void set_bed(Game_object* b) override;

	int get_state() const { return state; }
	Game_object* get_bed() const { return bed.lock().get(); }
	const Tile_pos& get_floorloc() const { return floorloc; }
	bool is_for_nap_time() const { return for_nap_time; }
	int get_spread0() const { return spread0; }
	int get_spread1() const { return spread1; }

private:
	void go_to_bed(Game_object* b);
	void arrive();
	void no_bed();

	Tile_pos floorloc{-1, 0, 0};
	std::weak_ptr<Game_object> bed;
	int32_t state = 0;
	int32_t spread0;
	int32_t spread1;
	bool for_nap_time = false;
};

// Sitting on a chair; with none given the NPC looks for one.
class Sit_schedule : public Schedule {
public:
	Sit_schedule(Actor* n, Game_object* chair);
	void now_what() override;
	void im_dormant() override;
	Game_object* get_chair() const { return chair.lock().get(); }
	bool has_sat() const { return sat; }
	bool was_barge_asked() const { return barge_asked; }

private:
	std::weak_ptr<Game_object> chair;
	bool sat = false;
	bool barge_asked = false;
};

// The two frames that seat an actor in front of a chair; it gives up, with
// a complaint, when the seat was taken or the chair moved meanwhile.
class Sit_actor_action : public Frames_actor_action {
public:
	Sit_actor_action(const int8_t* frames, Game_object* chair, const Tile_pos& sitloc);
	int step(Actor* actor) override;

private:
	std::weak_ptr<Game_object> chair;
	Tile_pos chair_pos;
	Tile_pos sitloc;
	bool begun = false;
};

// Eating at a table, with a plate the NPC sets itself.
class Eat_schedule : public Loiter_schedule {
public:
	explicit Eat_schedule(Actor* n) : Loiter_schedule(n, 8) {}
	void now_what() override;
	void im_dormant() override;
	void ending(int new_type) override;
	// The first table with a chair near within 20 tiles on the floor band.
	Game_object* find_table() const;
	// A plate set on the table before the actor; null when it is too far.
	Game_object* set_plate(Game_object* table);

	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	Game_object* get_plate() const { return plate.lock().get(); }
	Game_object* get_table() const { return table.lock().get(); }
	bool made_plate() const { return plate_created; }
	bool has_eaten() const { return ate; }

private:
	std::weak_ptr<Game_object> plate;
	std::weak_ptr<Game_object> table;
	bool plate_created = false;
	bool ate = false;
	int32_t state = 1;
};

// A diner at an inn: sits down and eats what the waiter brings.
class Eat_at_inn_schedule : public Schedule {
public:
	explicit Eat_at_inn_schedule(Actor* n) : Schedule(n) {}
	void now_what() override;
	void im_dormant() override;
	void ending(int new_type) override;
	bool has_sat() const { return sat; }

private:
	bool sat = false;
};

#endif
