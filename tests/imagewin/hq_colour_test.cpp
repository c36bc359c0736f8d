// The hq colour model, mixtures, packers and neighbourhood loaders against
// the values the scalers are defined by.
#include "imagewin/hq2x_scaler.h"
#include "imagewin/hq3x_scaler.h"
#include "imagewin/hq_colour.h"
#include "imagewin/hq_kernel.h"
#include "support/scaler_harness.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {
TEST(HqColour, PaletteEntriesToColourAndYuv) {
	// Red and green lose their low two bits, blue keeps all eight, and the fourth byte has no
	// effect. Red 0xFC then gives Y = 252 / 4 = 0x3F, U = 128 + 252 / 4 = 0xBF and V = 128 - 252 /
	// 8 rounded down = 0x60. Rounding down matters for small negative values: a blue of 1 gives U
	// and V of 0x7F, where rounding to zero would leave 0x80.
	const struct {
		uint8_t entry[4];
		uint32_t rgb, yuv;
	} cases[] = {
	    {{0, 0, 0, 9}, 0x000000, 0x008080},   {{255, 255, 255, 0}, 0xFCFCFF, 0xBD7F7F},
	    {{255, 0, 0, 0}, 0xFC0000, 0x3FBF60}, {{0, 255, 0, 0}, 0x00FC00, 0x3F80BF},
	    {{0, 0, 255, 0}, 0x0000FF, 0x3F4060}, {{0, 0, 1, 0}, 0x000001, 0x007F7F}, // rounding down, not to zero
	    {{4, 0, 5, 0}, 0x040005, 0x027F7E},   {{1, 2, 3, 0}, 0x000003, 0x007F7F},
	    {{0, 0, 3, 0}, 0x000003, 0x007F7F},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(hq_rgb(c.entry), c.rgb) << int(c.entry[0]) << "," << int(c.entry[1]) << "," << int(c.entry[2]);
		// Starts from the expected colour rather than the result above, so an error in hq_rgb does
		// not show up as one in hq_yuv too.
		EXPECT_EQ(hq_yuv(c.rgb), c.yuv) << std::hex << c.rgb;
	}
}

TEST(HqColour, DifferenceThresholds) {
	// A difference has to exceed the limit, 48 for Y, 7 for U and 6 for V; one channel over its
	// limit is enough. Each pair below the table is tried both ways round, as the order must not
	// matter.
	const struct {
		uint32_t a, b;
		bool differs;
	} cases[] = {
	    {0x308080, 0x008080, false}, {0x318080, 0x008080, true},      // Y by 48, 49
	    {0x008780, 0x008080, false}, {0x008880, 0x008080, true},      // U by 7, 8
	    {0x008086, 0x008080, false}, {0x008087, 0x008080, true},      // V by 6, 7
	    {0x123456, 0x123456, false}, {0xFF123456, 0x00123456, false}, // bits 24-31 take no part
	    {0x007F7F, 0x008080, false}, {0x00FF00, 0x000000, true},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(hq_yuv_differs(c.a, c.b), c.differs) << std::hex << c.a << " " << c.b;
		EXPECT_EQ(hq_yuv_differs(c.b, c.a), c.differs) << std::hex << c.b << " " << c.a;
	}
}

// A blend's result: the colour and its 5-6-5 and 5-5-5 pixels.
struct Blend_case {
	// Selects the mixture and its writers in the chain of comparisons below. A name missing from
	// that chain would leave all three results at 0.
	const char* name;
	uint32_t a, b, c;
	uint32_t colour;
	uint16_t p565, p555;
};

// The plain definition that the packed forms are measured against: each channel is weighted,
// summed and divided on its own, rounding down. The weights must add up to d, which keeps every
// result within 8 bits. For 3a+b with channels 0x40 and 0xFC this is (192 + 252) / 4 = 111, or
// 0x6F.
uint32_t per_channel(uint32_t a, uint32_t b, uint32_t c, int wa, int wb, int wc, int d) {
	uint32_t out = 0;
	for (int shift : {0, 8, 16}) {
		const int v = (wa * static_cast<int>(a >> shift & 0xFF) + wb * static_cast<int>(b >> shift & 0xFF) +
		               wc * static_cast<int>(c >> shift & 0xFF)) /
		              d;
		out |= static_cast<uint32_t>(v) << shift;
	}
	return out;
}

