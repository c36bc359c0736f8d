/*
 * Checks how shape frames are encoded into scanlines, validated, mirrored, hit-tested and painted.
 * Pictures are written as text art: picture_of turns them into pixels, frame_of runs the encoder
 * over these, and art_of turns a painted buffer back into text. read_one takes another road and
 * loads hand-built bytes, which can hold what the encoder leaves out, such as colour 255 inside a
 * scanline. A dot in a result stands for the background colour, so a buffer is filled with it
 * before a test looks for dots.
 */
#include "files/data_source.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"
#include "support/shape_fixtures.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using test_support::Art;
using test_support::Bytes;
using test_support::Scanlines;

namespace {
constexpr uint8_t background = 200;

// A picture for the engine's encoder: '.' becomes the transparent 255.
std::vector<uint8_t> picture_of(const Art& art) {
	std::vector<uint8_t> pixels;
	for (const auto& row : art) {
		for (char c : row) {
			pixels.push_back(c == '.' ? 255 : static_cast<uint8_t>(test_support::art_colour(c)));
		}
	}
	return pixels;
}

Art art_of(const Image_buffer8& buf) {
	return test_support::art_of_buffer(buf, background);
}

// The width comes from the first row alone, so the art needs at least one row and all rows must be
// equally long. The pixel vector dies on return, so the frame has to hold its own encoded bytes.
Shape_frame frame_of(const Art& art, int xleft, int yabove) {
	const auto pixels = picture_of(art);
	return Shape_frame(pixels.data(), static_cast<int>(art[0].size()), static_cast<int>(art.size()), xleft, yabove,
	                   true);
}

Bytes bytes_of(const Shape_frame& f) {
	return Bytes(f.get_data(), f.get_data() + f.get_size());
}

// Reads frame f of an entry that fills the whole source.
std::unique_ptr<Shape_frame> read_one(const Bytes& entry, int f, int* count = nullptr) {
	IBufferDataView src(entry.data(), entry.size());
	auto frame = std::make_unique<Shape_frame>();
	const int n = frame->read_frame(&src, 0, static_cast<uint32_t>(entry.size()), f);
	if (count) {
		*count = n;
	}
	return frame;
}

Bytes cat(std::initializer_list<Bytes> parts) {
	Bytes out;
	for (const auto& p : parts) {
		out.insert(out.end(), p.begin(), p.end());
	}
	return out;
}
} // namespace

// A record opens with three little-endian 16-bit words: twice the pixel count, plus 1 if the
// record is split into runs, then x, then y. In a split record an odd byte, 2 * n + 1, repeats the
// next colour n times, and an even byte, 2 * n, is followed by n raw colours. In the first case 11
// means 5 pixels in runs, 7 repeats colour 1 three times, 4 announces the raw pair 2, 3, and a new
// record at x = 6 holds the lone 4. A zero word ends the data.
TEST(RleEncoder, GoldenScanlines) {
	struct Case {
		const char* what;
		std::vector<uint8_t> row;
		Bytes expect;
	};
	std::vector<Case> cases = {
	    {"runs then a lone pixel", {1, 1, 1, 2, 3, 255, 4}, {11, 0, 0, 0, 0, 0, 7, 1, 4, 2,
	                                                         3,  2, 0, 6, 0, 0, 0, 4, 0, 0}},
	    {"all transparent", {255, 255, 255}, {0, 0}},
	    {"raw run ends before a pair", {5, 6, 7, 7}, {9, 0, 0, 0, 0, 0, 4, 5, 6, 5, 7, 0, 0}},
	};
	{
		Case many{"300 equal pixels in pieces of 127", std::vector<uint8_t>(300, 9), {}};
		// 0x0259 is 601, so 300 pixels in runs. The count in a run byte has only seven bits, which
		// cuts the row into 127 + 127 + 46, written as 255, 255 and 2 * 46 + 1 = 93.
		many.expect = {0x59, 0x02, 0, 0, 0, 0, 255, 9, 255, 9, 93, 9, 0, 0};
		cases.push_back(many);
	}
	{
		Case distinct{"300 distinct neighbours stay unencoded", {}, {0x58, 0x02, 0, 0, 0, 0}};
		for (int i = 0; i < 300; i++) {
			distinct.row.push_back(static_cast<uint8_t>(i % 2 ? 1 : 2));
			distinct.expect.push_back(distinct.row.back());
		}
		distinct.expect.push_back(0);
		distinct.expect.push_back(0);
		cases.push_back(distinct);
	}
	for (const auto& c : cases) {
		const Rle_data got = encode_rle_frame(c.row.data(), static_cast<int>(c.row.size()), 1, 0, 0);
		EXPECT_EQ(Bytes(got.data.get(), got.data.get() + got.length), c.expect) << c.what;
	}
	const Rle_data none = encode_rle_frame(nullptr, 0, 5, 0, 0);
	EXPECT_EQ(Bytes(none.data.get(), none.data.get() + none.length), (Bytes{0, 0}));
}

