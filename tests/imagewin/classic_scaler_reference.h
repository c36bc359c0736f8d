/*
 * Computes, one source pixel at a time, the 2 x 2 block of target pixels that a scaling rule
 * gives, then compares a real target with the result. scale() takes a rectangle in picture
 * coordinates and hands it to scale2x, sai or bilinear_plus, which add 4 to get surface
 * coordinates. sai gathers a Hood around each pixel and passes it to a rule function that returns
 * a Block. The results land in an Expected, which has to be built at the target's size, filled by
 * scale() and only then given to differences().
 */
#ifndef LNTF_TESTS_IMAGEWIN_CLASSIC_SCALER_REFERENCE_H
#define LNTF_TESTS_IMAGEWIN_CLASSIC_SCALER_REFERENCE_H

// Plain per-pixel versions of Scale2X, the three scale-and-interpolate rule
// sets and BilinearPlus, written from their rules with a neighbourhood fetch
// of their own and real R, G, B components, so the engine's line buffers,
// fast paths, lane arithmetic and packers are checked against something that
// shares none of them.

#include "support/scaler_harness.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Classic_reference {
enum class Scaler { scale2x, sai_2x, super_eagle, super_2xsai, bilinear_plus };

// Components are ints so that weighted sums fit before the shift: the largest, in mix611, is 8 *
// 255 = 2040.
struct Rgb {
	int r, g, b;
};

// The target pixels a scaler writes, unset where it writes nothing.
struct Expected {
	int width, rows;
	// 64 bits wide so that -1 for "not written" stays distinct from every 32-bit pixel, 0xFFFFFFFF
	// included.
	std::vector<int64_t> pixels;
	Expected(int w, int h) : width(w), rows(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), -1) {}
	// Positions outside the target are dropped, so the scalers can write whole blocks without
	// checking; a second write to a position replaces the first.
	void set(int c, int r, uint32_t v) {
		if (c >= 0 && r >= 0 && c < width && r < rows) {
			pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] = v;
		}
	}
	// Unlike set(), this does not check its arguments: c and r must lie inside the target.
	int64_t at(int c, int r) const {
		return pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
	}
};

// The palette holds four bytes per index, with red, green and blue in the first three; the fourth
// is not read.
inline Rgb colour(const Scaler_palette_bytes& p, int i) {
	return {p[static_cast<size_t>(4 * i)], p[static_cast<size_t>(4 * i + 1)], p[static_cast<size_t>(4 * i + 2)]};
}
inline Rgb mix2(Rgb p, Rgb q) {
	return {(p.r + q.r) >> 1, (p.g + q.g) >> 1, (p.b + q.b) >> 1};
}
inline Rgb mix4(Rgb p, Rgb q, Rgb r, Rgb s) {
	return {(p.r + q.r + r.r + s.r) >> 2, (p.g + q.g + r.g + s.g) >> 2, (p.b + q.b + r.b + s.b) >> 2};
}
// The first argument carries three quarters of the weight, so the order matters: 200 and 100 give
// 700 >> 2 = 175, swapped 500 >> 2 = 125.
inline Rgb mix31(Rgb p, Rgb q) {
	return {(3 * p.r + q.r) >> 2, (3 * p.g + q.g) >> 2, (3 * p.b + q.b) >> 2};
}
// Weights 6:1:1 with one rounding down at the end: 255, 0 and 1 give 1531 >> 3 = 191.
inline Rgb mix611(Rgb p, Rgb q, Rgb r) {
	return {(6 * p.r + q.r + r.r) >> 3, (6 * p.g + q.g + r.g) >> 3, (6 * p.b + q.b + r.b) >> 3};
}

// Holds references, so the image and palette must outlive it. Only scale2x looks at kind; the
// other rules always produce packed colours.
struct Setting {
	const Scaler_image& image;
	const Scaler_palette_bytes& palette;
	SDL_PixelFormat format;
	Scaler_dest_kind kind;
};

