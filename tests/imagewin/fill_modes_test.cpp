/*
 * Checks the fill mode arithmetic and the texts that name fill modes. compute_game_size takes a
 * window, a scale and a mode code, reads the game size from gw and gh, and on success writes back
 * the game size and the size of the intermediate surface; on refusal it returns false and leaves
 * all four as they were. text_to_fill_mode and fill_mode_to_text convert between the same codes
 * and their texts, with 0 as the code for unreadable text. Much of the input lies near INT_MAX,
 * where the products no longer fit 32 or even 64 bits.
 */
#include "imagewin/image_window.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {
// W and H are the window, s the scale, and gw and gh the configured game size, where 0 by 0 means
// unset. The want fields hold the game size and intermediate size after the call.
struct Size_case {
	const char* label;
	int W, H, s, mode, gw, gh;
	int want_gw, want_gh, want_iw, want_ih;
};

constexpr int big = INT_MAX;

TEST(FillModes, GameAndInterSizes) {
	// Centre x2 with no game size: the 1024x768 window is halved to an intermediate 512x384, and
	// scale 2 makes that a 256x192 game. The aspect correct rows at the limit keep 5/6 of the
	// height: INT_MAX * 5 / 6 rounds down to 1789569705, and at scale 2^20 this leaves a game
	// height of 1706.
	const Size_case cases[] = {
	    {"fit, game set", 1024, 768, 2, 2, 320, 200, 320, 200, 640, 480},
	    {"fill, unset", 1024, 768, 2, 1, 0, 0, 512, 384, 1024, 768},
	    {"aspect correct fit, game set", 1024, 768, 2, 3, 320, 200, 320, 200, 640, 400},
	    {"centre x2, unset", 1024, 768, 2, 8, 0, 0, 256, 192, 512, 384},
	    {"640x480 form, unset: inter equals the window", 1024, 768, 2, (480 << 16) | 640, 0, 0, 320, 240, 1024, 768},
	    {"fit, unset takes the whole window", 1024, 768, 2, 2, 0, 0, 512, 384, 1024, 768},
	    {"fit, wide game", 1024, 768, 2, 2, 400, 200, 400, 200, 800, 600},
	    {"centre x1 with set game grows to hold it", 640, 480, 2, 4, 320, 200, 320, 200, 640, 480},
	    // 3 x s alone leaves 32 bits here; the sizes themselves are small.
	    {"centre x2, scale 10^9, unset, on the largest window", big, big, 1000000000, 8, 0, 0, 1, 1, big / 2, big / 2},
	    {"aspect correct centre, scale 2^30, unset", big, big, 1 << 30, 5, 0, 0, 1, 1, big, 1789569705},
	    {"centre, scale 2^30, unset", big, big, 1 << 30, 4, 0, 0, 1, 1, big, big},
	    // Products of three and four 32-bit factors, which wrapped in 64 bits.
	    {"aspect correct fit, unset, on the largest window", big, big, 1, 3, 0, 0, big, 1789569705, big, 1789569705},
	    {"aspect correct fit, scale 2^20", big, big, 1 << 20, 3, 0, 0, 2047, 1706, big - 1, 1789569705},
	    {"aspect correct fit, scale 10^9", big, big, 1000000000, 3, 0, 0, 2, 1, big, 1789569705},
	};
	for (const auto& c : cases) {
		// The -1 would show up in the checks if a successful call left an output unset.
		int gw = c.gw, gh = c.gh, iw = -1, ih = -1;
		ASSERT_TRUE(Image_window::compute_game_size(c.W, c.H, c.s, c.mode, gw, gh, iw, ih)) << c.label;
		EXPECT_EQ(gw, c.want_gw) << c.label;
		EXPECT_EQ(gh, c.want_gh) << c.label;
		EXPECT_EQ(iw, c.want_iw) << c.label;
		EXPECT_EQ(ih, c.want_ih) << c.label;
	}
}

