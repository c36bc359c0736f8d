/*
 * Turns 8-bit palette indices into 32-bit ARGB pixels. Incoming palettes pass through brightness
 * and per-channel gamma into `colors`, which feeds the SDL surface palettes and the layers that
 * have no palette of their own or of their group. refresh_layer fills a layer's texture either 1:1
 * through a lookup table or, at a larger texture_factor, from scaler renders. Transparent layers
 * are rendered two or three times with different key colours, and their alpha is worked out from
 * the differences. The gamma tables are shared by every window.
 */
#include "imagewin/image_window8.h"

#include <SDL3/SDL_error.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>

namespace {
struct Gamma_table {
	uint32_t size = 256;
	double max = 255.0;
	uint8_t table[256];
	double gamma = 1.0;

	Gamma_table() {
		for (int i = 0; i < 256; ++i) {
			table[i] = static_cast<uint8_t>(i);
		}
	}
	// The floor of 0.001 keeps the exponent 1.0 / gamma finite. Results are truncated: with gamma
	// 2.0, entry 64 becomes 255 * sqrt(64 / 255) = 127.7, stored as 127, while 0 and 255 keep
	// their values.
	void set(double g) {
		g = std::max(0.001, g);
		if (g == gamma) {
			return;
		}
		gamma = g;
		for (uint32_t i = 0; i < size; ++i) {
			const double v = max * std::pow(i / max, 1.0 / gamma);
			table[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
		}
	}
};

Gamma_table gamma_tables[3];

uint8_t convert_channel(uint8_t c, int maxval, int brightness, const Gamma_table& g) {
	if (maxval <= 0 || brightness < 0) {
		return g.table[0];
	}
	// Scales c from 0..maxval to 0..255 and applies brightness as a percentage. With maxval 63 and
	// brightness 100, 32 gives 816000 / 6300 = 129. The 64-bit product cannot overflow for any int
	// brightness, and results above 255 are capped before they index the table.
	const uint64_t v = uint64_t{c} * static_cast<uint64_t>(brightness) * 255u / (static_cast<uint64_t>(maxval) * 100u);
	return g.table[v > 255 ? 255 : v];
}

uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
	return uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}
} // namespace

Image_window8::Image_window8(int window_width, int window_height, int game_width, int game_height, int scale,
                             bool fullscreen, int scaler, int fill_mode, int fill_scaler)
    : Image_window(window_width, window_height, game_width, game_height, scale, fullscreen, scaler, fill_mode,
                   fill_scaler),
      ibuf8(image_buffer.get()) {}

void Image_window8::convert_palette(const uint8_t* rgb, int maxval, int brightness, uint8_t* out) {
	for (int i = 0; i < 768; ++i) {
		// Bytes run red, green, blue, so i % 3 picks the gamma table of the channel.
		out[i] = convert_channel(rgb[i], maxval, brightness, gamma_tables[i % 3]);
	}
}

void Image_window8::set_palette(const uint8_t* rgb, int maxval, int brightness) {
	if (!rgb) {
		return;
	}
	convert_palette(rgb, maxval, brightness, colors);
	upload_palette();
}

void Image_window8::upload_palette() {
	SDL_Color sdl[256];
	for (int i = 0; i < 256; ++i) {
		sdl[i] = {colors[3 * i], colors[3 * i + 1], colors[3 * i + 2], 255};
	}
	if (palette_surface) {
		if (SDL_Palette* p = SDL_GetSurfacePalette(palette_surface)) {
			SDL_SetPaletteColors(p, sdl, 0, 256);
		}
	}
	// Both surfaces may be the same one, whose palette then needs setting only once.
	if (draw_surface && draw_surface != palette_surface) {
		if (SDL_Palette* p = SDL_GetSurfacePalette(draw_surface)) {
			SDL_SetPaletteColors(p, sdl, 0, 256);
		}
	}
	// Layers without a palette of their own may take their colours from `colors`, so their
	// textures are out of date as well.
	mark_all_layers_dirty();
}

