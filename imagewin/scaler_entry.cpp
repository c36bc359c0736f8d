/*
 * Gathers what SDL holds about surfaces, formats and palettes into the plain records the scale
 * code works on. enter_fixed_scale first refreshes the shared colour state for the target, then
 * fills the caller's Scaler_call. The call only borrows the surfaces' pixel pointers, so it must
 * not outlive them.
 */
#include "imagewin/scaler_entry.h"

#include "imagewin/image_window.h"
#include "imagewin/scaler_frame.h"

#include <algorithm>

Scaler_dest_format scaler_format_of(const SDL_PixelFormatDetails& d) {
	Scaler_dest_format f;
	f.format = static_cast<uint32_t>(d.format);
	f.bits_per_pixel = d.bits_per_pixel;
	f.bytes_per_pixel = d.bytes_per_pixel;
	f.Rmask = d.Rmask;
	f.Gmask = d.Gmask;
	f.Bmask = d.Bmask;
	f.Amask = d.Amask;
	f.Rbits = d.Rbits;
	f.Gbits = d.Gbits;
	f.Bbits = d.Bbits;
	f.Abits = d.Abits;
	f.Rshift = d.Rshift;
	f.Gshift = d.Gshift;
	f.Bshift = d.Bshift;
	f.Ashift = d.Ashift;
	return f;
}

namespace Scaler_colour {
void refresh(Scaler_dest_kind kind, const SDL_PixelFormatDetails& target, const SDL_Palette* palette) {
	// A palette without a colour array counts as no palette: null and a count of 0 are passed on.
	const bool colours = palette && palette->colors;
	refresh(scaler_colour_state(), kind, scaler_format_of(target),
	        colours ? reinterpret_cast<const uint8_t*>(palette->colors) : nullptr, colours ? palette->ncolors : 0);
}
} // namespace Scaler_colour

bool Image_window::enter_fixed_scale(Scaler_dest_kind kind, Scaler_call& call) {
	SDL_Surface* target = inter_surface;
	const SDL_PixelFormatDetails* d = target ? SDL_GetPixelFormatDetails(target->format) : nullptr;
	if (!d) {
		return false;
	}
	SDL_Surface* colours = palette_surface ? palette_surface : draw_surface;
	// Runs before the pixel checks, so the colour state may have changed even when false is
	// returned.
	Scaler_colour::refresh(kind, *d, colours ? SDL_GetSurfacePalette(colours) : nullptr);
	if (!draw_surface || !draw_surface->pixels || !target->pixels || !image_buffer || d->bytes_per_pixel <= 0) {
		return false;
	}
	// The buffer's sizes name the picture; the surface bounds what may be read.
	call.source.pixels = static_cast<const uint8_t*>(draw_surface->pixels);
	call.source.line_width = std::min(image_buffer->get_line_width(), draw_surface->pitch);
	// The 8 is the guard band, 4 pixels on both sides: a surface 328 wide allows a picture of at
	// most 320.
	call.source.width = std::min(image_buffer->get_width(), draw_surface->w - 8);
	call.source.height = std::min(image_buffer->get_height(), draw_surface->h - 8);
	call.target.pixels = static_cast<uint8_t*>(target->pixels);
	call.target.pitch = target->pitch;
	call.target.row_pixels = target->pitch / d->bytes_per_pixel;
	call.target.rows = target->h;
	return true;
}
