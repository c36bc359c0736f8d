// Scale2X, the scale-and-interpolate family and BilinearPlus on plain memory:
// every slot and target format against the per-pixel reference, the edge
// rules, the rectangle cuts and the line buffers.
#include "classic_scaler_reference.h"
#include "imagewin/bilinear_plus_scaler.h"
#include "imagewin/sai_scaler.h"
#include "imagewin/scale2x_scaler.h"
#include "support/scaler_harness.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
using Classic_reference::Expected;
using Classic_reference::Scaler;

struct Classic {
	const char* name;
	Scaler which;
	bool has_8; // only Scale2X fills the 8-bit slot
};
const Classic classics[] = {
    {"Scale2X", Scaler::scale2x, true},
    {"2xSaI", Scaler::sai_2x, false},
    {"SuperEagle", Scaler::super_eagle, false},
    {"Super2xSaI", Scaler::super_2xsai, false},
    {"BilinearPlus", Scaler::bilinear_plus, false},
};

// The process-wide buffers belong to the window's functions; the kernels
// under test get lines of their own.
Scale2x_lines16 test_lines16;
Scale2x_lines32 test_lines32;
Bilinear_plus_lines test_triples;

void classic_scalers_run(Scaler which, Scaler_dest_kind kind, const Scaler_colour_state& colours,
                         const Scaler_source& s, int x, int y, int w, int h, const Scaler_target& t) {
	switch (which) {
	case Scaler::scale2x:
		if (kind == Scaler_dest_kind::other_depth) {
			scale2x_indices(s, x, y, w, h, t);
		} else if (kind == Scaler_dest_kind::bits32) {
			scale2x_packed(colours, test_lines32, s, x, y, w, h, t);
		} else {
			scale2x_packed(kind, colours, test_lines16, s, x, y, w, h, t);
		}
		break;
	case Scaler::sai_2x:
		sai_scale(Sai_rules::sai_2x, kind, colours, s, x, y, w, h, t);
		break;
	case Scaler::super_eagle:
		sai_scale(Sai_rules::super_eagle, kind, colours, s, x, y, w, h, t);
		break;
	case Scaler::super_2xsai:
		sai_scale(Sai_rules::super_2xsai, kind, colours, s, x, y, w, h, t);
		break;
	case Scaler::bilinear_plus:
		bilinear_plus_scale(kind, colours, test_triples, s, x, y, w, h, t);
		break;
	}
}

struct Rect {
	int x, y, w, h;
};

// One fixture through one scaler into one format: the whole target checked
// against the reference, the padding and margins against stray writes.
void classic_scalers_check(const Classic& scaler, const Scaler_format_case& f, const Scaler_image& image,
                           const Scaler_palette_bytes& palette, Rect rect, const std::string& label) {
	Scaler_colour_state colours;
	prepare_scaler_colours(colours, f, palette);
	Scaler_canvas canvas(scaler_bytes_per_pixel(f.format), 2 * image.line_width(), 2 * image.rows());
	classic_scalers_run(scaler.which, f.kind, colours, image.source(), rect.x, rect.y, rect.w, rect.h, canvas.target());
	Expected expected(canvas.row_pixels(), canvas.rows());
	Classic_reference::scale(scaler.which, {image, palette, f.format, f.kind}, rect.x, rect.y, rect.w, rect.h,
	                         expected);
	const std::string diff = Classic_reference::differences(
	    expected, [&](int c, int r) { return canvas.pixel(c, r); }, [&](int c, int r) { return canvas.initial(c, r); });
	EXPECT_EQ(diff, "") << scaler.name << " into " << f.name << ", " << label;
	EXPECT_TRUE(canvas.canaries_intact()) << scaler.name << " into " << f.name << ", " << label;
	dump_scaler_png(std::string(scaler.name) + "-" + f.name + "-" + label, image, palette, canvas, f.format);
}

