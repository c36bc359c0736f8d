#include "imagewin/xbr_scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

void xbr_convert_row(const uint8_t* indices, Xbr_pixel* out, int count) {
	const uint8_t(*palette)[4] = scaler_colour_state().scaler_palette;
	for (int i = 0; i < count; ++i) {
		const uint8_t* e = palette[indices[i]];
		out[i] = {e[0], e[1], e[2], 3 * e[0], 4 * e[1], 2 * e[2]};
	}
}

namespace {
[[gnu::always_inline]] inline bool alike(const Xbr_pixel& a, const Xbr_pixel& b) {
	return std::abs(a.red3 - b.red3) <= 18 && std::abs(a.green4 - b.green4) <= 32 && std::abs(a.blue2 - b.blue2) <= 8;
}
} // namespace

bool xbr_pixels_alike_1(const Xbr_pixel& a, const Xbr_pixel& b) {
	return alike(a, b);
}
bool xbr_pixels_alike_2(const Xbr_pixel& a, const Xbr_pixel& b) {
	return alike(a, b);
}
bool xbr_pixels_alike_3(const Xbr_pixel& a, const Xbr_pixel& b) {
	return alike(a, b);
}
bool xbr_pixels_alike_4(const Xbr_pixel& a, const Xbr_pixel& b) {
	return alike(a, b);
}

int xbr_distance(int r1, int g1, int b1, int r2, int g2, int b2) {
	return std::abs(r1 - r2) + std::abs(g1 - g2) + std::abs(b1 - b2);
}

int xbr_weighted_distance(const Xbr_pixel& a, const Xbr_pixel& b) {
	return std::abs(a.red3 - b.red3) + std::abs(a.green4 - b.green4) + std::abs(a.blue2 - b.blue2);
}

void xbr_blend_3_4(Xbr_colour& a, const Xbr_pixel& c) {
	a.red = (a.red + 3 * static_cast<uint32_t>(c.red)) >> 2;
	a.green = (a.green + 3 * static_cast<uint32_t>(c.green)) >> 2;
	a.blue = (a.blue + 3 * static_cast<uint32_t>(c.blue)) >> 2;
}

void xbr_blend_1_4(Xbr_colour& a, const Xbr_pixel& c) {
	a.red = (3 * a.red + static_cast<uint32_t>(c.red)) >> 2;
	a.green = (3 * a.green + static_cast<uint32_t>(c.green)) >> 2;
	a.blue = (3 * a.blue + static_cast<uint32_t>(c.blue)) >> 2;
}

