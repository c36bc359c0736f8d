#ifndef LNTF_SHAPES_SHAPEINF_PAPERDOLL_NPC_H
#define LNTF_SHAPES_SHAPEINF_PAPERDOLL_NPC_H

#include "shapes/shapeinf/base_info.h"

#include <array>
#include <cstdint>
#include <iosfwd>

// How the paperdoll draws an actor shape; shapes and frames are those of the
// paperdoll shape file.
class Paperdoll_npc : public Base_info {
public:
	bool is_female = false;
	bool translucent = false;
	int16_t body_shape = 0;
	int16_t body_frame = 0;
	int16_t arms_shape = 0;
	int16_t arms_frame = 0;
	int16_t arms_frame_two_handed = 0;  // while spot 0 holds a two-handed item
	int16_t head_shape = 0;
	std::array<int16_t, 3> head_frames{};

	bool read(std::istream& in, int version, int game);
};

#endif
