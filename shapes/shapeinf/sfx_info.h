#ifndef LNTF_SHAPES_SHAPEINF_SFX_INFO_H
#define LNTF_SHAPES_SHAPEINF_SFX_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <cstdint>
#include <iosfwd>

// The sound an animated shape plays.
class SFX_info : public Base_info {
public:
	int32_t sfx = 0;
	bool random = false;
	int32_t range = 0;
	int32_t chance = 0;  // percent
	int32_t hourly_sfx = 0;
	int32_t volume = 0;  // percent
	int32_t play_frame = 0;

	bool read(std::istream& in, int version, int game);
	bool roll_chance() const;
	// The sound to play next; last_index keeps the place in an ordered range.
	int pick_sound(int& last_index) const;
};

#endif
