#ifndef LNTF_IMAGEWIN_INTERLACE_SCALER_H
#define LNTF_IMAGEWIN_INTERLACE_SCALER_H

#include <cstddef>
#include <cstdint>

// The interlaced scaler's work on plain memory: area pixel (x, y) of the
// source sits at src + (y + 4) * src_stride + x + 4 (the guard band lies
// around the area), and lands at ((x + 4) * s, (y + 4) * s) of the target.
// Every source pixel is repeated s times across; of the s target rows of a
// source row only those with an even number are written, the others keep
// what they held. With a null lut the indices are stored as they are.
template <typename D>
void interlace_scale(const uint8_t* src, int src_stride, int x, int y, int w, int h, uint8_t* dst, int dst_pitch, int s,
                     const D* lut) {
	if (w <= 0 || h <= 0 || s <= 0) {
		return;
	}
	for (int row = 0; row < h; ++row) {
		const uint8_t* in = src + static_cast<std::ptrdiff_t>(y + 4 + row) * src_stride + x + 4;
		const int first_target = (y + 4 + row) * s;
		for (int t = first_target; t < first_target + s; ++t) {
			if (t & 1) {
				continue;
			}
			D* out = reinterpret_cast<D*>(dst + static_cast<std::ptrdiff_t>(t) * dst_pitch) +
			         static_cast<std::ptrdiff_t>(x + 4) * s;
			for (int i = 0; i < w; ++i) {
				const D v = lut ? lut[in[i]] : static_cast<D>(in[i]);
				for (int k = 0; k < s; ++k) {
					*out++ = v;
				}
			}
		}
	}
}

#endif