struct Fixture {
	const char* name;
	Scaler_image image;
	Scaler_palette_bytes palette;
};

std::vector<Fixture> classic_scalers_fixtures() {
	std::vector<uint8_t> near;
	for (int i = 0; i < 32; ++i) {
		near.push_back(static_cast<uint8_t>(i));
	}
	std::vector<Fixture> list;
	// Few indices: many equal neighbours, so every rule and vote comes up.
	list.push_back({"few", Scaler_image::noise(13, 9, 7, {1, 2, 3}, 24), spread_palette()});
	list.push_back({"pairs", Scaler_image::noise(11, 10, 99, {0, 1, 2, 3, 16, 17}, 22), near_equal_palette()});
	list.push_back({"near", Scaler_image::noise(16, 12, 2024, near, 27), near_equal_palette()});
	list.push_back({"board", Scaler_image::checkerboard(12, 8, 5, 9, 2), spread_palette()});
	list.push_back({"art",
	                Scaler_image::from_art({"11111222", "11122222", "11223333", "12233344", "22333444", "23334444"}),
	                spread_palette()});
	return list;
}

// The show rectangle of the whole picture, the whole surface (its first and
// last columns and rows), an inner one, and one reaching the line's end
// and the guard rows below.
std::vector<std::pair<const char*, Rect>> classic_scalers_rects(const Scaler_image& im) {
	const int L = im.line_width(), W = im.width(), H = im.height();
	return {{"shown", {0, 0, W + 4, H + 4}},
	        {"surface", {-4, -4, L, H + 8}},
	        {"inner", {2, 1, 5, 4}},
	        {"corner", {W - 3, H - 2, L - (W - 3) - 4, 6}}};
}

TEST(ClassicScalers, EverySlotAndFormatMatchesTheReference) {
	for (const Fixture& fx : classic_scalers_fixtures()) {
		for (const auto& [rect_name, rect] : classic_scalers_rects(fx.image)) {
			for (const Classic& scaler : classics) {
				for (const Scaler_format_case& f : scaler_format_catalogue()) {
					if (f.kind == Scaler_dest_kind::other_depth && !scaler.has_8) {
						continue;
					}
					classic_scalers_check(scaler, f, fx.image, fx.palette, rect,
					                      std::string(fx.name) + "-" + rect_name);
				}
			}
		}
	}
}

// Colours of the art alphabet: a few apart for the edge tables.
Scaler_palette_bytes art_palette() {
	Scaler_palette_bytes p = spread_palette();
	const int colours[][3] = {{0, 0, 0}, {200, 100, 50}, {40, 220, 90}, {16, 32, 240}, {255, 255, 0}};
	for (int i = 0; i < 5; ++i) {
		p[static_cast<size_t>(4 * i)] = static_cast<uint8_t>(colours[i][0]);
		p[static_cast<size_t>(4 * i + 1)] = static_cast<uint8_t>(colours[i][1]);
		p[static_cast<size_t>(4 * i + 2)] = static_cast<uint8_t>(colours[i][2]);
	}
	return p;
}

const Scaler_format_case& classic_scalers_format_named(const char* name) {
	for (const auto& f : scaler_format_catalogue()) {
		if (std::string(f.name) == name) {
			return f;
		}
	}
	throw std::invalid_argument(name);
}

// The four outputs of picture pixel (px, py) after scaling the whole picture.
struct Quad {
	uint32_t tl, tr, bl, br;
	bool operator==(const Quad&) const = default;
};
Quad scale_and_read(Scaler which, const char* format, const Scaler_image& im, const Scaler_palette_bytes& palette,
                    int px, int py) {
	const Scaler_format_case& f = classic_scalers_format_named(format);
	Scaler_colour_state colours;
	prepare_scaler_colours(colours, f, palette);
	Scaler_canvas canvas(scaler_bytes_per_pixel(f.format), 2 * im.line_width(), 2 * im.rows());
	classic_scalers_run(which, f.kind, colours, im.source(), 0, 0, im.width(), im.height(), canvas.target());
	const int c = 2 * (px + 4), r = 2 * (py + 4);
	return {canvas.pixel(c, r), canvas.pixel(c + 1, r), canvas.pixel(c, r + 1), canvas.pixel(c + 1, r + 1)};
}

