#ifndef LNTF_SHAPES_SHAPEINF_BODY_INFO_H
#define LNTF_SHAPES_SHAPEINF_BODY_INFO_H

#include "shapes/shapeinf/base_info.h"

#include <cstdint>
#include <iosfwd>

// The dead body a creature of a shape leaves.
class Body_info : public Base_info {
public:
	int32_t body_shape = 0;
	int32_t body_frame = 0;

	bool read(std::istream& in, int version, int game);
};

#endif
