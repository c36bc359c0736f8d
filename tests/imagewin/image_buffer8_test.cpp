/*
 * Checks drawing, copying, clipping and run-length painting on an 8-bit indexed buffer. Most tests
 * draw on a buffer a few pixels wide, turn it into text with rows_of and compare that with a
 * picture written out in the test. Where writes beyond the area matter, the buffer borrows a
 * larger block preset to 0xEE, whose margin is then read directly. A clip stays in force on its
 * buffer until it is set again or cleared, so the order of calls within a test matters, while
 * table-driven cases each start with a new buffer.
 */
#include "imagewin/image_buffer8.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace {
// Rows of the buffer as text: '.' for 0, digits for 1..9, letters from 10, '#' for 255.
std::vector<std::string> rows_of(const Image_buffer8& buf) {
	std::vector<std::string> rows;
	for (int y = 0; y < buf.get_height(); y++) {
		std::string row;
		for (int x = 0; x < buf.get_width(); x++) {
			// Reading starts at minus the offset, so the text begins at the area's top-left pixel
			// wherever the origin lies. The clip does not hide pixels here: CopyVariants still
			// sees column 0 while its clip starts at column 1.
			const int c = buf.get_pixel8(x - buf.get_offset_x(), y - buf.get_offset_y());
			if (c == 0) {
				row += '.';
			} else if (c == 255) {
				row += '#';
			} else if (c < 10) {
				row += static_cast<char>('0' + c);
			} else if (c < 36) {
				row += static_cast<char>('a' + c - 10);
			} else {
				// Colours 36 to 254 all look alike in the text, so tests that need such a value
				// read the pixel itself.
				row += '?';
			}
		}
		rows.push_back(row);
	}
	return rows;
}

using Rows = std::vector<std::string>;

// Surface memory 8 wider and taller than the area, as the window makes it,
// so that writes into the guard band are visible and stray writes are caught.
struct Borrowed_surface {
	// The order of these members matters: memory is sized from pitch, and buf is given a pointer
	// into memory, so both must be initialised before it. That pointer also means a copy of the
	// struct would still draw into the first one's memory.
	int w, h, pitch;
	std::vector<uint8_t> memory;
	Image_buffer8 buf;
	Borrowed_surface(int area_w, int area_h)
	    : w(area_w), h(area_h), pitch(area_w + 8), memory(static_cast<size_t>(pitch) * (area_h + 8), 0xEE),
	      buf(area_w, area_h, memory.data() + 4 * pitch + 4, pitch) {}
	// Takes area coordinates, with -4 to -1 and the four past the far edge reaching the margin.
	// For a 4-wide area the pitch is 12, so band(-1, 1) reads byte 5 * 12 + 3 = 63.
	uint8_t band(int x, int y) const { return memory[static_cast<size_t>(y + 4) * pitch + x + 4]; }
};
} // namespace

TEST(ImageBuffer8, OwningConstructionAndClipReset) {
	Image_buffer8 buf(7, 5);
	EXPECT_TRUE(buf.owns_pixels());
	EXPECT_EQ(buf.get_line_width(), 7);
	EXPECT_EQ(buf.get_depth(), 8);
	EXPECT_EQ(buf.get_pixel_size(), 1);
	EXPECT_EQ(buf.get_clip_w(), 7);
	EXPECT_EQ(buf.get_clip_h(), 5);
	buf.set_offsets(2, 1);
	buf.set_clip(0, 0, 1, 1);
	buf.clear_clip();
	// The clip is kept in coordinates relative to the origin, so the full area starts at minus the
	// offsets, not at 0.
	EXPECT_EQ(buf.get_clip_x(), -2);
	EXPECT_EQ(buf.get_clip_y(), -1);
	EXPECT_EQ(buf.get_clip_w(), 7);
	EXPECT_EQ(buf.get_clip_h(), 5);
	auto other = buf.create_another(3, 4);
	EXPECT_EQ(other->get_width(), 3);
	EXPECT_EQ(other->get_height(), 4);
	EXPECT_EQ(other->get_line_width(), 3);
	EXPECT_TRUE(static_cast<Image_buffer8*>(other.get())->owns_pixels());

	Image_buffer8 borrowed(0, 0, nullptr, 0);
	EXPECT_FALSE(borrowed.owns_pixels());
	borrowed.fill8(3); // nothing attached yet: no write
}