// The size of count is the length of the range and its sign the direction. With first 10 and count
// 3, colour 12 moves to 10 while 10 and 11 move up one; with count -3, colour 10 moves to 12.
// Without upload, `colors` changes but the SDL palettes keep the old order until the next
// upload_palette.
void Image_window8::rotate_colors(int first, int count, bool upload) {
	const int n = count < 0 ? -count : count;
	// A range running off the palette would move bytes beyond it.
	if (n > 1 && first >= 0 && first + n <= 256) {
		uint8_t* begin = colors + 3 * first;
		uint8_t* end = begin + 3 * n;
		if (count > 0) {
			std::rotate(begin, end - 3, end);
		} else {
			std::rotate(begin, begin + 3, end);
		}
	}
	if (upload) {
		upload_palette();
	} else {
		mark_all_layers_dirty();
	}
}

// Affects `colors` only at the next set_palette, because gamma is already worked into its bytes.
// Layer palettes go through the tables at each lookup instead.
void Image_window8::set_gamma(double red, double green, double blue) {
	gamma_tables[0].set(red);
	gamma_tables[1].set(green);
	gamma_tables[2].set(blue);
}

void Image_window8::get_gamma(double& red, double& green, double& blue) {
	red = gamma_tables[0].gamma;
	green = gamma_tables[1].gamma;
	blue = gamma_tables[2].gamma;
}

const uint8_t* Image_window8::gamma_table(int channel) {
	return gamma_tables[std::clamp(channel, 0, 2)].table;
}

// The transparent index wins over everything and gives 0. Next comes the layer's own entry with
// its own alpha, where an entry of 0 counts as unset and falls through to the group's palette or
// `colors`. Those two are used without a gamma lookup; for `colors` a second one would apply gamma
// twice.
uint32_t Image_window8::layer_color(const Render_layer& layer, int index) const {
	index &= 255;
	if (!layer.opaque && index == layer.transparent_colour) {
		return 0;
	}
	if (layer.palette.size() >= 256) {
		const uint32_t e = layer.palette[static_cast<size_t>(index)];
		if (e != 0) {
			return argb(static_cast<uint8_t>(e >> 24), gamma_tables[0].table[e >> 16 & 255],
			            gamma_tables[1].table[e >> 8 & 255], gamma_tables[2].table[e & 255]);
		}
	}
	const Layer_group& g = get_group(layer.group);
	const uint8_t* p = g.palette.size() >= 768 ? g.palette.data() : colors;
	return argb(255, p[3 * index], p[3 * index + 1], p[3 * index + 2]);
}

// Clears a frame n pixels wide around a w x h picture, so the memory must hold (w + 2n) x (h + 2n)
// pixels. With w 320, h 200 and n 4, rows 0-3 and 204-207 are cleared over 328 pixels, and rows
// 4-203 only at their first and last four.
void Image_window8::clear_texture_border(uint8_t* pixels, int w, int h, int pitch, int n) {
	if (n <= 0 || !pixels) {
		return;
	}
	// The pitch counts bytes, so the row is found on the byte pointer before the cast to pixels.
	auto row = [&](int r) { return reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(r) * pitch); };
	for (int r = 0; r < n; ++r) {
		std::fill_n(row(r), w + 2 * n, 0u);
		std::fill_n(row(h + n + r), w + 2 * n, 0u);
	}
	for (int r = n; r < n + h; ++r) {
		std::fill_n(row(r), n, 0u);
		std::fill_n(row(r) + w + n, n, 0u);
	}
}

