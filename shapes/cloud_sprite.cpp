/*
 * Moves a cloud across the view in passes, with a pause and a new random entry point between them.
 * Positions are world pixels, and the scroll offset is subtracted to get screen areas. Each step
 * marks the area before and after the change for repainting.
 */
#include "shapes/cloud_sprite.h"

#include "app/main_loop.h"
#include "files/random.h"
#include "game/clouds_effect.h"
#include "game/gamewin.h"
#include "shapes/shape_frame.h"

namespace {
// 0..3: staggers the pauses of the clouds by 2 s each.
int pause_counter = 0;
constexpr uint32_t pause_step_ms = 2000;
constexpr int pause_jitter_ms = 500;
// The screen area is the frame's box grown by this on every side.
constexpr int area_margin = 4;

Game_window::Rect cloud_area(const Shape_frame* frame, int x, int y) {
	// Without a frame the area is still an 8 by 8 box around the point.
	if (!frame) {
		return Game_window::Rect{x - area_margin, y - area_margin, 2 * area_margin, 2 * area_margin};
	}
	return Game_window::Rect{x - frame->get_xleft() - area_margin, y - frame->get_yabove() - area_margin,
	                         frame->get_width() + 2 * area_margin, frame->get_height() + 2 * area_margin};
}

// A range of zero or less yields 0.
int random_below(int n) {
	return n > 0 ? Random::between(0, n - 1) : 0;
}
} // namespace

void Cloud_sprite::reset_pause_counter() {
	pause_counter = 0;
}

void Cloud_sprite::drift(Game_window* gwin, uint32_t now, int view_width, int view_height) {
	if (now < next_start || !gwin) {
		return;
	}
	const int sx = gwin->get_scrolltx() * c_tilesize;
	const int sy = gwin->get_scrollty() * c_tilesize;
	const Shape_frame* frame = lookup_frame().frame;
	gwin->add_dirty(gwin->clip_to_win(cloud_area(frame, world_x - sx, world_y - sy)));
	if (moves_left > 0) {
		moves_left--;
		world_x += step_x;
		world_y += step_y;
	} else {
		pause_counter = (pause_counter + 1) % 4;
		// With the counter at 3 and a random part of 120, the cloud waits 6120 ms; at 0 only the
		// random part remains.
		next_start = static_cast<uint32_t>(pause_counter) * pause_step_ms + main_loop_ticks +
		             static_cast<uint32_t>(random_below(pause_jitter_ms));
		moves_left = moves_per_pass;
		// A shape without frames keeps its frame number rather than dividing by zero.
		if (const int frames = count_frames(); frames > 0) {
			set_frame(random_below(frames));
		}
		const auto [x, y] = Clouds_effect::random_entry_point(*this, frame, view_width, view_height);
		// The entry point is relative to the view, so the scroll offset is added.
		world_x = sx + x;
		world_y = sy + y;
	}
	gwin->add_dirty(gwin->clip_to_win(cloud_area(frame, world_x - sx, world_y - sy)));
}
