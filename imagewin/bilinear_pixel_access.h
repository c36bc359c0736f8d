#ifndef LNTF_IMAGEWIN_BILINEAR_PIXEL_ACCESS_H
#define LNTF_IMAGEWIN_BILINEAR_PIXEL_ACCESS_H

// How each format pair of the filtering scaler turns one source texel into
// three 8-bit components and three components into one target pixel. The
// filtering paths are written once over these types; every blend happens on
// the components in between, so a pair differs from another only here.
//
// Each type offers the plain form (`read`, `write`) and a working form for
// the inner loops: `lanes` gives the three components in 16-bit lanes of one
// word, so one multiplication weighs all three, and `pixel` writes such a
// word (each lane 0 to 255). Both forms give the same pixels; the working
// form may order the lanes as suits its target. A type whose target packs
// its fields apart cheaply also offers `store_planes`: eight pixels from
// three vectors, each one lane of all eight, which the paths use where they
// blend eight columns at a time.

#include "imagewin/scaler_colour.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

struct Bilinear_rgb {
	uint32_t r, g, b;
	bool operator==(const Bilinear_rgb&) const = default;
};

namespace Bilinear_lanes {
using Lanes = uint64_t;
// The low byte of every lane: what a shift leaves of a lane once its value
// is back to 0 .. 255.
constexpr Lanes low8 = 0x00FF00FF00FF00FFull;
constexpr Lanes low15 = 0x7FFF7FFF7FFF7FFFull;
constexpr Lanes bit0 = 0x0001000100010001ull;

constexpr Lanes make(uint32_t l0, uint32_t l1, uint32_t l2) {
	return Lanes{l0} | Lanes{l1} << 16 | Lanes{l2} << 32;
}
constexpr uint32_t lane(Lanes w, int k) {
	return static_cast<uint32_t>(w >> (16 * k)) & 0xFFFFu;
}
// Four bytes to four lanes and back: byte k of a pixel is lane k.
constexpr Lanes spread(uint32_t v) {
	Lanes x = v;
	x = (x | x << 16) & 0x0000FFFF0000FFFFull;
	return (x | x << 8) & low8;
}
constexpr uint32_t gather(Lanes w) {
	const Lanes t = (w | w >> 8) & 0x0000FFFF0000FFFFull;
	return static_cast<uint32_t>(t | t >> 16);
}
} // namespace Bilinear_lanes

