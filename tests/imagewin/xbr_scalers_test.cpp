// The xBR kernels on plain memory: the published images of each factor, the
// measures and mixtures, every kernel and kind against the per-pixel
// reference with its edges, split rectangles and the untouched rest, and
// the row buffers as they grow.
#include "imagewin/xbr_scaler.h"
#include "support/scaler_harness.h"
#include "xbr_reference.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {
// Palette entries take four bytes each, red, green and blue, then a fourth set to 255, so entry 3
// starts at byte 12. Levels must lie in 0..255, as the casts would wrap others.
void set_colour(Scaler_palette_bytes& p, int i, int r, int g, int b) {
	p[static_cast<size_t>(4 * i)] = static_cast<uint8_t>(r);
	p[static_cast<size_t>(4 * i + 1)] = static_cast<uint8_t>(g);
	p[static_cast<size_t>(4 * i + 2)] = static_cast<uint8_t>(b);
	p[static_cast<size_t>(4 * i + 3)] = 255;
}

// Looks a format up by its catalogue name. An unknown name throws, so a misspelt one stops the
// test instead of running it on some other format.
const Scaler_format_case& format_named(const char* name) {
	for (const auto& f : scaler_format_catalogue()) {
		if (std::string(f.name) == name) {
			return f;
		}
	}
	throw std::invalid_argument(name);
}

// Calls the kernel for factor `f` and `kind` on raw source memory. Source and pitch are passed on
// as given, which lets the bad-argument test hand over a null pointer or a negative pitch. `f`
// must be 2, 3 or 4, since f - 2 indexes the kernel tables unchecked.
void run(int f, Scaler_dest_kind kind, const uint8_t* src, int x, int y, int w, int h, int pitch, int limit,
         Scaler_canvas& canvas) {
	const Scaler_target t = canvas.target();
	// The kernels take the destination line length in pixels, not bytes: a 16-bit canvas with a
	// pitch of 200 bytes gives 100.
	const int dl = canvas.pitch() / canvas.bytes_per_pixel();
	// Two typed views of the same canvas memory. The switch below uses the one whose width fits
	// the kind.
	auto* d16 = reinterpret_cast<uint16_t*>(t.pixels);
	auto* d32 = reinterpret_cast<uint32_t*>(t.pixels);
	// Rows go by factor, columns by 565, 555 and other 16-bit layouts, so [f - 2][1] is the 555
	// kernel. The order must agree with the column numbers in the switch.
	const Xbr_kernel16 k16[3][3] = {{xbr_scale_2x<Scaler_dest_kind::rgb565>, xbr_scale_2x<Scaler_dest_kind::rgb555>,
	                                 xbr_scale_2x<Scaler_dest_kind::other16>},
	                                {xbr_scale_3x_565, xbr_scale_3x_555, xbr_scale_3x_16},
	                                {xbr_scale_4x_565, xbr_scale_4x_555, xbr_scale_4x_16}};
	const Xbr_kernel32 k32[3] = {xbr_scale_2x<Scaler_dest_kind::bits32>, xbr_scale_3x_32, xbr_scale_4x_32};
	switch (kind) {
	case Scaler_dest_kind::rgb565:
		k16[f - 2][0](src, x, y, w, h, pitch, limit, d16, dl);
		break;
	case Scaler_dest_kind::rgb555:
		k16[f - 2][1](src, x, y, w, h, pitch, limit, d16, dl);
		break;
	case Scaler_dest_kind::other16:
		k16[f - 2][2](src, x, y, w, h, pitch, limit, d16, dl);
		break;
	case Scaler_dest_kind::bits32:
		k32[f - 2](src, x, y, w, h, pitch, limit, d32, dl);
		break;
	// No kernel serves this kind, so the canvas stays as it was made.
	case Scaler_dest_kind::other_depth:
		break;
	}
}

// The usual form for a whole test image, where the pitch is the image's own line width.
void run(int f, Scaler_dest_kind kind, const Scaler_image& im, int x, int y, int w, int h, int limit,
         Scaler_canvas& canvas) {
	run(f, kind, im.source().pixels, x, y, w, h, im.line_width(), limit, canvas);
}

// Sized by the full line and all rows, not by the picture's width and height, so surface pixel (c,
// r) has its block at (f * c, f * r) with no offset for the guard band.
Scaler_canvas canvas_for(int f, int bpp, const Scaler_image& im) {
	return Scaler_canvas(bpp, f * im.line_width(), f * im.rows());
}

