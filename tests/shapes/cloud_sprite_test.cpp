/*
 * Checks how a cloud sprite waits, moves and is placed again, using shape data written to a
 * temporary directory. The fixture builds a sprite archive, loads it through the path aliases and
 * fixes the scroll, random seed, pause counter and tick count. The drift tests set a sprite's
 * fields, call drift and read back its position, moves left and next start. The last test calls
 * the entry point picker directly.
 */
#include "app/main_loop.h"
#include "files/path_aliases.h"
#include "files/random.h"
#include "game/clouds_effect.h"
#include "game/gamewin.h"
#include "shapes/cloud_sprite.h"
#include "shapes/shape_library.h"
#include "support/shape_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

using test_support::Bytes;
using test_support::Scanlines;

namespace {
// Sprite 0: three frames of 5 x 3 pixels with the origin at (2, 1); sprite 1
// has no frames at all.
class Clouds : public testing::Test {
protected:
	// The archive must exist and the aliases be set before load_files runs. The pause counter,
	// random state and main_loop_ticks outlive a test, so they get fixed values here; otherwise
	// results would depend on which tests ran earlier.
	void SetUp() override {
		Path_aliases::set_alias("<STATIC>", dir.str() + "/static");
		Path_aliases::set_alias("<PATCH>", dir.str() + "/patch");
		const Bytes frame = test_support::rle_frame({"11111", "11111", "11111"}, 2, 1, Scanlines::plain);
		dir.write("static/sprites.vga",
		          test_support::shape_archive({test_support::rle_shape_entry({frame, frame, frame}), Bytes()}));
		library.get_file(shape_file_sprites)->load_files(File_spec("<STATIC>/sprites.vga"), std::nullopt);
		gwin.set_scroll(10, 20); // (80, 160) in pixels
		Cloud_sprite::reset_pause_counter();
		Random::seed(7);
		main_loop_ticks = 50000;
	}
	void TearDown() override { main_loop_ticks = 0; }

	test_support::Temp_dir dir;
	Game_window gwin;
	Shape_library library;
};
} // namespace

TEST_F(Clouds, WaitsForItsStartTime) {
	// The 10 is the move count for the next placement; set_moves_left(5) decides the current one.
	Cloud_sprite cloud(0, 0, shape_file_sprites, 3, -2, 10);
	cloud.set_world_pos(200, 300);
	cloud.set_moves_left(5);
	cloud.set_next_start(1000);
	cloud.drift(&gwin, 999, 320, 200);
	EXPECT_EQ(cloud.get_world_x(), 200);
	EXPECT_EQ(cloud.get_moves_left(), 5);
	EXPECT_EQ(gwin.get_dirty().w, 0);
}

TEST_F(Clouds, AMoveDirtiesWhereTheCloudWasAndIs) {
	Cloud_sprite cloud(0, 0, shape_file_sprites, 3, -2, 10);
	cloud.set_world_pos(200, 300);
	cloud.set_moves_left(1);
	cloud.drift(&gwin, 1000, 320, 200);
	EXPECT_EQ(cloud.get_world_x(), 203);
	EXPECT_EQ(cloud.get_world_y(), 298);
	EXPECT_EQ(cloud.get_moves_left(), 0);
	// The frame's box (origin at 200 - 80, 300 - 160) widened by 4 on every
	// side, before and after the move.
	const Game_window::Rect& d = gwin.get_dirty();
	// The old box covers x 114 to 126 and y 135 to 145, the new one x 117 to 129 and y 133 to 143.
	// Their union is 16 x 13 at (114, 133).
	EXPECT_EQ(d.x, 120 - 2 - 4);
	EXPECT_EQ(d.y, 140 - 1 - 2 - 4);
	EXPECT_EQ(d.w, 5 + 8 + 3);
	EXPECT_EQ(d.h, 3 + 8 + 2);
}

