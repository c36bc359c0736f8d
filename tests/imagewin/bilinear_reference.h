#ifndef LNTF_TESTS_IMAGEWIN_BILINEAR_REFERENCE_H
#define LNTF_TESTS_IMAGEWIN_BILINEAR_REFERENCE_H

// What the filtering scaler must write, worked out pixel by pixel in the
// plainest way, independently of the engine's walks: the source's colours
// (palette colours of an 8-bit source, or the fields a 16- or 32-bit source
// has under the target's masks), the blend of each path from its positions
// and weights, and the target pixel packed by the target's masks.

#include "support/scaler_harness.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Bilinear_reference {
struct Rgb {
	int r = 0, g = 0, b = 0;
};

// Texels of a source surface as the components the scaler blends.
class Source {
public:
	Source(const SDL_Surface* s, SDL_PixelFormat target) : surface(s) {
		const SDL_Palette* p = SDL_GetSurfacePalette(const_cast<SDL_Surface*>(s));
		if (SDL_BYTESPERPIXEL(s->format) == 1 && p) {
			colours.assign(p->colors, p->colors + p->ncolors);
		}
		details = SDL_GetPixelFormatDetails(target);
	}
	int w() const { return surface->w; }
	int h() const { return surface->h; }
	Rgb at(int x, int y) const {
		const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
		switch (SDL_BYTESPERPIXEL(surface->format)) {
		case 1: {
			const SDL_Color c = colours.at(row[x]);
			return {c.r, c.g, c.b};
		}
		case 2: {
			uint16_t v;
			std::memcpy(&v, row + 2 * x, 2);
			return by_masks(v);
		}
		default: {
			uint32_t v;
			std::memcpy(&v, row + 4 * x, 4);
			return by_masks(v);
		}
		}
	}

private:
	static int field(uint32_t v, uint32_t mask) {
		if (mask == 0) {
			return 0;
		}
		const int bits = std::popcount(mask);
		const uint32_t f = (v & mask) >> std::countr_zero(mask);
		return static_cast<int>(bits <= 8 ? f << (8 - bits) : f >> (bits - 8));
	}
	Rgb by_masks(uint32_t v) const {
		return {field(v, details->Rmask), field(v, details->Gmask), field(v, details->Bmask)};
	}
	const SDL_Surface* surface;
	std::vector<SDL_Color> colours;
	const SDL_PixelFormatDetails* details;
};

// A rectangle of the source, the target size and the clamp flag, with the
// edge rules every path shares: the column right of the rectangle is the
// surface's own only for an even width with two free columns beside it,
// the row below whenever the surface has one; clamping closes both.
struct Call {
	int sx, sy, sw, sh, dw, dh;
	bool clamp;

	// Rectangle texel (c, r) for c <= sw and r <= sh.
	Rgb texel(const Source& s, int c, int r) const {
		if (c == sw && !(!clamp && sw % 2 == 0 && sx + sw + 2 <= s.w())) {
			c = sw - 1;
		}
		if (r == sh && !(!clamp && sy + sh < s.h())) {
			r = sh - 1;
		}
		return s.at(sx + c, sy + r);
	}
};

struct Image {
	int w = 0, h = 0;
	std::vector<uint32_t> pixels;
	uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

template <typename F> Image make(const Call& k, SDL_PixelFormat target, F&& value) {
	Image out{k.dw, k.dh, std::vector<uint32_t>(static_cast<size_t>(k.dw) * k.dh)};
	for (int y = 0; y < k.dh; ++y) {
		for (int x = 0; x < k.dw; ++x) {
			const Rgb c = value(x, y);
			out.pixels[static_cast<size_t>(y) * k.dw + x] = reference_pack(target, c.r, c.g, c.b);
		}
	}
	return out;
}

template <typename F> Rgb per_component(F&& f) {
	return {f(&Rgb::r), f(&Rgb::g), f(&Rgb::b)};
}

// Any factor: positions in 16.16 from the rectangle's corner, starting at
// the step division's remainder (plus half a texel for an exact 2:1
// reduction), weights in 256ths, the four texels blended exactly and
// truncated once.
inline Image any_factor(const Source& s, const Call& k, SDL_PixelFormat target) {
	auto axis = [](int from, int to, int i, uint32_t& cell, int64_t& weight) {
		const uint64_t whole = static_cast<uint64_t>(from) << 16;
		const uint64_t step = whole / to, start = whole % to + (from == 2 * to ? 0x8000 : 0);
		const uint64_t p = start + i * step;
		cell = static_cast<uint32_t>(p >> 16);
		weight = static_cast<int64_t>((((p >> 16) + 1) << 16) - p) >> 8;
	};
	return make(k, target, [&](int x, int y) {
		uint32_t c, r;
		int64_t wl, wt;
		axis(k.sw, k.dw, x, c, wl);
		axis(k.sh, k.dh, y, r, wt);
		const int ci = static_cast<int>(c), ri = static_cast<int>(r);
		const Rgb tl = k.texel(s, ci, ri), tr = k.texel(s, ci + 1, ri);
		const Rgb bl = k.texel(s, ci, ri + 1), br = k.texel(s, ci + 1, ri + 1);
		return per_component([&](int Rgb::*m) {
			return static_cast<int>((tl.*m * wl * wt + tr.*m * (256 - wl) * wt + bl.*m * wl * (256 - wt) +
			                         br.*m * (256 - wl) * (256 - wt)) >>
			                        16);
		});
	});
}

// Twice the width, 12/5 of the height: target row j of a block of five
// texel rows takes rows 5j / 12 and the next with the tabled weights; the
// even column copies its texel column, the odd one halves it with the right
// neighbour.
inline Image x2y24(const Source& s, const Call& k, SDL_PixelFormat target) {
	static const int upper[12] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4};
	static const int weight[12] = {256, 149, 42, 192, 85, 234, 128, 21, 170, 64, 213, 106};
	return make(k, target, [&](int x, int y) {
		const int j = y % 12, r = 5 * (y / 12) + upper[j], c = x / 2;
		const int w = weight[j];
		const Rgb a = k.texel(s, c, r), a2 = k.texel(s, c, r + 1);
		const Rgb e = k.texel(s, c + 1, r), e2 = k.texel(s, c + 1, r + 1);
		return per_component([&](int Rgb::*m) {
			return x % 2 == 0 ? (w * a.*m + (256 - w) * a2.*m) >> 8
			                  : (w * (a.*m + e.*m) + (256 - w) * (a2.*m + e2.*m)) >> 9;
		});
	});
}

// The same width, 6/5 of the height: target row k of a group of five texel
// rows takes rows 5k / 6 and the next with the tabled weights.
inline Image x1y12(const Source& s, const Call& k, SDL_PixelFormat target) {
	static const int weight[6] = {256, 42, 85, 128, 170, 213};
	return make(k, target, [&](int x, int y) {
		const int g = y / 6, q = y % 6, r = 5 * g + (5 * q) / 6;
		const int w = weight[q];
		const Rgb u = k.texel(s, x, r), l = k.texel(s, x, r + 1);
		return per_component([&](int Rgb::*m) { return (w * u.*m + (256 - w) * l.*m) >> 8; });
	});
}
} // namespace Bilinear_reference

#endif