uint32_t rgb(const char* format, const Scaler_palette_bytes& p, int i) {
	const auto c = Classic_reference::colour(p, i);
	return reference_pack(classic_scalers_format_named(format).format, c.r, c.g, c.b);
}

TEST(ClassicScalers, EdgeCasesOfTheRules) {
	const Scaler_palette_bytes p = art_palette();
	// A flat picture stays flat in every slot (BilinearPlus darkens its top
	// left to 14/16: (14 v) >> 4 per component).
	const auto flat = Scaler_image::from_art({"1111", "1111", "1111"});
	for (const Classic& s : classics) {
		const Quad q = scale_and_read(s.which, "XRGB8888", flat, p, 1, 1);
		const uint32_t v = rgb("XRGB8888", p, 1);
		const uint32_t dark = (14 * 200) >> 4 << 16 | (14 * 100) >> 4 << 8 | (14 * 50) >> 4;
		EXPECT_EQ(q, (Quad{s.which == Scaler::bilinear_plus ? dark : v, v, v, v})) << s.name;
	}
	// Scale2X on the centre of a a a / a a b / a b b: a, a over a, b.
	const auto corner = Scaler_image::from_art({"111", "112", "122"});
	EXPECT_EQ(scale_and_read(Scaler::scale2x, "RGB565", corner, p, 1, 1),
	          (Quad{rgb("RGB565", p, 1), rgb("RGB565", p, 1), rgb("RGB565", p, 1), rgb("RGB565", p, 2)}));
	// SuperEagle on a 2 x 2 checkerboard p q / q p whose surrounding pairs all
	// vote 0: p in the top left and bottom right, q in the other two.
	const auto board = Scaler_image::from_art({"abcd", "e12f", "g21h", "ijkl"});
	EXPECT_EQ(scale_and_read(Scaler::super_eagle, "XRGB8888", board, p, 1, 1),
	          (Quad{rgb("XRGB8888", p, 1), rgb("XRGB8888", p, 2), rgb("XRGB8888", p, 2), rgb("XRGB8888", p, 1)}));
	// A blue-high 5-6-5 or 5-5-5 target gets the same decisions with red and
	// blue exchanged in the packing.
	const auto red = Scaler_image::from_art({"11", "11"});
	Scaler_palette_bytes reds = p;
	reds[4] = 255;
	reds[5] = 0;
	reds[6] = 0;
	for (const Classic& s : classics) {
		EXPECT_EQ(scale_and_read(s.which, "RGB565", red, reds, 0, 0).tr, 0xF800u) << s.name;
		EXPECT_EQ(scale_and_read(s.which, "BGR565", red, reds, 0, 0).tr, 0x001Fu) << s.name;
		EXPECT_EQ(scale_and_read(s.which, "XRGB1555", red, reds, 0, 0).tr, 0x7C00u) << s.name;
		EXPECT_EQ(scale_and_read(s.which, "XBGR1555", red, reds, 0, 0).tr, 0x001Fu) << s.name;
	}
}

