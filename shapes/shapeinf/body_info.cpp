/*
 * Reads a body's shape and frame from text, where shape -255 means removed.
 */
#include "shapes/shapeinf/body_info.h"

#include "shapes/shapeinf/text_fields.h"

bool Body_info::read(std::istream& in, int, int) {
	body_shape = read_text_int(in, 0);
	if (body_shape == -255) {
		set_removed(true);
		return true;
	}
	body_frame = read_text_int(in, 0);
	return true;
}