TEST(ImageBuffer8, Fill8RunsThroughTheGuardColumnsOfABorrowedBuffer) {
	Borrowed_surface s(4, 2);
	s.buf.fill8(1);
	// Row 0: the 4 area pixels plus the 8 guard bytes up to the next row's area.
	for (int x = 0; x < 4; x++) {
		EXPECT_EQ(s.band(x, 0), 1);
		EXPECT_EQ(s.band(x, 1), 1);
	}
	// With a pitch of 12 these are bytes 4 and 11 after the area's first pixel, the first and last
	// guard bytes between the two rows. Both are painted because the fill does not stop at the end
	// of a row.
	EXPECT_EQ(s.band(4, 0), 1);
	EXPECT_EQ(s.band(-1, 1), 1);
	EXPECT_EQ(s.band(-1, 0), 0xEE); // before the area's top-left pixel
	EXPECT_EQ(s.band(0, 2), 0xEE);  // below the last row
	EXPECT_EQ(s.band(3, -1), 0xEE);
}

TEST(ImageBuffer8, RectangleAndLineClipping) {
	enum Op { rect, hline, translucent_rect, translucent_hline };
	// x, y, w and h give the shape and cx to ch the clip; the hline operations ignore h. Ends are
	// exclusive: a line at -3 of length 4 covers -3 to 0 and misses a clip starting at 1, while a
	// rectangle at -4 of width 6 reaches exactly column 1.
	struct Case {
		const char* what;
		Op op;
		int x, y, w, h;
		int cx, cy, cw, ch;
		Rows expect;
	};
	const Rows blank = {"......", "......", "......", "......"};
	const std::vector<Case> cases = {
	    {"rect left of clip, w = 5", rect, -4, 1, 5, 2, 1, 1, 5, 3, blank},
	    {"rect reaches one column", rect, -4, 1, 6, 2, 1, 1, 5, 3, {"......", ".1....", ".1....", "......"}},
	    {"rect cut at right and bottom", rect, 3, 2, 10, 10, 1, 1, 5, 3, {"......", "......", "...111", "...111"}},
	    {"rect cut at left and top", rect, -9, -9, 11, 11, 1, 1, 5, 3, {"......", ".1....", "......", "......"}},
	    {"rect wholly right of clip", rect, 6, 0, 3, 3, 1, 1, 5, 3, blank},
	    {"rect wholly below clip", rect, 1, 4, 3, 3, 1, 1, 5, 3, blank},
	    {"rect negative height", rect, 1, 1, 3, -1, 1, 1, 5, 3, blank},
	    {"rect zero width", rect, 1, 1, 0, 2, 1, 1, 5, 3, blank},
	    {"hline on row past clip", hline, 1, 3, 3, 0, 1, 0, 5, 3, blank},
	    {"hline on last clip row", hline, 1, 2, 3, 0, 1, 0, 5, 3, {"......", "......", ".111..", "......"}},
	    {"hline above clip", hline, 1, 0, 3, 0, 1, 1, 5, 3, blank},
	    {"hline cut both sides", hline, -3, 1, 20, 0, 1, 1, 5, 3, {"......", ".11111", "......", "......"}},
	    {"hline ending on the clip edge", hline, -3, 1, 4, 0, 1, 1, 5, 3, blank},
	    {"hline zero length", hline, 2, 1, 0, 0, 1, 1, 5, 3, blank},
	    {"translucent rect", translucent_rect, -2, 2, 4, 9, 1, 1, 5, 3, {"......", "......", ".3....", ".3...."}},
	    {"translucent hline", translucent_hline, 4, 1, 9, 0, 1, 1, 5, 3, {"......", "....33", "......", "......"}},
	    {"translucent hline outside", translucent_hline, 4, 0, 9, 0, 1, 1, 5, 3, blank},
	};
	uint8_t table[256];
	for (int i = 0; i < 256; i++) {
		// A background of 0 becomes 3 through this table. The colour 99 passed to the translucent
		// calls would print as '?', so the 3s show that the result comes from the pixel already
		// there.
		table[i] = static_cast<uint8_t>(i + 3);
	}
	for (const auto& c : cases) {
		Image_buffer8 buf(6, 4);
		buf.fill8(0);
		buf.set_clip(c.cx, c.cy, c.cw, c.ch);
		switch (c.op) {
		case rect:
			// The size comes before the position in these calls, unlike in Case.
			buf.fill8_rect(1, c.w, c.h, c.x, c.y);
			break;
		case hline:
			buf.fill_hline8(1, c.w, c.x, c.y);
			break;
		case translucent_rect:
			buf.fill_translucent8(99, c.w, c.h, c.x, c.y, table);
			break;
		case translucent_hline:
			buf.fill_hline_translucent8(99, c.w, c.x, c.y, table);
			break;
		}
		EXPECT_EQ(rows_of(buf), c.expect) << c.what;
	}
}

