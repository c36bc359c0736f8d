// Two container gumps opened on the synthetic game, one with a check mark
// added inside its picture (the marks and icon buttons of their layouts lie
// below these small pictures, at the edge of their layers or past it),
// composed by the renderer at window scale 1 and 2 and held against the
// pictures kept beside this test (pixels compared, not PNG bytes;
// LNTF_UPDATE_GOLDEN=1 writes them anew). Then clicks, pushed as SDL events
// and handed to the gump handler the way the event code hands them on: one
// at the scaled place of a gump hits that gump, one on the check mark
// closes its gump.
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/checkmark_button.h"
#include "gumps/gump.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "objs/container_game_object.h"
#include "shapes/palette.h"
#include "support/golden_picture.h"
#include "support/synthetic_game.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;
namespace sg = test_support::synthetic_gump;

namespace {
class Gump_frames : public testing::TestWithParam<int> {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// The next mouse-button event of the queue, as the event code reads it,
// in game-buffer coordinates.
bool next_click(Image_window8& win, Uint32 type, int& gx, int& gy) {
	SDL_Event e;
	while (SDL_PollEvent(&e)) {
		if (e.type == type) {
			win.screen_to_game(static_cast<int>(e.button.x), static_cast<int>(e.button.y), false, gx, gy);
			return true;
		}
	}
	return false;
}

void push_click(float x, float y) {
	for (const Uint32 type : {SDL_EVENT_MOUSE_BUTTON_DOWN, SDL_EVENT_MOUSE_BUTTON_UP}) {
		SDL_Event e{};
		e.type = type;
		e.button.button = SDL_BUTTON_LEFT;
		e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
		e.button.x = x;
		e.button.y = y;
		ASSERT_TRUE(SDL_PushEvent(&e));
	}
}

// What the click code does with a press and a release on a gump: the
// button under the press is pushed, and activated when released over it.
void click_gump(Gump_handler& gumps, Image_window8& win) {
	int x = 0;
	int y = 0;
	ASSERT_TRUE(next_click(win, SDL_EVENT_MOUSE_BUTTON_DOWN, x, y));
	const Gump_handler::Event_scope scope(gumps);
	Gump* gump = gumps.find_gump_at(x, y, false);
	ASSERT_NE(gump, nullptr);
	int gx = 0;
	int gy = 0;
	gumps.translate_point(gump, x, y, gx, gy);
	Gump_button* button = gump->on_button(gx, gy);
	ASSERT_NE(button, nullptr);
	ASSERT_TRUE(button->push(1));
	ASSERT_TRUE(next_click(win, SDL_EVENT_MOUSE_BUTTON_UP, x, y));
	gumps.translate_point(gump, x, y, gx, gy);
	button->unpush(1);
	if (button->on_widget(gx, gy)) {
		button->activate(1);
	}
}
} // namespace

TEST_P(Gump_frames, TwoGumpsAndACheckMark) {
	const int scale = GetParam();
	Synthetic_game g(BLACK_GATE, Synthetic_view::shown);
	ASSERT_NO_THROW(g.start());
	Game_window& gwin = g.window();
	if (scale != 2) {
		gwin.resize_window(320 * scale, 200 * scale, false, 320, 200, scale, Scalers::point, 2, Scalers::point);
	}
	Image_window8& win = *gwin.get_win();
	ASSERT_EQ(win.get_width(), 320 * scale);
	Gump_handler& gumps = *gwin.get_gump_handler();
	gumps.close_all_gumps(true);

	auto bag = Game_object::create<Container_game_object>(400, 0, 0, 0);
	auto chest = Game_object::create<Container_game_object>(400, 0, 0, 0);
	gumps.add_object_gump(bag.get(), 9);   // at (32, 20)
	gumps.add_object_gump(chest.get(), 4); // at (64, 40), over the bag's
	Gump* bag_gump = gumps.find_gump(bag.get(), 9);
	Gump* chest_gump = gumps.find_gump(chest.get(), 4);
	ASSERT_NE(bag_gump, nullptr);
	ASSERT_NE(chest_gump, nullptr);
	chest_gump->add_elem(std::make_unique<Checkmark_button>(chest_gump, 6, 36));

	for (int i = 0; i < 256; ++i) {
		gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
		                           static_cast<uint8_t>((i * 13) % 64));
	}
	gwin.get_pal()->apply(false);
	gwin.paint_all();
	gwin.get_win()->show_all();
	const Picture frame = composed_frame(win);
	ASSERT_EQ(frame.width, 320 * scale);
	ASSERT_EQ(frame.height, 200 * scale);
	expect_golden(frame, std::string(Engine_data::source_root) + "/tests/gumps/golden/two_gumps_scale" +
	                         std::to_string(scale) + ".png");

	// Clicks at the window pixel where a point of a gump is shown: its
	// layer pixel, 4 in from the layer's corner plus the point.
	const auto shown_at = [&win, scale](const Gump* gump, int px, int py, float& wx, float& wy) {
		int x = 0;
		int y = 0;
		ASSERT_TRUE(win.layer_to_screen(gump->layer_slot(0).layer, 4 + px, 4 + py, x, y));
		wx = static_cast<float>(x) + static_cast<float>(scale) / 2;
		wy = static_cast<float>(y) + static_cast<float>(scale) / 2;
	};
	float wx = 0;
	float wy = 0;
	int x = 0;
	int y = 0;
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	shown_at(bag_gump, 8, 5, wx, wy); // the bag's alone
	push_click(wx, wy);
	ASSERT_TRUE(next_click(win, SDL_EVENT_MOUSE_BUTTON_DOWN, x, y));
	EXPECT_EQ(gumps.find_gump_at(x, y, false), bag_gump);
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	shown_at(chest_gump, 10, 10, wx, wy); // over the bag's
	push_click(wx, wy);
	ASSERT_TRUE(next_click(win, SDL_EVENT_MOUSE_BUTTON_DOWN, x, y));
	EXPECT_EQ(gumps.find_gump_at(x, y, false), chest_gump) << "the one on top";

	// A click on the tick (its pixel at (6, 0) from its origin) closes the
	// chest's gump, and the bag's stays.
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	shown_at(chest_gump, 6 + 6, 36 + 1, wx, wy);
	push_click(wx, wy);
	click_gump(gumps, win);
	EXPECT_EQ(gumps.find_gump(chest.get(), 4), nullptr);
	ASSERT_EQ(gumps.get_open_gumps().size(), 1u);
	EXPECT_EQ(gumps.get_open_gumps().front().get(), bag_gump);
	EXPECT_TRUE(chest->has_gump_pos()) << "the chest remembers where its gump was";
	// The bag's gump goes before the bag.
	gumps.close_all_gumps(true);
}

INSTANTIATE_TEST_SUITE_P(WindowScale, Gump_frames, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
	                         return "Scale" + std::to_string(info.param);
                         });