TEST(ClassicScalers, EqualColoursOfTwoIndices) {
	// Indices 0 and 1 share a colour. Around the centre: B = 0, D = 1, F = H = 3.
	const Scaler_palette_bytes p = near_equal_palette();
	const auto im = Scaler_image::from_art({"404", "143", "434"});
	// Scale2X compares indices in the 8-bit slot (B and D differ: E stays) and
	// packed pixels elsewhere (they are equal: D comes through).
	EXPECT_EQ(scale_and_read(Scaler::scale2x, "INDEX8", im, p, 1, 1).tl, 4u);
	EXPECT_EQ(scale_and_read(Scaler::scale2x, "RGB565", im, p, 1, 1).tl, rgb("RGB565", p, 1));
	// The scale-and-interpolate rules tell the two indices apart, and their
	// mixture is that colour again.
	const auto pair = Scaler_image::from_art({"0101", "1010", "0101", "1010"});
	const uint32_t c = rgb("XRGB8888", p, 0);
	for (Scaler which : {Scaler::sai_2x, Scaler::super_eagle, Scaler::super_2xsai}) {
		EXPECT_EQ(scale_and_read(which, "XRGB8888", pair, p, 1, 1), (Quad{c, c, c, c}));
	}
}

TEST(ClassicScalers, SeamsOfTheRectangleRules) {
	// 2xSaI reads outside its rectangle, so two halves draw what one whole
	// does; Super2xSaI and SuperEagle take the rectangle's first row as
	// having nothing above, so the seam can differ. (In the art, SuperEagle's
	// pixel over the seam mixes 3:1 only when its upper right neighbour is
	// taken from its own row.)
	const auto noise = Scaler_image::noise(12, 12, 5, {1, 2, 3});
	const auto art = Scaler_image::from_art({"5555", "5555", "5125", "4235"});
	const auto f = classic_scalers_format_named("XRGB8888");
	const Scaler_palette_bytes p = spread_palette();
	for (Scaler which : {Scaler::sai_2x, Scaler::super_eagle, Scaler::super_2xsai}) {
		int differ = 0;
		for (const Scaler_image* im : {&noise, &art}) {
			Scaler_colour_state colours;
			prepare_scaler_colours(colours, f, p);
			Scaler_canvas whole(4, 2 * im->line_width(), 2 * im->rows());
			Scaler_canvas halves(4, 2 * im->line_width(), 2 * im->rows());
			const int W = im->width(), H = im->height();
			classic_scalers_run(which, f.kind, colours, im->source(), 0, 0, W, H, whole.target());
			classic_scalers_run(which, f.kind, colours, im->source(), 0, 0, W, H / 2, halves.target());
			classic_scalers_run(which, f.kind, colours, im->source(), 0, H / 2, W, H - H / 2, halves.target());
			for (int r = 0; r < halves.rows(); ++r) {
				for (int c = 0; c < halves.row_pixels(); ++c) {
					differ += whole.pixel(c, r) != halves.pixel(c, r);
				}
			}
		}
		if (which == Scaler::sai_2x) {
			EXPECT_EQ(differ, 0);
		} else {
			EXPECT_GT(differ, 0) << static_cast<int>(which);
		}
	}
}

TEST(ClassicScalers, BilinearPlusRedrawsARingAroundTheRectangle) {
	const auto im = Scaler_image::noise(12, 10, 3, {1, 2, 3, 4});
	const auto f = classic_scalers_format_named("XRGB8888");
	Scaler_colour_state colours;
	prepare_scaler_colours(colours, f, art_palette());
	struct Case {
		Rect rect;
		int c0, c1, r0, r1; // picture columns and rows redrawn
	} cases[] = {
	    {{3, 2, 4, 3}, 2, 8, 1, 6},       // one pixel more on every side
	    {{0, 0, 2, 2}, 0, 3, 0, 3},       // the ring stops at column and row 0
	    {{9, 7, 3, 3}, 8, 12, 6, 10},     // and at the picture's far edges
	    {{-4, -4, 20, 18}, 0, 12, 0, 10}, // guard pixels are never block centres
	};
	for (const Case& k : cases) {
		Scaler_canvas canvas(4, 2 * im.line_width(), 2 * im.rows());
		classic_scalers_run(Scaler::bilinear_plus, f.kind, colours, im.source(), k.rect.x, k.rect.y, k.rect.w, k.rect.h,
		                    canvas.target());
		for (int r = 0; r < im.rows(); ++r) {
			for (int c = 0; c < im.line_width(); ++c) {
				const bool inside = c - 4 >= k.c0 && c - 4 < k.c1 && r - 4 >= k.r0 && r - 4 < k.r1;
				EXPECT_EQ(!canvas.untouched(2 * c, 2 * r), inside) << c << "," << r << " of " << k.rect.x;
			}
		}
	}
}