TEST(HqColour, BlendsAndTheirPixels) {
	// The pixels come from the top bits of the truncated colour. In the first row 0x6F6142 gives
	// 13, 24 and 8 for 5-6-5, which is 0x6B08; with five bits of green the 24 becomes 12, and the
	// pixel 0x3588.
	const Blend_case cases[] = {
	    {"3a+b", 0x408003, 0xFC04FF, 0, 0x6F6142, 0x6B08, 0x3588},
	    {"2a+b+c", 0x408003, 0xFC04FF, 0, 0x5F4141, 0x5A08, 0x2D08},
	    {"5a+2b+c", 0xFC0000, 0, 0, 0x9D0000, 0x9800, 0x4C00},
	    {"5a+2b+c", 0x102030, 0x405060, 0x708090, 0x283848, 0x29C9, 0x14E9},
	    {"6a+b+c", 0x0000FF, 0, 0, 0x0000BF, 0x0017, 0x0017},
	    {"6a+b+c", 0, 0xFC00FF, 0xFC00FF, 0x3F003F, 0x3807, 0x1C07},
	    {"2a+3b+3c", 0xFCFCFF, 0, 0, 0x3F3F3F, 0x39E7, 0x1CE7},
	    {"14a+b+c", 0, 0x0000FF, 0x0000FF, 0x00001F, 0x0003, 0x0003},
	    {"14a+b+c", 0xFCFCFF, 0, 0, 0xDCDCDF, 0xDEFB, 0x6F7B},
	    {"7a+b", 0, 0x0000FF, 0, 0x00001F, 0x0003, 0x0003},
	    {"7a+b", 0xFC0000, 0, 0, 0xDC0000, 0xD800, 0x6C00},
	    {"2a+7b+7c", 0, 0xFC00FF, 0xFC00FF, 0xDC00DF, 0xD81B, 0x6C1B},
	    {"3a+b", 0x0000FF, 0x0000FF, 0, 0x0000FF, 0x001F, 0x001F},
	    {"a+b", 0x0400FF, 0x0000FF, 0, 0x0200FF, 0x001F, 0x001F},
	    {"copy", 0xFCFCFF, 0, 0, 0xFCFCFF, 0xFFFF, 0x7FFF},
	    {"copy", 0x000400, 0, 0, 0x000400, 0x0020, 0x0000}, // a middle channel of 4
	};
	for (const Blend_case& t : cases) {
		const std::string n = t.name;
		uint32_t got = 0;
		uint16_t p565 = 0, p555 = 0;
		if (n == "copy") {
			got = t.a;
			hq2x_put_565(&p565, got);
			hq2x_put_555(&p555, got);
		} else if (n == "3a+b") {
			// The mixtures over 4 and 2 form a colour first and hand it to a plain writer. Those
			// over 8 and 16 further down have writers that take the operands themselves, so there
			// the mixture and the pixel are computed by separate calls.
			got = hq_sum<3, 1, 0, 4>(t.a, t.b, 0);
			hq3x_put_565(&p565, got);
			hq3x_put_555(&p555, got);
		} else if (n == "2a+b+c") {
			got = hq_sum<2, 1, 1, 4>(t.a, t.b, t.c);
			hq2x_put_565(&p565, got);
			hq2x_put_555(&p555, got);
		} else if (n == "a+b") {
			got = hq_sum<1, 1, 0, 2>(t.a, t.b, 0);
			hq3x_put_565(&p565, got);
			hq3x_put_555(&p555, got);
		} else if (n == "5a+2b+c") {
			got = hq_lanes<5, 2, 1, 8>(t.a, t.b, t.c);
			hq2x_interp_5_2_1_565(&p565, t.a, t.b, t.c);
			hq2x_interp_5_2_1_555(&p555, t.a, t.b, t.c);
		} else if (n == "6a+b+c") {
			got = hq_lanes<6, 1, 1, 8>(t.a, t.b, t.c);
			hq2x_interp_6_1_1_565(&p565, t.a, t.b, t.c);
			hq2x_interp_6_1_1_555(&p555, t.a, t.b, t.c);
		} else if (n == "2a+3b+3c") {
			got = hq_lanes<2, 3, 3, 8>(t.a, t.b, t.c);
			hq2x_interp_2_3_3_565(&p565, t.a, t.b, t.c);
			hq2x_interp_2_3_3_555(&p555, t.a, t.b, t.c);
		} else if (n == "14a+b+c") {
			got = hq_lanes<14, 1, 1, 16>(t.a, t.b, t.c);
			hq2x_interp_14_1_1_565(&p565, t.a, t.b, t.c);
			hq2x_interp_14_1_1_555(&p555, t.a, t.b, t.c);
		} else if (n == "7a+b") {
			got = hq_lanes<7, 1, 0, 8>(t.a, t.b, 0);
			hq3x_interp_7_1_565(&p565, t.a, t.b);
			hq3x_interp_7_1_555(&p555, t.a, t.b);
		} else if (n == "2a+7b+7c") {
			got = hq_lanes<2, 7, 7, 16>(t.a, t.b, t.c);
			hq3x_interp_2_7_7_565(&p565, t.a, t.b, t.c);
			hq3x_interp_2_7_7_555(&p555, t.a, t.b, t.c);
		}
		EXPECT_EQ(got, t.colour) << n << std::hex << " of " << t.a << " " << t.b << " " << t.c;
		EXPECT_EQ(p565, t.p565) << n << std::hex << " of " << t.a << " " << t.b << " " << t.c;
		EXPECT_EQ(p555, t.p555) << n << std::hex << " of " << t.a << " " << t.b << " " << t.c;
	}
}