void Image_window8::refresh_layer(Render_layer& layer) {
	if (!layer.texture || !layer.buffer || !layer.surface) {
		return;
	}
	// When the scaled path returns false, the 1:1 copy below takes over.
	if (layer.texture_factor > 1 && refresh_layer_texture(layer, layer.texture_factor)) {
		return;
	}
	void* pixels = nullptr;
	int pitch = 0;
	if (!SDL_LockTexture(layer.texture, nullptr, &pixels, &pitch)) {
		const char* error = SDL_GetError();
		std::cerr << "refresh_layer: SDL_LockTexture failed trying to lock texture for layer " << layer.name << ":"
		          << (error ? error : "") << std::endl;
		return;
	}
	const int w = layer.width;
	const int h = layer.height;
	auto* out = static_cast<uint8_t*>(pixels);
	// A locked texture need not hold its earlier contents, so the border has to be written on each
	// refresh along with the picture.
	clear_texture_border(out, w, h, pitch, 4);
	uint32_t table[256];
	for (int i = 0; i < 256; ++i) {
		table[i] = layer_color(layer, i);
	}
	const auto* in = static_cast<const uint8_t*>(layer.surface->pixels);
	const int spitch = layer.surface->pitch;
	for (int y = 0; y < h; ++y) {
		// Surface and texture both keep a band of 4 pixels around the picture, hence the same
		// offset on either side.
		const uint8_t* src = in + static_cast<std::ptrdiff_t>(4 + y) * spitch + 4;
		auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<std::ptrdiff_t>(4 + y) * pitch) + 4;
		for (int x = 0; x < w; ++x) {
			dst[x] = table[src[x]];
		}
	}
	SDL_UnlockTexture(layer.texture);
}

// Follows the lookup order of layer_color but drops the entry's alpha and the transparent index,
// since the scaler needs a solid colour for each index. refresh_layer_texture brings alpha back
// after scaling a transparent layer.
uint32_t Image_window8::layer_palette_color(const Render_layer& layer, int index) const {
	index &= 255;
	if (layer.palette.size() >= 256) {
		const uint32_t e = layer.palette[static_cast<size_t>(index)];
		if (e != 0) {
			return argb(255, gamma_tables[0].table[e >> 16 & 255], gamma_tables[1].table[e >> 8 & 255],
			            gamma_tables[2].table[e & 255]);
		}
	}
	const Layer_group& g = get_group(layer.group);
	const uint8_t* p = g.palette.size() >= 768 ? g.palette.data() : colors;
	return argb(255, p[3 * index], p[3 * index + 1], p[3 * index + 2]);
}

namespace {
void set_entry(SDL_Palette* palette, int index, uint8_t r, uint8_t g, uint8_t b) {
	const SDL_Color c{r, g, b, 255};
	SDL_SetPaletteColors(palette, &c, index, 1);
}

// Signed channels, because the matte code subtracts one render from another and the result may be
// negative.
struct Argb {
	int a, r, g, b;
};

Argb at(const SDL_Surface* s, int x, int y) {
	const uint32_t p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
	                                                     static_cast<std::ptrdiff_t>(y) * s->pitch)[x];
	return {static_cast<int>(p >> 24), static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255),
	        static_cast<int>(p & 255)};
}

uint32_t& texel(void* pixels, int pitch, int x, int y) {
	return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch)[x];
}

void report_lock(const char* what, const Render_layer& layer) {
	const char* error = SDL_GetError();
	std::cerr << what << layer.name << ":" << (error ? error : "") << std::endl;
}
} // namespace

