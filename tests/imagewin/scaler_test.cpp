/*
 * Checks the software scalers and the registry that names them. indexed() builds sources whose
 * pixel value gives away its position and whose palette gives away the index, so a target pixel
 * can be traced back to its source. The point and bilinear scalers are driven through one scale
 * call on two surfaces, which returns false for formats or rectangles it cannot serve.
 * interlace_scale works on raw memory instead, with a 4-pixel band around the source.
 */
#include "imagewin/arb_scaler.h"
#include "imagewin/interlace_scaler.h"
#include "imagewin/point_scaler.h"
#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_registry.h"
#include "shapes/message_table.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {
struct Surface_deleter {
	void operator()(SDL_Surface* s) const { SDL_DestroySurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, Surface_deleter>;

Surface make(int w, int h, SDL_PixelFormat format) {
	Surface s(SDL_CreateSurface(w, h, format));
	EXPECT_TRUE(s) << SDL_GetError();
	return s;
}

// An 8-bit surface whose pixel (x, y) is x + 16 y, with palette entry i = (i, 2i, 3i).
Surface indexed(int w, int h) {
	Surface s = make(w, h, SDL_PIXELFORMAT_INDEX8);
	SDL_Palette* p = SDL_CreateSurfacePalette(s.get());
	std::vector<SDL_Color> colours(256);
	for (int i = 0; i < 256; ++i) {
		// The casts keep the low 8 bits, so green wraps from entry 128 and blue from entry 86.
		colours[static_cast<size_t>(i)] = {static_cast<Uint8>(i), static_cast<Uint8>(2 * i), static_cast<Uint8>(3 * i),
		                                   255};
	}
	SDL_SetPaletteColors(p, colours.data(), 0, 256);
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			// The value is unique to its position as long as the surface is at most 16 x 16.
			static_cast<uint8_t*>(s->pixels)[y * s->pitch + x] = static_cast<uint8_t>(x + 16 * y);
		}
	}
	return s;
}

template <typename T> T at(const SDL_Surface* s, int x, int y) {
	// pitch counts bytes, so the row is found before the cast to T, whose size has to match the
	// surface's pixels.
	return reinterpret_cast<const T*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
}

TEST(ScalerRegistry, LooksNamesUpIgnoringCase) {
	// The 15 scalers have indices 0 to 14, and the count constant is one past the last. A lookup
	// needs the whole name, so a trailing letter fails.
	EXPECT_EQ(Scaler_registry::count(), 15);
	EXPECT_EQ(Scaler_registry::index_of("Scale2X"), 7);
	EXPECT_EQ(Scaler_registry::index_of("sCALE2x"), 7);
	EXPECT_EQ(Scaler_registry::index_of("Hq2X"), 8);
	EXPECT_EQ(Scaler_registry::index_of("point"), 0);
	EXPECT_EQ(Scaler_registry::index_of("SDLScaler"), 14);
	EXPECT_EQ(Scaler_registry::index_of(""), -1);
	EXPECT_EQ(Scaler_registry::index_of("Points"), -1);
	EXPECT_EQ(Scaler_registry::index_of(nullptr), -1);
	EXPECT_EQ(Scalers::scale2x.scaler_index(), 7);
	EXPECT_EQ(Scalers::hq2x.scaler_index(), 8);
	EXPECT_EQ(Scalers::count.scaler_index(), 15);
	EXPECT_EQ(static_cast<int>(Scalers::sdl_scaler), 14);
}

TEST(ScalerRegistry, DisplayNames) {
	// Message 666 supplies the name of entry 0. An index outside 0 to 14 gives the plain point
	// name even while that text is set.
	Message_table::set_message(666, "Point (test text)");
	EXPECT_EQ(Scaler_registry::display_name(-1), "point");
	EXPECT_EQ(Scaler_registry::display_name(15), "point");
	EXPECT_EQ(Scaler_registry::display_name(4), "2xSaI");
	EXPECT_EQ(Scaler_registry::display_name(0), "Point (test text)");
}

