/*
 * Resolves a shape, frame and file number to a picture through the shared Shape_library and paints
 * it into the current paint buffer. Drawing starts with lookup_frame; an RLE frame then goes
 * through colour_table if a palette transform is set, and otherwise is drawn translucent or plain.
 * The library is fetched anew on each call, and a missing one gives an empty result, not an error.
 * Flat tiles skip both the colour translation and the translucency.
 */
#include "shapes/shapeid.h"

#include "game/gamewin.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"

#include <iostream>
#include <vector>

namespace {
constexpr uint16_t range_transform = 0x8000;
constexpr uint16_t xform_transform = 0x0100;
// N of a range transform that moves every range.
constexpr int all_ranges = 255;
constexpr int range_count = 32;
} // namespace

Frame_lookup ShapeID::lookup_frame() const {
	if (framenum == -1 || shapenum < 0) {
		return {};
	}
	Shape_library* library = Shape_library::get_instance();
	return library ? library->lookup_frame(shapefile, shapenum, framenum) : Frame_lookup{};
}

const Shape_info& ShapeID::get_info() const {
	static const Shape_info none;
	const Shape_library* library = Shape_library::get_instance();
	return library ? library->get_info(shapenum) : none;
}

int ShapeID::count_frames() const {
	if (shapefile < 0 || shapefile >= shape_file_count) {
		std::cerr << "Error! Wrong ShapeFile!" << std::endl;
		return 0;
	}
	Shape_library* library = Shape_library::get_instance();
	if (!library) {
		return 0;
	}
	Vga_file* file = library->get_file(shapefile);
	// The world-shapes file is exempt from this test; any other file that holds no shapes counts
	// as having no frames.
	if (shapefile != shape_file_shapes && file->get_num_shapes() == 0) {
		return 0;
	}
	Shape* shape = file->find_shape(shapenum);
	if (!shape) {
		return 0;
	}
	// Frame 0 is requested through the file when the shape does not hold it yet, before the count
	// is taken from the shape.
	if (shape->get_frame_slots() == 0 || !shape->get_frame(0)) {
		file->get_frame(shapenum, 0);
	}
	return static_cast<int>(shape->get_num_frames());
}

bool ShapeID::is_frame_empty() const {
	const Shape_frame* frame = lookup_frame().frame;
	if (!frame || !frame->get_data()) {
		return true;
	}
	// Only an RLE frame can begin with its end word; a flat tile's first
	// pixels may well be colour 0.
	const uint8_t* data = frame->get_data();
	return frame->is_rle() && frame->get_size() >= 2 && data[0] == 0 && data[1] == 0;
}

// Bit 15 selects a range move, with N in bits 5-14 and M in bits 0-4; otherwise bit 8 selects an
// xform table, and failing both the low byte is a shift. For example, 0x8067 has N = 3 and M = 7,
// which gives the targets 0, 1, 2, 7, -1.
const uint8_t* ShapeID::colour_table(uint8_t buffer[256]) const {
	if (palette_transform & range_transform) {
		const int n = (palette_transform >> 5) & 0x3FF;
		const int m = palette_transform & 31;
		std::vector<int> targets(range_count, -1);
		if (n == all_ranges) {
			for (int i = 0; i < range_count - 1; i++) {
				targets[i] = m;
			}
		} else if (n < range_count) {
			for (int i = 0; i < n; i++) {
				targets[i] = i;
			}
			targets[n] = m;
			// The list always ends with -1, whatever N asked for.
			targets[range_count - 1] = -1;
		} else {
			// N from 32 up, except 255, names no range; draw_at then paints the frame as if it had
			// no transform.
			return nullptr;
		}
		Game_window* window = Game_window::get_instance();
		if (window && window->get_pal()) {
			window->get_pal()->build_range_table(buffer, targets);
		} else {
			Screen_palette().build_range_table(buffer, targets);
		}
		return buffer;
	}
	if (palette_transform & xform_transform) {
		Shape_library* library = Shape_library::get_instance();
		const int n = palette_transform & 0xFF;
		return library ? library->get_xform(n) : nullptr;
	}
	const int shift = palette_transform & 0xFF;
	buffer[0] = 0;
	buffer[255] = 255;
	// Colours 0 and 255 stay fixed while the others wrap within a byte: with a shift of 16, colour
	// 250 becomes 4.
	for (int c = 1; c < 255; c++) {
		buffer[c] = static_cast<uint8_t>((c + shift) & 0xFF);
	}
	return buffer;
}

void ShapeID::draw_at(int x, int y, int translucency) const {
	const Frame_lookup found = lookup_frame();
	const Shape_frame* frame = found.frame;
	if (!frame || !frame->get_data()) {
		return;
	}
	Image_buffer8* target = current_paint_buffer();
	if (!target) {
		return;
	}
	if (!frame->is_rle()) {
		frame->draw(target, x, y);
		return;
	}
	uint8_t buffer[256];
	if (palette_transform != 0) {
		if (const uint8_t* table = colour_table(buffer)) {
			frame->draw_rle_remapped(target, x, y, table);
			return;
		}
	}
	// A value such as 1 has none of bits 8-15 set, so it leaves the frame's own translucency in
	// force.
	const bool overridden = (translucency & 0xFF00) != 0;
	const bool translucent = overridden ? (translucency & 0xFF) != 0 : found.translucent;
	Shape_library* library = Shape_library::get_instance();
	if (translucent && library && library->get_xforms_count() > 0) {
		frame->draw_rle_translucent(target, x, y, library->get_xforms(), library->get_xforms_count());
	} else {
		frame->draw_rle(target, x, y);
	}
}
