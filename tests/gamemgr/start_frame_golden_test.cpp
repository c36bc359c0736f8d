// Each synthetic game chosen from the game list as the start menu chooses
// it, then started through the game window's own loading: its start lines,
// its class's start view with the Avatar in the middle, and the first frame
// against the picture kept beside this test (pixels compared, not PNG bytes;
// LNTF_UPDATE_GOLDEN=1 writes the pictures anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/bggame.h"
#include "gamemgr/sigame.h"
#include "imagewin/image_window8.h"
#include "shapes/palette.h"
#include "support/golden_picture.h"
#include "support/synthetic_game.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

using namespace test_support;

namespace {
class Start_frames : public testing::TestWithParam<int> {};

TEST_P(Start_frames, ChosenFromTheListAndStartedAtItsClassStartView) {
	Synthetic_game g(GetParam(), Synthetic_view::shown);
	const std::string dir = g.world().folders().dir().str();
	std::string start;
	switch (GetParam()) {
	case BLACK_GATE:
		start = "Starting a BLACK GATE game\n";
		EXPECT_EQ(typeid(g.front_end()), typeid(BG_Game));
		break;
	case SERPENT_ISLE:
		start = "Starting a SERPENT ISLE game\n";
		EXPECT_EQ(typeid(g.front_end()), typeid(SI_Game));
		break;
	default:
		start = "Starting 'demo' game\n";
		EXPECT_EQ(typeid(g.front_end()), typeid(DEV_Game));
	}
	EXPECT_EQ(g.start_lines(), start + "Game path settings:\nStatic  : " + dir + "/static\nGamedat : " + dir +
	                               "/gamedat\nSavegame: " + dir + "/save\nPatch   : " + dir + "/patch\n\n");
	EXPECT_EQ(current_game, &g.front_end());

	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	EXPECT_EQ(gwin.get_scrolltx(), g.front_end().get_start_tile_x());
	EXPECT_EQ(gwin.get_scrollty(), g.front_end().get_start_tile_y());
	Actor* avatar = gwin.get_main_actor();
	ASSERT_NE(avatar, nullptr);
	EXPECT_EQ(avatar->get_tile_pos().x, g.front_end().get_start_tile_x() + 20);
	EXPECT_EQ(avatar->get_tile_pos().y, g.front_end().get_start_tile_y() + 12);
	// The Avatar's tile lies in the middle of the 320 x 200 view (its shape
	// is drawn up and left of the tile's far corner).
	int ax = 0;
	int ay = 0;
	gwin.object_screen_pos(avatar, ax, ay);
	EXPECT_EQ(ax / 8, 20);
	EXPECT_EQ(ay / 8, 12);

	// A palette of distinct colours: the synthetic games' own palettes give
	// the world's shapes one grey.
	for (int i = 0; i < 256; ++i) {
		gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
		                           static_cast<uint8_t>((i * 13) % 64));
	}
	gwin.get_pal()->apply(false);
	gwin.paint_all();
	gwin.get_win()->show_all();
	const Picture frame = composed_frame(*gwin.get_win());
	ASSERT_EQ(frame.width, 640);
	ASSERT_EQ(frame.height, 400);
	const std::string key = g.numbers().key;
	expect_golden(frame, std::string(Engine_data::source_root) + "/tests/gamemgr/golden/start_" + key + ".png");
}

INSTANTIATE_TEST_SUITE_P(EveryGame, Start_frames, testing::Values(BLACK_GATE, SERPENT_ISLE, DEV_GAME),
                         [](const testing::TestParamInfo<int>& info) {
	                         return std::string(synthetic_game_numbers(info.param).key);
                         });
} // namespace
