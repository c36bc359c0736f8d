#include "imagewin/scale2x_scaler.h"

#include "imagewin/image_window.h"

#include <type_traits>

namespace {
// The rows from the picture's last row on are their own lower neighbours;
// a rectangle from the surface's first column still reaches the first
// guard row, which lies just past the row's end in memory.
bool has_row_below(const Scaler_source& s, int x, int r) {
	const int limit = s.height + 4;
	return r + 1 < limit || (x == -4 && r + 1 == limit);
}

// One row: `cur` holds the row's w pixels; `left` and `right` are the
// neighbours of its first and last pixel.
template <typename T>
void scale_row(const T* above, const T* cur, const T* below, int w, T left, T right, T* out0, T* out1) {
	auto one = [&](int i, T D, T F) {
		const T E = cur[i];
		const T B = above[i];
		const T H = below[i];
		// Selects rather than branches: on busy pictures the tests go either way.
		const bool edge = (B != H) & (D != F);
		const T e0 = edge & (D == B) ? D : E;
		const T e1 = edge & (B == F) ? F : E;
		const T e2 = edge & (D == H) ? D : E;
		const T e3 = edge & (H == F) ? F : E;
		out0[2 * i] = e0;
		out0[2 * i + 1] = e1;
		out1[2 * i] = e2;
		out1[2 * i + 1] = e3;
	};
	if (w == 1) {
		one(0, left, right);
		return;
	}
	one(0, left, cur[1]);
	for (int i = 1; i < w - 1; ++i) {
		one(i, cur[i - 1], cur[i + 1]);
	}
	one(w - 1, cur[w - 2], right);
}

template <typename T, typename Lut>
void scale_packed(const Lut& lut, Scaler_lines<T, 3>& lines, const Scaler_source& s, int x, int y, int w, int h,
                  const Scaler_target& t) {
	if (s.height + 4 <= 0 || !clamp_scaler_rect(s, t, 2, x, y, w, h)) {
		return;
	}
	const int L = s.line_width;
	if (L > lines.capacity) {
		// Room for the row and a neighbour on either side.
		lines.make(L, 2);
	}
	const int c0 = x + 4;
	const bool has_left = c0 > 0;
	const bool has_right = c0 + w < L;
	// A line's entry 0 is the left neighbour, entries 1 .. w the row, entry
	// w + 1 the right neighbour (the end pixels themselves at the surface's edges).
	auto convert = [&](T* line, int r) {
		const uint8_t* in = s.row(r) + c0;
		T* p = line + 1;
		for (int i = 0; i < w; ++i) {
			p[i] = lut[in[i]];
		}
		line[0] = has_left ? lut[in[-1]] : p[0];
		line[w + 1] = has_right ? lut[in[w]] : p[w - 1];
	};
	T* buf[3] = {lines.line[0].get(), lines.line[1].get(), lines.line[2].get()};
	auto spare = [&](const T* a, const T* b) {
		for (T* l : buf) {
			if (l != a && l != b) {
				return l;
			}
		}
		return buf[0];
	};
	const int r0 = y + 4;
	const int r1 = r0 + h;
	T* cur = buf[0];
	convert(cur, r0);
	T* above = cur;
	if (r0 > 0) {
		above = buf[1];
		convert(above, r0 - 1);
	}
	T* below = cur;
	if (has_row_below(s, x, r0)) {
		below = buf[2];
		convert(below, r0 + 1);
	}
	for (int r = r0;; ++r) {
		T* out0 = t.row<T>(2 * r) + 2 * c0;
		T* out1 = t.row<T>(2 * r + 1) + 2 * c0;
		scale_row<T>(above + 1, cur + 1, below + 1, w, cur[0], cur[w + 1], out0, out1);
		if (r + 1 == r1) {
			break;
		}
		T* next = below;
		if (next == cur) {
			next = spare(cur, nullptr);
			convert(next, r + 1);
		}
		above = cur;
		cur = next;
		below = cur;
		if (has_row_below(s, x, r + 1)) {
			below = spare(above, cur);
			convert(below, r + 2);
		}
	}
}

template <typename Pack> struct Packed_lut {
	typename Pack::Pixel table[256];
	Packed_lut(const Scaler_colour_state& colours, const Pack& pack) {
		for (int i = 0; i < 256; ++i) {
			const uint8_t* c = colours.scaler_palette[i];
			table[i] = pack(c[0], c[1], c[2]);
		}
	}
	typename Pack::Pixel operator[](uint8_t i) const { return table[i]; }
};
} // namespace

