#include "shapes/shapeinf/explosion_info.h"

#include "shapes/shapeinf/text_fields.h"

bool Explosion_info::read(std::istream& in, int, int) {
	sprite = read_text_int(in, 0);
	if (sprite == -255) {
		set_removed(true);
		return true;
	}
	sfx = read_text_int(in, -1);
	if (sfx == 255) {
		// The data files write "no sound" as 255.
		sfx = -1;
	}
	return true;
}
