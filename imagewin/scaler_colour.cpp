#include "imagewin/scaler_colour.h"

Scaler_colour_state& scaler_colour_state() {
	static Scaler_colour_state state;
	return state;
}

namespace Scaler_colour {
void refresh(const SDL_PixelFormatDetails* target, const SDL_Palette* palette, bool swap_red_blue) {
	auto& state = scaler_colour_state();
	if (target) {
		state.format = *target;
	}
	if (!palette || !palette->colors) {
		return;
	}
	const int n = palette->ncolors < 256 ? palette->ncolors : 256;
	for (int i = 0; i < n; ++i) {
		const SDL_Color& c = palette->colors[i];
		if (swap_red_blue) {
			state.colours[i][0] = c.b;
			state.colours[i][1] = c.g;
			state.colours[i][2] = c.r;
		} else {
			state.colours[i][0] = c.r;
			state.colours[i][1] = c.g;
			state.colours[i][2] = c.b;
			state.colours[i][3] = c.a;
		}
	}
}

namespace {
uint32_t generic_pixel(const SDL_PixelFormatDetails& f, const uint8_t* c) {
	auto channel = [](uint8_t v, int bits, int shift) -> uint32_t {
		if (bits <= 0) {
			return 0;
		}
		return static_cast<uint32_t>(v >> (8 - bits)) << shift;
	};
	return channel(c[0], f.Rbits, f.Rshift) | channel(c[1], f.Gbits, f.Gshift) | channel(c[2], f.Bbits, f.Bshift);
}
} // namespace

void build_lut16(Target kind, uint16_t out[256]) {
	const auto& state = scaler_colour_state();
	for (int i = 0; i < 256; ++i) {
		const uint8_t* c = state.colours[i];
		uint32_t v;
		switch (kind) {
		case Target::rgb565:
			v = (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3);
			break;
		case Target::rgb555:
			v = (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3);
			break;
		default:
			v = generic_pixel(state.format, c);
			break;
		}
		out[i] = static_cast<uint16_t>(v);
	}
}

void build_lut32(uint32_t out[256]) {
	const auto& state = scaler_colour_state();
	for (int i = 0; i < 256; ++i) {
		out[i] = generic_pixel(state.format, state.colours[i]);
	}
}
} // namespace Scaler_colour
