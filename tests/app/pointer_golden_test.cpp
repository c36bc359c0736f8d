// The composed frame of the synthetic world with the pointer and the target
// arrow, against the pictures kept beside this test. The pixels are compared,
// not the PNG bytes; LNTF_UPDATE_GOLDEN=1 writes the pictures anew.
#include "engine_data_paths.h"
#include "app/pointer_cursor.h"
#include "actors/main_actor.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "input/keyboard_target.h"
#include "shapes/palette.h"
#include "support/golden_picture.h"
#include "support/pointer_shapes.h"
#include "support/synthetic_world.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace ts = test_support;

namespace {

TEST(Pointer_golden, PointerAndTargetArrowOverTheWorldAtScaleOneAndTwo) {
	for (int scale : {1, 2}) {
		ts::Synthetic_world world(160, 100);
		ts::write_pointer_shapes(world.folders());
		testing::internal::CaptureStdout();
		world.load();
		testing::internal::GetCapturedStdout();
		Game_window& gwin = world.window();
		// A palette of distinct colours, the arrow's green at 7.
		for (int i = 0; i < 256; ++i) {
			gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
			                           static_cast<uint8_t>((i * 13) % 64));
		}
		gwin.get_pal()->set_colour(7, 15, 58, 15);
		testing::internal::CaptureStdout();
		gwin.resize_window(160 * scale, 100 * scale, false, 160, 100, scale, Scalers::point, 2, Scalers::point);
		testing::internal::GetCapturedStdout();
		gwin.get_win()->set_all_group_views(160, 100, Scalers::point, 2, Scalers::point);
		auto avatar = world.place_avatar(1032, 1032);
		gwin.set_scroll(1032 - 10, 1032 - 6);
		gwin.get_pal()->apply(false);
		gwin.paint_all();

		Pointer_cursor pointer(&gwin);
		int ax = 0;
		int ay = 0;
		gwin.object_screen_pos(avatar.get(), ax, ay);
		int x = ax + 40;
		int y = ay - 10;
		pointer.move(x, y);
		pointer.set_speed_cursor();
		pointer.show();
		// The keyboard target's arrow, in its green.
		set_keyboard_target(avatar.get(), false);
		make_target_arrow_cursor();
		gwin.get_win()->show_all();

		const ts::Picture frame = ts::composed_frame(*gwin.get_win());
		ASSERT_EQ(frame.width, 160 * scale);
		ASSERT_EQ(frame.height, 100 * scale);
		const std::string golden = std::string(Engine_data::source_root) + "/tests/app/golden/pointer_scale" + std::to_string(scale) + ".png";
		SCOPED_TRACE(scale);
		ts::expect_golden(frame, golden);
		clear_keyboard_target();
	}
}
} // namespace
