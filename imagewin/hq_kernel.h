#ifndef LNTF_IMAGEWIN_HQ_KERNEL_H
#define LNTF_IMAGEWIN_HQ_KERNEL_H

// The code an hq rule table becomes: the neighbourhood loader, one
// straight-line body per distinct row, the 256-way dispatch over the
// difference pattern, and the loop over a rectangle. Written once over the
// block's side, the table and the packer; the named functions of each scaler
// are instances of these.

#include "imagewin/hq_colour.h"
#include "imagewin/hq_rules.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Fills the loader's three arrays (element n for neighbour n, element 0 left
// as it is) for the pixel at `centre`, column x of its line, and gives the
// difference pattern. `prev` and `next` are the offsets to the lines above
// and below, 0 where there is none; at the line's ends the missing column
// repeats the centre column.
LNTF_HQ_INLINE int hq_load_block(const uint8_t (*palette)[4], int32_t* index, int32_t* colour, int32_t* yuv,
                                 const uint8_t* centre, int x, int line_width, int prev, int next) {
	index[2] = centre[prev];
	index[5] = centre[0];
	index[8] = centre[next];
	if (x <= 0) {
		index[1] = index[2];
		index[4] = index[5];
		index[7] = index[8];
	} else {
		index[1] = centre[prev - 1];
		index[4] = centre[-1];
		index[7] = centre[next - 1];
	}
	if (x >= line_width - 1) {
		index[3] = index[2];
		index[6] = index[5];
		index[9] = index[8];
	} else {
		index[3] = centre[prev + 1];
		index[6] = centre[1];
		index[9] = centre[next + 1];
	}
	for (int n = 1; n <= 9; ++n) {
		const uint32_t c = hq_rgb(palette[index[n]]);
		colour[n] = static_cast<int32_t>(c);
		yuv[n] = static_cast<int32_t>(hq_yuv(c));
	}
	// A neighbour of the centre's own index has its colour, so the test is spared.
	int pattern = 0;
	const uint32_t y5 = static_cast<uint32_t>(yuv[5]);
	for (int n = 1; n <= 9; ++n) {
		if (n != 5 && index[n] != index[5] && hq_yuv_differs(y5, static_cast<uint32_t>(yuv[n]))) {
			pattern |= Hq_rules::bit(n);
		}
	}
	return pattern;
}