TEST(RleEncoder, OffsetsAreRelativeToTheOrigin) {
	// The extents leave out the origin pixel itself: 3 columns with 2 to the left leave 3 - 2 - 1
	// = 0 on the right. The record's place is also counted from the origin, so picture column 1 is
	// stored as x = 1 - 2 = -1, written 0xff 0xff.
	const Shape_frame f = frame_of({"...", ".12"}, 2, 1);
	EXPECT_EQ(f.get_xleft(), 2);
	EXPECT_EQ(f.get_xright(), 0);
	EXPECT_EQ(f.get_yabove(), 1);
	EXPECT_EQ(f.get_ybelow(), 0);
	EXPECT_TRUE(f.is_rle());
	// One unencoded record of 2 at x = -1, y = 0.
	EXPECT_EQ(bytes_of(f), (Bytes{4, 0, 0xff, 0xff, 0, 0, 1, 2, 0, 0}));
	// Sparse rows cost more than the picture itself; the output just grows.
	std::vector<uint8_t> sparse(64, 255);
	// Every second pixel is opaque and becomes a record of its own, with six header bytes and one
	// colour. 64 pixels thus take 32 * 7 + 2 = 226 bytes.
	for (int i = 0; i < 64; i += 2) {
		sparse[i] = 3;
	}
	const Rle_data got = encode_rle_frame(sparse.data(), 64, 1, 0, 0);
	EXPECT_EQ(got.length, 32 * 7 + 2);
}

TEST(RleFrames, DecodeRoundTripsAndFixtureScanlines) {
	const Art wide = {std::string(130, '4') + ".." + std::string(140, '5'),
	                  std::string(200, '.') + "123456789" + std::string(63, '.')};
	const std::vector<Art> arts = {
	    {"..1..", ".121.", "12321", ".121.", "..1.."},
	    {"77.88", "....9", "aaaaa"},
	    wide,
	    {"1"},
	};
	for (const Art& art : arts) {
		const int w = static_cast<int>(art[0].size());
		const int h = static_cast<int>(art.size());
		// Through the engine's encoder.
		const Shape_frame f = frame_of(art, w / 2, h - 1);
		Image_buffer8 buf(w, h);
		buf.fill8(background);
		f.draw(&buf, w / 2, h - 1);
		EXPECT_EQ(art_of(buf), art);
		// Fixture scanlines of both kinds, painted directly.
		for (Scanlines kind : {Scanlines::plain, Scanlines::encoded}) {
			const Bytes lines = test_support::rle_scanlines(art, 1, 0, kind);
			// The scanlines are checked before painting because paint_rle is given no size and
			// depends on the end word to stop. The extents 1 and w - 2 span w columns with the
			// origin's; for the one-pixel picture the right extent is -1, which has to be accepted
			// too.
			ASSERT_TRUE(rle_data_is_valid(lines.data(), lines.size(), 1, w - 2, 0, h - 1));
			Image_buffer8 direct(w, h);
			direct.fill8(background);
			direct.paint_rle(1, 0, lines.data());
			EXPECT_EQ(art_of(direct), art);
		}
	}
	// Colour 255 covered by a scanline is painted like any other.
	const Bytes with_255 = test_support::rle_scanlines({"1ZZ2"}, 0, 0, Scanlines::encoded);
	Image_buffer8 buf(4, 1);
	buf.fill8(background);
	buf.paint_rle(0, 0, with_255.data());
	EXPECT_EQ(art_of(buf), (Art{"1ZZ2"}));
}

