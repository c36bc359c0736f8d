// The text scroller: lines read with their markers by game and language,
// each line's codes placed by pixels, and the scrolling run's timing and
// keys on the manual clock with pushed events.
#include "gamemgr/text_scroller.h"

#include "conf/config_store.h"
#include "files/data_source.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/scene_screen.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/font.h"
#include "shapes/palette.h"
#include "shapes/shape.h"
#include "support/archive_fixtures.h"
#include "support/engine_data_folder.h"
#include "support/font_fixtures.h"
#include "support/shape_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Builds the glyphs in memory as a 128-frame font shape and reads them back through the ordinary
// font reader, so the tests need no font file. The byte vector is declared before the source so
// that it outlives the source reading from it.
std::shared_ptr<Font> test_font() {
	auto font = std::make_shared<Font>();
	const Bytes bytes = font_shape(ascii_glyphs(), 128);
	std::unique_ptr<IDataSource> source = memory_source(bytes);
	font->read_from_source(*source, 0, 0);
	return font;
}

// Copies the visible pixels row by row, stepping by the line width but taking just the width. Any
// padding at the end of a row stays out, so two copies can be compared with a plain equality test.
std::vector<uint8_t> pixels_of(const Image_buffer8& b) {
	std::vector<uint8_t> out;
	for (int y = 0; y < b.get_height(); ++y) {
		const uint8_t* row = b.get_pixels() + static_cast<size_t>(y) * b.get_line_width();
		out.insert(out.end(), row, row + b.get_width());
	}
	return out;
}

// The event is a union, so just the member that fits the type may be filled: button data for a
// click, a key code for everything else. A failed assertion here leaves this helper, not the test
// that called it.
void push(SDL_EventType type, SDL_Keycode key = 0) {
	SDL_Event e{};
	e.type = type;
	if (type == SDL_EVENT_MOUSE_BUTTON_UP) {
		e.button.button = SDL_BUTTON_LEFT;
	} else {
		e.key.key = key;
	}
	ASSERT_TRUE(SDL_PushEvent(&e));
}

// Swaps the global configuration, game type and language for its own values and puts them back
// after each test. Time comes from the manual clock, so a whole scroll takes no real waiting and
// its length can be checked to the millisecond.
class Text_scroller_test : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	void SetUp() override {
		// The event queue belongs to the process; an event left by an earlier test could end a run
		// at its first step.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		saved_config = config;
		// The global must point at this store before the window is built, so that code reading the
		// configuration from here on sees the test's settings.
		config = &store;
		// Every step presents: without vertical sync a present takes no wait.
		store.set_int("config/video/vsync", 0, false);
		testing::internal::CaptureStdout();
		gwin = std::make_unique<Game_window>(
		    std::make_unique<Image_window8>(320, 200, 320, 200, 1, false, Scalers::point, 2, Scalers::point));
		testing::internal::GetCapturedStdout();
		// The fade's steps would wait on the real clock.
		gwin->get_pal()->set_fades_enabled(false);
		saved_type = game_type;
		saved_language = game_language;
		clock.emplace(1000);
	}
	void TearDown() override {
		clock.reset();
		game_type = saved_type;
		game_language = saved_language;
		config = saved_config;
		// Released here by hand: members are destroyed in reverse order, so the store would
		// otherwise go before the window.
		gwin.reset();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	Image_buffer8& screen() { return *gwin->get_win()->get_ibuf(); }

	std::unique_ptr<Game_window> gwin;
	Config_store store;
	Config_store* saved_config = nullptr;
	Orvan_Game saved_type = NO_GAME;
	int32_t saved_language = 0;
	std::shared_ptr<Font> font = test_font();
	std::optional<Ticks::Manual_clock> clock;
};