inline uint32_t packed(const Setting& s, Rgb c) {
	return reference_pack(s.format, c.r, c.g, c.b);
}

// Outputs of one source pixel: top left, top right, bottom left, bottom right.
struct Block {
	Rgb tl, tr, bl, br;
};

inline void scale2x(const Setting& s, int x, int y, int w, int h, Expected& out) {
	const Scaler_image& im = s.image;
	const int L = im.line_width();
	const int H = im.height();
	const bool indices = s.kind == Scaler_dest_kind::other_depth;
	// The key is both what gets compared and what gets written. For other_depth it is the palette
	// index, otherwise the packed pixel, so two indices whose colours pack alike count as equal
	// there but as different in the index case.
	auto key = [&](int i) -> uint32_t { return indices ? static_cast<uint32_t>(i) : packed(s, colour(s.palette, i)); };
	for (int r = y + 4; r < y + 4 + h; ++r) {
		for (int c = x + 4; c < x + 4 + w; ++c) {
			const int E = im.at(c, r);
			// At the surface's first row and at either end of the line, the missing neighbour is
			// replaced by the pixel itself.
			const int B = r > 0 ? im.at(c, r - 1) : E;
			const int D = c > 0 ? im.at(c - 1, r) : E;
			const int F = c < L - 1 ? im.at(c + 1, r) : E;
			// Memory order: the pixel below the rectangle's first column must not
			// lie beyond the first pixel of surface row H + 4.
			const bool below = int64_t{r + 1} * L + (x + 4) <= int64_t{H + 4} * L;
			// The limit depends on the rectangle's x, not on c. With L = 24 and H = 9, surface row
			// 12 has 13 * 24 + x + 4 against 13 * 24: at x = -4 the row below is read, at x = 0
			// the pixel stands in for it.
			const int Hb = below ? im.at(c, r + 1) : E;
			const uint32_t kb = key(B), kd = key(D), kf = key(F), kh = key(Hb);
			// A corner takes the side neighbour's value when the two sides meeting there agree and
			// each differs from the side opposite it; otherwise it keeps E.
			const int e0 = (kd == kb && kb != kf && kd != kh) ? D : E;
			const int e1 = (kb == kf && kb != kd && kf != kh) ? F : E;
			const int e2 = (kd == kh && kd != kb && kh != kf) ? D : E;
			const int e3 = (kh == kf && kd != kh && kb != kf) ? F : E;
			out.set(2 * c, 2 * r, key(e0));
			out.set(2 * c + 1, 2 * r, key(e1));
			out.set(2 * c, 2 * r + 1, key(e2));
			out.set(2 * c + 1, 2 * r + 1, key(e3));
		}
	}
}

// Names of the 4 x 4 neighbourhood: rows b, c (c4 c5 c6 s2), below (c1 c2 c3
// s1) and a.
struct Hood {
	// c5 is the pixel being doubled, c6 lies to its right, c2 below it and c3 diagonally below.
	// The rules turn on whether the diagonals c5-c3 and c6-c2 are equal. The field order is the
	// order in which sai() fills the struct, so the two must change together.
	int b0, b1, b2, b3, c4, c5, c6, s2, c1, c2, c3, s1, a0, a1, a2, a3;
};

