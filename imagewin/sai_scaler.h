#ifndef LNTF_IMAGEWIN_SAI_SCALER_H
#define LNTF_IMAGEWIN_SAI_SCALER_H

#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_frame.h"

// The scale-and-interpolate family at factor 2: every source pixel becomes
// a 2 x 2 block of copies and mixtures of its neighbours, decided by
// equality of palette indices over its 4 x 4 neighbourhood. Mixtures are
// taken on the palette table's 8-bit components and packed once. The
// rectangle (guard-band coordinates) is first cut to both surfaces.
enum class Sai_rules {
	sai_2x,      // edges at the surface's first column and row, and from row H - 1 on
	super_eagle, // edges at the rectangle's first column and row, and the picture's last rows
	super_2xsai, // as SuperEagle
};

// `kind` is any of the four 16-bit and 32-bit kinds.
void sai_scale(Sai_rules rules, Scaler_dest_kind kind, const Scaler_colour_state& colours, const Scaler_source& source,
               int x, int y, int w, int h, const Scaler_target& target);

#endif
