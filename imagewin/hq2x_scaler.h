#ifndef LNTF_IMAGEWIN_HQ2X_SCALER_H
#define LNTF_IMAGEWIN_HQ2X_SCALER_H

// Hq2x: every source pixel becomes a 2 x 2 block shaped by which of its eight
// neighbours differ from it in colour. One family of functions per kind of
// target: 565 and 555 (the highest field takes byte 0 of the palette table),
// 16 (any other 15- or 16-bit layout) and 32, the last two through the
// target's format fields.
//
// The instances take the 8-bit source from its first byte, the rectangle in
// the source's own coordinates, the line width (also the right edge), the
// height bound (the rows from bound - 1 on have no row below), the target
// from its first pixel and its line width in pixels. They check nothing but
// cut the columns to the line width; the window's entry points keep every
// rectangle inside both surfaces.

#include <cstdint>

void hq2x_scale_565(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width);
void hq2x_scale_555(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width);
void hq2x_scale_16(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                   int dest_line_width);
void hq2x_scale_32(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint32_t* dest,
                   int dest_line_width);

// The neighbourhood of the pixel at `centre` (column x) into the three
// arrays (elements 1-9), and its difference pattern; prev and next are the
// offsets to the lines above and below, 0 for none.
int hq2x_load_block_565(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next);
int hq2x_load_block_555(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next);
int hq2x_load_block_16(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next);
int hq2x_load_block_32(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next);

// One target pixel: a colour packed, or a mixture of a, b, c with the
// weights of the name, over their sum, rounding down.
void hq2x_put_565(uint16_t* pixel, uint32_t c);
void hq2x_put_555(uint16_t* pixel, uint32_t c);
void hq2x_put_16(uint16_t* pixel, uint32_t c);
void hq2x_put_32(uint32_t* pixel, uint32_t c);
void hq2x_interp_5_2_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_5_2_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_5_2_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_5_2_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_6_1_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_6_1_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_6_1_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_6_1_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_2_3_3_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_2_3_3_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_2_3_3_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_2_3_3_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_14_1_1_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_14_1_1_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_14_1_1_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq2x_interp_14_1_1_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c);

#endif