// Black (index 1) where `black` holds of the picture's column and line,
// white (index 0) elsewhere.
Scaler_image black_where(int size, const std::function<bool(int, int)>& black) {
	Scaler_image im(size, size);
	for (int l = 0; l < size; ++l) {
		for (int c = 0; c < size; ++c) {
			im.picture(c, l) = black(c, l) ? 1 : 0;
		}
	}
	// The rule looks two pixels out from the drawn one, so pixels at the picture's edge read the
	// band, and its contents count in the result.
	im.fill_guard_band();
	return im;
}

// The indices must agree with black_where, which paints 0 for white and 1 for black.
Scaler_palette_bytes black_and_white() {
	Scaler_palette_bytes p = spread_palette();
	set_colour(p, 0, 255, 255, 255);
	set_colour(p, 1, 0, 0, 0);
	return p;
}

TEST(XbrScalers, ThePublishedImages) {
	// A lone dot passes none of the tests for an edge, so each corner takes the weak mixture
	// towards white: 21/100 of 255 gives 53 at 2x, 45/100 gives 114 at 3x, and 68/100 and 9/100
	// give 173 and 22 at 4x. Fractions are cut off.
	const auto dot = [](int c, int l) { return c == 8 && l == 8; };
	// `column` and `line` count within the picture, without the band. The edge cases follow from
	// the mixtures: half of 255 is 127, a quarter 63, three quarters 191, an eighth 31 and seven
	// eighths 223.
	const struct Case {
		const char* name;
		int factor;
		std::function<bool(int, int)> black;
		int column, line;
		std::vector<std::pair<int, int>> grey; // block pixel, grey level; the rest keep the pixel's own
	} cases[] = {
	    {"dot", 2, dot, 8, 8, {{0, 53}, {1, 53}, {2, 53}, {3, 53}}},
	    {"45 degrees, white side", 2, [](int c, int l) { return c + l >= 16; }, 8, 7, {{3, 127}}},
	    {"45 degrees, black side", 2, [](int c, int l) { return c + l >= 16; }, 8, 8, {{0, 127}}},
	    {"slope one half, white side", 2, [](int c, int l) { return c + 2 * l >= 24; }, 9, 7, {{3, 63}, {2, 191}}},
	    {"slope one half, black side", 2, [](int c, int l) { return c + 2 * l >= 24; }, 10, 7, {{0, 191}, {1, 63}}},
	    {"slope two", 2, [](int c, int l) { return 2 * c + l >= 24; }, 7, 9, {{3, 63}, {1, 191}}},
	    {"dot", 3, dot, 8, 8, {{0, 114}, {2, 114}, {6, 114}, {8, 114}}},
	    {"45 degrees, white side", 3, [](int c, int l) { return c + l >= 6; }, 3, 2, {{8, 31}, {5, 223}, {7, 223}}},
	    {"45 degrees, black side", 3, [](int c, int l) { return c + l >= 6; }, 3, 3, {{0, 223}, {1, 31}, {3, 31}}},
	    {"slope one half",
	     3,
	     [](int c, int l) { return c + 2 * l >= 12; },
	     5,
	     3,
	     {{8, 0}, {7, 63}, {5, 191}, {6, 191}}},
	    {"dot",
	     4,
	     dot,
	     8,
	     8,
	     {{0, 173},
	      {3, 173},
	      {12, 173},
	      {15, 173},
	      {1, 22},
	      {2, 22},
	      {4, 22},
	      {7, 22},
	      {8, 22},
	      {11, 22},
	      {13, 22},
	      {14, 22}}},
	    {"45 degrees, white side", 4, [](int c, int l) { return c + l >= 6; }, 3, 2, {{15, 0}, {11, 127}, {14, 127}}},
	    {"45 degrees, black side", 4, [](int c, int l) { return c + l >= 6; }, 3, 3, {{0, 255}, {1, 127}, {4, 127}}},
	    {"slope one half, white side",
	     4,
	     [](int c, int l) { return c + 2 * l >= 12; },
	     5,
	     3,
	     {{14, 0}, {15, 0}, {11, 63}, {13, 63}, {10, 191}, {12, 191}}},
	    {"slope one half, black side",
	     4,
	     [](int c, int l) { return c + 2 * l >= 12; },
	     6,
	     3,
	     {{0, 255}, {1, 255}, {2, 191}, {4, 191}, {3, 63}, {5, 63}}},
	    {"slope two",
	     4,
	     [](int c, int l) { return 2 * c + l >= 12; },
	     3,
	     5,
	     {{11, 0}, {15, 0}, {7, 63}, {14, 63}, {3, 191}, {10, 191}}},
	    // Black at C, F, G and H of a white E: both steepnesses at once.
	    {"both",
	     4,
	     [](int c, int l) {
		     // F equals G and H equals C, so both distances are 0, and 0 >= 2.2 * 0 holds for each
		     // steepness. Only this combination mixes block pixel 10 by a third: 2 * 255 / 3 =
		     // 170.
		     return (c == 5 && l == 3) || (c == 5 && l == 4) || (c == 3 && l == 5) || (c == 4 && l == 5);
	     },
	     4,
	     4,
	     {{11, 0}, {14, 0}, {15, 0}, {7, 63}, {13, 63}, {3, 191}, {12, 191}, {10, 170}}},
	};
	const Scaler_palette_bytes palette = black_and_white();
	const Scaler_format_case& f = format_named("XRGB8888");
	// The kernels are given neither palette nor format. They depend on this shared state, so it
	// has to be prepared before run().
	prepare_scaler_colours(scaler_colour_state(), f, palette);
	for (const Case& k : cases) {
		const Scaler_image im = black_where(18, k.black);
		Scaler_canvas canvas = canvas_for(k.factor, 4, im);
		// The 18 by 18 picture starts at (4, 4) inside the band, so its first row below is 4 + 18
		// = 22, the limit.
		run(k.factor, Scaler_dest_kind::bits32, im, 4, 4, 18, 18, 22, canvas);
		const uint32_t own = k.black(k.column, k.line) ? 0u : 255u;
		for (int p = 0; p < k.factor * k.factor; ++p) {
			uint32_t level = own;
			for (const auto& [pixel, grey] : k.grey) {
				if (pixel == p) {
					level = static_cast<uint32_t>(grey);
				}
			}
			// Block pixels count along the rows of the block. For the dot at (8, 8) and factor 2,
			// pixel 3 lies at x = 2 * 12 + 1 = 25 and y = 25.
			const int x = k.factor * (k.column + 4) + p % k.factor, y = k.factor * (k.line + 4) + p / k.factor;
			// The multiplication repeats the level in all three channels: 53, or 0x35, becomes
			// 0x353535.
			EXPECT_EQ(canvas.pixel(x, y), level * 0x010101u) << k.factor << "xBR, " << k.name << ", block pixel " << p;
		}
		// White far from the edge stays white.
		EXPECT_EQ(canvas.pixel(k.factor * 5, k.factor * 4 + 1), k.black(1, 0) ? 0u : 0xFFFFFFu) << k.name;
	}
}

