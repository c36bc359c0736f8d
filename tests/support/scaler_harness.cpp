/*
 * Gives scaler tests their pictures, palettes, destination formats and output memory. A
 * Scaler_image holds palette indices with a guard band of four pixels on every side, and source()
 * lends it to a scaler; prepare_scaler_colours readies the colours for one format, and a
 * Scaler_canvas takes the output. The canvas starts out filled with a known pattern, so that
 * writes outside its rows can be found afterwards, and reference_pack works out a pixel from the
 * format's masks to compare with. dump_scaler_png writes input and output as pictures when an
 * environment variable names a folder, and the bench frame and palette are made once and shared.
 */
#include "support/scaler_harness.h"

#include "imagewin/scaler_entry.h"
#include "imagewin/screenshot.h"

#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_surface.h>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>

namespace {
// A small generator of our own, so a seed gives the same picture everywhere.
struct Lcg {
	uint32_t state;
	uint32_t next() {
		state = state * 1664525u + 1013904223u;
		// The low bits of such a generator repeat after a few steps, so the lowest eight are
		// dropped.
		return state >> 8;
	}
};

// Maps a character of a drawn picture to a palette index: '.' and '0' are both 0, digits go up to
// 9, 'a' to 'z' are 10 to 35 and 'A' to 'Z' 36 to 61.
int art_index(char ch) {
	if (ch == '.') {
		return 0;
	}
	if (ch >= '0' && ch <= '9') {
		return ch - '0';
	}
	if (ch >= 'a' && ch <= 'z') {
		return 10 + (ch - 'a');
	}
	if (ch >= 'A' && ch <= 'Z') {
		return 36 + (ch - 'A');
	}
	throw std::invalid_argument(std::string("not a picture character: ") + ch);
}

// Four bytes a colour, the last always 255. Values outside 0 to 255 are cut to their low byte.
void set_colour(Scaler_palette_bytes& p, int i, int r, int g, int b) {
	p[static_cast<size_t>(4 * i)] = static_cast<uint8_t>(r);
	p[static_cast<size_t>(4 * i + 1)] = static_cast<uint8_t>(g);
	p[static_cast<size_t>(4 * i + 2)] = static_cast<uint8_t>(b);
	p[static_cast<size_t>(4 * i + 3)] = 255;
}
} // namespace

// A line width of 0 or less means the smallest, width + 8, which leaves the four guard pixels on
// either side. A 320 x 200 picture thus takes 208 lines of 328 bytes.
Scaler_image::Scaler_image(int width, int height, int line_width)
    : w(width), h(height), line(line_width > 0 ? line_width : width + 8) {
	if (w < 1 || h < 1 || line < w + 8) {
		throw std::invalid_argument("a scaler picture needs a size and a line of at least width + 8");
	}
	pixels.assign(static_cast<size_t>(line) * static_cast<size_t>(h + 8), 0);
}

