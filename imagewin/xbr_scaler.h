#ifndef LNTF_IMAGEWIN_XBR_SCALER_H
#define LNTF_IMAGEWIN_XBR_SCALER_H

// The xBR family: every source pixel becomes a 2 x 2, 3 x 3 or 4 x 4 block
// of its own colour whose corners are blended towards the far side of any
// edge that passes them, found from the pixel's 5 x 5 neighbourhood.
//
// A kernel takes the surface (palette indices, `src_pitch` a row), the
// rectangle (x, y, w, h) in surface coordinates, the first row that is
// never read as a neighbour (`src_limit`, the picture's height + 4), and
// the target with its line length in pixels; block (c, r) lands at
// (f c, f r). Each kernel keeps five converted rows of its own between
// calls, with the distances drawn from them; they only grow. Nothing is
// clipped: the window's entry points keep every rectangle inside the line,
// the surface and the target.

#include "imagewin/scaler_colour.h"

#include <cstdint>
#include <type_traits>

// One source pixel: palette bytes 0-2 and their weights for comparisons.
struct Xbr_pixel {
	int32_t red, green, blue;
	int32_t red3, green4, blue2;
};

void xbr_convert_row(const uint8_t* indices, Xbr_pixel* out, int count);
// Alike within 6, 8 and 4 levels of red, green and blue; one for each kind
// of target (other 16-bit, 5-5-5, 5-6-5, 32-bit), all the same test.
bool xbr_pixels_alike_1(const Xbr_pixel& a, const Xbr_pixel& b);
bool xbr_pixels_alike_2(const Xbr_pixel& a, const Xbr_pixel& b);
bool xbr_pixels_alike_3(const Xbr_pixel& a, const Xbr_pixel& b);
bool xbr_pixels_alike_4(const Xbr_pixel& a, const Xbr_pixel& b);
int xbr_distance(int r1, int g1, int b1, int r2, int g2, int b2);
// The weighted distance the edge tests measure.
int xbr_weighted_distance(const Xbr_pixel& a, const Xbr_pixel& b);

// The two ratio tests of the corner rule, in double precision as the rule
// states them: an edge that is steep or shallow enough (a >= 2.2 b), and
// one clear enough to be treated in full (i > 3.6 e).
inline bool xbr_at_least_2_2(int a, int b) {
	return static_cast<double>(a) >= 2.2 * static_cast<double>(b);
}
inline bool xbr_beyond_3_6(int i, int e) {
	return static_cast<double>(i) > static_cast<double>(e) * 3.6;
}

// An output pixel while its block is worked out.
struct Xbr_colour {
	uint32_t red, green, blue;
};
void xbr_blend_3_4(Xbr_colour& accumulator, const Xbr_pixel& colour);
void xbr_blend_1_4(Xbr_colour& accumulator, const Xbr_pixel& colour);

using Xbr_kernel16 = void (*)(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit,
                              uint16_t* dst, int dst_pitch);
using Xbr_kernel32 = void (*)(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit,
                              uint32_t* dst, int dst_pitch);

// The 2xBR kernel, run by the window's 2xBR entry point of each kind.
template <Scaler_dest_kind Kind>
void xbr_scale_2x(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit,
                  typename std::conditional_t<Kind == Scaler_dest_kind::bits32, uint32_t, uint16_t>* dst,
                  int dst_pitch);

void xbr_scale_3x_565(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch);
void xbr_scale_3x_555(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch);
void xbr_scale_3x_16(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                     int dst_pitch);
void xbr_scale_3x_32(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint32_t* dst,
                     int dst_pitch);
void xbr_scale_4x_565(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch);
void xbr_scale_4x_555(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                      int dst_pitch);
void xbr_scale_4x_16(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint16_t* dst,
                     int dst_pitch);
void xbr_scale_4x_32(const uint8_t* src, int x, int y, int w, int h, int src_pitch, int src_limit, uint32_t* dst,
                     int dst_pitch);

// The row buffers of the kernel of a factor and kind, for tests: their
// capacity in records and where row buffer k (0-4) lies.
struct Xbr_buffers_view {
	int capacity;
	const Xbr_pixel* data[5];
};
Xbr_buffers_view xbr_buffers(int factor, Scaler_dest_kind kind);

#endif