// Two lane words side by side, two neighbouring texels or pixels, so one
// vector operation blends both: word k is lanes 4k .. 4k + 3, and every
// operation stays inside its 16-bit lane. The filtering paths are written in
// these GCC and Clang vector types.
#if !defined(__GNUC__)
#error "The filtering scaler needs the GCC or Clang vector extensions."
#endif
namespace Bilinear_lanes {
typedef uint16_t Pair __attribute__((vector_size(16)));
typedef uint64_t Pair_words __attribute__((vector_size(16)));
typedef uint8_t Pair_bytes __attribute__((vector_size(8)));

// Vector casts keep the bits, as a union would.
inline Pair pair(Lanes a, Lanes b) {
	const Pair_words w = {a, b};
	return (Pair)w;
}
inline Lanes word(Pair v, int k) {
	return ((Pair_words)v)[k];
}
// Four pairs (eight texels or pixels in order, four lanes each) as three
// planes: lane k of all eight in plane k; lane 3 is left out.
struct Planes {
	Pair c0, c1, c2;
};
inline Planes planes(Pair v0, Pair v1, Pair v2, Pair v3) {
	const Pair t0 = __builtin_shufflevector(v0, v1, 0, 8, 1, 9, 2, 10, 3, 11);
	const Pair t1 = __builtin_shufflevector(v0, v1, 4, 12, 5, 13, 6, 14, 7, 15);
	const Pair t2 = __builtin_shufflevector(v2, v3, 0, 8, 1, 9, 2, 10, 3, 11);
	const Pair t3 = __builtin_shufflevector(v2, v3, 4, 12, 5, 13, 6, 14, 7, 15);
	// Lanes 0 and 1 of the first four, lane 2 of the first four; then of the
	// last four.
	const Pair u0 = __builtin_shufflevector(t0, t1, 0, 8, 1, 9, 2, 10, 3, 11);
	const Pair u1 = __builtin_shufflevector(t0, t1, 4, 12, 5, 13, 6, 14, 7, 15);
	const Pair u2 = __builtin_shufflevector(t2, t3, 0, 8, 1, 9, 2, 10, 3, 11);
	const Pair u3 = __builtin_shufflevector(t2, t3, 4, 12, 5, 13, 6, 14, 7, 15);
	return {__builtin_shufflevector(u0, u2, 0, 1, 2, 3, 8, 9, 10, 11),
	        __builtin_shufflevector(u0, u2, 4, 5, 6, 7, 12, 13, 14, 15),
	        __builtin_shufflevector(u1, u3, 0, 1, 2, 3, 8, 9, 10, 11)};
}
// Whether an access type writes eight pixels from three such planes.
template <typename A>
constexpr bool writes_planes = requires(uint8_t* row, Pair p) { A::store_planes(row, 0, p, p, p, 8); };

// Word 1 of `a` and word 0 of `b`: a pair one texel further right.
inline Pair shift_in(Pair a, Pair b) {
	return (Pair)__builtin_shufflevector((Pair_words)a, (Pair_words)b, 1, 2);
}
// Words 0 of both, and words 1 of both: two interleaved pairs back in order.
inline Pair firsts(Pair a, Pair b) {
	return (Pair)__builtin_shufflevector((Pair_words)a, (Pair_words)b, 0, 2);
}
inline Pair seconds(Pair a, Pair b) {
	return (Pair)__builtin_shufflevector((Pair_words)a, (Pair_words)b, 1, 3);
}
} // namespace Bilinear_lanes

// What every access type offers on pairs unless it has a faster way: two
// texels read one by one, two pixels written one by one.
template <typename A> struct Bilinear_pairs {
	template <typename Texel> Bilinear_lanes::Pair pair(const Texel* t) const {
		const A& a = static_cast<const A&>(*this);
		return Bilinear_lanes::pair(a.lanes(t), a.lanes(t + 1));
	}
	// Texel `t` as both words.
	template <typename Texel> Bilinear_lanes::Pair both(const Texel* t) const {
		const Bilinear_lanes::Lanes w = static_cast<const A&>(*this).lanes(t);
		return Bilinear_lanes::pair(w, w);
	}
	// Pixels (x, x + 1) of `row`, or only x.
	void store_pair(uint8_t* row, int x, Bilinear_lanes::Pair v) const {
		store(row, x, static_cast<const A&>(*this).pixel(Bilinear_lanes::word(v, 0)));
		store(row, x + 1, static_cast<const A&>(*this).pixel(Bilinear_lanes::word(v, 1)));
	}
	void store_first(uint8_t* row, int x, Bilinear_lanes::Pair v) const {
		store(row, x, static_cast<const A&>(*this).pixel(Bilinear_lanes::word(v, 0)));
	}
	// Pixels x .. x + 3: the words of `a`, then those of `b`.
	void store_quad(uint8_t* row, int x, Bilinear_lanes::Pair a, Bilinear_lanes::Pair b) const {
		static_cast<const A&>(*this).store_pair(row, x, a);
		static_cast<const A&>(*this).store_pair(row, x + 2, b);
	}

protected:
	template <typename Pixel> static void store(uint8_t* row, int x, Pixel p) {
		std::memcpy(row + static_cast<std::ptrdiff_t>(x) * static_cast<std::ptrdiff_t>(sizeof p), &p, sizeof p);
	}
};