TEST(RleFrames, ValidatorRefusesDamagedScanlines) {
	using test_support::encoded_record;
	using test_support::end_word;
	using test_support::plain_record;
	struct Case {
		const char* what;
		Bytes data;
		bool valid;
	};
	// Reads must stay inside the given size and records inside the extents until the end word, and
	// what follows that word is ignored. A first word of 8 promises 4 colours, so 2 are too few.
	// Runs may not exceed their record, and a run of no pixels is refused. Two pixels at x = 2
	// reach column 3 and fail, while at x = 1 they end on column 2, the last one allowed.
	const std::vector<Case> cases = {
	    {"end word only", end_word(), true},
	    {"plain record", cat({plain_record(-2, 0, {1, 2, 3}), end_word()}), true},
	    {"trailing bytes after the end word", cat({end_word(), {9, 9, 9}}), true},
	    {"empty", {}, false},
	    {"half an end word", {0}, false},
	    {"no end word", plain_record(0, 0, {1}), false},
	    {"record header cut short", {6, 0, 0, 0}, false},
	    {"colours cut short", Bytes{8, 0, 0, 0, 0, 0, 1, 2}, false},
	    {"run of zero pixels", cat({encoded_record(0, 0, 2, {{true, 0, {1}}}), end_word()}), false},
	    {"runs past the record", cat({encoded_record(0, 0, 2, {{true, 3, {1}}}), end_word()}), false},
	    {"raw run cut short", cat({encoded_record(0, 0, 4, {{false, 4, {1, 2}}})}), false},
	    {"left of the extents", cat({plain_record(-3, 0, {1}), end_word()}), false},
	    {"right of the extents", cat({plain_record(2, 0, {1, 2}), end_word()}), false},
	    {"on the right edge", cat({plain_record(1, 0, {1, 2}), end_word()}), true},
	    {"above the extents", cat({plain_record(0, -1, {1}), end_word()}), false},
	    {"below the extents", cat({plain_record(0, 2, {1}), end_word()}), false},
	};
	for (const auto& c : cases) {
		// Extents: columns -2 .. 2, rows 0 .. 1.
		EXPECT_EQ(rle_data_is_valid(c.data.data(), c.data.size(), 2, 2, 0, 1), c.valid) << c.what;
	}
	EXPECT_FALSE(rle_data_is_valid(nullptr, 0, 0, 0, 0, 0));
}