// Fills the texture at f times the layer's size. An opaque layer is rendered straight into the
// texture; otherwise alpha is recovered from keyed renders, and if those fail each pixel is
// enlarged to a block. False means the texture did not get a picture, and refresh_layer then falls
// back to its own copy.
bool Image_window8::refresh_layer_texture(Render_layer& layer, int f) {
	SDL_Surface* S = layer.surface;
	if (!S || !layer.texture || f < 1) {
		return false;
	}
	const int w = layer.width, h = layer.height;
	const int t = layer.transparent_colour;
	const int B = 4 * f;
	auto* src = static_cast<uint8_t*>(S->pixels);
	const int spitch = S->pitch;
	auto row = [&](int r) { return src + static_cast<std::ptrdiff_t>(r) * spitch; };
	// Scalers read neighbours: the band repeats the picture's edges.
	for (int y = 0; y < h; ++y) {
		uint8_t* r = row(4 + y);
		// r[4] is the first picture pixel of the row and r[w + 3] the last. The sides must be
		// filled before the rows are copied below, because those copies carry the side bands along
		// and so fill the corners.
		std::fill(r, r + 4, r[4]);
		std::fill(r + w + 4, r + w + 8, r[w + 3]);
	}
	for (int k = 0; k < 4; ++k) {
		std::copy(row(4), row(4) + S->w, row(k));
		std::copy(row(h + 3), row(h + 3) + S->w, row(h + 4 + k));
	}
	SDL_Palette* palette = SDL_GetSurfacePalette(S);
	if (!palette) {
		return false;
	}
	uint32_t colours[256];
	SDL_Color sdl[256];
	for (int i = 0; i < 256; ++i) {
		colours[i] = layer_palette_color(layer, i);
		sdl[i] = {static_cast<Uint8>(colours[i] >> 16), static_cast<Uint8>(colours[i] >> 8),
		          static_cast<Uint8>(colours[i]), 255};
	}
	// The scaler reads its colours from the surface, so the layer's colours go in here. The key
	// passes below overwrite entry t and leave it changed; this full rewrite resets it on the next
	// refresh.
	SDL_SetPaletteColors(palette, sdl, 0, 256);
	// The scratch width is rounded up to a multiple of 4 before the band is added: w 318 at factor
	// 2 gives (320 + 8) * 2 = 656.
	const int Wt = (((w + 3) & ~3) + 8) * f;
	const int Ht = (h + 8) * f;
	const int fw = f * w, fh = f * h;

	if (layer.opaque) {
		SDL_Surface* dst = nullptr;
		if (!SDL_LockTextureToSurface(layer.texture, nullptr, &dst)) {
			report_lock("SDL_LockTextureToSurface failed trying to lock texture for layer ", layer);
			return false;
		}
		// What the render writes: the picture and its band at factor f.
		const int need_w = (w + 8) * f;
		if (dst->w < need_w || dst->h < Ht) {
			std::cerr << " odst surface size too small after locking texture for layer '" << layer.name << "' expected "
			          << need_w << "x" << Ht << " got " << dst->w << "x" << dst->h << std::endl;
			SDL_UnlockTexture(layer.texture);
			return false;
		}
		clear_texture_border(static_cast<uint8_t*>(dst->pixels), fw, fh, dst->pitch, B);
		const bool rendered = scale_layer_pixels(layer, S, w, h, dst);
		// The lock is released before the result is looked at, because after a failed render the
		// code below locks the texture again.
		SDL_UnlockTexture(layer.texture);
		if (rendered) {
			return true;
		}
	}

	// Index t is rendered once as pure red and once as pure green. Where the scaler blends the key
	// into a pixel with weight k of 255, red drops by k between the renders and green rises by k,
	// so k can be read off without knowing the other colours.
	SDL_Surface* keyed[3] = {scratch_surface(0, Wt, Ht), scratch_surface(1, Wt, Ht), nullptr};
	bool use_blue = false;
	bool matte = false;
	if (keyed[0] && keyed[1]) {
		set_entry(palette, t, 255, 0, 0);
		const bool red_ok = scale_layer_pixels(layer, S, w, h, keyed[0]);
		set_entry(palette, t, 0, 255, 0);
		const bool green_ok = red_ok && scale_layer_pixels(layer, S, w, h, keyed[1]);
		matte = red_ok && green_ok;
	}
	if (matte) {
		// The two renders disagree beyond the key's own effect where the
		// scaler mixed the key with different neighbours.
		bool disagree = false;
		for (int y = B; y < B + fh && !disagree; ++y) {
			for (int x = B; x < B + fw; ++x) {
				const Argb p0 = at(keyed[0], x, y), p1 = at(keyed[1], x, y);
				// Both differences measure the same key weight, so d is near 0 when the scaler
				// mixed alike in both renders. A red drop of 200 against a green rise of 60 gives
				// 140, and one such pixel is enough to ask for the blue render.
				const int d = (p0.r - p1.r) - (p1.g - p0.g);
				if (d > 96 || d < -96) {
					disagree = true;
					break;
				}
			}
		}
		if (disagree) {
			keyed[2] = scratch_surface(2, Wt, Ht);
			if (keyed[2]) {
				set_entry(palette, t, 0, 0, 255);
				use_blue = scale_layer_pixels(layer, S, w, h, keyed[2]);
			}
		}
	}

	void* pixels = nullptr;
	int pitch = 0;
	if (!SDL_LockTexture(layer.texture, nullptr, &pixels, &pitch)) {
		report_lock("SDL_LockTexture failed trying to lock texture for layer ", layer);
		return false;
	}
	clear_texture_border(static_cast<uint8_t*>(pixels), fw, fh, pitch, B);
	// Maps a texture pixel back to the index it came from: at factor 2, B is 8 and X 13 leads to
	// picture column 2, surface column 6.
	auto source_index = [&](int X, int Y) { return row(4 + (Y - B) / f)[4 + (X - B) / f]; };
	if (!matte) {
		// Without the renders every pixel becomes an f x f block of its colour.
		uint32_t table[256];
		for (int i = 0; i < 256; ++i) {
			// layer_color is used here rather than `colours`, as it carries the transparency that
			// no matte supplies on this path.
			table[i] = layer_color(layer, i);
		}
		for (int Y = B; Y < B + fh; ++Y) {
			for (int X = B; X < B + fw; ++X) {
				texel(pixels, pitch, X, Y) = table[source_index(X, Y)];
			}
		}
		SDL_UnlockTexture(layer.texture);
		return true;
	}
	const bool own_alpha = layer.palette.size() >= 256;
	for (int Y = B; Y < B + fh; ++Y) {
		for (int X = B; X < B + fw; ++X) {
			const int v = source_index(X, Y);
			const Argb r = at(keyed[0], X, Y), g = at(keyed[1], X, Y);
			int P = r.r - g.r, Q = g.g - r.g;
			int mismatch = std::abs(Q - P);
			int sum = P + Q;
			bool from_green = false;
			// With three renders there are three pairs, and the one whose two estimates agree best
			// is kept. If that is green and blue, the red render is the odd one out, so the colour
			// must come from the green render too.
			if (use_blue) {
				const Argb b = at(keyed[2], X, Y);
				const int P1 = r.r - b.r, Q1 = b.b - r.b, m1 = std::abs(P1 - Q1);
				if (m1 < mismatch) {
					mismatch = m1;
					sum = P1 + Q1;
				}
				const int P2 = g.g - b.g, Q2 = b.b - g.b, m2 = std::abs(P2 - Q2);
				if (m2 < mismatch) {
					mismatch = m2;
					sum = P2 + Q2;
					from_green = true;
				}
			}
			int R, G, Bc, a;
			// No pair agrees, so the nearest source pixel decides: its plain colour, fully
			// transparent for the key and opaque otherwise.
			if (mismatch > 96) {
				const uint32_t c = colours[v];
				R = static_cast<int>(c >> 16 & 255);
				G = static_cast<int>(c >> 8 & 255);
				Bc = static_cast<int>(c & 255);
				a = v == t ? 0 : 255;
			} else {
				// Averages the two estimates, rounding up: 100 and 103 give 102, hence alpha 153.
				// Above 246 the pixel is written as fully transparent, which keeps the divisor a
				// at 9 or more; a smaller one would blow up rounding errors, and 0 could not be
				// divided by.
				int k = sum < 509 ? (sum + 1) / 2 : 255;
				if (k > 246) {
					texel(pixels, pitch, X, Y) = 0;
					continue;
				}
				if (k <= 0) {
					k = 0;
				}
				a = 255 - k;
				const Argb& c = from_green ? g : r;
				// Takes the key's share out of the channel it was rendered in, then divides by
				// alpha to regain the unblended colour. With k 102 and a 153, a red of 180 becomes
				// (180 - 102) * 255 / 153 = 130. Averaged estimates can overshoot, hence the
				// clamps.
				R = from_green ? c.r * 255 / a : (c.r - k) * 255 / a;
				G = from_green ? (c.g - k) * 255 / a : c.g * 255 / a;
				Bc = c.b * 255 / a;
				R = std::clamp(R, 0, 255);
				G = std::clamp(G, 0, 255);
				Bc = std::clamp(Bc, 0, 255);
			}
			int A = 255;
			// The palette entry's own alpha multiplies the matte's: 153 with 128 gives 76. The key
			// and unset entries stay at 255 here, so the matte alone decides for them.
			if (own_alpha && v != t && layer.palette[static_cast<size_t>(v)] != 0) {
				A = static_cast<int>(layer.palette[static_cast<size_t>(v)] >> 24);
			}
			texel(pixels, pitch, X, Y) = static_cast<uint32_t>(a * A / 255) << 24 | static_cast<uint32_t>(R) << 16 |
			                             static_cast<uint32_t>(G) << 8 | static_cast<uint32_t>(Bc);
		}
	}
	SDL_UnlockTexture(layer.texture);
	return true;
}