// Compares palette indices, not colours, so two indices of one colour still count as different.
// The top left output is c5 in every case; each branch must set the other three.
inline Block sai_2x(const Setting& s, const Hood& n) {
	auto C = [&](int i) { return colour(s.palette, i); };
	Block o{C(n.c5), {}, {}, {}};
	if (n.c5 == n.c3 && n.c6 != n.c2) {
		const bool keep_tr =
		    (n.c5 == n.b1 && n.c6 == n.s1) || (n.c5 == n.c2 && n.c5 == n.b2 && n.c6 != n.b1 && n.c6 == n.b3);
		o.tr = keep_tr ? C(n.c5) : mix2(C(n.c5), C(n.c6));
		const bool keep_bl =
		    (n.c5 == n.c4 && n.c2 == n.a2) || (n.c5 == n.c6 && n.c5 == n.c1 && n.c4 != n.c2 && n.c2 == n.a0);
		o.bl = keep_bl ? C(n.c5) : mix2(C(n.c5), C(n.c2));
		o.br = C(n.c5);
	} else if (n.c6 == n.c2 && n.c5 != n.c3) {
		const bool take_tr =
		    (n.c6 == n.b2 && n.c5 == n.c1) || (n.c6 == n.b1 && n.c6 == n.c3 && n.c5 != n.b2 && n.c5 == n.b0);
		o.tr = take_tr ? C(n.c6) : mix2(C(n.c5), C(n.c6));
		const bool take_bl =
		    (n.c2 == n.c1 && n.c5 == n.b2) || (n.c2 == n.c4 && n.c2 == n.c3 && n.c5 != n.c1 && n.c5 == n.b0);
		o.bl = take_bl ? C(n.c2) : mix2(C(n.c5), C(n.c2));
		o.br = C(n.c6);
	} else if (n.c5 == n.c3 && n.c6 == n.c2) {
		if (n.c5 == n.c6) {
			o.tr = o.bl = o.br = C(n.c5);
		} else {
			o.tr = mix2(C(n.c5), C(n.c6));
			o.bl = mix2(C(n.c5), C(n.c2));
			int v = 0;
			const int pairs[4][2] = {{n.c4, n.b1}, {n.s2, n.b2}, {n.c1, n.a1}, {n.s1, n.a2}};
			// Both diagonals match with different indices, so the outer pairs vote: +1 for a pair
			// that is all c6, -1 for one that is all c5. A positive sum gives c5 here, whereas
			// super_2xsai turns a positive super_vote into c6, so the two uses cannot be swapped.
			for (const auto& p : pairs) {
				v += (p[0] == n.c6 && p[1] == n.c6) ? 1 : (p[0] == n.c5 && p[1] == n.c5) ? -1 : 0;
			}
			o.br = v > 0 ? C(n.c5) : v < 0 ? C(n.c6) : mix4(C(n.c5), C(n.c6), C(n.c2), C(n.c3));
		}
	} else {
		o.br = mix4(C(n.c5), C(n.c6), C(n.c2), C(n.c3));
		if (n.c5 == n.c2 && n.c5 == n.b2 && n.c6 != n.b1 && n.c6 == n.b3) {
			o.tr = C(n.c5);
		} else if (n.c6 == n.b1 && n.c6 == n.c3 && n.c5 != n.b2 && n.c5 == n.b0) {
			o.tr = C(n.c6);
		} else {
			o.tr = mix2(C(n.c5), C(n.c6));
		}
		if (n.c5 == n.c6 && n.c5 == n.c1 && n.c4 != n.c2 && n.c2 == n.a0) {
			o.bl = C(n.c5);
		} else if (n.c2 == n.c4 && n.c2 == n.c3 && n.c5 != n.c1 && n.c5 == n.b0) {
			o.bl = C(n.c2);
		} else {
			o.bl = mix2(C(n.c5), C(n.c2));
		}
	}
	return o;
}

// Positive when more outer pairs consist of c6, negative when more consist of c5. If c5 equals c6
// the result is 0, so callers need no separate case for a flat centre.
inline int super_vote(const Hood& n) {
	int v = 0;
	const int pairs[4][2] = {{n.c4, n.b1}, {n.a2, n.s1}, {n.c1, n.a1}, {n.b2, n.s2}};
	for (const auto& p : pairs) {
		if (p[0] == n.c6 && p[1] == n.c6 && n.c6 != n.c5) {
			++v;
		} else if (p[0] == n.c5 && p[1] == n.c5 && n.c5 != n.c6) {
			--v;
		}
	}
	return v;
}

