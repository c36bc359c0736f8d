/*
 * Narrows the desktop format down in steps: first by the kind of format, then by the bit counts in
 * SDL's details.
 */
#include "imagewin/screen_format.h"

SDL_PixelFormat screen_texture_format(SDL_PixelFormat desktop) {
	constexpr SDL_PixelFormat fallback = SDL_PIXELFORMAT_XRGB8888;
	if (desktop == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_FOURCC(desktop) || SDL_ISPIXELFORMAT_INDEXED(desktop) ||
	    !SDL_ISPIXELFORMAT_PACKED(desktop)) {
		return fallback;
	}
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(desktop);
	if (!d) {
		return fallback;
	}
	if (d->bytes_per_pixel == 2 && (d->bits_per_pixel == 15 || d->bits_per_pixel == 16)) {
		return desktop;
	}
	// The channel test matters because XRGB2101010 also takes 4 bytes but has 10-bit channels.
	if (d->bytes_per_pixel == 4 && d->Rbits == 8 && d->Gbits == 8 && d->Bbits == 8) {
		return desktop;
	}
	return fallback;
}
