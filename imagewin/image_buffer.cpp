/*
 * Sets up the state shared by pixel buffers, with the clip covering the whole area, and draws a
 * framed box through the subclass's fills.
 */
#include "imagewin/image_buffer.h"

Image_buffer::Image_buffer(int w, int h, int depth_bits)
    : width(w), height(h), depth(depth_bits), pixel_size((depth_bits + 7) / 8), line_width(w), clip_w(w), clip_h(h) {}

void Image_buffer::draw_box(int x, int y, int w, int h, int depth_rings, uint8_t fill, uint8_t border) {
	if (border != 255) {
		for (int k = 0; k < depth_rings; k++) {
			// The horizontal strokes stop one pixel short because the right stroke holds both
			// right-hand corners.
			fill_hline8(border, w - 1 - 2 * k, x + k, y + k);
			draw_line8(border, x + w - 1 - k, y + k, x + w - 1 - k, y + h - 1 - k);
			fill_hline8(border, w - 1 - 2 * k, x + k, y + h - 1 - k);
			draw_line8(border, x + k, y + k + 1, x + k, y + h - 2 - k);
		}
	}
	if (fill != 255) {
		fill8_rect(fill, w - 2 * depth_rings, h - 2 * depth_rings, x + depth_rings, y + depth_rings);
	}
}
