#ifndef LNTF_TESTS_SUPPORT_EGG_SHAPES_H
#define LNTF_TESTS_SUPPORT_EGG_SHAPES_H

#include "support/world_shapes.h"

#include <vector>

namespace test_support {

// The standard world shapes and the games' egg shape 275 (class 7, eight
// frames), whose frame 6 is a path egg.
inline std::vector<World_shape> shapes_with_egg_275() {
	std::vector<World_shape> shapes = standard_world_shapes();
	World_shape egg;
	egg.shape = 275;
	egg.shape_class = 7;
	egg.frames = 8;
	shapes.push_back(egg);
	return shapes;
}

} // namespace test_support

#endif
