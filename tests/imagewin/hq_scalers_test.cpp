// Hq2x and Hq3x on plain memory: every instance and target format against
// the per-pixel reference on pictures made to meet the thresholds and every
// difference pattern, the edge rules, the cuts and the untouched rest.
#include "hq_reference.h"
#include "imagewin/hq2x_scaler.h"
#include "imagewin/hq3x_scaler.h"
#include "support/scaler_harness.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {
// Entry i takes four bytes from 4 * i: red, green, blue and an opaque 255. The casts keep only the
// low eight bits, so callers pass channels already within 0 to 255.
void set_colour(Scaler_palette_bytes& p, int i, int r, int g, int b) {
	p[static_cast<size_t>(4 * i)] = static_cast<uint8_t>(r);
	p[static_cast<size_t>(4 * i + 1)] = static_cast<uint8_t>(g);
	p[static_cast<size_t>(4 * i + 2)] = static_cast<uint8_t>(b);
	p[static_cast<size_t>(4 * i + 3)] = 255;
}

// Colours around one grey whose differences in U and V straddle their
// thresholds, greys whose Y differences straddle theirs, indices of one
// colour and colours apart only in the bits the model drops.
Scaler_palette_bytes threshold_palette() {
	// Entries 0 to 49 are overwritten below; the higher ones keep their spread_palette colours.
	Scaler_palette_bytes p = spread_palette();
	// With a fixed seed, and a sequence the C++ standard prescribes for mt19937, the palette is
	// the same on each run and platform.
	std::mt19937 random(4711);
	for (int i = 0; i < 32; ++i) {
		// Red and green run from 96 to 160 in steps of four, so their two low bits are clear,
		// which entries 46 to 49 rely on. Blue runs from 98 to 158 in steps of one.
		const int r = 128 + 4 * static_cast<int>(random() % 17) - 32;
		const int g = 128 + 4 * static_cast<int>(random() % 17) - 32;
		const int b = 128 + static_cast<int>(random() % 61) - 30;
		set_colour(p, i, r, g, b);
	}
	const int greys[] = {0, 64, 68, 128, 132, 136, 196, 200, 252, 255};
	for (int k = 0; k < 10; ++k) {
		set_colour(p, 32 + k, greys[k], greys[k], greys[k]);
	}
	// Entries 42 to 45 repeat the colours of 0 to 3 under a second index. Entries 46 to 49 set the
	// two low bits of red and green, so a red of 96 becomes 99, and leave blue alone.
	for (int k = 0; k < 4; ++k) {
		set_colour(p, 42 + k, p[4 * k], p[4 * k + 1], p[4 * k + 2]);
		set_colour(p, 46 + k, p[4 * k] | 3, p[4 * k + 1] | 3, p[4 * k + 2]);
	}
	return p;
}

// The range is half open: indices(0, 50) gives 0 to 49, exactly the entries threshold_palette sets
// itself.
std::vector<uint8_t> indices(int from, int to) {
	std::vector<uint8_t> v;
	for (int i = from; i < to; ++i) {
		v.push_back(static_cast<uint8_t>(i));
	}
	return v;
}

// Every difference pattern once, as the neighbourhood of the centre of a
// 3 x 3 tile: its neighbours of a set bit take one of several colours unlike
// the centre (some alike among themselves), the others the centre's colour
// under the same or another index.
struct Pattern_fixture {
	// The 256 patterns fill 16 by 16 tiles of 3 pixels, hence 48 by 48.
	Scaler_image image{48, 48, 61};
	Scaler_palette_bytes palette = spread_palette();
	Pattern_fixture() {
		// Entries 0, 7 and 8 count as the centre's colour: 7 is identical, and 8 differs only in
		// the two low bits of red and green (123 and 122 against 120). Entries 1, 2 and 5 lie
		// close together, so differing neighbours can resemble one another.
		set_colour(palette, 0, 120, 120, 120);
		set_colour(palette, 7, 120, 120, 120);
		set_colour(palette, 8, 123, 122, 120);
		set_colour(palette, 1, 200, 40, 40);
		set_colour(palette, 2, 204, 44, 40);
		set_colour(palette, 5, 200, 40, 60);
		set_colour(palette, 3, 40, 200, 40);
		set_colour(palette, 4, 40, 40, 200);
		set_colour(palette, 6, 0, 0, 0);
		std::mt19937 random(99);
		for (int p = 0; p < 256; ++p) {
			// Pattern 37 lands in tile column 5, row 2: its top-left pixel is (15, 6) and its
			// centre (16, 7).
			const int tx = 3 * (p % 16), ty = 3 * (p / 16);
			for (int n = 1; n <= 9; ++n) {
				// Positions 1 to 9 run in reading order, and the centre, 5, has no bit, so it
				// never counts as differing. Pattern 37 = 1 + 4 + 32 marks the top-left, top-right
				// and bottom-left neighbours.
				static const int bits[10] = {0, 1, 2, 4, 8, 0, 16, 32, 64, 128};
				const bool differs = (p & bits[n]) != 0;
				const uint8_t same[3] = {0, 7, 8};
				image.picture(tx + (n - 1) % 3, ty + (n - 1) / 3) =
				    differs ? static_cast<uint8_t>(1 + random() % 6) : (n == 5 ? 0 : same[random() % 3]);
			}
		}
		image.fill_guard_band();
	}
};