// The 5-6-5 and 5-5-5 pixel of a mixture written straight from its masked
// sums, without forming the colour first.
uint16_t from_sums(uint32_t hl, uint32_t m, int extra, bool is565) {
	// hl holds the sums of red and blue, m that of green, both not yet divided; extra is the power
	// of two of the divisor, 3 for 8 and 4 for 16. The masks of the callers leave no bit in
	// common, so the two can be joined with an or.
	const uint32_t e = hl | m;
	if (is565) {
		// Red starts at bit 16 and its top five bits three higher, at 19, moved up by extra
		// because the division has not been done. Green's top six start at 10 and blue's top five
		// at 3 in the same way. Red needs no mask, as nothing lies above it.
		return static_cast<uint16_t>((hl >> (19 + extra)) << 11 | ((e >> (10 + extra)) & 0x3F) << 5 |
		                             ((e >> (3 + extra)) & 0x1F));
	}
	// Green gives up its lowest bit here, so its field starts one bit higher at 11, and red moves
	// down to bit 10 of the pixel.
	return static_cast<uint16_t>((hl >> (19 + extra)) << 10 | ((e >> (11 + extra)) & 0x1F) << 5 |
	                             ((e >> (3 + extra)) & 0x1F));
}

// Every packed and lane form gives the truncated per-channel mixture, and
// every writer the packing of it, on random operands of the hq colour form.
TEST(HqColour, PackedAndLaneFormsAgreeWithPerChannelSums) {
	// The fixed seed repeats the same operands on every run, so a failure can be reproduced.
	std::mt19937 random(77);
	// The mask clears the low two bits of red and green, as hq_rgb does. A packed sum divided by 4
	// with a single shift depends on this: otherwise the remainder of one channel would slide into
	// the top of the channel below it.
	auto colour = [&] { return random() & 0xFCFCFFu; };
	const Scaler_dest_format f565 = scaler_format(SDL_PIXELFORMAT_RGB565);
	const Scaler_dest_format f8888 = scaler_format(SDL_PIXELFORMAT_ABGR8888);
	// The writers for other 16-bit and for 32-bit formats read the format from this shared state
	// instead of an argument. It is therefore set before each such call in the loop, and the
	// earlier format is put back after the loop.
	Scaler_colour_state& state = scaler_colour_state();
	const Scaler_dest_format saved = state.scaler_dest_format;
	for (int i = 0; i < 20000; ++i) {
		const uint32_t a = colour(), b = colour(), c = colour();
		// The extra parentheses are needed: without them the preprocessor would take the commas
		// between the template arguments as separators of the macro's arguments.
		ASSERT_EQ((hq_sum<3, 1, 0, 4>(a, b, 0)), per_channel(a, b, 0, 3, 1, 0, 4));
		ASSERT_EQ((hq_sum<2, 1, 1, 4>(a, b, c)), per_channel(a, b, c, 2, 1, 1, 4));
		ASSERT_EQ((hq_sum<1, 1, 0, 2>(a, b, 0)), per_channel(a, b, 0, 1, 1, 0, 2));
		// The lane mixtures hold for any 24-bit operands.
		const uint32_t x = random() & 0xFFFFFF, y = random() & 0xFFFFFF, z = random() & 0xFFFFFF;
		ASSERT_EQ((hq_lanes<5, 2, 1, 8>(x, y, z)), per_channel(x, y, z, 5, 2, 1, 8));
		ASSERT_EQ((hq_lanes<6, 1, 1, 8>(x, y, z)), per_channel(x, y, z, 6, 1, 1, 8));
		ASSERT_EQ((hq_lanes<2, 3, 3, 8>(x, y, z)), per_channel(x, y, z, 2, 3, 3, 8));
		ASSERT_EQ((hq_lanes<14, 1, 1, 16>(x, y, z)), per_channel(x, y, z, 14, 1, 1, 16));
		ASSERT_EQ((hq_lanes<7, 1, 0, 8>(x, y, 0)), per_channel(x, y, 0, 7, 1, 0, 8));
		ASSERT_EQ((hq_lanes<2, 7, 7, 16>(x, y, z)), per_channel(x, y, z, 2, 7, 7, 16));
		// The pixels taken straight from the sums, as a writer may.
		const uint32_t hl8 = (5 * (x & 0xFF00FF) + 2 * (y & 0xFF00FF) + (z & 0xFF00FF)) & 0x07F807F8;
		const uint32_t m8 = (5 * (x & 0xFF00) + 2 * (y & 0xFF00) + (z & 0xFF00)) & 0x0007F800;
		// With weights adding up to 16 the sums take 12 bits, so the whole part, and with it the
		// mask, sits one bit higher.
		const uint32_t hl16 = (14 * (x & 0xFF00FF) + (y & 0xFF00FF) + (z & 0xFF00FF)) & 0x0FF00FF0;
		const uint32_t m16 = (14 * (x & 0xFF00) + (y & 0xFF00) + (z & 0xFF00)) & 0x000FF000;
		uint16_t p = 0;
		hq2x_interp_5_2_1_565(&p, x, y, z);
		ASSERT_EQ(p, from_sums(hl8, m8, 3, true));
		hq2x_interp_5_2_1_555(&p, x, y, z);
		ASSERT_EQ(p, from_sums(hl8, m8, 3, false));
		hq2x_interp_14_1_1_565(&p, x, y, z);
		ASSERT_EQ(p, from_sums(hl16, m16, 4, true));
		hq2x_interp_14_1_1_555(&p, x, y, z);
		ASSERT_EQ(p, from_sums(hl16, m16, 4, false));
		// A /4 blend packed from its sum, its fields two bits higher.
		const uint32_t s = 2 * a + b + c;
		uint16_t q = 0;
		hq2x_put_565(&q, s >> 2);
		// The fields are found in the undivided sum: red at 16 + 3 + 2 = 21, green at 8 + 2 + 2 =
		// 12 and blue at 3 + 2 = 5. The sum stays below 2^26, so the red field is at most 31
		// without a mask.
		ASSERT_EQ(q, static_cast<uint16_t>((s >> 21) << 11 | ((s >> 12) & 0x3F) << 5 | ((s >> 5) & 0x1F)));
		hq2x_put_555(&q, s >> 2);
		ASSERT_EQ(q, static_cast<uint16_t>(((s >> 21) & 0x1F) << 10 | ((s >> 13) & 0x1F) << 5 | ((s >> 5) & 0x1F)));
		// The other-16-bit and 32-bit writers through the format's fields.
		state.scaler_dest_format = f565;
		uint16_t g16 = 0, n565 = 0;
		hq3x_interp_2_7_7_16(&g16, x, y, z);
		hq3x_interp_2_7_7_565(&n565, x, y, z);
		ASSERT_EQ(g16, n565);
		state.scaler_dest_format = f8888;
		uint32_t g32 = 0;
		const uint32_t mix = per_channel(x, y, z, 6, 1, 1, 8);
		hq2x_interp_6_1_1_32(&g32, x, y, z);
		ASSERT_EQ(g32, reference_pack(SDL_PIXELFORMAT_ABGR8888, mix >> 16 & 0xFF, mix >> 8 & 0xFF, mix & 0xFF));
	}
	state.scaler_dest_format = saved;
}

