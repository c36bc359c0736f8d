#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "shapes/image_buffer_paintable.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>

namespace {
class Snapshots : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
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
	ImageBufferPaintable background;
	view->fill8(1); // the display covers the view
	background.paint();
	EXPECT_EQ(view->get_pixel8(0, 0), 77);
	EXPECT_EQ(view->get_pixel8(319, 199), 78);
	EXPECT_EQ(view->get_pixel8(160, 100), 9);
}

TEST(Snapshot, WithoutAGameWindowThereIsNothingToPaint) {
	ImageBufferPaintable background;
	background.paint();
	SUCCEED() << "no window, no snapshot: nothing is touched";
}

TEST(GameWindowAreas, DirtyAreasGrowAndClipToTheBuffer) {
	Game_window gwin;
	gwin.add_dirty({10, 10, 5, 5});
	gwin.add_dirty({0, 0, 0, 0}); // an empty rectangle changes nothing
	gwin.add_dirty({20, 2, 4, 4});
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
	const int left = -view->get_offset_x();
	const int top = -view->get_offset_y();
	const int bottom = top + view->get_height();
	const Game_window::Rect r = gwin->clip_to_win({left - 10, bottom - 10, 30, 30});
	EXPECT_EQ(r.x, left);
	EXPECT_EQ(r.y, bottom - 10);
	EXPECT_EQ(r.w, 20);
	EXPECT_EQ(r.h, 10);
	EXPECT_EQ(gwin->clip_to_win({left + view->get_width(), top, 10, 10}).w, 0);
}