// The first row sets the width and the others must match it. An empty first row is refused by the
// constructor.
Scaler_image Scaler_image::from_art(const std::vector<std::string>& rows, int line_width) {
	if (rows.empty()) {
		throw std::invalid_argument("no picture rows");
	}
	Scaler_image image(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), line_width);
	for (int y = 0; y < image.h; ++y) {
		if (static_cast<int>(rows[static_cast<size_t>(y)].size()) != image.w) {
			throw std::invalid_argument("picture rows of different lengths");
		}
		for (int x = 0; x < image.w; ++x) {
			image.picture(x, y) = static_cast<uint8_t>(art_index(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
		}
	}
	image.fill_guard_band();
	return image;
}

Scaler_image Scaler_image::checkerboard(int width, int height, uint8_t a, uint8_t b, int cell, int line_width) {
	Scaler_image image(width, height, line_width);
	// A cell below 1 counts as 1, which also keeps the divisions valid. With a cell of 2 a row
	// begins a a b b, and the third row begins with b.
	const int n = std::max(cell, 1);
	for (int y = 0; y < height; ++y) {
		for (int x = 0; x < width; ++x) {
			image.picture(x, y) = ((x / n + y / n) & 1) ? b : a;
		}
	}
	image.fill_guard_band();
	return image;
}

Scaler_image Scaler_image::noise(int width, int height, uint32_t seed, const std::vector<uint8_t>& indices,
                                 int line_width) {
	Scaler_image image(width, height, line_width);
	Lcg random{seed};
	// Fills the whole buffer, guard band and line ends included, so here the band does not repeat
	// the picture's edge. A scaler that reads the band gets values unlike the edge pixels.
	for (auto& p : image.pixels) {
		p = indices.empty() ? static_cast<uint8_t>(random.next()) : indices[random.next() % indices.size()];
	}
	return image;
}

// The surface must be laid out like the image itself: guard band included, the same line width,
// and line x (height + 8) bytes to read.
Scaler_image Scaler_image::copy_of(const uint8_t* surface, int width, int height, int line_width) {
	Scaler_image image(width, height, line_width);
	std::copy(surface, surface + image.pixels.size(), image.pixels.begin());
	return image;
}

// Repeats the outermost pixels of the picture into the band. To be called after the last change to
// the picture, or the band keeps the old edge.
void Scaler_image::fill_guard_band() {
	for (int r = 4; r < 4 + h; ++r) {
		for (int k = 0; k < 4; ++k) {
			at(k, r) = at(4, r);
			at(4 + w + k, r) = at(3 + w, r);
		}
	}
	// Must follow the sides: these rows are copied over the full w + 8 pixels, so the corners take
	// the values the loop above has just put beside the first and last picture rows.
	for (int k = 0; k < 4; ++k) {
		for (int c = 0; c < w + 8; ++c) {
			at(c, k) = at(c, 4);
			at(c, 4 + h + k) = at(c, 3 + h);
		}
	}
}

// Lends the buffer from its very start, guard band included, while width and height are those of
// the picture alone. The pointer holds only while the image lives.
Scaler_source Scaler_image::source() const {
	Scaler_source s;
	s.pixels = pixels.data();
	s.line_width = line;
	s.width = w;
	s.height = h;
	return s;
}

Scaler_palette_bytes spread_palette() {
	Scaler_palette_bytes p{};
	for (int i = 0; i < 256; ++i) {
		// Blue alone keeps all 256 entries apart, as steps of 5 modulo 256 come back to a value
		// only after 256 entries. Red would repeat every 32 entries without its second term: entry
		// 32 gets 3 where entry 0 has 0.
		set_colour(p, i, (i * 8 + (i >> 5) * 3) & 255, (i * 44 + 17) & 255, (255 - i * 5) & 255);
	}
	return p;
}

// Entries 0 to 15 are pairs of different indices with the very same colour, 16 to 31 pairs of
// nearly the same one, and the rest are as in spread_palette. This tells scalers that compare
// indices from those that compare colours.
Scaler_palette_bytes near_equal_palette() {
	Scaler_palette_bytes p = spread_palette();
	for (int k = 0; k < 8; ++k) {
		const int r = 30 * k + 5, g = 250 - 25 * k, b = (90 + 40 * k) & 255;
		set_colour(p, 2 * k, r, g, b);
		set_colour(p, 2 * k + 1, r, g, b);
	}
	for (int k = 0; k < 8; ++k) {
		// Two colours per pair, apart only in the three bits a 5-bit field drops.
		const int r = 64 + 16 * k, g = 200 - 16 * k, b = 40 + 24 * k;
		// The bases are multiples of 8, so nothing carries out of the low bits. For k = 0 the pair
		// is (64, 200, 40) and (71, 203, 45), both 8, 25, 5 in 5-bit fields; the 6-bit green of a
		// 565 format is 50 for both too.
		set_colour(p, 16 + 2 * k, r, g, b);
		set_colour(p, 17 + 2 * k, r + 7, g + 3, b + 5);
	}
	return p;
}

const std::vector<Scaler_format_case>& scaler_format_catalogue() {
	// The kind goes by the widths of the fields and not by their order: RGB565 and BGR565 share
	// one, while the 4444 formats fall under other16. A kind that does not fit its format would
	// send a test down the wrong path.
	static const std::vector<Scaler_format_case> formats = {
	    {"RGB565", SDL_PIXELFORMAT_RGB565, Scaler_dest_kind::rgb565},
	    {"BGR565", SDL_PIXELFORMAT_BGR565, Scaler_dest_kind::rgb565},
	    {"XRGB1555", SDL_PIXELFORMAT_XRGB1555, Scaler_dest_kind::rgb555},
	    {"XBGR1555", SDL_PIXELFORMAT_XBGR1555, Scaler_dest_kind::rgb555},
	    {"ARGB1555", SDL_PIXELFORMAT_ARGB1555, Scaler_dest_kind::rgb555},
	    {"ARGB4444", SDL_PIXELFORMAT_ARGB4444, Scaler_dest_kind::other16},
	    {"RGBA4444", SDL_PIXELFORMAT_RGBA4444, Scaler_dest_kind::other16},
	    {"XRGB8888", SDL_PIXELFORMAT_XRGB8888, Scaler_dest_kind::bits32},
	    {"ARGB8888", SDL_PIXELFORMAT_ARGB8888, Scaler_dest_kind::bits32},
	    {"ABGR8888", SDL_PIXELFORMAT_ABGR8888, Scaler_dest_kind::bits32},
	    {"XRGB2101010", SDL_PIXELFORMAT_XRGB2101010, Scaler_dest_kind::bits32},
	    {"INDEX8", SDL_PIXELFORMAT_INDEX8, Scaler_dest_kind::other_depth},
	};
	return formats;
}

Scaler_dest_format scaler_format(SDL_PixelFormat format) {
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(format);
	if (!d) {
		throw std::invalid_argument("SDL knows no such pixel format");
	}
	return scaler_format_of(*d);
}

int scaler_bytes_per_pixel(SDL_PixelFormat format) {
	return SDL_BYTESPERPIXEL(format);
}

void prepare_scaler_colours(Scaler_colour_state& state, const Scaler_format_case& format,
                            const Scaler_palette_bytes& palette) {
	Scaler_colour::refresh(state, format.kind, scaler_format(format.format), palette.data(), 256);
}

// Packs a colour from the masks alone, apart from the scalers' own tables, so that the two can be
// checked against each other. The components must lie in 0 to 255; bits outside the three masks,
// such as alpha, stay 0.
uint32_t reference_pack(SDL_PixelFormat format, int r, int g, int b) {
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(format);
	auto place = [](uint32_t mask, int v) -> uint32_t {
		if (mask == 0) {
			return 0;
		}
		const int shift = std::countr_zero(mask);
		const int bits = std::popcount(mask);
		// Narrow fields drop low bits and wide ones get zeros below. In RGB565 a red of 255
		// becomes 31 and lands at bit 11 as 0xF800; in a 10-bit field 255 becomes 1020, not 1023.
		const uint32_t field =
		    bits <= 8 ? static_cast<uint32_t>(v) >> (8 - bits) : static_cast<uint32_t>(v) << (bits - 8);
		return field << shift & mask;
	};
	return place(d->Rmask, r) | place(d->Gmask, g) | place(d->Bmask, b);
}

Scaler_canvas::Scaler_canvas(int bytes_per_pixel, int row_pixels, int rows, int slack, int margin)
    : bpp(bytes_per_pixel), width(row_pixels), height(rows), margin_rows(margin) {
	// A pitch that keeps every row aligned to its pixel size.
	row_pitch = width * bpp + (slack + 3) / 4 * 4;
	// Margin rows lie both above and below the picture. The fill depends only on the byte's
	// offset, so initial() and canaries_intact() can work it out again without a second copy.
	bytes.resize(static_cast<size_t>(row_pitch) * static_cast<size_t>(height + 2 * margin_rows));
	for (size_t i = 0; i < bytes.size(); ++i) {
		bytes[i] = pattern(i);
	}
}

Scaler_target Scaler_canvas::target() {
	Scaler_target t;
	// The scaler sees only the rows between the margins; one that runs past them still writes into
	// this buffer.
	t.pixels = bytes.data() + static_cast<size_t>(margin_rows) * static_cast<size_t>(row_pitch);
	t.pitch = row_pitch;
	t.row_pixels = width;
	t.rows = height;
	return t;
}

uint32_t Scaler_canvas::pixel(int c, int r) const {
	const uint8_t* p = bytes.data() + offset(c, r);
	uint32_t v = 0;
	for (int i = 0; i < bpp; ++i) {
		// The first byte goes lowest, which matches a packed pixel as a little-endian machine
		// stores it.
		v |= static_cast<uint32_t>(p[i]) << (8 * i);
	}
	return v;
}

// What pixel() gave before anything was written, put together in the same byte order so that the
// two compare directly.
uint32_t Scaler_canvas::initial(int c, int r) const {
	const size_t o = offset(c, r);
	uint32_t v = 0;
	for (int i = 0; i < bpp; ++i) {
		v |= static_cast<uint32_t>(pattern(o + static_cast<size_t>(i))) << (8 * i);
	}
	return v;
}

// Checks every byte a scaler has no business writing: the margin rows, and in each row what lies
// behind its last pixel.
bool Scaler_canvas::canaries_intact() const {
	for (size_t i = 0; i < bytes.size(); ++i) {
		const size_t row = i / static_cast<size_t>(row_pitch);
		const size_t col = i % static_cast<size_t>(row_pitch);
		const bool margin = row < static_cast<size_t>(margin_rows) ||
		                    row >= static_cast<size_t>(margin_rows) + static_cast<size_t>(height);
		const bool padding = col >= static_cast<size_t>(width) * static_cast<size_t>(bpp);
		if ((margin || padding) && bytes[i] != pattern(i)) {
			return false;
		}
	}
	return true;
}

namespace {
bool save_png(SDL_Surface* surface, const std::string& path) {
	if (!surface) {
		return false;
	}
	SDL_Surface* rgb = SDL_ConvertSurface(surface, SDL_PIXELFORMAT_RGB24);
	SDL_IOStream* out = SDL_IOFromFile(path.c_str(), "wb");
	// Any step that failed gives false, yet the stream and the surface are still released below;
	// SDL takes a null surface there.
	const bool ok = rgb && out && write_png(rgb, out, 0);
	if (out) {
		SDL_CloseIO(out);
	}
	SDL_DestroySurface(rgb);
	return ok;
}

void set_palette(SDL_Surface* surface, const Scaler_palette_bytes& palette) {
	// SDL makes a palette only for indexed formats, and it belongs to the surface, so nothing is
	// freed here.
	SDL_Palette* p = surface ? SDL_CreateSurfacePalette(surface) : nullptr;
	if (!p) {
		return;
	}
	SDL_Color colours[256];
	for (int i = 0; i < 256; ++i) {
		colours[i] = {palette[static_cast<size_t>(4 * i)], palette[static_cast<size_t>(4 * i + 1)],
		              palette[static_cast<size_t>(4 * i + 2)], 255};
	}
	SDL_SetPaletteColors(p, colours, 0, 256);
}
} // namespace

void dump_scaler_png(const std::string& name, const Scaler_image& input, const Scaler_palette_bytes& palette,
                     const Scaler_canvas& output, SDL_PixelFormat format) {
	const char* folder = std::getenv("LNTF_SCALER_PNG");
	// Unset or empty means no pictures are wanted, which keeps ordinary runs from writing files.
	if (!folder || !*folder) {
		return;
	}
	const std::string base = std::string(folder) + "/" + name;
	const Scaler_source s = input.source();
	// The surface borrows the image's pixels without copying them, hence the cast; destroying it
	// leaves them alone. Its width takes in the guard band at both sides.
	SDL_Surface* in = SDL_CreateSurfaceFrom(input.width() + 8, input.rows(), SDL_PIXELFORMAT_INDEX8,
	                                        const_cast<uint8_t*>(s.pixels), input.line_width());
	set_palette(in, palette);
	save_png(in, base + "-in.png");
	SDL_DestroySurface(in);
	SDL_Surface* out = SDL_CreateSurfaceFrom(output.row_pixels(), output.rows(), format,
	                                         const_cast<uint8_t*>(output.first_row()), output.pitch());
	// The other formats hold colours already; only indices need the palette to become a picture.
	if (format == SDL_PIXELFORMAT_INDEX8) {
		set_palette(out, palette);
	}
	save_png(out, base + "-out.png");
	SDL_DestroySurface(out);
}

namespace {
// Draws a frame of four upright strips, each 80 pixels wide and a different kind of work for a
// scaler, with text over the first two. The seed is fixed and the pixels are drawn in one order,
// so every run measures the same picture.
Scaler_image make_bench_frame() {
	Scaler_image f(320, 200);
	Lcg random{20240611u};
	for (int y = 0; y < 200; ++y) {
		for (int x = 0; x < 320; ++x) {
			uint8_t v;
			if (x < 80) {
				// Flat areas, as walls and floors are.
				v = static_cast<uint8_t>(40 + (x / 40) + 2 * (y / 50));
			} else if (x < 160) {
				// Ordered dither between two shades.
				v = ((x ^ y) & 1) ? 60 : 61;
				// The lower half uses cells one pixel wide and two high, between shades further
				// apart in index.
				if (y >= 100) {
					v = (x & 1) == ((y >> 1) & 1) ? 62 : 70;
				}
			} else if (x < 240) {
				// Diagonal edges of several slopes over a flat ground.
				const int d1 = (x - 160) - y / 2, d2 = (x - 160) + y;
				// Lines of 90 move one pixel right every two rows, lines of 91 one pixel left
				// every row; 90 wins where they cross. Left of the first diagonal d1 is negative
				// and its remainder never 1, so those lines are one pixel wide instead of two.
				v = (d1 % 24 == 0 || d1 % 24 == 1) ? 90 : (d2 % 31 < 2) ? 91 : 92;
			} else {
				v = static_cast<uint8_t>(120 + random.next() % 12);
			}
			f.picture(x, y) = v;
		}
	}
	// Glyph-like marks: rows of little 5 x 7 letters in a light colour on the
	// flat and dithered areas, as text on a scroll.
	static const uint8_t glyphs[4][7] = {{0x0E, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00},
	                                     {0x1E, 0x11, 0x1E, 0x11, 0x11, 0x1E, 0x00},
	                                     {0x0E, 0x11, 0x10, 0x10, 0x11, 0x0E, 0x00},
	                                     {0x11, 0x1B, 0x15, 0x11, 0x11, 0x11, 0x00}};
	// The last letter ends at x = 4 + 23 * 6 + 4 = 146 and the last line at y = 20 + 5 * 28 + 6 =
	// 166, so the text stays within the first two strips.
	for (int line = 0; line < 6; ++line) {
		for (int g = 0; g < 24; ++g) {
			const uint8_t* glyph = glyphs[(g + line) & 3];
			for (int r = 0; r < 7; ++r) {
				for (int c = 0; c < 5; ++c) {
					// Bit 4 of a glyph row is its leftmost pixel. Clear bits leave the ground as
					// it is.
					if (glyph[r] >> (4 - c) & 1) {
						f.picture(4 + g * 6 + c, 20 + line * 28 + r) = 200;
					}
				}
			}
		}
	}
	f.fill_guard_band();
	return f;
}
} // namespace

const Scaler_image& scaler_bench_frame() {
	// Made at the first call and then shared, so that drawing it does not fall into each
	// measurement.
	static const Scaler_image frame = make_bench_frame();
	return frame;
}

const Scaler_palette_bytes& scaler_bench_palette() {
	static const Scaler_palette_bytes palette = spread_palette();
	return palette;
}