TEST(RleFrames, Reflection) {
	struct Case {
		Art art;
		int xleft, yabove;
		Art expect;
		int exleft, eyabove;
	};
	// Mirroring swaps x and y around the origin, so columns become rows and the extents change
	// places. In the second case 12. over .34 turns into 1., 23 and .4, while xleft 2 and yabove 1
	// become 1 and 2.
	const std::vector<Case> cases = {
	    {{"123"}, 0, 0, {"1", "2", "3"}, 0, 0},
	    {{"12.", ".34"}, 2, 1, {"1.", "23", ".4"}, 1, 2},
	    {{"1..", "...", "..2"}, 1, 1, {"1..", "...", "..2"}, 1, 1},
	    {{"5555", "6..7"}, 0, 1, {"56", "5.", "5.", "57"}, 1, 0},
	};
	for (const auto& c : cases) {
		const Shape_frame f = frame_of(c.art, c.xleft, c.yabove);
		const auto r = f.make_reflected();
		ASSERT_TRUE(r);
		EXPECT_TRUE(r->is_rle());
		EXPECT_EQ(r->get_xleft(), f.get_yabove());
		EXPECT_EQ(r->get_xright(), f.get_ybelow());
		EXPECT_EQ(r->get_yabove(), f.get_xleft());
		EXPECT_EQ(r->get_ybelow(), f.get_xright());
		EXPECT_EQ(r->get_xleft(), c.exleft);
		EXPECT_EQ(r->get_yabove(), c.eyabove);
		Image_buffer8 buf(r->get_width(), r->get_height());
		buf.fill8(background);
		r->draw(&buf, r->get_xleft(), r->get_yabove());
		EXPECT_EQ(art_of(buf), c.expect);
	}
	// Colour 255 in the old frame is left out of the reflection, in plain and
	// encoded scanlines alike.
	for (Scanlines kind : {Scanlines::plain, Scanlines::encoded}) {
		const auto f =
		    read_one(test_support::rle_shape_entry({test_support::rle_frame({"1ZZ2", "Z3.."}, 0, 0, kind)}), 0);
		ASSERT_TRUE(f->get_data());
		const auto r = f->make_reflected();
		ASSERT_TRUE(r);
		Image_buffer8 buf(r->get_width(), r->get_height());
		buf.fill8(background);
		r->draw(&buf, r->get_xleft(), r->get_yabove());
		EXPECT_EQ(art_of(buf), (Art{"1.", ".3", "..", "2."}));
	}
	EXPECT_FALSE(Shape_frame().make_reflected());
}

TEST(RleFrames, ReflectionOfAFlatTileAndOfHugeSparseExtents) {
	// Each pixel holds its own index, y * 8 + x, so after the swap (x, y) must hold x * 8 + y. The
	// buffer needs no fill, since the tile drawn at (8, 8) covers all of it.
	std::vector<uint8_t> tile(64);
	for (int i = 0; i < 64; i++) {
		tile[i] = static_cast<uint8_t>(i);
	}
	const Shape_frame flat(tile.data(), 8, 8, 8, 8, false);
	const auto r = flat.make_reflected();
	ASSERT_TRUE(r);
	Image_buffer8 buf(8, 8);
	r->draw(&buf, 8, 8);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			EXPECT_EQ(buf.get_pixel8(x, y), x * 8 + y);
		}
	}
	// Two pixels at opposite corners of the largest extents: the reflection
	// must not need a picture of the whole 65535 x 65535 area.
	const Bytes corners =
	    test_support::rle_frame_raw(32767, 32767, 32767, 32767,
	                                cat({test_support::plain_record(-32767, -32767, {7}),
	                                     test_support::plain_record(32767, 32767, {8}), test_support::end_word()}));
	const auto huge = read_one(test_support::rle_shape_entry({corners}), 0);
	ASSERT_TRUE(huge->get_data());
	EXPECT_EQ(huge->get_width(), 65535);
	// Both pixels lie on the diagonal, so swapping x and y leaves the bytes as they were. Drawn at
	// (32767, 32767), the first lands on (0, 0) and the second on (65534, 65534), which the small
	// buffer clips away.
	const auto huge_reflected = huge->make_reflected();
	ASSERT_TRUE(huge_reflected);
	EXPECT_EQ(bytes_of(*huge_reflected), bytes_of(*huge));
	Image_buffer8 small(3, 3);
	small.fill8(background);
	huge_reflected->draw_rle(&small, 32767, 32767);
	EXPECT_EQ(art_of(small), (Art{"7..", "...", "..."}));
}

