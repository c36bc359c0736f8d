// The window's entry points of the hq scalers.
#include "imagewin/hq2x_scaler.h"
#include "imagewin/hq3x_scaler.h"
#include "imagewin/image_window.h"
#include "imagewin/scaler_frame.h"

namespace {
// The shared colour record refreshed for `kind`, the rectangle (guard-band
// coordinates) cut to the draw surface and to what the target holds of its
// enlargement by `side`, then the instance run on it in the surface's
// coordinates, the picture's last row as the bottom edge. A target whose
// pixels are not of the instance's size gets nothing.
template <typename P>
void enter(Image_window& win, Scaler_dest_kind kind, int side, int x, int y, int w, int h,
           void (*instance)(const uint8_t*, int, int, int, int, int, int, P*, int)) {
	Scaler_call call;
	if (!win.enter_fixed_scale(kind, call) ||
	    scaler_colour_state().scaler_dest_format.bytes_per_pixel != static_cast<int>(sizeof(P)) ||
	    !clamp_scaler_rect(call.source, call.target, side, x, y, w, h)) {
		return;
	}
	instance(call.source.pixels, x + 4, y + 4, w, h, call.source.line_width, call.source.height + 4,
	         reinterpret_cast<P*>(call.target.pixels), call.target.row_pixels);
}
} // namespace

void Image_window::scale_hq2x_565(int x, int y, int w, int h) {
	enter<uint16_t>(*this, Scaler_dest_kind::rgb565, 2, x, y, w, h, hq2x_scale_565);
}
void Image_window::scale_hq2x_555(int x, int y, int w, int h) {
	enter<uint16_t>(*this, Scaler_dest_kind::rgb555, 2, x, y, w, h, hq2x_scale_555);
}
void Image_window::scale_hq2x_16(int x, int y, int w, int h) {
	enter<uint16_t>(*this, Scaler_dest_kind::other16, 2, x, y, w, h, hq2x_scale_16);
}
void Image_window::scale_hq2x_32(int x, int y, int w, int h) {
	enter<uint32_t>(*this, Scaler_dest_kind::bits32, 2, x, y, w, h, hq2x_scale_32);
}
void Image_window::scale_hq3x_565(int x, int y, int w, int h) {
	enter<uint16_t>(*this, Scaler_dest_kind::rgb565, 3, x, y, w, h, hq3x_scale_565);
}
void Image_window::scale_hq3x_555(int x, int y, int w, int h) {
	enter<uint16_t>(*this, Scaler_dest_kind::rgb555, 3, x, y, w, h, hq3x_scale_555);
}
void Image_window::scale_hq3x_16(int x, int y, int w, int h) {
	enter<uint16_t>(*this, Scaler_dest_kind::other16, 3, x, y, w, h, hq3x_scale_16);
}
void Image_window::scale_hq3x_32(int x, int y, int w, int h) {
	enter<uint32_t>(*this, Scaler_dest_kind::bits32, 3, x, y, w, h, hq3x_scale_32);
}