TEST(HqColour, PackingThroughTheFormatFields) {
	Scaler_colour_state& state = scaler_colour_state();
	const Scaler_dest_format saved = state.scaler_dest_format;
	// Red is placed in the lowest byte and blue in the third, so that the colour 0x102030 has to
	// come out reversed as 0x302010.
	Scaler_dest_format f;
	f.Rbits = f.Gbits = f.Bbits = 8;
	f.Rshift = 0;
	f.Gshift = 8;
	f.Bshift = 16;
	state.scaler_dest_format = f;
	// Starts with every bit set, to show that the whole pixel is written and the unused top byte
	// cleared.
	uint32_t p32 = 0xFFFFFFFF;
	hq2x_put_32(&p32, 0x102030);
	EXPECT_EQ(p32, 0x302010u);
	hq3x_put_32(&p32, 0x102030);
	EXPECT_EQ(p32, 0x302010u);
	// Four-bit fields take the top half of each channel: 0xFC, 0x80 and 0xFF become 15, 8 and 15,
	// which is 0x0F8F.
	f.Rbits = f.Gbits = f.Bbits = 4;
	f.Rshift = 8;
	f.Gshift = 4;
	f.Bshift = 0;
	state.scaler_dest_format = f;
	uint16_t p16 = 0xFFFF;
	hq2x_put_16(&p16, 0xFC80FF);
	EXPECT_EQ(p16, 0x0F8F);
	hq3x_put_16(&p16, 0xFC80FF);
	EXPECT_EQ(p16, 0x0F8F);
	// No alpha bits, and a field wider than 8 bits takes the channel in its top bits.
	state.scaler_dest_format = scaler_format(SDL_PIXELFORMAT_ARGB8888);
	hq2x_put_32(&p32, 0xFCFCFF);
	EXPECT_EQ(p32, 0x00FCFCFFu);
	// Ten-bit fields take the channel shifted up by two. 0x80 becomes 0x200 at bit 20, 0x01
	// becomes 4 at bit 10, and 0xFF becomes 0x3FC at bit 0, together 0x200013FC.
	state.scaler_dest_format = scaler_format(SDL_PIXELFORMAT_XRGB2101010);
	hq3x_put_32(&p32, 0x8001FF);
	EXPECT_EQ(p32, 0x200013FCu);
	state.scaler_dest_format = saved;
}

