/*
 * Checks how a choice of the cheat screen, a label with up to two keys, is named, measured,
 * painted, placed and found by a click. The painting tests clear the fixture's 8-bit buffer, paint
 * at a known spot and read back single pixels or a row of 8-pixel cells. Pressed or pointed-at
 * keys show through recolour tables held by the screen, while names and clicks are answered by
 * static calls that need no painting.
 */
#include "tools/cheat_screen_choice.h"

#include "shapes/message_table.h"
#include "tests/tools/cheat_screen_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cheat_screen_test;
using Choice = CheatScreen::Choice;

namespace {
class CheatScreenChoice : public Screen_fixture {};

TEST_F(CheatScreenChoice, KeyNamesFollowTheTable) {
	struct Case {
		unsigned key;
		std::string name;
	};
	// Function keys lie in two runs, F1 to F12 from 0x4000003A and F13 to F24 from 0x40000068.
	// Apart from the keys named by messages, other codes without a printable ASCII character
	// become three hex digits of the part below bit 30, as 0x40000171 gives 171. From 0x1000 on
	// three digits no longer suffice, and one fixed text is used.
	const std::vector<Case> cases = {
	    {0, ""},
	    {8, Message_table::message_text(1296)},
	    {9, Message_table::message_text(1294)},
	    {13, Message_table::message_text(1295)},
	    {27, Message_table::message_text(1292)},
	    {0x4000003A, "F1"},
	    {0x40000045, "F12"},
	    {0x40000068, "F13"},
	    {0x40000073, "F24"},
	    {0x4000004A, "04A"},
	    {0x7F, "07F"},
	    {'q', "q"},
	    {' ', " "},
	    {0xE9, "0E9"},
	    {0x1000, Message_table::message_text(1293)},
	    {0x40001000, Message_table::message_text(1293)},
	    {0x40000071 + 0x100, "171"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(CheatScreen::key_name(c.key), c.name) << std::hex << c.key;
	}
	// Both halves of the cache are kept apart: 0x4A with and without bit 30.
	EXPECT_EQ(std::string(CheatScreen::key_name(0x4A)), "J");
	EXPECT_EQ(std::string(CheatScreen::key_name(0x4000004A)), "04A");
	EXPECT_EQ(CheatScreen::key_name('q'), CheatScreen::key_name('q')) << "a name is made once";
}

TEST_F(CheatScreenChoice, WidthsAndPaintedCells) {
	struct Case {
		const char* what;
		Choice choice;
		int width;
		std::string cells; // 14 cells of the row
	};
	Choice only_disabled(0, 0, 'k', "abcdefgh");
	only_disabled.first_disabled = true;
	Choice second_disabled(0, 0, 'a', "xy", 'b');
	second_disabled.second_disabled = true;
	Choice first_disabled(0, 0, 'a', "xy", 'b');
	first_disabled.first_disabled = true;
	// A one-key choice has a 24-pixel box, the key between two end cells, then 8 pixels a letter:
	// 24 + 64 = 88, or eleven cells. With two keys the row runs end, first key, second key, end,
	// label, so a disabled key blanks only its own cell, the second or the third.
	std::vector<Case> cases = {
	    {"one key", Choice(0, 0, 'k', "abcdefgh"), 88, "###########..."},
	    {"second key only", Choice(0, 0, 0, "abc", 0x40000050u), 40,
	     "######........"},
	    {"two keys", Choice(0, 0, 'a', "xy", 'b'), 16, "######........"},
	    {"text only", Choice(0, 0, 0, "abcd"), 32, "####.........."},
	    {"disabled only key", only_disabled, 0, ".............."},
	    {"second disabled", second_disabled, 16, "##.###........"},
	    {"first disabled", first_disabled, 16, "#.####........"},
	    {"long key name", Choice(0, 0, 27, "ab"), 8 * 3 + 8 + 8 + 16, "#" + std::string(3, '#') + "###" + "......."},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.what);
		buffer->fill8(0);
		EXPECT_EQ(c.choice.width(), c.width);
		// No key is pressed and the pointer lies off every box, so nothing is recoloured.
		c.choice.paint(0, -100, -100);
		EXPECT_EQ(ink_cells(0, 14), c.cells);
	}
}

TEST_F(CheatScreenChoice, PlaceLeftOfAnAnchorOrTheScreen) {
	Choice anchor(200, 50, 'a', "abc");
	Choice c(0, 0, 'k', "xy");
	c.place_left_of(&anchor);
	EXPECT_EQ(c.y, 50);
	// The box of 24 and two letters of 8 make 40, so x becomes 160.
	EXPECT_EQ(c.x, 200 - c.width());
	Choice d(0, 77, 'k', "xy");
	d.place_left_of(nullptr);
	EXPECT_EQ(d.x, 320 - d.width()) << "never past 320 on the wider screen";
	EXPECT_EQ(d.y, 77);
}

TEST_F(CheatScreenChoice, PressedKeysAndTheKeyUnderThePointerAreRecoloured) {
	// Tables with one value throughout give every recoloured pixel a known colour, whatever was
	// painted there before.
	for (int i = 0; i < 256; ++i) {
		screen.press_table[i] = 200;
		screen.hover_table[i] = 100;
	}
	const Choice c(8, 16, 'k', "abcd");
	// Pressed: the key box (24 wide) and the text (32 wide) take the press table.
	buffer->fill8(0);
	// A capital K still lights the key k.
	c.paint('K', -100, -100);
	EXPECT_EQ(pixel(8, 16), 200);
	EXPECT_EQ(pixel(31, 23), 200);
	EXPECT_EQ(pixel(32, 16), 200) << "text start";
	EXPECT_EQ(pixel(63, 23), 200) << "text end";
	EXPECT_NE(pixel(64, 16), 200);
	EXPECT_NE(pixel(8, 24), 200) << "8 rows high";
	EXPECT_NE(pixel(7, 16), 200);
	// Hovered: only the key box, left and top edges included.
	buffer->fill8(0);
	c.paint(0, 8, 16);
	EXPECT_EQ(pixel(8, 16), 100);
	EXPECT_EQ(pixel(31, 23), 100);
	EXPECT_NE(pixel(32, 16), 100);
	buffer->fill8(0);
	c.paint(0, 32, 16);
	EXPECT_NE(pixel(8, 16), 100) << "one past the box's right edge";
	// Another key lights nothing.
	buffer->fill8(0);
	c.paint('j', -100, -100);
	EXPECT_NE(pixel(8, 16), 200);
}

TEST_F(CheatScreenChoice, ArrowGlyphsCutThroughWithTheBackgroundColour) {
	// Every pixel on the lines of each glyph that no later character covers.
	struct Case {
		char which;
		std::vector<std::pair<int, int>> cut;
	};
	const std::vector<Case> cases = {
	    {'<', {{5, 7}}},
	    {'>', {{3, 7}}},
	    {'V', {{0, 8}, {6, 8}, {1, 8}, {5, 8}}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.which);
		// A fill that is not 0 makes the cut pixels stand out, as they must come back as 0.
		buffer->fill8(9);
		EXPECT_EQ(screen.draw_arrow(40, 40, c.which), 8);
		for (const auto& [dx, dy] : c.cut) {
			EXPECT_EQ(pixel(40 + dx, 40 + dy), 0) << dx << "," << dy;
		}
	}
	EXPECT_EQ(screen.draw_arrow(40, 40, 'x'), 0);
	buffer->fill8(9);
	EXPECT_EQ(screen.draw_key(40, 40, 0x40000052), 8) << "Up is a glyph";
	EXPECT_EQ(screen.draw_key(0, 0, 0), 0);
	EXPECT_EQ(screen.draw_key(0, 0, 'q'), 8);
}

TEST_F(CheatScreenChoice, ClicksFindTheNearestUsableKey) {
	Choice a(100, 100, 'A', "label");
	Choice b(100, 120, 'b', "label", 'c');
	Choice text(0, 0, 0, "text only");
	Choice off(0, 140, 'z', "off");
	off.first_disabled = true;
	const std::vector<Choice*> shown = {&text, &a, &b, &off};
	struct Case {
		int x, y, max;
		unsigned key;
	};
	// The distance counts from the box's edge: a's box covers x 100 to 123, so 96 and 127 are both
	// 4 away and still answer. The code returned is lower case even though the choice was made
	// with A.
	const std::vector<Case> cases = {
	    {96, 104, 4, 'a'},   // 4 left of a's box
	    {95, 104, 4, 0},     // 5 away
	    {123, 104, 4, 'a'},  // inside the 24-wide box
	    {127, 104, 4, 'a'},  // 4 right of it
	    {112, 122, 4, 'b'},  // b's box is 16 wide: 100..115
	    {116, 122, 4, 'c'},  // c's box starts at 116
	    {2, 2, 50, 0},       // text only never answers
	    {2, 142, 4, 0},      // disabled key
	    {110, 112, 100, 'a'}, // 5 below a, 8 above b: the nearer one
	};
	for (const Case& c : cases) {
		EXPECT_EQ(CheatScreen::key_at_point(shown, c.x, c.y, c.max), c.key) << c.x << "," << c.y;
	}
	EXPECT_EQ(CheatScreen::key_at_point({}, 0, 0, 1000), 0u);
}
} // namespace