TEST_F(Text_scroller_test, lines_lose_one_carriage_return_and_take_the_games_markers) {
	const std::string text = "abc\r\r\n\x01\x02\x03\x04\x0f\x1f\nlast";
	// The plain auto return type hands back the lines by value, so they outlive the temporary
	// scroller.
	const auto lines_of = [&](bool remap) {
		return Text_scroller::Text_scroller_from_text(text, font, nullptr, remap).get_lines();
	};
	game_type = SERPENT_ISLE;
	// Just one of the two carriage returns goes with the line end, and the last line counts
	// although no newline closes it. Without remapping the marker bytes stay as they are.
	EXPECT_EQ(lines_of(false), (std::vector<std::string>{"abc\r", "\x01\x02\x03\x04\x0f\x1f", "last"}));
	struct Case {
		Orvan_Game game;
		int language;
		const char* fonts;
		std::string want;
	};
	const std::string m140(1, static_cast<char>(140));
	const std::string m141(1, static_cast<char>(141));
	// One pair of bytes becomes 140 and 141: 03 04 for language 2, 0f 1f for language 1, and 01 02
	// for the others. Serpent Isle with serif fonts takes 01 02 even in language 2. A fonts
	// setting of "disabled", in upper or lower case, leaves all the pairs alone.
	for (const Case& c : {
	         Case{BLACK_GATE, 2, "original", std::string("\x01\x02") + m140 + m141 + "\x0f\x1f"},
	         Case{BLACK_GATE, 1, "original", std::string("\x01\x02\x03\x04") + m140 + m141},
	         Case{BLACK_GATE, 0, "original", m140 + m141 + "\x03\x04\x0f\x1f"},
	         Case{BLACK_GATE, 3, nullptr, m140 + m141 + "\x03\x04\x0f\x1f"},
	         Case{SERPENT_ISLE, 2, "serif", m140 + m141 + "\x03\x04\x0f\x1f"},
	         Case{SERPENT_ISLE, 1, "DisAbled", "\x01\x02\x03\x04\x0f\x1f"},
	         Case{BLACK_GATE, 2, "DISABLED", "\x01\x02\x03\x04\x0f\x1f"},
	     }) {
		SCOPED_TRACE(testing::Message() << c.game << " " << c.language << " " << (c.fonts ? c.fonts : "-"));
		game_type = c.game;
		game_language = c.language;
		// Removed first so that the case with a null setting tests a missing key, not the value of
		// the case before.
		store.remove_key("config/gameplay/fonts", false);
		if (c.fonts != nullptr) {
			store.set_string("config/gameplay/fonts", c.fonts, false);
		}
		const std::vector<std::string> lines = lines_of(true);
		ASSERT_EQ(lines.size(), 3u);
		EXPECT_EQ(lines[1], c.want);
	}
}