inline Block super_2xsai(const Setting& s, const Hood& n) {
	auto C = [&](int i) { return colour(s.palette, i); };
	Block o{};
	if (n.c2 == n.c6 && n.c5 != n.c3) {
		o.tr = o.br = C(n.c2);
	} else if (n.c5 == n.c3 && n.c2 != n.c6) {
		o.tr = o.br = C(n.c5);
	} else if (n.c5 == n.c3 && n.c2 == n.c6) {
		const int v = super_vote(n);
		o.tr = o.br = v > 0 ? C(n.c6) : v < 0 ? C(n.c5) : mix2(C(n.c5), C(n.c6));
	} else {
		// No diagonal matches, so the right column is blended: 3:1 towards one pixel where an edge
		// continues beyond the 2 x 2 centre, evenly otherwise. The bottom right looks at the a row
		// for this, the top right at the b row.
		if (n.c6 == n.c3 && n.c3 == n.a1 && n.c2 != n.a2 && n.c3 != n.a0) {
			o.br = mix31(C(n.c3), C(n.c2));
		} else if (n.c5 == n.c2 && n.c2 == n.a2 && n.a1 != n.c3 && n.c2 != n.a3) {
			o.br = mix31(C(n.c2), C(n.c3));
		} else {
			o.br = mix2(C(n.c2), C(n.c3));
		}
		if (n.c6 == n.c3 && n.c6 == n.b1 && n.c5 != n.b2 && n.c6 != n.b0) {
			o.tr = mix31(C(n.c6), C(n.c5));
		} else if (n.c5 == n.c2 && n.c5 == n.b2 && n.b1 != n.c6 && n.c5 != n.b3) {
			o.tr = mix31(C(n.c5), C(n.c6));
		} else {
			o.tr = mix2(C(n.c5), C(n.c6));
		}
	}
	// The left column is settled after the branches above, whichever was taken: it shows c2 and c5
	// themselves unless one of these patterns asks for their average.
	const bool mix_bl = (n.c5 == n.c3 && n.c2 != n.c6 && n.c4 == n.c5 && n.c5 != n.a2) ||
	                    (n.c5 == n.c1 && n.c6 == n.c5 && n.c4 != n.c2 && n.c5 != n.a0);
	o.bl = mix_bl ? mix2(C(n.c2), C(n.c5)) : C(n.c2);
	const bool mix_tl = (n.c2 == n.c6 && n.c5 != n.c3 && n.c1 == n.c2 && n.c2 != n.b2) ||
	                    (n.c4 == n.c2 && n.c3 == n.c2 && n.c1 != n.c5 && n.c2 != n.b0);
	o.tl = mix_tl ? mix2(C(n.c2), C(n.c5)) : C(n.c5);
	return o;
}

inline Block super_eagle(const Setting& s, const Hood& n) {
	auto C = [&](int i) { return colour(s.palette, i); };
	Block o{};
	if (n.c6 == n.c2 && n.c5 != n.c3) {
		o.tr = o.bl = C(n.c2);
		// The corners off the matching diagonal lean 3:1 towards its colour when that colour
		// continues into a neighbour. With c2 = 200 and c5 = 100 the top left becomes 175 rather
		// than 150.
		o.tl = (n.c1 == n.c2 || n.c6 == n.b2) ? mix31(C(n.c2), C(n.c5)) : mix2(C(n.c5), C(n.c6));
		o.br = (n.c6 == n.s2 || n.c2 == n.a1) ? mix31(C(n.c2), C(n.c3)) : mix2(C(n.c2), C(n.c3));
	} else if (n.c5 == n.c3 && n.c6 != n.c2) {
		o.tl = o.br = C(n.c5);
		o.tr = (n.c5 == n.b1 || n.c3 == n.s1) ? mix31(C(n.c5), C(n.c6)) : mix2(C(n.c5), C(n.c6));
		o.bl = (n.c3 == n.a2 || n.c5 == n.c4) ? mix31(C(n.c5), C(n.c2)) : mix2(C(n.c2), C(n.c3));
	} else if (n.c6 == n.c2 && n.c5 == n.c3) {
		const int v = super_vote(n);
		// The winner of the vote fills its own diagonal and the other two corners get the average;
		// on a tie both diagonals keep their own colour.
		if (v > 0) {
			o.tr = o.bl = C(n.c2);
			o.tl = o.br = mix2(C(n.c5), C(n.c6));
		} else if (v < 0) {
			o.tl = o.br = C(n.c5);
			o.tr = o.bl = mix2(C(n.c5), C(n.c6));
		} else {
			o.tl = o.br = C(n.c5);
			o.tr = o.bl = C(n.c2);
		}
	} else {
		// With neither diagonal equal, each output is its nearest centre pixel at 6/8 plus 1/8 of
		// each of the two centre pixels adjacent to it.
		o.tl = mix611(C(n.c5), C(n.c2), C(n.c6));
		o.tr = mix611(C(n.c6), C(n.c5), C(n.c3));
		o.bl = mix611(C(n.c2), C(n.c5), C(n.c3));
		o.br = mix611(C(n.c3), C(n.c2), C(n.c6));
	}
	return o;
}