TEST(ScalerRegistry, FactorsAndSlots) {
	const Scaler_entry* point = Scaler_registry::entry(Scalers::point);
	const Scaler_entry* interlaced = Scaler_registry::entry(Scalers::interlaced);
	const Scaler_entry* hq3x = Scaler_registry::entry(Scalers::hq3x);
	ASSERT_TRUE(point && interlaced && hq3x);
	// The point scaler has all 32 scale bits set, so 1 and 7 both pass. Interlaced refuses 1, and
	// hq3x takes 3 but not 2.
	EXPECT_TRUE(point->supports_factor(1));
	EXPECT_TRUE(point->supports_factor(7));
	EXPECT_FALSE(interlaced->supports_factor(1));
	EXPECT_TRUE(interlaced->supports_factor(2));
	EXPECT_TRUE(hq3x->supports_factor(3));
	EXPECT_FALSE(hq3x->supports_factor(2));
	ASSERT_NE(point->arb, nullptr);
	EXPECT_STREQ(point->arb->scaler_name(), "point");
	EXPECT_EQ(point->arb->scale_bits(), 0xFFFFFFFFu);
	EXPECT_NE(interlaced->scale_32, nullptr);
	EXPECT_NE(interlaced->scale_8, nullptr);
	EXPECT_EQ(Scaler_registry::entry(15), nullptr);
	EXPECT_EQ(Scaler_registry::entry(-1), nullptr);
}

TEST(PointScaler, MapsTargetPixelsToSourcePixels) {
	// A target pixel takes source column x * source width / target width, rounded down, and rows
	// work the same way. From 2 to 3, column 2 gives 2 * 2 / 3 = 1; a value of 17 means source
	// pixel (1, 1).
	Corvath::PointScaler point;
	Surface src = indexed(4, 4);
	{
		// 2 x 2 to 3 x 3: columns 0, 1, 2 take 0, 0, 1.
		Surface dst = make(3, 3, SDL_PIXELFORMAT_INDEX8);
		ASSERT_TRUE(point.scale(src.get(), 0, 0, 2, 2, dst.get(), 0, 0, 3, 3, false));
		const int want[3][3] = {{0, 0, 1}, {0, 0, 1}, {16, 16, 17}};
		for (int y = 0; y < 3; ++y) {
			for (int x = 0; x < 3; ++x) {
				EXPECT_EQ(at<uint8_t>(dst.get(), x, y), want[y][x]) << x << "," << y;
			}
		}
	}
	{
		// 4 x 4 to 2 x 2 takes (0, 0), (2, 0), (0, 2), (2, 2).
		Surface dst = make(2, 2, SDL_PIXELFORMAT_INDEX8);
		ASSERT_TRUE(point.scale(src.get(), 0, 0, 4, 4, dst.get(), 0, 0, 2, 2, false));
		EXPECT_EQ(at<uint8_t>(dst.get(), 0, 0), 0);
		EXPECT_EQ(at<uint8_t>(dst.get(), 1, 0), 2);
		EXPECT_EQ(at<uint8_t>(dst.get(), 0, 1), 32);
		EXPECT_EQ(at<uint8_t>(dst.get(), 1, 1), 34);
	}
}

TEST(PointScaler, WholeFactorsReplicateIntoBlocksThroughThePalette) {
	Corvath::PointScaler point;
	Surface src = indexed(4, 4);
	Surface dst = make(12, 12, SDL_PIXELFORMAT_XRGB8888);
	// Marks the pixels the scaler must not touch. The top byte is unused in XRGB, so the
	// comparison masks it off.
	SDL_FillSurfaceRect(dst.get(), nullptr, 0x12345678);
	// Source block (1, 1, 2, 2) tripled into (3, 3).
	ASSERT_TRUE(point.scale(src.get(), 1, 1, 2, 2, dst.get(), 3, 3, 6, 6, false));
	for (int y = 0; y < 12; ++y) {
		for (int x = 0; x < 12; ++x) {
			const uint32_t got = at<uint32_t>(dst.get(), x, y) & 0xFFFFFF;
			if (x < 3 || y < 3 || x >= 9 || y >= 9) {
				EXPECT_EQ(got, 0x345678u) << "outside the target at " << x << "," << y;
				continue;
			}
			// For example (7, 4) is in the second block of the first row: 1 + 1 + 16 * 1 = 18,
			// whose colour is (18, 36, 54).
			const int i = 1 + (x - 3) / 3 + 16 * (1 + (y - 3) / 3);
			EXPECT_EQ(got, static_cast<uint32_t>(i << 16 | (2 * i & 255) << 8 | (3 * i & 255))) << x << "," << y;
		}
	}
}

