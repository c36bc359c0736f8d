/*
 * Nearest-pixel scaling for surfaces of 8, 16 and 32 bits per pixel. The constructor puts one
 * function into each format slot, and all of them end in point_scale, which walks the destination
 * and looks up the source pixel for every position. They differ in the conversion passed to it:
 * same-format slots pass pixels through, while slots from 8 bits go through a colour table built
 * at the start of the call.
 */
#include "imagewin/point_scaler.h"

#include "imagewin/scaler_colour.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace Corvath {
namespace {
// Destination pixel (i, j) takes source pixel (sx + i*sw/dw, sy + j*sh/dh).
// Rows that come from the same source row are copied from the first of them.
template <typename S, typename D, typename Convert>
void point_scale(const SDL_Surface* src, int sx, int sy, int sw, int sh, uint8_t* dst, int dw, int dh, int pitch,
                 Convert convert) {
	static thread_local std::vector<int> columns;
	columns.resize(static_cast<size_t>(dw));
	for (int i = 0; i < dw; ++i) {
		// The product is taken in 64 bits so that large sizes can't overflow. With sx = 10, sw = 3
		// and dw = 7 the columns are 10, 10, 10, 11, 11, 12, 12.
		columns[static_cast<size_t>(i)] = sx + static_cast<int>(static_cast<int64_t>(i) * sw / dw);
	}
	const auto* base = static_cast<const uint8_t*>(src->pixels);
	const size_t row_bytes = static_cast<size_t>(dw) * sizeof(D);
	int last_row = -1;
	uint8_t* last_dst = nullptr;
	// sw must not be zero here. When dw is a multiple of sw, each source pixel is converted once
	// and repeated, 320 to 640 giving factor 2, which picks the same pixels as the column table.
	const bool whole_factor = dw % sw == 0;
	const int factor = dw / sw;
	for (int j = 0; j < dh; ++j) {
		const int row = sy + static_cast<int>(static_cast<int64_t>(j) * sh / dh);
		uint8_t* out_bytes = dst + static_cast<std::ptrdiff_t>(j) * pitch;
		if (row == last_row) {
			std::memcpy(out_bytes, last_dst, row_bytes);
			continue;
		}
		const S* in = reinterpret_cast<const S*>(base + static_cast<std::ptrdiff_t>(row) * src->pitch);
		D* out = reinterpret_cast<D*>(out_bytes);
		if (whole_factor) {
			const S* p = in + sx;
			for (int i = 0; i < sw; ++i) {
				const D v = convert(p[i]);
				for (int k = 0; k < factor; ++k) {
					*out++ = v;
				}
			}
		} else {
			for (int i = 0; i < dw; ++i) {
				out[i] = convert(in[columns[static_cast<size_t>(i)]]);
			}
		}
		last_row = row;
		last_dst = out_bytes;
	}
}

// Pixels are copied unchanged, so source and destination must share one format.
template <typename T>
bool copy_kind(SDL_Surface* src, int sx, int sy, int sw, int sh, uint8_t* dst, int dw, int dh, int pitch, bool) {
	point_scale<T, T>(src, sx, sy, sw, sh, dst, dw, dh, pitch, [](T v) { return v; });
	return true;
}

template <Scaler_dest_kind kind>
bool from_8_to_16(SDL_Surface* src, int sx, int sy, int sw, int sh, uint8_t* dst, int dw, int dh, int pitch, bool) {
	uint16_t lut[256];
	Scaler_colour::build_lut16(kind, lut);
	point_scale<uint8_t, uint16_t>(src, sx, sy, sw, sh, dst, dw, dh, pitch, [&lut](uint8_t v) { return lut[v]; });
	return true;
}

bool from_8_to_32(SDL_Surface* src, int sx, int sy, int sw, int sh, uint8_t* dst, int dw, int dh, int pitch, bool) {
	uint32_t lut[256];
	Scaler_colour::build_lut32(lut);
	point_scale<uint8_t, uint32_t>(src, sx, sy, sw, sh, dst, dw, dh, pitch, [&lut](uint8_t v) { return lut[v]; });
	return true;
}
} // namespace

PointScaler::PointScaler() {
	scale_8_to_8 = copy_kind<uint8_t>;
	scale_8_to_555 = from_8_to_16<Scaler_dest_kind::rgb555>;
	scale_8_to_565 = from_8_to_16<Scaler_dest_kind::rgb565>;
	scale_8_to_16 = from_8_to_16<Scaler_dest_kind::other16>;
	scale_8_to_32 = from_8_to_32;
	scale_555_to_555 = copy_kind<uint16_t>;
	scale_565_to_565 = copy_kind<uint16_t>;
	scale_16_to_16 = copy_kind<uint16_t>;
	scale_32_to_32 = copy_kind<uint32_t>;
}
} // namespace Corvath
