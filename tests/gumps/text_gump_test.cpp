/*
 * Checks how scroll and book gumps join added texts, split them into pages and paint them into an
 * image layer of their own. The tests call open() before they make a gump, because win() and the
 * gumps work on the window of that world. Text goes in through add_text(), and paint() runs before
 * get_next_page() is first read; show_next_page() then moves on from that offset. Offsets are
 * indexes into the joined text, marks included, and painting is checked by counting ink in the
 * layer's pixels.
 */
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/book_gump.h"
#include "gumps/scroll_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/shape_library.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using test_support::Text_gump_world;
using test_support::text_font;

namespace {
class TextGump : public testing::Test {
protected:
	// SDL counts the starts of a subsystem, so this one start is matched by the one quit in
	// TearDownTestSuite().
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void open(int game) {
		// The old world goes first. Without the reset, make_unique would build the new world while
		// the old one still existed.
		world.reset();
		world = std::make_unique<Text_gump_world>(game);
	}
	// Runs after the test body, when the gumps on its stack are already destroyed, so the world
	// outlives them.
	void TearDown() override { world.reset(); }

	Image_window8& win() { return *world->window().get_win(); }
	// Ink of the font (anything but the transparent colour and the picture)
	// inside the layer's rectangle.
	int ink_in(int layer, int x, int y, int w, int h) {
		// The layer must exist, since a layer that is gone gives a null buffer, and the rectangle
		// must lie inside it: nothing here clips.
		Image_buffer8* buffer = win().get_layer_buffer(layer);
		int ink = 0;
		for (int row = y; row < y + h; ++row) {
			for (int col = x; col < x + w; ++col) {
				// Rows lie get_line_width() pixels apart, which need not be the width of the
				// rectangle.
				const uint8_t c = buffer->get_pixels()[row * buffer->get_line_width() + col];
				ink += c != 255 && c != test_support::picture_colour;
			}
		}
		return ink;
	}

	std::unique_ptr<Text_gump_world> world;
};

// words(200) gives 200 * 2 letters and 199 blanks, 599 characters, with a place to break the line
// after each word.
std::string words(int count) {
	std::string text;
	for (int i = 0; i < count; ++i) {
		text += i ? " aa" : "aa";
	}
	return text;
}
} // namespace

// The mark is a tilde, except in a Serpent Isle scroll without the engine flag, where it is a
// star. A text that already ends in a star gets no mark after it, and neither does an empty first
// text.
TEST_F(TextGump, MarksBetweenTexts) {
	struct Case {
		int game;
		bool scroll;
		bool engine_text;
		const char* first;
		const char* second;
		const char* joined;
	};
	for (const Case& c : {
	         Case{BLACK_GATE, true, false, "one", "two", "one~two"},
	         Case{SERPENT_ISLE, true, false, "one", "two", "one*two"},
	         Case{SERPENT_ISLE, true, true, "one", "two", "one~two"},
	         Case{SERPENT_ISLE, false, false, "one", "two", "one~two"},
	         Case{SERPENT_ISLE, true, false, "one*", "two", "one*two"},
	         Case{BLACK_GATE, false, false, "one*", "two", "one*two"},
	         Case{BLACK_GATE, false, false, "", "two", "two"},
	     }) {
		open(c.game);
		// Declared inside the loop, so the gump is gone before the next open() takes its world
		// away.
		std::unique_ptr<Text_gump> gump;
		if (c.scroll) {
			gump = std::make_unique<Scroll_gump>(text_font);
		} else {
			gump = std::make_unique<Book_gump>(text_font);
		}
		gump->set_engine_text(c.engine_text);
		gump->add_text(c.first);
		EXPECT_STREQ(gump->get_text(), c.first) << "the first text never gets a mark";
		gump->add_text(c.second);
		EXPECT_STREQ(gump->get_text(), c.joined) << c.joined;
		// The mark counts too: "one~two" is 3 + 1 + 3 = 7.
		EXPECT_EQ(gump->get_text_length(), static_cast<int>(std::string(c.joined).size()));
	}
}

// A gump without text has to refuse the next page and leave its state alone: slot 0 keeps -1,
// which means no layer, and the page start stays 0.
TEST_F(TextGump, WithoutTextThereIsNoPageAndNoPaint) {
	open(BLACK_GATE);
	Scroll_gump scroll(text_font);
	EXPECT_FALSE(scroll.show_next_page());
	EXPECT_EQ(scroll.layer_slot(0).layer, -1);
	EXPECT_EQ(scroll.get_page_start(), 0);
}

