#ifndef LNTF_WORLD_PATTERN_COLOURS_H
#define LNTF_WORLD_PATTERN_COLOURS_H

#include <cstdint>

class Image_buffer8;
class Screen_palette;

// The colour a part of a ground image looks like from afar: the mean of
// its pixels' red, green and blue as the palette gives them, answered as
// the closest of the palette's first 224 colours (the ones the games do not
// cycle). The part is columns x0 up to x1 and rows y0 up to y1 (end
// exclusive, clipped to the image); an empty part is taken as black.
uint8_t mean_image_colour(const Image_buffer8& image, int x0, int y0, int x1, int y1, const Screen_palette& pal);

#endif