TEST(ArbScaler, SixteenBitTargetsPickTheirFunctionAndColourOrder) {
	Corvath::PointScaler point;
	Surface src = indexed(2, 1);
	struct Target {
		SDL_PixelFormat format;
		uint16_t colour_of_1; // palette entry 1 is (1, 2, 3)
	};
	// Entry 9 = (9, 18, 27): 5-6-5 red-high (1 << 11 | 4 << 5 | 3).
	const Target targets[] = {
	    {SDL_PIXELFORMAT_RGB565, static_cast<uint16_t>((9 >> 3) << 11 | (18 >> 2) << 5 | (27 >> 3))},
	    {SDL_PIXELFORMAT_BGR565, static_cast<uint16_t>((27 >> 3) << 11 | (18 >> 2) << 5 | (9 >> 3))},
	    {SDL_PIXELFORMAT_XRGB1555, static_cast<uint16_t>((9 >> 3) << 10 | (18 >> 3) << 5 | (27 >> 3))},
	    {SDL_PIXELFORMAT_XBGR1555, static_cast<uint16_t>((27 >> 3) << 10 | (18 >> 3) << 5 | (9 >> 3))},
	};
	// Index 9 replaces 1 because the channels of entry 1 would all shift down to 0. Target pixel
	// (2, 1) reads this one, as 2 * 2 / 4 = 1.
	static_cast<uint8_t*>(src->pixels)[1] = 9;
	// A blue-high format has to come last, because the shared palette table read after the loop
	// holds the colour order of the latest call.
	for (const auto& t : targets) {
		Surface dst = make(4, 2, t.format);
		ASSERT_TRUE(point.scale(src.get(), 0, 0, 2, 1, dst.get(), 0, 0, 4, 2, false))
		    << SDL_GetPixelFormatName(t.format);
		EXPECT_EQ(at<uint16_t>(dst.get(), 2, 1), t.colour_of_1) << SDL_GetPixelFormatName(t.format);
		EXPECT_EQ(at<uint16_t>(dst.get(), 0, 0), 0) << SDL_GetPixelFormatName(t.format);
	}
	// The blue-high target left blue first in the shared table.
	EXPECT_EQ(scaler_colour_state().scaler_palette[9][0], 27);
	EXPECT_EQ(scaler_colour_state().scaler_palette[9][2], 9);
}

TEST(ArbScaler, RefusesUnservedPairsAndRectanglesOutsideTheSurfaces) {
	Corvath::PointScaler point;
	Surface src = indexed(4, 4);
	Surface dst = make(8, 8, SDL_PIXELFORMAT_XRGB8888);
	// Rectangles must lie wholly within both surfaces: 2 + 4 is past a width of 4, and 1 + 8 is
	// past 8. A negative corner or an empty source is refused as well.
	EXPECT_FALSE(point.scale(src.get(), 2, 2, 4, 4, dst.get(), 0, 0, 8, 8, false));
	EXPECT_FALSE(point.scale(src.get(), 0, 0, 4, 4, dst.get(), 1, 0, 8, 8, false));
	EXPECT_FALSE(point.scale(src.get(), -1, 0, 4, 4, dst.get(), 0, 0, 8, 8, false));
	EXPECT_FALSE(point.scale(src.get(), 0, 0, 0, 4, dst.get(), 0, 0, 8, 8, false));
	// A 32-bit source cannot go into an 8-bit target.
	Surface eight = make(8, 8, SDL_PIXELFORMAT_INDEX8);
	EXPECT_FALSE(point.scale(dst.get(), 0, 0, 8, 8, eight.get(), 0, 0, 8, 8, false));
	// The filtering scaler serves every pair but 8-bit to 8-bit: 8-bit
	// sources into every 16- and 32-bit target, and 16- and 32-bit sources
	// into targets of their size.
	const Scaler_entry* bilinear = Scaler_registry::entry(Scalers::bilinear);
	ASSERT_TRUE(bilinear && bilinear->arb);
	EXPECT_TRUE(bilinear->arb->scale(src.get(), 0, 0, 4, 4, dst.get(), 0, 0, 8, 8, false));
	for (SDL_PixelFormat f : {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_XRGB1555,
	                          SDL_PIXELFORMAT_XBGR1555, SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_ARGB8888}) {
		Surface into = make(8, 8, f);
		EXPECT_TRUE(bilinear->arb->scale(src.get(), 0, 0, 4, 4, into.get(), 0, 0, 8, 8, false))
		    << SDL_GetPixelFormatName(f);
		Surface same = make(4, 4, f);
		EXPECT_TRUE(bilinear->arb->scale(same.get(), 0, 0, 4, 4, into.get(), 0, 0, 6, 5, false))
		    << SDL_GetPixelFormatName(f);
	}
	EXPECT_FALSE(bilinear->arb->scale(src.get(), 0, 0, 4, 4, eight.get(), 0, 0, 8, 8, false));
}

