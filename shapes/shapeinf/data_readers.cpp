/*
 * Converts stored ids and ready spots into the engine's own numbers.
 */
#include "shapes/shapeinf/data_readers.h"

#include "shapes/miscinf.h"

#include <array>

int Paperdoll_npc_ID_reader::operator()(std::istream& in, int index, int version, bool binary) const {
	// Only text can hold a % name; in binary data the same byte, 37, may be part of a number.
	if (!binary && in.peek() == '%') {
		return Misc_shape_tables::get_skin_import_shape(read_text_field(in));
	}
	return ID_reader_functor()(in, index, version, binary);
}

unsigned char Ready_type_functor::engine_spot(int stored, int game) {
	static constexpr std::array<unsigned char, 24> black_gate = {1,  3,  8,  2,  20, 9,  4,  7,  11, 0,  5,  6,
	                                                             17, 15, 16, 22, 14, 13, 3,  12, 18, 19, 10, 21};
	static constexpr std::array<unsigned char, 24> serpent_isle = {8,  3,  15, 10, 0,  16, 17, 7,   4,  14, 11, 2,
	                                                               9,  6,  5,  1,  13, 12, 22, 255, 18, 19, 20, 21};
	// The spot sits in the upper five bits: stored 16 gives index 2, which is 8 for game 1 and 15
	// for others. Values from 192 up yield 255.
	const int k = (stored & 0xFF) / 8;
	if (k >= 24) {
		return 255;
	}
	return game == 1 ? black_gate[static_cast<size_t>(k)] : serpent_isle[static_cast<size_t>(k)];
}
