#include "imagewin/hq2x_scaler.h"

#include "imagewin/hq2x_rules.h"
#include "imagewin/hq_kernel.h"

namespace {
template <typename Pack>
void run(const Pack& pack, const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound,
         typename Pack::Pixel* dest, int dest_line_width) {
	Hq_kernel::scale<2, true, hq2x_rules, hq2x_distinct>(pack, Hq_kernel::palette(), source, x, y, w, h, line_width,
	                                                     height_bound, dest, dest_line_width);
}
} // namespace

void hq2x_scale_565(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width) {
	run(Hq_pack_565{}, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);
}

void hq2x_scale_555(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width) {
	run(Hq_pack_555{}, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);
}

void hq2x_scale_16(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                   int dest_line_width) {
	run(Hq_pack_fields<uint16_t>(Hq_kernel::dest_format()), source, x, y, w, h, line_width, height_bound, dest,
	    dest_line_width);
}

void hq2x_scale_32(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint32_t* dest,
                   int dest_line_width) {
	with_hq_packer_32(Hq_kernel::dest_format(), [&](const auto& pack) {
		run(pack, source, x, y, w, h, line_width, height_bound, dest, dest_line_width);
	});
}

int hq2x_load_block_565(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}
int hq2x_load_block_555(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}
int hq2x_load_block_16(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}
int hq2x_load_block_32(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next) {
	return hq_load_block(Hq_kernel::palette(), index, colour, yuv, centre, x, line_width, prev, next);
}

void hq2x_put_565(uint16_t* pixel, uint32_t c) {
	*pixel = Hq_pack_565{}(c);
}
void hq2x_put_555(uint16_t* pixel, uint32_t c) {
	*pixel = Hq_pack_555{}(c);
}
void hq2x_put_16(uint16_t* pixel, uint32_t c) {
	*pixel = Hq_pack_fields<uint16_t>(Hq_kernel::dest_format())(c);
}
void hq2x_put_32(uint32_t* pixel, uint32_t c) {
	*pixel = Hq_pack_fields<uint32_t>(Hq_kernel::dest_format())(c);
}

void hq2x_interp_5_2_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_565(pixel, hq_lanes<5, 2, 1, 8>(a, b, c));
}
void hq2x_interp_5_2_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_555(pixel, hq_lanes<5, 2, 1, 8>(a, b, c));
}
void hq2x_interp_5_2_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_16(pixel, hq_lanes<5, 2, 1, 8>(a, b, c));
}
void hq2x_interp_5_2_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_32(pixel, hq_lanes<5, 2, 1, 8>(a, b, c));
}
void hq2x_interp_6_1_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_565(pixel, hq_lanes<6, 1, 1, 8>(a, b, c));
}
void hq2x_interp_6_1_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_555(pixel, hq_lanes<6, 1, 1, 8>(a, b, c));
}
void hq2x_interp_6_1_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_16(pixel, hq_lanes<6, 1, 1, 8>(a, b, c));
}
void hq2x_interp_6_1_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_32(pixel, hq_lanes<6, 1, 1, 8>(a, b, c));
}
void hq2x_interp_2_3_3_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_565(pixel, hq_lanes<2, 3, 3, 8>(a, b, c));
}
void hq2x_interp_2_3_3_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_555(pixel, hq_lanes<2, 3, 3, 8>(a, b, c));
}
void hq2x_interp_2_3_3_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_16(pixel, hq_lanes<2, 3, 3, 8>(a, b, c));
}
void hq2x_interp_2_3_3_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_32(pixel, hq_lanes<2, 3, 3, 8>(a, b, c));
}
void hq2x_interp_14_1_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_565(pixel, hq_lanes<14, 1, 1, 16>(a, b, c));
}
void hq2x_interp_14_1_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_555(pixel, hq_lanes<14, 1, 1, 16>(a, b, c));
}
void hq2x_interp_14_1_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_16(pixel, hq_lanes<14, 1, 1, 16>(a, b, c));
}
void hq2x_interp_14_1_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c) {
	hq2x_put_32(pixel, hq_lanes<14, 1, 1, 16>(a, b, c));
}