// The 5-6-5 and 5-5-5 packings of a pair, both words at once: the kept
// bits of each lane masked, then moved to their fields.
template <int red_left, int green_right> struct Bilinear_pack_5x5 {
	static constexpr Bilinear_lanes::Lanes kept =
	    Bilinear_lanes::make(0xF8, red_left == 8 ? 0xFC : 0xF8, 0xF8);
	static uint16_t one(Bilinear_lanes::Lanes w) {
		const Bilinear_lanes::Lanes m = w & kept;
		return static_cast<uint16_t>(m << red_left | m >> green_right | m >> 35);
	}
	static Bilinear_lanes::Pair_words words(Bilinear_lanes::Pair v) {
		const Bilinear_lanes::Pair_words m = (Bilinear_lanes::Pair_words)v & kept;
		return m << red_left | m >> green_right | m >> 35;
	}
	static void two(uint8_t* row, int x, Bilinear_lanes::Pair v) {
		const Bilinear_lanes::Pair_words p = words(v);
		const uint16_t out[2] = {static_cast<uint16_t>(p[0]), static_cast<uint16_t>(p[1])};
		std::memcpy(row + 2 * static_cast<std::ptrdiff_t>(x), out, sizeof out);
	}
	// Four pixels at once: the first two lanes of every word as one 32-bit
	// lane and its third lane as another, both moved to their fields, then
	// the 16-bit results merged two by two.
	static void four(uint8_t* row, int x, Bilinear_lanes::Pair a, Bilinear_lanes::Pair b) {
		typedef uint32_t Dwords __attribute__((vector_size(16)));
		const Bilinear_lanes::Pair k = (Bilinear_lanes::Pair)Bilinear_lanes::Pair_words{kept, kept};
		const Dwords ma = (Dwords)(a & k), mb = (Dwords)(b & k);
		const Dwords low = __builtin_shufflevector(ma, mb, 0, 2, 4, 6);
		const Dwords third = __builtin_shufflevector(ma, mb, 1, 3, 5, 7);
		const Dwords p = (low << red_left | low >> green_right | third >> 3) & 0xFFFFu;
		const Bilinear_lanes::Pair_words q = (Bilinear_lanes::Pair_words)p | (Bilinear_lanes::Pair_words)p >> 16;
		const Dwords d = __builtin_shufflevector((Dwords)q, (Dwords)q, 0, 2, 0, 2);
		const uint64_t out = ((Bilinear_lanes::Pair_words)d)[0];
		std::memcpy(row + 2 * static_cast<std::ptrdiff_t>(x), &out, sizeof out);
	}
	// Eight pixels from one component each of c0, c1 and c2 (lane k of each
	// the pixel x + k), the first `count` of them written.
	static void planes(uint8_t* row, int x, Bilinear_lanes::Pair c0, Bilinear_lanes::Pair c1, Bilinear_lanes::Pair c2,
	                   int count) {
		constexpr uint16_t five = 0xF8, green = red_left == 8 ? 0xFC : 0xF8;
		const Bilinear_lanes::Pair p = (c0 & five) << red_left | (c1 & green) << (16 - green_right) | c2 >> 3;
		uint8_t* at = row + 2 * static_cast<std::ptrdiff_t>(x);
		if (count == 8) {
			std::memcpy(at, &p, sizeof p);
		} else {
			std::memcpy(at, &p, 2 * static_cast<size_t>(count));
		}
	}
};
using Bilinear_pack_565 = Bilinear_pack_5x5<8, 13>;
using Bilinear_pack_555 = Bilinear_pack_5x5<7, 14>;

// One colour field of a target format as the record-driven types use it. A
// field of at most 8 bits takes the component's top bits and reads back
// with zero low bits; a wider one (the 10-bit layouts) holds the component
// in its top 8 bits, the shared packers' rule, and reads back its top 8
// bits. A field of no bits, or one that does not fit the pixel, reads 0 and
// takes nothing. No shift is ever negative or 32 and over.
struct Bilinear_field {
	uint32_t mask = 0;
	int from_right = 0, from_left = 0;

	static Bilinear_field of(uint32_t mask, int bits, int shift, int pixel_bits) {
		if (bits <= 0 || shift < 0 || shift + bits > pixel_bits) {
			return {};
		}
		if (bits <= 8) {
			return {mask, shift, 8 - bits};
		}
		return {mask, shift + bits - 8, 0};
	}
	uint32_t read(uint32_t v) const { return ((v & mask) >> from_right << from_left) & 0xFFu; }
};

