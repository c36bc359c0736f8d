// The scene screen over a headless game window: what it sets up for the
// sequence drawn in it, and that everything but the cleared game view is
// as before once it is gone, nested scenes included.
#include "gamemgr/scene_screen.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "support/text_gump_fixtures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

using namespace test_support;

namespace {
// What a scene may change in the window, taken as one value so that before and after compare in a
// single check. The paint buffer is compared by address, not by its pixels. The origin, centre and
// draw buffer are not in here, as they belong to whoever opens the scene, and the tests check them
// one by one.
struct Scene_window_state {
	int game_width;
	int game_height;
	Image_buffer8* paint;
	uint32_t groups;
	bool view_active;
	int view_width;
	int view_height;
	int view_layer;
	bool operator==(const Scene_window_state&) const = default;
};

Scene_window_state scene_screen_state_of(Game_window& gwin) {
	const Image_window::Layer_view v = gwin.get_win()->layer_view();
	// The values go in by position, in the order the fields are declared. Several neighbours are
	// plain ints, so a field moved in the struct but not here could still compile and mix up two
	// values.
	return {gwin.get_game_width(), gwin.get_game_height(), current_paint_buffer(), gwin.get_win()->get_visible_groups(),
	        v.active, v.width, v.height, v.layer};
}

// Gives each test a fresh headless window and the five variables a scene takes over by reference.
// TearDown destroys the window while those variables still exist.
class Scene_screen_test : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	void SetUp() override { gwin = headless_game_window(); }
	void TearDown() override { gwin.reset(); }
	Image_window8& win() { return *gwin->get_win(); }

	std::unique_ptr<Game_window> gwin;
	// Start values that differ from what a scene sets (0, 0 and half its size), so that both the
	// change and the way back show up.
	int origin_x = -3;
	int origin_y = -4;
	int centre_x = 1;
	int centre_y = 2;
	Image_buffer8 other{4, 4};
	Image_buffer8* draw_buffer = &other;
};

TEST_F(Scene_screen_test, opens_the_scene_layer_and_puts_everything_back) {
	// 0x0FF is neither the scene's own mask nor the 4095 a fresh window has, so putting back a
	// fixed default would fail here.
	win().set_visible_groups(0x0FF);
	// A colour other than 0, or the clearing of the game view could not be seen.
	win().get_ibuf()->fill8(7);
	const Scene_window_state before = scene_screen_state_of(*gwin);
	ASSERT_EQ(before.game_width, 320);
	// Lives outside the block because the number is needed again once the scene is gone, to show
	// that its layer went too.
	int layer = -1;
	{
		Scene_screen scene(origin_x, origin_y, centre_x, centre_y, draw_buffer, false);
		layer = scene.get_layer();
		ASSERT_GE(layer, 0);
		const Render_layer* r = win().get_layer(layer);
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->name, "scene");
		EXPECT_EQ(r->width, 320);
		EXPECT_EQ(r->height, 200);
		EXPECT_EQ(r->group, Scene_screen::scene_group);
		EXPECT_TRUE(r->opaque);
		EXPECT_TRUE(r->visible);
		EXPECT_EQ(r->transparent_colour, 255);
		EXPECT_EQ(r->z_order, 0x80000);
		const Layer_group& g = win().get_group(Scene_screen::scene_group);
		EXPECT_EQ(g.virtual_width, 320);
		EXPECT_EQ(g.virtual_height, 200);
		EXPECT_EQ(g.fill_mode, 1);
		EXPECT_EQ(g.scaler, win().get_scaler());

		Image_buffer8* buffer = win().get_layer_buffer(layer);
		EXPECT_EQ(draw_buffer, buffer);
		EXPECT_EQ(current_paint_buffer(), buffer);
		EXPECT_EQ(buffer->get_pixel8(0, 0), 0);
		EXPECT_EQ(buffer->get_pixel8(319, 199), 0);
		// 0x200 is bit 9 alone: the eight groups of 0x0FF are all hidden while the scene is up.
		EXPECT_EQ(win().get_visible_groups(), 0x200u);
		const Image_window::Layer_view v = win().layer_view();
		EXPECT_TRUE(v.active);
		EXPECT_EQ(v.layer, layer);
		EXPECT_EQ(gwin->get_game_width(), 320);
		EXPECT_EQ(gwin->get_game_height(), 200);
		EXPECT_EQ(origin_x, 0);
		EXPECT_EQ(origin_y, 0);
		EXPECT_EQ(centre_x, 160);
		EXPECT_EQ(centre_y, 100);
		// The game view behind is cleared.
		EXPECT_EQ(win().get_ibuf()->get_pixel8(10, 10), 0);
	}
	// The scene's destructor ran at the brace above, and nothing else puts the state back.
	EXPECT_EQ(scene_screen_state_of(*gwin), before);
	EXPECT_EQ(win().get_layer(layer), nullptr);
	EXPECT_EQ(origin_x, -3);
	EXPECT_EQ(origin_y, -4);
	EXPECT_EQ(centre_x, 1);
	EXPECT_EQ(centre_y, 2);
	EXPECT_EQ(draw_buffer, &other);
	// The caller repaints the game view.
	EXPECT_EQ(win().get_ibuf()->get_pixel8(10, 10), 0);
}

