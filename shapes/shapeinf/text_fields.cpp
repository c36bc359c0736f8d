#include "shapes/shapeinf/text_fields.h"

#include <istream>
#include <limits>

bool text_entry_ended(std::istream& in) {
	return !in.good() || in.peek() == std::char_traits<char>::eof();
}

int read_text_int(std::istream& in, int dflt) {
	if (text_entry_ended(in)) {
		return dflt;
	}
	int value = 0;
	if (!(in >> value)) {
		// An overlong number also lands here: the stream is failed, so the
		// rest of the entry takes defaults as for any other bad field.
		in.setstate(std::ios::failbit);
		return dflt;
	}
	in.ignore(std::numeric_limits<std::streamsize>::max(), '/');
	return value;
}

uint16_t read_text_frame_key(std::istream& in) {
	return frame_key_of(read_text_int(in, 0));
}

std::string read_text_field(std::istream& in) {
	std::string text;
	if (!text_entry_ended(in)) {
		std::getline(in, text, '/');
	}
	return text;
}