struct Fixture {
	std::string name;
	Scaler_image image;
	Scaler_palette_bytes palette;
};

std::vector<Fixture> fixtures() {
	std::vector<Fixture> list;
	list.push_back({"thresholds", Scaler_image::noise(21, 15, 17, indices(0, 50), 33), threshold_palette()});
	// Index 42 has the colour of 0, and 46 differs from 0 only in low bits, so many neighbours
	// have unequal indices without a visible edge between them.
	list.push_back({"few", Scaler_image::noise(13, 9, 5, {0, 1, 2, 42, 46}, 24), threshold_palette()});
	Pattern_fixture patterns;
	// ARectangleInPartsWritesWhatTheWholeWrites takes this entry as fx[2], so its place in the
	// list must not change.
	list.push_back({"patterns", patterns.image, patterns.palette});
	// Index 37 is 32 + 5, the grey 136, alone in the whole picture.
	list.push_back({"flat", Scaler_image::noise(6, 5, 1, {37}), threshold_palette()});
	list.push_back(
	    {"art", Scaler_image::from_art({"3333666", "3336666", "3366999", "3669999", "6699999"}), threshold_palette()});
	return list;
}

void run(int side, Scaler_dest_kind kind, const Scaler_image& im, int x, int y, int w, int h, int bound,
         Scaler_canvas& canvas) {
	const Scaler_target t = canvas.target();
	const uint8_t* src = im.source().pixels;
	const int L = im.line_width();
	// The scalers take the destination line length in pixels, while the canvas gives its pitch in
	// bytes.
	const int dl = canvas.pitch() / canvas.bytes_per_pixel();
	auto* d16 = reinterpret_cast<uint16_t*>(t.pixels);
	auto* d32 = reinterpret_cast<uint32_t*>(t.pixels);
	using F16 = void (*)(const uint8_t*, int, int, int, int, int, int, uint16_t*, int);
	// Any side other than 2 selects Hq3x, so callers pass 2 or 3 only.
	const F16 f565 = side == 2 ? hq2x_scale_565 : hq3x_scale_565;
	const F16 f555 = side == 2 ? hq2x_scale_555 : hq3x_scale_555;
	const F16 f16 = side == 2 ? hq2x_scale_16 : hq3x_scale_16;
	switch (kind) {
	case Scaler_dest_kind::rgb565:
		f565(src, x, y, w, h, L, bound, d16, dl);
		break;
	case Scaler_dest_kind::rgb555:
		f555(src, x, y, w, h, L, bound, d16, dl);
		break;
	case Scaler_dest_kind::other16:
		f16(src, x, y, w, h, L, bound, d16, dl);
		break;
	case Scaler_dest_kind::bits32:
		(side == 2 ? hq2x_scale_32 : hq3x_scale_32)(src, x, y, w, h, L, bound, d32, dl);
		break;
	case Scaler_dest_kind::other_depth:
		break;
	}
}

struct Rect {
	const char* name;
	int x, y, w, h; // surface coordinates
	int bound;
};

// The whole surface (its first and last columns and rows), the rectangle the
// window shows, an inner one, a single pixel, one under a low height bound,
// and empty ones.
std::vector<Rect> rects(const Scaler_image& im) {
	// Surface coordinates start in the guard band, so the picture's own first pixel is at (4, 4).
	// For a 21 x 15 picture "shown" is 25 x 19 from there, which takes in the band on the right
	// and below.
	const int L = im.line_width(), W = im.width(), H = im.height();
	return {{"surface", 0, 0, L, H + 8, H + 4}, {"shown", 4, 4, W + 4, H + 4, H + 4},
	        {"inner", 6, 5, 5, 4, H + 4},       {"pixel", 5, 7, 1, 1, H + 4},
	        {"bound", 2, 1, W, H, 3},           {"no rows", 4, 4, 5, 0, H + 4},
	        {"no columns", 4, 4, -2, 3, H + 4}};
}

