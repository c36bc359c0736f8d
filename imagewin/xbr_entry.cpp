// The window's entry points of the xBR scalers.
#include "imagewin/fixed_kernel_entry.h"
#include "imagewin/xbr_scaler.h"

// Pixel type, kind and factor must agree with the kernel passed: it writes blocks of its own
// compiled-in factor, and draws nothing if the packer chosen for its kind uses another pixel type.
void Image_window::show_2xbr_565(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb565, 2, x, y, w, h, xbr_scale_2x<Scaler_dest_kind::rgb565>);
}
void Image_window::show_2xbr_555(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb555, 2, x, y, w, h, xbr_scale_2x<Scaler_dest_kind::rgb555>);
}
// For the remaining 16-bit layouts; the kernel hands the colour state's current destination format
// to the packer choice on every call.
void Image_window::show_2xbr_16(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::other16, 2, x, y, w, h,
	                           xbr_scale_2x<Scaler_dest_kind::other16>);
}
void Image_window::show_2xbr_32(int x, int y, int w, int h) {
	run_fixed_kernel<uint32_t>(*this, Scaler_dest_kind::bits32, 2, x, y, w, h, xbr_scale_2x<Scaler_dest_kind::bits32>);
}
// With factor 3, source pixel (5, 2) fills target columns 15 to 17 of rows 6 to 8.
void Image_window::show_3xbr_565(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb565, 3, x, y, w, h, xbr_scale_3x_565);
}
void Image_window::show_3xbr_555(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb555, 3, x, y, w, h, xbr_scale_3x_555);
}
void Image_window::show_3xbr_16(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::other16, 3, x, y, w, h, xbr_scale_3x_16);
}
void Image_window::show_3xbr_32(int x, int y, int w, int h) {
	run_fixed_kernel<uint32_t>(*this, Scaler_dest_kind::bits32, 3, x, y, w, h, xbr_scale_3x_32);
}
void Image_window::show_4xbr_565(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb565, 4, x, y, w, h, xbr_scale_4x_565);
}
void Image_window::show_4xbr_555(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb555, 4, x, y, w, h, xbr_scale_4x_555);
}
void Image_window::show_4xbr_16(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::other16, 4, x, y, w, h, xbr_scale_4x_16);
}
// The kernel's converted rows are static, one set per factor and kind, so calls to the same entry
// must not overlap, while different entries never share rows.
void Image_window::show_4xbr_32(int x, int y, int w, int h) {
	run_fixed_kernel<uint32_t>(*this, Scaler_dest_kind::bits32, 4, x, y, w, h, xbr_scale_4x_32);
}
