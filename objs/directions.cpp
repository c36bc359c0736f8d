/*
 * Turns tile differences into compass directions, comparing the whole-number slope 1024 * dy / dx
 * with fixed limits. The delta functions fold their input the short way round the world first,
 * apart from direction_of_delta_plain, which takes it as given.
 */
#include "objs/directions.h"

#include "objs/tile_pos.h"

#include <cstdlib>

namespace {
// 1024 x tan 22.5 and 1024 x tan 67.5 degrees, rounded down.
constexpr int tan_22_5 = 424;
constexpr int tan_67_5 = 2472;
} // namespace

int fold_world_delta(int v) {
	const int w = wrap_tile(v);
	return w > c_num_tiles / 2 - 1 ? w - c_num_tiles : w;
}

int direction_of_delta_plain(int dy, int dx) {
	if (dx == 0) {
		return dy > 0 ? north : south;
	}
	// For dy 5 and dx 10 this is 512, between the two limits: north-east.
	const int t = std::abs(dy * 1024 / dx);
	if (t <= tan_22_5) {
		return dx > 0 ? east : west;
	}
	if (t <= tan_67_5) {
		if (dy > 0) {
			return dx > 0 ? northeast : northwest;
		}
		return dx > 0 ? southeast : southwest;
	}
	return dy > 0 ? north : south;
}

int direction_of_delta(int dy, int dx) {
	return direction_of_delta_plain(fold_world_delta(dy), fold_world_delta(dx));
}

int direction4_of_delta(int dy, int dx) {
	const int a = fold_world_delta(dy);
	const int b = fold_world_delta(dx);
	if (a > std::abs(b)) {
		return north;
	}
	if (a < -std::abs(b)) {
		return south;
	}
	// Ties go sideways: (3, -3) is west.
	return b >= 0 ? east : west;
}

int direction16_of_delta(int dy, int dx) {
	const int a = fold_world_delta(dy);
	const int b = fold_world_delta(dx);
	if (b == 0) {
		return a > 0 ? 0 : 8;
	}
	const int u = std::abs(a * 1024 / b);
	int f;
	if (u > 5147) {
		f = 0;
	} else if (u > 1532) {
		f = 1;
	} else if (u >= 684) {
		f = 2;
	} else if (u > 203) {
		f = 3;
	} else {
		f = 4;
	}
	if (a >= 0) {
		// f counts steps from north; (3, -3) gives f 2 and 16 - 2 = 14, and the remainder turns 16
		// back into 0.
		return b > 0 ? f : (16 - f) % 16;
	}
	return b > 0 ? 8 - f : 8 + f;
}

int avoid_reverse_direction(int current, int new_dir) {
	if (new_dir != (current + 4) % 8) {
		return new_dir;
	}
	return new_dir == east || new_dir == west ? south : east;
}