Scaler_canvas canvas_for(int side, const Scaler_format_case& f, const Scaler_image& im) {
	return Scaler_canvas(scaler_bytes_per_pixel(f.format), side * im.line_width(), side * im.rows());
}

// Returns an empty string when scaler and reference agree, so the caller's comparison with ""
// prints the differences on failure.
std::string check(int side, const Scaler_format_case& f, const Fixture& fx, const Rect& r) {
	// The scalers get no palette or format as arguments; the shared colour state supplies them and
	// has to be prepared before run.
	prepare_scaler_colours(scaler_colour_state(), f, fx.palette);
	Scaler_canvas canvas = canvas_for(side, f, fx.image);
	run(side, f.kind, fx.image, r.x, r.y, r.w, r.h, r.bound, canvas);
	Hq_reference::Expected expected(canvas.row_pixels(), canvas.rows());
	Hq_reference::scale(side, {fx.image, fx.palette, f.format}, r.x, r.y, r.w, r.h, r.bound, expected);
	dump_scaler_png("Hq" + std::to_string(side) + "x-" + f.name + "-" + fx.name + "-" + r.name, fx.image, fx.palette,
	                canvas, f.format);
	// Pixels the reference leaves alone are held against the canvas's initial content, so a stray
	// write inside the canvas counts as a difference.
	std::string diff = Hq_reference::differences(
	    expected, canvas.row_pixels(), [&](int c, int y) { return canvas.pixel(c, y); },
	    [&](int c, int y) { return canvas.initial(c, y); });
	// Writes outside the canvas pixels can't show in the comparison above, so they are looked for
	// separately.
	if (!canvas.canaries_intact()) {
		diff += " canaries overwritten";
	}
	return diff;
}

TEST(HqScalers, EveryInstanceAndFormatMatchesTheReference) {
	for (const Fixture& fx : fixtures()) {
		for (const Rect& r : rects(fx.image)) {
			for (const Scaler_format_case& f : scaler_format_catalogue()) {
				// run has no scaler for this kind and would leave the canvas untouched.
				if (f.kind == Scaler_dest_kind::other_depth) {
					continue;
				}
				for (int side : {2, 3}) {
					EXPECT_EQ(check(side, f, fx, r), "")
					    << "Hq" << side << "x into " << f.name << ", " << fx.name << ", " << r.name;
				}
			}
		}
	}
}

const Scaler_format_case& format_named(const char* name) {
	for (const auto& f : scaler_format_catalogue()) {
		if (std::string(f.name) == name) {
			return f;
		}
	}
	// A misspelt name ends the test with an exception instead of testing some other format.
	throw std::invalid_argument(name);
}

TEST(HqScalers, Hq2xStopsAtTheLineEnd) {
	// The line is 18 pixels wide and the rectangle asks for columns 12 to 51, so only 12 to 17 can
	// be enlarged.
	const Fixture fx{"thresholds", Scaler_image::noise(10, 6, 3, indices(0, 50), 18), threshold_palette()};
	const Rect r{"past the line", 12, 2, 40, 3, 10};
	for (const char* name : {"RGB565", "XRGB8888"}) {
		EXPECT_EQ(check(2, format_named(name), fx, r), "") << name;
	}
	// Columns from twice the line width on are never written.
	prepare_scaler_colours(scaler_colour_state(), format_named("XRGB8888"), fx.palette);
	// Ten columns more than the enlarged line needs, so a scaler running on past column 35 would
	// leave marks there.
	Scaler_canvas wide(4, 2 * 18 + 10, 2 * 14);
	run(2, Scaler_dest_kind::bits32, fx.image, 12, 2, 40, 3, 10, wide);
	for (int r2 = 0; r2 < wide.rows(); ++r2) {
		for (int c = 36; c < wide.row_pixels(); ++c) {
			ASSERT_TRUE(wide.untouched(c, r2)) << c << "," << r2;
		}
	}
	// Column 35 belongs to source column 17 and row 5 to source row 2, the rectangle's first. This
	// shows that the line was written right up to its end.
	EXPECT_FALSE(wide.untouched(35, 5));
}