class Bilinear_palette_source {
public:
	using Texel = uint8_t;
	static constexpr int texel_bytes = 1;

	explicit Bilinear_palette_source(const Scaler_colour_state& s) : palette(s.scaler_palette) {}
	Bilinear_rgb read(const Texel* t) const {
		const uint8_t* e = palette[*t];
		return {e[0], e[1], e[2]};
	}

protected:
	const uint8_t (*palette)[4];
};

// Palette index to a 5-5-5 or 5-6-5 target, c0 into the top field.
template <typename Pack, typename Packing>
class PixelAccess8toFixed : public Bilinear_palette_source, public Bilinear_pairs<PixelAccess8toFixed<Pack, Packing>> {
public:
	using Pixel = uint16_t;
	static constexpr int pixel_bytes = 2;

	explicit PixelAccess8toFixed(const Scaler_colour_state& s) : Bilinear_palette_source(s) {
		for (int i = 0; i < 256; ++i) {
			table[i] = Bilinear_lanes::make(palette[i][0], palette[i][1], palette[i][2]);
		}
	}
	Pixel write(uint32_t r, uint32_t g, uint32_t b) const { return Pack{}(r, g, b); }
	Bilinear_lanes::Lanes lanes(const Texel* t) const { return table[*t]; }
	static Pixel pixel(Bilinear_lanes::Lanes w) { return Packing::one(w); }
	static void store_pair(uint8_t* row, int x, Bilinear_lanes::Pair v) { Packing::two(row, x, v); }
	static void store_quad(uint8_t* row, int x, Bilinear_lanes::Pair a, Bilinear_lanes::Pair b) {
		Packing::four(row, x, a, b);
	}
	static void store_planes(uint8_t* row, int x, Bilinear_lanes::Pair c0, Bilinear_lanes::Pair c1,
	                         Bilinear_lanes::Pair c2, int count) {
		Packing::planes(row, x, c0, c1, c2, count);
	}

private:
	Bilinear_lanes::Lanes table[256];
};
// Lane bits 3-7 to 10-14, 19-23 to 5-9, 35-39 to 0-4.
using PixelAccess8to555 = PixelAccess8toFixed<Pack_555, Bilinear_pack_555>;
// Lane bits 3-7 to 11-15, 18-23 to 5-10, 35-39 to 0-4.
using PixelAccess8to565 = PixelAccess8toFixed<Pack_565, Bilinear_pack_565>;

// Palette index to a target of any layout, by the bit counts and shifts of
// the format record; P is the target pixel (16 or 32 bits).
template <typename P>
class PixelAccess8toFields : public Bilinear_palette_source, public Bilinear_pairs<PixelAccess8toFields<P>> {
public:
	using Pixel = P;
	static constexpr int pixel_bytes = sizeof(P);

	explicit PixelAccess8toFields(const Scaler_colour_state& s)
	    : Bilinear_palette_source(s), pack(s.scaler_dest_format) {
		for (int i = 0; i < 256; ++i) {
			table[i] = Bilinear_lanes::make(palette[i][0], palette[i][1], palette[i][2]);
		}
	}
	Pixel write(uint32_t r, uint32_t g, uint32_t b) const { return pack(r, g, b); }
	Bilinear_lanes::Lanes lanes(const Texel* t) const { return table[*t]; }
	Pixel pixel(Bilinear_lanes::Lanes w) const {
		return write(Bilinear_lanes::lane(w, 0), Bilinear_lanes::lane(w, 1), Bilinear_lanes::lane(w, 2));
	}

private:
	Pack_fields<P> pack;
	Bilinear_lanes::Lanes table[256];
};
using PixelAccess8to16 = PixelAccess8toFields<uint16_t>;
using PixelAccess8to32 = PixelAccess8toFields<uint32_t>;

// A 5-5-5 or 5-6-5 texel to a target of its layout: the fields by position,
// bit 15 of 5-5-5 dropped; a texel written back unblended keeps its fields.
template <int green_bits, typename Pack, typename Packing>
class PixelAccessFixedToFixed : public Bilinear_pairs<PixelAccessFixedToFixed<green_bits, Pack, Packing>> {
public:
	using Texel = uint16_t;
	using Pixel = uint16_t;
	static constexpr int texel_bytes = 2, pixel_bytes = 2;

