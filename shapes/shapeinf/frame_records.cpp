/*
 * Fills each record from one text entry, reading fields strictly in file order: key first, then
 * values. The entry's shape number must already have been consumed. A missing field takes the
 * default given here rather than failing, so each read returns true.
 */
#include "shapes/shapeinf/frame_records.h"

#include "shapes/shapeinf/text_fields.h"

#include <istream>

bool Light_info::read(std::istream& in, int, int) {
	frame = read_text_frame_key(in);
	light = static_cast<int8_t>(read_text_int(in, 0));
	return true;
}

bool Warmth_info::read(std::istream& in, int, int) {
	frame = read_text_frame_key(in);
	warmth = static_cast<int8_t>(read_text_int(in, 0));
	return true;
}

bool Content_rules::read(std::istream& in, int, int) {
	const int content = read_text_int(in, 0);
	// Negative contents all become the wildcard key that find_single_record tries last: -1 and -2
	// both give 0xFFFF.
	shape = content < 0 ? uint16_t{0xFFFF} : static_cast<uint16_t>(content);
	accept = read_text_int(in, 0) != 0 ? 1 : 0;
	return true;
}

bool Effective_hp_info::read(std::istream& in, int, int) {
	frame = read_text_frame_key(in);
	quality = read_text_frame_key(in);
	hps = static_cast<unsigned char>(read_text_int(in, 0));
	return true;
}

bool Frame_name_info::read(std::istream& in, int, int) {
	frame = read_text_frame_key(in);
	quality = read_text_frame_key(in);
	name_type = static_cast<int16_t>(read_text_int(in, 0));
	if (name_type < 0) {
		// A negative type names nothing, so nothing more belongs to the entry.
		msgid = 0;
		extra_msgid = -255;
		return true;
	}
	msgid = read_text_int(in, 0);
	extra_msgid = read_text_int(in, -255);
	return true;
}

bool Frame_flags_info::read(std::istream& in, int version, int) {
	frame = read_text_frame_key(in);
	// Files before version 6 carry no quality: their powers hold for any.
	quality = version >= 6 ? read_text_frame_key(in) : uint16_t{0xFFFF};
	frame_flags = 0;
	// Field k sets bit k, so flags 1 0 1 give 1 | 4 = 5. Fields past the 32nd stay unread.
	for (int bit = 0; bit < 32 && !text_entry_ended(in); ++bit) {
		if (read_text_int(in, 0) != 0) {
			frame_flags |= 1u << bit;
		}
	}
	return true;
}

bool Frame_usecode_info::read(std::istream& in, int, int) {
	frame = read_text_frame_key(in);
	quality = read_text_frame_key(in);
	// A nonzero flag means a name follows, not a number. The other form is reset, since
	// merge_record compares both.
	if (read_text_int(in, 0) != 0) {
		usecode = -1;
		usecode_name = read_text_field(in);
	} else {
		usecode = read_text_int(in, -1);
		usecode_name.clear();
	}
	return true;
}
