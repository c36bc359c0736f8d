/*
 * Fills one worn-item record from text, in file order, with the meaning of the kind value
 * depending on the spot and version read before it.
 */
#include "shapes/shapeinf/paperdoll_item.h"

#include "shapes/shapeinf/text_fields.h"

namespace {
// Version-1 files numbered the two-handed kinds differently.
int16_t version1_type(int value) {
	switch (value) {
	case 3:
		return 2;
	case 2:
	case 7:
		return 1;
	default:
		return 0;
	}
}
}  // namespace

bool Paperdoll_item::read(std::istream& in, int version, int) {
	frame = static_cast<uint16_t>(read_text_int(in, 0));
	translucent = read_text_int(in, 0) != 0;
	spot = static_cast<int16_t>(read_text_int(in, 0));
	const int kind = read_text_int(in, 0);
	// The removal mark comes third, after the frame and spot, so a removed record still has its
	// full key.
	if (kind == -255) {
		set_removed(true);
		return true;
	}
	// Other spots drop the kind. In spot 3, a version 1 kind of 7 becomes type 1.
	if (spot != 0 && spot != 3) {
		type = 0;
	} else if (version == 1) {
		type = version1_type(kind);
	} else {
		type = static_cast<int16_t>(kind);
	}
	extra_flag = read_text_int(in, 0) != 0;
	paperdoll_shape = static_cast<int16_t>(read_text_int(in, 0));
	paperdoll_frames[0] = static_cast<int16_t>(read_text_int(in, 0));
	for (int i = 1; i < 4; ++i) {
		paperdoll_frames[i] = static_cast<int16_t>(read_text_int(in, -1));
	}
	return true;
}
