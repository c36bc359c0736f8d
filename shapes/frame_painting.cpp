// The painters of Shape_frame: how a frame's scanlines reach an image buffer.
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"

#include <cassert>

namespace {
uint16_t get_u16(const uint8_t* p) {
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int16_t get_s16(const uint8_t* p) {
	return static_cast<int16_t>(get_u16(p));
}

// Calls record(X, Y, n, encoded, body) for each scanline record and, through
// the body pointer, lets it walk the runs; returns after the end word.
template <typename Record> void for_each_record(const uint8_t* data, int x, int y, Record record) {
	for (;;) {
		const uint16_t word = get_u16(data);
		if (word == 0) {
			return;
		}
		const int n = word >> 1;
		const int sx = x + get_s16(data + 2);
		const int sy = y + get_s16(data + 4);
		data += 6;
		data = record(sx, sy, n, (word & 1) != 0, data);
	}
}

// Walks the runs of an encoded record of n pixels: run(column, colours or
// null, fill colour, length). Returns the byte after the record.
template <typename Run> const uint8_t* for_each_run(const uint8_t* body, int x, int n, Run run) {
	for (int covered = 0; covered < n;) {
		const int k = body[0] >> 1;
		if (body[0] & 1) {
			run(x + covered, nullptr, body[1], k);
			body += 2;
		} else {
			run(x + covered, body + 1, 0, k);
			body += 1 + k;
		}
		covered += k;
	}
	return body;
}
} // namespace

bool Shape_frame::is_offscreen(const Image_buffer8* win, int x, int y) const {
	const int w = get_width();
	const int h = get_height();
	if (w <= 7 && h <= 7) {
		// Small frames are left to the buffer's own clipping.
		return false;
	}
	const int64_t left = static_cast<int64_t>(x) - xleft;
	const int64_t top = static_cast<int64_t>(y) - yabove;
	const int64_t clip_right = static_cast<int64_t>(win->get_clip_x()) + win->get_clip_w();
	const int64_t clip_bottom = static_cast<int64_t>(win->get_clip_y()) + win->get_clip_h();
	return left >= clip_right || top >= clip_bottom || left + w <= win->get_clip_x() || top + h <= win->get_clip_y();
}

void Shape_frame::draw(Image_buffer8* win, int x, int y) const {
	if (rle) {
		draw_rle(win, x, y);
	} else {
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
	const int first = 255 - count;
	for_each_record(data.get(), x, y, [&](int sx, int sy, int n, bool encoded, const uint8_t* body) {
		if (!encoded) {
			win->copy_hline_translucent8(body, n, sx, sy, first, 254, xforms);
			return body + n;
		}
		return for_each_run(body, sx, n, [&](int col, const uint8_t* colours, uint8_t fill, int k) {
			if (colours) {
				win->copy_hline_translucent8(colours, k, col, sy, first, 254, xforms);
			} else if (fill == 255 || fill < first) {
				win->fill_hline8(fill, k, col, sy);
			} else {
				win->fill_hline_translucent8(fill, k, col, sy, xforms + (fill - first) * 256);
			}
		});
	});
}

void Shape_frame::draw_rle_silhouette(Image_buffer8* win, int x, int y, const uint8_t* xform) const {
	assert(rle);
	if (!data || is_offscreen(win, x, y)) {
		return;
	}
	for_each_record(data.get(), x, y, [&](int sx, int sy, int n, bool encoded, const uint8_t* body) {
		if (!encoded) {
			win->fill_hline_translucent8(0, n, sx, sy, xform);
			return body + n;
		}
		return for_each_run(body, sx, n, [&](int col, const uint8_t*, uint8_t, int k) {
			win->fill_hline_translucent8(0, k, col, sy, xform);
		});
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
			top = sy;
			bottom = top + get_height() - 1;
		}
		win->put_pixel8(colour, sx, sy);
		win->put_pixel8(colour, sx + n - 1, sy);
		const bool edge_row = sy == top || sy == bottom;
		if (!encoded) {
			if (edge_row) {
				win->fill_hline8(colour, n, sx, sy);
			}
			return body + n;
		}
		return for_each_run(body, sx, n, [&](int col, const uint8_t*, uint8_t, int k) {
			if (edge_row) {
				win->fill_hline8(colour, k, col, sy);
			}
		});
	});
}
