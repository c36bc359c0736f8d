#ifndef LNTF_ACTORS_FRAMES_SEQUENCE_H
#define LNTF_ACTORS_FRAMES_SEQUENCE_H

#include <array>
#include <cstdint>
#include <vector>

// The frames of one walk cycle in one direction, facing bits included.
struct Frames_sequence {
	std::vector<uint8_t> frames;

	int count() const { return static_cast<int>(frames.size()); }
};

// A walk cycle for each of north, east, south and west.
using Walk_frame_set = std::array<Frames_sequence, 4>;

// The cycles every actor walks by: standing frames between the two strides,
// and the three-frame cycle of smooth walking. Both live for the whole run.
const Walk_frame_set& five_frame_set();
const Walk_frame_set& three_frame_set();

#endif
