#ifndef LNTF_IMAGEWIN_SCALE2X_SCALER_H
#define LNTF_IMAGEWIN_SCALE2X_SCALER_H

#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_frame.h"
#include "imagewin/scaler_lines.h"

#include <cstdint>

// Scale2X (the EPX rule) at factor 2. Every source pixel E of the rectangle
// (guard-band coordinates) becomes four target pixels chosen from E and its
// neighbours above, left, right and below; a neighbour outside the surface is
// E itself, and so is the lower neighbour of the rows from the picture's last
// row on, except for a rectangle that starts in the surface's first column.
// The rectangle is first cut to both surfaces.

// Palette indices compared and copied as they are, into an 8-bit target.
void scale2x_indices(const Scaler_source& source, int x, int y, int w, int h, const Scaler_target& target);

// Packed pixels compared and written, so two indices whose colours pack
// alike count as equal. Each source row is packed once into the three
// rolling lines.
using Scale2x_lines16 = Scaler_lines<uint16_t, 3>;
using Scale2x_lines32 = Scaler_lines<uint32_t, 3>;
void scale2x_packed(Scaler_dest_kind kind, const Scaler_colour_state& colours, Scale2x_lines16& lines,
                    const Scaler_source& source, int x, int y, int w, int h, const Scaler_target& target);
void scale2x_packed(const Scaler_colour_state& colours, Scale2x_lines32& lines, const Scaler_source& source, int x,
                    int y, int w, int h, const Scaler_target& target);

#endif