	explicit PixelAccessFixedToFixed(const Scaler_colour_state&) {}
	static Bilinear_rgb read(const Texel* t) {
		const uint32_t v = *t;
		return {(v >> (5 + green_bits) & 0x1F) << 3, (v >> 5 & green) << (8 - green_bits), (v & 0x1F) << 3};
	}
	static Pixel write(uint32_t r, uint32_t g, uint32_t b) { return Pack{}(r, g, b); }
	static Bilinear_lanes::Lanes lanes(const Texel* t) {
		const Bilinear_lanes::Lanes v = *t;
		return (v >> (green_bits + 2) & 0xF8) | (v << (19 - green_bits) & Bilinear_lanes::Lanes{green << (8 - green_bits)} << 16) |
		       (v << 35 & 0xF800000000ull);
	}
	static Pixel pixel(Bilinear_lanes::Lanes w) { return Packing::one(w); }
	static void store_pair(uint8_t* row, int x, Bilinear_lanes::Pair v) { Packing::two(row, x, v); }
	static void store_quad(uint8_t* row, int x, Bilinear_lanes::Pair a, Bilinear_lanes::Pair b) {
		Packing::four(row, x, a, b);
	}
	static void store_planes(uint8_t* row, int x, Bilinear_lanes::Pair c0, Bilinear_lanes::Pair c1,
	                         Bilinear_lanes::Pair c2, int count) {
		Packing::planes(row, x, c0, c1, c2, count);
	}

private:
	static constexpr uint32_t green = (1u << green_bits) - 1;
};
using PixelAccess555to555 = PixelAccessFixedToFixed<5, Pack_555, Bilinear_pack_555>;
using PixelAccess565to565 = PixelAccessFixedToFixed<6, Pack_565, Bilinear_pack_565>;

// A 16- or 32-bit texel in the target's own layout, read by the masks,
// shifts and bit counts of the format record and written by its bit counts
// and shifts.
template <typename P> class PixelAccessFieldsToFields : public Bilinear_pairs<PixelAccessFieldsToFields<P>> {
public:
	using Texel = P;
	using Pixel = P;
	static constexpr int texel_bytes = sizeof(P), pixel_bytes = sizeof(P);

	explicit PixelAccessFieldsToFields(const Scaler_colour_state& s)
	    : r(field(s.scaler_dest_format.Rmask, s.scaler_dest_format.Rbits, s.scaler_dest_format.Rshift)),
	      g(field(s.scaler_dest_format.Gmask, s.scaler_dest_format.Gbits, s.scaler_dest_format.Gshift)),
	      b(field(s.scaler_dest_format.Bmask, s.scaler_dest_format.Bbits, s.scaler_dest_format.Bshift)),
	      pack(s.scaler_dest_format) {}
	Bilinear_rgb read(const Texel* t) const {
		const uint32_t v = *t;
		return {r.read(v), g.read(v), b.read(v)};
	}
	Pixel write(uint32_t c0, uint32_t c1, uint32_t c2) const { return pack(c0, c1, c2); }
	Bilinear_lanes::Lanes lanes(const Texel* t) const {
		const uint32_t v = *t;
		return Bilinear_lanes::make(r.read(v), g.read(v), b.read(v));
	}
	Pixel pixel(Bilinear_lanes::Lanes w) const {
		return write(Bilinear_lanes::lane(w, 0), Bilinear_lanes::lane(w, 1), Bilinear_lanes::lane(w, 2));
	}

private:
	static Bilinear_field field(uint32_t mask, int bits, int shift) {
		return Bilinear_field::of(mask, bits, shift, 8 * static_cast<int>(sizeof(P)));
	}
	Bilinear_field r, g, b;
	Pack_fields<P> pack;
};
using PixelAccess16to16 = PixelAccessFieldsToFields<uint16_t>;
using PixelAccess32to32 = PixelAccessFieldsToFields<uint32_t>;

