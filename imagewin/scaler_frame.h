#ifndef LNTF_IMAGEWIN_SCALER_FRAME_H
#define LNTF_IMAGEWIN_SCALER_FRAME_H

// The memory a fixed-factor scale function reads and writes, as plain
// pointers and sizes, so the kernels run the same on a window's surfaces, a
// render layer's, or a test's arrays.

#include <cstddef>
#include <cstdint>

// The 8-bit picture with its guard band of 4 pixels on every side: surface
// pixel (c, r) sits at pixels[r * line_width + c], for rows 0 .. height + 7.
// Guard-band coordinates name surface pixel (x + 4, y + 4) as (x, y).
struct Scaler_source {
	const uint8_t* pixels = nullptr;
	int line_width = 0; // pixels from one row to the next, at least width + 8
	int width = 0;      // of the picture, without the band
	int height = 0;

	const uint8_t* row(int r) const { return pixels + static_cast<std::ptrdiff_t>(r) * line_width; }
	int rows() const { return height + 8; }
};

// The target: the source enlarged by the factor, band included, so surface
// pixel (c, r) lands at (2c, 2r) at factor 2.
struct Scaler_target {
	uint8_t* pixels = nullptr;
	int pitch = 0;      // bytes from one row to the next
	int row_pixels = 0; // pitch over the bytes of a pixel
	int rows = 0;

	template <typename T> T* row(int r) const {
		return reinterpret_cast<T*>(pixels + static_cast<std::ptrdiff_t>(r) * pitch);
	}
};

// What a window's scale function works on during one call.
struct Scaler_call {
	Scaler_source source;
	Scaler_target target;
};

// Cuts the rectangle (x, y, w, h), in guard-band coordinates, to the source
// surface and to what the target holds of its enlargement by `factor`, so no
// caller's rectangle makes a kernel read or write outside either. False when
// nothing is left.
bool clamp_scaler_rect(const Scaler_source& source, const Scaler_target& target, int factor, int& x, int& y, int& w,
                       int& h);

#endif