TEST(ImageBuffer8, HugeCoordinatesDoNotWrapIntoTheBuffer) {
	Image_buffer8 buf(4, 4);
	buf.fill8(0);
	// The exclusive right edge is INT_MIN + 1 + INT_MAX = 0, so the rectangle ends just before the
	// first column, and likewise for the rows.
	buf.fill8_rect(1, INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1);
	EXPECT_EQ(rows_of(buf), (Rows{"....", "....", "....", "...."}));
	buf.fill_hline8(1, INT_MAX, INT_MAX - 2, 0);
	// 3 + INT_MAX does not fit an int. A wrapped, negative end would drop the line, but column 3
	// must still be painted.
	buf.fill_hline8(1, INT_MAX, 3, 1);
	EXPECT_EQ(rows_of(buf), (Rows{"....", "...1", "....", "...."}));
	buf.put_pixel8(1, INT_MAX, INT_MAX);
	// The distance between these ends is 2^32 - 1, more than an int can hold, so the clipping and
	// the slope need wider arithmetic.
	buf.draw_line8(2, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
	buf.draw_line8(3, INT_MAX, INT_MIN, INT_MIN, INT_MAX);
	// Drawn last, so it covers whatever the diagonals left in row 2.
	buf.draw_line8(4, INT_MIN, 2, INT_MAX, 2);
	const Rows rows = rows_of(buf);
	// The long diagonals cross the buffer near its own diagonals; what matters
	// is that only pixels of the buffer were touched and row 2 is a full line.
	EXPECT_EQ(rows[2], "4444");
}

TEST(ImageBuffer8, Copy8ClipsAndEntersTheSourceAtTheCutOff) {
	std::vector<uint8_t> src(100);
	std::iota(src.begin(), src.end(), 0);
	Image_buffer8 buf(320, 200);
	buf.fill8(255);
	buf.copy8(src.data(), 10, 10, -3, -2);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 7; x++) {
			// The cut takes three columns and two rows off the source, so pixel (0, 0) comes from
			// src[2 * 10 + 3] = 23. What remains is 7 wide and 8 high, and the pixels just past it
			// keep 255.
			EXPECT_EQ(buf.get_pixel8(x, y), src[(y + 2) * 10 + x + 3]) << x << "," << y;
		}
		EXPECT_EQ(buf.get_pixel8(7, y), 255);
	}
	EXPECT_EQ(buf.get_pixel8(0, 8), 255);

	testing::internal::CaptureStderr();
	// A null source is reported on stderr with exactly this text and draws nothing, so pixel (0,
	// 0) still holds 23 from the copy before.
	buf.copy8(nullptr, 10, 10, 0, 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "WTF! src_pixels in Image_buffer8::copy8 was 0!\n");
	EXPECT_EQ(buf.get_pixel8(0, 0), src[23]);
}

