#ifndef LNTF_IMAGEWIN_HQ4X_SCALER_H
#define LNTF_IMAGEWIN_HQ4X_SCALER_H

// Hq4x: every source pixel becomes a 4 x 4 block shaped by which of its eight
// neighbours differ from it in colour, with the arguments of Hq2x and Hq3x.
// Variant 1 writes any 16-bit layout and variant 2 any 32-bit one by the
// target's format; variant 3 writes 5-6-5 and variant 4 5-5-5 pixels with
// fixed shifts. The variants clip nothing; the window's entry points keep
// every rectangle inside both surfaces.

#include <cstdint>

void hq4x_scale_variant1(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound,
                         uint16_t* dest, int dest_line_width);
void hq4x_scale_variant2(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound,
                         uint32_t* dest, int dest_line_width);
void hq4x_scale_variant3(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound,
                         uint16_t* dest, int dest_line_width);
void hq4x_scale_variant4(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound,
                         uint16_t* dest, int dest_line_width);

int hq4x_load_block_16(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next);
int hq4x_load_block_32(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next);
int hq4x_load_block_565(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next);
int hq4x_load_block_555(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next);

void hq4x_put_16(uint16_t* pixel, uint32_t c);
void hq4x_put_32(uint32_t* pixel, uint32_t c);
void hq4x_put_565(uint16_t* pixel, uint32_t c);
void hq4x_put_555(uint16_t* pixel, uint32_t c);

// The mixtures of eighths: a carries the largest weight, in 5:2:1 b the 2.
void hq4x_interp_7_1_16(uint16_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_7_1_32(uint32_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_7_1_565(uint16_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_7_1_555(uint16_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_5_3_16(uint16_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_5_3_32(uint32_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_5_3_565(uint16_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_5_3_555(uint16_t* pixel, uint32_t a, uint32_t b);
void hq4x_interp_6_1_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq4x_interp_6_1_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq4x_interp_6_1_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq4x_interp_6_1_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq4x_interp_5_2_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq4x_interp_5_2_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq4x_interp_5_2_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq4x_interp_5_2_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);

#endif
