/*
 * Decides whether a shape is one to read by looking it up in a fixed list.
 */
#include "friend/object_tests.h"

#include "gamemgr/game.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<int, 17> read_shapes{159, 178, 284, 379, 642, 644, 650, 715, 729,
                                          735, 742, 744, 770, 797, 820, 837, 944};
constexpr int map_shape = 675;
constexpr int map_frame = 11;
} // namespace

bool readable_shape(int shape, int frame) {
	if (game_type != BLACK_GATE) {
		return false;
	}
	// The map's shape is not in the list, so its other frames are not readable.
	if (shape == map_shape) {
		return frame == map_frame;
	}
	return std::find(read_shapes.begin(), read_shapes.end(), shape) != read_shapes.end();
}