TEST(ImageBuffer8, CopyVariants) {
	const uint8_t src[] = {0, 5, 0, 6, 7, 0};
	Image_buffer8 buf(4, 3);
	buf.fill8(1);
	// The source is 3 x 2, with rows 0 5 0 and 6 7 0. Zeros are skipped and leave the background's
	// 1 in place.
	buf.copy_transparent8(src, 3, 2, 1, 1);
	EXPECT_EQ(rows_of(buf), (Rows{"1111", "1151", "1671"}));

	buf.fill8(1);
	buf.set_clip(1, 0, 3, 3);
	// The five pixels 5 0 6 7 0 start at column -1, so 6 is the first one inside the clip. The
	// final 0 is written this time, since a plain line copy has no transparent colour.
	buf.copy_hline8(src + 1, 5, -1, 2); // two pixels cut on the left
	EXPECT_EQ(rows_of(buf), (Rows{"1111", "1111", "167."}));

	// Colours 250..252 are translucent; each table adds its own amount.
	std::vector<uint8_t> tables(3 * 256);
	for (int t = 0; t < 3; t++) {
		for (int i = 0; i < 256; i++) {
			// There is one block of 256 entries for each translucent colour, in order from 250. On
			// a background of 2, colour 250 gives 3, 251 gives 4 and 252 gives 5.
			tables[t * 256 + i] = static_cast<uint8_t>(i + 1 + t);
		}
	}
	const uint8_t tsrc[] = {250, 251, 252, 249, 253};
	buf.set_clip(0, 0, 4, 3);
	buf.fill8(2);
	// 249 lies below the translucent range and is copied as it is; 253 would fall on column 4,
	// outside the buffer.
	buf.copy_hline_translucent8(tsrc, 5, 0, 0, 250, 252, tables.data());
	EXPECT_EQ(buf.get_pixel8(0, 0), 3);
	EXPECT_EQ(buf.get_pixel8(1, 0), 4);
	EXPECT_EQ(buf.get_pixel8(2, 0), 5);
	EXPECT_EQ(buf.get_pixel8(3, 0), 249);
	EXPECT_EQ(buf.get_pixel8(0, 1), 2);
}

TEST(ImageBuffer8, LinesFollowTheFixedPointWalk) {
	struct Case {
		int x0, y0, x1, y1;
		Rows expect;
	};
	// The first two cases are one line drawn from either end and must give the same pixels. Its y
	// is x / 3 with the fraction dropped, so column 2 stays in row 0, where rounding would have
	// moved it to row 1.
	const std::vector<Case> cases = {
	    {0, 0, 3, 1, {"111...", "...1..", "......", "......", "......"}},
	    {3, 1, 0, 0, {"111...", "...1..", "......", "......", "......"}},
	    {5, 5, 5, 5, {"......", "......", "......", "......", "......"}}, // outside the 6x5 clip
	    {2, 2, 2, 2, {"......", "......", "..1...", "......", "......"}},
	    {-3, 1, -1, 4, {"......", "......", "......", "......", "......"}},
	    {-10, 0, 10, 0, {"111111", "......", "......", "......", "......"}},
	    {1, 4, 1, -9, {".1....", ".1....", ".1....", ".1....", ".1...."}},
	    {0, 4, 4, 0, {"....1.", "...1..", "..1...", ".1....", "1....."}},
	    {-2, -2, 7, 7, {"1.....", ".1....", "..1...", "...1..", "....1."}},
	    // Misses the clip across a corner: every corner on the same side.
	    {-5, 3, 3, -5, {"......", "......", "......", "......", "......"}},
	};
	for (const auto& c : cases) {
		Image_buffer8 buf(6, 5);
		buf.fill8(0);
		buf.draw_line8(1, c.x0, c.y0, c.x1, c.y1);
		EXPECT_EQ(rows_of(buf), c.expect) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
	}
	// The clip of the description: columns 0..4 of row 0 only.
	Image_buffer8 buf(8, 2);
	buf.fill8(0);
	buf.set_clip(0, 0, 5, 5 - 3);
	buf.draw_line8(1, -10, 0, 10, 0);
	EXPECT_EQ(rows_of(buf), (Rows{"11111...", "........"}));
	// Through a table, the colour argument is ignored.
	uint8_t table[256];
	for (int i = 0; i < 256; i++) {
		table[i] = static_cast<uint8_t>(i + 2);
	}
	// Lifts the five-column clip so that the table line is tested on the whole buffer.
	buf.clear_clip();
	// Row 1 holds 0, which the table turns into 2; a 9 would mean the colour argument had been
	// used.
	buf.draw_line8(9, 0, 1, 2, 1, table);
	EXPECT_EQ(rows_of(buf), (Rows{"11111...", "222....."}));
}