TEST(InterlaceScaler, WritesOnlyEvenTargetRows) {
	// A 2 x 2 area inside its 4-pixel band: a 10 x 10 source.
	std::vector<uint8_t> src(100, 0);
	// Area pixel (0, 0) sits behind the band at row 4, column 4, so at factor 3 its target block
	// starts at (12, 12).
	src[4 * 10 + 4] = 1;
	src[4 * 10 + 5] = 2;
	src[5 * 10 + 4] = 3;
	src[5 * 10 + 5] = 4;
	const int s = 3;
	const int pitch = 30;
	std::vector<uint8_t> dst(static_cast<size_t>(30 * 30), 0xEE);
	interlace_scale<uint8_t>(src.data(), 10, 0, 0, 2, 2, dst.data(), pitch, s, nullptr);
	// Source row 0 owns target rows 12 .. 14: 12 and 14 are written, 13 kept.
	for (int row : {12, 13, 14, 15, 16, 17}) {
		// Evenness counts from the top of the target and not of the block: source row 0 gets rows
		// 12 and 14, but source row 1 covers 15 to 17 and gets only 16.
		const bool written = row % 2 == 0;
		const uint8_t left = row < 15 ? 1 : 3;
		const uint8_t right = row < 15 ? 2 : 4;
		for (int x = 12; x < 18; ++x) {
			const uint8_t want = written ? (x < 15 ? left : right) : 0xEE;
			EXPECT_EQ(dst[static_cast<size_t>(row * pitch + x)], want) << row << "," << x;
		}
		EXPECT_EQ(dst[static_cast<size_t>(row * pitch + 11)], 0xEE);
		EXPECT_EQ(dst[static_cast<size_t>(row * pitch + 18)], 0xEE);
	}
	EXPECT_EQ(dst[11 * pitch + 12], 0xEE);
	// Row 18 is even but lies past the area's 2 * 3 target rows.
	EXPECT_EQ(dst[18 * pitch + 12], 0xEE);
}

TEST(InterlaceScaler, ConvertsThroughTheTable) {
	std::vector<uint8_t> src(81, 0);
	src[4 * 9 + 4] = 7;
	std::vector<uint32_t> lut(256, 0);
	lut[7] = 0xABCDEF;
	std::vector<uint32_t> dst(static_cast<size_t>(18 * 18), 1);
	// The target pitch is in bytes, hence 18 * 4. The single pixel 7 becomes (8, 8) and (9, 8)
	// through the table, while odd row 9 keeps its 1.
	interlace_scale<uint32_t>(src.data(), 9, 0, 0, 1, 1, reinterpret_cast<uint8_t*>(dst.data()), 18 * 4, 2, lut.data());
	EXPECT_EQ(dst[8 * 18 + 8], 0xABCDEFu);
	EXPECT_EQ(dst[8 * 18 + 9], 0xABCDEFu);
	EXPECT_EQ(dst[9 * 18 + 8], 1u);
}
} // namespace