namespace Hq_kernel {
// The shared colour record, as the named functions read it.
inline const uint8_t (*palette())[4] {
	return scaler_colour_state().scaler_palette;
}
inline const Scaler_dest_format& dest_format() {
	return scaler_colour_state().scaler_dest_format;
}

template <Hq_mix M> LNTF_HQ_INLINE uint32_t mixed(const uint32_t* w) {
	constexpr int a = M.term[0].n, b = M.term[1].n, c = M.term[2].n;
	constexpr unsigned wa = static_cast<unsigned>(M.term[0].w), wb = static_cast<unsigned>(M.term[1].w),
	                   wc = static_cast<unsigned>(M.term[2].w), d = static_cast<unsigned>(M.d);
	if constexpr (M.terms == 1) {
		static_assert(d == 1);
		return w[a];
	} else if constexpr (d == 2 || d == 4) {
		return hq_sum<wa, wb, wc, d>(w[a], w[b], M.terms == 3 ? w[c] : 0);
	} else {
		return hq_lanes<wa, wb, wc, d>(w[a], w[b], M.terms == 3 ? w[c] : 0);
	}
}

template <Hq_rule R, typename Pack>
LNTF_HQ_INLINE typename Pack::Pixel output(const uint32_t* w, const bool* differs, const Pack& pack) {
	if constexpr (!R.conditional()) {
		return pack(mixed<R.x>(w));
	} else {
		constexpr int q = Hq_rules::pair_index(R.j, R.k);
		static_assert(q >= 0, "a condition tests two edge neighbours that meet at a corner");
		return differs[q] ? pack(mixed<R.x>(w)) : pack(mixed<R.y>(w));
	}
}

// The pairs a row's conditions name, one bit per pair.
template <int Side> constexpr unsigned pairs_of(const Hq_row<Side>& row) {
	unsigned pairs = 0;
	for (const Hq_rule& r : row.cell) {
		if (r.conditional()) {
			pairs |= 1u << Hq_rules::pair_index(r.j, r.k);
		}
	}
	return pairs;
}

// The block of pattern P: each pair its row names tested once, then every
// pixel computed and written.
template <int Side, const auto& Rules, int P, typename Pack, size_t... I>
LNTF_HQ_INLINE void block(const uint32_t* w, const uint32_t* yuv, typename Pack::Pixel* out, int line, const Pack& pack,
                          std::index_sequence<I...>) {
	constexpr unsigned pairs = pairs_of(Rules[P]);
	bool differs[4] = {false, false, false, false};
	if constexpr ((pairs & 1) != 0) {
		differs[0] = hq_yuv_differs(yuv[2], yuv[4]);
	}
	if constexpr ((pairs & 2) != 0) {
		differs[1] = hq_yuv_differs(yuv[2], yuv[6]);
	}
	if constexpr ((pairs & 4) != 0) {
		differs[2] = hq_yuv_differs(yuv[4], yuv[8]);
	}
	if constexpr ((pairs & 8) != 0) {
		differs[3] = hq_yuv_differs(yuv[6], yuv[8]);
	}
	((out[static_cast<ptrdiff_t>(I / Side) * line + static_cast<ptrdiff_t>(I % Side)] =
	      output<Rules[P].cell[I]>(w, differs, pack)),
	 ...);
}

#define LNTF_HQ_CASES_4(C, n) C(n) C(n + 1) C(n + 2) C(n + 3)
#define LNTF_HQ_CASES_16(C, n)                                                                                         \
	LNTF_HQ_CASES_4(C, n) LNTF_HQ_CASES_4(C, n + 4) LNTF_HQ_CASES_4(C, n + 8) LNTF_HQ_CASES_4(C, n + 12)
#define LNTF_HQ_CASES_64(C, n)                                                                                         \
	LNTF_HQ_CASES_16(C, n) LNTF_HQ_CASES_16(C, n + 16) LNTF_HQ_CASES_16(C, n + 32) LNTF_HQ_CASES_16(C, n + 48)
#define LNTF_HQ_CASES_256(C)                                                                                           \
	LNTF_HQ_CASES_64(C, 0) LNTF_HQ_CASES_64(C, 64) LNTF_HQ_CASES_64(C, 128) LNTF_HQ_CASES_64(C, 192)

// One jump on the pattern's distinct row into that row's body.
template <int Side, const auto& Rules, const auto& Distinct, typename Pack>
LNTF_HQ_INLINE void dispatch(int pattern, const uint32_t* w, const uint32_t* yuv, typename Pack::Pixel* out, int line,
                             const Pack& pack) {
	switch (Distinct.index[static_cast<size_t>(pattern)]) {
#define LNTF_HQ_CASE(k)                                                                                                \
	case k:                                                                                                            \
		if constexpr ((k) < Distinct.count) {                                                                          \
			block<Side, Rules, Distinct.first[(k)]>(w, yuv, out, line, pack, std::make_index_sequence<Side * Side>{}); \
		}                                                                                                              \
		break;
		LNTF_HQ_CASES_256(LNTF_HQ_CASE)
#undef LNTF_HQ_CASE
	}
}

// The colours and YUV values of all 256 indices, made once per call rather
// than nine times per pixel: the same values, looked up.
struct Colour_tables {
	uint32_t rgb[256];
	uint32_t yuv[256];
	explicit Colour_tables(const uint8_t (*palette)[4]) {
		for (int i = 0; i < 256; ++i) {
			rgb[i] = hq_rgb(palette[i]);
			yuv[i] = hq_yuv(rgb[i]);
		}
	}
};

// The difference pattern of a neighbourhood from its YUV values (element n
// for neighbour n), one test per neighbour.
LNTF_HQ_INLINE int difference_pattern_by_test(const uint32_t* yuv) {
	int pattern = 0;
	for (int n = 1; n <= 9; ++n) {
		if (n != 5 && hq_yuv_differs(yuv[5], yuv[n])) {
			pattern |= Hq_rules::bit(n);
		}
	}
	return pattern;
}

// The same, four neighbours at a time where the machine can. Equal indices
// have equal values, which never differ, so the loader's index test changes
// nothing here and is left out.
LNTF_HQ_INLINE int difference_pattern(const uint32_t* yuv) {
#if defined(__SSE2__)
	// Four neighbours at once: per byte |a - b| less the field's threshold
	// (V 6, U 7, Y 48, the top byte never), a lane left with any byte over it
	// differs. Lanes of neighbours 1-4 and 6-9 give the pattern's bits in order.
	const __m128i centre = _mm_set1_epi32(static_cast<int>(yuv[5]));
	const __m128i limits = _mm_set1_epi32(static_cast<int>(0xFF300706u));
	auto unlike = [&](__m128i v) {
		const __m128i d = _mm_or_si128(_mm_subs_epu8(v, centre), _mm_subs_epu8(centre, v));
		const __m128i alike = _mm_cmpeq_epi32(_mm_subs_epu8(d, limits), _mm_setzero_si128());
		return ~_mm_movemask_ps(_mm_castsi128_ps(alike)) & 0xF;
	};
	auto lanes = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
		return _mm_set_epi32(static_cast<int>(d), static_cast<int>(c), static_cast<int>(b), static_cast<int>(a));
	};
	return unlike(lanes(yuv[1], yuv[2], yuv[3], yuv[4])) | unlike(lanes(yuv[6], yuv[7], yuv[8], yuv[9])) << 4;
#else
	return difference_pattern_by_test(yuv);
#endif
}

