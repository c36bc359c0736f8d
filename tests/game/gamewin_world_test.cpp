/*
 * Tests the game window's table of maps and its conversion from world tiles to screen pixels. The
 * tests set a scroll tile on a window and compare exact pixels. The world is 3072 tiles round, so
 * a view near that edge also shows low tiles.
 */
#include "objs/ireg_game_object.h"
#include "support/world_shapes.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;

TEST(GameWindowWorld, MapsByNumber) {
	Game_window gwin;
	World_map* zero = gwin.get_map();
	ASSERT_NE(zero, nullptr);
	EXPECT_EQ(zero->get_num(), 0);
	EXPECT_EQ(gwin.get_map(0), zero);
	EXPECT_EQ(gwin.get_map(4), nullptr);
	World_map* four = gwin.get_or_create_map(4);
	ASSERT_NE(four, nullptr);
	EXPECT_EQ(four->get_num(), 4);
	EXPECT_EQ(gwin.get_or_create_map(4), four);
	EXPECT_EQ(gwin.get_map(2), nullptr); // the slots between stay empty
	EXPECT_EQ(gwin.get_or_create_map(-1), nullptr);
	gwin.use_map(4);
	EXPECT_EQ(gwin.get_map(), four);
	EXPECT_EQ(gwin.get_moving_barge(), nullptr);
}

TEST(GameWindowWorld, TilesToScreen) {
	Game_window gwin;
	struct Case {
		int scroll_x, scroll_y, tx, ty, lift, sx, sy;
	};
	// A tile maps to its last pixel, 8 x (tile - scroll) + 7, less 4 for each lift. Scroll 3071
	// and tile 2 are 3 apart over the seam, giving 31; lift 2 gives 7 - 8 = -1.
	const Case cases[] = {
	    {100, 200, 100, 200, 0, 7, 7},   {100, 200, 100, 200, 2, -1, -1}, {0, 0, 2, 3, 0, 23, 31},
	    {3071, 0, 2, 0, 0, 31, 7},       {3060, 3060, 4, 5, 0, 135, 143}, {10, 10, 9, 9, 1, -5, -5},
	};
	for (const Case& c : cases) {
		gwin.set_scroll(c.scroll_x, c.scroll_y);
		int sx;
		int sy;
		gwin.tile_to_screen(c.tx, c.ty, c.lift, sx, sy);
		EXPECT_EQ(sx, c.sx) << c.tx << "," << c.ty;
		EXPECT_EQ(sy, c.sy) << c.tx << "," << c.ty;
	}
}

TEST(GameWindowWorld, ObjectScreenPositionsAndRectangles) {
	World world;
	Game_window& gwin = world.window();
	gwin.set_scroll(3070, 3070);
	auto crate = world.place(ws::crate, 1, 1, 1); // 2 x 2 x 2: a 24 x 24 picture
	int x;
	int y;
	gwin.object_screen_pos(crate.get(), x, y);
	EXPECT_EQ(x, 4 * 8 - 1 - 4); // tile 1 lies 3 past the scroll tile, over the seam
	EXPECT_EQ(y, 4 * 8 - 1 - 4);
	const Game_window::Rect r = gwin.object_screen_rect(crate.get());
	// The screen position is the picture's bottom right pixel, so 24 pixels begin 23 before it.
	EXPECT_EQ(r.x, x - 23);
	EXPECT_EQ(r.y, y - 23);
	EXPECT_EQ(r.w, 24);
	EXPECT_EQ(r.h, 24);
	// Never placed in the world, so its rectangle is empty.
	auto loose = Game_object::create<Ireg_game_object>(ws::crate, 0, 0, 0);
	const Game_window::Rect none = gwin.object_screen_rect(loose.get());
	EXPECT_EQ(none.w, 0);
	EXPECT_EQ(none.h, 0);
	auto frameless = world.place(ws::crate, 5, 5, 0, 3); // the crate has one frame
	EXPECT_EQ(gwin.object_screen_rect(frameless.get()).w, 0);
}