TEST_F(Text_scroller_test, show_line_places_segments_codes_and_pictures) {
	// A picture of 20 x 10 with its origin at its top left corner, and one
	// frame without pixels.
	Art art(10, std::string(20, '5'));
	Shape pictures;
	{
		const Bytes entry = rle_shape_entry({rle_frame(art, 0, 0, Scanlines::plain)});
		std::unique_ptr<IDataSource> source = memory_source(entry);
		pictures.read_all_frames(source.get());
	}
	ASSERT_EQ(pictures.get_num_frames(), 1u);
	const int h = font->text_height();
	const int top = 50;
	const int middle = 160;
	const auto width = [&](const std::string& s) { return font->span_width(s.data(), s.size()); };
	struct Piece {
		std::string text;
		int x;
		int y;
	};
	struct Case {
		const char* name;
		std::string line;
		std::vector<Piece> drawn;
		int advance;
		bool picture = false;
	};
	// Here h is the text height. A line ending in drawn text advances h + 2; one whose last
	// segment is empty advances h, even if text was drawn before it, as in "ab\C". A picture adds
	// its height of 10 plus 2, so "\P0\Cab" draws its text at 50 + 12 = 62 and advances 12 + h +
	// 2.
	const std::vector<Case> cases = {
	    {"empty", "", {}, h},
	    {"plain", "abc", {{"abc", 10, top}}, h + 2},
	    {"centred", "\\Cabc", {{"abc", middle - width("abc") / 2, top}}, h + 2},
	    {"name and role", "\\RName|\\LRole", {{"Name", middle - width("Name"), top}, {"Role", middle, top}}, h + 2},
	    {"alignment alone", "\\C", {}, h},
	    {"nothing quoted", "#S", {}, h},
	    {"quoted bar", "a#|b", {{"a|b", 10, top}}, h + 2},
	    {"quoted hash and backslash", "##x#\\y", {{"#x\\y", 10, top}}, h + 2},
	    {"backslash before another byte", "\\xy", {{"\\xy", 10, top}}, h + 2},
	    {"last byte a hash", "ab#", {{"ab#", 10, top}}, h + 2},
	    {"segments keep the alignment", "\\Ca|bb", {{"a", middle - width("a") / 2, top}, {"bb", middle - width("bb") / 2, top}}, h + 2},
	    {"trailing segment after a code", "ab\\C", {{"ab", middle - width("ab") / 2, top}}, h},
	    {"picture", "\\P0", {}, 12 + h, true},
	    {"picture then text", "\\P0\\Cab", {{"ab", middle - width("ab") / 2, top + 12}}, 12 + h + 2, true},
	    {"missing frame", "\\P7", {}, h},
	    {"not a number", "\\P!", {}, h},
	    {"picture code cut short", "ab\\P", {{"ab", 10, top}}, h},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The added newline makes even the empty case one line; an empty text would give no lines
		// at all.
		Text_scroller scroller = Text_scroller::Text_scroller_from_text(c.line + "\n", font, &pictures, false);
		screen().fill8(0);
		EXPECT_EQ(scroller.show_line(*gwin, 0, 320, top, 0), top + c.advance);
		const std::vector<uint8_t> got = pixels_of(screen());
		screen().fill8(0);
		// The expected screen is drawn with the same font and buffer, so a mismatch points to
		// placement or parsing rather than to the glyphs.
		for (const Piece& p : c.drawn) {
			font->draw_text_span(&screen(), p.text.data(), p.text.size(), p.x, p.y);
		}
		if (c.picture) {
			// The picture is 20 wide, so starting 10 left of the middle centres it.
			pictures.get_frame(0)->draw_rle(&screen(), middle - 10, top);
		}
		EXPECT_EQ(got, pixels_of(screen()));
	}
	// Without pictures the code draws nothing and takes no room.
	Text_scroller bare = Text_scroller::Text_scroller_from_text("\\P0\n", font, nullptr, false);
	screen().fill8(0);
	EXPECT_EQ(bare.show_line(*gwin, 0, 320, top, 0), top + h);
	EXPECT_EQ(pixels_of(screen()), std::vector<uint8_t>(pixels_of(screen()).size(), 0));
	// An index past the last line draws nothing and returns the height it was given.
	EXPECT_EQ(bare.show_line(*gwin, 0, 320, top, 5), top);
}

// Lines of one byte each take h + 2 pixels: a text of n lines is H = n (h + 2)
// high and ends on step 201 + H, 200 ms and then 120 ms a step after the start.
TEST_F(Text_scroller_test, run_scrolls_to_the_end_at_its_pace) {
	const std::string text = "a\nb\nc\n";
	const int big_h = 3 * (font->text_height() + 2);
	Text_scroller scroller = Text_scroller::Text_scroller_from_text(text, font, nullptr, false);
	const uint64_t start = clock->now();
	EXPECT_TRUE(scroller.run(*gwin));
	// With a text height of 10, H is 3 * 12 = 36 and the run takes 200 + 120 * 236 = 28520 ms. The
	// 200 inside the brackets is the window's height, which the text crosses besides its own.
	EXPECT_EQ(clock->now(), start + 200 + 120 * static_cast<uint64_t>(200 + big_h));
	EXPECT_EQ(pixels_of(screen()), std::vector<uint8_t>(pixels_of(screen()).size(), 0));
	EXPECT_TRUE(gwin->get_pal()->is_faded_out());
}

