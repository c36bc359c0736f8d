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
	int16_t head_shape = 0;
	int16_t head_frame = 0;
	int16_t head_frame_helm = 0;  // while spot 0 holds a helm (an item of type not 0)
	int16_t arms_shape = 0;
	std::array<int16_t, 3> arms_frame{};  // by the kind of weapon in spot 3

	bool read(std::istream& in, int version, int game);
};

#endif
