#ifndef LNTF_TESTS_SUPPORT_POINTER_SHAPES_H
#define LNTF_TESTS_SUPPORT_POINTER_SHAPES_H

#include "support/shape_fixtures.h"

#include <cstdint>

// A pointer shape file ("pointers.shp", one RLE shape entry) written byte by
// byte: frames 0 to 47, each a solid rectangle of its own extents and colour,
// except missing_pointer_frame, whose data is damaged so that the frame is
// refused on reading (the pointer falls back to the frame below it).
namespace test_support {
class Game_folders;

constexpr int pointer_frame_count = 48;
constexpr int missing_pointer_frame = 13;

struct Pointer_frame_look {
	int left;
	int right;
	int above;
	int below;
	uint8_t colour;
};
// Frame f: left f % 4, right 1 + f / 4 % 3, above f % 3, below 1 + f / 3 % 2,
// colour 100 + f. The largest extents are 3, 3, 2 and 2.
Pointer_frame_look pointer_frame_look(int frame);
// With damaged_frame false, missing_pointer_frame is a whole frame like the
// others (the title menus' copy, which no test reads for the fallback).
Bytes pointer_shape_file(bool damaged_frame = true);
// <STATIC>/pointers.shp of a game folder.
void write_pointer_shapes(const Game_folders& folders);
} // namespace test_support

#endif