TEST(XbrScalers, MeasuresAndMixtures) {
	Scaler_palette_bytes p = spread_palette();
	// Index 0 and its neighbours by 6/8/4 levels (alike) and 7, 9 or 5 (not).
	set_colour(p, 0, 100, 100, 100);
	const struct {
		int r, g, b;
		bool alike;
	} cases[] = {{106, 108, 104, true},  {94, 92, 96, true},     {107, 100, 100, false},
	             {100, 109, 100, false}, {100, 100, 105, false}, {93, 100, 100, false}};
	// Case i goes to index i + 1, leaving index 0 as the colour each is measured against.
	for (size_t i = 0; i < std::size(cases); ++i) {
		set_colour(p, static_cast<int>(i) + 1, cases[i].r, cases[i].g, cases[i].b);
	}
	prepare_scaler_colours(scaler_colour_state(), format_named("XRGB8888"), p);
	const uint8_t indices[7] = {0, 1, 2, 3, 4, 5, 6};
	Xbr_pixel rec[7];
	xbr_convert_row(indices, rec, 7);
	EXPECT_EQ(rec[1].red, 106);
	// A record holds each channel also multiplied by its weight in the distance: 3 * 106 = 318, 4
	// * 108 = 432, 2 * 104 = 208.
	EXPECT_EQ(rec[1].red3, 318);
	EXPECT_EQ(rec[1].green4, 432);
	EXPECT_EQ(rec[1].blue2, 208);
	for (size_t i = 0; i < std::size(cases); ++i) {
		// The four variants must agree with one another, and likeness must not depend on the order
		// of the two pixels.
		for (auto alike : {xbr_pixels_alike_1, xbr_pixels_alike_2, xbr_pixels_alike_3, xbr_pixels_alike_4}) {
			EXPECT_EQ(alike(rec[0], rec[i + 1]), cases[i].alike) << i;
			EXPECT_EQ(alike(rec[i + 1], rec[0]), cases[i].alike) << i;
		}
	}
	// 3, 4 and 2 times the plain differences.
	EXPECT_EQ(xbr_weighted_distance(rec[0], rec[1]), 3 * 6 + 4 * 8 + 2 * 4);
	EXPECT_EQ(xbr_distance(1, 2, 3, 4, 0, 3), 5);
	Xbr_colour a{0, 0, 0};
	// The last three fields must fit the first three: 3 * 255, 4 * 255 and 2 * 255.
	const Xbr_pixel white{255, 255, 255, 765, 1020, 510};
	xbr_blend_3_4(a, white);
	EXPECT_EQ(a.red, 191u);
	EXPECT_EQ(a.blue, 191u);
	// Green starts above zero to show that the old colour keeps three parts: (3 * 10 + 255) / 4 =
	// 71, cut off from 71.25.
	Xbr_colour b{0, 10, 0};
	xbr_blend_1_4(b, white);
	EXPECT_EQ(b.red, 63u);
	EXPECT_EQ(b.green, 71u);
}

