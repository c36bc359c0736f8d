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
	for (int16_t* member : {&body_shape, &body_frame, &arms_shape, &arms_frame, &arms_frame_two_handed, &head_shape,
	                        &head_frames[0], &head_frames[1], &head_frames[2]}) {
		*member = static_cast<int16_t>(read_text_int(in, 0));
	}
	return true;
}
