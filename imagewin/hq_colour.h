#ifndef LNTF_IMAGEWIN_HQ_COLOUR_H
#define LNTF_IMAGEWIN_HQ_COLOUR_H

// The colour model every hq scaler shares: a palette table entry reduced to
// one packed word, its luminance and chrominance, the test that tells two
// colours apart, the mixtures on packed words and the packers of the four
// kinds of target. Plain integer arithmetic throughout: the outputs are
// fixed bit for bit.

#include "imagewin/scaler_colour.h"

#include <cstdint>

#if defined(LNTF_HQ_NO_FORCE_INLINE)
#define LNTF_HQ_INLINE inline
#else
#define LNTF_HQ_INLINE [[gnu::always_inline]] inline
#endif

// Byte 0 of the entry in bits 16-23 and byte 1 in bits 8-15, each with its
// two low bits cleared, byte 2 whole in bits 0-7. The cleared bits are what
// lets a packed sum of weights adding up to 4 (or 2) carry nothing from one
// channel into the next.
LNTF_HQ_INLINE constexpr uint32_t hq_rgb(const uint8_t entry[4]) {
	return static_cast<uint32_t>(entry[0] & 0xFC) << 16 | static_cast<uint32_t>(entry[1] & 0xFC) << 8 | entry[2];
}

// Y << 16 | U << 8 | V of an hq_rgb, the differences divided rounding down
// (an arithmetic shift), so every field stays within its byte.
LNTF_HQ_INLINE constexpr uint32_t hq_yuv(uint32_t rgb) {
	const int r = static_cast<int>(rgb >> 16 & 0xFF);
	const int g = static_cast<int>(rgb >> 8 & 0xFF);
	const int b = static_cast<int>(rgb & 0xFF);
	const int y = (r + g + b) >> 2;
	const int u = 128 + ((r - b) >> 2);
	const int v = 128 + ((2 * g - r - b) >> 3);
	return static_cast<uint32_t>(y << 16 | u << 8 | v);
}

// True when two hq_yuv values count as different colours: Y apart by more
// than 48, U by more than 7 or V by more than 6. Bits 24-31 take no part.
LNTF_HQ_INLINE constexpr bool hq_yuv_differs(uint32_t a, uint32_t b) {
	const int32_t dy = static_cast<int32_t>(a & 0xFF0000) - static_cast<int32_t>(b & 0xFF0000);
	const int32_t du = static_cast<int32_t>(a & 0xFF00) - static_cast<int32_t>(b & 0xFF00);
	const int32_t dv = static_cast<int32_t>(a & 0xFF) - static_cast<int32_t>(b & 0xFF);
	// All three at once: on busy pictures an early answer mispredicts.
	return ((dy < 0 ? -dy : dy) > 0x300000) | ((du < 0 ? -du : du) > 0x700) | ((dv < 0 ? -dv : dv) > 6);
}

// (wa a + wb b + wc c) / d per channel for weights adding up to d = 2 or 4:
// one packed sum and one shift, exact because the operands are hq_rgb values.
template <unsigned Wa, unsigned Wb, unsigned Wc, unsigned D>
LNTF_HQ_INLINE constexpr uint32_t hq_sum(uint32_t a, uint32_t b, uint32_t c) {
	static_assert(Wa + Wb + Wc == D && (D == 2 || D == 4), "a packed sum divides by 2 or 4");
	return (Wa * a + Wb * b + Wc * c) >> (D == 2 ? 1 : 2);
}

// The same for d = 8 or 16 on any 24-bit operands: the outer channels in two
// 16-bit lanes of one word, the middle one in another, each sum masked to the
// bits of its quotient.
template <unsigned Wa, unsigned Wb, unsigned Wc, unsigned D>
LNTF_HQ_INLINE constexpr uint32_t hq_lanes(uint32_t a, uint32_t b, uint32_t c) {
	static_assert(Wa + Wb + Wc == D && (D == 8 || D == 16), "a lane mixture divides by 8 or 16");
	constexpr uint32_t quotient = 0xFFu * D; // the bits of sum / D, still in place
	const uint32_t hl = (Wa * (a & 0xFF00FF) + Wb * (b & 0xFF00FF) + Wc * (c & 0xFF00FF)) & (quotient * 0x10001u);
	const uint32_t m = (Wa * (a & 0xFF00) + Wb * (b & 0xFF00) + Wc * (c & 0xFF00)) & (quotient << 8);
	return (hl | m) >> (D == 8 ? 3 : 4);
}

// The packers of an hq colour (bits 16-23 to the highest field of a 5-6-5 or
// 5-5-5 target, else red, green, blue): the top bits of every channel, alpha
// bits 0.
struct Hq_pack_565 {
	using Pixel = uint16_t;
	LNTF_HQ_INLINE Pixel operator()(uint32_t c) const {
		return static_cast<Pixel>((c >> 19) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
	}
};

struct Hq_pack_555 {
	using Pixel = uint16_t;
	LNTF_HQ_INLINE Pixel operator()(uint32_t c) const {
		return static_cast<Pixel>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F));
	}
};

// Any other 16-bit or 32-bit layout, by the widths and shifts of the target's
// format through the shared packer, so a field wider than 8 bits takes the
// channel in its top bits as every scaler's does.
template <typename P> struct Hq_pack_fields {
	using Pixel = P;
	explicit Hq_pack_fields(const Scaler_dest_format& f) : pack(f) {}
	// The shared packer reads the low 8 bits of each of its lanes only.
	LNTF_HQ_INLINE Pixel operator()(uint32_t c) const {
		return pack(Scaler_triple{c >> 16} | Scaler_triple{c >> 8} << Scaler_colour::lane_bits |
		            Scaler_triple{c} << (2 * Scaler_colour::lane_bits));
	}
	Pack_fields<P> pack;
};

// Three 8-bit fields at fixed shifts, the usual desktop layouts: XRGB8888
// takes the colour as it is.
template <int Rshift, int Gshift, int Bshift> struct Hq_pack_8888 {
	using Pixel = uint32_t;
	LNTF_HQ_INLINE Pixel operator()(uint32_t c) const {
		if constexpr (Rshift == 16 && Gshift == 8 && Bshift == 0) {
			return c;
		} else {
			return (c >> 16 & 0xFF) << Rshift | (c >> 8 & 0xFF) << Gshift | (c & 0xFF) << Bshift;
		}
	}
	static bool fits(const Scaler_dest_format& f) {
		return f.Rbits == 8 && f.Gbits == 8 && f.Bbits == 8 && f.Rshift == Rshift && f.Gshift == Gshift &&
		       f.Bshift == Bshift;
	}
};

// Calls `fn` with the packer of a 32-bit target: the usual layouts with
// their shifts known to the compiler, any other through the format's fields.
template <typename F> void with_hq_packer_32(const Scaler_dest_format& f, F&& fn) {
	if (Hq_pack_8888<16, 8, 0>::fits(f)) {
		fn(Hq_pack_8888<16, 8, 0>{});
	} else if (Hq_pack_8888<0, 8, 16>::fits(f)) {
		fn(Hq_pack_8888<0, 8, 16>{});
	} else {
		fn(Hq_pack_fields<uint32_t>(f));
	}
}

#endif
