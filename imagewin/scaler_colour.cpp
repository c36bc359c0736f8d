/*
 * Picks the kind of a target format, keeps the shared colour record current and expands its
 * palette into 256-entry tables for the pixel loops. The tables are snapshots, so refresh comes
 * first and they are rebuilt after each change. Refresh and build_lut16 need the same kind,
 * because the component order stored by one is what the other's packer expects.
 */
#include "imagewin/scaler_colour.h"

Scaler_colour_state& scaler_colour_state() {
	static Scaler_colour_state state;
	return state;
}

namespace Scaler_colour {
Scaler_dest_kind kind_for(const Scaler_dest_format& f, bool has_565, bool has_555) {
	if (f.bits_per_pixel == 15 || f.bits_per_pixel == 16) {
		if (has_565 && is_565(f.Rmask, f.Gmask, f.Bmask)) {
			return Scaler_dest_kind::rgb565;
		}
		if (has_555 && is_555(f.Rmask, f.Gmask, f.Bmask)) {
			return Scaler_dest_kind::rgb555;
		}
		return Scaler_dest_kind::other16;
	}
	if (f.bits_per_pixel == 32) {
		return Scaler_dest_kind::bits32;
	}
	return Scaler_dest_kind::other_depth;
}

void refresh(Scaler_colour_state& state, Scaler_dest_kind kind, const Scaler_dest_format& format,
             const uint8_t* palette, int count) {
	state.scaler_dest_format = format;
	// Without a palette the new format still counts, while the colours and their stored order stay
	// from the last refresh.
	if (!palette) {
		return;
	}
	bool blue_first = false;
	if (kind == Scaler_dest_kind::rgb565) {
		// With Bmask 0xF800, blue goes to e[0], which Pack_565 shifts to bits 11 to 15.
		blue_first = !(format.Rmask == 0xF800 && format.Gmask == 0x07E0 && format.Bmask == 0x001F);
	} else if (kind == Scaler_dest_kind::rgb555) {
		blue_first = !(format.Rmask == 0x7C00 && format.Gmask == 0x03E0 && format.Bmask == 0x001F);
	}
	// A count of 300 is cut to 256 and a negative one to 0; entries from n on keep their earlier
	// colours.
	const int n = count < 0 ? 0 : (count < 256 ? count : 256);
	for (int i = 0; i < n; ++i) {
		const uint8_t* c = palette + 4 * i;
		uint8_t* e = state.scaler_palette[i];
		if (blue_first) {
			e[0] = c[2];
			e[1] = c[1];
			e[2] = c[0];
		} else {
			e[0] = c[0];
			e[1] = c[1];
			e[2] = c[2];
			e[3] = c[3];
		}
	}
}

void build_triples(const Scaler_colour_state& state, Scaler_triple out[256]) {
	for (int i = 0; i < 256; ++i) {
		const uint8_t* c = state.scaler_palette[i];
		out[i] = triple(c[0], c[1], c[2]);
	}
}

namespace {
template <typename Pack, typename Out> void fill_lut(const Scaler_colour_state& state, const Pack& pack, Out* out) {
	for (int i = 0; i < 256; ++i) {
		const uint8_t* c = state.scaler_palette[i];
		out[i] = static_cast<Out>(pack(c[0], c[1], c[2]));
	}
}
} // namespace

void build_lut16(Scaler_dest_kind kind, const Scaler_colour_state& state, uint16_t out[256]) {
	switch (kind) {
	case Scaler_dest_kind::rgb565:
		fill_lut(state, Pack_565{}, out);
		break;
	case Scaler_dest_kind::rgb555:
		fill_lut(state, Pack_555{}, out);
		break;
	default:
		// Here the field positions come from the stored format, so red stays first in the table.
		fill_lut(state, Pack_16(state.scaler_dest_format), out);
		break;
	}
}

void build_lut32(const Scaler_colour_state& state, uint32_t out[256]) {
	fill_lut(state, Pack_32(state.scaler_dest_format), out);
}
} // namespace Scaler_colour
