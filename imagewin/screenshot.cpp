/*
 * Encodes a surface as PNG through libpng into an SDL stream. Image_window::screenshot picks the
 * picture, either the draw surface or pixels read back from the renderer, and
 * Screenshot_surface::save converts it to 24-bit colour unless it has a palette. write_locked then
 * holds the surface lock while write_png encodes. Errors raised inside libpng jump back into
 * write_png, which turns them into a plain false.
 */
#include "imagewin/screenshot.h"

#include "imagewin/image_window.h"

#include <SDL3/SDL_error.h>
#include <csetjmp>
#include <cstddef>
#include <iostream>
#include <vector>

void png_write_to_source(png_structp png, png_bytep data, png_size_t length) {
	auto* out = static_cast<SDL_IOStream*>(png_get_io_ptr(png));
	if (SDL_WriteIO(out, data, length) != length) {
		// A short write is an error of the picture, not a truncated file.
		png_error(png, "write to the output stream failed");
	}
}

// libpng requires that an error handler never returns. The jump lands at the setjmp in write_png,
// whose cleanup frees the libpng structures.
void png_error_to_sdl(png_structp png, png_const_charp message) {
	SDL_SetError("libpng: %s\n", message);
	png_longjmp(png, 1);
}

bool write_png(SDL_Surface* surface, SDL_IOStream* out, int band) {
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(surface->format);
	const int w = surface->w - 2 * band;
	const int h = surface->h - 2 * band;
	if (!d || w <= 0 || h <= 0 || !surface->pixels) {
		SDL_SetError("Surface too small for a picture\n");
		return false;
	}
	// Skips the band's rows and columns: with band 4 and 3 bytes per pixel, the first byte lies 12
	// bytes into the fifth row.
	auto* first = static_cast<png_bytep>(surface->pixels) + band * d->bytes_per_pixel + band * surface->pitch;
	// Everything the encoder needs is allocated here, before the error return
	// point: a libpng error jumps back past no destructor.
	std::vector<png_bytep> rows(static_cast<size_t>(h));
	for (int i = 0; i < h; ++i) {
		// These point into the surface itself, so its pixels must stay locked and in place until
		// the image is written.
		rows[static_cast<size_t>(i)] = first + static_cast<std::ptrdiff_t>(i) * surface->pitch;
	}
	const SDL_Palette* palette = SDL_GetSurfacePalette(surface);
	std::vector<png_color> colours;
	const bool paletted = d->bytes_per_pixel >= 1 && d->bytes_per_pixel <= 8 && palette;
	if (paletted) {
		// A PNG palette holds at most 256 colours; alpha is left out.
		for (int i = 0; i < palette->ncolors && i < 256; ++i) {
			colours.push_back({palette->colors[i].r, palette->colors[i].g, palette->colors[i].b});
		}
	}
	// Read again after the error return point, so kept out of registers.
	const volatile int colour_type = paletted                 ? PNG_COLOR_TYPE_PALETTE
	                                 : d->bytes_per_pixel > 3 ? PNG_COLOR_TYPE_RGB_ALPHA
	                                 : d->Amask == 0          ? PNG_COLOR_TYPE_RGB
	                                                          : PNG_COLOR_TYPE_RGB_ALPHA;

	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_to_sdl, nullptr);
	if (!png) {
		SDL_SetError("Unable to png_create_write_struct on %s\n", PNG_LIBPNG_VER_STRING);
		return false;
	}
	png_infop info = png_create_info_struct(png);
	if (!info) {
		SDL_SetError("Unable to png_create_info_struct\n");
		png_destroy_write_struct(&png, nullptr);
		return false;
	}
	// Zero on the direct call, so encoding goes on; a libpng error returns here a second time with
	// 1.
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	// Hands the stream to libpng, from where png_write_to_source fetches it back with
	// png_get_io_ptr.
	png_set_write_fn(png, out, png_write_to_source, nullptr);
	if (colour_type == PNG_COLOR_TYPE_PALETTE) {
		png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
	}
	png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, colour_type,
	             PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	png_write_image(png, rows.data());
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return true;
}