TEST(ClassicScalers, RectanglesBeyondEitherSurfaceAreCut) {
	// Callers' rectangles that reach past the source or a short target write
	// nothing outside either; the part inside is still drawn.
	const auto im = Scaler_image::noise(10, 8, 11, {1, 2, 3, 4});
	const Scaler_palette_bytes p = spread_palette();
	const Rect wild[] = {{-40, -40, 1000, 1000}, {-4, -4, 1 << 30, 1 << 30},
	                     {5, 3, 0x7FFFFFF0, 2},  {1 << 30, 0, 10, 10},
	                     {-7, 2, 6, 3},          {2, 2, -5, 4}};
	for (const Classic& s : classics) {
		for (const auto* name : {"RGB565", "XRGB8888", "INDEX8"}) {
			const auto& f = classic_scalers_format_named(name);
			if (f.kind == Scaler_dest_kind::other_depth && !s.has_8) {
				continue;
			}
			Scaler_colour_state colours;
			prepare_scaler_colours(colours, f, p);
			for (const Rect& r : wild) {
				// A target one block short of the surface, across and down.
				Scaler_canvas canvas(scaler_bytes_per_pixel(f.format), 2 * im.line_width() - 3, 2 * im.rows() - 5);
				classic_scalers_run(s.which, f.kind, colours, im.source(), r.x, r.y, r.w, r.h, canvas.target());
				EXPECT_TRUE(canvas.canaries_intact()) << s.name << " " << name << " " << r.x << "," << r.y;
			}
			// The whole surface into the short target: what fits is the reference.
			Scaler_canvas canvas(scaler_bytes_per_pixel(f.format), 2 * im.line_width() - 3, 2 * im.rows() - 5);
			classic_scalers_run(s.which, f.kind, colours, im.source(), -4, -4, 500, 500, canvas.target());
			EXPECT_TRUE(canvas.canaries_intact());
			Expected full(2 * im.line_width(), 2 * im.rows());
			// The blocks that fit: L - 2 source columns across, H + 5 rows down.
			const int cut_w = im.line_width() - 2;
			const int cut_h = im.rows() - 3;
			Classic_reference::scale(s.which, {im, p, f.format, f.kind}, -4, -4, cut_w, cut_h, full);
			int wrong = 0;
			for (int r = 0; r < canvas.rows(); ++r) {
				for (int c = 0; c < canvas.row_pixels(); ++c) {
					if (full.at(c, r) >= 0 && canvas.pixel(c, r) != static_cast<uint32_t>(full.at(c, r))) {
						++wrong;
					}
				}
			}
			EXPECT_EQ(wrong, 0) << s.name << " " << name;
		}
	}
}

TEST(ClassicScalers, LineBuffersGrowWithTheLineWidth) {
	const Scaler_palette_bytes p = spread_palette();
	const auto& f = classic_scalers_format_named("XRGB8888");
	Scaler_colour_state colours;
	prepare_scaler_colours(colours, f, p);
	Scale2x_lines32 lines;
	Bilinear_plus_lines triples;
	for (int line : {20, 31, 25, 32}) {
		const auto im = Scaler_image::noise(8, 6, 1, {1, 2}, line);
		Scaler_canvas canvas(4, 2 * line, 2 * im.rows());
		scale2x_packed(colours, lines, im.source(), 0, 0, 12, 10, canvas.target());
		bilinear_plus_scale(f.kind, colours, triples, im.source(), 0, 0, 8, 6, canvas.target());
	}
	// Scale2X grows when a line is longer than any before; BilinearPlus also
	// when it is as long as its capacity.
	EXPECT_EQ(lines.capacity, 32);
	EXPECT_EQ(triples.capacity, 33);
	// A call that cannot draw leaves the lines alone.
	Scale2x_lines32 untouched;
	const auto im = Scaler_image::noise(8, 6, 1, {1, 2}, 40);
	Scaler_canvas canvas(4, 80, 28);
	scale2x_packed(colours, untouched, im.source(), 0, 0, 0, 5, canvas.target());
	EXPECT_EQ(untouched.capacity, 0);
}

