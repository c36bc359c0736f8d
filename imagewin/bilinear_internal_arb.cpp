// Any factor. Target column j samples the rectangle at x = start + j * step
// and row i at y = start + i * step, 16.16 texels from its top-left texel;
// the start is the step division's remainder, plus half a texel for an
// exact 2:1 reduction. The pixel blends the four texels around (x, y) with
// weights in 256ths: horizontally first, kept to 16 bits, then vertically,
// with one truncation at the end.
//
// The target is walked in bands of columns, row by row. A band's
// horizontal blends of one texel row serve every target row that samples
// between that row and the next, so at an enlargement most target pixels
// cost one vertical blend; the texels a band needs are converted once per
// texel row. Every ratio of sizes, reductions of any factor included,
// walks the same way and writes each of the dw x dh pixels once.
#include "imagewin/bilinear_internal.h"
#include "imagewin/bilinear_pixel_access.h"
#include "files/assertions.h"

#include <algorithm>

namespace {
using Bilinear_lanes::Lanes;
using Bilinear_lanes::Pair;

// Target columns per band: the band's rows of blends stay in the first
// level cache. Even, so a band is whole pairs of columns.
constexpr int band = 256;
constexpr int band_pairs = band / 2;

// The vertical blend of two horizontal results T and B (16-bit lanes of
// 256ths) with top weight wt, (B * 256 + (T - B) * wt) >> 16, needs 24
// bits; so each is split into its whole part and its fraction, which blend
// apart in 16 bits, and the result is (whole + fraction / 256) / 256. The
// parts' bottom values and differences depend on the two texel rows only
// and are made once for every target row that samples between them.
struct Row_pair {
	Pair whole_base[band_pairs], whole_diff[band_pairs], part_base[band_pairs], part_diff[band_pairs];

