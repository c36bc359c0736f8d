#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
using test_support::Bytes;
using test_support::flex_file;
using test_support::font_shape;
using test_support::Glyph_spec;

// 'a' 5 wide, 'b' 6 wide, both 3 rows above the base line and 1 below; 'c'
// 2 wide reaching 5 rows up; code 0 3 wide; a clear blank 3 wide; 128 slots.
std::vector<Glyph_spec> small_glyphs() {
	return {{'a', 5, 3, 1, 1}, {'b', 6, 3, 1, 2}, {'c', 2, 5, 0, 3}, {0, 3, 3, 1, 4}, {' ', 3, 0, 0, -1}};
}

class FontTest : public ::testing::Test {
protected:
	void SetUp() override { U7file_registry::clear(); }
	void TearDown() override { U7file_registry::clear(); }

	// A font archive whose entry 0 is the given shape.
	std::string font_file(const Bytes& shape, const std::string& name = "fonts.vga") {
		return dir.write(name, flex_file({shape}));
	}
	// Each in a file of its own: the registry keeps a file it has opened.
	Font& font_of(const std::vector<Glyph_spec>& glyphs, int hor_lead = 0, int ver_lead = 0, int slots = 128) {
		const std::string name = "font" + std::to_string(files++) + ".vga";
		font.load_from_entry(File_spec(font_file(font_shape(glyphs, slots), name)), 0, hor_lead, ver_lead);
		return font;
	}

	test_support::Temp_dir dir;
	Font font;
	int files = 0;
	// Owner of the current paint buffer the fonts paint into.
	Game_window gwin;
};

// A 40 x 20 buffer cleared to 255.
struct Canvas {
	Canvas() { buffer.fill8(255); }
	~Canvas() {
		if (current_paint_buffer() == &buffer) {
			Game_window::get_instance()->set_paint_buffer(nullptr);
		}
	}
	Canvas(const Canvas&) = delete;
	Canvas& operator=(const Canvas&) = delete;
	// Makes the canvas the current paint buffer and gives it.
	Image_buffer8* target() {
		Game_window::get_instance()->set_paint_buffer(&buffer);
		return &buffer;
	}
	int at(int x, int y) const { return buffer.get_pixel8(x, y); }
	// The colours of one row: '.' for 255, digits and letters for 0-35, '#' above.
	std::string row(int y, int from = 0, int to = 40) const {
		std::string out;
		for (int x = from; x < to; ++x) {
			const int c = at(x, y);
			out += c == 255 ? '.'
			       : c < 10 ? static_cast<char>('0' + c)
			       : c < 36 ? static_cast<char>('a' + c - 10)
			                : '#';
		}
		return out;
	}
	Image_buffer8 buffer{40, 20};
};
} // namespace

TEST_F(FontTest, MeasuresWithTheLead) {
	font_of(small_glyphs(), -1);
	EXPECT_EQ(font.text_width("ab"), 9);
	EXPECT_EQ(font.span_width("ab", 1), 4);
	// A NUL inside the span is code 0, 3 wide.
	EXPECT_EQ(font.span_width("a\0b", 3), 4 + 2 + 5);
	EXPECT_EQ(font.get_text_baseline(), 5);
	EXPECT_EQ(font.get_text_descent(), 1);
	EXPECT_EQ(font.text_height(), 7);
	// No glyph above slot 127: no advance.
	EXPECT_EQ(font.text_width("a\xE4"), 4);
}

TEST_F(FontTest, MeasuresTextBlocks) {
	font_of(small_glyphs(), 0, 2);
	int w = 0;
	int h = 0;
	font.measure_text_block("ab\naaa\n", w, h, 1);
	EXPECT_EQ(w, 15);
	EXPECT_EQ(h, 3 * (7 + 2 + 1));
	font.measure_text_block("", w, h, 0);
	EXPECT_EQ(w, 0);
	EXPECT_EQ(h, 9);
}

