// Exact doubling: every texel becomes itself, its mean with the right
// neighbour, its mean with the lower one and the mean of all four. The
// rectangle is walked in blocks of four rows by two columns, the five
// values of a column (its four rows and the row below the block) kept in
// locals while the next two columns are read, so each texel is read once
// per block; the means are sums and shifts on the components.
#include "imagewin/bilinear_internal.h"
#include "imagewin/bilinear_pixel_access.h"
#include "files/assertions.h"

namespace {
using Bilinear_lanes::Pair;

template <typename A> struct Doubler {
	using Texel = typename A::Texel;
	using Pixel = typename A::Pixel;

	const A& access;
	const Texel* rows[5]; // the block's four rows and the one below it
	int pitch;
	const uint8_t* end; // first byte below the target rectangle

	// Texel columns x and x + 1 of the five rows, or column x twice.
	void columns(Pair (&c)[5], std::ptrdiff_t x) const {
		for (int r = 0; r < 5; ++r) {
			c[r] = access.pair(rows[r] + x);
		}
	}
	void column(Pair (&c)[5], std::ptrdiff_t x) const {
		for (int r = 0; r < 5; ++r) {
			c[r] = access.both(rows[r] + x);
		}
	}

	// Target pixels a0, b0, a1, b1 (a0, b0 alone with `one`).
	void store(uint8_t* row, Pair a, Pair b, bool one) const {
		if (one) {
			access.store_pair(row, 0, Bilinear_lanes::firsts(a, b));
		} else {
			access.store_quad(row, 0, Bilinear_lanes::firsts(a, b), Bilinear_lanes::seconds(a, b));
		}
	}

	// The target columns of texel columns `p` (a pair) with the right
	// neighbours `q` (the pair one texel further), eight rows from `out`;
	// with `one` only those of p's first texel. A checked block writes only
	// above the end.
	template <bool checked> void emit(const Pair (&p)[5], const Pair (&q)[5], uint8_t* out, bool one = false) const {
		Pair across[5];
		for (int r = 0; r < 5; ++r) {
			across[r] = p[r] + q[r];
		}
		for (int r = 0; r < 4; ++r) {
			uint8_t* upper = out + static_cast<std::ptrdiff_t>(2 * r) * pitch;
			uint8_t* lower = upper + pitch;
			const Pair right = across[r] >> 1;
			const Pair below = (p[r] + p[r + 1]) >> 1;
			const Pair diagonal = (across[r] + across[r + 1]) >> 2;
			if (!checked || upper < end) {
				store(upper, p[r], right, one);
			}
			if (!checked || lower < end) {
				store(lower, below, diagonal, one);
			}
		}
	}

	// One row block: the columns two by two, the carried one and the two
	// read, then the right edge.
	template <bool checked>
	void block(const Texel* first, int sw, bool right_real, unsigned numxloops, uint8_t* out) const {
		constexpr int blockwidth = 2;
		const Texel* texel = first;
		const Texel* const xloop_end = first + (right_real ? sw + 1 : ((sw - 1) | 1));
		Pair carried[5]; // its second word is the carried column
		column(carried, 0);
		++texel;
		if constexpr (!checked) {
			LNTF_DEBUG_ASSERT(xloop_end == (texel + numxloops * blockwidth));
		}
		constexpr int step = 4 * static_cast<int>(sizeof(Pixel));
		for (; texel != xloop_end; texel += blockwidth) {
			Pair read[5], left[5];
			columns(read, texel - first);
			for (int r = 0; r < 5; ++r) {
				left[r] = Bilinear_lanes::shift_in(carried[r], read[r]);
			}
			emit<checked>(left, read, out);
			for (int r = 0; r < 5; ++r) {
				carried[r] = read[r];
			}
			out += step;
		}
		if (right_real) {
			return;
		}
		Pair last[5];
		if (sw % 2 == 1) {
			for (int r = 0; r < 5; ++r) {
				last[r] = Bilinear_lanes::shift_in(carried[r], carried[r]);
			}
			emit<checked>(last, last, out, true);
			return;
		}
		Pair read[5];
		column(read, texel - first);
		for (int r = 0; r < 5; ++r) {
			last[r] = Bilinear_lanes::shift_in(carried[r], read[r]);
		}
		emit<checked>(last, read, out);
	}
};

template <typename A> bool double_rect(const A& access, LNTF_BILINEAR_SCALE_ARGS) {
	using Texel = typename A::Texel;
	static_cast<void>(dw);
	if (sw < 1 || sh < 1 || dh < 1) {
		return true;
	}
	const Bilinear_walk::Edges e = Bilinear_walk::edges(src, sx, sy, sw, sh, clamp);
	const std::ptrdiff_t stride = Bilinear_walk::stride_of<Texel>(src);
	const Texel* first = Bilinear_walk::texel_at<Texel>(src, sx, sy);
	const unsigned numxloops = (static_cast<unsigned>(sw - 1) >> 1) + (e.right_real ? 1u : 0u);
	const int full_blocks = (sh - 1) >> 2;
	const int last_rows = sh - 4 * full_blocks;
	// A last block of four rows with two surface rows below it needs no
	// bounds tests either.
	const bool last_unchecked = last_rows == 4 && !clamp && int64_t{sy} + sh + 2 <= src->h;
	const int unchecked = full_blocks + (last_unchecked ? 1 : 0);
	// The blocks without bounds tests are walked in signed 32-bit texel
	// counts; a walk that count cannot reach is left to the any-factor path.
	const int32_t walk_end = static_cast<int32_t>(4u * static_cast<uint32_t>(stride) * static_cast<uint32_t>(unchecked));
	Doubler<A> d{access, {}, pitch, dst + static_cast<std::ptrdiff_t>(dh) * pitch};
	uint8_t* out = dst;
	for (int k = 0; k <= full_blocks; ++k) {
		const Texel* block = first + 4 * k * stride;
		if (k < unchecked) {
			if (int64_t{walk_end} < 4 * int64_t{k} * stride) {
				return false;
			}
			for (int r = 0; r < 5; ++r) {
				d.rows[r] = block + r * stride;
			}
			d.template block<false>(block, sw, e.right_real, numxloops, out);
		} else {
			// Rows past the block's own take its last row; the targets they
			// would give lie below the end and are not written.
			for (int r = 0; r < 5; ++r) {
				d.rows[r] = block + (r < last_rows ? r : last_rows - 1) * stride;
			}
			if (e.below_real) {
				d.rows[last_rows] = block + last_rows * stride;
			}
			d.template block<true>(block, sw, e.right_real, numxloops, out);
		}
		out += 8 * static_cast<std::ptrdiff_t>(pitch);
	}
	return true;
}

template <typename Access> bool BilinearScalerInternal_2x(LNTF_BILINEAR_SCALE_ARGS) {
	return with_bilinear_access<Access>(scaler_colour_state(), [&](const auto& access) {
		return double_rect(access, src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp);
	});
}
} // namespace

LNTF_BILINEAR_INSTANCES(bilinear_2x_instance, BilinearScalerInternal_2x)
