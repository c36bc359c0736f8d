#include "imagewin/hq3x_scaler.h"

#include "imagewin/hq3x_rules.h"
#include "imagewin/hq_kernel.h"

namespace {
template <typename Pack>
void run(const Pack& pack, const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound,
         typename Pack::Pixel* dest, int dest_line_width) {
	Hq_kernel::scale<3, false, hq3x_rules, hq3x_distinct>(pack, Hq_kernel::palette(), source, x, y, w, h, line_width,
	                                                      height_bound, dest, dest_line_width);
}
} // namespace

void hq3x_scale_565(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width) {
	run(Hq_pack_565{}, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);
}

void hq3x_scale_555(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width) {
	run(Hq_pack_555{}, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);
}

void hq3x_scale_16(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                   int dest_line_width) {
	run(Hq_pack_fields<uint16_t>(Hq_kernel::dest_format()), source, x, y, w, h, line_width, height_bound, dest,
	    dest_line_width);
}

void hq3x_scale_32(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint32_t* dest,
                   int dest_line_width) {
	with_hq_packer_32(Hq_kernel::dest_format(), [&](const auto& pack) {
		run(pack, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);
	});
}

int hq3x_load_block_565(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}
int hq3x_load_block_555(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}
int hq3x_load_block_16(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}
int hq3x_load_block_32(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}

void hq3x_put_565(uint16_t* pixel, uint32_t c) {
	*pixel = Hq_pack_565{}(c);
}
void hq3x_put_555(uint16_t* pixel, uint32_t c) {
	*pixel = Hq_pack_555{}(c);
}
void hq3x_put_16(uint16_t* pixel, uint32_t c) {
	*pixel = Hq_pack_fields<uint16_t>(Hq_kernel::dest_format())(c);
}
void hq3x_put_32(uint32_t* pixel, uint32_t c) {
	*pixel = Hq_pack_fields<uint32_t>(Hq_kernel::dest_format())(c);
}

void hq3x_interp_7_1_565(uint16_t* pixel, uint32_t a, uint32_t b) {
	hq3x_put_565(pixel, hq_lanes<7, 1, 0, 8>(a, b, 0));
}
void hq3x_interp_7_1_555(uint16_t* pixel, uint32_t a, uint32_t b) {
	hq3x_put_555(pixel, hq_lanes<7, 1, 0, 8>(a, b, 0));
}
void hq3x_interp_7_1_16(uint16_t* pixel, uint32_t a, uint32_t b) {
	hq3x_put_16(pixel, hq_lanes<7, 1, 0, 8>(a, b, 0));
}
void hq3x_interp_7_1_32(uint32_t* pixel, uint32_t a, uint32_t b) {
	hq3x_put_32(pixel, hq_lanes<7, 1, 0, 8>(a, b, 0));
}
void hq3x_interp_2_7_7_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq3x_put_565(pixel, hq_lanes<2, 7, 7, 16>(a, b, c));
}
void hq3x_interp_2_7_7_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq3x_put_555(pixel, hq_lanes<2, 7, 7, 16>(a, b, c));
}
void hq3x_interp_2_7_7_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq3x_put_16(pixel, hq_lanes<2, 7, 7, 16>(a, b, c));
}
void hq3x_interp_2_7_7_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq3x_put_32(pixel, hq_lanes<2, 7, 7, 16>(a, b, c));
}
