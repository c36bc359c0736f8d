#include "objs/object_factory.h"

#include "actors/dead_body.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeinf/shape_info.h"

namespace {
constexpr int container_class = 6;
constexpr int barge_class = 9;
} // namespace

Game_object_shared make_movable_object_for_info(World_map*, const Shape_info& info, int shape, int frame, int tx,
                                                int ty, int lift) {
	// Fields, animated objects, egg-like objects, mirrors, spell books,
	// virtue stones and jawbones have their rows here once their classes
	// are part of the engine.
	if (info.has_shape_flag(Shape_info::is_body)) {
		return Game_object::create<Dead_body>(shape, frame, tx, ty, lift, -1);
	}
	switch (info.get_shape_class()) {
	case barge_class:
		return Game_object::create<Barge_object>(shape, frame, tx, ty, lift);
	case container_class:
		return Game_object::create<Container_game_object>(shape, frame, tx, ty, lift, 0);
	default:
		return Game_object::create<Ireg_game_object>(shape, frame, tx, ty, lift);
	}
}

Game_object_shared make_movable_object(int shape, int frame) {
	return make_movable_object_for_info(nullptr, ShapeID(shape, frame).get_info(), shape, frame, 0, 0, 0);
}

Game_object_shared make_fixed_object(int shape, int frame, int tx, int ty, int lift) {
	// Animated fixed objects get their class with the animators.
	return Game_object::create<Ifix_game_object>(shape, frame, tx, ty, lift);
}
