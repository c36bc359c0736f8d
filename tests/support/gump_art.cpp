/*
 * Fills shapes of the loaded library with one-colour frames, and reads or clears the buffer being
 * painted, so that a test can tell a picture by a single pixel.
 */
#include "support/gump_art.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"

#include <memory>

namespace test_support {

bool set_solid_frames(int file, int shape, const std::vector<Solid_frame>& frames) {
	Shape_library* library = Shape_library::get_instance();
	if (library == nullptr) {
		return false;
	}
	Shape* emptied = nullptr;
	// The shapes file is emptied through the library itself, other files through their own object;
	// if either yields no shape, the result is false and no frame is added.
	if (file == shape_file_shapes) {
		emptied = library->reset_shape(shape);
	} else if (Vga_file* vga = library->get_file(file)) {
		emptied = vga->reset_shape(shape);
	}
	if (emptied == nullptr) {
		return false;
	}
	int n = 0;
	for (const Solid_frame& f : frames) {
		std::vector<uint8_t> pixels(static_cast<size_t>(f.w * f.h), f.colour);
		emptied->insert_frame(std::make_unique<Shape_frame>(pixels.data(), f.w, f.h, f.xleft, f.yabove, true), n++);
	}
	return true;
}

int game_pixel(int x, int y) {
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return -1;
	}
	const int bx = x + buffer->get_offset_x();
	const int by = y + buffer->get_offset_y();
	// The limits apply after the buffer's offset is added: with an offset of 10, x = -4 can still
	// be inside.
	if (bx < 0 || by < 0 || bx >= buffer->get_width() || by >= buffer->get_height()) {
		return -1;
	}
	return buffer->get_pixel8(x, y);
}

void clear_game_buffer(uint8_t colour) {
	if (Image_buffer8* buffer = current_paint_buffer()) {
		buffer->fill8(colour);
	}
}
} // namespace test_support
