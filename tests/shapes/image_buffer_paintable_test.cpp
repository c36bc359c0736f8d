/*
 * Checks drawing and rectangle handling on the game window's 8-bit buffer: restoring a saved view,
 * joining dirty areas, clipping, and tinting a text box. Tests read single pixels back after each
 * paint. The fixture gives each of its tests a new Game_window, while SDL video is started once
 * for the suite.
 */
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/image_buffer_paintable.h"
#include "shapes/shape_library.h"
#include "support/game_data_fixtures.h"
#include "support/shape_library_fixtures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>

namespace {
class Snapshots : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		// Whatever the window prints while it is built is captured and thrown away, to keep it out
		// of the test output.
		testing::internal::CaptureStdout();
		auto window = std::make_unique<Image_window8>(1024, 768, 320, 200, 2, false, Scalers::point, 2, Scalers::point);
		testing::internal::GetCapturedStdout();
		gwin = std::make_unique<Game_window>(std::move(window));
	}
	std::unique_ptr<Game_window> gwin;
};
} // namespace

TEST_F(Snapshots, TheGameViewIsPaintedBackBehindADisplay) {
	Image_buffer8* view = gwin->get_win()->get_ib8();
	EXPECT_EQ(current_paint_buffer(), view);
	view->fill8(9);
	view->put_pixel8(77, 0, 0);
	view->put_pixel8(78, 319, 199);
	// The picture is taken on construction, so this must come after the pixels are set and before
	// the view is covered.
	ImageBufferPaintable background;
	view->fill8(1); // the display covers the view
	background.paint();
	EXPECT_EQ(view->get_pixel8(0, 0), 77);
	EXPECT_EQ(view->get_pixel8(319, 199), 78);
	EXPECT_EQ(view->get_pixel8(160, 100), 9);
}

TEST(GameWindowAreas, DirtyAreasGrowAndClipToTheBuffer) {
	Game_window gwin;
	gwin.add_dirty({10, 10, 5, 5});
	gwin.add_dirty({0, 0, 0, 0}); // an empty rectangle changes nothing
	gwin.add_dirty({20, 2, 4, 4});
	// The union of both rectangles: x runs from 10 to 24 and y from 2 to 15, hence 14 by 13. Had
	// the empty one counted, x and y would be 0.
	const Game_window::Rect& d = gwin.get_dirty();
	EXPECT_EQ(d.x, 10);
	EXPECT_EQ(d.y, 2);
	EXPECT_EQ(d.w, 14);
	EXPECT_EQ(d.h, 13);
	gwin.clear_dirty();
	EXPECT_EQ(gwin.get_dirty().w, 0);
}

TEST_F(Snapshots, RectanglesClipToTheGameBuffer) {
	const Image_buffer8* view = gwin->get_win()->get_ib8();
	// Game coordinates may start at an offset inside the buffer, so its left edge lies at minus
	// that offset, not at 0.
	const int left = -view->get_offset_x();
	const int top = -view->get_offset_y();
	const int bottom = top + view->get_height();
	// Ten of the 30 columns lie left of the buffer, leaving 20; ten rows remain above the bottom
	// edge.
	const Game_window::Rect r = gwin->clip_to_win({left - 10, bottom - 10, 30, 30});
	EXPECT_EQ(r.x, left);
	EXPECT_EQ(r.y, bottom - 10);
	EXPECT_EQ(r.w, 20);
	EXPECT_EQ(r.h, 10);
	// This one starts just past the right edge, so nothing is left.
	EXPECT_EQ(gwin->clip_to_win({left + view->get_width(), top, 10, 10}).w, 0);
}

TEST_F(Snapshots, TextBoxesAreBackedThroughATranslucencyTable) {
	test_support::Game_folders folders(SERPENT_ISLE, true);
	test_support::write_library_game(folders, SERPENT_ISLE);
	Shape_library library;
	testing::internal::CaptureStdout();
	library.load_all();
	testing::internal::GetCapturedStdout();
	Image_buffer8* view = gwin->get_win()->get_ib8();
	view->fill8(40);
	// Table 2 (colour 254's, from xform.tbl entry 0) adds 1 to every colour.
	const int height = library.draw_font_text_box(1, "a", 10, 10, 50, 30, 0, false, false, 2);
	EXPECT_GT(height, 0);
	// The box covers x 10 to 59 and y 10 to 39, so this is its last pixel, 40 + 1.
	EXPECT_EQ(view->get_pixel8(59, 39), 41) << "inside the box, clear of the text";
	EXPECT_EQ(view->get_pixel8(60, 40), 40) << "outside the box";
	EXPECT_EQ(view->get_pixel8(10, 10 + library.font_baseline(1)), 1) << "the glyph's colour";
	// No table: the box is left as it is.
	view->fill8(40);
	library.draw_font_text_box(1, "a", 10, 10, 50, 30, 0, false, false, -1);
	EXPECT_EQ(view->get_pixel8(59, 39), 40);
}
