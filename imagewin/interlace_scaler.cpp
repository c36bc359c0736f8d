/*
 * Draws a rectangle of the 8-bit image enlarged, writing only the even target rows. The
 * scale_interlace_* entry points just choose a destination kind; scale_interlace prepares the
 * source and target, builds a colour table for the pixel size and hands both to the
 * interlace_scale template.
 */
#include "imagewin/interlace_scaler.h"

#include "imagewin/image_window.h"
#include "imagewin/scaler_colour.h"

void Image_window::scale_interlace(int target_kind, int x, int y, int w, int h) {
	const auto kind = static_cast<Scaler_dest_kind>(target_kind);
	Scaler_call call;
	// The order matters: the rectangle is checked against `call`, which means something only once
	// enter_fixed_scale has succeeded.
	if (!enter_fixed_scale(kind, call) || !clamp_scaler_rect(call.source, call.target, scale, x, y, w, h)) {
		return;
	}
	const uint8_t* src = call.source.pixels;
	uint8_t* dst = call.target.pixels;
	const int stride = call.source.line_width;
	const int pitch = call.target.pitch;
	const auto& colours = scaler_colour_state();
	// Pixel size, not kind, selects the branch. Kind still matters for 16-bit targets, whose table
	// is built for one particular layout. Other sizes, such as 3 bytes, draw nothing.
	switch (colours.scaler_dest_format.bytes_per_pixel) {
	case 1:
		interlace_scale<uint8_t>(src, stride, x, y, w, h, dst, pitch, scale, static_cast<const uint8_t*>(nullptr));
		break;
	case 2: {
		uint16_t lut[256];
		Scaler_colour::build_lut16(kind, colours, lut);
		interlace_scale<uint16_t>(src, stride, x, y, w, h, dst, pitch, scale, lut);
		break;
	}
	case 4: {
		uint32_t lut[256];
		Scaler_colour::build_lut32(colours, lut);
		interlace_scale<uint32_t>(src, stride, x, y, w, h, dst, pitch, scale, lut);
		break;
	}
	default:
		break;
	}
}

void Image_window::scale_interlace_565(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_dest_kind::rgb565), x, y, w, h);
}

void Image_window::scale_interlace_555(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_dest_kind::rgb555), x, y, w, h);
}

void Image_window::scale_interlace_16(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_dest_kind::other16), x, y, w, h);
}

void Image_window::scale_interlace_32(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_dest_kind::bits32), x, y, w, h);
}

void Image_window::scale_interlace_8(int x, int y, int w, int h) {
	scale_interlace(static_cast<int>(Scaler_dest_kind::other_depth), x, y, w, h);
}
