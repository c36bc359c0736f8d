/*
 * Averages a clipped rectangle of pixels channel by channel and asks the palette for the nearest
 * entry, so callers get a palette index, not an RGB value.
 */
#include "world/pattern_colours.h"

#include "imagewin/image_buffer8.h"
#include "shapes/palette.h"

#include <algorithm>
#include <cstddef>

namespace {
constexpr int pattern_colours_colours_searched = 224;
} // namespace

uint8_t mean_image_colour(const Image_buffer8& image, int x0, int y0, int x1, int y1, const Screen_palette& pal) {
	x0 = std::max(x0, 0);
	y0 = std::max(y0, 0);
	x1 = std::min(x1, image.get_width());
	y1 = std::min(y1, image.get_height());
	const uint8_t* rgb = pal.get_colours();
	long sums[3] = {0, 0, 0};
	long count = 0;
	for (int y = y0; y < y1; y++) {
		const uint8_t* row = image.get_pixels() + static_cast<std::ptrdiff_t>(y) * image.get_line_width();
		for (int x = x0; x < x1; x++) {
			const uint8_t* c = rgb + 3 * row[x];
			sums[0] += c[0];
			sums[1] += c[1];
			sums[2] += c[2];
		}
		// Clipping can leave x1 below x0; the floor keeps the count from going negative.
		count += std::max(x1 - x0, 0);
	}
	// An empty part has zero sums, and a divisor of 1 keeps them black.
	count = std::max(count, 1L);
	const int found = pal.closest_colour(static_cast<int>(sums[0] / count), static_cast<int>(sums[1] / count),
	                                     static_cast<int>(sums[2] / count), pattern_colours_colours_searched);
	return static_cast<uint8_t>(std::max(found, 0));
}
