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

void Image_window::scale_interlace(int target_kind, int x, int y, int w, int h) {
	const auto kind = static_cast<Scaler_colour::Target>(target_kind);
	// Only the 5-6-5 and 5-5-5 functions store blue first for blue-high targets.
	const bool red_blue_rule = kind != Scaler_colour::Target::generic;
	if (!refresh_colours(inter_surface, palette_surface, red_blue_rule)) {
		return;
	}
	const auto* src = static_cast<const uint8_t*>(draw_surface->pixels);
	auto* dst = static_cast<uint8_t*>(inter_surface->pixels);
	const int stride = image_buffer->get_line_width();
	switch (SDL_BYTESPERPIXEL(inter_surface->format)) {
	case 1:
		interlace_scale<uint8_t>(src, stride, x, y, w, h, dst, inter_surface->pitch, scale,
		                         static_cast<const uint8_t*>(nullptr));
		break;
	case 2: {
		uint16_t lut[256];
		Scaler_colour::build_lut16(kind, lut);
		interlace_scale<uint16_t>(src, stride, x, y, w, h, dst, inter_surface->pitch, scale, lut);
		break;
	}
	case 4: {
		uint32_t lut[256];
		Scaler_colour::build_lut32(lut);
		interlace_scale<uint32_t>(src, stride, x, y, w, h, dst, inter_surface->pitch, scale, lut);
		break;
	}
	default:
		break;
	}
}

void Image_window::scale_interlace_565(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_colour::Target::rgb565), x, y, w, h);
}

void Image_window::scale_interlace_555(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_colour::Target::rgb555), x, y, w, h);
}

void Image_window::scale_interlace_16(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_colour::Target::generic), x, y, w, h);
}

void Image_window::scale_interlace_32(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_colour::Target::generic), x, y, w, h);
}

void Image_window::scale_interlace_8(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_colour::Target::generic), x, y, w, h);
}
