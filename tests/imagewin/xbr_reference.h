#ifndef LNTF_TESTS_IMAGEWIN_XBR_REFERENCE_H
#define LNTF_TESTS_IMAGEWIN_XBR_REFERENCE_H

// A per-pixel 2xBR, 3xBR and 4xBR for the tests: every neighbour fetched
// from the surface by clamped coordinates (no row ring), the corner rule
// written once with named labels and carried to the other corners by the
// published tables of labels and block pixels, real channel sums. It shares
// no code with the engine's kernels.

#include "hq_reference.h"
#include "support/scaler_harness.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace Xbr_reference {
struct Rgb {
	int r, g, b;
	bool operator==(const Rgb&) const = default;
};

inline int d(const Rgb& x, const Rgb& y) {
	return 3 * std::abs(x.r - y.r) + 4 * std::abs(x.g - y.g) + 2 * std::abs(x.b - y.b);
}
inline bool alike(const Rgb& x, const Rgb& y) {
	return std::abs(x.r - y.r) <= 6 && std::abs(x.g - y.g) <= 8 && std::abs(x.b - y.b) <= 4;
}

// The labels of the neighbourhood chart and where each lies from E,
// (column, line).
enum Label { A1, B1, C1, A0, A, B, C, C4, D0, D, E, F, F4, G0, G, H, I, I4, G5, H5, I5, labels };
inline const int offset[labels][2] = {{-1, -2}, {0, -2}, {1, -2}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1},
                                      {2, -1},  {-2, 0}, {-1, 0}, {0, 0},   {1, 0},   {2, 0},  {-2, 1},
                                      {-1, 1},  {0, 1},  {1, 1},  {2, 1},   {-1, 2},  {0, 2},  {1, 2}};

// The published label table: the label of the bottom-right rule, then what
// stands for it at the top-right, top-left and bottom-left corners.
inline const Label label_table[21][4] = {
    {E, E, E, E},     {H, F, B, D},     {F, B, D, H},     {B, D, H, F},     {D, H, F, B},     {I, C, A, G},
    {C, A, G, I},     {A, G, I, C},     {G, I, C, A},     {H5, F4, B1, D0}, {F4, B1, D0, H5}, {B1, D0, H5, F4},
    {D0, H5, F4, B1}, {I5, C4, A1, G0}, {I4, C1, A0, G5}, {G5, I4, C1, A0}, {G0, I5, C4, A1}, {C1, A0, G5, I4},
    {C4, A1, G0, I5}, {A1, G0, I5, C4}, {A0, G5, I4, C1}};

// The published block-pixel tables of each factor, the same way.
inline const std::vector<std::array<int, 4>>& pixel_table(int f) {
	static const std::vector<std::array<int, 4>> two = {{3, 1, 0, 2}, {2, 3, 1, 0}, {1, 0, 2, 3}};
	static const std::vector<std::array<int, 4>> three = {
	    {8, 2, 0, 6}, {7, 5, 1, 3}, {6, 8, 2, 0}, {5, 1, 3, 7}, {2, 0, 6, 8}};
	static const std::vector<std::array<int, 4>> four = {{15, 3, 0, 12}, {14, 7, 1, 8}, {13, 11, 2, 4}, {12, 15, 3, 0},
	                                                     {11, 2, 4, 13}, {10, 6, 5, 9}, {7, 1, 8, 14},  {3, 0, 12, 15}};
	return f == 2 ? two : f == 3 ? three : four;
}

struct Corner_view {
	Rgb n[labels]; // the neighbourhood under the rule's labels
	int pixel[16]; // block pixel of the rule -> block pixel
};

// P towards c: (of - w) parts P and w parts c over `of`.
inline void towards(Rgb& p, const Rgb& c, int w, int of) {
	p = {((of - w) * p.r + w * c.r) / of, ((of - w) * p.g + w * c.g) / of, ((of - w) * p.b + w * c.b) / of};
}