namespace {
#define LNTF_XBR_INLINE [[gnu::always_inline]] inline

LNTF_XBR_INLINE int dist(const Xbr_pixel& a, const Xbr_pixel& b) {
	return xbr_weighted_distance(a, b);
}
LNTF_XBR_INLINE bool same(const Xbr_pixel& a, const Xbr_pixel& b) {
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// P moved (w, of) of the way to c: (of - w) parts P and w parts c, over
// `of`, rounding down.
template <uint32_t W, uint32_t Of> LNTF_XBR_INLINE void blend(Xbr_colour& p, const Xbr_pixel& c) {
	p.red = ((Of - W) * p.red + W * static_cast<uint32_t>(c.red)) / Of;
	p.green = ((Of - W) * p.green + W * static_cast<uint32_t>(c.green)) / Of;
	p.blue = ((Of - W) * p.blue + W * static_cast<uint32_t>(c.blue)) / Of;
}
LNTF_XBR_INLINE void copy(Xbr_colour& p, const Xbr_pixel& c) {
	p = {static_cast<uint32_t>(c.red), static_cast<uint32_t>(c.green), static_cast<uint32_t>(c.blue)};
}

// The 5 x 5 neighbourhood of E: the five rows (line offsets -2 .. 2) and the
// five columns (offsets -2 .. 2), edges already substituted.
struct Hood {
	const Xbr_pixel* row[5];
	int col[5];
	// The neighbour at (column, line) offsets from E after `turns` quarter
	// turns anticlockwise: (column, line) becomes (line, -column) each time.
	template <int Turns> LNTF_XBR_INLINE const Xbr_pixel& at(int dc, int dl) const {
		for (int t = 0; t < Turns; ++t) {
			const int c = dc;
			dc = dl;
			dl = -c;
		}
		return row[dl + 2][col[dc + 2]];
	}
};

// Pixel (column, line) of a block of side F after `Turns` quarter turns:
// (column, line) becomes (line, F - 1 - column) each time.
template <int F, int Turns> constexpr int turned_pixel(int column, int line) {
	for (int t = 0; t < Turns; ++t) {
		const int c = column;
		column = line;
		line = F - 1 - c;
	}
	return line * F + column;
}

// What the corner found, for the block rules of each factor.
enum class Corner { none, soft, neither, upper, lower, both };

// The rule of the bottom-right corner, turned `Turns` times; labels as in
// the neighbourhood chart, with E the centre and H, F its neighbours below
// and to the right before turning.
template <int Turns> LNTF_XBR_INLINE Corner corner(const Hood& n, const Xbr_pixel*& colour) {
	auto at = [&](int dc, int dl) -> const Xbr_pixel& { return n.at<Turns>(dc, dl); };
	const Xbr_pixel& E = at(0, 0);
	const Xbr_pixel& H = at(0, 1);
	const Xbr_pixel& F = at(1, 0);
	if (same(E, H) || same(E, F)) {
		return Corner::none;
	}
	const Xbr_pixel& A = at(-1, -1);
	const Xbr_pixel& B = at(0, -1);
	const Xbr_pixel& C = at(1, -1);
	const Xbr_pixel& D = at(-1, 0);
	const Xbr_pixel& G = at(-1, 1);
	const Xbr_pixel& I = at(1, 1);
	const Xbr_pixel& B1 = at(0, -2);
	const Xbr_pixel& C1 = at(1, -2);
	const Xbr_pixel& C4 = at(2, -1);
	const Xbr_pixel& F4 = at(2, 0);
	const Xbr_pixel& I4 = at(2, 1);
	const Xbr_pixel& G5 = at(-1, 2);
	const Xbr_pixel& H5 = at(0, 2);
	const Xbr_pixel& I5 = at(1, 2);
	const Xbr_pixel& D0 = at(-2, 0);
	const Xbr_pixel& G0 = at(-2, 1);
	const int e = dist(E, C) + dist(E, G) + dist(I, H5) + dist(I, F4) + 4 * dist(H, F);
	const int i = dist(H, D) + dist(H, I5) + dist(F, I4) + dist(F, B) + 4 * dist(E, I);
	if (!(e < i)) {
		return Corner::none;
	}
	colour = dist(E, H) < dist(E, F) ? &H : &F;
	const bool full = (((4 * dist(E, G) + dist(D, B) + dist(D, G0) + dist(H, F) + dist(H, G5) <
	                     4 * dist(D, H) + dist(E, A) + dist(E, I) + dist(G, D0) + dist(G, H5)) ||
	                    alike(E, D) || alike(E, H)) &&
	                   ((4 * dist(E, C) + dist(B, D) + dist(B, C1) + dist(F, H) + dist(F, C4) <
	                     4 * dist(F, B) + dist(E, I) + dist(E, A) + dist(C, F4) + dist(C, B1)) ||
	                    alike(E, B) || alike(E, F)) &&
	                   (!(alike(G, H) && alike(H, I) && alike(I, F) && alike(F, C)) || alike(E, I))) ||
	                  (alike(D, H) && alike(H, F) && alike(A, E) && alike(E, C) && !alike(H, E)) ||
	                  (alike(H, F) && alike(F, B) && alike(G, E) && alike(E, A) && !alike(F, E)) ||
	                  xbr_beyond_3_6(i, e);
	if (!full) {
		return Corner::soft;
	}
	const int ke = xbr_distance(F.red3, F.green4, F.blue2, G.red3, G.green4, G.blue2);
	const int ki = xbr_distance(H.red3, H.green4, H.blue2, C.red3, C.green4, C.blue2);
	const bool upper = !same(E, C) && !same(B, C) && xbr_at_least_2_2(ke, ki);
	const bool lower = !same(E, G) && !same(D, G) && xbr_at_least_2_2(ki, ke);
	return upper ? (lower ? Corner::both : Corner::upper) : (lower ? Corner::lower : Corner::neither);
}

// The block rules of each factor at the bottom-right corner, pixel numbers
// given there and turned with the corner.
template <int F> struct Block_rules;

template <> struct Block_rules<2> {
	template <int T> LNTF_XBR_INLINE static void apply(Corner k, const Xbr_pixel& c, Xbr_colour* o) {
		Xbr_colour& p3 = o[turned_pixel<2, T>(1, 1)];
		Xbr_colour& p2 = o[turned_pixel<2, T>(0, 1)];
		Xbr_colour& p1 = o[turned_pixel<2, T>(1, 0)];
		switch (k) {
		case Corner::none:
			break;
		case Corner::soft:
			blend<21, 100>(p3, c);
			break;
		case Corner::neither:
			blend<1, 2>(p3, c);
			break;
		case Corner::upper:
			xbr_blend_3_4(p3, c);
			xbr_blend_1_4(p1, c);
			break;
		case Corner::lower:
			xbr_blend_3_4(p3, c);
			xbr_blend_1_4(p2, c);
			break;
		case Corner::both:
			blend<5, 6>(p3, c);
			xbr_blend_1_4(p2, c);
			xbr_blend_1_4(p1, c);
			break;
		}
	}
};

template <> struct Block_rules<3> {
	template <int T> LNTF_XBR_INLINE static void apply(Corner k, const Xbr_pixel& c, Xbr_colour* o) {
		Xbr_colour& p8 = o[turned_pixel<3, T>(2, 2)];
		Xbr_colour& p7 = o[turned_pixel<3, T>(1, 2)];
		Xbr_colour& p6 = o[turned_pixel<3, T>(0, 2)];
		Xbr_colour& p5 = o[turned_pixel<3, T>(2, 1)];
		Xbr_colour& p2 = o[turned_pixel<3, T>(2, 0)];
		switch (k) {
		case Corner::none:
			break;
		case Corner::soft:
			blend<45, 100>(p8, c);
			break;
		case Corner::neither:
			blend<7, 8>(p8, c);
			blend<1, 8>(p5, c);
			blend<1, 8>(p7, c);
			break;
		case Corner::upper:
			xbr_blend_3_4(p5, c);
			xbr_blend_1_4(p7, c);
			xbr_blend_1_4(p2, c);
			copy(p8, c);
			break;
		case Corner::lower:
			xbr_blend_3_4(p7, c);
			xbr_blend_1_4(p5, c);
			xbr_blend_1_4(p6, c);
			copy(p8, c);
			break;
		case Corner::both:
			xbr_blend_3_4(p5, c);
			xbr_blend_3_4(p7, c);
			xbr_blend_1_4(p2, c);
			xbr_blend_1_4(p6, c);
			copy(p8, c);
			break;
		}
	}
};

template <> struct Block_rules<4> {
	template <int T> LNTF_XBR_INLINE static void apply(Corner k, const Xbr_pixel& c, Xbr_colour* o) {
		Xbr_colour& p15 = o[turned_pixel<4, T>(3, 3)];
		Xbr_colour& p14 = o[turned_pixel<4, T>(2, 3)];
		Xbr_colour& p13 = o[turned_pixel<4, T>(1, 3)];
		Xbr_colour& p12 = o[turned_pixel<4, T>(0, 3)];
		Xbr_colour& p11 = o[turned_pixel<4, T>(3, 2)];
		Xbr_colour& p10 = o[turned_pixel<4, T>(2, 2)];
		Xbr_colour& p7 = o[turned_pixel<4, T>(3, 1)];
		Xbr_colour& p3 = o[turned_pixel<4, T>(3, 0)];
		switch (k) {
		case Corner::none:
			break;
		case Corner::soft:
			blend<68, 100>(p15, c);
			blend<9, 100>(p14, c);
			blend<9, 100>(p11, c);
			break;
		case Corner::neither:
			blend<1, 2>(p11, c);
			blend<1, 2>(p14, c);
			copy(p15, c);
			break;
		case Corner::upper:
			xbr_blend_3_4(p14, c);
			xbr_blend_3_4(p7, c);
			xbr_blend_1_4(p10, c);
			xbr_blend_1_4(p3, c);
			copy(p11, c);
			copy(p15, c);
			break;
		case Corner::lower:
			xbr_blend_3_4(p11, c);
			xbr_blend_3_4(p13, c);
			xbr_blend_1_4(p10, c);
			xbr_blend_1_4(p12, c);
			copy(p14, c);
			copy(p15, c);
			break;
		case Corner::both:
			xbr_blend_3_4(p13, c);
			xbr_blend_3_4(p7, c);
			xbr_blend_1_4(p12, c);
			xbr_blend_1_4(p3, c);
			blend<1, 3>(p10, c);
			copy(p11, c);
			copy(p14, c);
			copy(p15, c);
			break;
		}
	}
};

template <int F, int T> LNTF_XBR_INLINE void treat_corner(const Hood& n, Xbr_colour* out) {
	const Xbr_pixel* colour = nullptr;
	const Corner k = corner<T>(n, colour);
	if (k != Corner::none) {
		Block_rules<F>::template apply<T>(k, *colour, out);
	}
}

// The five converted rows of one kernel. They grow by whole new sets, so a
// failed allocation leaves the old set and its capacity as they were.
struct Xbr_rows {
	std::vector<Xbr_pixel> row[5];
	int capacity = 0;
	void reserve(int pitch) {
		if (pitch <= capacity) {
			return;
		}
		std::vector<Xbr_pixel> grown[5];
		for (auto& g : grown) {
			g.resize(static_cast<size_t>(pitch));
		}
		for (int k = 0; k < 5; ++k) {
			row[k].swap(grown[k]);
		}
		capacity = pitch;
	}
};

template <int F, Scaler_dest_kind Kind> Xbr_rows& rows_of() {
	static Xbr_rows rows;
	return rows;
}

// The frame every xBR kernel shares: the checks, the row ring with its
// substitutions at the surface's edges, the block rules at the four
// corners in their order, and the packing.
template <int F, Scaler_dest_kind Kind, typename Pack>
void run(const Pack& pack, Xbr_rows& rows, const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit,
         typename Pack::Pixel* dst, int dst_pitch) {
	using P = typename Pack::Pixel;
	if (!src || !dst || src_pitch <= 0 || dst_pitch <= 0 || w <= 0 || h <= 0 || src_limit <= 0) {
		return;
	}
	rows.reserve(src_pitch);
	const int first = std::max(x, 2) - 2;
	const int end = x + w + 1 < src_pitch ? x + w + 2 : src_pitch;
	const int count = end - first;
	auto convert = [&](int r, Xbr_pixel* into) {
		xbr_convert_row(src + static_cast<ptrdiff_t>(r) * src_pitch + first, into + first, count);
	};
	// ring[0] two above .. ring[2] the current row .. ring[4] two below.
	Xbr_pixel* ring[5];
	for (int k = 0; k < 5; ++k) {
		ring[k] = rows.row[k].data();
	}
	convert(y, ring[2]);
	if (y > 0) {
		convert(y - 1, ring[1]);
		if (y != 1) {
			convert(y - 2, ring[0]);
		}
	}
	if (y + 1 < src_limit) {
		convert(y + 1, ring[3]);
	}
	Xbr_colour out[F * F];
	for (int r = y; r < y + h; ++r) {
		if (r > y && r >= src_limit) {
			// A row of the band below that the rectangle takes in.
			convert(r, ring[2]);
		}
		Hood n;
		n.row[2] = ring[2];
		n.row[1] = r >= 1 ? ring[1] : ring[2];
		n.row[0] = r >= 2 ? ring[0] : n.row[1];
		if (r + 2 < src_limit) {
			convert(r + 2, ring[4]);
			n.row[3] = ring[3];
			n.row[4] = ring[4];
		} else if (r + 2 == src_limit) {
			n.row[3] = n.row[4] = ring[3];
		} else {
			n.row[3] = n.row[4] = ring[2];
		}
		P* block = dst + static_cast<ptrdiff_t>(F) * r * dst_pitch + static_cast<ptrdiff_t>(F) * x;
		for (int c = x; c < x + w; ++c, block += F) {
			n.col[2] = c;
			n.col[1] = c >= 1 ? c - 1 : c;
			n.col[0] = c >= 2 ? c - 2 : n.col[1];
			n.col[3] = c + 1 < src_pitch ? c + 1 : c;
			n.col[4] = c + 2 < src_pitch ? c + 2 : n.col[3];
			const Xbr_pixel& e = n.row[2][c];
			for (Xbr_colour& o : out) {
				copy(o, e);
			}
			treat_corner<F, 0>(n, out);
			treat_corner<F, 1>(n, out);
			treat_corner<F, 2>(n, out);
			treat_corner<F, 3>(n, out);
			for (int line = 0; line < F; ++line) {
				P* d = block + static_cast<ptrdiff_t>(line) * dst_pitch;
				for (int k = 0; k < F; ++k) {
					const Xbr_colour& o = out[line * F + k];
					d[k] = pack(o.red, o.green, o.blue);
				}
			}
		}
		Xbr_pixel* spare = ring[0];
		ring[0] = ring[1];
		ring[1] = ring[2];
		ring[2] = ring[3];
		ring[3] = ring[4];
		ring[4] = spare;
	}
}

template <int F, Scaler_dest_kind Kind, typename P>
void kernel(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, P* dst, int dst_pitch) {
	with_packer(Kind, scaler_colour_state().scaler_dest_format, [&](const auto& pack) {
		using Pack = std::decay_t<decltype(pack)>;
		if constexpr (std::is_same_v<typename Pack::Pixel, P>) {
			run<F, Kind>(pack, rows_of<F, Kind>(), src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
		}
	});
}
} // namespace

template <Scaler_dest_kind Kind>
void xbr_scale_2x(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit,
                  typename std::conditional_t<Kind == Scaler_dest_kind::bits32, uint32_t, uint16_t>* dst,
                  int dst_pitch) {
	kernel<2, Kind>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
template void xbr_scale_2x<Scaler_dest_kind::rgb565>(const uint8_t*, int, int, int, int, int, int, uint16_t*, int);
template void xbr_scale_2x<Scaler_dest_kind::rgb555>(const uint8_t*, int, int, int, int, int, int, uint16_t*, int);
template void xbr_scale_2x<Scaler_dest_kind::other16>(const uint8_t*, int, int, int, int, int, int, uint16_t*, int);
template void xbr_scale_2x<Scaler_dest_kind::bits32>(const uint8_t*, int, int, int, int, int, int, uint32_t*, int);

void xbr_scale_3x_565(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch) {
	kernel<3, Scaler_dest_kind::rgb565>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
void xbr_scale_3x_555(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch) {
	kernel<3, Scaler_dest_kind::rgb555>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
void xbr_scale_3x_16(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                     int dst_pitch) {
	kernel<3, Scaler_dest_kind::other16>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
void xbr_scale_3x_32(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint32_t* dst,
                     int dst_pitch) {
	kernel<3, Scaler_dest_kind::bits32>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
void xbr_scale_4x_565(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch) {
	kernel<4, Scaler_dest_kind::rgb565>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
void xbr_scale_4x_555(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch) {
	kernel<4, Scaler_dest_kind::rgb555>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
void xbr_scale_4x_16(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                     int dst_pitch) {
	kernel<4, Scaler_dest_kind::other16>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}
void xbr_scale_4x_32(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint32_t* dst,
                     int dst_pitch) {
	kernel<4, Scaler_dest_kind::bits32>(src, x, y, w, h, src_pitch, src_limit, dst, dst_pitch);
}

namespace {
template <int F> Xbr_rows* rows_for(Scaler_dest_kind kind) {
	switch (kind) {
	case Scaler_dest_kind::rgb565:
		return &rows_of<F, Scaler_dest_kind::rgb565>();
	case Scaler_dest_kind::rgb555:
		return &rows_of<F, Scaler_dest_kind::rgb555>();
	case Scaler_dest_kind::other16:
		return &rows_of<F, Scaler_dest_kind::other16>();
	case Scaler_dest_kind::bits32:
		return &rows_of<F, Scaler_dest_kind::bits32>();
	case Scaler_dest_kind::other_depth:
		break;
	}
	return nullptr;
}
} // namespace

Xbr_buffers_view xbr_buffers(int factor, Scaler_dest_kind kind) {
	Xbr_rows* rows = factor == 2   ? rows_for<2>(kind)
	                 : factor == 3 ? rows_for<3>(kind)
	                 : factor == 4 ? rows_for<4>(kind)
	                               : nullptr;
	Xbr_buffers_view v{};
	if (rows) {
		v.capacity = rows->capacity;
		for (int k = 0; k < 5; ++k) {
			v.data[k] = rows->row[k].data();
		}
	}
	return v;
}