// The rectangle as given must lie inside the surface; the engine cuts the
// width at the line's end, and so does this.
inline void sai(Scaler which, const Setting& s, int x, int y, int w, int h, Expected& out) {
	const Scaler_image& im = s.image;
	const int L = im.line_width();
	const int Hp = im.height();
	// Only the width is cut; the height is used as passed.
	if (x + 4 + w > L) {
		w = L - (x + 4);
	}
	for (int r = y + 4; r < y + 4 + h; ++r) {
		for (int c = x + 4; c < x + 4 + w; ++c) {
			int col[4], row[4];
			const bool two = which == Scaler::sai_2x;
			col[1] = c;
			// 2xSaI reads to the left of and above the rectangle and stops only at the surface's
			// edge. The other two repeat the rectangle's own first column and row, so their output
			// depends on how an area is split into rectangles.
			col[0] = two ? (c == 0 ? c : c - 1) : (c == x + 4 ? c : c - 1);
			row[1] = r;
			row[0] = two ? (r == 0 ? r : r - 1) : (r == y + 4 ? r : r - 1);
			if (two) {
				col[2] = c + 2 <= L - 1 ? c + 1 : (c == L - 2 ? c + 1 : c);
				col[3] = c + 2 <= L - 1 ? c + 2 : col[2];
				// Here the surface row r is compared with the picture height, while the other
				// branch subtracts 4 first. For a height of 9, 2xSaI repeats the row from surface
				// row 8 on, the others from surface row 12 on.
				row[2] = r < Hp - 2 ? r + 1 : (r == Hp - 2 ? r + 1 : r);
				row[3] = r < Hp - 2 ? r + 2 : row[2];
			} else {
				col[2] = c < L - 1 ? c + 1 : c;
				col[3] = c < L - 2 ? c + 2 : col[2];
				row[2] = r - 4 < Hp - 1 ? r + 1 : r;
				row[3] = r - 4 < Hp - 2 ? r + 2 : row[2];
			}
			auto p = [&](int i, int j) { return static_cast<int>(im.at(col[i], row[j])); };
			const Hood n{p(0, 0), p(1, 0), p(2, 0), p(3, 0), p(0, 1), p(1, 1), p(2, 1), p(3, 1),
			             p(0, 2), p(1, 2), p(2, 2), p(3, 2), p(0, 3), p(1, 3), p(2, 3), p(3, 3)};
			const Block b = which == Scaler::sai_2x        ? sai_2x(s, n)
			                : which == Scaler::super_eagle ? super_eagle(s, n)
			                                               : super_2xsai(s, n);
			out.set(2 * c, 2 * r, packed(s, b.tl));
			out.set(2 * c + 1, 2 * r, packed(s, b.tr));
			out.set(2 * c, 2 * r + 1, packed(s, b.bl));
			out.set(2 * c + 1, 2 * r + 1, packed(s, b.br));
		}
	}
}

