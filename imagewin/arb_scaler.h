#ifndef LNTF_IMAGEWIN_ARB_SCALER_H
#define LNTF_IMAGEWIN_ARB_SCALER_H

#include <SDL3/SDL_surface.h>
#include <cstdint>

namespace Corvath {
// A scaler that enlarges (or shrinks) by any factor. One plain function per
// pair of source and destination formats; a null slot means the pair is not
// served.
class ArbScaler {
public:
	// (source, sx, sy, sw, sh, first destination pixel, dw, dh, destination
	// pitch in bytes, clamp source) -> success.
	using Scale_function = bool (*)(SDL_Surface* src, int sx, int sy, int sw, int sh, uint8_t* dst, int dw, int dh,
	                                int pitch, bool clamp_src);

	Scale_function scale_8_to_8 = nullptr;
	Scale_function scale_8_to_555 = nullptr;
	Scale_function scale_8_to_565 = nullptr;
	Scale_function scale_8_to_16 = nullptr;
	Scale_function scale_8_to_32 = nullptr;
	Scale_function scale_555_to_555 = nullptr;
	Scale_function scale_565_to_565 = nullptr;
	Scale_function scale_16_to_16 = nullptr;
	Scale_function scale_32_to_32 = nullptr;

	virtual const char* scaler_name() const = 0;
	virtual const char* description() const = 0;
	virtual const char* credits() const = 0;
	virtual ~ArbScaler() = default;
	virtual uint32_t scale_bits() const = 0;

	// Picks the function for the two surfaces' formats, refreshes the shared
	// colour state and scales the source rectangle into the destination
	// rectangle. False when no function fits or a rectangle does not lie
	// inside its surface; nothing is written then.
	bool scale(SDL_Surface* src, int sx, int sy, int sw, int sh, SDL_Surface* dst, int dx, int dy, int dw, int dh,
	           bool clamp_src) const;

	// What the sequences that zoom a picture call: the same as `scale`, the
	// destination rectangle placed from its surface's pixels, pitch and
	// bytes per pixel, the source palette handed to the function for an 8-bit
	// source. False and nothing drawn when the scaler has no function for the
	// pair.
	bool scale_surface(SDL_Surface* src, int sx, int sy, int sw, int sh, SDL_Surface* dst, int dx, int dy, int dw,
	                   int dh, bool clamp_src) const {
		return scale(src, sx, sy, sw, sh, dst, dx, dy, dw, dh, clamp_src);
	}

	// The function `scale` would call, or null.
	Scale_function choose(const SDL_Surface* src, const SDL_Surface* dst) const;
};
} // namespace Corvath

#endif
