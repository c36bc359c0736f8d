/*
 * Reads a shape's sound record from text, forcing chance and range into usable values, then
 * decides whether a sound plays and which one of its consecutive numbers comes next.
 */
#include "shapes/shapeinf/sfx_info.h"

#include "files/random.h"
#include "shapes/shapeinf/text_fields.h"

bool SFX_info::read(std::istream& in, int version, int) {
	sfx = read_text_int(in, 0);
	if (sfx == -255) {
		set_removed(true);
		return true;
	}
	if (version < 2) {
		return true;
	}
	chance = read_text_int(in, 100);
	if (chance < 1 || chance > 100) {
		chance = 100;
	}
	range = read_text_int(in, 1);
	if (range < 1) {
		range = 1;
	}
	random = read_text_int(in, 0) != 0;
	hourly_sfx = read_text_int(in, -1);
	volume = read_text_int(in, 100);
	play_frame = read_text_int(in, -1);
	return true;
}

bool SFX_info::roll_chance() const {
	return Random::between(0, 99) < chance;
}

// Only the ordered case changes last_index. With range 3, an index of -1 wraps to 2 and steps to
// 0, so the first sound plays.
int SFX_info::pick_sound(int& last_index) const {
	if (range < 2) {
		return sfx;
	}
	if (random) {
		return sfx + Random::between(0, range - 1);
	}
	// A caller's index from another record (or none yet) may lie anywhere.
	last_index = ((last_index % range + range) % range + 1) % range;
	return sfx + last_index;
}
