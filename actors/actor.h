#ifndef LNTF_ACTORS_ACTOR_H
#define LNTF_ACTORS_ACTOR_H

#include "objs/game_object.h"
#include "world/timer_queue.h"

#include <cstdint>

struct Skin_data;

// A person or creature of the world; the Avatar is the game window's main actor.
// It holds, for now, what the avatar skin tables ask of it. Its timer part is
// what the timer queue runs for it; in map-edit mode only the Avatar's runs.
class Actor : public Game_object, public Time_sensitive {
public:
	static constexpr int tf_sex = 9; // type flag: set for a female

	Actor() = default;
	Actor(const Actor&) = default;
	Actor& operator=(const Actor&) = default;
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

private:
	uint32_t type_flags = 0;
	int32_t skin_color = 0;
};

#endif