TEST(ImageBuffer8, Boxes) {
	Image_buffer8 buf(6, 5);
	buf.fill8(0);
	// With a border width of 0 the fill colour 7 covers the whole box and the border colour 1 does
	// not appear.
	buf.draw_box(0, 0, 6, 5, 0, 7, 1);
	EXPECT_EQ(rows_of(buf), (Rows{"777777", "777777", "777777", "777777", "777777"}));
	buf.fill8(0);
	// A fill of 255 means no fill, so the inside keeps its 0.
	buf.draw_box(0, 0, 6, 5, 1, 255, 1);
	EXPECT_EQ(rows_of(buf), (Rows{"111111", "1....1", "1....1", "1....1", "111111"}));
	buf.fill8(0);
	// A border of 2 on each side leaves 6 - 4 = 2 columns and 5 - 4 = 1 row for the fill.
	buf.draw_box(0, 0, 6, 5, 2, 3, 1);
	EXPECT_EQ(rows_of(buf), (Rows{"111111", "111111", "113311", "111111", "111111"}));

	// Every border pixel is painted exactly once: through an incrementing
	// table a second touch would show.
	struct Counting : Image_buffer8 {
		using Image_buffer8::Image_buffer8;
		// draw_box reaches these overrides through virtual calls. Each touch adds 1 to the pixel
		// instead of storing a colour, so a corner shared by two border lines would read 2.
		void fill_hline8(uint8_t, int length, int x, int y) override {
			for (int i = 0; i < length; i++) {
				put_pixel8(static_cast<uint8_t>(get_pixel8(x + i, y) + 1), x + i, y);
			}
		}
		void draw_line8(uint8_t, int x0, int y0, int x1, int y1, const uint8_t*) override {
			static uint8_t inc[256];
			for (int i = 0; i < 256; i++) {
				inc[i] = static_cast<uint8_t>(i + 1);
			}
			// The qualified call runs the base class's line walk; an unqualified one would call
			// this override again without end.
			Image_buffer8::draw_line8(0, x0, y0, x1, y1, inc);
		}
	};
	Counting counting(6, 5);
	counting.fill8(0);
	counting.draw_box(0, 0, 6, 5, 2, 255, 1);
	EXPECT_EQ(rows_of(counting), (Rows{"111111", "111111", "11..11", "111111", "111111"}));
}

TEST(ImageBuffer8, BeveledBox) {
	Image_buffer8 buf(4, 4);
	buf.fill8(0);
	// 7 fills the box, 1 paints the top and right edges, 2 the top-right corner, 3 the left and
	// bottom edges and 4 the bottom-left corner. The two remaining corners keep the fill.
	buf.draw_beveled_box(0, 0, 4, 4, 1, 7, 1, 2, 3, 4);
	EXPECT_EQ(rows_of(buf), (Rows{"7112", "3771", "3771", "4337"}));
	buf.fill8(0);
	// 255 leaves its part undrawn: here the fill, the top-right corner and the left and bottom
	// edges. The extra last argument, 9, paints the two corners that showed the fill above.
	buf.draw_beveled_box(0, 0, 4, 4, 1, 255, 1, 255, 255, 4, 9);
	EXPECT_EQ(rows_of(buf), (Rows{"911.", "...1", "...1", "4..9"}));
}

