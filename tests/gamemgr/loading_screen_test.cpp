// Serpent Isle's loading picture over the synthetic game: frame 0 of shape 0
// of the menu shapes on the scene layer while the game loads, the window
// painting as before meanwhile, and everything back once the set-up ends.
#include "engine_data_paths.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/scene_screen.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"
#include "shapes/vga_file.h"
#include "support/golden_picture.h"
#include "support/synthetic_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {
struct Window_state {
	int game_width;
	int game_height;
	Image_buffer8* paint;
	uint32_t groups;
	bool view_active;
	int view_layer;
	bool operator==(const Window_state&) const = default;
};

Window_state loading_screen_state_of(Game_window& gwin) {
	const Image_window::Layer_view v = gwin.get_win()->layer_view();
	return {gwin.get_game_width(), gwin.get_game_height(), current_paint_buffer(),
	        gwin.get_win()->get_visible_groups(), v.active, v.layer};
}

std::vector<uint8_t> loading_screen_pixels_of(const Image_buffer8& b) {
	std::vector<uint8_t> out;
	for (int y = 0; y < b.get_height(); ++y) {
		const uint8_t* row = b.get_pixels() + static_cast<size_t>(y) * b.get_line_width();
		out.insert(out.end(), row, row + b.get_width());
	}
	return out;
}

// The loading picture's speckles: for each pixel of the area one colour of
// the range and six crosses of it around one point, each a bar of three
// across and one of three down through its centre, painted only inside the
// buffer's clip. The draws are chosen: the colour, then each cross's offset
// from the point (the draw less 8); a one-pixel area has the point itself.
TEST(Loading_screen, speckles_are_crosses_of_one_colour_inside_the_clip) {
	Synthetic_game g(BLACK_GATE, Synthetic_view::shown);
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	Image_buffer8& buf = *gwin.get_win()->get_ibuf();
	buf.fill8(0);
	buf.set_clip(104, 50, 14, 10); // x 104 to 117, y 50 to 59
	{
		Random::Forced_draws draws({5, 8, 8, 16, 8, 1, 3, 8, 12, 8, 0, 16, 16});
		gwin.paint_speckled_rect(1, 1, 110, 55, 128, 207);
		EXPECT_EQ(draws.left(), 0u);
	}
	buf.set_clip(0, 0, buf.get_width(), buf.get_height());
	std::vector<uint8_t> expected(static_cast<size_t>(buf.get_width() * buf.get_height()), 0);
	const auto at = [&](int x, int y) -> uint8_t& { return expected[static_cast<size_t>(y * buf.get_width() + x)]; };
	const std::vector<std::pair<int, int>> painted = {
	    {109, 55}, {110, 55}, {111, 55}, {110, 54}, {110, 56}, // around the point
	    {117, 55},                                              // centre 118,55: its left arm
	    {104, 50},                                              // centre 103,50: its right arm
	    {109, 59}, {110, 59}, {111, 59}, {110, 58},             // centre 110,59: all but below
	};                                                          // 110,47 and 118,63: nothing
	for (const auto& [x, y] : painted) {
		at(x, y) = 133;
	}
	EXPECT_EQ(loading_screen_pixels_of(buf), expected);
}

TEST(Loading_screen, serpent_isle_shows_its_picture_on_the_scene_layer) {
	Synthetic_game g(SERPENT_ISLE, Synthetic_view::shown);
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	Image_window8& win = *gwin.get_win();
	// The fades of the set-up would wait on the real clock.
	gwin.get_pal()->set_fades_enabled(false);
	const Window_state before = loading_screen_state_of(gwin);
	ASSERT_EQ(before.game_width, 320);
	EXPECT_EQ(gwin.get_loading_scene(), nullptr);

	gwin.show_loading_screen();
	const Held_scene_screen* held = gwin.get_loading_scene();
	ASSERT_NE(held, nullptr);
	const int layer = held->screen.get_layer();
	ASSERT_GE(layer, 0);
	EXPECT_TRUE(win.is_layer_visible(layer));
	EXPECT_EQ(win.get_visible_groups(), 1u << Scene_screen::scene_group);
	// The window paints into its own buffer again while the picture shows,
	// at the game's own size.
	EXPECT_EQ(current_paint_buffer(), win.get_ib8());
	EXPECT_FALSE(win.layer_view().active);
	Shape_frame* picture = g.front_end().get_menu_shapes()->get_frame(0, 0);
	ASSERT_NE(picture, nullptr);
	Image_buffer8 expected(320, 200);
	expected.fill8(0);
	picture->draw_rle(&expected, 0, 0);
	EXPECT_EQ(loading_screen_pixels_of(*win.get_layer_buffer(layer)), loading_screen_pixels_of(expected));

	for (int i = 0; i < 256; ++i) {
		gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
		                           static_cast<uint8_t>((i * 13) % 64));
	}
	gwin.get_pal()->apply(false);
	const Picture frame = composed_frame(win);
	expect_golden(frame, std::string(Engine_data::source_root) + "/tests/gamemgr/golden/loading_serpentisle.png");

	testing::internal::CaptureStdout();
	gwin.setup_game(false);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(gwin.get_loading_scene(), nullptr);
	EXPECT_EQ(win.get_layer(layer), nullptr);
	EXPECT_EQ(loading_screen_state_of(gwin), before);
}

// A loader that chose the groups itself while the picture showed keeps them.
TEST(Loading_screen, groups_chosen_while_loading_stay) {
	Synthetic_game g(SERPENT_ISLE, Synthetic_view::shown);
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	gwin.get_pal()->set_fades_enabled(false);
	gwin.get_win()->set_visible_groups(0);
	gwin.show_loading_screen();
	ASSERT_NE(gwin.get_loading_scene(), nullptr);
	gwin.get_win()->set_visible_groups(0x0F0);
	gwin.hide_loading_screen();
	EXPECT_EQ(gwin.get_win()->get_visible_groups(), 0x0F0u);
	EXPECT_FALSE(gwin.get_win()->layer_view().active);
}

// The beta sets a ramp of blues in place of loading a palette.
TEST(Loading_screen, the_beta_takes_its_colour_ramp) {
	Synthetic_game g(SERPENT_ISLE, Synthetic_view::shown);
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	gwin.get_pal()->set_fades_enabled(false);
	gwin.get_pal()->set_colour(5, 1, 2, 3);
	const bool was_beta = game_is_beta;
	game_is_beta = true;
	gwin.show_loading_screen();
	game_is_beta = was_beta;
	const uint8_t* c = gwin.get_pal()->get_colours();
	struct Want {
		int index;
		int r, g, b;
	};
	// i = 0: the second stop (0, 44, 252) / 4; i = 17: between stops 1 and 2
	// at t = 1: (92 * 16 - 48) / 16 / 4 = 22; i = 79: (68 * 16 + 76 * 15) / 16 / 4
	// = 34; 96 on: (0, 17, 63).
	for (const Want w : {Want{16, 0, 11, 63}, Want{33, 0, 22, 63}, Want{95, 0, 34, 63}, Want{96, 0, 17, 63},
	                     Want{111, 0, 17, 63}, Want{5, 1, 2, 3}}) {
		SCOPED_TRACE(w.index);
		EXPECT_EQ(c[3 * w.index], w.r);
		EXPECT_EQ(c[3 * w.index + 1], w.g);
		EXPECT_EQ(c[3 * w.index + 2], w.b);
	}
	gwin.hide_loading_screen();
}
} // namespace