TEST_F(Text_scroller_test, keys_and_clicks) {
	const std::string text = "a\nb\nc\n";
	// Counts the steps after the first, which are the ones that normally wait 120 ms each.
	const uint64_t steps = 200 + 3 * static_cast<uint64_t>(font->text_height() + 2);
	struct Case {
		const char* name;
		std::vector<std::pair<SDL_EventType, SDL_Keycode>> events;
		bool result;
		uint64_t elapsed;
	};
	// The events are queued before the run, so they act during the first step's wait. Shift still
	// pays that 200 ms and nothing after it; a release skips the 200 ms but pays 120 ms for each
	// later step. A click or another key ends the run with false before any time passes.
	for (const Case& c : {
	         // Shift held: no delay after the first step.
	         Case{"shift", {{SDL_EVENT_KEY_DOWN, SDLK_LSHIFT}}, true, 200},
	         Case{"right shift", {{SDL_EVENT_KEY_DOWN, SDLK_RSHIFT}}, true, 200},
	         // A release takes the next step at once and brings back 120 ms.
	         Case{"release", {{SDL_EVENT_KEY_UP, SDLK_A}}, true, 120 * steps},
	         Case{"shift then release", {{SDL_EVENT_KEY_DOWN, SDLK_LSHIFT}, {SDL_EVENT_KEY_UP, SDLK_LSHIFT}}, true,
	              120 * steps},
	         Case{"click", {{SDL_EVENT_MOUSE_BUTTON_UP, 0}}, false, 0},
	         Case{"other key", {{SDL_EVENT_KEY_DOWN, SDLK_SPACE}}, false, 0},
	     }) {
		SCOPED_TRACE(c.name);
		// Clears what the previous case may have left, so that each case sees just its own events.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		for (const auto& [type, key] : c.events) {
			push(type, key);
		}
		Text_scroller scroller = Text_scroller::Text_scroller_from_text(text, font, nullptr, false);
		const uint64_t start = clock->now();
		EXPECT_EQ(scroller.run(*gwin), c.result);
		EXPECT_EQ(clock->now() - start, c.elapsed);
	}
	// No lines: nothing to run.
	Text_scroller empty = Text_scroller::Text_scroller_from_text("", font, nullptr, false);
	const uint64_t start = clock->now();
	EXPECT_FALSE(empty.run(*gwin));
	EXPECT_EQ(clock->now(), start);
}

// The engine's own credits in a scene: they scroll through to their end.
TEST_F(Text_scroller_test, engine_credits_scroll_to_their_end_in_a_scene) {
	Temp_dir dir;
	copy_built_engine_archives(dir.path());
	Text_scroller credits(font, File_spec((dir.path() / "orvan.flx").string()), 0, nullptr, false);
	ASSERT_GT(credits.get_lines().size(), 5u);
	// A missing archive gives a scroller without lines instead of an exception.
	Text_scroller missing(font, File_spec((dir.path() / "none.flx").string()), 0, nullptr, false);
	EXPECT_TRUE(missing.get_lines().empty());
	int ox = 0, oy = 0, cx = 0, cy = 0;
	Image_buffer8* draw = nullptr;
	// The scene fills in the offsets, the centre and the drawing buffer through its reference
	// arguments, so these are declared first and outlive it.
	Scene_screen scene(ox, oy, cx, cy, draw, false);
	ASSERT_NE(draw, nullptr);
	const uint64_t start = clock->now();
	EXPECT_TRUE(credits.run(*gwin));
	// A loose lower bound: each line is many pixels high and so takes many steps of 120 ms. It
	// holds without fixing the exact length of the credits.
	EXPECT_GT(clock->now() - start, 120u * credits.get_lines().size());
}
} // namespace