TEST_F(FontTest, FindsTheCharacterAtAColumn) {
	font_of(small_glyphs());
	EXPECT_EQ(font.char_index_at("ab", 2, 0), 0);
	EXPECT_EQ(font.char_index_at("ab", 2, 4), 0);
	EXPECT_EQ(font.char_index_at("ab", 2, 5), 1);
	EXPECT_EQ(font.char_index_at("ab", 2, 11), -1);
	EXPECT_EQ(font.char_index_at("ab", 0, 0), -1);
}

TEST_F(FontTest, AnEntryWithAFontHeaderReadsTheSame) {
	font.load_from_entry(File_spec(font_file(font_shape(small_glyphs(), 128, true))), 0, 0, 0);
	EXPECT_TRUE(font.has_glyphs());
	EXPECT_EQ(font.text_width("ab"), 11);
}

TEST_F(FontTest, MissingFontsAreEmptyAndMeasureNothing) {
	EXPECT_EQ(font.load_from_entry(File_spec((dir.path() / "none.vga").string()), 0, -1, -2), -1);
	EXPECT_FALSE(font.has_glyphs());
	EXPECT_EQ(font.get_hor_lead(), 0);
	EXPECT_EQ(font.text_width("ab"), 0);
	EXPECT_EQ(font.char_index_at("ab", 2, 0), -1);
	Canvas canvas;
	testing::internal::CaptureStderr();
	EXPECT_EQ(font.draw_text(canvas.target(), "ab", 0, 0), 0);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_EQ(canvas.row(0), std::string(40, '.'));

	// An entry past the archive's end is as missing.
	EXPECT_EQ(font.load_from_entry(File_spec(font_file(font_shape(small_glyphs(), 128))), 3, 0, 0), -1);
}

TEST_F(FontTest, PaintsGlyphsOnTheBaseLineThroughAnOptionalTable) {
	font_of(small_glyphs(), 1);
	Canvas canvas;
	EXPECT_EQ(font.draw_text(canvas.target(), "ab", 2, 1), 6 + 7);
	// Top of the line at y 1; base line at 1 + 5; glyphs reach 3 rows above it.
	EXPECT_EQ(canvas.row(2, 0, 16), "................");
	EXPECT_EQ(canvas.row(3, 0, 16), "..11111.222222..");
	EXPECT_EQ(canvas.row(7, 0, 16), "..11111.222222..");
	EXPECT_EQ(canvas.row(8, 0, 16), "................");

	std::vector<uint8_t> table(256);
	for (int i = 0; i < 256; ++i) {
		table[i] = static_cast<uint8_t>(i + 5);
	}
	Canvas recoloured;
	font.draw_text(recoloured.target(), "a", 0, 0, table.data());
	EXPECT_EQ(recoloured.row(2, 0, 6), "66666.");
}

TEST_F(FontTest, SpanPaintsPastTheTextsEndIntoCodeZero) {
	font_of(small_glyphs());
	Canvas canvas;
	EXPECT_EQ(font.draw_text_span(canvas.target(), "a", 2, 0, 0), 8);
	EXPECT_EQ(canvas.row(3, 0, 9), "11111444.");
}

TEST_F(FontTest, MissingGlyphsAreReportedAndSkipped) {
	font_of(small_glyphs());
	Canvas canvas;
	testing::internal::CaptureStderr();
	EXPECT_EQ(font.draw_text(canvas.target(),
	                         "\xE4"
	                         "a",
	                         0, 0),
	          5);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          " unable to find rle frame for character '\xE4' 0xffffffe4 in font\n");
	EXPECT_EQ(canvas.row(3, 0, 6), "11111.");
}

TEST_F(FontTest, CentredAndFixedPitchPainting) {
	font_of(small_glyphs());
	Canvas canvas;
	font.draw_text_centred(canvas.target(), 20, 0, "ab"); // 11 wide: starts at 20 - 5
	EXPECT_EQ(canvas.row(3, 14, 27), ".11111222222.");

	Canvas fixed;
	// Cells of 8: the 5-wide glyph at pen + 1, the 6-wide one at pen + 1, the 2-wide at pen + 3.
	EXPECT_EQ(font.draw_text_fixed_pitch(fixed.target(), "abc", 0, 0, 8), 24);
	EXPECT_EQ(fixed.row(3, 0, 24), ".11111...222222....33...");
}

