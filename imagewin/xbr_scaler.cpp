#include "imagewin/xbr_scaler.h"

#include <algorithm>
#include <bit>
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

// Sanitizer and fuzz builds leave the inlining to the compiler: instrumented,
// the forced inlining of every rule into the row loops took over an hour to
// compile. The same code, checked the same way.
#if defined(LNTF_XBR_NO_FORCE_INLINE)
#define LNTF_XBR_INLINE inline
#define LNTF_XBR_INLINE_LAMBDA
#else
#define LNTF_XBR_INLINE [[gnu::always_inline]] inline
#define LNTF_XBR_INLINE_LAMBDA __attribute__((always_inline))
#endif

namespace {
LNTF_XBR_INLINE bool alike(const Xbr_pixel& a, const Xbr_pixel& b) {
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

// An offset (column, line) from E.
struct Off {
	int dc, dl;
};

// `o` after `Turns` quarter turns anticlockwise: (column, line) becomes
// (line, -column) each time.
template <int Turns> constexpr Off turned(Off o) {
	for (int t = 0; t < Turns; ++t) {
		o = {o.dl, -o.dc};
	}
	return o;
}

// The 5 x 5 neighbourhood of E at column `c`: the five rows (line offsets
// -2 .. 2) and the five columns (offsets -2 .. 2), edges already
// substituted. Every rule compares many diagonal pairs, and each such pair
// is a pair of neighbouring pixels of two adjacent rows, the same pair for
// up to four pixels and eight corners; `down[k]` and `up[k]` hold them once
// for rows k and k + 1, by the column of the pair's left pixel.
struct Hood_rows {
	const Xbr_pixel* row[5];
	// down[k][j]: pixel j of row k against pixel j + 1 of row k + 1.
	const int32_t* down[4];
	// up[k][j]: pixel j + 1 of row k against pixel j of row k + 1.
	const int32_t* up[4];
	// Each corner weighs the two diagonals of the square of four pixels
	// it lies in: the sum of the pair of that square's diagonal and its four
	// neighbours of the same slant, the middle counted four times. A square
	// serves a corner of each of its pixels. up_sum[0][j] is the square of
	// pixels j, j + 1 of rows 1 and 2 in the `up` slant, up_sum[1][j] that
	// of rows 2 and 3; likewise down_sum.
	const int32_t* up_sum[2];
	const int32_t* down_sum[2];
};

// `Inner`: E lies two or more pixels from both ends of the line, so no
// column is substituted and `col` goes unused.
template <bool Inner> struct Hood : Hood_rows {
	int col[5];
	int c;
	template <Off P> LNTF_XBR_INLINE const Xbr_pixel& at() const {
		if constexpr (Inner) {
			return row[P.dl + 2][c + P.dc];
		} else {
			return row[P.dl + 2][col[P.dc + 2]];
		}
	}
	template <Off P, Off Q> LNTF_XBR_INLINE int dist() const {
		if constexpr ((P.dc - Q.dc == 1 || Q.dc - P.dc == 1) && (P.dl - Q.dl == 1 || Q.dl - P.dl == 1)) {
			constexpr Off top = P.dl < Q.dl ? P : Q;
			constexpr Off bottom = P.dl < Q.dl ? Q : P;
			if constexpr (top.dc < bottom.dc) {
				return down[top.dl + 2][c + top.dc];
			} else {
				return up[top.dl + 2][c + bottom.dc];
			}
		} else {
			return xbr_weighted_distance(at<P>(), at<Q>());
		}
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
template <int Turns, typename Neighbourhood>
LNTF_XBR_INLINE Corner corner(const Neighbourhood& n, const Xbr_pixel*& colour) {
	static constexpr Off E = turned<Turns>({0, 0}), H = turned<Turns>({0, 1}), F = turned<Turns>({1, 0}),
	                     A = turned<Turns>({-1, -1}), B = turned<Turns>({0, -1}), C = turned<Turns>({1, -1}),
	                     D = turned<Turns>({-1, 0}), G = turned<Turns>({-1, 1}), I = turned<Turns>({1, 1}),
	                     B1 = turned<Turns>({0, -2}), C1 = turned<Turns>({1, -2}), C4 = turned<Turns>({2, -1}),
	                     F4 = turned<Turns>({2, 0}), G5 = turned<Turns>({-1, 2}), H5 = turned<Turns>({0, 2}),
	                     D0 = turned<Turns>({-2, 0}), G0 = turned<Turns>({-2, 1});
#define LNTF_XBR_D(p, q) n.template dist<p, q>()
#define LNTF_XBR_ALIKE(p, q) alike(n.template at<p>(), n.template at<q>())
	const Xbr_pixel& e_px = n.template at<E>();
	const Xbr_pixel& h_px = n.template at<H>();
	const Xbr_pixel& f_px = n.template at<F>();
	// e = d(E, C) + d(E, G) + d(I, H5) + d(I, F4) + 4 d(H, F), across the
	// edge; i = d(H, D) + d(H, I5) + d(F, I4) + d(F, B) + 4 d(E, I), along
	// it. Both are square sums: the square of E, F, H and I, whose slant
	// through H and F is `up` when unturned and `down` after a quarter turn.
	constexpr int square_row = Turns == 0 || Turns == 3 ? 1 : 0;
	constexpr int square_column = Turns <= 1 ? 0 : -1;
	const int32_t* const across = Turns % 2 == 0 ? n.up_sum[square_row] : n.down_sum[square_row];
	const int32_t* const along = Turns % 2 == 0 ? n.down_sum[square_row] : n.up_sum[square_row];
	const int e = across[n.c + square_column];
	const int i = along[n.c + square_column];
	if (!(e < i)) {
		return Corner::none;
	}
	if (same(e_px, h_px) || same(e_px, f_px)) {
		return Corner::none;
	}
	colour = LNTF_XBR_D(E, H) < LNTF_XBR_D(E, F) ? &h_px : &f_px;
	const bool full =
	    (((4 * LNTF_XBR_D(E, G) + LNTF_XBR_D(D, B) + LNTF_XBR_D(D, G0) + LNTF_XBR_D(H, F) + LNTF_XBR_D(H, G5) <
	       4 * LNTF_XBR_D(D, H) + LNTF_XBR_D(E, A) + LNTF_XBR_D(E, I) + LNTF_XBR_D(G, D0) + LNTF_XBR_D(G, H5)) ||
	      LNTF_XBR_ALIKE(E, D) || LNTF_XBR_ALIKE(E, H)) &&
	     ((4 * LNTF_XBR_D(E, C) + LNTF_XBR_D(B, D) + LNTF_XBR_D(B, C1) + LNTF_XBR_D(F, H) + LNTF_XBR_D(F, C4) <
	       4 * LNTF_XBR_D(F, B) + LNTF_XBR_D(E, I) + LNTF_XBR_D(E, A) + LNTF_XBR_D(C, F4) + LNTF_XBR_D(C, B1)) ||
	      LNTF_XBR_ALIKE(E, B) || LNTF_XBR_ALIKE(E, F)) &&
	     (!(LNTF_XBR_ALIKE(G, H) && LNTF_XBR_ALIKE(H, I) && LNTF_XBR_ALIKE(I, F) && LNTF_XBR_ALIKE(F, C)) ||
	      LNTF_XBR_ALIKE(E, I))) ||
	    (LNTF_XBR_ALIKE(D, H) && LNTF_XBR_ALIKE(H, F) && LNTF_XBR_ALIKE(A, E) && LNTF_XBR_ALIKE(E, C) &&
	     !LNTF_XBR_ALIKE(H, E)) ||
	    (LNTF_XBR_ALIKE(H, F) && LNTF_XBR_ALIKE(F, B) && LNTF_XBR_ALIKE(G, E) && LNTF_XBR_ALIKE(E, A) &&
	     !LNTF_XBR_ALIKE(F, E)) ||
	    xbr_beyond_3_6(i, e);
#undef LNTF_XBR_ALIKE
#undef LNTF_XBR_D
	if (!full) {
		return Corner::soft;
	}
	const Xbr_pixel& g_px = n.template at<G>();
	const Xbr_pixel& c_px = n.template at<C>();
	const int ke = xbr_distance(f_px.red3, f_px.green4, f_px.blue2, g_px.red3, g_px.green4, g_px.blue2);
	const int ki = xbr_distance(h_px.red3, h_px.green4, h_px.blue2, c_px.red3, c_px.green4, c_px.blue2);
	const bool upper = !same(e_px, c_px) && !same(n.template at<B>(), c_px) && xbr_at_least_2_2(ke, ki);
	const bool lower = !same(e_px, g_px) && !same(n.template at<D>(), g_px) && xbr_at_least_2_2(ki, ke);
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

template <int F, int T> LNTF_XBR_INLINE void treat_corner(Corner k, const Xbr_pixel* colour, Xbr_colour* out) {
	if (k != Corner::none) {
		Block_rules<F>::template apply<T>(k, *colour, out);
	}
}

// The pixels of a block that the rule of each kind at corner T (turns)
// changes, one bit per pixel: found by running the rules once from black
// towards white, where every blend they use moves a pixel.
template <int F> struct Touched {
	uint32_t mask[4][6] = {};
	Touched() {
		const Xbr_pixel white{255, 255, 255, 3 * 255, 4 * 255, 2 * 255};
		for (int kind = 1; kind < 6; ++kind) {
			const Corner k = static_cast<Corner>(kind);
			Xbr_colour o[4][F * F] = {};
			Block_rules<F>::template apply<0>(k, white, o[0]);
			Block_rules<F>::template apply<1>(k, white, o[1]);
			Block_rules<F>::template apply<2>(k, white, o[2]);
			Block_rules<F>::template apply<3>(k, white, o[3]);
			for (int t = 0; t < 4; ++t) {
				for (int p = 0; p < F * F; ++p) {
					if (o[t][p].red != 0) {
						mask[t][kind] |= 1u << p;
					}
				}
			}
		}
	}
};
template <int F> const Touched<F>& touched() {
	static const Touched<F> table;
	return table;
}

// The diagonal distances of two adjacent rows, for pixels x - 2 .. x + w
// of a rectangle (x, w), by source row numbers so that a pair found for
// one row of blocks serves the next ones too.
struct Xbr_pair_slot {
	int top = -1, bottom = -1;
	std::vector<int32_t> down, up;
};

// The five converted rows of one kernel and the distance pairs drawn from
// them. They grow by whole new sets, so a failed allocation leaves the old
// set and its capacity as they were.
struct Xbr_rows {
	static constexpr int slots = 5;
	std::vector<Xbr_pixel> row[5];
	Xbr_pair_slot pair[slots];
	// The square sums of the current row: up 0, up 1, down 0, down 1.
	std::vector<int32_t> sums[4];
	// Per pixel of the current row, bit T set where corner T (turns) finds
	// its edge across (e < i) and so needs its rule worked out.
	std::vector<uint8_t> leaning;
	int capacity = 0;
	void reserve(int pitch) {
		if (pitch <= capacity) {
			return;
		}
		std::vector<Xbr_pixel> grown[5];
		for (auto& g : grown) {
			g.resize(static_cast<size_t>(pitch));
		}
		// Pair columns run from -2 to the line's length.
		std::vector<int32_t> grown_pairs[2 * slots];
		for (auto& g : grown_pairs) {
			g.resize(static_cast<size_t>(pitch) + 3);
		}
		// Square columns run from -1 to the line's length - 1.
		std::vector<int32_t> grown_sums[4];
		for (auto& g : grown_sums) {
			g.resize(static_cast<size_t>(pitch) + 1);
		}
		for (int k = 0; k < 5; ++k) {
			row[k].swap(grown[k]);
		}
		std::vector<uint8_t> grown_leaning(static_cast<size_t>(pitch));
		for (int k = 0; k < 4; ++k) {
			sums[k].swap(grown_sums[k]);
		}
		leaning.swap(grown_leaning);
		for (int s = 0; s < slots; ++s) {
			pair[s].down.swap(grown_pairs[2 * s]);
			pair[s].up.swap(grown_pairs[2 * s + 1]);
		}
		capacity = pitch;
	}
};

template <int F, Scaler_dest_kind Kind> Xbr_rows& rows_of() {
	static Xbr_rows rows;
	return rows;
}

// Fills `s` with the pairs of rows `a` (above) and `b`, columns `from` to
// `to` of a line `pitch` long; columns off the line read its edge pixels,
// as the neighbourhood does.
void fill_pair(Xbr_pair_slot& s, const Xbr_pixel* a, const Xbr_pixel* b, int from, int to, int pitch) {
	int32_t* down = s.down.data() + 2;
	int32_t* up = s.up.data() + 2;
	const int last = pitch - 1;
	auto edge = [&](int j) {
		const int here = std::clamp(j, 0, last);
		const int next = std::clamp(j + 1, 0, last);
		down[j] = xbr_weighted_distance(a[here], b[next]);
		up[j] = xbr_weighted_distance(a[next], b[here]);
	};
	const int inner_from = std::max(from, 0);
	const int inner_to = std::min(to, last - 1);
	for (int j = from; j < inner_from && j <= to; ++j) {
		edge(j);
	}
	for (int j = inner_from; j <= inner_to; ++j) {
		down[j] = xbr_weighted_distance(a[j], b[j + 1]);
		up[j] = xbr_weighted_distance(a[j + 1], b[j]);
	}
	for (int j = std::max(inner_to + 1, inner_from); j <= to; ++j) {
		edge(j);
	}
}

// For squares `from` to `to` of the middle of three rows of pairs: each
// pair, four times over, with its neighbours above, below and to each side.
void square_sums(const int32_t* above, const int32_t* middle, const int32_t* below, int32_t* out, int from, int to) {
	for (int j = from; j <= to; ++j) {
		out[j] = above[j] + below[j] + middle[j - 1] + middle[j + 1] + 4 * middle[j];
	}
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
	// The surface may have changed since the last call.
	for (Xbr_pair_slot& s : rows.pair) {
		s.top = s.bottom = -1;
	}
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
	const Touched<F>& table = touched<F>();
	for (int r = y; r < y + h; ++r) {
		if (r > y && r >= src_limit) {
			// A row of the band below that the rectangle takes in.
			convert(r, ring[2]);
		}
		Hood_rows n;
		// Which source row each of the five lines is, after substitution.
		int line[5];
		n.row[2] = ring[2];
		line[2] = r;
		n.row[1] = r >= 1 ? ring[1] : ring[2];
		line[1] = r >= 1 ? r - 1 : r;
		n.row[0] = r >= 2 ? ring[0] : n.row[1];
		line[0] = r >= 2 ? r - 2 : line[1];
		if (r + 2 < src_limit) {
			convert(r + 2, ring[4]);
			n.row[3] = ring[3];
			n.row[4] = ring[4];
			line[3] = r + 1;
			line[4] = r + 2;
		} else if (r + 2 == src_limit) {
			n.row[3] = n.row[4] = ring[3];
			line[3] = line[4] = r + 1;
		} else {
			n.row[3] = n.row[4] = ring[2];
			line[3] = line[4] = r;
		}
		// The four pairs of adjacent lines, kept from the rows above where
		// they were already found.
		bool wanted[Xbr_rows::slots] = {};
		int slot_of[4] = {-1, -1, -1, -1};
		for (int k = 0; k < 4; ++k) {
			for (int s = 0; s < Xbr_rows::slots; ++s) {
				if (rows.pair[s].top == line[k] && rows.pair[s].bottom == line[k + 1]) {
					slot_of[k] = s;
					wanted[s] = true;
					break;
				}
			}
		}
		for (int k = 0; k < 4; ++k) {
			if (slot_of[k] >= 0) {
				continue;
			}
			int s = 0;
			while (wanted[s]) {
				++s;
			}
			Xbr_pair_slot& slot = rows.pair[s];
			fill_pair(slot, n.row[k], n.row[k + 1], x - 2, x + w, src_pitch);
			slot.top = line[k];
			slot.bottom = line[k + 1];
			wanted[s] = true;
			slot_of[k] = s;
			// A later pair of the same two lines (edge rows) is this one.
			for (int m = k + 1; m < 4; ++m) {
				if (slot_of[m] < 0 && line[m] == line[k] && line[m + 1] == line[k + 1]) {
					slot_of[m] = s;
				}
			}
		}
		for (int k = 0; k < 4; ++k) {
			n.down[k] = rows.pair[slot_of[k]].down.data() + 2;
			n.up[k] = rows.pair[slot_of[k]].up.data() + 2;
		}
		for (int s = 0; s < 2; ++s) {
			int32_t* up_sum = rows.sums[s].data() + 1;
			int32_t* down_sum = rows.sums[2 + s].data() + 1;
			square_sums(n.up[s], n.up[s + 1], n.up[s + 2], up_sum, x - 1, x + w - 1);
			square_sums(n.down[s], n.down[s + 1], n.down[s + 2], down_sum, x - 1, x + w - 1);
			n.up_sum[s] = up_sum;
			n.down_sum[s] = down_sum;
		}
		uint8_t* leaning = rows.leaning.data();
		for (int c = x; c < x + w; ++c) {
			leaning[c] = static_cast<uint8_t>(
			    (n.up_sum[1][c] < n.down_sum[1][c]) | (n.down_sum[0][c] < n.up_sum[0][c]) << 1 |
			    (n.up_sum[0][c - 1] < n.down_sum[0][c - 1]) << 2 | (n.down_sum[1][c - 1] < n.up_sum[1][c - 1]) << 3);
		}
		// One block, with the neighbourhood `hood` placed on column c.
		auto scale_pixel = [&](const auto& hood, int c, P* block) LNTF_XBR_INLINE_LAMBDA {
			const Xbr_pixel& e = hood.row[2][c];
			const Xbr_pixel* colour[4] = {};
			const unsigned lean = leaning[c];
			const Corner k0 = lean & 1 ? corner<0>(hood, colour[0]) : Corner::none;
			const Corner k1 = lean & 2 ? corner<1>(hood, colour[1]) : Corner::none;
			const Corner k2 = lean & 4 ? corner<2>(hood, colour[2]) : Corner::none;
			const Corner k3 = lean & 8 ? corner<3>(hood, colour[3]) : Corner::none;
			// The block is E but where a corner's rule changes it.
			const P flat =
			    pack(static_cast<uint32_t>(e.red), static_cast<uint32_t>(e.green), static_cast<uint32_t>(e.blue));
			for (int l = 0; l < F; ++l) {
				P* d = block + static_cast<ptrdiff_t>(l) * dst_pitch;
				for (int k = 0; k < F; ++k) {
					d[k] = flat;
				}
			}
			uint32_t changed = table.mask[0][static_cast<int>(k0)] | table.mask[1][static_cast<int>(k1)] |
			                   table.mask[2][static_cast<int>(k2)] | table.mask[3][static_cast<int>(k3)];
			if (changed == 0) {
				return;
			}
			for (Xbr_colour& o : out) {
				copy(o, e);
			}
			treat_corner<F, 0>(k0, colour[0], out);
			treat_corner<F, 1>(k1, colour[1], out);
			treat_corner<F, 2>(k2, colour[2], out);
			treat_corner<F, 3>(k3, colour[3], out);
			for (; changed != 0; changed &= changed - 1) {
				const int p = std::countr_zero(changed);
				const Xbr_colour& o = out[p];
				block[static_cast<ptrdiff_t>(p / F) * dst_pitch + p % F] = pack(o.red, o.green, o.blue);
			}
		};
		Hood<false> edge;
		static_cast<Hood_rows&>(edge) = n;
		Hood<true> inner;
		static_cast<Hood_rows&>(inner) = n;
		const int inner_from = std::clamp(2, x, x + w);
		const int inner_to = std::clamp(src_pitch - 2, inner_from, x + w);
		P* block = dst + static_cast<ptrdiff_t>(F) * r * dst_pitch + static_cast<ptrdiff_t>(F) * x;
		auto scale_edge = [&](int c) {
			edge.c = c;
			edge.col[2] = c;
			edge.col[1] = c >= 1 ? c - 1 : c;
			edge.col[0] = c >= 2 ? c - 2 : edge.col[1];
			edge.col[3] = c + 1 < src_pitch ? c + 1 : c;
			edge.col[4] = c + 2 < src_pitch ? c + 2 : edge.col[3];
			scale_pixel(edge, c, block + static_cast<ptrdiff_t>(F) * (c - x));
		};
		for (int c = x; c < inner_from; ++c) {
			scale_edge(c);
		}
		for (int c = inner_from; c < inner_to; ++c) {
			inner.c = c;
			scale_pixel(inner, c, block + static_cast<ptrdiff_t>(F) * (c - x));
		}
		for (int c = inner_to; c < x + w; ++c) {
			scale_edge(c);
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