TEST(FillModes, RefusedInputsChangeNothing) {
	struct Bad {
		const char* label;
		int W, H, s, mode, gw, gh;
	};
	// A code above 65535 holds the height in its upper 16 bits and the width in its lower 16. 480
	// << 16 therefore has width 0, and 0x80000000 is height 32768 with width 0, negative as an
	// int.
	const Bad cases[] = {
	    {"width x height form with zero width", 1024, 768, 2, 480 << 16, 0, 0},
	    {"negative code with a zero half", 1024, 768, 2, static_cast<int>(0x80000000u), 320, 200},
	    {"code 0", 1024, 768, 2, 0, 320, 200},
	    {"zero scale", 1024, 768, 0, 2, 320, 200},
	    {"negative scale", 1024, 768, -3, 2, 0, 0},
	    {"zero window", 0, 768, 2, 2, 0, 0},
	    // Products of configured sizes that a 32-bit result cannot hold.
	    {"huge game width", 1024, 768, 2, 2, INT_MAX, 200},
	    {"huge game in a fill window", 1024, 768, 4, 1, INT_MAX / 2, INT_MAX / 2},
	    {"negative game size", 1024, 768, 2, 1, -50, 200},
	    // Sizes past 32 bits, which wrapped products made look valid.
	    {"aspect correct fit, game set at the limit", big, big, 1, 3, big, big},
	    {"aspect correct fit, tall game at the limit", big, big, 1, 3, 1, big},
	    {"fit, game at the limit, scale 2^20", 1024, 768, 1 << 20, 2, big, big},
	    {"640x480 form, game at the limit, scale 2^30", big, big, 1 << 30, (480 << 16) | 640, big, big},
	};
	for (const auto& c : cases) {
		// 11 and 13 are marks that must survive the refusal; they differ, so an exchange of the
		// two would be noticed as well.
		int gw = c.gw, gh = c.gh, iw = 11, ih = 13;
		EXPECT_FALSE(Image_window::compute_game_size(c.W, c.H, c.s, c.mode, gw, gh, iw, ih)) << c.label;
		EXPECT_EQ(gw, c.gw) << c.label;
		EXPECT_EQ(gh, c.gh) << c.label;
		EXPECT_EQ(iw, 11) << c.label;
		EXPECT_EQ(ih, 13) << c.label;
	}
}

TEST(FillModes, LargeConfiguredValuesNeverGiveNegativeSizes) {
	for (int mode : {1, 2, 3, 4, 9, 65535, (200 << 16) | 320, static_cast<int>(0xFFFFFFFFu)}) {
		for (int g : {1, 1000, 65535, 1 << 20, INT_MAX}) {
			int gw = g, gh = g, iw = 0, ih = 0;
			// Either answer is accepted here. What counts is that a success comes with four
			// positive sizes.
			if (Image_window::compute_game_size(1920, 1080, 3, mode, gw, gh, iw, ih)) {
				EXPECT_GT(gw, 0) << mode << " " << g;
				EXPECT_GT(gh, 0) << mode << " " << g;
				EXPECT_GT(iw, 0) << mode << " " << g;
				EXPECT_GT(ih, 0) << mode << " " << g;
			}
		}
	}
}

// Scales and sizes far past any real window, through every kind of fill
// mode: the arithmetic may refuse them, never wrap (the sanitizer build
// stops on any overflow), and what it accepts is a real size.
TEST(FillModes, ExtremeScalesAndSizesNeverWrap) {
	// The last two codes are negative as ints but valid sizes: 0xFFFFFFFF is 65535x65535, and
	// 0x80010001 is width 1 by height 32769. The four lists combine to 13 * 8 * 5 * 6 = 3120
	// calls.
	const int modes[] = {1,  2,     3, 4, 5, 6, 7, 13, 65535, (480 << 16) | 640, (1 << 16) | 1, static_cast<int>(0xFFFFFFFFu),
	                     static_cast<int>(0x80010001u)};
	const int scales[] = {1, 2, 3, 1 << 20, 1 << 21, 1 << 30, 1000000000, big};
	const std::pair<int, int> windows[] = {{1, 1}, {1024, 768}, {big, big}, {1, big}, {big, 1}};
	const std::pair<int, int> games[] = {{0, 0}, {320, 200}, {big, big}, {big - 1, 1}, {1, big}, {big, 1 << 20}};
	for (int mode : modes) {
		for (int s : scales) {
			for (const auto& [W, H] : windows) {
				for (const auto& [g_w, g_h] : games) {
					int gw = g_w, gh = g_h, iw = 11, ih = 13;
					const bool ok = Image_window::compute_game_size(W, H, s, mode, gw, gh, iw, ih);
					const std::string where = std::to_string(mode) + " s " + std::to_string(s) + " window " +
					                          std::to_string(W) + "x" + std::to_string(H) + " game " +
					                          std::to_string(g_w) + "x" + std::to_string(g_h);
					if (ok) {
						EXPECT_TRUE(gw > 0 && gh > 0 && iw > 0 && ih > 0) << where;
					} else {
						EXPECT_TRUE(gw == g_w && gh == g_h && iw == 11 && ih == 13) << where;
					}
				}
			}
		}
	}
}

