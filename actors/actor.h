#ifndef LNTF_ACTORS_ACTOR_H
#define LNTF_ACTORS_ACTOR_H

#include "objs/game_object.h"

#include <cstdint>

struct Skin_data;

// A person or creature of the world; the Avatar is the game window's main actor.
// It holds, for now, what the avatar skin tables ask of it.
class Actor : public Game_object {
public:
	static constexpr int tf_sex = 9; // type flag: set for a female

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