inline void bilinear_plus(const Setting& s, int x, int y, int w, int h, Expected& out) {
	const Scaler_image& im = s.image;
	const int L = im.line_width();
	const int W = im.width(), H = im.height();
	// The redrawn area is the rectangle grown by one pixel on each side and cut to the picture,
	// since a block also depends on the pixels to its right and below. For x = 3, w = 4 and W =
	// 12, columns 2 to 7 are redrawn.
	const int cs = x >= 1 ? x - 1 : 0;
	const int ce = x + w + 1 > W ? W : x + w + 1;
	const int rs = y >= 1 ? y - 1 : 0;
	const int re = y + h + 1 > H ? H : y + h + 1;
	for (int r = rs + 4; r < re + 4; ++r) {
		for (int c = cs + 4; c < ce + 4; ++c) {
			const int right = c + 1 < L ? c + 1 : c;
			const Rgb e = colour(s.palette, im.at(c, r));
			const Rgb R = colour(s.palette, im.at(right, r));
			// Needs no limit: r is at most H + 3, so the row below is at most the first guard row.
			const Rgb D = colour(s.palette, im.at(c, r + 1));
			const Rgb Q = colour(s.palette, im.at(right, r + 1));
			// The weights add up to 14 of 16, so even a flat area comes out darker here: 255
			// becomes 3570 >> 4 = 223.
			const Rgb tl{(10 * e.r + 2 * R.r + 2 * D.r) >> 4, (10 * e.g + 2 * R.g + 2 * D.g) >> 4,
			             (10 * e.b + 2 * R.b + 2 * D.b) >> 4};
			out.set(2 * c, 2 * r, packed(s, tl));
			out.set(2 * c + 1, 2 * r, packed(s, mix2(e, R)));
			out.set(2 * c, 2 * r + 1, packed(s, mix2(e, D)));
			out.set(2 * c + 1, 2 * r + 1, packed(s, mix4(e, R, D, Q)));
		}
	}
}

inline void scale(Scaler which, const Setting& s, int x, int y, int w, int h, Expected& out) {
	switch (which) {
	case Scaler::scale2x:
		scale2x(s, x, y, w, h, out);
		break;
	case Scaler::bilinear_plus:
		bilinear_plus(s, x, y, w, h, out);
		break;
	// Takes every remaining enumerator, and sai() in turn treats whatever is not sai_2x or
	// super_eagle as super_2xsai, so a new scaler needs its own case here.
	default:
		sai(which, s, x, y, w, h, out);
		break;
	}
}

// Every pixel of a target of expected.width x expected.rows: the reference
// where the scaler writes, the old value elsewhere. Empty when all match,
// else a description of the first few differences.
template <typename Pixel, typename Before>
std::string differences(const Expected& expected, Pixel pixel, Before before) {
	std::ostringstream out;
	int n = 0;
	for (int r = 0; r < expected.rows; ++r) {
		for (int c = 0; c < expected.width; ++c) {
			// Unwritten positions are compared with their old value, so a stray write by the
			// scaler shows up as a difference too.
			const int64_t want = expected.at(c, r) >= 0 ? expected.at(c, r) : int64_t{before(c, r)};
			const uint32_t got = pixel(c, r);
			if (got != static_cast<uint32_t>(want)) {
				// Only the first six differences are spelled out, but n counts them all. The
				// stream goes back to decimal each time, or later coordinates and the total would
				// print in hex.
				if (n < 6) {
					out << " (" << c << "," << r << ") got 0x" << std::hex << got << " want 0x" << want
					    << (expected.at(c, r) >= 0 ? "" : " (untouched)") << std::dec;
				}
				++n;
			}
		}
	}
	if (n) {
		out << " ... " << n << " pixels differ";
	}
	return out.str();
}
} // namespace Classic_reference

#endif