// The loaders on a small source of their own: 3 lines of 4 pixels.
struct Loaded {
	int pattern;
	// Slots 1 to 9 hold the three by three neighbourhood with the centre in slot 5; slot 0 is not
	// used.
	int32_t index[10], colour[10], yuv[10];
};
using Loader = int (*)(int32_t*, int32_t*, int32_t*, const uint8_t*, int, int, int, int);

Loaded load(Loader loader, const uint8_t* source, int c, int r, int line, int prev, int next) {
	Loaded l;
	for (int n = 0; n < 10; ++n) {
		// As a 32-bit value -7 lies outside the 24 bits of a colour or YUV value, so a slot the
		// loader skipped can be told from one it filled.
		l.index[n] = l.colour[n] = l.yuv[n] = -7;
	}
	// The loader gets a pointer to the centre pixel, with its column and the line length so that
	// it can notice the left and right edge. prev and next are the offsets to the lines above and
	// below, and 0 makes the centre's own line stand in for a missing one.
	l.pattern = loader(l.index, l.colour, l.yuv, source + r * line + c, c, line, prev, next);
	return l;
}

TEST(HqColour, LoadersGiveTheNeighbourhoodAndItsPattern) {
	Scaler_colour_state& state = scaler_colour_state();
	// Copies the whole state, palette included, since the loaders look colours up there and this
	// test overwrites five entries.
	const auto saved = state;
	// 0 and 1 one colour, 2 apart, 3 within the thresholds of 0, 4 apart only
	// in the low bits the colour drops.
	const uint8_t colours[5][3] = {{100, 100, 100}, {100, 100, 100}, {250, 20, 20}, {104, 104, 96}, {102, 101, 100}};
	for (int i = 0; i < 5; ++i) {
		for (int k = 0; k < 3; ++k) {
			state.scaler_palette[i][k] = colours[i][k];
		}
	}
	// All eight must agree on every case, whatever target format they are named for, as the
	// neighbourhood is made of palette colours and not of target pixels.
	const Loader loaders[] = {hq2x_load_block_565, hq2x_load_block_555, hq2x_load_block_16, hq2x_load_block_32,
	                          hq3x_load_block_565, hq3x_load_block_555, hq3x_load_block_16, hq3x_load_block_32};
	const int L = 4;
	// The pattern has one bit per neighbour that differs from the centre, in reading order without
	// the centre: 1, 2, 4 above, 8 and 16 left and right, 32, 64, 128 below. In the first column 0
	// case the missing left column repeats the centre's own, so the 2 above sets both 1 and 2, the
	// 2 below both 32 and 64, and left equals the centre. With no line above, bit 2 must stay
	// clear although the source has a 2 there.
	const struct {
		const char* name;
		uint8_t source[12];
		int c, r, prev, next, pattern;
	} cases[] = {
	    {"one index", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, -L, L, 0},
	    {"same colours, near and low-bit colours", {1, 3, 4, 0, 4, 0, 3, 0, 1, 1, 3, 4}, 1, 1, -L, L, 0},
	    {"right only", {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}, 1, 1, -L, L, 16},
	    {"bottom left only", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 1, 1, -L, L, 32},
	    {"top only", {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, -L, L, 2},
	    {"column 0 repeats its own column",
	     {2, 0, 0, 0, 0, 2, 0, 0, 2, 2, 0, 0},
	     0,
	     1,
	     -L,
	     L,
	     1 | 2 | 16 | 32 | 64 | 128},
	    {"last column repeats its own column", {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2}, 3, 1, -L, L, 1 | 8 | 32},
	    {"last column, its own column differing",
	     {0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 2},
	     3,
	     1,
	     -L,
	     L,
	     2 | 4 | 8 | 64 | 128},
	    {"no line above", {2, 2, 2, 0, 2, 0, 2, 0, 0, 0, 0, 0}, 1, 1, 0, L, 8 | 16 | 1 | 4},
	    {"no line below", {0, 0, 0, 0, 2, 0, 2, 0, 2, 2, 2, 0}, 1, 1, -L, 0, 8 | 16 | 32 | 128},
	};
	for (const auto& t : cases) {
		for (Loader loader : loaders) {
			const Loaded l = load(loader, t.source, t.c, t.r, L, t.prev, t.next);
			EXPECT_EQ(l.pattern, t.pattern) << t.name;
			EXPECT_EQ(l.index[0], -7) << t.name;
			EXPECT_EQ(l.colour[0], -7) << t.name;
			EXPECT_EQ(l.yuv[0], -7) << t.name;
			for (int n = 1; n <= 9; ++n) {
				// Ties the three arrays together: the colour has to belong to the index in the
				// same slot, and the YUV value to that colour.
				EXPECT_EQ(static_cast<uint32_t>(l.colour[n]), hq_rgb(state.scaler_palette[l.index[n]])) << t.name;
				EXPECT_EQ(static_cast<uint32_t>(l.yuv[n]), hq_yuv(static_cast<uint32_t>(l.colour[n]))) << t.name;
			}
		}
	}
	// A line of one pixel with no lines around it: all nine are the centre.
	const uint8_t one[1] = {2};
	const Loaded l = load(hq3x_load_block_32, one, 0, 0, 1, 0, 0);
	EXPECT_EQ(l.pattern, 0);
	for (int n = 1; n <= 9; ++n) {
		EXPECT_EQ(l.index[n], 2);
	}
	state = saved;
}
// The scaling loop forms the pattern from the YUV values alone, four
// neighbours at a time where it can: the same bits as the loader's tests.
TEST(HqColour, PatternsFromYuvValuesAreTheLoadersPatterns) {
	std::mt19937 random(5);
	for (int i = 0; i < 200000; ++i) {
		uint32_t yuv[10];
		const uint32_t centre = random() & 0xFFFFFF;
		yuv[5] = centre;
		for (int n : {1, 2, 3, 4, 6, 7, 8, 9}) {
			// Mostly a few steps from the centre in every field, so the thresholds are met.
			uint32_t v = centre;
			for (int shift : {0, 8, 16}) {
				// Steps run from -55 to 54, just past the Y limit of 48 on both sides. Clamping
				// keeps a field from spilling into its neighbours when the centre is near 0 or
				// 255.
				const int field = static_cast<int>(centre >> shift & 0xFF) + static_cast<int>(random() % 110) - 55;
				v = (v & ~(0xFFu << shift)) | static_cast<uint32_t>(std::clamp(field, 0, 255)) << shift;
			}
			// About one neighbour in eight is unrelated to the centre, which adds large
			// differences to the small ones.
			yuv[n] = random() % 8 == 0 ? random() & 0xFFFFFF : v;
		}
		int want = 0;
		for (int n : {1, 2, 3, 4, 6, 7, 8, 9}) {
			// The expected pattern is built from the single-pair test, one bit per neighbour. Both
			// the combined form and the one that tests pair by pair must match it, so either can
			// replace the other.
			want |= hq_yuv_differs(yuv[5], yuv[n]) ? Hq_rules::bit(n) : 0;
		}
		ASSERT_EQ(Hq_kernel::difference_pattern(yuv), want) << i;
		ASSERT_EQ(Hq_kernel::difference_pattern_by_test(yuv), want) << i;
	}
}
} // namespace