TEST(XbrScalers, RatiosAtTheirBoundaries) {
	// 2.2 x 5 rounds to 11 exactly in double precision, 2.2 x 25 lies above 55.
	const struct {
		int a, b;
		bool at_least;
	} steep[] = {{11, 5, true}, {55, 25, false}, {56, 25, true}, {0, 0, true}, {10, 5, false}, {22, 10, true}};
	for (const auto& k : steep) {
		EXPECT_EQ(xbr_at_least_2_2(k.a, k.b), k.at_least) << k.a << " against " << k.b;
	}
	// This comparison is strict, unlike the one above: 18 is exactly 3.6 * 5 and does not count,
	// and neither does 0 against 0.
	const struct {
		int i, e;
		bool beyond;
	} clear[] = {{18, 5, false}, {19, 5, true}, {36, 10, false}, {37, 10, true}, {1, 0, true}, {0, 0, false}};
	for (const auto& k : clear) {
		EXPECT_EQ(xbr_beyond_3_6(k.i, k.e), k.beyond) << k.i << " against " << k.e;
	}
}

void set_some_colours(Scaler_palette_bytes& p) {
	// Near colours around the likeness limits, and far ones.
	std::mt19937 random(31);
	// Red spreads over 14 levels, green over 18 and blue over 10, a little more than twice the
	// likeness limits of 6, 8 and 4, so pairs fall on both sides of them.
	for (int i = 0; i < 24; ++i) {
		set_colour(p, i, 120 + static_cast<int>(random() % 15), 120 + static_cast<int>(random() % 19),
		           120 + static_cast<int>(random() % 11));
	}
	set_colour(p, 24, 0, 0, 0);
	set_colour(p, 25, 255, 255, 255);
	set_colour(p, 26, 250, 20, 10);
	set_colour(p, 27, 10, 40, 250);
}

struct Fixture {
	std::string name;
	Scaler_image image;
};

// The index lists rely on set_some_colours: 0 to 23 are the near colours, 24 to 27 the far ones.
// Change both together.
std::vector<Fixture> fixtures() {
	std::vector<uint8_t> near, all;
	for (int i = 0; i < 28; ++i) {
		if (i < 24) {
			near.push_back(static_cast<uint8_t>(i));
		}
		all.push_back(static_cast<uint8_t>(i));
	}
	std::vector<Fixture> list;
	list.push_back({"near", Scaler_image::noise(19, 13, 8, near, 31)});
	// The split-rectangle test takes this entry by its position, so keep it second.
	list.push_back({"mixed", Scaler_image::noise(15, 11, 9, all)});
	list.push_back({"few", Scaler_image::noise(14, 12, 10, {24, 25, 26})});
	list.push_back({"art", Scaler_image::from_art({"oooooooo", "oooppppp", "oopppqqq", "opppqqqq", "ppqqqqqq"})});
	// A single pixel, whose whole neighbourhood is guard band.
	list.push_back({"one", Scaler_image::noise(1, 1, 11, {25})});
	return list;
}

