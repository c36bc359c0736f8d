/*
 * Reads an actor's paperdoll record from text in a fixed field order; a first value of -255 marks
 * it removed and leaves the other fields as they were.
 */
#include "shapes/shapeinf/paperdoll_npc.h"

#include "shapes/shapeinf/text_fields.h"

bool Paperdoll_npc::read(std::istream& in, int, int) {
	const int female = read_text_int(in, 0);
	if (female == -255) {
		set_removed(true);
		return true;
	}
	is_female = female != 0;
	translucent = read_text_int(in, 0) != 0;
	for (int16_t* member : {&body_shape, &body_frame, &head_shape, &head_frame, &head_frame_helm, &arms_shape,
	                        &arms_frame[0], &arms_frame[1], &arms_frame[2]}) {
		*member = static_cast<int16_t>(read_text_int(in, 0));
	}
	return true;
}
