// Signs on the synthetic games: runes become letters for an Avatar who reads
// them, Serpent Isle's plaque keeps its script for one who does not, and
// each sign picture lays its lines out in its own area.
#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/sign_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/shape_library.h"
#include "support/synthetic_game.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace test_support;

namespace {
// Video is brought up once for the suite, and each test starts its own game because the game
// decides the sign's plaque and fonts. The first test checks a plain string conversion and starts
// none.
class Signs : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void start(int game) {
		g = std::make_unique<Synthetic_game>(game, Synthetic_view::shown);
		g->start();
	}
	// Needs start() first, since the Avatar comes from the running game. The tests call it before
	// building a sign, so that construction and add_line both meet the same reader. A failed
	// assertion here leaves only this helper, not the calling test.
	void reads_runes(bool on) {
		Actor* avatar = g->window().get_main_actor();
		ASSERT_NE(avatar, nullptr);
		if (on) {
			avatar->set_flag(Sign_gump::reads_runes_flag);
		} else {
			avatar->clear_flag(Sign_gump::reads_runes_flag);
		}
	}
	std::unique_ptr<Synthetic_game> g;
};
} // namespace

TEST_F(Signs, RunesReadAsLettersWithTheirLigaturesSpelledOut) {
	struct Case {
		const char* runes;
		const char* letters;
	};
	// In "(e)" the opening bracket stands for TH and the closing one for EE, giving TH + E + EE.
	// The bar becomes a space, letters are raised to capitals, and digits and the exclamation mark
	// pass unchanged.
	for (const Case& c :
	     {Case{"(e)", "THEEE"}, Case{"*+,", "NGEAST"}, Case{"a|b", "A B"}, Case{"Zz9!", "ZZ9!"}, Case{"", ""}}) {
		EXPECT_EQ(Sign_gump::runes_as_letters(c.runes), c.letters) << c.runes;
	}
}

TEST_F(Signs, ALinesLettersDependOnTheReader) {
	start(BLACK_GATE);
	const int wood = game_shape("gumps/woodsign");
	reads_runes(false);
	Sign_gump plain(wood, 2);
	plain.add_line(0, "(e old");
	plain.add_line(2, "outside");
	plain.add_line(-1, "outside");
	EXPECT_EQ(plain.get_lines()[0], "(e old") << "runes for one who cannot read them";
	EXPECT_EQ(plain.get_lines()[1], "");
	EXPECT_EQ(plain.line_font(), 1);
	EXPECT_EQ(plain.get_object_area().w, 196);
	EXPECT_EQ(plain.get_object_area().h, 92);
	reads_runes(true);
	Sign_gump read(wood, 1);
	read.add_line(0, "(e old");
	EXPECT_EQ(read.get_lines()[0], "THE OLD");
	EXPECT_FALSE(read.uses_alternate_script());
	Sign_gump grave(game_shape("gumps/tombstone"), 1);
	EXPECT_EQ(grave.line_font(), 3);
	EXPECT_EQ(grave.get_object_area().h, 112);
	Sign_gump gold(game_shape("gumps/goldsign"), 1);
	EXPECT_EQ(gold.get_object_area().w, 232) << "Black Gate's plaque";
	EXPECT_EQ(gold.line_font(), 6);
}

TEST_F(Signs, SerpentIslesPlaqueKeepsItsScriptForOneWhoCannotReadIt) {
	start(SERPENT_ISLE);
	const int gold = game_shape("gumps/goldsign");
	reads_runes(false);
	// The shape reported is the goldsign one whether or not the Avatar reads runes. The flag
	// changes the script, and with it the font: 10 for the alternate script, 6 for letters.
	Sign_gump unread(49, 1);
	EXPECT_EQ(unread.get_shapenum(), gold);
	EXPECT_TRUE(unread.uses_alternate_script());
	unread.add_line(0, "(e old");
	EXPECT_EQ(unread.get_lines()[0], "(e old");
	EXPECT_EQ(unread.line_font(), 10);
	EXPECT_EQ(unread.get_object_area().w, 312);
	reads_runes(true);
	Sign_gump read(49, 1);
	EXPECT_EQ(read.get_shapenum(), gold);
	EXPECT_FALSE(read.uses_alternate_script());
	read.add_line(0, "(e old");
	EXPECT_EQ(read.get_lines()[0], "THE OLD");
	EXPECT_EQ(read.line_font(), 6);
	read.paint(); // paints into its layer without failing
}

namespace {
class SignPaint : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	// Pixels of text (neither transparent nor the picture) in rows
	// [from, to) of the sign's layer.
	static int ink_rows(Sign_gump& sign, int from, int to) {
		Image_buffer8* buffer = Game_window::get_instance()->get_win()->get_layer_buffer(sign.layer_slot(0).layer);
		int ink = 0;
		for (int row = from; row < to; ++row) {
			for (int col = 0; col < test_support::sign_width; ++col) {
				const uint8_t c = buffer->get_pixels()[row * buffer->get_line_width() + col];
				ink += c != 255 && c != test_support::picture_colour;
			}
		}
		return ink;
	}
};
} // namespace

TEST_F(SignPaint, AnEmptyLineTakesOnlyItsGap) {
	Text_gump_world world(BLACK_GATE);
	Sign_gump sign(game_shape("gumps/woodsign"), 3);
	sign.add_line(0, "top line");
	sign.add_line(2, "bottom line");
	sign.add_line(3, "outside");
	sign.paint();
	ASSERT_GE(sign.layer_slot(0).layer, 0);
	// Area (0, 4, 196, 92), font height 10: gaps of (92 - 30) / 4 = 15, the
	// first line at 19, the third at 19 + 10 + 15 + 15 = 59.
	const int h = world.library().font_text_height(sign.line_font());
	// The row numbers below are worked out for a height of 10, so another font height stops the
	// test here.
	ASSERT_EQ(h, 10);
	EXPECT_GT(ink_rows(sign, 19, 29), 0);
	EXPECT_EQ(ink_rows(sign, 0, 19), 0);
	EXPECT_EQ(ink_rows(sign, 29, 59), 0) << "nothing where the empty line would have been";
	// Had the empty line taken a text height too, the last line would start at 19 + 10 + 15 + 10 +
	// 15 = 69. Ink in rows 59 to 68 and none from 69 on rules that out.
	EXPECT_GT(ink_rows(sign, 59, 69), 0);
	EXPECT_EQ(ink_rows(sign, 69, test_support::sign_height), 0);
}
