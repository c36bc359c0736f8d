#ifndef LNTF_SHAPES_SHAPEINF_ANIMATION_INFO_H
#define LNTF_SHAPES_SHAPEINF_ANIMATION_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

// How an animated shape steps through its frames; the animators interpret it.
class Animation_info : public Base_info {
public:
	// 0 by elapsed time, 1 by the game clock, 2 once and stay, 3 loop with
	// pauses and a recycle point, 4 random frames.
	int32_t type = 0;
	int32_t frame_count = 0;  // negative: every frame of the shape
	int32_t frame_delay = 0;
	int32_t sfx_delay = 0;
	int32_t freeze_chance = 0;  // percent
	int32_t recycle = 0;

	// Refuses entries of files before version 5, whose animation lines meant
	// something else.
	bool read(std::istream& in, int version, int game);
	// The record for an animation kind of the game's tables of n frames; none
	// for a kind that has none.
	static std::unique_ptr<Animation_info> create(int kind, int frame_count);
};

#endif
