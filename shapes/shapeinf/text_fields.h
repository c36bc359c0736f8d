#ifndef LNTF_SHAPES_SHAPEINF_TEXT_FIELDS_H
#define LNTF_SHAPES_SHAPEINF_TEXT_FIELDS_H

#include <cstdint>
#include <iosfwd>
#include <string>

// Field syntax of the entries of the sectioned shape data files: fields are
// separated by '/', numbers are decimal with optional sign and leading blanks.

// The next field as a number, or dflt when the entry has ended or the field is
// not a number; in the latter case the stream stays failed, so every later
// field of the entry gives its default too. Whatever follows the number up to
// and including the next '/' is skipped.
int read_text_int(std::istream& in, int dflt);

// A frame or quality key: negative as a 16-bit number means "any" (0xFFFF),
// anything else is folded onto 0-255. A missing field reads as 0.
uint16_t read_text_frame_key(std::istream& in);
inline uint16_t frame_key_of(int value) {
	return (value & 0x8000) != 0 ? uint16_t{0xFFFF} : static_cast<uint16_t>(value & 0xFF);
}

// The text up to the next '/' (consumed) or the end of the entry.
std::string read_text_field(std::istream& in);

// True once nothing more can be read from the entry.
bool text_entry_ended(std::istream& in);

#endif
