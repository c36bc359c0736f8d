#include "imagewin/sai_scaler.h"

#include "imagewin/image_window.h"

#include <algorithm>

namespace {
// The rule code is small pieces called per pixel; inlined, the compiler keeps
// the neighbourhood in registers.
#define LNTF_INLINE [[gnu::always_inline]] inline
#define LNTF_INLINE_LAMBDA __attribute__((always_inline))

// The 4 x 4 neighbourhood of c5, rows from the top: b0 b1 b2 b3 / c4 c5 c6
// s2 / c1 c2 c3 s1 / a0 a1 a2 a3, each read from its row where a test asks
// for it: copies of sixteen bytes would go to the stack and back for every
// block, and stores are what a block has least room for.
struct Around {
	const uint8_t *above, *row, *below, *below2;
	int left, at, right, right2;
	uint8_t c5;
	LNTF_INLINE uint8_t b0() const { return above[left]; }
	LNTF_INLINE uint8_t b1() const { return above[at]; }
	LNTF_INLINE uint8_t b2() const { return above[right]; }
	LNTF_INLINE uint8_t b3() const { return above[right2]; }
	LNTF_INLINE uint8_t c4() const { return row[left]; }
	LNTF_INLINE uint8_t c6() const { return row[right]; }
	LNTF_INLINE uint8_t s2() const { return row[right2]; }
	LNTF_INLINE uint8_t c1() const { return below[left]; }
	LNTF_INLINE uint8_t c2() const { return below[at]; }
	LNTF_INLINE uint8_t c3() const { return below[right]; }
	LNTF_INLINE uint8_t s1() const { return below[right2]; }
	LNTF_INLINE uint8_t a0() const { return below2[left]; }
	LNTF_INLINE uint8_t a1() const { return below2[at]; }
	LNTF_INLINE uint8_t a2() const { return below2[right]; }
	LNTF_INLINE uint8_t a3() const { return below2[right2]; }
};

// A pair adds 1 when both its pixels are c6 (and c6 is not c5), takes 1
// away when both are c5 (and c5 is not c6).
LNTF_INLINE int vote(const Around& n, uint8_t p, uint8_t q) {
	if (n.c5 == n.c6()) {
		return 0;
	}
	if (p == n.c6() && q == n.c6()) {
		return 1;
	}
	if (p == n.c5 && q == n.c5) {
		return -1;
	}
	return 0;
}

// Packing a mixture is most of the work of a block. For the 5-6-5 and
// 5-5-5 targets one multiplication gathers the three fields at once: the
// kept bits of each lane are shifted up into one 16-bit window, the partial
// products falling apart without carries.
template <typename Pack> struct Sai_pack {
	static constexpr bool whole_bytes = false;
	const Pack& pack;
	LNTF_INLINE typename Pack::Pixel operator()(Scaler_triple t) const { return pack(t); }
};
// 16-bit targets of 5-bit red and blue around a green field of `green`
// bits, c0 in the highest field.
template <int green> LNTF_INLINE uint16_t gather_16(Scaler_triple t) {
	constexpr int lb = Scaler_colour::lane_bits;
	constexpr Scaler_triple keep = 0xF8u | Scaler_triple{(0xFFu << (8 - green)) & 0xFFu} << lb |
	                               Scaler_triple{0xF8u} << (2 * lb);
	constexpr Scaler_triple gather =
	    1u | Scaler_triple{1} << (5 + lb + 3 - (8 - green)) | Scaler_triple{1} << (5 + green + 2 * lb);
	return static_cast<uint16_t>(((t & keep) * gather) >> (2 * lb + 3));
}
template <> struct Sai_pack<Pack_565> {
	static constexpr bool whole_bytes = false;
	const Pack_565& pack;
	LNTF_INLINE uint16_t operator()(Scaler_triple t) const { return gather_16<6>(t); }
};
template <> struct Sai_pack<Pack_555> {
	static constexpr bool whole_bytes = false;
	const Pack_555& pack;
	LNTF_INLINE uint16_t operator()(Scaler_triple t) const { return gather_16<5>(t); }
};

// XRGB: red and green come together with one multiplication, blue is
// shifted down on its own.
template <> struct Sai_pack<Pack_8888<16, 8, 0>> {
	static constexpr bool whole_bytes = true;
	const Pack_8888<16, 8, 0>& pack;
	static constexpr int lb = Scaler_colour::lane_bits;
	static constexpr Scaler_triple keep = 0xFFu | Scaler_triple{0xFFu} << lb;
	static constexpr Scaler_triple gather = 1u | Scaler_triple{1} << (16 + lb - 8);
	LNTF_INLINE uint32_t operator()(Scaler_triple t) const {
		return static_cast<uint32_t>(((t & keep) * gather) >> (lb - 8) & 0xFFFF00u) |
		       static_cast<uint32_t>(t >> (2 * lb) & 0xFFu);
	}
};

template <> struct Sai_pack<Pack_8888<0, 8, 16>> {
	static constexpr bool whole_bytes = true;
	const Pack_8888<0, 8, 16>& pack;
	LNTF_INLINE uint32_t operator()(Scaler_triple t) const { return pack(t); }
};

template <typename Pack> struct Block_writer {
	using P = typename Pack::Pixel;
	const Sai_pack<Pack> pack;
	const Scaler_triple* tri;
	const P* lut;

	// The sums go to the packer unmasked: it reads only each lane's low 8
	// bits, and nothing mixes a mixture again.
	LNTF_INLINE P copy(uint8_t i) const { return lut[i]; }
	LNTF_INLINE P mix2(uint8_t p, uint8_t q) const {
		if constexpr (Sai_pack<Pack>::whole_bytes) {
			// Every component a whole byte of the pixel: the halved sum per
			// byte straight from the two pixels, rounding down as the lanes do.
			const P a = lut[p], b = lut[q];
			return (a & b) + ((a ^ b) >> 1 & 0x7F7F7F7Fu);
		} else {
			return pack((tri[p] + tri[q]) >> 1);
		}
	}
	LNTF_INLINE P mix4(uint8_t p, uint8_t q, uint8_t r, uint8_t s) const {
		return pack((tri[p] + tri[q] + tri[r] + tri[s]) >> 2);
	}
	LNTF_INLINE P mix31(uint8_t p, uint8_t q) const { return pack((3 * tri[p] + tri[q]) >> 2); }
	LNTF_INLINE P mix611(uint8_t p, uint8_t q, uint8_t r) const { return pack((6 * tri[p] + tri[q] + tri[r]) >> 3); }
};

template <typename W, typename P>
LNTF_INLINE void sai_2x_block(const W& o, const Around& n, P& tl, P& tr, P& bl, P& br) {
	tl = o.copy(n.c5);
	if (n.c5 == n.c3() && n.c6() != n.c2()) {
		tr = ((n.c5 == n.b1() && n.c6() == n.s1()) || (n.c5 == n.c2() && n.c5 == n.b2() && n.c6() != n.b1() && n.c6() == n.b3()))
		         ? o.copy(n.c5)
		         : o.mix2(n.c5, n.c6());
		bl = ((n.c5 == n.c4() && n.c2() == n.a2()) || (n.c5 == n.c6() && n.c5 == n.c1() && n.c4() != n.c2() && n.c2() == n.a0()))
		         ? o.copy(n.c5)
		         : o.mix2(n.c5, n.c2());
		br = o.copy(n.c5);
	} else if (n.c6() == n.c2() && n.c5 != n.c3()) {
		tr = ((n.c6() == n.b2() && n.c5 == n.c1()) || (n.c6() == n.b1() && n.c6() == n.c3() && n.c5 != n.b2() && n.c5 == n.b0()))
		         ? o.copy(n.c6())
		         : o.mix2(n.c5, n.c6());
		bl = ((n.c2() == n.c1() && n.c5 == n.b2()) || (n.c2() == n.c4() && n.c2() == n.c3() && n.c5 != n.c1() && n.c5 == n.b0()))
		         ? o.copy(n.c2())
		         : o.mix2(n.c5, n.c2());
		br = o.copy(n.c6());
	} else if (n.c5 == n.c3() && n.c6() == n.c2()) {
		if (n.c5 == n.c6()) {
			tr = bl = br = tl;
			return;
		}
		tr = o.mix2(n.c5, n.c6());
		bl = o.mix2(n.c5, n.c2());
		const int v = vote(n, n.c4(), n.b1()) + vote(n, n.s2(), n.b2()) + vote(n, n.c1(), n.a1()) + vote(n, n.s1(), n.a2());
		br = v > 0 ? o.copy(n.c5) : v < 0 ? o.copy(n.c6()) : o.mix4(n.c5, n.c6(), n.c2(), n.c3());
	} else {
		br = o.mix4(n.c5, n.c6(), n.c2(), n.c3());
		if (n.c5 == n.c2() && n.c5 == n.b2() && n.c6() != n.b1() && n.c6() == n.b3()) {
			tr = o.copy(n.c5);
		} else if (n.c6() == n.b1() && n.c6() == n.c3() && n.c5 != n.b2() && n.c5 == n.b0()) {
			tr = o.copy(n.c6());
		} else {
			tr = o.mix2(n.c5, n.c6());
		}
		if (n.c5 == n.c6() && n.c5 == n.c1() && n.c4() != n.c2() && n.c2() == n.a0()) {
			bl = o.copy(n.c5);
		} else if (n.c2() == n.c4() && n.c2() == n.c3() && n.c5 != n.c1() && n.c5 == n.b0()) {
			bl = o.copy(n.c2());
		} else {
			bl = o.mix2(n.c5, n.c2());
		}
	}
}

template <typename W> LNTF_INLINE int super_vote(const W&, const Around& n) {
	return vote(n, n.c4(), n.b1()) + vote(n, n.a2(), n.s1()) + vote(n, n.c1(), n.a1()) + vote(n, n.b2(), n.s2());
}

template <typename W, typename P>
LNTF_INLINE void super_2xsai_block(const W& o, const Around& n, P& tl, P& tr, P& bl, P& br) {
	// The left pixels' first tests ask for one diagonal without the other,
	// so they are settled in that diagonal's branch.
	bool tl_mix = false, bl_mix = false;
	if (n.c2() == n.c6() && n.c5 != n.c3()) {
		tr = br = o.copy(n.c2());
		tl_mix = n.c1() == n.c2() && n.c2() != n.b2();
	} else if (n.c5 == n.c3() && n.c2() != n.c6()) {
		tr = br = o.copy(n.c5);
		bl_mix = n.c4() == n.c5 && n.c5 != n.a2();
	} else if (n.c5 == n.c3() && n.c2() == n.c6()) {
		const int v = super_vote(o, n);
		tr = br = v > 0 ? o.copy(n.c6()) : v < 0 ? o.copy(n.c5) : o.mix2(n.c5, n.c6());
	} else {
		if (n.c6() == n.c3() && n.c3() == n.a1() && n.c2() != n.a2() && n.c3() != n.a0()) {
			br = o.mix31(n.c3(), n.c2());
		} else if (n.c5 == n.c2() && n.c2() == n.a2() && n.a1() != n.c3() && n.c2() != n.a3()) {
			br = o.mix31(n.c2(), n.c3());
		} else {
			br = o.mix2(n.c2(), n.c3());
		}
		if (n.c6() == n.c3() && n.c6() == n.b1() && n.c5 != n.b2() && n.c6() != n.b0()) {
			tr = o.mix31(n.c6(), n.c5);
		} else if (n.c5 == n.c2() && n.c5 == n.b2() && n.b1() != n.c6() && n.c5 != n.b3()) {
			tr = o.mix31(n.c5, n.c6());
		} else {
			tr = o.mix2(n.c5, n.c6());
		}
	}
	bl_mix = bl_mix || (n.c5 == n.c1() && n.c6() == n.c5 && n.c4() != n.c2() && n.c5 != n.a0());
	tl_mix = tl_mix || (n.c4() == n.c2() && n.c3() == n.c2() && n.c1() != n.c5 && n.c2() != n.b0());
	bl = bl_mix ? o.mix2(n.c2(), n.c5) : o.copy(n.c2());
	tl = tl_mix ? o.mix2(n.c2(), n.c5) : o.copy(n.c5);
}

template <typename W, typename P>
LNTF_INLINE void super_eagle_block(const W& o, const Around& n, P& tl, P& tr, P& bl, P& br) {
	if (n.c6() == n.c2() && n.c5 != n.c3()) {
		tr = bl = o.copy(n.c2());
		tl = (n.c1() == n.c2() || n.c6() == n.b2()) ? o.mix31(n.c2(), n.c5) : o.mix2(n.c5, n.c6());
		br = (n.c6() == n.s2() || n.c2() == n.a1()) ? o.mix31(n.c2(), n.c3()) : o.mix2(n.c2(), n.c3());
	} else if (n.c5 == n.c3() && n.c6() != n.c2()) {
		tl = br = o.copy(n.c5);
		tr = (n.c5 == n.b1() || n.c3() == n.s1()) ? o.mix31(n.c5, n.c6()) : o.mix2(n.c5, n.c6());
		bl = (n.c3() == n.a2() || n.c5 == n.c4()) ? o.mix31(n.c5, n.c2()) : o.mix2(n.c2(), n.c3());
	} else if (n.c6() == n.c2() && n.c5 == n.c3()) {
		const int v = super_vote(o, n);
		if (v > 0) {
			tr = bl = o.copy(n.c2());
			tl = br = o.mix2(n.c5, n.c6());
		} else if (v < 0) {
			tl = br = o.copy(n.c5);
			tr = bl = o.mix2(n.c5, n.c6());
		} else {
			tl = br = o.copy(n.c5);
			tr = bl = o.copy(n.c2());
		}
	} else {
		tl = o.mix611(n.c5, n.c2(), n.c6());
		tr = o.mix611(n.c6(), n.c5, n.c3());
		bl = o.mix611(n.c2(), n.c5, n.c3());
		br = o.mix611(n.c3(), n.c2(), n.c6());
	}
}

template <Sai_rules R, typename Pack>
void sai_rows(const Pack& pack, const Scaler_colour_state& colours, const Scaler_source& s, int x, int y, int w, int h,
              const Scaler_target& t) {
	using P = typename Pack::Pixel;
	Scaler_triple tri[256];
	Scaler_colour::build_triples(colours, tri);
	P lut[256];
	for (int i = 0; i < 256; ++i) {
		lut[i] = pack(tri[i]);
	}
	const Block_writer<Pack> o{{pack}, tri, lut};
	const int L = s.line_width;
	const int Hp = s.height;
	const int c_first = x + 4;
	const int c_end = c_first + w;
	const int r_first = y + 4;
	for (int r = r_first; r < r_first + h; ++r) {
		int above, below, below2;
		if constexpr (R == Sai_rules::sai_2x) {
			above = r == 0 ? r : r - 1;
			if (r < Hp - 2) {
				below = r + 1;
				below2 = r + 2;
			} else if (r == Hp - 2) {
				below = below2 = r + 1;
			} else {
				below = below2 = r;
			}
		} else {
			above = r == r_first ? r : r - 1;
			below = r - 4 < Hp - 1 ? r + 1 : r;
			below2 = r - 4 < Hp - 2 ? r + 2 : below;
		}
		const uint8_t* rb = s.row(above);
		const uint8_t* rc = s.row(r);
		const uint8_t* rd = s.row(below);
		const uint8_t* ra = s.row(below2);
		P* out0 = t.row<P>(2 * r);
		P* out1 = t.row<P>(2 * r + 1);
		auto one = [&](int c, int left, int right, int right2) LNTF_INLINE_LAMBDA {
			P* o0 = out0 + 2 * c;
			P* o1 = out1 + 2 * c;
			const uint8_t c5 = rc[c];
			if (c5 == rc[right] && c5 == rd[c] && c5 == rd[right]) {
				// Every rule gives a flat block its own colour.
				o0[0] = o0[1] = o1[0] = o1[1] = lut[c5];
				return;
			}
			const Around n{rb, rc, rd, ra, left, c, right, right2, c5};
			P tl, tr, bl, br;
			if constexpr (R == Sai_rules::sai_2x) {
				sai_2x_block(o, n, tl, tr, bl, br);
			} else if constexpr (R == Sai_rules::super_2xsai) {
				super_2xsai_block(o, n, tl, tr, bl, br);
			} else {
				super_eagle_block(o, n, tl, tr, bl, br);
			}
			o0[0] = tl;
			o0[1] = tr;
			o1[0] = bl;
			o1[1] = br;
		};
		// At the edges the missing neighbours stand in for themselves.
		auto edge = [&](int c) {
			int left;
			if constexpr (R == Sai_rules::sai_2x) {
				left = c == 0 ? c : c - 1;
			} else {
				left = c == c_first ? c : c - 1;
			}
			if (c + 2 <= L - 1) {
				one(c, left, c + 1, c + 2);
			} else if (c == L - 2) {
				one(c, left, c + 1, c + 1);
			} else {
				one(c, left, c, c);
			}
		};
		// Columns with all their neighbours: from the first with a left one
		// to the last with two on the right.
		const int inner_first = std::min(c_end, R == Sai_rules::sai_2x ? std::max(c_first, 1) : c_first + 1);
		const int inner_end = std::max(inner_first, std::min(c_end, L - 2));
		for (int c = c_first; c < inner_first; ++c) {
			edge(c);
		}
		for (int c = inner_first; c < inner_end; ++c) {
			one(c, c - 1, c + 1, c + 2);
		}
		for (int c = inner_end; c < c_end; ++c) {
			edge(c);
		}
	}
}

template <Sai_rules R>
void sai_kind(Scaler_dest_kind kind, const Scaler_colour_state& colours, const Scaler_source& s, int x, int y, int w,
              int h, const Scaler_target& t) {
	with_packer(kind, colours.scaler_dest_format,
	            [&](const auto& pack) { sai_rows<R>(pack, colours, s, x, y, w, h, t); });
}
#undef LNTF_INLINE
#undef LNTF_INLINE_LAMBDA
} // namespace