TEST(ImageBuffer8, CopyAreaMovesOverlappingBlocks) {
	Image_buffer8 buf(3, 12);
	for (int y = 0; y < 12; y++) {
		buf.fill_hline8(static_cast<uint8_t>(y + 1), 3, 0, y);
	}
	// Source and destination overlap by nine rows. Copied from the top down, row 0 would overwrite
	// row 1 before it was read and its value 1 would spread through the block, so the order has to
	// suit the direction of the move.
	buf.copy_area(0, 0, 3, 10, 0, 1);
	for (int y = 1; y <= 10; y++) {
		EXPECT_EQ(buf.get_pixel8(1, y), y) << y;
	}
	EXPECT_EQ(buf.get_pixel8(1, 0), 1);
	EXPECT_EQ(buf.get_pixel8(1, 11), 12);
	// The opposite direction, where copying from the bottom up would spread the last row instead.
	buf.copy_area(0, 1, 3, 10, 0, 0); // and back up
	for (int y = 0; y < 10; y++) {
		EXPECT_EQ(buf.get_pixel8(1, y), y + 1) << y;
	}
	// A block reaching outside the area is refused, not copied.
	buf.copy_area(0, 5, 3, 10, 0, 0);
	EXPECT_EQ(buf.get_pixel8(0, 0), 1);
	buf.copy_area(1, 0, 3, 1, 0, 0);
	EXPECT_EQ(buf.get_pixel8(0, 0), 1);
	EXPECT_EQ(buf.get_pixel8(-1, 0), 0);
	EXPECT_EQ(buf.get_pixel8(3, 0), 0);
}

TEST(ImageBuffer8, GrabIntoKeepsEveryPixelInItsPlace) {
	Image_buffer8 buf(5, 2);
	for (int x = 0; x < 5; x++) {
		buf.put_pixel8(static_cast<uint8_t>(x + 1), x, 0);
		buf.put_pixel8(static_cast<uint8_t>(x + 6), x, 1);
	}
	Image_buffer8 dest(4, 2);
	dest.fill8(0);
	// The position is that of dest's top-left pixel within buf. Columns 0 and 1 of dest lie left
	// of buf and stay 0, and buf's column 0 lands in column 2.
	buf.grab_into(&dest, -2, 0);
	EXPECT_EQ(rows_of(dest), (Rows{"..12", "..67"}));
	dest.fill8(0);
	// Only (3, 1) and (4, 1) of buf, the values 9 and 10, fall inside dest; the second row would
	// lie below buf.
	buf.grab_into(&dest, 3, 1);
	EXPECT_EQ(rows_of(dest), (Rows{"9a..", "...."}));

	// copy_from puts a whole owning buffer back.
	Image_buffer8 target(6, 3);
	target.fill8(0);
	target.copy_from(&dest, 1, 1);
	EXPECT_EQ(rows_of(target), (Rows{"......", ".9a...", "......"}));
}

TEST(ImageBuffer8, OffsetsMoveTheOrigin) {
	Borrowed_surface s(4, 3);
	// fill8 would also paint the guard bytes between rows, whose 0xEE is checked further down, so
	// the area is cleared with a rectangle.
	s.buf.fill8_rect(0, 4, 3, 0, 0);
	// The origin moves one column right and one row down inside the area.
	s.buf.set_pixels(s.buf.get_pixels() + s.pitch + 1, s.pitch);
	// The pixel pointer, the offsets and the clip describe one origin and have to change together.
	// After this the area spans -1 to 2 across and -1 to 1 down, so (-1, -1) is its first pixel
	// and (2, 1) its last.
	s.buf.set_offsets(1, 1);
	s.buf.clear_clip();
	s.buf.put_pixel8(5, -1, -1);
	s.buf.put_pixel8(6, 2, 1);
	s.buf.put_pixel8(7, 3, 1);  // past the right edge of the area
	s.buf.put_pixel8(7, -2, 0); // past the left edge
	EXPECT_EQ(s.band(0, 0), 5);
	EXPECT_EQ(s.band(3, 2), 6);
	EXPECT_EQ(s.band(4, 2), 0xEE);
	EXPECT_EQ(s.band(-1, 1), 0xEE);
	EXPECT_EQ(rows_of(s.buf), (Rows{"5...", "....", "...6"}));
}

