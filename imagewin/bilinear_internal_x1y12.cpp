// Six fifths of the height at the same width, as 320 x 200 to 320 x 240:
// every five texel rows become six target rows, each target column made
// from its own texel column alone. The row weights are constants, so a
// target pixel costs one multiplication for its three components.
#include "imagewin/bilinear_internal.h"
#include "imagewin/bilinear_pixel_access.h"
#include "files/assertions.h"

#include <array>

namespace {
using Bilinear_lanes::Pair;

// Target row k of a group lies 5k/6 texel rows down: it blends rows
// k' = 5k / 6 and k' + 1 with the weight of row k' in 256ths, rounded down.
constexpr std::array<uint32_t, 6> row_weights() {
	std::array<uint32_t, 6> w{};
	for (int k = 0; k < 6; ++k) {
		w[static_cast<size_t>(k)] = static_cast<uint32_t>(256 * (6 - 5 * k % 6) / 6);
	}
	return w;
}
constexpr auto weights = row_weights();
static_assert(weights == std::array<uint32_t, 6>{256, 42, 85, 128, 170, 213});
static_assert(5 * 1 / 6 == 0 && 5 * 2 / 6 == 1 && 5 * 3 / 6 == 2 && 5 * 4 / 6 == 3 && 5 * 5 / 6 == 4);

template <typename A> struct Group_blend {
	using Texel = typename A::Texel;
	using Pixel = typename A::Pixel;

	const A& access;
	const Texel* rows[6]; // the group's five rows and the one after them
	int pitch;
	int writable; // target rows of the group above the end

	// The six target rows of texel columns x and x + 1.
	void blend(std::ptrdiff_t x, Pair (&v)[6]) const {
		Pair s[6];
		for (int r = 0; r < 6; ++r) {
			s[r] = access.pair(rows[r] + x);
		}
		v[0] = s[0];
		for (int k = 1; k < 6; ++k) {
			const Pair upper = s[k - 1], lower = s[k];
			v[k] = ((lower << 8) + (upper - lower) * static_cast<uint16_t>(weights[static_cast<size_t>(k)])) >> 8;
		}
	}

	void group(const Texel* texel, int sw, bool check, uint8_t* out) const {
		constexpr int texels_per_xloop = 2;
		const int numxloops = sw / 2;
		const Texel* const first = texel;
		const Texel* const xloop_end = texel + sw;
		if (check) {
			LNTF_DEBUG_ASSERT(xloop_end == (texel + numxloops * texels_per_xloop));
		}
		// A target packed from planes takes eight columns at a time.
		if constexpr (Bilinear_lanes::writes_planes<A>) {
			for (; xloop_end - texel >= 4 * texels_per_xloop; texel += 4 * texels_per_xloop) {
				Pair v[4][6];
				for (int q = 0; q < 4; ++q) {
					blend(texel - first + q * texels_per_xloop, v[q]);
				}
				for (int k = 0; k < writable; ++k) {
					const Bilinear_lanes::Planes p = Bilinear_lanes::planes(v[0][k], v[1][k], v[2][k], v[3][k]);
					access.store_planes(out + static_cast<std::ptrdiff_t>(k) * pitch, 0, p.c0, p.c1, p.c2, 8);
				}
				out += 8 * sizeof(Pixel);
			}
		}
		// Two passes at a time while four columns are left, so four target
		// pixels of a row are stored together.
		for (; xloop_end - texel >= 2 * texels_per_xloop; texel += 2 * texels_per_xloop) {
			Pair a[6], b[6];
			blend(texel - first, a);
			blend(texel - first + texels_per_xloop, b);
			for (int k = 0; k < writable; ++k) {
				access.store_quad(out + static_cast<std::ptrdiff_t>(k) * pitch, 0, a[k], b[k]);
			}
			out += 4 * sizeof(Pixel);
		}
		if (texel != xloop_end) {
			Pair a[6];
			blend(texel - first, a);
			for (int k = 0; k < writable; ++k) {
				access.store_pair(out + static_cast<std::ptrdiff_t>(k) * pitch, 0, a[k]);
			}
		}
	}
};

template <typename A> bool stretch_rect(const A& access, LNTF_BILINEAR_SCALE_ARGS) {
	using Texel = typename A::Texel;
	static_cast<void>(dw);
	const int groups = sh / 5;
	// Odd widths and heights that are no multiple of 5 never come from the
	// dispatch; they are left out rather than read past the rectangle.
	if (sw < 2 || sw % 2 != 0 || groups < 1 || dh < 1) {
		return true;
	}
	const std::ptrdiff_t stride = Bilinear_walk::stride_of<Texel>(src);
	const Texel* texel = Bilinear_walk::texel_at<Texel>(src, sx, sy);
	// The last group takes a step of its own unless two surface rows follow
	// the rectangle; only there can the row below be missing.
	const bool edge = clamp || int64_t{sy} + 5 * int64_t{(sh - 1) / 5} + 6 >= src->h;
	const bool below_real = !clamp && int64_t{sy} + sh < src->h;
	Group_blend<A> g{access, {}, pitch, 6};
	uint8_t* out = dst;
	for (int k = 0; k < groups; ++k) {
		const bool own_step = edge && k == groups - 1;
		for (int r = 0; r < 6; ++r) {
			g.rows[r] = texel + r * stride;
		}
		if (own_step && !below_real) {
			g.rows[5] = texel + 4 * stride;
		}
		const int64_t left = int64_t{dh} - 6 * int64_t{k};
		g.writable = left < 6 ? static_cast<int>(left < 0 ? 0 : left) : 6;
		g.group(texel, sw, !own_step, out);
		texel += 5 * stride;
		out += 6 * static_cast<std::ptrdiff_t>(pitch);
	}
	return true;
}

template <typename Access> bool BilinearScalerInternal_X1Y12(LNTF_BILINEAR_SCALE_ARGS) {
	return with_bilinear_access<Access>(scaler_colour_state(), [&](const auto& access) {
		return stretch_rect(access, src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp);
	});
}
} // namespace

LNTF_BILINEAR_INSTANCES(bilinear_x1y12_instance, BilinearScalerInternal_X1Y12)