// The common 32-bit layouts, three 8-bit fields on byte boundaries (XRGB,
// ARGB, ABGR and the like), with the working lanes in the pixel's byte
// order, so a blended word goes to its pixel in a few operations. They
// give the same pixels as PixelAccess8to32 and PixelAccess32to32.
namespace Bilinear_bytes {
inline bool fits(const Scaler_dest_format& f) {
	const int s[3] = {f.Rshift, f.Gshift, f.Bshift};
	if (f.Rbits != 8 || f.Gbits != 8 || f.Bbits != 8) {
		return false;
	}
	for (int i = 0; i < 3; ++i) {
		if (s[i] < 0 || s[i] > 24 || s[i] % 8 != 0 || s[i] == s[(i + 1) % 3]) {
			return false;
		}
	}
	return true;
}
// The record-driven read takes each field through its mask as well.
inline bool masks_fit(const Scaler_dest_format& f) {
	return fits(f) && f.Rmask == 0xFFu << f.Rshift && f.Gmask == 0xFFu << f.Gshift && f.Bmask == 0xFFu << f.Bshift;
}
} // namespace Bilinear_bytes

// Two pixels from a pair: each lane's low byte, in order.
inline void bilinear_store_bytes(uint8_t* row, int x, Bilinear_lanes::Pair v) {
	const Bilinear_lanes::Pair_bytes b = __builtin_convertvector(v, Bilinear_lanes::Pair_bytes);
	std::memcpy(row + 4 * static_cast<std::ptrdiff_t>(x), &b, sizeof b);
}


class PixelAccess8to32_bytes : public Bilinear_palette_source, public Bilinear_pairs<PixelAccess8to32_bytes> {
public:
	using Pixel = uint32_t;
	static constexpr int pixel_bytes = 4;

	explicit PixelAccess8to32_bytes(const Scaler_colour_state& s) : Bilinear_palette_source(s) {
		const Scaler_dest_format& f = s.scaler_dest_format;
		for (int i = 0; i < 256; ++i) {
			table[i] = Bilinear_lanes::Lanes{palette[i][0]} << (2 * f.Rshift) |
			           Bilinear_lanes::Lanes{palette[i][1]} << (2 * f.Gshift) |
			           Bilinear_lanes::Lanes{palette[i][2]} << (2 * f.Bshift);
		}
		shifts[0] = f.Rshift;
		shifts[1] = f.Gshift;
		shifts[2] = f.Bshift;
	}
	Pixel write(uint32_t r, uint32_t g, uint32_t b) const {
		return r << shifts[0] | g << shifts[1] | b << shifts[2];
	}
	Bilinear_lanes::Lanes lanes(const Texel* t) const { return table[*t]; }
	static Pixel pixel(Bilinear_lanes::Lanes w) { return Bilinear_lanes::gather(w); }
	static void store_pair(uint8_t* row, int x, Bilinear_lanes::Pair v) { bilinear_store_bytes(row, x, v); }

private:
	int shifts[3];
	Bilinear_lanes::Lanes table[256];
};

class PixelAccess32to32_bytes : public Bilinear_pairs<PixelAccess32to32_bytes> {
public:
	using Texel = uint32_t;
	using Pixel = uint32_t;
	static constexpr int texel_bytes = 4, pixel_bytes = 4;

