/*
 * Builds the two shared walk cycles on first use, adding each direction's facing bits to one
 * common list of poses.
 */
#include "actors/frames_sequence.h"

#include <cstddef>
#include <initializer_list>

namespace {
// Facing bits of north, east, south and west.
constexpr std::array<uint8_t, 4> facings{0, 48, 16, 32};

Walk_frame_set make_set(std::initializer_list<uint8_t> poses) {
	Walk_frame_set set;
	for (std::size_t dir = 0; dir < facings.size(); dir++) {
		for (const uint8_t pose : poses) {
			// Pose 2 facing west, the last entry, becomes 32 + 2 = 34.
			set[dir].frames.push_back(static_cast<uint8_t>(facings[dir] + pose));
		}
	}
	return set;
}
} // namespace

const Walk_frame_set& five_frame_set() {
	static const Walk_frame_set set = make_set({0, 1, 0, 2, 0});
	return set;
}

const Walk_frame_set& three_frame_set() {
	static const Walk_frame_set set = make_set({0, 1, 2});
	return set;
}
