#ifndef LNTF_IMAGEWIN_HQ3X_SCALER_H
#define LNTF_IMAGEWIN_HQ3X_SCALER_H

// Hq3x: every source pixel becomes a 3 x 3 block shaped by which of its eight
// neighbours differ from it in colour, in the four kinds of target of Hq2x
// and with the instances' arguments of Hq2x. The instances clip nothing at
// all; the window's entry points keep every rectangle inside both surfaces.

#include <cstdint>

void hq3x_scale_565(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width);
void hq3x_scale_555(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                    int dest_line_width);
void hq3x_scale_16(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint16_t* dest,
                   int dest_line_width);
void hq3x_scale_32(const uint8_t* source, int x, int y, int w, int h, int line_width, int height_bound, uint32_t* dest,
                   int dest_line_width);

int hq3x_load_block_565(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next);
int hq3x_load_block_555(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                        int line_width, int prev, int next);
int hq3x_load_block_16(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next);
int hq3x_load_block_32(int32_t index[10], int32_t colour[10], int32_t yuv[10], const uint8_t* centre, int x,
                       int line_width, int prev, int next);

void hq3x_put_565(uint16_t* pixel, uint32_t c);
void hq3x_put_555(uint16_t* pixel, uint32_t c);
void hq3x_put_16(uint16_t* pixel, uint32_t c);
void hq3x_put_32(uint32_t* pixel, uint32_t c);
void hq3x_interp_7_1_565(uint16_t* pixel, uint32_t a, uint32_t b);
void hq3x_interp_7_1_555(uint16_t* pixel, uint32_t a, uint32_t b);
void hq3x_interp_7_1_16(uint16_t* pixel, uint32_t a, uint32_t b);
void hq3x_interp_7_1_32(uint32_t* pixel, uint32_t a, uint32_t b);
void hq3x_interp_2_7_7_565(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq3x_interp_2_7_7_555(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq3x_interp_2_7_7_16(uint16_t* pixel, uint32_t a, uint32_t b, uint32_t c);
void hq3x_interp_2_7_7_32(uint32_t* pixel, uint32_t a, uint32_t b, uint32_t c);

#endif