	explicit PixelAccess32to32_bytes(const Scaler_colour_state& s)
	    : colour(s.scaler_dest_format.Rmask | s.scaler_dest_format.Gmask | s.scaler_dest_format.Bmask),
	      shifts{s.scaler_dest_format.Rshift, s.scaler_dest_format.Gshift, s.scaler_dest_format.Bshift} {
		const Bilinear_lanes::Lanes w = Bilinear_lanes::spread(colour);
		colour_lanes = Bilinear_lanes::pair(w, w);
	}
	Bilinear_rgb read(const Texel* t) const {
		return {*t >> shifts[0] & 0xFFu, *t >> shifts[1] & 0xFFu, *t >> shifts[2] & 0xFFu};
	}
	Pixel write(uint32_t r, uint32_t g, uint32_t b) const {
		return r << shifts[0] | g << shifts[1] | b << shifts[2];
	}
	Bilinear_lanes::Lanes lanes(const Texel* t) const { return Bilinear_lanes::spread(*t & colour); }
	static Pixel pixel(Bilinear_lanes::Lanes w) { return Bilinear_lanes::gather(w); }
	// Two texels' bytes widened to lanes at once.
	Bilinear_lanes::Pair pair(const Texel* t) const {
		Bilinear_lanes::Pair_bytes b;
		std::memcpy(&b, t, sizeof b);
		return __builtin_convertvector(b, Bilinear_lanes::Pair) & colour_lanes;
	}
	static void store_pair(uint8_t* row, int x, Bilinear_lanes::Pair v) { bilinear_store_bytes(row, x, v); }

private:
	uint32_t colour;
	int shifts[3];
	Bilinear_lanes::Pair colour_lanes;
};

// The byte layouts whose colour fills the pixel's three low bytes (XRGB,
// XBGR and their alpha forms): lanes 0 to 2 are the colour, lane 3 stays 0,
// so eight pixels can also be written from one component each of three
// planes (lane k of each the pixel x + k), the first `count` of them.
namespace Bilinear_bytes {
inline bool low_three(const Scaler_dest_format& f) {
	return fits(f) && f.Rshift < 24 && f.Gshift < 24 && f.Bshift < 24;
}
inline void store_planes(uint8_t* row, int x, Bilinear_lanes::Pair c0, Bilinear_lanes::Pair c1,
                         Bilinear_lanes::Pair c2, int count) {
	using Bilinear_lanes::Pair;
	const Pair low = c0 | c1 << 8;
	const Pair first = __builtin_shufflevector(low, c2, 0, 8, 1, 9, 2, 10, 3, 11);
	const Pair second = __builtin_shufflevector(low, c2, 4, 12, 5, 13, 6, 14, 7, 15);
	uint8_t* at = row + 4 * static_cast<std::ptrdiff_t>(x);
	if (count == 8) {
		std::memcpy(at, &first, sizeof first);
		std::memcpy(at + sizeof first, &second, sizeof second);
	} else if (count > 4) {
		std::memcpy(at, &first, sizeof first);
		std::memcpy(at + sizeof first, &second, 4 * static_cast<size_t>(count - 4));
	} else {
		std::memcpy(at, &first, 4 * static_cast<size_t>(count));
	}
}
} // namespace Bilinear_bytes
template <typename Bytes> class Bilinear_low_three : public Bytes {
public:
	using Bytes::Bytes;
	static void store_planes(uint8_t* row, int x, Bilinear_lanes::Pair c0, Bilinear_lanes::Pair c1,
	                         Bilinear_lanes::Pair c2, int count) {
		Bilinear_bytes::store_planes(row, x, c0, c1, c2, count);
	}
};

// Runs `fn` with the access object a pair's variants work through: the
// pair's own type, or for the byte-aligned 32-bit layouts its faster twin;
// with `planes`, the twin of the three low bytes where the layout is one.
template <typename Access, bool planes = false, typename F>
decltype(auto) with_bilinear_access(const Scaler_colour_state& s, F&& fn) {
	if constexpr (std::is_same_v<Access, PixelAccess8to32>) {
		if (Bilinear_bytes::fits(s.scaler_dest_format)) {
			if constexpr (planes) {
				if (Bilinear_bytes::low_three(s.scaler_dest_format)) {
					return fn(Bilinear_low_three<PixelAccess8to32_bytes>(s));
				}
			}
			return fn(PixelAccess8to32_bytes(s));
		}
	} else if constexpr (std::is_same_v<Access, PixelAccess32to32>) {
		if (Bilinear_bytes::masks_fit(s.scaler_dest_format)) {
			if constexpr (planes) {
				if (Bilinear_bytes::low_three(s.scaler_dest_format)) {
					return fn(Bilinear_low_three<PixelAccess32to32_bytes>(s));
				}
			}
			return fn(PixelAccess32to32_bytes(s));
		}
	}
	return fn(Access(s));
}

#endif
