// The filtering scaler's dispatch: trims the rectangle to the source
// surface, then takes the first path whose proportions the sizes have,
// exact doubling, 2 x 12/5, 1 x 6/5, and otherwise (or when a faster path
// declines) any factor.
#include "imagewin/bilinear_scaler.h"

#include "imagewin/bilinear_internal.h"

namespace {
using Scale = bool (*)(LNTF_BILINEAR_SCALE_ARGS);

template <Scale doubled, Scale x2y24, Scale x1y12, Scale any>
bool bilinear_dispatch(SDL_Surface* src, int sx, int sy, int sw, int sh, uint8_t* dst, int dw, int dh, int pitch,
                       bool clamp) {
	// Outside these sizes the paths' 16.16 positions and loop counts do not
	// hold, so such a call is refused rather than scaled wrongly.
	constexpr int most = 65535;
	if (!src || !src->pixels || !dst || pitch < 1) {
		return false;
	}
	if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || sw > most || sh > most || dw > most || dh > most) {
		return false;
	}
	if (sx < 0 || sy < 0 || sx >= src->w || sy >= src->h) {
		return false;
	}
	if (int64_t{sy} + sh > src->h) {
		dh = static_cast<int>(int64_t{dh} * (src->h - sy) / sh);
		sh = src->h - sy;
	}
	if (int64_t{sx} + sw > src->w) {
		dw = static_cast<int>(int64_t{dw} * (src->w - sx) / sw);
		sw = src->w - sx;
	}
	if (dw < 1 || dh < 1) {
		return true;
	}
	const int64_t w = sw, h = sh, tw = dw, th = dh;
	if (tw == 2 * w && th == 2 * h && doubled(src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp)) {
		return true;
	}
	if (tw == 2 * w && 5 * th == 12 * h && x2y24(src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp)) {
		return true;
	}
	if (tw == w && 5 * th == 6 * h && h % 5 == 0 && w % 4 == 0 && x1y12(src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp)) {
		return true;
	}
	return any(src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp);
}
} // namespace

#define LNTF_DISPATCH(n)                                                                                               \
	bool bilinear_dispatch_##n(LNTF_BILINEAR_SCALE_ARGS) {                                                             \
		return bilinear_dispatch<bilinear_2x_instance##n, bilinear_x2y24_instance##n, bilinear_x1y12_instance##n,     \
		                         bilinear_arb_instance##n>(src, sx, sy, sw, sh, dst, dw, dh, pitch, clamp);           \
	}
LNTF_DISPATCH(1)
LNTF_DISPATCH(2)
LNTF_DISPATCH(3)
LNTF_DISPATCH(4)
LNTF_DISPATCH(5)
LNTF_DISPATCH(6)
LNTF_DISPATCH(7)
LNTF_DISPATCH(8)
#undef LNTF_DISPATCH

namespace Corvath::BilinearScaler {
Scaler::Scaler() {
	scale_8_to_8 = nullptr;
	scale_8_to_555 = bilinear_dispatch_4;
	scale_8_to_565 = bilinear_dispatch_5;
	scale_8_to_16 = bilinear_dispatch_3;
	scale_8_to_32 = bilinear_dispatch_1;
	scale_555_to_555 = bilinear_dispatch_7;
	scale_565_to_565 = bilinear_dispatch_8;
	scale_16_to_16 = bilinear_dispatch_6;
	scale_32_to_32 = bilinear_dispatch_2;
}
} // namespace Corvath::BilinearScaler
