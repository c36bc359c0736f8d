/*
 * Paints into rectangles of one-byte pixels, held in memory the buffer allocates or borrows from a
 * caller. Rectangles, rows and block copies are cut down by clip_range, while lines, single pixels
 * and run-length shapes make their own clip tests. What survives is written straight to memory, so
 * the clip has to lie over real pixels. Block copies share copy_rows and the run-length painters
 * share paint_rle_with, both of which take the actual store as a callable. fill8, fill_static,
 * get_pixel8 and copy_area go by the whole area and ignore the clip.
 */
#include "imagewin/image_buffer8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {
// Low byte first, read bytewise so the address needs no alignment; the bytes FE FF give -2.
int16_t read_s16(const uint8_t* p) {
	return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

uint16_t read_u16(const uint8_t* p) {
	return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Clip [a0, a0 + n) against [lo, lo + len), in 64 bits so that coordinates far
// outside the buffer cannot overflow. On success a0/n are the visible part and
// skipped is how much was cut off in front.
bool clip_range(int& a0, int& n, int& skipped, int lo, int len) {
	// Callers test for a positive n first, because a zero or negative n that starts inside the
	// range would pass as a success. With a0 -3, n 10, lo 0 and len 5, skip is 3 and the 7 left
	// are cut to 5, giving a0 0, n 5, skipped 3. On failure the arguments keep their values.
	int64_t a = a0;
	int64_t count = n;
	int64_t skip = 0;
	if (a < lo) {
		skip = lo - a;
		count -= skip;
		a = lo;
		if (count <= 0) {
			return false;
		}
	}
	const int64_t hi = static_cast<int64_t>(lo) + len;
	if (a + count > hi) {
		count = hi - a;
		if (count <= 0) {
			return false;
		}
	}
	a0 = static_cast<int>(a);
	n = static_cast<int>(count);
	skipped = static_cast<int>(skip);
	return true;
}

// Products of two coordinate differences need more than 64 bits when the
// ends lie far outside the buffer.
using wide = __int128;

// Clips one axis of a line to [lo, hi]; a and b are the clipped and the other
// coordinate of the two ends.
bool clip_line_axis(int64_t& a0, int64_t& b0, int64_t& a1, int64_t& b1, int64_t lo, int64_t hi) {
	// P is the end with the smaller clipped coordinate. The references write through to the
	// caller's variables, so the ends keep their order for the caller.
	const bool swap = a1 < a0;
	int64_t& aP = swap ? a1 : a0;
	int64_t& bP = swap ? b1 : b0;
	int64_t& aQ = swap ? a0 : a1;
	int64_t& bQ = swap ? b0 : b1;
	if (aP > hi || aQ < lo) {
		return false;
	}
	if (aP < lo) {
		// Interpolates back from Q to where the line crosses lo: from (-2,0) to (2,4) with lo 0,
		// bP is 4 - 4*2/4 = 2. The divisor is not zero, as aP < lo <= aQ here.
		bP = bQ - static_cast<int64_t>((static_cast<wide>(bQ - bP) * (aQ - lo)) / (aQ - aP));
		aP = lo;
	}
	if (aQ > hi) {
		if (aQ == aP) {
			return false;
		}
		// Measured from P, which may already have been moved to lo above.
		bQ = static_cast<int64_t>((static_cast<wide>(hi - aP) * (bQ - bP)) / (aQ - aP)) + bP;
		aQ = hi;
	}
	return true;
}
} // namespace

Image_buffer8::Image_buffer8(int w, int h) : Image_buffer(w, h, 8) {
	// A negative size counts as 0 instead of wrapping to a huge size_t. make_unique zeroes the
	// array, so a new buffer starts out in colour 0.
	const size_t size = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
	owned = std::make_unique<uint8_t[]>(size);
	pixels = owned.get();
}

// The memory stays the caller's and must outlive the buffer. The stride replaces the width set by
// the base class, so rows may be longer than the visible part.
Image_buffer8::Image_buffer8(int w, int h, uint8_t* origin, int line_width_px) : Image_buffer(w, h, 8) {
	pixels = origin;
	line_width = line_width_px;
}

bool Image_buffer8::clip_x_range(int& x, int& n, int& skipped) const {
	return clip_range(x, n, skipped, clip_x, clip_w);
}

bool Image_buffer8::clip_y_range(int& y, int& n, int& skipped) const {
	return clip_range(y, n, skipped, clip_y, clip_h);
}

void Image_buffer8::fill8(uint8_t colour) {
	// Multiplied in 64 bits, and tested before the cast to size_t would turn a negative count into
	// a huge one.
	const int64_t count = static_cast<int64_t>(line_width) * height;
	if (count <= 0 || pixels == nullptr) {
		return;
	}
	std::memset(at(-offset_x, -offset_y), colour, static_cast<size_t>(count));
}

void Image_buffer8::fill8_rect(uint8_t colour, int w, int h, int x, int y) {
	int skipped;
	// The sizes are tested before each clip call, which relies on a positive count. Both axes can
	// share skipped, since a plain fill has no source to advance.
	if (w <= 0 || !clip_x_range(x, w, skipped) || h <= 0 || !clip_y_range(y, h, skipped)) {
		return;
	}
	for (int row = 0; row < h; row++) {
		std::memset(at(x, y + row), colour, static_cast<size_t>(w));
	}
}

void Image_buffer8::fill_hline8(uint8_t colour, int length, int x, int y) {
	int skipped;
	// The lower clip edge is computed in 64 bits so that clip_y + clip_h cannot overflow.
	if (y < clip_y || y >= static_cast<int64_t>(clip_y) + clip_h || length <= 0 || !clip_x_range(x, length, skipped)) {
		return;
	}
	std::memset(at(x, y), colour, static_cast<size_t>(length));
}

void Image_buffer8::draw_line8(uint8_t colour, int x0_in, int y0_in, int x1_in, int y1_in, const uint8_t* xform) {
	if (clip_w <= 0 || clip_h <= 0) {
		return;
	}
	const int64_t left = clip_x;
	const int64_t top = clip_y;
	const int64_t right = left + clip_w - 1;
	const int64_t bottom = top + clip_h - 1;
	int64_t x0 = x0_in;
	int64_t y0 = y0_in;
	int64_t x1 = x1_in;
	int64_t y1 = y1_in;
	if ((x0 > right && x1 > right) || (x0 < left && x1 < left) || (y0 > bottom && y1 > bottom) ||
	    (y0 < top && y1 < top)) {
		return;
	}
	const auto inside = [&](int64_t x, int64_t y) { return x >= left && x <= right && y >= top && y <= bottom; };
	// A line with both ends inside skips the clipping and its rounding.
	if (!inside(x0, y0) || !inside(x1, y1)) {
		// A line that passes by the clip rectangle has all four corners on
		// the same side of it.
		const int64_t corners[4][2] = {
		    {left, top}, {left + clip_w, top}, {left + clip_w, top + clip_h}, {left, top + clip_h}};
		int negative = 0;
		int positive = 0;
		for (const auto& c : corners) {
			// The cross product's sign tells on which side of the line a corner lies. For a 10x10
			// clip at (0,0) and the line (-5,4) to (4,-5) the corners give 9, 99, 189 and 99, all
			// positive, so the line misses although its bounding box overlaps the clip. A corner
			// exactly on the line counts for neither side.
			const wide side = static_cast<wide>(c[1] - y0) * (x1 - x0) - static_cast<wide>(c[0] - x0) * (y1 - y0);
			negative += side < 0;
			positive += side > 0;
		}
		if (negative == 4 || positive == 4) {
			return;
		}
		// The second call swaps the roles of x and y and works on the ends already cut in x. The x
		// values it computes lie between those ends, so they stay within left and right.
		if (!clip_line_axis(x0, y0, x1, y1, left, right) || !clip_line_axis(y0, x0, y1, x1, top, bottom)) {
			return;
		}
	}
	const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
	const int64_t dy = y1 > y0 ? y1 - y0 : y0 - y1;
	const bool y_major = dx < dy;
	// Walk from the end with the smaller major coordinate.
	if ((y_major && y1 < y0) || (!y_major && x1 < x0)) {
		// Swapping whole ends lets the loop count the major coordinate upwards and makes a line
		// cover the same pixels whichever end is given first.
		std::swap(x0, x1);
		std::swap(y0, y1);
	}
	const int64_t major = y_major ? dy : dx;
	const int64_t minor = y_major ? dx : dy;
	// The minor movement per major step in 1/65536 pixels; the max avoids dividing by zero when
	// the line is a single point.
	const int64_t step = (minor * 65536) / std::max<int64_t>(major, 1);
	// Starting with the division's remainder makes the walk arrive on the far end. For minor 1 and
	// major 3, step is 21845 and the remainder 1, so the third step reaches exactly 65536 and
	// moves; from 0 it would stop at 65535 and miss the end.
	int64_t acc = minor * 65536 - major * step;
	int64_t minor_dir;
	if (y_major) {
		minor_dir = x1 < x0 ? -1 : 1;
	} else {
		minor_dir = y1 < y0 ? -1 : 1;
	}
	int64_t x = x0;
	int64_t y = y0;
	// Makes no bounds test of its own: the clipping above has to keep x and y inside the clip.
	const auto plot = [&]() {
		uint8_t* p = at(static_cast<int>(x), static_cast<int>(y));
		*p = xform ? xform[*p] : colour;
	};
	// The first end is plotted here and the loop adds major more pixels, so both ends are drawn.
	plot();
	for (int64_t i = 0; i < major; i++) {
		acc += step;
		const bool minor_move = acc >= 65536;
		if (minor_move) {
			acc -= 65536;
		}
		if (y_major) {
			y++;
			if (minor_move) {
				x += minor_dir;
			}
		} else {
			x++;
			if (minor_move) {
				y += minor_dir;
			}
		}
		plot();
	}
}

// Clips a block, then calls row_op(to, from, count) for each visible row. The count is positive by
// then, so the callables need no size test.
template <typename Row>
void Image_buffer8::copy_rows(const uint8_t* src_pixels, int src_width, int src_height, int x, int y, Row row_op) {
	int w = src_width;
	int h = src_height;
	int skip_x;
	int skip_y;
	if (w <= 0 || !clip_x_range(x, w, skip_x) || h <= 0 || !clip_y_range(y, h, skip_y)) {
		return;
	}
	// The source is entered where the clip cut it, so each pixel keeps its place.
	const uint8_t* from = src_pixels + static_cast<std::ptrdiff_t>(skip_y) * src_width + skip_x;
	for (int row = 0; row < h; row++) {
		row_op(at(x, y + row), from, w);
		// Advances by the full source width, not the clipped w. A block 8 wide at x -3 with the
		// clip starting at 0 copies source columns 3 to 7, and the next row still begins 8 bytes
		// on.
		from += src_width;
	}
}

void Image_buffer8::copy8(const uint8_t* src_pixels, int src_width, int src_height, int x, int y) {
	if (src_pixels == nullptr) {
		std::cerr << "WTF! src_pixels in Image_buffer8::copy8 was 0!" << std::endl;
		return;
	}
	copy_rows(src_pixels, src_width, src_height, x, y,
	          [](uint8_t* to, const uint8_t* from, int w) { std::memcpy(to, from, static_cast<size_t>(w)); });
}

void Image_buffer8::copy_hline8(const uint8_t* src_pixels, int length, int x, int y) {
	int skipped;
	if (y < clip_y || y >= static_cast<int64_t>(clip_y) + clip_h || length <= 0 || !clip_x_range(x, length, skipped)) {
		return;
	}
	// memcpy requires that the source does not overlap the destination row.
	std::memcpy(at(x, y), src_pixels + skipped, static_cast<size_t>(length));
}

void Image_buffer8::copy_hline_translucent8(const uint8_t* src_pixels, int length, int x, int y, int first_translucent,
                                            int last_translucent, const uint8_t* xforms) {
	int skipped;
	if (y < clip_y || y >= static_cast<int64_t>(clip_y) + clip_h || length <= 0 || !clip_x_range(x, length, skipped)) {
		return;
	}
	const uint8_t* from = src_pixels + skipped;
	uint8_t* to = at(x, y);
	for (int i = 0; i < length; i++) {
		const int c = from[i];
		if (c >= first_translucent && c <= last_translucent) {
			// The list holds one 256-byte table per translucent colour, indexed by the pixel
			// already there. With first_translucent 240, colour 242 uses the table at offset 512.
			to[i] = xforms[(c - first_translucent) * 256 + to[i]];
		} else {
			to[i] = static_cast<uint8_t>(c);
		}
	}
}

// The colour is ignored, here and in fill_translucent8: the table alone decides the result.
void Image_buffer8::fill_hline_translucent8(uint8_t, int length, int x, int y, const uint8_t* xform) {
	int skipped;
	if (y < clip_y || y >= static_cast<int64_t>(clip_y) + clip_h || length <= 0 || !clip_x_range(x, length, skipped)) {
		return;
	}
	uint8_t* to = at(x, y);
	for (int i = 0; i < length; i++) {
		to[i] = xform[to[i]];
	}
}

void Image_buffer8::fill_translucent8(uint8_t, int w, int h, int x, int y, const uint8_t* xform) {
	int skipped;
	if (w <= 0 || !clip_x_range(x, w, skipped) || h <= 0 || !clip_y_range(y, h, skipped)) {
		return;
	}
	for (int row = 0; row < h; row++) {
		uint8_t* to = at(x, y + row);
		for (int i = 0; i < w; i++) {
			to[i] = xform[to[i]];
		}
	}
}

void Image_buffer8::copy_transparent8(const uint8_t* src_pixels, int src_width, int src_height, int x, int y) {
	copy_rows(src_pixels, src_width, src_height, x, y, [](uint8_t* to, const uint8_t* from, int w) {
		for (int i = 0; i < w; i++) {
			if (from[i] != 0) {
				to[i] = from[i];
			}
		}
	});
}

// Tests against the area and not the clip, so pixels outside the clip can still be read. The 0
// returned for a position outside is also a valid colour.
uint8_t Image_buffer8::get_pixel8(int x, int y) const {
	if (pixels == nullptr || x < -offset_x || y < -offset_y || x >= width - offset_x || y >= height - offset_y) {
		return 0;
	}
	return *at(x, y);
}

void Image_buffer8::put_pixel8(uint8_t colour, int x, int y) {
	if (x >= clip_x && x < static_cast<int64_t>(clip_x) + clip_w && y >= clip_y &&
	    y < static_cast<int64_t>(clip_y) + clip_h) {
		*at(x, y) = colour;
	}
}

// The new buffer owns its memory and starts with zero offsets and a full clip, whatever this one
// has.
std::unique_ptr<Image_buffer> Image_buffer8::create_another(int w, int h) {
	return std::make_unique<Image_buffer8>(w, h);
}

void Image_buffer8::copy_area(int sx, int sy, int w, int h, int dx, int dy) {
	if (h <= 0 || w <= 0 || pixels == nullptr) {
		return;
	}
	// A block that is partly outside the area is refused as a whole, not trimmed.
	const auto within = [&](int64_t x, int64_t y) {
		return x >= -offset_x && y >= -offset_y && x + w <= static_cast<int64_t>(width) - offset_x &&
		       y + h <= static_cast<int64_t>(height) - offset_y;
	};
	if (!within(sx, sy) || !within(dx, dy)) {
		return;
	}
	// Moving down, the rows go from the bottom up so that none is overwritten before it is read:
	// with sy 0, dy 1 and h 3, row 2 goes to 3, then 1 to 2, then 0 to 1. memmove covers sideways
	// overlap within a row.
	if (sy < dy) {
		for (int row = h - 1; row >= 0; row--) {
			std::memmove(at(dx, dy + row), at(sx, sy + row), static_cast<size_t>(w));
		}
	} else {
		for (int row = 0; row < h; row++) {
			std::memmove(at(dx, dy + row), at(sx, sy + row), static_cast<size_t>(w));
		}
	}
}

void Image_buffer8::grab_into(Image_buffer* dest, int x, int y) const {
	if (dest == nullptr || dest->get_pixels() == nullptr) {
		return;
	}
	int w = dest->get_width();
	int h = dest->get_height();
	int skip_x;
	int skip_y;
	if (w <= 0 || !clip_x_range(x, w, skip_x) || h <= 0 || !clip_y_range(y, h, skip_y)) {
		return;
	}
	const int dest_stride = dest->get_line_width();
	// Skipped source pixels are skipped in the destination as well, which keeps its old contents
	// there. With x -2 and the clip starting at 0, columns 0 and 1 of dest stay as they were.
	uint8_t* to = dest->get_pixels() + static_cast<std::ptrdiff_t>(skip_y) * dest_stride + skip_x;
	for (int row = 0; row < h; row++) {
		std::memcpy(to, at(x, y + row), static_cast<size_t>(w));
		to += dest_stride;
	}
}

void Image_buffer8::copy_from(const Image_buffer* src, int x, int y) {
	if (src == nullptr) {
		return;
	}
	// A source without pixels is caught by the null test in copy8.
	copy8(src->get_pixels(), src->get_width(), src->get_height(), x, y);
}

void Image_buffer8::fill_static(uint8_t c0, uint8_t c1, uint8_t c2) {
	if (pixels == nullptr) {
		return;
	}
	for (int row = 0; row < height; row++) {
		uint8_t* to = at(-offset_x, row - offset_y);
		for (int col = 0; col < width; col++) {
			// Values 0 and 1 give c0, 2 and 3 give c1, and 4 gives c2, so c2 is about half as
			// frequent as the others. One rand() is drawn per pixel, which advances the sequence
			// for other users of it.
			const int r = std::rand() % 5;
			to[col] = r < 2 ? c0 : (r < 4 ? c1 : c2);
		}
	}
}

void Image_buffer8::draw_beveled_box(int x, int y, int w, int h, int depth_rings, uint8_t fill, uint8_t top_right,
                                     uint8_t top_right_corner, uint8_t bottom_left, uint8_t bottom_left_corner,
                                     std::optional<uint8_t> corner) {
	// Without a corner colour the fill colour is used, so a fill of 255 leaves these corners out
	// too.
	const uint8_t corner_colour = corner.value_or(fill);
	for (int k = 0; k < depth_rings; k++) {
		const int left = x + k;
		const int top = y + k;
		const int right = x + w - 1 - k;
		const int bottom = y + h - 1 - k;
		// The length between the two corner pixels; for w 10 it is 8 in the outer ring and 6 in
		// the next.
		const int n = w - 2 - 2 * k;
		if (corner_colour != 255) {
			put_pixel8(corner_colour, left, top);
			put_pixel8(corner_colour, right, bottom);
		}
		if (top_right_corner != 255) {
			put_pixel8(top_right_corner, right, top);
		}
		if (bottom_left_corner != 255) {
			put_pixel8(bottom_left_corner, left, bottom);
		}
		if (top_right != 255) {
			fill_hline8(top_right, n, left + 1, top);
			draw_line8(top_right, right, top + 1, right, bottom - 1);
		}
		if (bottom_left != 255) {
			fill_hline8(bottom_left, n, left + 1, bottom);
			draw_line8(bottom_left, left, top + 1, left, bottom - 1);
		}
	}
	if (fill != 255) {
		fill8_rect(fill, w - 2 * depth_rings, h - 2 * depth_rings, x + depth_rings, y + depth_rings);
	}
}

// Reads segments until a zero word, which the data must end with. A segment has a six-byte header:
// length times two plus an encoded flag, then signed x and y offsets from the given position. The
// store callable receives either a run of source pixels or a pointer to one repeated colour, with
// the other pointer null.
template <typename Store> void Image_buffer8::paint_rle_with(int x, int y, const uint8_t* data, Store store) {
	const int64_t clip_right = static_cast<int64_t>(clip_x) + clip_w;
	const int64_t clip_bottom = static_cast<int64_t>(clip_y) + clip_h;
	for (;;) {
		const uint16_t word = read_u16(data);
		if (word == 0) {
			return;
		}
		const int n = word >> 1;
		const bool encoded = word & 1;
		const int64_t sx = static_cast<int64_t>(x) + read_s16(data + 2);
		const int64_t sy = static_cast<int64_t>(y) + read_s16(data + 4);
		data += 6;
		// A hidden segment is still parsed, because the next header is found by stepping over its
		// data.
		const bool hidden = sx >= clip_right || sy >= clip_bottom || sy < clip_y || sx + n < clip_x;
		if (!encoded) {
			if (!hidden) {
				const int64_t from = std::max<int64_t>(sx, clip_x);
				const int64_t to = std::min<int64_t>(sx + n, clip_right);
				if (from < to) {
					// The source moves on by what the clip cut off: for sx -2, n 6 and a clip
					// starting at 0, four pixels are read from data + 2.
					store(at(static_cast<int>(from), static_cast<int>(sy)), data + (from - sx), nullptr,
					      static_cast<size_t>(to - from));
				}
			}
			data += n;
			continue;
		}
		int64_t col = sx;
		for (int covered = 0; covered < n;) {
			// The low bit marks a repeated colour and the rest is the run length. A byte of 11
			// means one colour five times and takes 2 bytes in the stream; 10 means five separate
			// colours and takes 6.
			const int run = data[0] >> 1;
			const bool repeat = data[0] & 1;
			const uint8_t* colours = data + 1;
			data += repeat ? 2 : 1 + run;
			if (!hidden) {
				const int64_t from = std::max<int64_t>(col, clip_x);
				const int64_t to = std::min<int64_t>(col + run, clip_right);
				if (from < to) {
					uint8_t* dest = at(static_cast<int>(from), static_cast<int>(sy));
					if (repeat) {
						store(dest, nullptr, colours, static_cast<size_t>(to - from));
					} else {
						store(dest, colours + (from - col), nullptr, static_cast<size_t>(to - from));
					}
				}
			}
			// Both counters advance for clipped and hidden runs too; covered ends the segment and
			// col places the next run.
			col += run;
			covered += run;
		}
	}
}

void Image_buffer8::paint_rle(int x, int y, const uint8_t* data) {
	if (data == nullptr) {
		return;
	}
	paint_rle_with(x, y, data, [](uint8_t* dest, const uint8_t* copy, const uint8_t* fill, size_t count) {
		if (copy) {
			std::memcpy(dest, copy, count);
		} else {
			std::memset(dest, *fill, count);
		}
	});
}

void Image_buffer8::paint_rle_remapped(int x, int y, const uint8_t* data, const uint8_t* remap) {
	if (data == nullptr) {
		return;
	}
	// remap is indexed by pixel value and so needs 256 entries. A repeated colour is looked up
	// once for its whole run.
	paint_rle_with(x, y, data, [remap](uint8_t* dest, const uint8_t* copy, const uint8_t* fill, size_t count) {
		if (copy) {
			for (size_t i = 0; i < count; i++) {
				dest[i] = remap[copy[i]];
			}
		} else {
			std::memset(dest, remap[*fill], count);
		}
	});
}