void scale2x_indices(const Scaler_source& s, int x, int y, int w, int h, const Scaler_target& t) {
	if (s.height + 4 <= 0 || !clamp_scaler_rect(s, t, 2, x, y, w, h)) {
		return;
	}
	const int L = s.line_width;
	const int c0 = x + 4;
	for (int r = y + 4; r < y + 4 + h; ++r) {
		const uint8_t* cur = s.row(r) + c0;
		const uint8_t* above = r > 0 ? cur - L : cur;
		const uint8_t* below = has_row_below(s, x, r) ? cur + L : cur;
		const uint8_t left = c0 > 0 ? cur[-1] : cur[0];
		const uint8_t right = c0 + w < L ? cur[w] : cur[w - 1];
		scale_row<uint8_t>(above, cur, below, w, left, right, t.row<uint8_t>(2 * r) + 2 * c0,
		                   t.row<uint8_t>(2 * r + 1) + 2 * c0);
	}
}

void scale2x_packed(Scaler_dest_kind kind, const Scaler_colour_state& colours, Scale2x_lines16& lines,
                    const Scaler_source& s, int x, int y, int w, int h, const Scaler_target& t) {
	if (kind == Scaler_dest_kind::bits32 || kind == Scaler_dest_kind::other_depth) {
		return;
	}
	with_packer(kind, colours.scaler_dest_format, [&](const auto& pack) {
		using Pack = std::decay_t<decltype(pack)>;
		if constexpr (sizeof(typename Pack::Pixel) == 2) {
			scale_packed(Packed_lut<Pack>(colours, pack), lines, s, x, y, w, h, t);
		}
	});
}

void scale2x_packed(const Scaler_colour_state& colours, Scale2x_lines32& lines, const Scaler_source& s, int x, int y,
                    int w, int h, const Scaler_target& t) {
	// Any packer serves the 32-bit table; the fields one is exact for all.
	scale_packed(Packed_lut<Pack_32>(colours, Pack_32(colours.scaler_dest_format)), lines, s, x, y, w, h, t);
}

namespace {
Scale2x_lines16 lines_565, lines_555, lines_16;
Scale2x_lines32 lines_32;

// The 16-bit kinds pass their lines, the 32-bit kind its own, the 8-bit kind none.
void scale2x_entry(Image_window& win, Scaler_dest_kind kind, Scale2x_lines16* lines16, int x, int y, int w, int h) {
	Scaler_call call;
	if (!win.enter_fixed_scale(kind, call)) {
		return;
	}
	if (kind == Scaler_dest_kind::bits32) {
		scale2x_packed(scaler_colour_state(), lines_32, call.source, x, y, w, h, call.target);
	} else if (lines16) {
		scale2x_packed(kind, scaler_colour_state(), *lines16, call.source, x, y, w, h, call.target);
	} else {
		scale2x_indices(call.source, x, y, w, h, call.target);
	}
}
} // namespace

void Image_window::scale_scale2x_565(int x, int y, int w, int h) {
	scale2x_entry(*this, Scaler_dest_kind::rgb565, &lines_565, x, y, w, h);
}
void Image_window::scale_scale2x_555(int x, int y, int w, int h) {
	scale2x_entry(*this, Scaler_dest_kind::rgb555, &lines_555, x, y, w, h);
}
void Image_window::scale_scale2x_16(int x, int y, int w, int h) {
	scale2x_entry(*this, Scaler_dest_kind::other16, &lines_16, x, y, w, h);
}
void Image_window::scale_scale2x_32(int x, int y, int w, int h) {
	scale2x_entry(*this, Scaler_dest_kind::bits32, nullptr, x, y, w, h);
}
void Image_window::scale_scale2x_8(int x, int y, int w, int h) {
	scale2x_entry(*this, Scaler_dest_kind::other_depth, nullptr, x, y, w, h);
}
