#ifndef LNTF_IMAGEWIN_SCALER_COLOUR_H
#define LNTF_IMAGEWIN_SCALER_COLOUR_H

// How every scale function turns palette indices into target pixels. Nothing
// here knows SDL: the kernels, their tests and their benchmarks run on plain
// memory with a mirror of the target's pixel format.

#include <cstdint>

// A copy of what SDL tells about the target's pixel format, taken on entry
// to every scale call.
struct Scaler_dest_format {
	uint32_t format = 0; // SDL's format code, kept for reports
	int bits_per_pixel = 0;
	int bytes_per_pixel = 0;
	uint32_t Rmask = 0, Gmask = 0, Bmask = 0, Amask = 0;
	int Rbits = 0, Gbits = 0, Bbits = 0, Abits = 0;
	int Rshift = 0, Gshift = 0, Bshift = 0, Ashift = 0;
};

// The five slots of a registry entry, one per kind of target.
enum class Scaler_dest_kind { rgb565, rgb555, other16, bits32, other_depth };

// The one record through which every scale function converts colours. It is
// rewritten on entry to each scale call, so scale functions never run at the
// same time.
struct Scaler_colour_state {
	Scaler_dest_format scaler_dest_format{};
	// Entry i: the colour of index i as c0, c1, c2 and a byte nobody reads.
	// The 5-6-5 and 5-5-5 functions keep blue in c0 for a blue-high target,
	// so c0 always goes to the highest field.
	uint8_t scaler_palette[256][4]{};
};

Scaler_colour_state& scaler_colour_state();

// Three 8-bit components side by side in one word, each in a lane wide enough
// for the sums the mixing rules take (up to 16 times a component), so one
// addition mixes all three and one shift divides them.
using Scaler_triple = uint64_t;

namespace Scaler_colour {
inline bool is_565(uint32_t r, uint32_t g, uint32_t b) {
	return (r == 0xF800 && g == 0x07E0 && b == 0x001F) || (r == 0x001F && g == 0x07E0 && b == 0xF800);
}
inline bool is_555(uint32_t r, uint32_t g, uint32_t b) {
	return (r == 0x7C00 && g == 0x03E0 && b == 0x001F) || (r == 0x001F && g == 0x03E0 && b == 0x7C00);
}

// Which slot the window calls for a target format, given which slots the
// entry fills: a 5-6-5 or 5-5-5 target without its own function takes the
// other-16-bit one.
Scaler_dest_kind kind_for(const Scaler_dest_format& f, bool has_565, bool has_555);

// Entry steps shared by every fixed-factor function: keep the format, and
// refresh the palette table from `palette` (`count` colours of 4 bytes R, G,
// B, A) when there is one. The 5-6-5 and 5-5-5 kinds store B, G, R for a
// target whose masks are not exactly the red-high ones; every other kind
// copies the colours as they are.
void refresh(Scaler_colour_state& state, Scaler_dest_kind kind, const Scaler_dest_format& format,
             const uint8_t* palette, int count);

constexpr int lane_bits = 21;
constexpr Scaler_triple lane_byte = 0xFFu | Scaler_triple{0xFFu} << lane_bits | Scaler_triple{0xFFu} << (2 * lane_bits);

inline Scaler_triple triple(uint32_t c0, uint32_t c1, uint32_t c2) {
	return Scaler_triple{c0} | Scaler_triple{c1} << lane_bits | Scaler_triple{c2} << (2 * lane_bits);
}
inline uint32_t lane(Scaler_triple t, int k) {
	return static_cast<uint32_t>(t >> (k * lane_bits)) & 0xFFu;
}
// The mixtures, per component, rounding down.
inline Scaler_triple mix2(Scaler_triple p, Scaler_triple q) {
	return (p + q) >> 1 & lane_byte;
}
inline Scaler_triple mix4(Scaler_triple p, Scaler_triple q, Scaler_triple r, Scaler_triple s) {
	return (p + q + r + s) >> 2 & lane_byte;
}
inline Scaler_triple mix31(Scaler_triple p, Scaler_triple q) {
	return (3 * p + q) >> 2 & lane_byte;
}
inline Scaler_triple mix611(Scaler_triple p, Scaler_triple q, Scaler_triple r) {
	return (6 * p + q + r) >> 3 & lane_byte;
}

// The palette table as triples, one per index.
void build_triples(const Scaler_colour_state& state, Scaler_triple out[256]);
} // namespace Scaler_colour

// The packers of the five target kinds: three 8-bit components (c0 to the
// highest field for the 5-6-5 and 5-5-5 kinds, else R, G, B) into one pixel
// with no alpha bits. A field narrower than 8 bits takes the component's top
// bits; a wider one takes the component in its top bits; a field of no bits
// takes nothing.
struct Pack_565 {
	using Pixel = uint16_t;
	[[gnu::always_inline]] Pixel operator()(uint32_t c0, uint32_t c1, uint32_t c2) const {
		return static_cast<Pixel>((c0 >> 3) << 11 | (c1 >> 2) << 5 | c2 >> 3);
	}
	[[gnu::always_inline]] Pixel operator()(Scaler_triple t) const {
		return static_cast<Pixel>((t >> 3 & 0x1F) << 11 | (t >> (Scaler_colour::lane_bits + 2) & 0x3F) << 5 |
		                          (t >> (2 * Scaler_colour::lane_bits + 3) & 0x1F));
	}
};