TEST(RleFrames, HitTest) {
	// One scanline of 3 pixels at x = 5 on row 2, and one at x = -1 on row 0.
	const Shape_frame f = frame_of({"........1.", "..........", ".......123"}, 2, 0);
	struct Case {
		int x, y;
		bool hit;
	};
	// With xleft = 2 the digits of row 2 stand at x = 5 .. 7 and the lone pixel of row 0 at x = 6.
	// A scanline answers for one more pixel at either end, so 4 and 8 hit on row 2 while 3 and 9
	// miss. Rows have no such margin: (6, 1) misses although the pixels above and below it are
	// set.
	const std::vector<Case> cases = {{4, 2, true},  {5, 2, true}, {8, 2, true}, {9, 2, false}, {3, 2, false},
	                                 {6, 1, false}, {5, 0, true}, {7, 0, true}, {8, 0, false}, {6, 3, false}};
	for (const auto& c : cases) {
		EXPECT_EQ(f.contains_point(c.x, c.y), c.hit) << c.x << "," << c.y;
	}
	std::vector<uint8_t> tile(64, 1);
	const Shape_frame flat(tile.data(), 8, 8, 8, 8, false);
	EXPECT_TRUE(flat.contains_point(-8, -8));
	EXPECT_TRUE(flat.contains_point(-2, -2));
	EXPECT_FALSE(flat.contains_point(-1, -2));
	EXPECT_FALSE(flat.contains_point(-2, -1));
	EXPECT_FALSE(flat.contains_point(-9, -3));
	EXPECT_FALSE(Shape_frame().contains_point(0, 0));
}

TEST(FramePainting, FlatTilesAndMovedPictures) {
	auto pixels = std::make_unique<uint8_t[]>(64);
	for (int i = 0; i < 64; i++) {
		pixels[i] = static_cast<uint8_t>(i + 1);
	}
	// A flat frame takes the array over without copying it, which leaves the caller's pointer
	// null. The address has to be noted beforehand to show that get_data returns the same memory.
	const uint8_t* raw = pixels.get();
	const Shape_frame flat(pixels, 8, 8, 8, 8, false);
	EXPECT_EQ(pixels, nullptr);
	EXPECT_EQ(flat.get_data(), raw);
	EXPECT_FALSE(flat.is_rle());
	// The tile ends one column before its origin, so the right extent is 8 - 8 - 1 = -1. Drawn at
	// (9, 10) it covers columns 1 .. 8 and rows 2 .. 9.
	EXPECT_EQ(flat.get_xleft(), 8);
	EXPECT_EQ(flat.get_xright(), -1);
	EXPECT_EQ(flat.get_width(), 8);
	Image_buffer8 buf(10, 10);
	buf.fill8(0);
	flat.draw(&buf, 9, 10); // top-left at (1, 2)
	EXPECT_EQ(buf.get_pixel8(1, 2), 1);
	EXPECT_EQ(buf.get_pixel8(8, 9), 64);
	EXPECT_EQ(buf.get_pixel8(0, 2), 0);

	// An RLE frame from a moved picture leaves the picture with the caller.
	auto picture = std::make_unique<uint8_t[]>(2);
	picture[0] = 3;
	picture[1] = 255;
	const Shape_frame rle(picture, 2, 1, 0, 0, true);
	ASSERT_NE(picture, nullptr);
	EXPECT_EQ(bytes_of(rle), (Bytes{2, 0, 0, 0, 0, 0, 3, 0, 0}));
}