TEST(HqScalers, ARectangleInPartsWritesWhatTheWholeWrites) {
	// The list needs a name of its own because patterns refers into it.
	const auto fx = fixtures();
	const Fixture& patterns = fx[2];
	const Scaler_image& im = patterns.image;
	for (const char* name : {"BGR565", "XRGB1555", "ARGB4444", "ABGR8888"}) {
		const Scaler_format_case& f = format_named(name);
		prepare_scaler_colours(scaler_colour_state(), f, patterns.palette);
		for (int side : {2, 3}) {
			Scaler_canvas whole = canvas_for(side, f, im), parts = canvas_for(side, f, im);
			const int bound = im.height() + 4;
			run(side, f.kind, im, 4, 4, 40, 30, bound, whole);
			// The parts tile the whole without overlap: 17 + 23 = 40 columns, split at 21, and 11
			// + 19 = 30 rows, split at 15. Pixels along a split still depend on neighbours in the
			// other part.
			run(side, f.kind, im, 4, 4, 17, 30, bound, parts);  // left of a column split
			run(side, f.kind, im, 21, 4, 23, 11, bound, parts); // right, above a row split
			run(side, f.kind, im, 21, 15, 23, 19, bound, parts);
			int wrong = 0;
			for (int r = 0; r < whole.rows(); ++r) {
				for (int c = 0; c < whole.row_pixels(); ++c) {
					wrong += whole.pixel(c, r) != parts.pixel(c, r);
				}
			}
			EXPECT_EQ(wrong, 0) << "Hq" << side << "x into " << name;
		}
	}
}

TEST(HqScalers, GenericSixteenBitWithFiveSixFiveFieldsIsTheFiveSixFiveInstance) {
	const auto fx = fixtures();
	for (const Fixture& f : fx) {
		// Both instances work from this one preparation, so a difference can only come from their
		// own code.
		prepare_scaler_colours(scaler_colour_state(), format_named("RGB565"), f.palette);
		const Scaler_image& im = f.image;
		for (int side : {2, 3}) {
			// Copying own before anything is drawn gives generic the same starting pixels, so
			// untouched places compare equal.
			Scaler_canvas own(2, side * im.line_width(), side * im.rows()), generic = own;
			const int dl = own.pitch() / 2;
			const uint8_t* src = im.source().pixels;
			const int L = im.line_width(), H = im.height();
			(side == 2 ? hq2x_scale_565 : hq3x_scale_565)(src, 0, 0, L, H + 8, L, H + 4,
			                                              reinterpret_cast<uint16_t*>(own.target().pixels), dl);
			(side == 2 ? hq2x_scale_16 : hq3x_scale_16)(src, 0, 0, L, H + 8, L, H + 4,
			                                            reinterpret_cast<uint16_t*>(generic.target().pixels), dl);
			int wrong = 0;
			for (int r = 0; r < own.rows(); ++r) {
				for (int c = 0; c < own.row_pixels(); ++c) {
					wrong += own.pixel(c, r) != generic.pixel(c, r);
				}
			}
			EXPECT_EQ(wrong, 0) << f.name << ", Hq" << side << "x";
		}
	}
}

TEST(HqScalers, FlatAreasKeepTheirColour) {
	// White loses the two low bits of red and green: (252, 252, 255) in 32
	// bits, full white in 5-6-5.
	Scaler_palette_bytes p = spread_palette();
	set_colour(p, 9, 255, 255, 255);
	const Scaler_image im = Scaler_image::noise(5, 4, 2, {9});
	// 255 without its two low bits is 252, or 0xFC, and blue keeps 0xFF. In 5-6-5 the fields
	// become 252 >> 3 = 31, 252 >> 2 = 63 and 31, which is 0xFFFF.
	for (const auto& [name, white] : {std::pair{"XRGB8888", 0xFCFCFFu}, std::pair{"RGB565", 0xFFFFu}}) {
		const Scaler_format_case& f = format_named(name);
		prepare_scaler_colours(scaler_colour_state(), f, p);
		for (int side : {2, 3}) {
			Scaler_canvas canvas = canvas_for(side, f, im);
			// The bound of height + 4 ends before the surface does, yet the loop below expects
			// white in each canvas row: the bound must not keep rows from being written.
			run(side, f.kind, im, 0, 0, im.line_width(), im.rows(), im.height() + 4, canvas);
			for (int r = 0; r < canvas.rows(); ++r) {
				for (int c = 0; c < canvas.row_pixels(); ++c) {
					ASSERT_EQ(canvas.pixel(c, r), white) << name << " Hq" << side << "x at " << c << "," << r;
				}
			}
		}
	}
}
} // namespace
