// Twice the width and 12/5 of the height, as 320 x 200 to 640 x 480: every
// five texel rows become twelve target rows, every texel column two target
// columns, the even one the column itself and the odd one the midpoint to
// its right neighbour. The twelve row weights are constants, so a target
// pixel costs one multiplication for its three components.
#include "imagewin/bilinear_internal.h"
#include "imagewin/bilinear_pixel_access.h"
#include "files/assertions.h"

#include <array>

namespace {
using Bilinear_lanes::Pair;

// Target row j of a block row lies 5j/12 texel rows down: it blends rows
// k = 5j / 12 and k + 1 with the weight of row k in 256ths, rounded down.
struct Row_weight {
	int upper;
	uint32_t weight;
};
constexpr std::array<Row_weight, 12> bilinear_internal_x2y24_row_weights() {
	std::array<Row_weight, 12> w{};
	for (int j = 0; j < 12; ++j) {
		w[static_cast<size_t>(j)] = {5 * j / 12, static_cast<uint32_t>(256 * (12 - 5 * j % 12) / 12)};
	}
	return w;
}
constexpr auto bilinear_internal_x2y24_weights = bilinear_internal_x2y24_row_weights();
constexpr bool weights_are(const std::array<int, 12>& upper, const std::array<uint32_t, 12>& weight) {
	for (size_t j = 0; j < 12; ++j) {
		if (bilinear_internal_x2y24_weights[j].upper != upper[j] || bilinear_internal_x2y24_weights[j].weight != weight[j]) {
			return false;
		}
	}
	return true;
}
static_assert(weights_are({0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4},
                          {256, 149, 42, 192, 85, 234, 128, 21, 170, 64, 213, 106}));

template <typename A> struct Stretcher {
	using Texel = typename A::Texel;
	using Pixel = typename A::Pixel;

	const A& access;
	const Texel* rows[6]; // the block row's five and the one after them
	int pitch;
	int writable; // target rows of the block row above the end

	// The twelve vertical blends of texel columns x and x + 1 (or of x
	// twice), each lane 256 times its component.
	template <bool two> void blends(std::ptrdiff_t x, Pair (&e)[12]) const {
		Pair c[6];
		for (int r = 0; r < 6; ++r) {
			c[r] = two ? access.pair(rows[r] + x) : access.both(rows[r] + x);
		}
		for (int j = 0; j < 12; ++j) {
			const Pair a = c[bilinear_internal_x2y24_weights[static_cast<size_t>(j)].upper];
			const Pair b = c[bilinear_internal_x2y24_weights[static_cast<size_t>(j)].upper + 1];
			e[j] = (b << 8) + (a - b) * static_cast<uint16_t>(bilinear_internal_x2y24_weights[static_cast<size_t>(j)].weight);
		}
	}

	// The target columns of a pair of texel columns from their blends and
	// those of their right neighbours; with `one` only the first's. The odd
	// pixel is (ec + en) / 512, taken as the sum of the halves so no lane
	// passes 16 bits.
	void emit(const Pair (&ec)[12], const Pair (&en)[12], uint8_t* out, bool one = false) const {
		for (int j = 0; j < writable; ++j) {
			uint8_t* row = out + static_cast<std::ptrdiff_t>(j) * pitch;
			const Pair even = ec[j] >> 8;
			const Pair odd = ((ec[j] >> 1) + (en[j] >> 1) + (ec[j] & en[j] & 1)) >> 8;
			if (one) {
				access.store_pair(row, 0, Bilinear_lanes::firsts(even, odd));
			} else {
				access.store_quad(row, 0, Bilinear_lanes::firsts(even, odd), Bilinear_lanes::seconds(even, odd));
			}
		}
	}

	// The same for two pairs of texel columns side by side, eight target
	// columns, on a target packed from planes.
	void emit_planes(const Pair (&ec)[12], const Pair (&en)[12], const Pair (&fc)[12], const Pair (&fn)[12],
	                 uint8_t* out) const {
		for (int j = 0; j < writable; ++j) {
			const Pair even = ec[j] >> 8, odd = ((ec[j] >> 1) + (en[j] >> 1) + (ec[j] & en[j] & 1)) >> 8;
			const Pair even2 = fc[j] >> 8, odd2 = ((fc[j] >> 1) + (fn[j] >> 1) + (fc[j] & fn[j] & 1)) >> 8;
			const Bilinear_lanes::Planes p =
			    Bilinear_lanes::planes(Bilinear_lanes::firsts(even, odd), Bilinear_lanes::seconds(even, odd),
			                           Bilinear_lanes::firsts(even2, odd2), Bilinear_lanes::seconds(even2, odd2));
			access.store_planes(out + static_cast<std::ptrdiff_t>(j) * pitch, 0, p.c0, p.c1, p.c2, 8);
		}
	}

	void block_row(const Texel* first, int sw, bool right_real, unsigned numxloops, bool check, uint8_t* out) const {
		constexpr int blockwidth = 2;
		constexpr int step = 4 * static_cast<int>(sizeof(Pixel));
		const Texel* texel = first;
		const Texel* const xloop_end = texel + 1 + numxloops * blockwidth;
		Pair carried[12]; // its second word is the carried column's
		blends<false>(0, carried);
		++texel;
		if (check) {
			LNTF_DEBUG_ASSERT(xloop_end == (texel + numxloops * blockwidth));
		}
		if constexpr (Bilinear_lanes::writes_planes<A>) {
			for (; xloop_end - texel >= 2 * blockwidth; texel += 2 * blockwidth) {
				Pair read[12], left[12], read2[12], left2[12];
				blends<true>(texel - first, read);
				blends<true>(texel - first + blockwidth, read2);
				for (int j = 0; j < 12; ++j) {
					left[j] = Bilinear_lanes::shift_in(carried[j], read[j]);
					left2[j] = Bilinear_lanes::shift_in(read[j], read2[j]);
				}
				emit_planes(left, read, left2, read2, out);
				for (int j = 0; j < 12; ++j) {
					carried[j] = read2[j];
				}
				out += 2 * step;
			}
		}
		for (; texel != xloop_end; texel += blockwidth) {
			Pair read[12], left[12];
			blends<true>(texel - first, read);
			for (int j = 0; j < 12; ++j) {
				left[j] = Bilinear_lanes::shift_in(carried[j], read[j]);
			}
			emit(left, read, out);
			for (int j = 0; j < 12; ++j) {
				carried[j] = read[j];
			}
			out += step;
		}
		if (right_real) {
			return;
		}
		Pair last[12];
		if (sw % 2 == 1) {
			for (int j = 0; j < 12; ++j) {
				last[j] = Bilinear_lanes::shift_in(carried[j], carried[j]);
			}
			emit(last, last, out, true);
			return;
		}
		Pair read[12];
		blends<false>(texel - first, read);
		for (int j = 0; j < 12; ++j) {
			last[j] = Bilinear_lanes::shift_in(carried[j], read[j]);
		}
		emit(last, read, out);
	}
};

template <typename A> bool bilinear_internal_x2y24_stretch_rect(const A& access, LNTF_BILINEAR_SCALE_ARGS) {
	using Texel = typename A::Texel;
	static_cast<void>(dw);
	// A height that is no multiple of 5 never comes from the dispatch; its
	// last rows are left out rather than read past the rectangle.
	const int block_rows = sh / 5;
	if (sw < 1 || block_rows < 1 || dh < 1) {
		return true;
	}
	const Bilinear_walk::Edges e = Bilinear_walk::edges(src, sx, sy, sw, sh, clamp);
	const std::ptrdiff_t stride = Bilinear_walk::stride_of<Texel>(src);
	const Texel* first = Bilinear_walk::texel_at<Texel>(src, sx, sy);
	const unsigned numxloops = static_cast<unsigned>(sw - 1) / 2 + (e.right_real ? 1u : 0u);
	// The main walk takes every block row when two surface rows follow the
	// rectangle; otherwise the last block row has a step of its own.
	const bool all_main = !clamp && int64_t{sy} + sh + 1 < src->h;
	Stretcher<A> s{access, {}, pitch, 12};
	uint8_t* out = dst;
	for (int b = 0; b < block_rows; ++b) {
		const Texel* row0 = first + 5 * b * stride;
		const bool main = b < block_rows - 1 || all_main;
		for (int r = 0; r < 6; ++r) {
			s.rows[r] = row0 + r * stride;
		}
		if (!main && !e.below_real) {
			s.rows[5] = row0 + 4 * stride;
		}
		const int64_t left = int64_t{dh} - 12 * int64_t{b};
		s.writable = left < 12 ? static_cast<int>(left < 0 ? 0 : left) : 12;
		s.block_row(row0, sw, e.right_real, numxloops, main, out);
		out += 12 * static_cast<std::ptrdiff_t>(pitch);
	}
	return true;
}

template <typename Access> bool BilinearScalerInternal_X2Y24(LNTF_BILINEAR_SCALE_ARGS) {
	return with_bilinear_access<Access>(scaler_colour_state(), [&](const auto& access) {
		return bilinear_internal_x2y24_stretch_rect(access, src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp);
	});
}
} // namespace

LNTF_BILINEAR_INSTANCES(bilinear_x2y24_instance, BilinearScalerInternal_X2Y24)