struct Rect {
	const char* name;
	int x, y, w, h; // surface coordinates
	// A row drawn at or past the limit takes itself as its lower neighbours. With limit 3, row 2
	// reads no further down than row 2, and row 5 reads row 5 for both lines below.
	int limit;
};

// The rectangles press on the edges: "surface" clamps at every side and draws four rows past the
// limit, "low limit" starts at column 1, where the neighbour two to the left clamps from -1 to 0,
// and the last two are empty and must draw nothing.
std::vector<Rect> rects(const Scaler_image& im) {
	const int L = im.line_width(), W = im.width(), H = im.height();
	return {{"surface", 0, 0, L, H + 8, H + 4}, {"shown", 4, 4, W + 4, H + 4, H + 4}, {"inner", 5, 6, 3, 2, H + 4},
	        {"pixel", 4, 4, 1, 1, H + 4},       {"low limit", 1, 0, L - 1, 6, 3},     {"no rows", 4, 4, 5, 0, H + 4},
	        {"no columns", 4, 4, 0, 3, H + 4}};
}

// Draws the same rectangle with the kernel and with the reference, and returns a description of
// the differences, empty when there are none.
std::string check(int f, const Scaler_format_case& format, const Scaler_image& im, const Scaler_palette_bytes& p,
                  const Rect& r) {
	// The state is shared by all kernels and still holds the last format used, so each check
	// prepares it anew.
	prepare_scaler_colours(scaler_colour_state(), format, p);
	Scaler_canvas canvas = canvas_for(f, scaler_bytes_per_pixel(format.format), im);
	run(f, format.kind, im, r.x, r.y, r.w, r.h, r.limit, canvas);
	Hq_reference::Expected expected(canvas.row_pixels(), canvas.rows());
	// The reference gets the palette and format directly, not the prepared state, so an error in
	// that state shows up as a difference too.
	Xbr_reference::scale(f, {im, p, format.format}, r.x, r.y, r.w, r.h, r.limit, expected);
	return Hq_reference::canvas_differences(expected, canvas);
}

TEST(XbrScalers, EveryKernelAndKindMatchesTheReference) {
	Scaler_palette_bytes p = spread_palette();
	set_some_colours(p);
	for (const Fixture& fx : fixtures()) {
		for (const Rect& r : rects(fx.image)) {
			for (const Scaler_format_case& f : scaler_format_catalogue()) {
				if (f.kind == Scaler_dest_kind::other_depth) {
					// run() draws nothing for this kind while the reference would, so comparing
					// them has no meaning.
					continue;
				}
				for (int factor : {2, 3, 4}) {
					EXPECT_EQ(check(factor, f, fx.image, p, r), "")
					    << factor << "xBR into " << f.name << ", " << fx.name << ", " << r.name;
				}
			}
		}
	}
}

TEST(XbrScalers, ARectangleInPartsWritesWhatTheWholeWrites) {
	Scaler_palette_bytes p = spread_palette();
	set_some_colours(p);
	const Scaler_image im = fixtures()[1].image;
	for (const char* name : {"BGR565", "XRGB1555", "ARGB4444", "XRGB8888"}) {
		const Scaler_format_case& f = format_named(name);
		prepare_scaler_colours(scaler_colour_state(), f, p);
		const int bpp = scaler_bytes_per_pixel(f.format);
		for (int factor : {2, 3, 4}) {
			Scaler_canvas whole = canvas_for(factor, bpp, im), parts = canvas_for(factor, bpp, im);
			// All parts share the limit of the whole. Ending it at a part's last row would change
			// the neighbours read below the seam.
			const int limit = im.height() + 4;
			run(factor, f.kind, im, 4, 4, 19, 15, limit, whole);
			// The parts tile the whole without overlap: 7 + 12 = 19 columns, and on the right 6 +
			// 9 = 15 rows. Pixels at a seam must still read their neighbours from beyond their own
			// part.
			run(factor, f.kind, im, 4, 4, 7, 15, limit, parts);
			run(factor, f.kind, im, 11, 4, 12, 6, limit, parts);
			run(factor, f.kind, im, 11, 10, 12, 9, limit, parts);
			// Counted rather than checked one by one, so a broken kernel gives one failure per
			// factor and format.
			int wrong = 0;
			for (int r = 0; r < whole.rows(); ++r) {
				for (int c = 0; c < whole.row_pixels(); ++c) {
					wrong += whole.pixel(c, r) != parts.pixel(c, r);
				}
			}
			EXPECT_EQ(wrong, 0) << factor << "xBR into " << name;
		}
	}
}

