#ifndef LNTF_IMAGEWIN_SCREEN_FORMAT_H
#define LNTF_IMAGEWIN_SCREEN_FORMAT_H

#include <SDL3/SDL_pixels.h>

// The pixel format of the window's screen textures on a desktop of the given
// format. The desktop's own format is kept where the scalers write it
// (15- or 16-bit colour, or 32 bits with three 8-bit channels), so the
// renderer need not convert; any other desktop (packed 24-bit, 10-bit
// channels, 12-bit or 8-bit colour, palettes, unknown) gets 32-bit XRGB,
// which every renderer shows.
SDL_PixelFormat screen_texture_format(SDL_PixelFormat desktop);

#endif
