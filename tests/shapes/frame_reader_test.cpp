/*
 * Checks how one frame is read out of a shape entry, either run-length encoded or made of flat 8 x
 * 8 tiles. Entries are built in memory, placed inside a larger source and read by read_at, which
 * gathers the returned frame count, the frame and the text sent to stderr. Good frames are
 * compared as painted pictures. Damaged ones must leave the frame without data and print a
 * message, while the count still tells how much of the entry could be used.
 */
#include "files/data_source.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"
#include "support/shape_fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using test_support::Art;
using test_support::Bytes;
using test_support::Scanlines;

namespace {
// Must differ from the colours in the pictures, or untouched pixels could not be told from painted
// ones.
constexpr uint8_t background = 200;

Art painted(const Shape_frame& f) {
	return test_support::painted_frame(&f, background);
}

struct Read {
	int count;
	std::unique_ptr<Shape_frame> frame;
	std::string errors;
};

// Reads frame f of an entry placed at byte 16 of a source; entry_len may
// claim more (or less) than the entry's bytes.
Read read_at(const Bytes& entry, int f, int64_t entry_len = -1) {
	// The filler makes a read go wrong if offsets are taken from the start of the source instead
	// of the start of the entry.
	Bytes file(16, 0xAB);
	file.insert(file.end(), entry.begin(), entry.end());
	IBufferDataView src(file.data(), file.size());
	Read r;
	r.frame = std::make_unique<Shape_frame>();
	testing::internal::CaptureStderr();
	// A negative entry_len stands for the entry's true size; other values are passed on as
	// claimed.
	r.count = r.frame->read_frame(&src, 16, static_cast<uint32_t>(entry_len < 0 ? entry.size() : entry_len), f);
	r.errors = testing::internal::GetCapturedStderr();
	return r;
}

const Art arrow = {"..1..", ".111.", "11111"};
const Art bar = {"2233445566"};

Bytes two_frames() {
	return test_support::rle_shape_entry({test_support::rle_frame(arrow, 2, 2, Scanlines::plain),
	                                      test_support::rle_frame(bar, 0, 0, Scanlines::encoded)});
}

Bytes cat(Bytes a, const Bytes& b) {
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// Writes little-endian. In a two-frame entry the frame offsets are at bytes 4 and 8 and the table
// ends at 12.
void set_u32(Bytes& b, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++) {
		b[at + i] = static_cast<uint8_t>(v >> (8 * i));
	}
}
} // namespace

TEST(FrameReader, ReadsEachFrameOfAnRleEntry) {
	const Bytes entry = two_frames();
	Read r = read_at(entry, 0);
	EXPECT_EQ(r.count, 2);
	ASSERT_TRUE(r.frame->get_data());
	EXPECT_TRUE(r.frame->is_rle());
	// The origin is at (2, 2) in a picture of three rows, so no row lies below it: 3 - 1 - 2 = 0.
	EXPECT_EQ(r.frame->get_xleft(), 2);
	EXPECT_EQ(r.frame->get_ybelow(), 0);
	EXPECT_EQ(painted(*r.frame), arrow);
	r = read_at(entry, 1);
	EXPECT_EQ(r.count, 2);
	ASSERT_TRUE(r.frame->get_data());
	EXPECT_EQ(painted(*r.frame), bar);
	EXPECT_EQ(r.errors, "");
	// Beyond the last frame: the count, the RLE flag, and nothing read.
	r = read_at(entry, 2);
	EXPECT_EQ(r.count, 2);
	EXPECT_TRUE(r.frame->is_rle());
	EXPECT_FALSE(r.frame->get_data());
	EXPECT_EQ(r.errors, "");
	// An empty entry.
	IBufferDataView src(entry.data(), entry.size());
	Shape_frame f;
	EXPECT_EQ(f.read_frame(&src, 0, 0, 0), 0);
	EXPECT_FALSE(f.get_data());
}