inline void corner(int f, const Corner_view& v, std::vector<Rgb>& out) {
	auto n = [&](Label l) -> const Rgb& { return v.n[l]; };
	if (n(E) == n(H) || n(E) == n(F)) {
		return;
	}
	const int e = d(n(E), n(C)) + d(n(E), n(G)) + d(n(I), n(H5)) + d(n(I), n(F4)) + 4 * d(n(H), n(F));
	const int i = d(n(H), n(D)) + d(n(H), n(I5)) + d(n(F), n(I4)) + d(n(F), n(B)) + 4 * d(n(E), n(I));
	if (e >= i) {
		return;
	}
	const Rgb c = d(n(E), n(H)) < d(n(E), n(F)) ? n(H) : n(F);
	const int bl_e = 4 * d(n(D), n(H)) + d(n(E), n(A)) + d(n(E), n(I)) + d(n(G), n(D0)) + d(n(G), n(H5));
	const int bl_i = 4 * d(n(E), n(G)) + d(n(D), n(B)) + d(n(D), n(G0)) + d(n(H), n(F)) + d(n(H), n(G5));
	const int tr_e = 4 * d(n(F), n(B)) + d(n(E), n(I)) + d(n(E), n(A)) + d(n(C), n(F4)) + d(n(C), n(B1));
	const int tr_i = 4 * d(n(E), n(C)) + d(n(B), n(D)) + d(n(B), n(C1)) + d(n(F), n(H)) + d(n(F), n(C4));
	auto like = [&](Label a, Label b) { return alike(n(a), n(b)); };
	const bool a = (bl_i < bl_e || like(E, D) || like(E, H)) && (tr_i < tr_e || like(E, B) || like(E, F)) &&
	               (!(like(G, H) && like(H, I) && like(I, F) && like(F, C)) || like(E, I));
	const bool b = like(D, H) && like(H, F) && like(A, E) && like(E, C) && !like(H, E);
	const bool cc = like(H, F) && like(F, B) && like(G, E) && like(E, A) && !like(F, E);
	const bool dd = double(i) > double(e) * 3.6;
	auto px = [&](int rule_pixel) -> Rgb& { return out[static_cast<size_t>(v.pixel[rule_pixel])]; };
	if (!(a || b || cc || dd)) {
		if (f == 2) {
			towards(px(3), c, 21, 100);
		} else if (f == 3) {
			towards(px(8), c, 45, 100);
		} else {
			towards(px(15), c, 68, 100);
			towards(px(14), c, 9, 100);
			towards(px(11), c, 9, 100);
		}
		return;
	}
	const double ke = d(n(F), n(G)), ki = d(n(H), n(C));
	const bool U = !(n(E) == n(C)) && !(n(B) == n(C)) && ke >= 2.2 * ki;
	const bool L = !(n(E) == n(G)) && !(n(D) == n(G)) && ki >= 2.2 * ke;
	auto q3 = [&](int p) { towards(px(p), c, 3, 4); };
	auto q1 = [&](int p) { towards(px(p), c, 1, 4); };
	auto put = [&](int p) { px(p) = c; };
	if (f == 2) {
		if (!U && !L) {
			towards(px(3), c, 1, 2);
		} else if (U && !L) {
			q3(3), q1(1);
		} else if (L && !U) {
			q3(3), q1(2);
		} else {
			towards(px(3), c, 5, 6), q1(2), q1(1);
		}
	} else if (f == 3) {
		if (!U && !L) {
			towards(px(8), c, 7, 8), towards(px(5), c, 1, 8), towards(px(7), c, 1, 8);
		} else if (U && !L) {
			q3(5), q1(7), q1(2), put(8);
		} else if (L && !U) {
			q3(7), q1(5), q1(6), put(8);
		} else {
			q3(5), q3(7), q1(2), q1(6), put(8);
		}
	} else {
		if (!U && !L) {
			towards(px(11), c, 1, 2), towards(px(14), c, 1, 2), put(15);
		} else if (U && !L) {
			q3(14), q3(7), q1(10), q1(3), put(11), put(15);
		} else if (L && !U) {
			q3(11), q3(13), q1(10), q1(12), put(14), put(15);
		} else {
			q3(13), q3(7), q1(12), q1(3), towards(px(10), c, 1, 3), put(11), put(14), put(15);
		}
	}
}

struct Setting {
	const Scaler_image& image;
	const Scaler_palette_bytes& palette;
	SDL_PixelFormat format;
};

// Factor f over (x, y, w, h) in surface coordinates, rows from `limit` on
// never read as neighbours of the rows above them.
inline void scale(int f, const Setting& s, int x, int y, int w, int h, int limit, Hq_reference::Expected& out) {
	const Scaler_image& im = s.image;
	const Hq_reference::Target target(s.format);
	const int L = im.line_width();
	auto colour = [&](int c, int r) {
		const Hq_reference::Channels k = target.entry(s.palette, im.at(c, r));
		return Rgb{k.c[0], k.c[1], k.c[2]};
	};
	// One block for every pixel, refilled: its allocation per pixel was most
	// of the sanitizer build's time here.
	std::vector<Rgb> block;
	for (int r = y; r < y + h; ++r) {
		for (int c = x; c < x + w; ++c) {
			Rgb hood[labels];
			for (int l = 0; l < labels; ++l) {
				const int cc = std::min(std::max(c + offset[l][0], 0), L - 1);
				int rr = std::max(r + offset[l][1], 0);
				if (offset[l][1] > 0) {
					rr = std::min(rr, std::max(limit - 1, r));
				}
				hood[l] = colour(cc, rr);
			}
			block.assign(static_cast<size_t>(f * f), hood[E]);
			for (int turn = 0; turn < 4; ++turn) {
				Corner_view v{};
				for (const auto& row : label_table) {
					v.n[row[0]] = hood[row[turn]];
				}
				for (const auto& row : pixel_table(f)) {
					v.pixel[row[0]] = row[static_cast<size_t>(turn)];
				}
				corner(f, v, block);
			}
			for (int k = 0; k < f * f; ++k) {
				const Rgb& p = block[static_cast<size_t>(k)];
				out.set(f * c + k % f, f * r + k / f, target.pack({{p.r, p.g, p.b}}));
			}
		}
	}
}
} // namespace Xbr_reference

#endif