TEST(ImageBuffer8, FillStaticUsesTheProcessRandom) {
	Image_buffer8 buf(40, 30);
	std::srand(7);
	buf.fill_static(1, 2, 3);
	// Seeding again replays the sequence fill_static used. The match holds only if it draws one
	// number per pixel, row by row from the left, without extra calls to rand.
	std::srand(7);
	int counts[4] = {};
	for (int y = 0; y < 30; y++) {
		for (int x = 0; x < 40; x++) {
			const int r = std::rand() % 5;
			// Remainders 0 and 1 give the first colour, 2 and 3 the second, and 4 the third, so
			// the shares are two, two and one in five.
			const int expect = r < 2 ? 1 : (r < 4 ? 2 : 3);
			ASSERT_EQ(buf.get_pixel8(x, y), expect);
			counts[expect]++;
		}
	}
	EXPECT_GT(counts[3], 0);
}

TEST(ImageBuffer8, PaintRleClipsRecordsAndRuns) {
	// Records: unencoded 3 pixels at (-1, -1); encoded at (0, 0): repeat 3 of 4,
	// raw 2 (5, 6); unencoded 1 pixel at (1, 1) of colour 255.
	const uint8_t data[] = {6,  0, 0xff, 0xff, 0xff, 0xff, 1,   2, 3,       // word 6: n 3, plain
	                        11, 0, 0,    0,    0,    0,    7,   4, 4, 5, 6, // word 11: n 5, encoded
	                        2,  0, 1,    0,    1,    0,    255,             // word 2
	                        0,  0};
	// x and y place the data's origin, and each record adds its own position. With (2, 1) the
	// first record starts at (1, 0), the second at (2, 1) and the third at (3, 2). Inside the
	// encoded record, run byte 7 is 3 * 2 + 1, a repeat of three, and 4 is 2 * 2, two raw pixels.
	struct Case {
		int x, y;
		int cx, cy, cw, ch;
		Rows expect;
	};
	const Rows blank = {"........", "........", "........", "........"};
	const std::vector<Case> cases = {
	    {2, 1, 0, 0, 8, 4, {".123....", "..44456.", "...#....", "........"}},
	    {2, 1, 3, 0, 3, 4, {"...3....", "...445..", "...#....", "........"}},
	    {2, 1, 0, 1, 8, 1, {"........", "..44456.", "........", "........"}},
	    {2, 2, 0, 0, 8, 3, {"........", ".123....", "..44456.", "........"}},
	    {-2, 1, 0, 0, 8, 4, {"........", "456.....", "........", "........"}},
	    {6, 0, 0, 0, 8, 4, {"......44", ".......#", "........", "........"}},
	    // The first record sits on the row above the clip: skipped, and the
	    // records after it are still read from the right place.
	    {2, 1, 0, 1, 8, 3, {"........", "..44456.", "...#....", "........"}},
	    {2, 1, 7, 0, 1, 4, blank},
	    {-9, 1, 0, 0, 8, 4, blank},
	};
	for (const auto& c : cases) {
		Image_buffer8 buf(8, 4);
		buf.fill8(0);
		buf.set_clip(c.cx, c.cy, c.cw, c.ch);
		// Clipping may start in the middle of a run. At x = -2 the encoded pixels 4 4 4 5 6 begin
		// at column -2, so the row shows 456; the hidden pixels still have to be stepped over in
		// the data.
		buf.paint_rle(c.x, c.y, data);
		EXPECT_EQ(rows_of(buf), c.expect) << c.x << "," << c.y << " clip " << c.cx << "," << c.cy;
	}
	uint8_t remap[256];
	for (int i = 0; i < 256; i++) {
		// 255 gets an entry of its own because 255 + 1 would wrap to 0 and vanish against the
		// background.
		remap[i] = static_cast<uint8_t>(i == 255 ? 9 : i + 1);
	}
	Image_buffer8 buf(8, 4);
	buf.fill8(0);
	// The table applies to decoded pixels, not to the counts or positions in the data: 4 4 4 5 6
	// comes out as 5 5 5 6 7 in the same place as before.
	buf.paint_rle_remapped(2, 1, data, remap);
	EXPECT_EQ(rows_of(buf), (Rows{".234....", "..55567.", "...9....", "........"}));
}