// The gump is centred twice: its shape in the 320 x 200 game area, and its layer's destination in
// a window 640 pixels wide.
TEST_F(TextGump, TheGumpIsCentredAndPaintsIntoACentredLayerOfItsGroup) {
	open(BLACK_GATE);
	Scroll_gump scroll(text_font);
	const Gump::Rect shape = scroll.get_shape_rect();
	EXPECT_EQ(shape.x, (320 - test_support::scroll_width) / 2);
	EXPECT_EQ(shape.y, (200 - test_support::scroll_height) / 2);
	EXPECT_EQ(shape.w, test_support::scroll_width);
	EXPECT_EQ(shape.h, test_support::scroll_height);

	scroll.add_text("Hello there");
	Image_buffer8* game_buffer = current_paint_buffer();
	scroll.paint();
	EXPECT_EQ(current_paint_buffer(), game_buffer) << "the paint target comes back";
	EXPECT_EQ(scroll.get_x(), shape.x) << "the position comes back";
	const int layer = scroll.layer_slot(0).layer;
	ASSERT_GE(layer, 0);
	const Render_layer* painted = win().get_layer(layer);
	ASSERT_NE(painted, nullptr);
	EXPECT_EQ(painted->group, Text_gump::layer_group);
	EXPECT_EQ(painted->z_order, Text_gump::layer_z_order);
	EXPECT_TRUE(painted->visible);
	EXPECT_EQ(painted->width, test_support::scroll_width);
	ASSERT_EQ(painted->dest_rects.size(), 1u);
	// The group's scale turns layer pixels into window pixels, so the left margin is half of what
	// the scaled width leaves of 640.
	const float s = win().layer_group_scale(Text_gump::layer_group);
	EXPECT_EQ(static_cast<int>(painted->dest_rects[0].x),
	          static_cast<int>((640.0f - static_cast<float>(test_support::scroll_width) * s) * 0.5f));
	EXPECT_EQ(static_cast<int>(painted->dest_rects[0].w),
	          static_cast<int>(static_cast<float>(test_support::scroll_width) * s));
	// The text lies on the page, none of it above the page's top.
	EXPECT_GT(ink_in(layer, 51, 31, 142, 118), 0);
	// The text area starts at row 31, so rows 0 to 30 must hold nothing but the picture.
	EXPECT_EQ(ink_in(layer, 0, 0, test_support::scroll_width, 31), 0);
	EXPECT_TRUE(world->window().was_painted());

	scroll.paint();
	EXPECT_EQ(scroll.layer_slot(0).layer, layer) << "the layer is kept while the size stays";
	EXPECT_EQ(win().get_layer(layer)->dest_rects.size(), 1u) << "the destination is replaced";
}

// In "one*two*three" the stars at 3 and 7 end the left and the right page, so the next spread
// starts at 8. It runs to the end of the text, 8 + 5 = 13.
TEST_F(TextGump, PagesOfABook) {
	open(BLACK_GATE);
	struct Case {
		const char* text;
		int first_next;  // next_page after the first spread
		int second_next; // after the next spread; -1: there is none
	};
	for (const Case& c : {
	         // The left page ends at the star; the right continues behind it.
	         Case{"one*two", 7, -1},
	         Case{"one*two*three", 8, 13},
	         // Paragraphs share a page.
	         Case{"one~two~three", 13, -1},
	     }) {
		Book_gump book(text_font);
		book.add_text(c.text);
		book.paint();
		EXPECT_EQ(book.get_next_page(), c.first_next) << c.text;
		if (c.second_next < 0) {
			EXPECT_FALSE(book.show_next_page()) << c.text;
		} else {
			ASSERT_TRUE(book.show_next_page()) << c.text;
			EXPECT_EQ(book.get_page_start(), c.first_next);
			EXPECT_EQ(book.get_next_page(), c.second_next) << c.text;
			EXPECT_FALSE(book.show_next_page());
		}
	}
}

