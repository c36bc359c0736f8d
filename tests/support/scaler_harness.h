#ifndef LNTF_TESTS_SUPPORT_SCALER_HARNESS_H
#define LNTF_TESTS_SUPPORT_SCALER_HARNESS_H

// What every test and benchmark of a fixed-factor scaler works with, on
// plain memory (no window needed):
//
//   Scaler_image     the 8-bit picture inside its 4-pixel guard band, laid out
//                    like the window's draw surface (rows H + 8, a line width of
//                    at least W + 8, wider to put padding after each row). Build
//                    it from ASCII art, as a checkerboard or as seeded noise;
//                    `fill_guard_band` repeats the edges into the band as the
//                    window does. `source()` is what a kernel reads.
//   Scaler_palette_bytes / spread_palette / near_equal_palette
//                    256 colours of 4 bytes R, G, B, A. The near-equal one has
//                    indices of one colour and colours that only differ below
//                    what a 5-bit field keeps, for the equality rules.
//   Scaler_canvas    a target of any pixel size whose pitch is wider than its
//                    row and which has canary rows above and below; every byte
//                    starts as a known pattern, so `canaries_intact` and
//                    `untouched` tell a stray write from a wanted one.
//   scaler_format_catalogue
//                    the target formats a scaler meets (RGB/BGR 565 and 555,
//                    ARGB1555, ARGB/RGBA4444, XRGB/ARGB/ABGR8888, XRGB2101010,
//                    8-bit), each with the slot the window calls for it.
//   prepare_scaler_colours
//                    the entry steps for a catalogue format and a palette, into
//                    a colour record of the test's own.
//   reference_pack   an independent packing of real R, G, B by the format's
//                    masks (top bits of each component, or the component in a
//                    wider field's top bits), for reference scalers in tests.
//   dump_scaler_png  with LNTF_SCALER_PNG naming a folder, writes a fixture's
//                    input (band included) and output as PNG files there.
//   scaler_bench_frame
//                    the one 320 x 200 picture every scaler benchmark runs:
//                    flat areas, dither, diagonals, glyph-like marks, noise.
//
// A typical test: build an image and a palette, take a catalogue entry,
// prepare_scaler_colours, make a Scaler_canvas of 2 * line width by
// 2 * (H + 8) pixels, run the kernel on `image.source()` and
// `canvas.target()`, compare every written pixel with the test's own
// reference and check `canaries_intact()`.

#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_frame.h"

#include <SDL3/SDL_pixels.h>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Scaler_image {
public:
	// A zeroed picture of width x height; line_width 0 means width + 8.
	Scaler_image(int width, int height, int line_width = 0);

	// One string per picture row; '.' and '0'-'9' are indices 0-9, 'a'-'z'
	// 10-35, 'A'-'Z' 36-61. The band is then filled from the edges.
	static Scaler_image from_art(const std::vector<std::string>& rows, int line_width = 0);
	// Cells of `cell` pixels, `a` in the top-left one; band filled.
	static Scaler_image checkerboard(int width, int height, uint8_t a, uint8_t b, int cell = 1, int line_width = 0);
	// Every byte of the surface (band and row padding too) drawn from
	// `indices` by a seeded generator.
	static Scaler_image noise(int width, int height, uint32_t seed, const std::vector<uint8_t>& indices,
	                          int line_width = 0);
	// A copy of a draw surface of (width + 8) x (height + 8) pixels.
	static Scaler_image copy_of(const uint8_t* surface, int width, int height, int line_width);

	int width() const { return w; }
	int height() const { return h; }
	int line_width() const { return line; }
	int rows() const { return h + 8; }
	// Surface coordinates (the band included).
	uint8_t& at(int c, int r) { return pixels[static_cast<size_t>(r) * static_cast<size_t>(line) + c]; }
	uint8_t at(int c, int r) const { return pixels[static_cast<size_t>(r) * static_cast<size_t>(line) + c]; }
	// Picture coordinates.
	uint8_t& picture(int x, int y) { return at(x + 4, y + 4); }
	void fill_guard_band();
	Scaler_source source() const;

private:
	int w, h, line;
	std::vector<uint8_t> pixels;
};

using Scaler_palette_bytes = std::array<uint8_t, 1024>;
// Index i a colour of its own that also packs apart in 5-6-5.
Scaler_palette_bytes spread_palette();
// Indices 0-15 in pairs of one colour (2k and 2k + 1); 16-31 alike in
// their top five bits of every component but not in the low three; the rest
// spread.
Scaler_palette_bytes near_equal_palette();

struct Scaler_format_case {
	const char* name;
	SDL_PixelFormat format;
	Scaler_dest_kind kind; // the slot the window calls for it
};
const std::vector<Scaler_format_case>& scaler_format_catalogue();
Scaler_dest_format scaler_format(SDL_PixelFormat format);
int scaler_bytes_per_pixel(SDL_PixelFormat format);

void prepare_scaler_colours(Scaler_colour_state& state, const Scaler_format_case& format,
                            const Scaler_palette_bytes& palette);

// R, G, B placed by the format's masks; alpha bits 0.
uint32_t reference_pack(SDL_PixelFormat format, int r, int g, int b);

class Scaler_canvas {
public:
	// row_pixels x rows pixels with `slack` bytes of padding after every row
	// and `margin` canary rows above and below.
	Scaler_canvas(int bytes_per_pixel, int row_pixels, int rows, int slack = 20, int margin = 2);

	Scaler_target target();
	int bytes_per_pixel() const { return bpp; }
	int row_pixels() const { return width; }
	int rows() const { return height; }
	int pitch() const { return row_pitch; }
	uint32_t pixel(int c, int r) const;
	// The pattern a pixel held before any scaler ran.
	uint32_t initial(int c, int r) const;
	bool untouched(int c, int r) const { return pixel(c, r) == initial(c, r); }
	// The padding after every row and the rows above and below.
	bool canaries_intact() const;
	const uint8_t* first_row() const { return bytes.data() + static_cast<size_t>(margin_rows) * row_pitch; }

private:
	uint8_t pattern(size_t i) const { return static_cast<uint8_t>(0xA5u ^ (i * 29u >> 3)); }
	size_t offset(int c, int r) const {
		return (static_cast<size_t>(margin_rows) + static_cast<size_t>(r)) * static_cast<size_t>(row_pitch) +
		       static_cast<size_t>(c) * static_cast<size_t>(bpp);
	}
	int bpp, width, height, row_pitch, margin_rows;
	std::vector<uint8_t> bytes;
};

// Writes <folder>/<name>-in.png and <name>-out.png when LNTF_SCALER_PNG
// names a folder; does nothing otherwise.
void dump_scaler_png(const std::string& name, const Scaler_image& input, const Scaler_palette_bytes& palette,
                     const Scaler_canvas& output, SDL_PixelFormat format);

const Scaler_image& scaler_bench_frame();
const Scaler_palette_bytes& scaler_bench_palette();

#endif