void sai_scale(Sai_rules rules, Scaler_dest_kind kind, const Scaler_colour_state& colours, const Scaler_source& s,
               int x, int y, int w, int h, const Scaler_target& t) {
	if (!clamp_scaler_rect(s, t, 2, x, y, w, h)) {
		return;
	}
	switch (rules) {
	case Sai_rules::sai_2x:
		sai_kind<Sai_rules::sai_2x>(kind, colours, s, x, y, w, h, t);
		break;
	case Sai_rules::super_eagle:
		sai_kind<Sai_rules::super_eagle>(kind, colours, s, x, y, w, h, t);
		break;
	case Sai_rules::super_2xsai:
		sai_kind<Sai_rules::super_2xsai>(kind, colours, s, x, y, w, h, t);
		break;
	}
}

namespace {
void sai_entry(Image_window& win, Sai_rules rules, Scaler_dest_kind kind, int x, int y, int w, int h) {
	Scaler_call call;
	if (win.enter_fixed_scale(kind, call)) {
		sai_scale(rules, kind, scaler_colour_state(), call.source, x, y, w, h, call.target);
	}
}
} // namespace

void Image_window::scale_2xsai_565(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::sai_2x, Scaler_dest_kind::rgb565, x, y, w, h);
}
void Image_window::scale_2xsai_555(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::sai_2x, Scaler_dest_kind::rgb555, x, y, w, h);
}
void Image_window::scale_2xsai_16(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::sai_2x, Scaler_dest_kind::other16, x, y, w, h);
}
void Image_window::scale_2xsai_32(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::sai_2x, Scaler_dest_kind::bits32, x, y, w, h);
}
void Image_window::scale_supereagle_565(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_eagle, Scaler_dest_kind::rgb565, x, y, w, h);
}
void Image_window::scale_supereagle_555(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_eagle, Scaler_dest_kind::rgb555, x, y, w, h);
}
void Image_window::scale_supereagle_16(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_eagle, Scaler_dest_kind::other16, x, y, w, h);
}
void Image_window::scale_supereagle_32(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_eagle, Scaler_dest_kind::bits32, x, y, w, h);
}
void Image_window::scale_super2xsai_565(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_2xsai, Scaler_dest_kind::rgb565, x, y, w, h);
}
void Image_window::scale_super2xsai_555(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_2xsai, Scaler_dest_kind::rgb555, x, y, w, h);
}
void Image_window::scale_super2xsai_16(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_2xsai, Scaler_dest_kind::other16, x, y, w, h);
}
void Image_window::scale_super2xsai_32(int x, int y, int w, int h) {
	sai_entry(*this, Sai_rules::super_2xsai, Scaler_dest_kind::bits32, x, y, w, h);
}