TEST(FrameReader, KindFollowsTheLengthWord) {
	// One frame of 8 + 9 bytes of scanlines (odd), so the entry is odd too.
	const Bytes odd_entry = test_support::rle_shape_entry({test_support::rle_frame({"123"}, 0, 0, Scanlines::plain)});
	// In the notes below, L is the length passed to read_frame and D the length word stored in the
	// entry. One spare byte is accepted as padding only if it makes L even.
	ASSERT_EQ(odd_entry.size() % 2, 1U);
	Bytes padded = odd_entry;
	padded.push_back(0); // L = D + 1 and L even: still RLE
	Read r = read_at(padded, 0);
	EXPECT_EQ(r.count, 1);
	ASSERT_TRUE(r.frame->is_rle());
	EXPECT_EQ(painted(*r.frame), (Art{"123"}));

	const Bytes even_entry = test_support::rle_shape_entry({test_support::rle_frame({"1234"}, 0, 0, Scanlines::plain)});
	ASSERT_EQ(even_entry.size() % 2, 0U);
	padded = even_entry;
	padded.push_back(0); // L = D + 1 and L odd: flat
	r = read_at(padded, 0);
	EXPECT_FALSE(r.frame->is_rle());
	// Taken as flat, the entry is shorter than one tile of 64 bytes, so it holds no frames.
	EXPECT_EQ(r.count, 0);
}

TEST(FrameReader, FlatTiles) {
	std::vector<Bytes> tiles;
	for (char c : {'1', '2', '3'}) {
		tiles.push_back(test_support::flat_tile(Art(8, std::string(8, c))));
	}
	Bytes entry = test_support::flat_shape_entry(tiles);
	entry.push_back(9); // a stray byte does not make a tile
	struct Case {
		int frame;
		int colour; // -1: no tile
	};
	// Tile numbers wrap at 32: frame 33 reads tile 1, which has colour 2, while 35 becomes 3, one
	// past the last tile.
	for (const Case c : std::vector<Case>{{0, 1}, {2, 3}, {33, 2}, {3, -1}, {35, -1}, {-1, -1}}) {
		Read r = read_at(entry, c.frame);
		EXPECT_EQ(r.count, 3);
		EXPECT_FALSE(r.frame->is_rle());
		EXPECT_EQ(r.frame->get_xleft(), 8);
		// The origin lies just past the tile's last column, so the width is still 8 + (-1) + 1 =
		// 8. Missing tiles get the same extents.
		EXPECT_EQ(r.frame->get_xright(), -1);
		EXPECT_EQ(r.frame->get_yabove(), 8);
		EXPECT_EQ(r.frame->get_ybelow(), -1);
		if (c.colour < 0) {
			EXPECT_FALSE(r.frame->get_data()) << c.frame;
		} else {
			ASSERT_TRUE(r.frame->get_data()) << c.frame;
			EXPECT_EQ(r.frame->get_size(), 64);
			EXPECT_EQ(painted(*r.frame), Art(8, std::string(8, static_cast<char>('0' + c.colour))));
		}
	}
}

TEST(FrameReader, HeaderOnlyFrameHasTheEndWordAlone) {
	const Bytes entry = test_support::rle_shape_entry({test_support::rle_frame_raw(1, 1, 1, 1, {})});
	Read r = read_at(entry, 0);
	ASSERT_TRUE(r.frame->get_data());
	// The entry held no scanlines; the two bytes are the end word, which lets a painter stop at
	// once.
	EXPECT_EQ(r.frame->get_size(), 2);
	EXPECT_EQ(painted(*r.frame), (Art{"...", "...", "..."}));
}