struct Pack_555 {
	using Pixel = uint16_t;
	[[gnu::always_inline]] Pixel operator()(uint32_t c0, uint32_t c1, uint32_t c2) const {
		return static_cast<Pixel>((c0 >> 3) << 10 | (c1 >> 3) << 5 | c2 >> 3);
	}
	[[gnu::always_inline]] Pixel operator()(Scaler_triple t) const {
		return static_cast<Pixel>((t >> 3 & 0x1F) << 10 | (t >> (Scaler_colour::lane_bits + 3) & 0x1F) << 5 |
		                          (t >> (2 * Scaler_colour::lane_bits + 3) & 0x1F));
	}
};

// Any other 16-bit or 32-bit target, by the channel widths and shifts of
// the format mirror.
template <typename P> struct Pack_fields {
	using Pixel = P;
	explicit Pack_fields(const Scaler_dest_format& f)
	    : fields{field(f.Rbits, f.Rshift, 0), field(f.Gbits, f.Gshift, 1), field(f.Bbits, f.Bshift, 2)} {}
	[[gnu::always_inline]] Pixel operator()(uint32_t c0, uint32_t c1, uint32_t c2) const {
		return (*this)(Scaler_colour::triple(c0, c1, c2));
	}
	// Only the low 8 bits of every lane are read, so a sum shifted down
	// may still carry bits of the next lane above them.
	[[gnu::always_inline]] Pixel operator()(Scaler_triple t) const {
		return static_cast<Pixel>(fields[0].put(t) | fields[1].put(t) | fields[2].put(t));
	}

private:
	// The component's kept bits move from their lane straight to the field.
	struct Field {
		uint32_t right, left;
		Scaler_triple mask;
		Scaler_triple put(Scaler_triple t) const { return (t >> right << left) & mask; }
	};
	static Field field(int bits, int shift, int lane) {
		if (bits <= 0 || shift < 0 || shift + bits > 32) {
			return {0, 0, 0};
		}
		const int kept = bits < 8 ? bits : 8;                        // component bits the field takes
		const int from = lane * Scaler_colour::lane_bits + 8 - kept; // lowest of them in the triple
		const int to = shift + bits - kept;                          // where it lands
		const Scaler_triple mask = ((Scaler_triple{1} << kept) - 1) << to;
		return from > to ? Field{static_cast<uint32_t>(from - to), 0, mask}
		                 : Field{0, static_cast<uint32_t>(to - from), mask};
	}
	Field fields[3];
};
using Pack_16 = Pack_fields<uint16_t>;
using Pack_32 = Pack_fields<uint32_t>;

// A 32-bit target of three 8-bit fields at the given shifts, the common
// desktop layouts, packed with shifts the compiler knows.
template <int Rshift, int Gshift, int Bshift> struct Pack_8888 {
	using Pixel = uint32_t;
	[[gnu::always_inline]] Pixel operator()(uint32_t c0, uint32_t c1, uint32_t c2) const {
		return c0 << Rshift | c1 << Gshift | c2 << Bshift;
	}
	[[gnu::always_inline]] Pixel operator()(Scaler_triple t) const {
		return static_cast<Pixel>((t & 0xFF) << Rshift | (t >> Scaler_colour::lane_bits & 0xFF) << Gshift |
		                          (t >> (2 * Scaler_colour::lane_bits) & 0xFF) << Bshift);
	}
	static bool fits(const Scaler_dest_format& f) {
		return f.Rbits == 8 && f.Gbits == 8 && f.Bbits == 8 && f.Rshift == Rshift && f.Gshift == Gshift &&
		       f.Bshift == Bshift;
	}
};

// Calls `fn` with the packer of a target kind (nothing for the 8-bit kind),
// so a kernel is written once over the packer and each kind gets its own
// inner loop.
template <typename F> void with_packer(Scaler_dest_kind kind, const Scaler_dest_format& f, F&& fn) {
	switch (kind) {
	case Scaler_dest_kind::rgb565:
		fn(Pack_565{});
		break;
	case Scaler_dest_kind::rgb555:
		fn(Pack_555{});
		break;
	case Scaler_dest_kind::other16:
		fn(Pack_16(f));
		break;
	case Scaler_dest_kind::bits32:
		if (Pack_8888<16, 8, 0>::fits(f)) {
			fn(Pack_8888<16, 8, 0>{});
		} else if (Pack_8888<0, 8, 16>::fits(f)) {
			fn(Pack_8888<0, 8, 16>{});
		} else {
			fn(Pack_32(f));
		}
		break;
	case Scaler_dest_kind::other_depth:
		break;
	}
}

namespace Scaler_colour {
// The 256 target pixels of the current table, so inner loops do one look-up.
// `kind` picks the packer; the 32-bit table serves the 32-bit kind.
void build_lut16(Scaler_dest_kind kind, const Scaler_colour_state& state, uint16_t out[256]);
void build_lut32(const Scaler_colour_state& state, uint32_t out[256]);
inline void build_lut16(Scaler_dest_kind kind, uint16_t out[256]) {
	build_lut16(kind, scaler_colour_state(), out);
}
inline void build_lut32(uint32_t out[256]) {
	build_lut32(scaler_colour_state(), out);
}
} // namespace Scaler_colour

#endif
