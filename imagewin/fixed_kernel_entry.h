#ifndef LNTF_IMAGEWIN_FIXED_KERNEL_ENTRY_H
#define LNTF_IMAGEWIN_FIXED_KERNEL_ENTRY_H

// What the window's entry points of the hq and xBR scalers share: the
// shared colour record refreshed for `kind`, the rectangle (guard-band
// coordinates) cut to the line, the draw surface and what the target holds
// of its enlargement by `factor`, then the kernel run on it in the surface's
// coordinates with the picture's last row as the bottom edge. A target whose
// pixels are not of the kernel's size gets nothing.

#include "imagewin/image_window.h"
#include "imagewin/scaler_frame.h"

#include <cstdint>

template <typename P>
void run_fixed_kernel(Image_window& win, Scaler_dest_kind kind, int factor, int x, int y, int w, int h,
                      void (*kernel)(const uint8_t*, int, int, int, int, int, int, P*, int)) {
	Scaler_call call;
	if (!win.enter_fixed_scale(kind, call) ||
	    scaler_colour_state().scaler_dest_format.bytes_per_pixel != static_cast<int>(sizeof(P)) ||
	    !clamp_scaler_rect(call.source, call.target, factor, x, y, w, h)) {
		return;
	}
	kernel(call.source.pixels, x + 4, y + 4, w, h, call.source.line_width, call.source.height + 4,
	       reinterpret_cast<P*>(call.target.pixels), call.target.row_pixels);
}

#endif