// Shrinks the central 288 x 180 pixels of the view by three, averaging each 3 x 3 block in the
// source palette and then searching the target palette for the nearest colour. A 320 x 200 view
// starts at left 16, top 10.
std::unique_ptr<uint8_t[]> Image_window8::create_thumbnail(const uint8_t* src_palette, const uint8_t* dst_palette) {
	if (!palette_surface || !ibuf8 || !ibuf8->get_pixels()) {
		return nullptr;
	}
	const uint8_t* src_pal = src_palette ? src_palette : colors;
	const uint8_t* dst_pal = dst_palette ? dst_palette : src_pal;
	const int view_w = game_in_layer ? game_layer_width : game_width;
	const int view_h = game_in_layer ? game_layer_height : game_height;
	const int left = (view_w - 288) / 2;
	const int top = (view_h - 180) / 2;
	// A view smaller than the block is sampled with its edge pixels repeated,
	// never from memory outside the buffer's area.
	const int min_x = -ibuf8->get_offset_x(), max_x = min_x + ibuf8->get_width() - 1;
	const int min_y = -ibuf8->get_offset_y(), max_y = min_y + ibuf8->get_height() - 1;
	// std::clamp needs its lower bound to be no greater than the upper one, which an empty buffer
	// would break.
	if (max_x < min_x || max_y < min_y) {
		return nullptr;
	}
	auto out = std::make_unique<uint8_t[]>(96 * 60);
	for (int ty = 0; ty < 60; ++ty) {
		for (int tx = 0; tx < 96; ++tx) {
			int r = 0, g = 0, b = 0;
			for (int dy = 0; dy < 3; ++dy) {
				const int y = std::clamp(top + 3 * ty + dy, min_y, max_y);
				for (int dx = 0; dx < 3; ++dx) {
					const int x = std::clamp(left + 3 * tx + dx, min_x, max_x);
					const uint8_t c = ibuf8->get_pixel8(x, y);
					r += src_pal[3 * c];
					g += src_pal[3 * c + 1];
					b += src_pal[3 * c + 2];
				}
			}
			r /= 9;
			g /= 9;
			b /= 9;
			int best = 0;
			int best_distance = INT32_MAX;
			for (int i = 0; i < 224; ++i) {
				const int dr = dst_pal[3 * i] - r, dg = dst_pal[3 * i + 1] - g, db = dst_pal[3 * i + 2] - b;
				const int distance = dr * dr + dg * dg + db * db;
				// The strict comparison keeps the lowest index when several colours are equally
				// near.
				if (distance < best_distance) {
					best_distance = distance;
					best = i;
				}
			}
			out[static_cast<size_t>(ty * 96 + tx)] = static_cast<uint8_t>(best);
		}
	}
	return out;
}