TEST(FramePainting, Painters) {
	// Colours 253 and 254 are translucent with two tables.
	const Art art = {"1WX", "2.2", "YY3", "XXX"};
	const Shape_frame f = frame_of(art, 0, 0);
	// The tables lie end to end, 256 bytes each, and the first belongs to colour 255 - count. With
	// two tables 253 ('X') turns into 20 ('k') and 254 ('Y') into 21 ('l'), while 252 ('W') stays
	// opaque.
	std::vector<uint8_t> xforms(2 * 256);
	for (int i = 0; i < 256; i++) {
		xforms[i] = 20;       // colour 253
		xforms[256 + i] = 21; // colour 254
	}
	uint8_t remap[256];
	uint8_t dark[256];
	// remap is indexed by the frame's colour, so 1 becomes 5. dark is indexed by the colour
	// already in the buffer, so the background turns into 30 ('u') wherever the frame has a pixel,
	// whatever that pixel's own colour.
	for (int i = 0; i < 256; i++) {
		remap[i] = static_cast<uint8_t>(i < 10 ? i + 4 : i);
		dark[i] = i == background ? 30 : static_cast<uint8_t>(i);
	}
	struct Case {
		const char* what;
		int painter;
		Art expect;
	};
	// The outline fills the top and bottom rows and marks both ends of the scanlines between them:
	// YY3 becomes 9.9, with its middle left untouched.
	const std::vector<Case> cases = {
	    {"plain", 0, {"1WX", "2.2", "YY3", "XXX"}},       {"remapped", 1, {"5WX", "6.6", "YY7", "XXX"}},
	    {"translucent", 2, {"1Wk", "2.2", "ll3", "kkk"}}, {"silhouette", 3, {"uuu", "u.u", "uuu", "uuu"}},
	    {"outline", 4, {"999", "9.9", "9.9", "999"}},
	};
	for (const auto& c : cases) {
		Image_buffer8 buf(3, 4);
		buf.fill8(background);
		switch (c.painter) {
		case 0:
			f.draw_rle(&buf, 0, 0);
			break;
		case 1:
			f.draw_rle_remapped(&buf, 0, 0, remap);
			break;
		case 2:
			f.draw_rle_translucent(&buf, 0, 0, xforms.data(), 2);
			break;
		case 3:
			f.draw_rle_silhouette(&buf, 0, 0, dark);
			break;
		case 4:
			f.draw_rle_outline(&buf, 0, 0, 9);
			break;
		}
		EXPECT_EQ(art_of(buf), c.expect) << c.what;
	}
	// Without tables nothing is translucent.
	Image_buffer8 buf(3, 4);
	buf.fill8(background);
	f.draw_rle_translucent(&buf, 0, 0, nullptr, 0);
	EXPECT_EQ(art_of(buf), art);
	// An identity silhouette leaves the buffer as it was.
	uint8_t identity[256];
	for (int i = 0; i < 256; i++) {
		identity[i] = static_cast<uint8_t>(i);
	}
	buf.fill8(5);
	f.draw_rle_silhouette(&buf, 0, 0, identity);
	EXPECT_EQ(art_of(buf), (Art{"555", "555", "555", "555"}));
}

TEST(FramePainting, TranslucentRunsAndTheirTables) {
	// With 4 tables colours 251..254 are translucent, 251 through the first;
	// 250 and 255 are painted as they are, in repeat and raw runs alike.
	std::vector<uint8_t> xforms(4 * 256);
	for (int t = 0; t < 4; t++) {
		for (int i = 0; i < 256; i++) {
			xforms[t * 256 + i] = static_cast<uint8_t>(10 + t);
		}
	}
	uint8_t dark[256];
	for (int i = 0; i < 256; i++) {
		dark[i] = 1;
	}
	const Art art = {"VVWXYZZ", "VWXYZ.."};
	for (Scanlines kind : {Scanlines::plain, Scanlines::encoded}) {
		const auto f = read_one(test_support::rle_shape_entry({test_support::rle_frame(art, 0, 0, kind)}), 0);
		ASSERT_TRUE(f->get_data());
		Image_buffer8 buf(7, 2);
		buf.fill8(background);
		f->draw_rle_translucent(&buf, 0, 0, xforms.data(), 4);
		EXPECT_EQ(art_of(buf), (Art{"aabcdZZ", "abcdZ.."}));
		buf.fill8(background);
		f->draw_rle(&buf, 0, 0);
		EXPECT_EQ(art_of(buf), art);
		// With 3 tables colour 251 ('V') is opaque.
		buf.fill8(background);
		// The translucent colours end at 254 and grow downwards. With 3 tables they start at 255 -
		// 3 = 252, so 'W' now goes through the first table and gives 'a' where it gave 'b' before.
		f->draw_rle_translucent(&buf, 0, 0, xforms.data(), 3);
		EXPECT_EQ(art_of(buf), (Art{"VVabcZZ", "VabcZ.."}));
		buf.fill8(background);
		f->draw_rle_silhouette(&buf, 0, 0, dark);
		EXPECT_EQ(art_of(buf), (Art{"1111111", "11111.."}));
		buf.fill8(background);
		f->draw_rle_outline(&buf, 0, 0, 9);
		EXPECT_EQ(art_of(buf), (Art{"9999999", "99999.."}));
	}
}

