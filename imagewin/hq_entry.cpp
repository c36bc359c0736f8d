// The window's entry points of the hq scalers.
#include "imagewin/fixed_kernel_entry.h"
#include "imagewin/hq2x_scaler.h"
#include "imagewin/hq3x_scaler.h"
#include "imagewin/hq4x_scaler.h"

void Image_window::scale_hq2x_565(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb565, 2, x, y, w, h, hq2x_scale_565);
}
void Image_window::scale_hq2x_555(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb555, 2, x, y, w, h, hq2x_scale_555);
}
void Image_window::scale_hq2x_16(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::other16, 2, x, y, w, h, hq2x_scale_16);
}
void Image_window::scale_hq2x_32(int x, int y, int w, int h) {
	run_fixed_kernel<uint32_t>(*this, Scaler_dest_kind::bits32, 2, x, y, w, h, hq2x_scale_32);
}
void Image_window::scale_hq3x_565(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb565, 3, x, y, w, h, hq3x_scale_565);
}
void Image_window::scale_hq3x_555(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb555, 3, x, y, w, h, hq3x_scale_555);
}
void Image_window::scale_hq3x_16(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::other16, 3, x, y, w, h, hq3x_scale_16);
}
void Image_window::scale_hq3x_32(int x, int y, int w, int h) {
	run_fixed_kernel<uint32_t>(*this, Scaler_dest_kind::bits32, 3, x, y, w, h, hq3x_scale_32);
}
void Image_window::show_hq4x_565(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb565, 4, x, y, w, h, hq4x_scale_variant3);
}
void Image_window::show_hq4x_555(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::rgb555, 4, x, y, w, h, hq4x_scale_variant4);
}
void Image_window::show_hq4x_16(int x, int y, int w, int h) {
	run_fixed_kernel<uint16_t>(*this, Scaler_dest_kind::other16, 4, x, y, w, h, hq4x_scale_variant1);
}
void Image_window::show_hq4x_32(int x, int y, int w, int h) {
	run_fixed_kernel<uint32_t>(*this, Scaler_dest_kind::bits32, 4, x, y, w, h, hq4x_scale_variant2);
}
