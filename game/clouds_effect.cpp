/*
 * Picks the place where a cloud enters the view again, from the signs of its wind steps and the
 * extents of its frame.
 */
#include "game/clouds_effect.h"

#include "files/random.h"
#include "shapes/cloud_sprite.h"
#include "shapes/shape_frame.h"

namespace {
// An empty range gives 0 instead of dividing by zero.
int random_below(int n) {
	return n > 0 ? Random::between(0, n - 1) : 0;
}
} // namespace

std::pair<int, int> Clouds_effect::random_entry_point(const Cloud_sprite& cloud, const Shape_frame* frame, int w,
                                                      int h) {
	const int xleft = frame ? frame->get_xleft() : 0;
	const int xright = frame ? frame->get_xright() : 0;
	const int yabove = frame ? frame->get_yabove() : 0;
	const int ybelow = frame ? frame->get_ybelow() : 0;
	const int step_x = cloud.get_step_x();
	const int step_y = cloud.get_step_y();
	const auto x_for_wind = [&] { return step_x <= 0 ? w + xleft : -xright; };
	const auto y_for_wind = [&] { return step_y <= 0 ? h + yabove : -ybelow; };
	if (step_x != 0 && step_y != 0) {
		// One draw over both sides favours the longer one. With w 320 and h 200, c = 300 enters at
		// the top or bottom at x 100, and c = 150 at the left or right at y 150.
		const int c = random_below(w + h);
		if (c > h) {
			return {c - h, y_for_wind()};
		}
		return {x_for_wind(), c};
	}
	if (step_x != 0) {
		return {x_for_wind(), random_below(h)};
	}
	return {random_below(w), y_for_wind()};
}