// The loader's work from the tables, for the pixel at `centre` whose left
// and right neighbours lie `left` and `right` bytes away (0 at the line's
// ends).
LNTF_HQ_INLINE int load(const Colour_tables& t, uint32_t* w, uint32_t* yuv, const uint8_t* centre, int left, int right,
                        int prev, int next) {
	const uint8_t* above = centre + prev;
	const uint8_t* below = centre + next;
	const int index[10] = {0,         above[left],   above[0],    above[right], centre[left],
	                       centre[0], centre[right], below[left], below[0],     below[right]};
#pragma GCC unroll 9
	for (int n = 1; n <= 9; ++n) {
		w[n] = t.rgb[index[n]];
		yuv[n] = t.yuv[index[n]];
	}
	return difference_pattern(yuv);
}

// Enlarges the rectangle (x, y, w, h) of the source, in the source's own
// coordinates, into Side x Side blocks at (Side x, Side y) of the target.
// The top edge is row 0, the bottom edge the height bound; nothing is
// clipped but, where `CutWidth`, the columns to the line width.
template <int Side, bool CutWidth, const auto& Rules, const auto& Distinct, typename Pack>
void scale(const Pack& pack, const uint8_t (*palette)[4], const uint8_t* source, int x, int y, int w, int h,
           int line_width, int height_bound, typename Pack::Pixel* dest, int dest_line_width) {
	using P = typename Pack::Pixel;
	if (h <= 0) {
		return;
	}
	int end = x + w;
	if (CutWidth && end > line_width) {
		end = line_width;
	}
	if (x >= end) {
		return;
	}
	const Colour_tables tables(palette);
	const uint8_t* source_row = source + static_cast<ptrdiff_t>(y) * line_width + x;
	P* block_row = dest + static_cast<ptrdiff_t>(Side) * y * dest_line_width + static_cast<ptrdiff_t>(Side) * x;
	uint32_t colours[10], yuvs[10];
	for (int r = y; r < y + h; ++r) {
		const int prev = r <= 0 ? 0 : -line_width;
		const int next = r < height_bound - 1 ? line_width : 0;
		const uint8_t* s = source_row;
		P* out = block_row;
		for (int c = x; c < end; ++c) {
			const int left = c <= 0 ? 0 : -1;
			const int right = c >= line_width - 1 ? 0 : 1;
			const int pattern = load(tables, colours, yuvs, s, left, right, prev, next);
			dispatch<Side, Rules, Distinct>(pattern, colours, yuvs, out, dest_line_width, pack);
			++s;
			out += Side;
		}
		source_row += line_width;
		block_row += static_cast<ptrdiff_t>(Side) * dest_line_width;
	}
}
} // namespace Hq_kernel

#endif