TEST(XbrScalers, RowBuffersGrowWithTheLineAndNeverShrink) {
	Scaler_palette_bytes p = spread_palette();
	set_some_colours(p);
	const Scaler_format_case& f = format_named("RGB565");
	prepare_scaler_colours(scaler_colour_state(), f, p);
	// The last argument is the line width, here 40 and below 2000. The buffers follow this width,
	// not the picture's 10 or 60 columns.
	const Scaler_image narrow = Scaler_image::noise(10, 6, 3, {0, 1, 24, 25}, 40);
	const Scaler_image wide = Scaler_image::noise(60, 6, 4, {0, 1, 24, 25}, 2000);
	for (int factor : {2, 3, 4}) {
		Scaler_canvas c1 = canvas_for(factor, 2, narrow);
		run(factor, Scaler_dest_kind::rgb565, narrow, 0, 0, 18, 14, 10, c1);
		const Xbr_buffers_view before = xbr_buffers(factor, Scaler_dest_kind::rgb565);
		// At least 40, not exactly: the buffers outlive a run, so an earlier one with a longer
		// line may have left them larger.
		ASSERT_GE(before.capacity, 40);
		Scaler_canvas c2 = canvas_for(factor, 2, wide);
		run(factor, Scaler_dest_kind::rgb565, wide, 2, 3, 66, 8, 10, c2);
		const Xbr_buffers_view grown = xbr_buffers(factor, Scaler_dest_kind::rgb565);
		EXPECT_EQ(grown.capacity, 2000);
		for (int k = 0; k < 5; ++k) {
			EXPECT_NE(grown.data[k], nullptr);
			// Buffers already at 2000, as when the test is repeated in one process, have no reason
			// to move, so new addresses are expected only after real growth.
			if (before.capacity < 2000) {
				EXPECT_NE(grown.data[k], before.data[k]) << "row buffer " << k << " was not replaced";
			}
		}
		// A narrower line keeps them, and still scales right.
		EXPECT_EQ(check(factor, f, narrow, p, {"narrow again", 0, 0, 40, 14, 10}), "") << factor;
		const Xbr_buffers_view kept = xbr_buffers(factor, Scaler_dest_kind::rgb565);
		EXPECT_EQ(kept.capacity, 2000);
		// Equal addresses show that the shorter line led to no new allocation.
		for (int k = 0; k < 5; ++k) {
			EXPECT_EQ(kept.data[k], grown.data[k]) << k;
		}
		// Each kernel has its own: the 32-bit one of this factor is untouched by these.
		EXPECT_NE(xbr_buffers(factor, Scaler_dest_kind::other16).data[0], grown.data[0]);
	}
}

TEST(XbrScalers, BadArgumentsDrawNothing) {
	const Scaler_image im = Scaler_image::noise(8, 6, 5, {0, 1, 24});
	Scaler_palette_bytes p = spread_palette();
	set_some_colours(p);
	prepare_scaler_colours(scaler_colour_state(), format_named("XRGB8888"), p);
	const uint8_t* src = im.source().pixels;
	const int L = im.line_width();
	// Each case spoils one argument and leaves the others usable, so every check in a kernel is
	// tried alone. Zero width and height are valid and belong to rects().
	const struct {
		const uint8_t* src;
		int w, h, pitch, limit;
	} cases[] = {{nullptr, 4, 4, L, 10}, {src, 4, 4, 0, 10},  {src, 4, 4, -L, 10},
	             {src, 4, 4, L, 0},      {src, -1, 4, L, 10}, {src, 4, -3, L, 10}};
	for (int factor : {2, 3, 4}) {
		for (const auto& k : cases) {
			Scaler_canvas canvas = canvas_for(factor, 4, im);
			run(factor, Scaler_dest_kind::bits32, k.src, 4, 4, k.w, k.h, k.pitch, k.limit, canvas);
			for (int r = 0; r < canvas.rows(); ++r) {
				for (int c = 0; c < canvas.row_pixels(); ++c) {
					// ASSERT ends the test at the first pixel written, where EXPECT could report
					// thousands.
					ASSERT_TRUE(canvas.untouched(c, r)) << factor << "xBR";
				}
			}
		}
	}
}
} // namespace
