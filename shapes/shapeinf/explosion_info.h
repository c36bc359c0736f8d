#ifndef LNTF_SHAPES_SHAPEINF_EXPLOSION_INFO_H
#define LNTF_SHAPES_SHAPEINF_EXPLOSION_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <cstdint>
#include <iosfwd>

// The sprite and sound of a shape that explodes.
class Explosion_info : public Base_info {
public:
	int32_t sprite = 0;
	int32_t sfx = 0;

	bool read(std::istream& in, int version, int game);
};

#endif