namespace {
// Can only turn success into failure: a clean close does not make up for an earlier error.
bool finish(SDL_IOStream* out, bool close_stream, bool ok) {
	if (close_stream && out && !SDL_CloseIO(out)) {
		// The last bytes may sit in the stream's buffer until it closes.
		ok = false;
	}
	return ok;
}

bool write_locked(SDL_Surface* surface, SDL_IOStream* out, int band) {
	if (!SDL_LockSurface(surface)) {
		return false;
	}
	const bool ok = write_png(surface, out, band);
	// Reached after encoding errors too, since the jump ends inside write_png and never passes
	// this frame.
	SDL_UnlockSurface(surface);
	return ok;
}
} // namespace

bool Screenshot_surface::save(SDL_Surface* surface, SDL_IOStream* out, bool close_stream, int band) {
	std::cout << "Taking screenshot...";
	if (!out || !surface) {
		// Nothing written is no picture.
		std::cout << std::endl;
		return finish(out, close_stream, false);
	}
	bool ok;
	if (SDL_GetSurfacePalette(surface)) {
		const int bpp = SDL_BITSPERPIXEL(surface->format);
		if (bpp != 8) {
			std::cout << bpp << "bpp PCX files not supported" << std::endl;
			return finish(out, close_stream, false);
		}
		ok = write_locked(surface, out, band);
	} else {
		// On a little-endian machine these masks put red in the first byte, then green, then blue,
		// the order in which PNG stores them.
		const SDL_PixelFormat rgb24 = SDL_GetPixelFormatForMasks(24, 0xFF, 0xFF00, 0xFF0000, 0);
		if (surface->format != rgb24) {
			SDL_Surface* converted = SDL_CreateSurface(surface->w, surface->h, rgb24);
			if (!converted) {
				std::cout << "Couldn't convert image to 24 bpp for screenshot" << std::endl;
				return finish(out, close_stream, false);
			}
			SDL_Rect all{0, 0, surface->w, surface->h};
			// The unchecked blit does no clipping, so the rectangle must fit both surfaces; it
			// does, as the copy has the same width and height.
			if (!SDL_BlitSurfaceUnchecked(surface, &all, converted, &all)) {
				SDL_DestroySurface(converted);
				std::cout << "Couldn't convert image to 24 bpp for screenshot" << std::endl;
				return finish(out, close_stream, false);
			}
			ok = write_locked(converted, out, band);
			SDL_DestroySurface(converted);
		} else {
			ok = write_locked(surface, out, band);
		}
	}
	// Closing comes before the success message because a failed close means the picture is
	// incomplete.
	ok = finish(out, close_stream, ok);
	if (!ok) {
		std::cout << std::endl;
		return false;
	}
	std::cout << "Done!" << std::endl;
	return true;
}

// Takes over the stream: save closes it where a picture is attempted, and the early returns close
// it themselves.
bool Image_window::screenshot(SDL_IOStream* out, bool from_draw_surface) {
	if (from_draw_surface && palette_surface) {
		return Screenshot_surface::save(draw_surface, out, true, 4);
	}
	if (!screen_renderer) {
		if (out) {
			SDL_CloseIO(out);
		}
		return false;
	}
	present(nullptr, nullptr, true);
	SDL_Surface* shot = SDL_RenderReadPixels(screen_renderer, nullptr);
	if (!shot) {
		std::cerr << "SDL_RenderReadPixels failed when trying to make screenshot: " << SDL_GetError() << std::endl;
		SDL_ClearError();
		if (out) {
			SDL_CloseIO(out);
		}
		return false;
	}
	const bool ok = Screenshot_surface::save(shot, out, true, 4);
	// SDL_RenderReadPixels returns a new surface that belongs to the caller, so it is freed
	// whether or not saving worked.
	SDL_DestroySurface(shot);
	return ok;
}