	void prepare(const Pair* top, const Pair* bottom, int pairs) {
		for (int j = 0; j < pairs; ++j) {
			const Pair tw = top[j] >> 8, bw = bottom[j] >> 8;
			const Pair tp = top[j] & 0xFF, bp = bottom[j] & 0xFF;
			whole_base[j] = bw << 8;
			whole_diff[j] = tw - bw;
			part_base[j] = bp << 8;
			part_diff[j] = tp - bp;
		}
	}
	// Each lane wraps on its own, and its true result lies in 0 .. 65280.
	Pair blend(int j, uint16_t wt) const {
		const Pair whole = whole_base[j] + whole_diff[j] * wt;
		const Pair part = part_base[j] + part_diff[j] * wt;
		return (whole + (part >> 8)) >> 8;
	}
};

// A target whose packing takes the components apart blends the band by
// component: the horizontal results of a texel row turned into planes,
// where group g of plane k holds lane k of target columns 8g .. 8g + 7, so
// three vectors make eight pixels where pairs make two of each vector.
// The planes lie one after another, `groups` vectors apart, in the same
// arrays as pairs, and blend lane by lane as pairs do.
using Bilinear_lanes::writes_planes;
constexpr int band_groups = band / 8;
static_assert(3 * band_groups <= band_pairs);

// Pairs 4g .. 4g + 3 into group g of the three planes.
void to_planes(const Pair* in, int groups, Pair* out) {
	for (int g = 0; g < groups; ++g) {
		const Pair* v = in + 4 * g;
		const Bilinear_lanes::Planes p = Bilinear_lanes::planes(v[0], v[1], v[2], v[3]);
		out[g] = p.c0;
		out[groups + g] = p.c1;
		out[2 * groups + g] = p.c2;
	}
}

// The band's target columns, two by two: where each samples among the
// band's converted texels, and its left texel's weight in every lane.
struct Column_pair {
	int at[2];
	Pair wl;
};

template <typename A> bool scale_rect(const A& access, LNTF_BILINEAR_SCALE_ARGS) {
	using Texel = typename A::Texel;
	if (sw < 1 || sh < 1 || dw < 1 || dh < 1) {
		return true;
	}
	const uint32_t w16 = static_cast<uint32_t>(sw) << 16, h16 = static_cast<uint32_t>(sh) << 16;
	const uint32_t xstep = w16 / static_cast<uint32_t>(dw);
	const uint32_t xstart = w16 % static_cast<uint32_t>(dw) + (int64_t{sw} == 2 * int64_t{dw} ? 0x8000u : 0u);
	const uint32_t ystep = h16 / static_cast<uint32_t>(dh);
	const uint32_t ystart = h16 % static_cast<uint32_t>(dh) + (int64_t{sh} == 2 * int64_t{dh} ? 0x8000u : 0u);
	const Bilinear_walk::Edges e = Bilinear_walk::edges(src, sx, sy, sw, sh, clamp);
	const std::ptrdiff_t stride = Bilinear_walk::stride_of<Texel>(src);
	const Texel* first = Bilinear_walk::texel_at<Texel>(src, sx, sy);
	// Column sw and row sh, beyond the rectangle, are the surface's own
	// only where the edge rules allow; else the last ones stand in.
	const int column_sw = e.right_real ? sw : sw - 1;
	const int row_sh = e.below_real ? sh : sh - 1;

	constexpr bool planar = writes_planes<A>;
	Column_pair cols[band_pairs];
	int offsets[2 * band + 2]; // the band's texel columns, in texels from sx
	Lanes texels[2 * band + 2];
	Pair rows[2][band_pairs];
	Pair across[band_pairs]; // a texel row's pairs on their way to planes
	Row_pair pair;

	for (int j0 = 0; j0 < dw; j0 += band) {
		const int n = std::min(band, dw - j0);
		const int pairs = (n + 1) / 2;
		const int groups = (n + 7) / 8;
		// What the rows hold: the pairs, or the three planes.
		const int vectors = planar ? 3 * groups : pairs;
		// Each target column needs texels c and c + 1, both kept once; an
		// odd band's last pair repeats its last column.
		int kept = 0;
		int last = -1;
		for (int j = 0; j < 2 * pairs; ++j) {
			const uint32_t x = xstart + static_cast<uint32_t>(j0 + std::min(j, n - 1)) * xstep;
			const int c = static_cast<int>(x >> 16);
			const uint16_t wl = static_cast<uint16_t>((((static_cast<uint32_t>(c) + 1) << 16) - x) >> 8);
			if (last < c) {
				offsets[kept++] = c;
				last = c;
			}
			if (last == c) {
				offsets[kept++] = c + 1 < sw ? c + 1 : column_sw;
				last = c + 1;
			}
			Column_pair& cp = cols[j / 2];
			cp.at[j % 2] = kept - 2;
			if (j % 2 == 0) {
				cp.wl = Pair{wl, wl, wl, wl, 0, 0, 0, 0};
			} else {
				cp.wl += Pair{0, 0, 0, 0, wl, wl, wl, wl};
			}
			LNTF_DEBUG_ASSERT(kept - 2 >= 0 && kept <= 2 * band + 2);
		}
		// One texel row's horizontal blends for the band: (R << 8) + (L - R)
		// * wl, lane by lane, 0 .. 65280.
		auto blend_row = [&](int r, Pair* out) {
			const Texel* row = first + static_cast<std::ptrdiff_t>(r < sh ? r : row_sh) * stride;
			for (int m = 0; m < kept; ++m) {
				texels[m] = access.lanes(row + offsets[m]);
			}
			Pair* to = planar ? across : out;
			for (int j = 0; j < pairs; ++j) {
				const Column_pair& cp = cols[j];
				const Pair left = Bilinear_lanes::pair(texels[cp.at[0]], texels[cp.at[1]]);
				const Pair right = Bilinear_lanes::pair(texels[cp.at[0] + 1], texels[cp.at[1] + 1]);
				to[j] = (right << 8) + (left - right) * cp.wl;
			}
			if constexpr (planar) {
				// The last group's columns past the band blend zeros.
				for (int j = pairs; j < 4 * groups; ++j) {
					across[j] = Pair{};
				}
				to_planes(across, groups, out);
			}
		};
		int top = 0;       // which of `rows` holds texel row `current`
		int current = -2; // texel row whose blends are in rows[top]
		uint8_t* out = dst + static_cast<std::ptrdiff_t>(j0) * A::pixel_bytes;
		for (int i = 0; i < dh; ++i, out += pitch) {
			const uint32_t y = ystart + static_cast<uint32_t>(i) * ystep;
			const int r = static_cast<int>(y >> 16);
			const uint16_t wt = static_cast<uint16_t>(((static_cast<uint32_t>(r + 1) << 16) - y) >> 8);
			LNTF_DEBUG_ASSERT(r < sh);
			if (r != current) {
				if (r == current + 1) {
					top ^= 1;
				} else {
					blend_row(r, rows[top]);
				}
				blend_row(r + 1, rows[top ^ 1]);
				current = r;
				pair.prepare(rows[top], rows[top ^ 1], vectors);
			}
			if constexpr (planar) {
				for (int g = 0; g < groups; ++g) {
					access.store_planes(out, 8 * g, pair.blend(g, wt), pair.blend(groups + g, wt),
					                    pair.blend(2 * groups + g, wt), std::min(8, n - 8 * g));
				}
				continue;
			}
			int j = 0;
			for (; 2 * j + 4 <= n; j += 2) {
				access.store_quad(out, 2 * j, pair.blend(j, wt), pair.blend(j + 1, wt));
			}
			if (2 * j + 2 <= n) {
				access.store_pair(out, 2 * j, pair.blend(j, wt));
			}
			if (n % 2 == 1) {
				access.store_first(out, n - 1, pair.blend(n / 2, wt));
			}
		}
	}
	return true;
}

template <typename Access> bool BilinearScalerInternal_Arb(LNTF_BILINEAR_SCALE_ARGS) {
	return with_bilinear_access<Access, true>(scaler_colour_state(), [&](const auto& access) {
		return scale_rect(access, src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp);
	});
}

} // namespace

LNTF_BILINEAR_INSTANCES(bilinear_arb_instance, BilinearScalerInternal_Arb)
