#ifndef LNTF_IMAGEWIN_SCALER_ENTRY_H
#define LNTF_IMAGEWIN_SCALER_ENTRY_H

#include "imagewin/scaler_colour.h"

#include <SDL3/SDL_pixels.h>

// The format mirror of what SDL tells about a pixel format.
Scaler_dest_format scaler_format_of(const SDL_PixelFormatDetails& details);

namespace Scaler_colour {
// The entry steps with SDL's objects: the target's format details into the
// shared record, and the palette's colours (when it has them) into the
// shared table by the rule of `kind`.
void refresh(Scaler_dest_kind kind, const SDL_PixelFormatDetails& target, const SDL_Palette* palette);
} // namespace Scaler_colour

#endif
