/*
 * Builds each pointer frame as a rectangle whose extents and colour follow from its number, then
 * packs the frames into one RLE shape entry. Tests can compute the expected look from the same
 * formula.
 */
#include "support/pointer_shapes.h"

#include "support/game_data_fixtures.h"

namespace test_support {

Pointer_frame_look pointer_frame_look(int frame) {
	// Division and remainder run left to right: frame 47 gives left 3, right 1 + 11 % 3 = 3, above
	// 2, below 1 + 15 % 2 = 2 and colour 147.
	return {frame % 4, 1 + frame / 4 % 3, frame % 3, 1 + frame / 3 % 2, static_cast<uint8_t>(100 + frame)};
}

Bytes pointer_shape_file(bool damaged_frame) {
	std::vector<Bytes> frames;
	for (int f = 0; f < pointer_frame_count; ++f) {
		const Pointer_frame_look look = pointer_frame_look(f);
		if (damaged_frame && f == missing_pointer_frame) {
			// A scanline that runs far past the frame's right edge.
			frames.push_back(rle_frame_raw(look.left, look.right, look.above, look.below,
			                               [] {
				                               // Frame 13 is 1 + 1 + 1 = 3 pixels wide, but this
				                               // row holds 40.
				                               Bytes scan = plain_record(0, 0, Bytes(40, 7));
				                               scan.insert(scan.end(), {0, 0});
				                               return scan;
			                               }()));
			continue;
		}
		Bytes scanlines;
		const int width = look.left + look.right + 1;
		for (int y = -look.above; y <= look.below; ++y) {
			const Bytes row = plain_record(-look.left, y, Bytes(static_cast<size_t>(width), look.colour));
			scanlines.insert(scanlines.end(), row.begin(), row.end());
		}
		// Two zero bytes close the list of scanlines.
		scanlines.insert(scanlines.end(), {0, 0});
		frames.push_back(rle_frame_raw(look.left, look.right, look.above, look.below, scanlines));
	}
	return rle_shape_entry(frames);
}

void write_pointer_shapes(const Game_folders& folders) {
	folders.write_static("pointers.shp", pointer_shape_file());
}

} // namespace test_support
