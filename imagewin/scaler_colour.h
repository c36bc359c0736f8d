#ifndef LNTF_IMAGEWIN_SCALER_COLOUR_H
#define LNTF_IMAGEWIN_SCALER_COLOUR_H

#include <SDL3/SDL_pixels.h>
#include <cstdint>

// The one record through which every scale function turns palette indices
// into target pixels. It is rewritten on entry to each scale call, so scale
// functions never run at the same time.
struct Scaler_colour_state {
	SDL_PixelFormatDetails format{};
	uint8_t colours[256][4]{}; // c0, c1, c2 and a byte nobody reads
};

Scaler_colour_state& scaler_colour_state();

namespace Scaler_colour {
inline bool is_565(uint32_t r, uint32_t g, uint32_t b) {
	return (r == 0xF800 && g == 0x07E0 && b == 0x001F) || (r == 0x001F && g == 0x07E0 && b == 0xF800);
}
inline bool is_555(uint32_t r, uint32_t g, uint32_t b) {
	return (r == 0x7C00 && g == 0x03E0 && b == 0x001F) || (r == 0x001F && g == 0x03E0 && b == 0x7C00);
}

enum class Target { rgb565, rgb555, generic };

// Notes the target format and copies the palette's colours into the table;
// with `swap_red_blue` each entry is stored blue first (for 5-6-5 and 5-5-5
// targets whose blue sits in the high bits), its fourth byte left alone.
void refresh(const SDL_PixelFormatDetails* target, const SDL_Palette* palette, bool swap_red_blue);

// The 256 target pixels of the current table, so inner loops do one look-up.
void build_lut16(Target kind, uint16_t out[256]);
void build_lut32(uint32_t out[256]);
} // namespace Scaler_colour

#endif
