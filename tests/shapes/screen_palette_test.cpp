#include "app/game_border.h"
#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/palette.h"
#include "support/archive_fixtures.h"
#include "support/palette_fixtures.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <cstring>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using test_support::Bytes;

namespace {
// Keeps every palette handed to the window, with the engine clock's time.
class Recording_window : public Image_window8 {
public:
	struct Shown {
		Bytes rgb;
		int maxval;
		int brightness;
		uint64_t at;
	};
	Recording_window() : Image_window8(1024, 768, 320, 200, 2, false, Scalers::point, 2, Scalers::point) {}
	void set_palette(const uint8_t* rgb, int maxval, int brightness) override {
		shown.push_back({Bytes(rgb, rgb + 768), maxval, brightness, Ticks::now_ms()});
		Image_window8::set_palette(rgb, maxval, brightness);
	}
	std::vector<Shown> shown;
};

Bytes screen_palette_flat_palette(uint8_t value) {
	return Bytes(768, value);
}

// 768 bytes of the palette interleaved with 768 of its fade palette.
Bytes with_fade(const Bytes& palette, const Bytes& fade) {
	Bytes out(1536);
	for (int i = 0; i < 768; i++) {
		out[2 * i] = palette[i];
		out[2 * i + 1] = fade[i];
	}
	return out;
}

// Palette n of the fixture archive: every component n, colour 255 (60, 61, 62).
Bytes numbered_palette(int n) {
	Bytes rgb = screen_palette_flat_palette(static_cast<uint8_t>(n));
	rgb[765] = 60;
	rgb[766] = 61;
	rgb[767] = 62;
	return rgb;
}

// A clock that moves on by `step` ms whenever it is read, so that waiting for a
// deadline ends without real time passing.
class Running_clock {
public:
	explicit Running_clock(uint64_t step) : step_(step) {
		Ticks::set_source([this] { return now_ += step_; });
	}
	~Running_clock() { Ticks::set_source({}); }
	uint64_t now() const { return now_; }

private:
	uint64_t now_ = 1000;
	uint64_t step_;
};

class Screen_palettes : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		// Each test its own game identity: the layer and daylight caches start afresh.
		static int32_t language = 1000;
		game_language = ++language;
		game_type = BLACK_GATE;
		game_border_colour = {255, 128, 4};
		Path_aliases::set_alias("<STATIC>", dir.str() + "/static");
		Path_aliases::set_alias("<PATCH>", dir.str() + "/patch");
		std::vector<Bytes> entries;
		for (int n = 0; n < 13; n++) {
			entries.push_back(numbered_palette(n));
		}
		write_palettes(entries);
		testing::internal::CaptureStdout();
		auto window = std::make_unique<Recording_window>();
		testing::internal::GetCapturedStdout();
		win = window.get();
		gwin = std::make_unique<Game_window>(std::move(window));
	}
	void TearDown() override {
		gwin.reset();
		Screen_palette::free_cached_palette();
		game_language = 0;
		game_type = NO_GAME;
		game_border_colour = {};
		U7file_registry::clear();
	}
	void write_palettes(const std::vector<Bytes>& entries, const std::vector<Bytes>& patches = {}) {
		test_support::write_palette_archives(dir, entries, patches);
	}
	Screen_palette& pal() { return *gwin->get_pal(); }
	const Recording_window::Shown& last() const { return win->shown.back(); }

	test_support::Temp_dir dir;
	Recording_window* win = nullptr;
	std::unique_ptr<Game_window> gwin;
};

Bytes colour_of(const Bytes& rgb, int index) {
	return Bytes(rgb.begin() + 3 * index, rgb.begin() + 3 * index + 3);
}
} // namespace

TEST_F(Screen_palettes, ShowsOnTheGameWindowWithTheBorderInColour255) {
	EXPECT_EQ(pal().get_window(), win);
	pal().select_palette(0, -1, true);
	ASSERT_EQ(win->shown.size(), 1u);
	EXPECT_EQ(colour_of(last().rgb, 0), (Bytes{0, 0, 0}));
	// (255, 128, 4) in 6-bit components.
	EXPECT_EQ(colour_of(last().rgb, 255), (Bytes{63, 31, 0}));
	EXPECT_EQ(last().maxval, 63);
	EXPECT_EQ(last().brightness, 100);
	EXPECT_TRUE(pal().get_border_in_255());
	// The border is only lent to the window: the palette keeps its own colour.
	EXPECT_EQ(pal().get_colours()[765], 60);

	pal().select_palette(9, -1, false);
	EXPECT_FALSE(pal().get_border_in_255());
	EXPECT_EQ(colour_of(last().rgb, 255), (Bytes{60, 61, 62}));
	EXPECT_EQ(last().rgb[0], 9);
	EXPECT_EQ(pal().get_palette_number(), 9);
	EXPECT_TRUE(pal().get_from_static_palettes());
}