TEST_F(TextGump, AScrollStarEndsThePageOnlyWhenWhatFollowsDoesNotFit) {
	open(BLACK_GATE);
	const std::string rest = words(200);
	struct Case {
		std::string text;
		int next; // -1: the whole text
	};
	// Where the long rest does not fit, the page stops just behind the break: at 4 after "one*",
	// at 6 after "one ~~".
	for (const Case& c : {
	         Case{"one*two", -1},
	         Case{"one*" + rest, 4},
	         // A soft break works like a star in a Black Gate scroll...
	         Case{"one ~~two", -1},
	         Case{"one ~~" + rest, 6},
	     }) {
		Scroll_gump scroll(text_font);
		scroll.add_text(c.text.c_str());
		scroll.paint();
		EXPECT_EQ(scroll.get_next_page(), c.next < 0 ? scroll.get_text_length() : c.next) << c.text.substr(0, 12);
	}
	// ...but not after two tildes: a page that begins at the blank of
	// "~~ ~~" (its tildes skipped) ends that paragraph there and goes on.
	std::string text = "a";
	for (int i = 1; i < 10; ++i) {
		text += "~a";
	}
	// Ten letters and nine tildes are 19 characters, so the next two tildes are 19 and 20 and the
	// blank is 21. The first page ends at 20, behind the first of them; the other is skipped. The
	// long text starts at 24, which is blank + 3.
	const int blank = static_cast<int>(text.size()) + 2;
	text += "~~ ~~" + rest;
	Scroll_gump scroll(text_font);
	scroll.add_text(text.c_str());
	scroll.paint();
	ASSERT_EQ(scroll.get_next_page(), blank - 1) << "ten lines fill the page";
	ASSERT_TRUE(scroll.show_next_page());
	EXPECT_EQ(scroll.get_page_start(), blank);
	EXPECT_GT(scroll.get_next_page(), blank + 3) << "no soft break: the long text goes on on this page";
	EXPECT_LT(scroll.get_next_page(), scroll.get_text_length());
}

// The star is character 3, so a next page of 4 means that the page ended at it, and more than 4
// that the text went on below.
TEST_F(TextGump, SerpentIsleScrollStarsNearTheTopOnlyBreakTheLine) {
	const std::string text = "one*" + words(200);
	open(SERPENT_ISLE);
	Scroll_gump usecode(text_font);
	usecode.add_text(text.c_str());
	usecode.paint();
	EXPECT_GT(usecode.get_next_page(), 4) << "the star only started a new line";
	// The engine's own scrolls keep the ordinary rule.
	Scroll_gump help(text_font);
	help.set_engine_text(true);
	help.add_text(text.c_str());
	help.paint();
	EXPECT_EQ(help.get_next_page(), 4);
}

TEST_F(TextGump, ARestOfTildesIsOneMoreBlankPage) {
	open(BLACK_GATE);
	// Ten one-line paragraphs fill the scroll's page of 118 rows (11 each).
	std::string text = "a";
	for (int i = 1; i < 10; ++i) {
		text += "~a";
	}
	// This is 19 and the whole text is 22 long. Ten lines take 110 of the 118 rows and an eleventh
	// would need 121, so the first page ends at 20, behind one tilde. Skipping the other two puts
	// the second page's start at 22, the end of the text.
	const int tenth_end = static_cast<int>(text.size());
	text += "~~~";
	Scroll_gump scroll(text_font);
	scroll.add_text(text.c_str());
	scroll.paint();
	EXPECT_EQ(scroll.get_next_page(), tenth_end + 1);
	ASSERT_TRUE(scroll.show_next_page());
	EXPECT_EQ(scroll.get_page_start(), scroll.get_text_length()) << "the tildes are skipped";
	EXPECT_EQ(ink_in(scroll.layer_slot(0).layer, 51, 31, 142, 118), 0) << "a blank page";
	EXPECT_FALSE(scroll.show_next_page());
}

TEST_F(TextGump, TheLayerGoesWithTheGumpAndNothingPaintsWithoutAWindow) {
	open(BLACK_GATE);
	// Kept outside the block, so that the index can still be looked up once the gump is destroyed.
	int layer = -1;
	{
		Scroll_gump scroll(text_font);
		scroll.add_text("x");
		scroll.paint();
		layer = scroll.layer_slot(0).layer;
		ASSERT_GE(layer, 0);
	}
	EXPECT_EQ(win().get_layer_buffer(layer), nullptr);

	// No picture: nothing painted, no layer made.
	Scroll_gump bare(text_font, 59);
	bare.add_text("x");
	bare.paint();
	EXPECT_EQ(bare.layer_slot(0).layer, -1);
	int lx = 0;
	int ly = 0;
	int w = 0;
	int h = 0;
	Image_buffer8* previous = nullptr;
	EXPECT_FALSE(bare.begin_layer_paint(0, 0, lx, ly, w, h, previous));
}