// Each case breaks one thing. The count is 0 when the entry or its table is unusable, and the full
// number when the fault lies in one frame only.
TEST(FrameReader, DamagedEntriesAndFramesAreLeftOut) {
	using test_support::encoded_record;
	using test_support::end_word;
	using test_support::plain_record;
	struct Case {
		const char* what;
		Bytes entry;
		int frame;
		int64_t claimed_len;
		int count;
	};
	std::vector<Case> cases;
	const Bytes good = two_frames();
	{
		Bytes cut = good;
		// The claimed length stays that of the whole entry, so it reaches three bytes past the
		// source.
		cut.resize(cut.size() - 3);
		cases.push_back({"entry runs past the end of the file", cut, 0, static_cast<int64_t>(good.size()), 0});
	}
	{
		Bytes b = good;
		set_u32(b, 4, 2);
		cases.push_back({"first frame offset below 4", b, 0, -1, 0});
		set_u32(b, 4, 0xFFFFFFF0u);
		cases.push_back({"frame table larger than the entry", b, 0, -1, 0});
	}
	{
		Bytes b = good;
		set_u32(b, 8, static_cast<uint32_t>(b.size()) + 4);
		cases.push_back({"second frame starts past the entry", b, 1, -1, 2});
		// As a signed 32-bit value this is below zero.
		set_u32(b, 8, 0x80000000u);
		cases.push_back({"negative frame offset", b, 1, -1, 2});
		// The same bad offset also spoils frame 0, since a frame's length is found from the start
		// of the next one.
		cases.push_back({"frame before it ends where the next begins", b, 0, -1, 2});
		set_u32(b, 8, 8);
		cases.push_back({"frame offset inside the table", b, 1, -1, 2});
	}
	{
		// Scanlines that lie outside the extents the frame claims.
		const Bytes lines = test_support::rle_scanlines({"111"}, 0, 0, Scanlines::plain);
		// Three pixels in a frame whose extents allow 0 + 1 + 1 = 2 columns.
		cases.push_back({"scanline beyond the extents",
		                 test_support::rle_shape_entry({test_support::rle_frame_raw(0, 1, 0, 0, lines)}), 0, -1, 1});
		// The width would be -20 + 0 + 1 = -19.
		cases.push_back({"negative extents",
		                 test_support::rle_shape_entry({test_support::rle_frame_raw(-20, 0, 0, 0, end_word())}), 0, -1,
		                 1});
		cases.push_back({"huge extents, scanline far outside",
		                 test_support::rle_shape_entry({test_support::rle_frame_raw(
		                     0, 32767, 0, 32767, cat(plain_record(-30000, 5, {1, 2}), end_word()))}),
		                 0, -1, 1});
	}
	{
		// The two pixels fit the extents exactly, so the absent end word is the only fault.
		Bytes no_end = plain_record(0, 0, {1, 2});
		cases.push_back({"no end word",
		                 test_support::rle_shape_entry({test_support::rle_frame_raw(0, 1, 0, 0, no_end)}), 0, -1, 1});
		// The two zero bytes added below form a proper end word, which leaves the empty run as the
		// only fault.
		Bytes zero_run = encoded_record(0, 0, 2, {{true, 0, {1}}});
		zero_run.push_back(0);
		zero_run.push_back(0);
		cases.push_back({"run of no pixels",
		                 test_support::rle_shape_entry({test_support::rle_frame_raw(0, 1, 0, 0, zero_run)}), 0, -1, 1});
		// The record claims 2 pixels but its run has 127. The extents are wide enough for the run,
		// so they are not what rejects it.
		Bytes long_run = encoded_record(0, 0, 2, {{false, 127, Bytes(127, 1)}});
		long_run.push_back(0);
		long_run.push_back(0);
		cases.push_back({"raw run longer than its record",
		                 test_support::rle_shape_entry({test_support::rle_frame_raw(0, 200, 0, 0, long_run)}), 0, -1,
		                 1});
	}
	{
		// Only the frame is cut short: a frame whose length is below its header.
		Bytes b =
		    test_support::rle_shape_entry({Bytes{1, 0, 0, 0}, test_support::rle_frame({"1"}, 0, 0, Scanlines::plain)});
		// Frame 0 has 4 bytes where the header alone takes 8. The frame after it is whole, so the
		// count is still 2.
		cases.push_back({"frame shorter than its header", b, 0, -1, 2});
	}
	for (auto& c : cases) {
		Read r = read_at(c.entry, c.frame, c.claimed_len);
		EXPECT_EQ(r.count, c.count) << c.what;
		EXPECT_FALSE(r.frame->get_data()) << c.what;
		EXPECT_NE(r.errors.find("Damaged shape frame"), std::string::npos) << c.what << ": " << r.errors;
	}
}