TEST_F(Screen_palettes, SelectingChangesOnlyWhatDiffers) {
	pal().select_palette(4, -1, false);
	const size_t shown = win->shown.size();
	pal().select_palette(4, -1, false);
	pal().select_palette(-1, -1, false);
	pal().select_palette(4, 100, false);
	EXPECT_EQ(win->shown.size(), shown);

	pal().select_palette(-1, 60, false);
	EXPECT_EQ(win->shown.size(), shown + 1);
	EXPECT_EQ(last().brightness, 60);
	EXPECT_EQ(last().rgb[0], 4);
	// A brightness of 0 is no brightness: it keeps 60, but the palette is shown again.
	pal().select_palette(5, 0, false);
	EXPECT_EQ(pal().get_brightness(), 60);
	EXPECT_EQ(last().rgb[0], 5);
}

TEST_F(Screen_palettes, WhileFadedOutOnlyTheNumbersChange) {
	Running_clock clock(5);
	pal().select_palette(2, -1, false);
	pal().fade_out(0);
	EXPECT_TRUE(pal().is_faded_out());
	const size_t shown = win->shown.size();
	pal().select_palette(3, 50, true);
	EXPECT_EQ(pal().get_palette_number(), 3);
	EXPECT_EQ(pal().get_brightness(), 50);
	EXPECT_EQ(win->shown.size(), shown);
	EXPECT_EQ(pal().get_colours()[0], 2);
	// Fading in does not end the faded-out state; fade (in) does.
	pal().fade_in(0);
	EXPECT_TRUE(pal().is_faded_out());
	pal().fade(0, true, 6);
	EXPECT_FALSE(pal().is_faded_out());
	EXPECT_EQ(last().rgb[0], 6);
}

TEST_F(Screen_palettes, FadesWithoutStepsShowTheirEndAtOnce) {
	write_palettes({with_fade(numbered_palette(40), screen_palette_flat_palette(7)), numbered_palette(1)});
	pal().select_palette(0, -1, false);
	const size_t shown = win->shown.size();
	pal().fade_in(0);
	ASSERT_EQ(win->shown.size(), shown + 1);
	EXPECT_EQ(last().rgb[0], 40);
	EXPECT_EQ(colour_of(last().rgb, 255), (Bytes{63, 31, 0}));
	pal().fade_out(0);
	EXPECT_EQ(last().rgb, screen_palette_flat_palette(7));
	// After a 768-byte entry the fade palette is black.
	pal().fade(0, false, 1);
	EXPECT_EQ(last().rgb, screen_palette_flat_palette(0));
	EXPECT_TRUE(pal().is_faded_out());

	// Fades switched off make a fade of many steps a single change.
	pal().set_fades_enabled(false);
	const size_t before = win->shown.size();
	pal().fade(30, true, 0);
	EXPECT_EQ(win->shown.size(), before + 1);
	EXPECT_EQ(last().rgb[0], 40);
}

TEST_F(Screen_palettes, FadeStepsEveryTwentyMilliseconds) {
	Bytes bright = numbered_palette(63);
	bright[0] = 0;
	bright[1] = 30;
	write_palettes({with_fade(bright, screen_palette_flat_palette(3))});
	Running_clock clock(3);
	const uint64_t start = clock.now();
	pal().fade(30, true, 0);
	ASSERT_EQ(win->shown.size(), 31u);
	EXPECT_EQ(win->shown.front().rgb, screen_palette_flat_palette(3));
	Bytes end = bright;
	end[765] = 63; // the border colour goes into colour 255 of the end palette
	end[766] = 31;
	end[767] = 0;
	EXPECT_EQ(win->shown.back().rgb, end);
	for (int s = 0; s <= 30; s++) {
		const Bytes& rgb = win->shown[s].rgb;
		// F + s (P - F) / N, truncated toward zero, for rising, falling and flat components.
		EXPECT_EQ(rgb[2], 3 + s * 60 / 30) << s;
		EXPECT_EQ(rgb[0], 3 + s * -3 / 30) << s;
		EXPECT_EQ(rgb[1], 3 + s * 27 / 30) << s;
		// Each step is handed over once the step before it had its 20 ms.
		EXPECT_GE(win->shown[s].at, start + 20 * s) << s;
		EXPECT_LT(win->shown[s].at, start + 20 * s + 20) << s;
	}
	// About (30 + 1) x 20 ms in all.
	EXPECT_GT(clock.now(), start + 620);
	EXPECT_LT(clock.now(), start + 640);
	EXPECT_FALSE(pal().is_faded_out());

	win->shown.clear();
	pal().fade_out(4);
	ASSERT_EQ(win->shown.size(), 5u);
	EXPECT_EQ(win->shown.front().rgb, end);
	EXPECT_EQ(win->shown.back().rgb, screen_palette_flat_palette(3));
	EXPECT_EQ(win->shown[2].rgb[2], 3 + 2 * 60 / 4);
	EXPECT_TRUE(pal().is_faded_out());
}

