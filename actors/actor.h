#ifndef LNTF_ACTORS_ACTOR_H
#define LNTF_ACTORS_ACTOR_H

#include "objs/container_game_object.h"
#include "world/timer_queue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class Weapon_info;
struct Skin_data;

// A person or creature of the world; the Avatar is the game window's main
// actor. Its inventory is a container's contents, and some of its objects
// are readied in its spots. It holds, for now, what the world model and the
// avatar skin tables ask of it. Its timer part is what the timer queue runs
// for it; in map-edit mode only the Avatar's runs.
class Actor : public Container_game_object, public Time_sensitive {
public:
	static constexpr int tf_sex = 9; // type flag: set for a female
	static constexpr int num_spots = 18;
	// The two hands.
	static constexpr int lhand = 3;
	static constexpr int rhand = 8;

	explicit Actor(int shapenum = -1, int framenum = 0) : Container_game_object(shapenum, framenum, 0, 0, 0) {}

	Actor* to_actor() override { return this; }
	const Actor* to_actor_const() const override { return this; }
	// Actors are saved with the NPC files, not in the IREG data.
	void write_ireg(ODataSource&) override {}
	int ireg_size() override { return 0; }

	// Leaves no entry of the timer queue pointing at a dead actor.
	~Actor() override;

	// The actor's step; actions and schedules are not built yet, so a step
	// does nothing.
	void on_timer(uint64_t now, uintptr_t udata) override;
	// The hunger step the clock gives the party at every new game hour, and
	// the cold step at every new game minute (freezing: the Avatar's object
	// flag 37). Hunger and temperature are not kept yet: both do nothing.
	virtual void consume_food();
	virtual void update_temperature(bool freezing);
	// Makes the actor's current schedule afresh, of the same type, when its
	// superchunk leaves memory around it. Schedules are not kept yet, so
	// there is none to make.
	void restart_schedule() {}

	// The actor's own name, or when it has none the name of its shape.
	std::string get_name() const override;
	const std::string& get_npc_name() const { return name; }
	void assign_name(const std::string& text) { name = text; }
	// -1 for creatures that are not numbered; 0 is the Avatar.
	int get_npc_num() const { return npc_number; }
	void set_npc_num(int num) { npc_number = static_cast<int16_t>(num); }
	// An NPC number that is free: the actor is in no chunk and nobody keeps it.
	bool is_unused() const { return unused; }
	void set_unused(bool on) { unused = on; }

	// Properties 0 strength, 1 dexterity, 2 intelligence, 3 health, 4 combat,
	// 5 mana, 6 magic, 7 training, 8 experience, 9 food; any other number
	// reads 0. Storing keeps to the properties' rules only where the actors
	// set them so far: the value is stored as given.
	int property_value(int n) const;
	void set_property_value(int n, int value);
	// The property as the actor's state changes it: asleep, paralysed, dead,
	// charmed, cursed and the boost of object flag 12.
	int effective_property(int n) const;
	// Health (property 3) drops by the damage; unconsciousness, death and
	// bleeding come with the actors' combat.
	int lose_health(int damage, int type, Game_object* attacker, int* exp = nullptr) override;
	// Twice the effective strength.
	int weight_limit() const override;

	// The current attack target; null once it is gone.
	Game_object* get_target() const { return target.lock().get(); }
	void set_target(Game_object* obj);
	// 0 not casting; 2 shows the casting shape in the hand instead of the
	// weapon.
	int get_casting_mode() const { return casting_mode; }
	void set_casting_mode(int mode) { casting_mode = static_cast<int16_t>(mode); }
	int get_casting_shape() const { return casting_shape; }
	void set_casting_shape(int shape) { casting_shape = shape; }
	// The frame flags of the readied objects, or-ed; bit 12: spells need no
	// reagents.
	uint16_t get_gear_powers() const { return gear_powers; }

	// The record of the object in the weapon hand, with its damage as points
	// and its shape; points 1, shape -1 and null without a weapon.
	virtual const Weapon_info* weapon_info(int& points, int& shape, Game_object** weapon = nullptr) const;
	// Readies the object in spot 0 .. 17; an occupied spot hands it to its
	// occupant. Which spots an object fits is not known yet, so only a
	// forced readying takes place; an unforced one is refused.
	bool add_readied(Game_object* obj, int spot, bool dont_check = false, bool force = false, bool noset = false);
	// Takes a content out, emptying its spot and counting the gear again.
	void remove(Game_object* obj) override;
	// The light, immunities and powers of what the spots hold.
	void recount_light();

	// Type flags 0 .. 31; any other number is never set.
	bool get_type_flag(int flag) const { return flag >= 0 && flag < 32 && (type_flags & (uint32_t{1} << flag)) != 0; }
	void set_type_flag(int flag) {
		if (flag >= 0 && flag < 32) {
			type_flags |= uint32_t{1} << flag;
		}
	}
	void clear_type_flag(int flag) {
		if (flag >= 0 && flag < 32) {
			type_flags &= ~(uint32_t{1} << flag);
		}
	}

	// The skin number of the avatar skin table.
	int32_t get_skin_color() const { return skin_color; }
	void set_skin_color(int32_t skin) { skin_color = skin; }

	// This actor's record of the avatar skin table, by its skin, its sex and
	// whether the Serpent Isle body shapes are loaded; null when none fits.
	const Skin_data* get_skin_info() const;

	// The shape before a polymorph; -1 when not polymorphed.
	int get_saved_shape() const { return saved_shape; }
	void set_saved_shape(int shape) { saved_shape = static_cast<int16_t>(shape); }
	// The light the actor carries in its hands.
	int get_light_count() const { return light_count; }
	void set_light_count(int count) { light_count = count; }
	// The ready spot (0 .. 17) holding the object; -1 when none.
	int spot_of(const Game_object* obj) const override;
	int find_readied(const Game_object* obj) const { return spot_of(obj); }
	Game_object* object_in_spot(int spot) const override {
		return spot >= 0 && spot < num_spots ? spots[static_cast<size_t>(spot)] : nullptr;
	}

private:
	static constexpr int num_properties = 12;

	std::string name;
	int16_t npc_number = -1;
	bool unused = false;
	std::array<int32_t, num_properties> properties{};
	std::weak_ptr<Game_object> target;
	int16_t casting_mode = 0;
	int32_t casting_shape = -1;
	uint8_t gear_immunities = 0;
	uint16_t gear_powers = 0;
	uint32_t type_flags = 0;
	int32_t skin_color = 0;
	int16_t saved_shape = -1;
	int32_t light_count = 0;
	// Not owning: the objects are also contents.
	std::array<Game_object*, num_spots> spots{};
};

#endif