TEST(FillModes, TextsReadAsCodes) {
	struct Text_case {
		const char* text;
		int code;
	};
	// Case is ignored, but trailing characters are not, even a space. A centre code is four times
	// the factor, plus 1 when aspect correct: x2.5 gives 10, and aspect correct x3 gives 13.
	// Factor 16384 would give 65536, which no longer fits the 16 bits below the size form, so it
	// reads as 0.
	const Text_case cases[] = {
	    {"fit", 2},
	    {"FIT", 2},
	    {"Fill", 1},
	    {"Aspect Correct Fit", 3},
	    {"Centre", 4},
	    {"center", 4},
	    {"Center Aspect Correct", 5},
	    {"Aspect Correct Centre", 5},
	    {"Centre x2", 8},
	    {"centre X2.5", 10},
	    {"Aspect Correct Center x3", 13},
	    {"Centre Aspect Correct x1.5", 7},
	    {"640x480", (480 << 16) | 640},
	    {"65535x65535", static_cast<int>(0xFFFFFFFFu)},
	    {"Centre x", 0},
	    {"Centre x2 ", 0},
	    {"Centre x2.5x", 0},
	    {"Centre x0", 0},
	    {"Centre x16384", 0},
	    {"Centre x99999999999999999999", 0},
	    {"65536x10", 0},
	    {"640x480 ", 0},
	    {"640x", 0},
	    {"x480", 0},
	    {"640x0", 0},
	    {"0x480", 0},
	    {"99999999999999999999x10", 0},
	    {"Fits", 0},
	    {"", 0},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Image_window::text_to_fill_mode(c.text), c.code) << '"' << c.text << '"';
	}
	EXPECT_EQ(Image_window::text_to_fill_mode(nullptr), 0);
}

TEST(FillModes, CodesWrittenAsTexts) {
	struct Code_case {
		int code;
		const char* text;
	};
	// Several texts can read as one code, but a code is written in one way: "Centre" in that
	// spelling, "Aspect Correct" in front, and no factor when it is 1.
	const Code_case cases[] = {
	    {1, "Fill"},
	    {2, "Fit"},
	    {3, "Aspect Correct Fit"},
	    {4, "Centre"},
	    {5, "Aspect Correct Centre"},
	    {6, "Centre x1.5"},
	    {8, "Centre x2"},
	    {9, "Aspect Correct Centre x2"},
	    {11, "Aspect Correct Centre x2.5"},
	    {(480 << 16) | 640, "640x480"},
	    {static_cast<int>(0xFFFF0001u), "1x65535"},
	};
	for (const auto& c : cases) {
		std::string text = "old";
		ASSERT_TRUE(Image_window::fill_mode_to_text(c.code, text)) << c.code;
		EXPECT_EQ(text, c.text) << c.code;
	}
	// 640 lies in the range of centre codes, where it means a factor of 160, so the loop passes
	// over it. 0 and the zero-width size are the codes refused here, and the text must stay as it
	// was.
	for (int bad : {0, 640, 480 << 16}) {
		std::string text = "kept";
		if (bad >= 4 && bad <= 65535) {
			continue;
		}
		EXPECT_FALSE(Image_window::fill_mode_to_text(bad, text)) << bad;
		EXPECT_EQ(text, "kept");
	}
}

TEST(FillModes, EveryWrittenTextReadsBackAsItsCode) {
	std::string text;
	// Covers every code below the size form. The same string is used throughout, so each call has
	// to replace the old text rather than add to it.
	for (int code = 1; code <= 65535; ++code) {
		ASSERT_TRUE(Image_window::fill_mode_to_text(code, text)) << code;
		ASSERT_EQ(Image_window::text_to_fill_mode(text.c_str()), code) << text;
	}
	for (int code : {(200 << 16) | 320, (1080 << 16) | 1920, static_cast<int>(0xFFFFFFFFu), (1 << 16) | 1}) {
		ASSERT_TRUE(Image_window::fill_mode_to_text(code, text));
		EXPECT_EQ(Image_window::text_to_fill_mode(text.c_str()), code) << text;
	}
}
} // namespace