// A fade that leaves every colour the window shows as it is (a black screen
// faded in to a palette whose colour 0 is black) hands over its end at once;
// a colour that changes anywhere, in the window or in a shown layer, makes
// it step.
TEST_F(Screen_palettes, AFadeThatChangesNothingShownIsNotWaitedOut) {
	Bytes palette = numbered_palette(50);
	palette[0] = palette[1] = palette[2] = 0;
	write_palettes({with_fade(palette, screen_palette_flat_palette(0))});
	Image_buffer8& buffer = *win->get_ib8();
	const int layer = win->create_layer("test", 16, 16, 255, 0, 0);
	struct Case {
		const char* what;
		bool pixel_in_window;
		bool pixel_in_layer;
		bool layer_shown;
		size_t steps;
	};
	for (const Case& c : {Case{"all black", false, false, true, 1}, Case{"a pixel of colour 5", true, false, true, 31},
	                      Case{"colour 5 in a shown layer", false, true, true, 31},
	                      Case{"colour 5 in a hidden layer", false, true, false, 1}}) {
		buffer.fill8(0);
		win->get_layer_buffer(layer)->fill8(c.pixel_in_layer ? 5 : 0);
		win->set_layer_visible(layer, c.layer_shown);
		if (c.pixel_in_window) {
			buffer.get_pixels()[10] = 5;
		}
		Running_clock clock(3);
		const uint64_t start = clock.now();
		win->shown.clear();
		pal().fade(30, true, 0);
		EXPECT_EQ(win->shown.size(), c.steps) << c.what;
		ASSERT_FALSE(win->shown.empty());
		EXPECT_EQ(colour_of(win->shown.back().rgb, 5), colour_of(palette, 5)) << c.what;
		if (c.steps == 1) {
			EXPECT_LT(clock.now(), start + 20) << c.what << ": no step was waited for";
		}
		pal().fade_out(0);
	}
}

TEST_F(Screen_palettes, FlashShowsPaletteEightForAMoment) {
	Running_clock clock(7);
	pal().select_palette(3, -1, false);
	win->shown.clear();
	gwin->clear_painted();
	pal().flash();
	ASSERT_EQ(win->shown.size(), 2u);
	EXPECT_EQ(win->shown[0].rgb[0], 8);
	EXPECT_EQ(win->shown[1].rgb[0], 3);
	EXPECT_GE(win->shown[1].at - win->shown[0].at, 100u);
	EXPECT_EQ(pal().get_palette_number(), 3);
	EXPECT_TRUE(gwin->was_painted());
}

TEST_F(Screen_palettes, AFlashUnderAClockThatStandsStillEndsAllTheSame) {
	Ticks::Manual_clock clock(5000);
	pal().select_palette(3, -1, false);
	const auto before = std::chrono::steady_clock::now();
	pal().flash();
	EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
	EXPECT_EQ(pal().get_palette_number(), 3);
}

