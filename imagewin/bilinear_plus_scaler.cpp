/*
 * Doubles 8-bit palette pixels in both directions, blending each with its right and lower
 * neighbours. The window's entry points choose a target kind and its line buffers, get source and
 * target from enter_fixed_scale, and hand them to bilinear_plus_scale, which picks a packer and
 * runs the row loop. That loop trims the rectangle, expands the palette into triples and writes
 * two target rows per picture row. The line buffers outlast a call, so two calls of one kind must
 * not overlap.
 */
#include "imagewin/bilinear_plus_scaler.h"

#include "imagewin/image_window.h"

#include <algorithm>

namespace {
template <typename Pack>
void bilinear_plus_rows(const Pack& pack, const Scaler_colour_state& colours, Bilinear_plus_lines& lines,
                        const Scaler_source& s, int x, int y, int w, int h, const Scaler_target& t) {
	using P = typename Pack::Pixel;
	const int L = s.line_width;
	if (!s.pixels || !t.pixels || L <= 0 || t.row_pixels <= 0 || s.height + 4 <= 0 || w <= 0 || h <= 0) {
		return;
	}
	// Picture columns cs .. ce - 1 and rows rs .. re - 1, in 64 bits so that
	// no rectangle overflows.
	const int64_t cs = x >= 1 ? int64_t{x} - 1 : 0;
	const int64_t rs = y >= 1 ? int64_t{y} - 1 : 0;
	int64_t ce = std::min<int64_t>(int64_t{x} + w + 1, s.width);
	int64_t re = std::min<int64_t>(int64_t{y} + h + 1, s.height);
	// Blocks are written up to surface column ce + 3 and row re + 3; the
	// lower neighbours come from row re + 4.
	ce = std::min<int64_t>({ce, int64_t{t.row_pixels} / 2 - 4, int64_t{L} - 4});
	re = std::min<int64_t>({re, int64_t{t.rows} / 2 - 4, int64_t{s.rows()} - 5});
	const int n = static_cast<int>(ce - cs);
	const int m = static_cast<int>(re - rs);
	if (ce <= cs || re <= rs) {
		return;
	}
	// Must come before cur and below take their pointers. A line holds n + 1 entries and n is at
	// most L - c0, so L + 1 is enough.
	if (L >= lines.capacity) {
		lines.make(L + 1, 0);
	}
	Scaler_triple tri[256];
	Scaler_colour::build_triples(colours, tri);
	const int c0 = static_cast<int>(cs) + 4;
	const int r0 = static_cast<int>(rs) + 4;
	// Entries 0 .. n: the row's pixels from column c0 on; past the line's end
	// the last one repeats.
	auto fill = [&](Scaler_triple* line, int r) {
		const uint8_t* in = s.row(r);
		// ce is at most L - 4, so inside is at least n: line[k - 1] exists and at most one entry
		// is a repeat.
		const int inside = std::min(n + 1, L - c0);
		for (int k = 0; k < inside; ++k) {
			line[k] = tri[in[c0 + k]];
		}
		for (int k = inside; k <= n; ++k) {
			line[k] = line[k - 1];
		}
	};
	Scaler_triple* cur = lines.line[0].get();
	Scaler_triple* below = lines.line[1].get();
	fill(cur, r0);
	for (int row = 0; row < m; ++row) {
		const int r = r0 + row;
		fill(below, r + 1);
		P* out0 = t.row<P>(2 * r) + 2 * c0;
		P* out1 = t.row<P>(2 * r + 1) + 2 * c0;
		for (int k = 0; k < n; ++k) {
			// For a component with e = 100, right = 60, down = 20 and diagonal = 40, the block is
			// 72, 80 above 60, 55.
			const Scaler_triple e = cur[k];
			const Scaler_triple right = cur[k + 1];
			const Scaler_triple down = below[k];
			const Scaler_triple diagonal = below[k + 1];
			// Unmasked sums: the packers read only the low 8 bits of each lane.
			out0[2 * k] = pack((10 * e + 2 * right + 2 * down) >> 4);
			out0[2 * k + 1] = pack((e + right) >> 1);
			out1[2 * k] = pack((e + down) >> 1);
			out1[2 * k + 1] = pack((e + right + down + diagonal) >> 2);
		}
		std::swap(cur, below);
	}
}
} // namespace

void bilinear_plus_scale(Scaler_dest_kind kind, const Scaler_colour_state& colours, Bilinear_plus_lines& lines,
                         const Scaler_source& s, int x, int y, int w, int h, const Scaler_target& t) {
	with_packer(kind, colours.scaler_dest_format,
	            [&](const auto& pack) { bilinear_plus_rows(pack, colours, lines, s, x, y, w, h, t); });
}

namespace {
Bilinear_plus_lines lines_565, lines_555, lines_16, lines_32;

void bilinear_plus_entry(Image_window& win, Scaler_dest_kind kind, Bilinear_plus_lines& lines, int x, int y, int w,
                         int h) {
	Scaler_call call;
	if (win.enter_fixed_scale(kind, call)) {
		bilinear_plus_scale(kind, scaler_colour_state(), lines, call.source, x, y, w, h, call.target);
	}
}
} // namespace

void Image_window::scale_bilinear_plus_565(int x, int y, int w, int h) {
	bilinear_plus_entry(*this, Scaler_dest_kind::rgb565, lines_565, x, y, w, h);
}
void Image_window::scale_bilinear_plus_555(int x, int y, int w, int h) {
	bilinear_plus_entry(*this, Scaler_dest_kind::rgb555, lines_555, x, y, w, h);
}
void Image_window::scale_bilinear_plus_16(int x, int y, int w, int h) {
	bilinear_plus_entry(*this, Scaler_dest_kind::other16, lines_16, x, y, w, h);
}
void Image_window::scale_bilinear_plus_32(int x, int y, int w, int h) {
	bilinear_plus_entry(*this, Scaler_dest_kind::bits32, lines_32, x, y, w, h);
}
