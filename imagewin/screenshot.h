#ifndef LNTF_IMAGEWIN_SCREENSHOT_H
#define LNTF_IMAGEWIN_SCREENSHOT_H

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>
#include <png.h>

// PNG pictures of what the window shows.
class Screenshot_surface {
public:
	// Writes the surface without a band of `band` pixels on every side. With
	// `close_stream` the stream is closed on every path. False when nothing
	// or not all was written.
	static bool save(SDL_Surface* surface, SDL_IOStream* out, bool close_stream, int band);
};

// The libpng encoder; on failure the SDL error text says why.
bool write_png(SDL_Surface* surface, SDL_IOStream* out, int band);
void png_write_to_source(png_structp png, png_bytep data, png_size_t length);
void png_error_to_sdl(png_structp png, png_const_charp message);

#endif