TEST(ScalerPackers, FieldsTakeTheTopBitsOfEachComponent) {
	struct Case {
		SDL_PixelFormat format;
		int r, g, b;
		uint32_t want;
	} cases[] = {
	    {SDL_PIXELFORMAT_XRGB2101010, 255, 0, 0, 0x3FC00000u}, // 8 bits into the top of a 10-bit field
	    {SDL_PIXELFORMAT_XRGB2101010, 1, 128, 255, 0x00400000u | 0x200u << 10 | 0x3FCu},
	    {SDL_PIXELFORMAT_ARGB4444, 0xAB, 0xCD, 0xEF, 0x0ACEu},
	    {SDL_PIXELFORMAT_RGBA4444, 0xAB, 0xCD, 0xEF, 0xACE0u},
	    {SDL_PIXELFORMAT_ABGR8888, 1, 2, 3, 0x030201u},
	    {SDL_PIXELFORMAT_ARGB1555, 255, 255, 255, 0x7FFFu}, // no alpha bit
	};
	for (const Case& c : cases) {
		const Pack_32 pack(scaler_format(c.format));
		EXPECT_EQ(pack(c.r, c.g, c.b), c.want) << SDL_GetPixelFormatName(c.format);
		EXPECT_EQ(pack(Scaler_colour::triple(c.r, c.g, c.b)), c.want) << SDL_GetPixelFormatName(c.format);
		EXPECT_EQ(reference_pack(c.format, c.r, c.g, c.b), c.want) << SDL_GetPixelFormatName(c.format);
	}
	// A channel the format does not have gets nothing.
	Scaler_dest_format no_green = scaler_format(SDL_PIXELFORMAT_XRGB8888);
	no_green.Gbits = 0;
	no_green.Gmask = 0;
	EXPECT_EQ(Pack_32(no_green)(0x12, 0xFF, 0x34), 0x120034u);
	// The 5-6-5 and 5-5-5 packers put c0 in the top field.
	EXPECT_EQ(Pack_565{}(0xFF, 0, 0), 0xF800u);
	EXPECT_EQ(Pack_555{}(0, 0, 0xFF), 0x001Fu);
}

TEST(ScalerPackers, MixturesRoundDownPerComponent) {
	using namespace Scaler_colour;
	const Scaler_triple a = triple(255, 0, 7), b = triple(0, 255, 8), c = triple(1, 1, 1), d = triple(254, 3, 0);
	auto parts = [](Scaler_triple t) { return std::vector<uint32_t>{lane(t, 0), lane(t, 1), lane(t, 2)}; };
	EXPECT_EQ(parts(mix2(a, b)), (std::vector<uint32_t>{127, 127, 7}));
	EXPECT_EQ(parts(mix4(a, b, c, d)), (std::vector<uint32_t>{127, 64, 4}));
	EXPECT_EQ(parts(mix31(a, b)), (std::vector<uint32_t>{191, 63, 7}));
	EXPECT_EQ(parts(mix611(a, b, c)), (std::vector<uint32_t>{191, 32, 6}));
	EXPECT_EQ(parts(mix611(triple(255, 255, 255), triple(255, 255, 255), triple(255, 255, 255))),
	          (std::vector<uint32_t>{255, 255, 255}));
}
} // namespace