TEST_F(Clouds, PlacedAnewTheyPauseInTurn) {
	std::vector<uint32_t> pauses;
	std::set<int> frames;
	// A new sprite in each pass shows that the turn is kept outside the sprite.
	for (int pass = 0; pass < 8; pass++) {
		Cloud_sprite cloud(0, 0, shape_file_sprites, 2, 0, 7);
		cloud.set_moves_left(0);
		cloud.drift(&gwin, 60000, 320, 200);
		EXPECT_EQ(cloud.get_moves_left(), 7);
		// The start counts from main_loop_ticks (50000), not from the 60000 passed to drift. The
		// check also keeps the unsigned subtraction below from wrapping.
		ASSERT_GE(cloud.get_next_start(), main_loop_ticks);
		const uint32_t pause = cloud.get_next_start() - main_loop_ticks;
		EXPECT_LT(pause % 2000, 500u);
		// Drops the random part: a pause of 4321 is recorded as 4000.
		pauses.push_back(pause / 2000 * 2000);
		frames.insert(cloud.get_framenum());
		// Wind from the west: it comes in just left of the view, at any height.
		EXPECT_EQ(cloud.get_world_x(), 80 - 2);
		EXPECT_GE(cloud.get_world_y(), 160);
		EXPECT_LT(cloud.get_world_y(), 160 + 200);
		// Until then it stays where it is.
		cloud.drift(&gwin, cloud.get_next_start() - 1, 320, 200);
		EXPECT_EQ(cloud.get_world_x(), 80 - 2);
	}
	EXPECT_EQ(pauses, (std::vector<uint32_t>{2000, 4000, 6000, 0, 2000, 4000, 6000, 0}));
	for (int f : frames) {
		EXPECT_GE(f, 0);
		EXPECT_LT(f, 3);
	}
}

TEST_F(Clouds, AShapeWithoutFramesDoesNotDivideByZero) {
	Cloud_sprite cloud(1, 0, shape_file_sprites, 0, 3, 4);
	cloud.set_moves_left(0);
	testing::internal::CaptureStderr();
	// No frames and a 0 x 0 view leave nothing to pick from, so the frame and the offset along the
	// edge must both be 0.
	cloud.drift(&gwin, 1, 0, 0);
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(cloud.get_framenum(), 0);
	EXPECT_EQ(cloud.get_moves_left(), 4);
	// Wind from the north into an empty view: its top edge, x 0.
	EXPECT_EQ(cloud.get_world_x(), 80);
	EXPECT_EQ(cloud.get_world_y(), 160);
}

TEST_F(Clouds, EntryPointsLieOnTheWindwardSide) {
	Random::seed(3);
	const Shape_frame* frame = library.lookup_frame(shape_file_sprites, 0, 0).frame;
	ASSERT_NE(frame, nullptr);
	struct Case {
		int step_x, step_y;
	};
	for (const Case c : std::vector<Case>{{1, 1}, {-1, -1}, {1, -1}, {-2, 0}, {0, 2}, {0, -1}}) {
		Cloud_sprite cloud(0, 0, shape_file_sprites, c.step_x, c.step_y, 1);
		// Repeated because the points are random. For this frame west is x -2, east x 322, north y
		// -1 and south y 201.
		for (int i = 0; i < 50; i++) {
			const auto [x, y] = Clouds_effect::random_entry_point(cloud, frame, 320, 200);
			const bool west = x == -frame->get_xright();
			const bool east = x == 320 + frame->get_xleft();
			const bool north = y == -frame->get_ybelow();
			const bool south = y == 200 + frame->get_yabove();
			if (c.step_x == 0) {
				EXPECT_TRUE(c.step_y > 0 ? north : south);
			} else if (c.step_y == 0) {
				EXPECT_TRUE(c.step_x > 0 ? west : east);
			} else {
				// With wind on both axes a point may lie on either windward side.
				EXPECT_TRUE((c.step_x > 0 ? west : east) || (c.step_y > 0 ? north : south));
			}
		}
	}
}
