#ifndef LNTF_IMAGEWIN_BILINEAR_PLUS_SCALER_H
#define LNTF_IMAGEWIN_BILINEAR_PLUS_SCALER_H

#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_frame.h"
#include "imagewin/scaler_lines.h"

// BilinearPlus at factor 2: every picture pixel becomes itself weighted with
// its right and lower neighbours (at 14/16, so darker), its mean with the
// right one, its mean with the lower one, and the mean of the four. The
// rectangle (guard-band coordinates) is taken as picture pixels, widened by
// one on every side inside the picture; guard pixels are only read as right
// and lower neighbours. Each source row is turned into component triples
// once, in two rolling lines.
using Bilinear_plus_lines = Scaler_lines<Scaler_triple, 2>;

// `kind` is any of the four 16-bit and 32-bit kinds.
void bilinear_plus_scale(Scaler_dest_kind kind, const Scaler_colour_state& colours, Bilinear_plus_lines& lines,
                         const Scaler_source& source, int x, int y, int w, int h, const Scaler_target& target);

#endif