TEST(FramePainting, VisibilityTestAndClipping) {
	Art big(10, std::string(10, '1'));
	const Shape_frame f10 = frame_of(big, 0, 0);
	const Shape_frame f5 = frame_of(Art(5, std::string(5, '2')), 0, 0);
	struct Case {
		const Shape_frame* frame;
		int x, y;
		// Number of pixels inside the clip, which spans columns and rows 10 .. 19. The 10 x 10
		// frame at x = 1 covers columns 1 .. 10 and shows one column of 10 pixels; at x = 0 it
		// ends at 9 and shows none. The 5 x 5 frame at (8, 8) keeps 3 x 3 = 9 pixels, and at (18,
		// 18) 2 x 2 = 4.
		int painted;
	};
	// Buffer 30 x 30 with the clip (10, 10, 10, 10).
	const std::vector<Case> cases = {
	    {&f10, -5, 12, 0}, {&f5, 3, 12, 0},    {&f10, 0, 10, 0}, {&f10, 1, 10, 10},
	    {&f10, 20, 10, 0}, {&f10, 19, 10, 10}, {&f10, 10, 0, 0}, {&f10, 10, 1, 10},
	    {&f10, 10, 20, 0}, {&f10, 15, 15, 25}, {&f5, 8, 8, 9},   {&f5, 18, 18, 4},
	};
	const Shape_frame tiny = frame_of({"1"}, 0, 0);
	std::vector<uint8_t> tile(64, 3);
	const Shape_frame flat(tile.data(), 8, 8, 8, 8, false);
	Image_buffer8 far(4, 4);
	far.fill8(background);
	// Origins at the ends of the coordinate range paint nothing, and the
	// scanline offsets added to them do not overflow.
	for (int pos : {INT_MIN, INT_MAX}) {
		tiny.draw_rle(&far, pos, 0);
		tiny.draw_rle_translucent(&far, 0, pos, nullptr, 0);
		tiny.draw_rle_outline(&far, pos, pos, 9);
		flat.draw(&far, pos, pos);
		// A null table will do here only because nothing is visible and so no colour is looked up.
		f10.draw_rle_silhouette(&far, pos, 0, nullptr);
	}
	EXPECT_EQ(art_of(far), (Art{"....", "....", "....", "...."}));
	for (const auto& c : cases) {
		for (int painter = 0; painter < 5; painter++) {
			Image_buffer8 buf(30, 30);
			buf.fill8(background);
			buf.set_clip(10, 10, 10, 10);
			uint8_t table[256];
			for (int i = 0; i < 256; i++) {
				table[i] = 7;
			}
			switch (painter) {
			case 0:
				c.frame->draw_rle(&buf, c.x, c.y);
				break;
			case 1:
				c.frame->draw_rle_remapped(&buf, c.x, c.y, table);
				break;
			case 2:
				c.frame->draw_rle_translucent(&buf, c.x, c.y, table, 1);
				break;
			case 3:
				c.frame->draw_rle_silhouette(&buf, c.x, c.y, table);
				break;
			case 4:
				c.frame->draw_rle_outline(&buf, c.x, c.y, 9);
				break;
			}
			int painted = 0;
			for (int y = 0; y < 30; y++) {
				for (int x = 0; x < 30; x++) {
					const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
					if (buf.get_pixel8(x, y) != background) {
						EXPECT_TRUE(inside) << "painter " << painter << " wrote outside the clip";
						painted++;
					}
				}
			}
			// The outline leaves the inside of a square unpainted, so its count is compared only
			// when the frame lies wholly outside the clip.
			if (painter != 4) {
				EXPECT_EQ(painted, c.painted) << "painter " << painter << " at " << c.x << "," << c.y;
			} else if (c.painted == 0) {
				EXPECT_EQ(painted, 0);
			}
		}
	}
}
