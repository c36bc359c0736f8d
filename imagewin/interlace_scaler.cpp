#include "imagewin/interlace_scaler.h"

#include "imagewin/image_window.h"
#include "imagewin/scaler_colour.h"

namespace {
bool refresh_colours(SDL_Surface* target, SDL_Surface* palette_surface, bool red_blue_rule) {
	if (!target) {
		return false;
	}
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(target->format);
	if (!d) {
		return false;
	}
	bool swap = false;
	if (red_blue_rule) {
		swap = !(d->Rmask == 0xF800 || d->Rmask == 0x7C00);
	}
	Scaler_colour::refresh(d, palette_surface ? SDL_GetSurfacePalette(palette_surface) : nullptr, swap);
	return true;
}
} // namespace

void Image_window::scale_interlace_565(int x, int y, int w, int h) {
	if (!refresh_colours(inter_surface, palette_surface, true)) {
		return;
	}
	uint16_t lut[256];
	Scaler_colour::build_lut16(Scaler_colour::Target::rgb565, lut);
	interlace_scale<uint16_t>(static_cast<const uint8_t*>(draw_surface->pixels), image_buffer->get_line_width(), x, y,
	                          w, h, static_cast<uint8_t*>(inter_surface->pixels), inter_surface->pitch, scale, lut);
}

void Image_window::scale_interlace_555(int x, int y, int w, int h) {
	if (!refresh_colours(inter_surface, palette_surface, true)) {
		return;
	}
	uint16_t lut[256];
	Scaler_colour::build_lut16(Scaler_colour::Target::rgb555, lut);
	interlace_scale<uint16_t>(static_cast<const uint8_t*>(draw_surface->pixels), image_buffer->get_line_width(), x, y,
	                          w, h, static_cast<uint8_t*>(inter_surface->pixels), inter_surface->pitch, scale, lut);
}

void Image_window::scale_interlace_16(int x, int y, int w, int h) {
	if (!refresh_colours(inter_surface, palette_surface, false)) {
		return;
	}
	uint16_t lut[256];
	Scaler_colour::build_lut16(Scaler_colour::Target::generic, lut);
	interlace_scale<uint16_t>(static_cast<const uint8_t*>(draw_surface->pixels), image_buffer->get_line_width(), x, y,
	                          w, h, static_cast<uint8_t*>(inter_surface->pixels), inter_surface->pitch, scale, lut);
}

void Image_window::scale_interlace_32(int x, int y, int w, int h) {
	if (!refresh_colours(inter_surface, palette_surface, false)) {
		return;
	}
	uint32_t lut[256];
	Scaler_colour::build_lut32(lut);
	interlace_scale<uint32_t>(static_cast<const uint8_t*>(draw_surface->pixels), image_buffer->get_line_width(), x, y,
	                          w, h, static_cast<uint8_t*>(inter_surface->pixels), inter_surface->pitch, scale, lut);
}

void Image_window::scale_interlace_8(int x, int y, int w, int h) {
	if (!refresh_colours(inter_surface, palette_surface, false)) {
		return;
	}
	interlace_scale<uint8_t>(static_cast<const uint8_t*>(draw_surface->pixels), image_buffer->get_line_width(), x, y, w,
	                         h, static_cast<uint8_t*>(inter_surface->pixels), inter_surface->pitch, scale,
	                         static_cast<const uint8_t*>(nullptr));
}
