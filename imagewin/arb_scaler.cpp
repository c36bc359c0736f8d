/*
 * Maps a pair of surface formats to one of a scaler's function slots and runs that function on
 * checked rectangles. Both the query and the scaling call go through the same selection, so they
 * agree on which slot serves a pair. Scaling then tests the rectangles, brings the shared colour
 * state up to date and only then makes the call, since the slot functions may read that state.
 */
#include "imagewin/arb_scaler.h"

#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_entry.h"

#include <cstddef>

namespace Corvath {
namespace {
struct Choice {
	ArbScaler::Scale_function function = nullptr;
	bool from_8 = false;
	// Only the 8-to-565 and 8-to-555 functions store blue first for a
	// blue-high target.
	Scaler_dest_kind kind = Scaler_dest_kind::other16;
};

Choice pick(const ArbScaler& s, const SDL_Surface* src, const SDL_Surface* dst) {
	const SDL_PixelFormatDetails* sd = SDL_GetPixelFormatDetails(src->format);
	const SDL_PixelFormatDetails* dd = SDL_GetPixelFormatDetails(dst->format);
	Choice c;
	if (!sd || !dd) {
		return c;
	}
	const bool src8 = sd->bits_per_pixel == 8;
	// Counted in bytes, so 5-5-5 formats, which SDL reports as 15 bits, qualify too.
	const bool src16 = sd->bytes_per_pixel == 2;
	const uint32_t r = dd->Rmask, g = dd->Gmask, b = dd->Bmask;
	auto first = [](ArbScaler::Scale_function a, ArbScaler::Scale_function b2) { return a ? a : b2; };
	if (dd->bytes_per_pixel == 2 && (Scaler_colour::is_565(r, g, b) || Scaler_colour::is_555(r, g, b))) {
		const bool is565 = Scaler_colour::is_565(r, g, b);
		if (src8) {
			c.from_8 = true;
			// Without a dedicated slot the general 16-bit one serves, and kind stays other16 so
			// that the colour state is filled for that function.
			if (is565 ? s.scale_8_to_565 : s.scale_8_to_555) {
				c.function = is565 ? s.scale_8_to_565 : s.scale_8_to_555;
				c.kind = is565 ? Scaler_dest_kind::rgb565 : Scaler_dest_kind::rgb555;
			} else {
				c.function = s.scale_8_to_16;
			}
		} else if (src16) {
			c.function = first(is565 ? s.scale_565_to_565 : s.scale_555_to_555, s.scale_16_to_16);
		}
	} else if (dd->bytes_per_pixel == 2) {
		if (src8) {
			c.function = s.scale_8_to_16;
			c.from_8 = true;
		} else if (src16) {
			c.function = s.scale_16_to_16;
		}
	} else if (dd->bits_per_pixel == 32) {
		if (src8 && s.scale_8_to_32) {
			c.function = s.scale_8_to_32;
			c.from_8 = true;
		} else if (sd->bytes_per_pixel == 4) {
			c.function = s.scale_32_to_32;
		}
	} else if (dd->bits_per_pixel == 8) {
		if (src8) {
			c.function = s.scale_8_to_8;
			c.from_8 = true;
		}
	}
	return c;
}

// Subtracting the size from the surface's extent keeps x + w from overflowing: at width 320 and w
// 100, x may be at most 220. Empty rectangles fail.
bool inside(const SDL_Surface* s, int x, int y, int w, int h) {
	return w > 0 && h > 0 && x >= 0 && y >= 0 && x <= s->w - w && y <= s->h - h;
}
} // namespace

ArbScaler::Scale_function ArbScaler::choose(const SDL_Surface* src, const SDL_Surface* dst) const {
	if (!src || !dst) {
		return nullptr;
	}
	return pick(*this, src, dst).function;
}

bool ArbScaler::scale(SDL_Surface* src, int sx, int sy, int sw, int sh, SDL_Surface* dst, int dx, int dy, int dw,
                      int dh, bool clamp_src) const {
	if (!src || !dst || !src->pixels || !dst->pixels) {
		return false;
	}
	const Choice c = pick(*this, src, dst);
	if (!c.function) {
		return false;
	}
	// The functions trust their rectangles; a bad one would run off the memory.
	if (!inside(src, sx, sy, sw, sh) || !inside(dst, dx, dy, dw, dh)) {
		return false;
	}
	const SDL_PixelFormatDetails* dd = SDL_GetPixelFormatDetails(dst->format);
	Scaler_colour::refresh(c.kind, *dd, c.from_8 ? SDL_GetSurfacePalette(src) : nullptr);
	// The pitch counts bytes and dx counts pixels: with 4 bytes per pixel, dx 10 adds 40 bytes.
	uint8_t* first = static_cast<uint8_t*>(dst->pixels) + static_cast<std::ptrdiff_t>(dy) * dst->pitch +
	                 static_cast<std::ptrdiff_t>(dx) * dd->bytes_per_pixel;
	return c.function(src, sx, sy, sw, sh, first, dw, dh, dst->pitch, clamp_src);
}
} // namespace Corvath