TEST_F(FontTest, TextBoxIsClippedToTheBoxAndRestoresTheClip) {
	font_of(small_glyphs());
	Canvas canvas;
	// A box 8 wide and one line high (7 rows) at (2, 0); the word is 15 wide.
	const int result = font.draw_text_box(canvas.target(), "aaa", 2, 0, 8, 14, 0, false, false);
	EXPECT_EQ(result, 14);
	// The word wraps to line 1 (top 7), cut at the box's right edge.
	EXPECT_EQ(canvas.row(3, 0, 12), "............");
	EXPECT_EQ(canvas.row(10, 0, 12), "..11111111..");
	EXPECT_EQ(canvas.buffer.get_clip_x(), 0);
	EXPECT_EQ(canvas.buffer.get_clip_w(), 40);
	EXPECT_EQ(canvas.buffer.get_clip_h(), 20);
}

TEST_F(FontTest, PaintersPaintIntoTheCurrentPaintBufferAndTheBoxTakesItsClipFromItsArgument) {
	font_of(small_glyphs());
	Canvas current;
	current.target();
	Canvas given;
	EXPECT_EQ(font.draw_text(&given.buffer, "a", 0, 0), 5);
	EXPECT_EQ(font.draw_text_fixed_pitch(&given.buffer, "a", 0, 7, 8), 8);
	EXPECT_EQ(given.row(3), std::string(40, '.'));
	EXPECT_EQ(current.row(3, 0, 6), "11111.");
	EXPECT_EQ(current.row(10, 0, 8), ".11111..");

	// Without a buffer of its own the box keeps to the current one's clip.
	Canvas boxed;
	boxed.target();
	boxed.buffer.set_clip(0, 0, 3, 20);
	EXPECT_EQ(font.draw_text_box(nullptr, "a", 0, 0, 40, 7, 0, false, false), 7);
	EXPECT_EQ(boxed.row(3, 0, 6), "111...");
	EXPECT_EQ(boxed.buffer.get_clip_w(), 3);
}

TEST_F(FontTest, WithoutAPaintBufferTextIsOnlyMeasured) {
	font_of(small_glyphs());
	EXPECT_EQ(font.draw_text(nullptr, "ab", 0, 0), 11);
	EXPECT_EQ(font.draw_text_fixed_pitch(nullptr, "ab", 0, 0, 8), 16);
	EXPECT_EQ(font.draw_text_box(nullptr, "ab\nab", 0, 0, 40, 14, 0, false, false), 14);
}

TEST_F(FontTest, TextBoxPagesAndCentres) {
	font_of(small_glyphs());
	Canvas canvas;
	const char* text = "ab\naa ab";
	// One line of 7 rows: the page ends after the first newline.
	EXPECT_EQ(font.draw_text_box(canvas.target(), text, 0, 0, 40, 7, 0, false, false), -3);
	Canvas next;
	EXPECT_EQ(font.draw_text_box(next.target(), text + 3, 0, 0, 40, 7, 0, false, true), 7);
	// "aa ab" is 5 + 5 + 3 + 5 + 6 = 24 wide, centred in 40: starts at 8.
	EXPECT_EQ(next.row(3, 6, 34), "..1111111111...11111222222..");
}

TEST_F(FontTest, CentredSentencePageShowsOnlyThePartUpToTheSentenceEnd) {
	// A full stop 1 wide; "ab. ba" fits on the line, "aaaa" does not.
	std::vector<Glyph_spec> glyphs = small_glyphs();
	glyphs.push_back({'.', 1, 0, 0, 5});
	font_of(glyphs);
	Canvas canvas;
	EXPECT_EQ(font.draw_text_box(canvas.target(), "ab. ba aaaa", 0, 0, 30, 7, 0, true, true), -4);
	// Only "ab." is painted, centred as itself (12 wide): 15 - 6 = 9.
	EXPECT_EQ(canvas.row(3, 7, 30), "..11111222222..........");
}

