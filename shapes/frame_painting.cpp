// The painters of Shape_frame: how a frame's scanlines reach an image buffer.
#include "imagewin/image_buffer8.h"
#include "shapes/rle_scanlines.h"
#include "shapes/shape_frame.h"

#include <cassert>

using Rle_scanlines::for_each_record;
using Rle_scanlines::for_each_run;
using Rle_scanlines::for_each_span;

namespace {
// Scanline offsets are 16-bit: an origin this far out cannot reach a buffer,
// and adding the offsets to it must not overflow.
constexpr int far_out = 1 << 30;

bool far_away(int x, int y) {
	return x < -far_out || x > far_out || y < -far_out || y > far_out;
}
} // namespace

bool Shape_frame::is_offscreen(const Image_buffer8* win, int x, int y) const {
	if (far_away(x, y)) {
		return true;
	}
	const int w = get_width();
	const int h = get_height();
	// Both sides must be small; a frame 3 wide and 20 high still goes through the test below.
	if (w <= 7 && h <= 7) {
		// Small frames are left to the buffer's own clipping.
		return false;
	}
	const int64_t left = static_cast<int64_t>(x) - xleft;
	const int64_t top = static_cast<int64_t>(y) - yabove;
	const int64_t clip_right = static_cast<int64_t>(win->get_clip_x()) + win->get_clip_w();
	const int64_t clip_bottom = static_cast<int64_t>(win->get_clip_y()) + win->get_clip_h();
	// Right and bottom edges are exclusive. With x = 10, xleft = 3 and a width of 20 the frame
	// covers columns 7 to 26, so it is off screen when the clip begins at 27.
	return left >= clip_right || top >= clip_bottom || left + w <= win->get_clip_x() || top + h <= win->get_clip_y();
}

void Shape_frame::draw(Image_buffer8* win, int x, int y) const {
	if (rle) {
		draw_rle(win, x, y);
	} else if (!far_away(x, y)) {
		// A frame that is not RLE is a square tile whose origin lies just past its lower right
		// corner, so it is painted up and to the left of the position.
		win->copy8(data.get(), c_tilesize, c_tilesize, x - c_tilesize, y - c_tilesize);
	}
}

void Shape_frame::draw_rle(Image_buffer8* win, int x, int y) const {
	assert(rle);
	if (!data || is_offscreen(win, x, y)) {
		return;
	}
	win->paint_rle(x, y, data.get());
}

void Shape_frame::draw_rle_remapped(Image_buffer8* win, int x, int y, const uint8_t* table) const {
	assert(rle);
	if (!data || is_offscreen(win, x, y)) {
		return;
	}
	win->paint_rle_remapped(x, y, data.get(), table);
}

void Shape_frame::draw_rle_translucent(Image_buffer8* win, int x, int y, const uint8_t* xforms, int count) const {
	assert(rle);
	if (!data || is_offscreen(win, x, y)) {
		return;
	}
	// The count colours just below 255 are translucent, each with its own 256-byte table. A count
	// of 17 gives a first of 238: colour 238 uses table 0 and colour 254 table 16, while 255 and
	// those under 238 are painted solid.
	const int first = 255 - count;
	for_each_span(data.get(), x, y, [&](int col, int row, const uint8_t* colours, uint8_t fill, int k) {
		if (colours) {
			win->copy_hline_translucent8(colours, k, col, row, first, 254, xforms);
		} else if (fill == 255 || fill < first) {
			win->fill_hline8(fill, k, col, row);
		} else {
			win->fill_hline_translucent8(fill, k, col, row, xforms + (fill - first) * 256);
		}
	});
}

void Shape_frame::draw_rle_silhouette(Image_buffer8* win, int x, int y, const uint8_t* xform) const {
	assert(rle);
	if (!data || is_offscreen(win, x, y)) {
		return;
	}
	// The frame's own colours are ignored: each span is passed on with the same fill value and the
	// same table, so only its extent matters.
	for_each_span(data.get(), x, y, [&](int col, int row, const uint8_t*, uint8_t, int k) {
		win->fill_hline_translucent8(0, k, col, row, xform);
	});
}

void Shape_frame::draw_rle_outline(Image_buffer8* win, int x, int y, uint8_t colour) const {
	assert(rle);
	if (!data || is_offscreen(win, x, y)) {
		return;
	}
	bool first_record = true;
	int top = 0;
	int bottom = 0;
	for_each_record(data.get(), x, y, [&](int sx, int sy, int n, bool encoded, const uint8_t* body) {
		if (first_record) {
			first_record = false;
			// The first record is taken as the top row, and the bottom row follows from the
			// frame's height.
			top = sy;
			bottom = top + get_height() - 1;
		}
		// Each record marks its two ends: 5 pixels from column 10 mark columns 10 and 14. On the
		// top and bottom rows the whole record is filled as well, which closes the outline.
		win->put_pixel8(colour, sx, sy);
		win->put_pixel8(colour, sx + n - 1, sy);
		const bool edge_row = sy == top || sy == bottom;
		if (!encoded) {
			if (edge_row) {
				win->fill_hline8(colour, n, sx, sy);
			}
			// The callback must give back where the next record begins; n raw pixels take n bytes,
			// while for runs for_each_run supplies the position.
			return body + n;
		}
		return for_each_run(body, sx, n, [&](int col, const uint8_t*, uint8_t, int k) {
			if (edge_row) {
				win->fill_hline8(colour, k, col, sy);
			}
		});
	});
}
