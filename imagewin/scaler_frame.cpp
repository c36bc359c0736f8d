/*
 * Trims a rectangle so that both the source and its enlargement in the target can hold it. The
 * work is done in surface coordinates, 4 more than the guard-band ones, and shifted back at the
 * end.
 */
#include "imagewin/scaler_frame.h"

#include <algorithm>

bool clamp_scaler_rect(const Scaler_source& source, const Scaler_target& target, int factor, int& x, int& y, int& w,
                       int& h) {
	if (!source.pixels || !target.pixels || source.line_width <= 0 || source.height + 8 <= 0 || factor <= 0 ||
	    target.row_pixels <= 0 || target.rows <= 0 || w <= 0 || h <= 0) {
		return false;
	}
	// Surface columns and rows, in 64 bits so that no rectangle overflows.
	const int64_t max_c = std::min<int64_t>(source.line_width, target.row_pixels / factor);
	const int64_t max_r = std::min<int64_t>(source.rows(), target.rows / factor);
	// With x = -6 and w = 10, c0 is raised from -2 to 0 and c1 is 8, giving x = -4 and w = 8.
	const int64_t c0 = std::max<int64_t>(int64_t{x} + 4, 0);
	const int64_t r0 = std::max<int64_t>(int64_t{y} + 4, 0);
	const int64_t c1 = std::min<int64_t>(int64_t{x} + 4 + w, max_c);
	const int64_t r1 = std::min<int64_t>(int64_t{y} + 4 + h, max_r);
	if (c1 <= c0 || r1 <= r0) {
		return false;
	}
	x = static_cast<int>(c0 - 4);
	y = static_cast<int>(r0 - 4);
	w = static_cast<int>(c1 - c0);
	h = static_cast<int>(r1 - r0);
	return true;
}