TEST_F(FontTest, CursorAndHitTestThroughTheFont) {
	font_of(small_glyphs());
	Canvas canvas;
	Text_box_cursor cursor;
	cursor.offset = 3;
	font.draw_text_box(canvas.target(), "ab ba", 2, 1, 40, 14, 0, false, false, &cursor);
	EXPECT_EQ(cursor.x, 2 + 11 + 3);
	EXPECT_EQ(cursor.y, 1);
	EXPECT_EQ(cursor.line_count, 1);
	EXPECT_EQ(font.char_index_in_box("ab ba", 2, 1, 40, 14, 17, 3, 0), 3);
	EXPECT_EQ(font.char_index_in_box("ab ba", 2, 1, 40, 14, 30, 3, 0), 5);
}

TEST_F(FontTest, ZeroOrNegativeLineHeightNeitherDividesByZeroNorLoops) {
	font_of(small_glyphs(), 0, -7); // text height 7: lines of 0
	Canvas canvas;
	const int result = font.draw_text_box(canvas.target(), "ab\nab\nab", 0, 0, 40, 2, 0, false, false);
	EXPECT_EQ(result, -6);
	EXPECT_EQ(font.char_index_in_box("ab", 0, 0, 40, 2, 1, 0, -20), 0);
	EXPECT_EQ(font.draw_text_box_fixed_pitch(canvas.target(), "ab", 0, 0, 40, 5, 8, -30, false), 1);
}

TEST_F(FontTest, FixedPitchBoxWrapsByCells) {
	font_of(small_glyphs());
	Canvas canvas;
	// Cells of 8 in a box 24 wide: "ab" (16) fits, " " (8) fits, "ab" wraps.
	EXPECT_EQ(font.draw_text_box_fixed_pitch(canvas.target(), "ab ab", 0, 0, 24, 14, 8, 0, false), 14);
	EXPECT_EQ(canvas.row(3, 0, 16), ".11111...222222.");
	EXPECT_EQ(canvas.row(10, 0, 16), ".11111...222222.");
}

TEST_F(FontTest, BuiltinStarAndPlusReplaceOnePixelPlaceholders) {
	// An x glyph 7 rows high (5 above, 1 below) and 1-pixel placeholders at 42 and 43.
	std::vector<Glyph_spec> glyphs = {{'x', 5, 5, 1, 7}, {'*', 1, 0, 0, 1}, {'+', 1, 0, 0, 1}};
	font_of(glyphs, 0, 0, 128);
	font.add_builtin_glyphs();
	EXPECT_EQ(font.text_width("*"), 9);
	EXPECT_EQ(font.text_width("+"), 7);
	Canvas canvas;
	font.draw_text(canvas.target(), "+", 0, 0);
	// The glyph's top row is the line's top; the picture starts at row 3,
	// column 1, inked in colour 51 and outlined in colour 0.
	EXPECT_EQ(canvas.row(1, 0, 7), ".......");
	EXPECT_EQ(canvas.row(2, 0, 7), "..000..");
	EXPECT_EQ(canvas.row(3, 0, 7), "..0#0..");
	EXPECT_EQ(canvas.row(4, 0, 7), "000#000");
	EXPECT_EQ(canvas.row(5, 0, 7), "0#####0");
	EXPECT_EQ(canvas.row(6, 0, 7), "000#000");
	EXPECT_EQ(canvas.at(3, 5), 51);
	EXPECT_EQ(canvas.row(7, 0, 7), "......."); // rows past the x glyph's height are cut
}

TEST_F(FontTest, BuiltinGlyphsNeedPlaceholdersAndAnXGlyph) {
	// A 2-pixel star is kept; without enough slots nothing changes.
	font_of({{'x', 5, 5, 1, 7}, {'*', 2, 0, 0, 1}, {'+', 1, 0, 0, 1}}, 0, 0, 128);
	font.add_builtin_glyphs();
	EXPECT_EQ(font.text_width("*"), 2);
	EXPECT_EQ(font.text_width("+"), 7);
	font_of({{'*', 1, 0, 0, 1}}, 0, 0, 120);
	font.add_builtin_glyphs();
	EXPECT_EQ(font.text_width("*"), 1);
}