TEST_F(Scene_screen_test, sizes_and_their_centres) {
	struct Case {
		int width;
		int height;
		int want_width;
		int want_height;
		int centre_x;
		int centre_y;
	};
	// A width or height of zero or less falls back to 320 or 200, each on its own: 0 x 240 gives
	// 320 x 240. Centres are halved in whole numbers, so a height of 225 has its centre at 112.
	for (const Case c : {Case{0, 0, 320, 200, 160, 100}, Case{-5, -1, 320, 200, 160, 100},
	                     Case{360, 225, 360, 225, 180, 112}, Case{320, 240, 320, 240, 160, 120},
	                     Case{0, 240, 320, 240, 160, 120}}) {
		SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
		// Closed at the end of each round, so every case starts from the fixture's own values and
		// not from the scene before.
		Scene_screen scene(origin_x, origin_y, centre_x, centre_y, draw_buffer, false, c.width, c.height);
		EXPECT_EQ(scene.get_width(), c.want_width);
		EXPECT_EQ(scene.get_height(), c.want_height);
		EXPECT_EQ(gwin->get_game_width(), c.want_width);
		EXPECT_EQ(gwin->get_game_height(), c.want_height);
		EXPECT_EQ(origin_x, 0);
		EXPECT_EQ(origin_y, 0);
		EXPECT_EQ(centre_x, c.centre_x);
		EXPECT_EQ(centre_y, c.centre_y);
		// Stops the test here, as the next lines read through the pointer.
		ASSERT_NE(draw_buffer, nullptr);
		EXPECT_EQ(draw_buffer->get_width(), c.want_width);
		EXPECT_EQ(draw_buffer->get_height(), c.want_height);
	}
	EXPECT_EQ(gwin->get_game_width(), 320);
	EXPECT_EQ(draw_buffer, &other);
}

TEST_F(Scene_screen_test, the_pointer_shows_only_when_asked) {
	{
		Scene_screen scene(origin_x, origin_y, centre_x, centre_y, draw_buffer, true);
		// 0x204 is the scene's 0x200 plus bit 2 (0x004), which the true argument adds.
		EXPECT_EQ(win().get_visible_groups(), 0x204u);
	}
	EXPECT_EQ(win().get_visible_groups(), 4095u);
}

TEST_F(Scene_screen_test, a_nested_scene_restores_the_outer_one) {
	Scene_screen outer(origin_x, origin_y, centre_x, centre_y, draw_buffer, true);
	// Taken with the outer scene already open: this, not the bare window, is what the inner one
	// has to bring back.
	const Scene_window_state in_outer = scene_screen_state_of(*gwin);
	Image_buffer8* outer_buffer = draw_buffer;
	{
		// The inner scene gets variables of its own, so draw_buffer must still point to the outer
		// buffer afterwards.
		int ox = 0, oy = 0, cx = 0, cy = 0;
		Image_buffer8* inner_draw = nullptr;
		Scene_screen inner(ox, oy, cx, cy, inner_draw, false, 320, 240);
		EXPECT_NE(inner.get_layer(), outer.get_layer());
		EXPECT_EQ(gwin->get_game_height(), 240);
		EXPECT_EQ(win().get_visible_groups(), 0x200u);
		EXPECT_EQ(cy, 120);
	}
	EXPECT_EQ(scene_screen_state_of(*gwin), in_outer);
	EXPECT_EQ(draw_buffer, outer_buffer);
	EXPECT_NE(win().get_layer(outer.get_layer()), nullptr);
}

// A plain TEST without the fixture, so no game window is made. The scene then reports layer -1 and
// a null buffer and leaves the caller's variables alone.
TEST(Scene_screen_headless, without_a_window_nothing_changes) {
	int ox = 1, oy = 2, cx = 3, cy = 4;
	Image_buffer8* draw = nullptr;
	Scene_screen scene(ox, oy, cx, cy, draw, false);
	EXPECT_EQ(scene.get_layer(), -1);
	EXPECT_EQ(scene.get_buffer(), nullptr);
	EXPECT_EQ(ox, 1);
	EXPECT_EQ(cy, 4);
	EXPECT_EQ(draw, nullptr);
}
} // namespace