TEST_F(Screen_palettes, LayerGroupsGetTheirPalettes) {
	// Group 1 asks for palette kind 2 (palette 1), group 4 for kind 9 (palette 10).
	win->set_group_palette_kind(1, 2);
	win->set_group_palette_kind(4, 9);
	pal().select_palette(5, -1, false);
	ASSERT_TRUE(win->group_has_palette(1));
	ASSERT_TRUE(win->group_has_palette(4));
	uint8_t expected[768];
	const Bytes one = numbered_palette(1);
	Image_window8::convert_palette(one.data(), 63, 100, expected);
	EXPECT_EQ(std::memcmp(win->get_group(1).palette.data(), expected, 768), 0);
	const Bytes ten = numbered_palette(10);
	Image_window8::convert_palette(ten.data(), 63, 100, expected);
	EXPECT_EQ(std::memcmp(win->get_group(4).palette.data(), expected, 768), 0);
	EXPECT_FALSE(win->group_has_palette(0));

	// The slots are kept for the game: a changed archive is not read again...
	write_palettes({numbered_palette(0), numbered_palette(33)});
	pal().select_palette(6, -1, false);
	Image_window8::convert_palette(one.data(), 63, 100, expected);
	EXPECT_EQ(std::memcmp(win->get_group(1).palette.data(), expected, 768), 0);
	// ...until the game changes.
	game_language++;
	pal().select_palette(0, -1, false); // palette 0: the groups show the window palette
	EXPECT_FALSE(win->group_has_palette(1));
	pal().select_palette(1, -1, false);
	const Bytes thirty_three = numbered_palette(33);
	Image_window8::convert_palette(thirty_three.data(), 63, 100, expected);
	EXPECT_EQ(std::memcmp(win->get_group(1).palette.data(), expected, 768), 0);

	// Other games, and palettes from other files, give no group palette.
	game_type = DEV_GAME;
	pal().apply(false);
	EXPECT_FALSE(win->group_has_palette(1));
	game_type = SERPENT_ISLE;
	pal().apply(false);
	EXPECT_TRUE(win->group_has_palette(1));
	pal().load_from_file(File_spec("<STATIC>/../static/palettes.flx"), 1);
	pal().apply(false);
	EXPECT_FALSE(win->group_has_palette(1));
}

TEST_F(Screen_palettes, GroupsKeepTheirPaletteWhenNoNumberIsSelected) {
	win->set_group_palette_kind(2, 1);
	win->set_group_palette(3, screen_palette_flat_palette(9).data());
	win->set_group_palette(2, screen_palette_flat_palette(9).data());
	// Colours from the static archive with no number: groups keep what they have.
	pal().load_from_file(File_spec("<STATIC>/palettes.flx"), 4);
	pal().apply(false);
	EXPECT_TRUE(win->group_has_palette(2));
	EXPECT_TRUE(win->group_has_palette(3));
	EXPECT_EQ(win->get_group(2).palette[0], 9);
	// From elsewhere: every group shows the window palette.
	pal().load_from_file(File_spec("<STATIC>/../static/palettes.flx"), 4);
	pal().apply(false);
	EXPECT_FALSE(win->group_has_palette(2));
	EXPECT_FALSE(win->group_has_palette(3));
}

TEST_F(Screen_palettes, DaylightCopyFollowsTheGame) {
	pal().select_palette(7, 80, false);
	Screen_palette* day = pal().cached_copy();
	ASSERT_NE(day, nullptr);
	EXPECT_EQ(day->get_colours()[0], 0);
	EXPECT_EQ(day->get_palette_number(), 7);
	EXPECT_EQ(day->get_brightness(), 80);
	EXPECT_EQ(pal().cached_copy(), day);

	write_palettes({numbered_palette(44)});
	EXPECT_EQ(pal().cached_copy()->get_colours()[0], 0);
	game_language++;
	EXPECT_EQ(pal().cached_copy()->get_colours()[0], 44);
}

TEST_F(Screen_palettes, LoadsFromTheFirstFileOfAListThatHoldsTheEntry) {
	dir.write("other/a.flx", test_support::flex_file({screen_palette_flat_palette(1)}));
	dir.write("other/b.flx", test_support::flex_file({screen_palette_flat_palette(2), screen_palette_flat_palette(22)}));
	Screen_palette p;
	const std::vector<File_spec> list{File_spec("<STATIC>/../other/a.flx"), File_spec("<STATIC>/../other/b.flx"),
	                                  File_spec("<STATIC>/palettes.flx")};
	p.load_from_file_list(list, 0);
	EXPECT_EQ(p.get_colours()[0], 1);
	p.load_from_file_list(list, 1);
	EXPECT_EQ(p.get_colours()[0], 22);
	p.load_from_file_list(list, 5);
	EXPECT_EQ(p.get_colours()[0], 5);
	p.load_from_file_list(list, 40);
	EXPECT_EQ(p.get_colours()[0], 5);
	EXPECT_FALSE(p.get_from_static_palettes());
}
