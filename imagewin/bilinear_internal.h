#ifndef LNTF_IMAGEWIN_BILINEAR_INTERNAL_H
#define LNTF_IMAGEWIN_BILINEAR_INTERNAL_H

// The filtering scaler's paths: exact doubling, doubling with 12/5 rows,
// 6/5 rows at the same width, and any factor, each built once per format
// pair (numbered as the pair's dispatch function), and the dispatch
// functions that trim a rectangle to its surface and pick the path.
//
// Every function takes (source surface, sx, sy, sw, sh, first target pixel,
// dw, dh, target pitch in bytes, clamp) and reads the shared colour state
// that `Corvath::ArbScaler::scale` fills just before the call. Pairs:
// 1 8-bit to 32-bit, 2 32-bit to 32-bit, 3 8-bit to other 16-bit, 4 8-bit to
// 5-5-5, 5 8-bit to 5-6-5, 6 16-bit to other 16-bit, 7 5-5-5 to 5-5-5, 8
// 5-6-5 to 5-6-5.

#include <SDL3/SDL_surface.h>
#include <cstddef>
#include <cstdint>
#include <cstring>

#define LNTF_BILINEAR_SCALE_ARGS                                                                                       \
	SDL_Surface *src, int sx, int sy, int sw, int sh, uint8_t *dst, int dw, int dh, int pitch, bool clamp

#define LNTF_BILINEAR_DECLARE(prefix)                                                                                  \
	bool prefix##1(LNTF_BILINEAR_SCALE_ARGS);                                                                          \
	bool prefix##2(LNTF_BILINEAR_SCALE_ARGS);                                                                          \
	bool prefix##3(LNTF_BILINEAR_SCALE_ARGS);                                                                          \
	bool prefix##4(LNTF_BILINEAR_SCALE_ARGS);                                                                          \
	bool prefix##5(LNTF_BILINEAR_SCALE_ARGS);                                                                          \
	bool prefix##6(LNTF_BILINEAR_SCALE_ARGS);                                                                          \
	bool prefix##7(LNTF_BILINEAR_SCALE_ARGS);                                                                          \
	bool prefix##8(LNTF_BILINEAR_SCALE_ARGS);

LNTF_BILINEAR_DECLARE(bilinear_2x_instance)
LNTF_BILINEAR_DECLARE(bilinear_x2y24_instance)
LNTF_BILINEAR_DECLARE(bilinear_x1y12_instance)
LNTF_BILINEAR_DECLARE(bilinear_arb_instance)
LNTF_BILINEAR_DECLARE(bilinear_dispatch_)

#undef LNTF_BILINEAR_DECLARE

// A path's eight instances, each the path's template over its pair's pixel
// access (imagewin/bilinear_pixel_access.h), numbered as the pairs.
#define LNTF_BILINEAR_INSTANCES(prefix, Path)                                                                          \
	LNTF_BILINEAR_INSTANCE(prefix##1, Path<PixelAccess8to32>)                                                          \
	LNTF_BILINEAR_INSTANCE(prefix##2, Path<PixelAccess32to32>)                                                         \
	LNTF_BILINEAR_INSTANCE(prefix##3, Path<PixelAccess8to16>)                                                          \
	LNTF_BILINEAR_INSTANCE(prefix##4, Path<PixelAccess8to555>)                                                         \
	LNTF_BILINEAR_INSTANCE(prefix##5, Path<PixelAccess8to565>)                                                         \
	LNTF_BILINEAR_INSTANCE(prefix##6, Path<PixelAccess16to16>)                                                         \
	LNTF_BILINEAR_INSTANCE(prefix##7, Path<PixelAccess555to555>)                                                       \
	LNTF_BILINEAR_INSTANCE(prefix##8, Path<PixelAccess565to565>)
#define LNTF_BILINEAR_INSTANCE(name, call)                                                                             \
	bool name(LNTF_BILINEAR_SCALE_ARGS) {                                                                              \
		return call(src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp);                                                   \
	}

namespace Bilinear_walk {
// Where the rectangle's neighbours come from. The column right of it is
// read only for an even width with two free surface columns beside it; the
// row below whenever the surface has one. Clamping closes both edges.
struct Edges {
	bool right_real = false;
	bool below_real = false;
};
inline Edges edges(const SDL_Surface* src, int sx, int sy, int sw, int sh, bool clamp) {
	Edges e;
	e.right_real = !clamp && sw % 2 == 0 && int64_t{sx} + sw + 2 <= src->w;
	e.below_real = !clamp && int64_t{sy} + sh < src->h;
	return e;
}

// Texel (x, y) of the rectangle, addressed in the width of a pointer so no
// surface is too large for the walk.
template <typename Texel> const Texel* texel_at(const SDL_Surface* src, int x, int y) {
	const std::ptrdiff_t stride = src->pitch / static_cast<std::ptrdiff_t>(sizeof(Texel));
	return static_cast<const Texel*>(src->pixels) + static_cast<std::ptrdiff_t>(y) * stride + x;
}
template <typename Texel> std::ptrdiff_t stride_of(const SDL_Surface* src) {
	return src->pitch / static_cast<std::ptrdiff_t>(sizeof(Texel));
}

template <typename Pixel> void store(uint8_t* row, int x, Pixel v) {
	std::memcpy(row + static_cast<std::ptrdiff_t>(x) * sizeof(Pixel), &v, sizeof(Pixel));
}
} // namespace Bilinear_walk

#endif
