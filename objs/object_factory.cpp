/*
 * Chooses the class of a new game object from its shape's information and builds it. Movable
 * objects go through an ordered list of tests on type flags, shape flags and shape class, ending
 * in a plain Ireg_game_object; fixed objects have just an animated and a still form.
 * make_movable_object looks up the information itself and passes it to the same list, so both
 * entry points agree on the class. The order of the tests is part of the behaviour, since one
 * shape can satisfy several of them.
 */
#include "objs/object_factory.h"

#include "actors/dead_body.h"
#include "objs/animators.h"
#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "objs/field_object.h"
#include "objs/ireg_game_object.h"
#include "objs/jawbone_object.h"
#include "objs/object_pool.h"
#include "objs/spellbook_object.h"
#include "objs/virtue_stone_object.h"
#include "shapes/shapeinf/shape_info.h"

#include <array>

namespace {
constexpr int container_class = 6;
constexpr int spellbook_class = 8;
constexpr int barge_class = 9;
constexpr int virtue_stone_class = 11;
constexpr int egglike_shape = 607;
constexpr int field_base = 128;
// Animated, or sounding only.
constexpr unsigned animated_bits = 0x05;
} // namespace

// The map parameter is unnamed and unused, so null will do. The flag tests come before those on
// shape class: an animated shape of the container class becomes an Animated_ireg_object, not a
// container.
Game_object_shared make_movable_object_for_info(World_map*, const Shape_info& info, int shape, int frame, int tx,
                                                int ty, int lift) {
	// Rows, first match wins.
	if ((info.get_tfa(1) & 0x10) != 0 && info.get_field_type() >= 0) {
		// The last argument is 128 plus the field type, so type 3 gives 131. A negative type fails
		// the test above and the shape goes on to the later rows.
		return Game_object::create<Field_object>(shape, frame, tx, ty, lift, field_base + info.get_field_type());
	}
	if ((info.get_tfa(0) & animated_bits) != 0) {
		// Bit 0 alone gives an object that only sounds.
		return Game_object::create<Animated_ireg_object>(shape, frame, tx, ty, lift);
	}
	if (shape == egglike_shape) {
		// Drawn only while eggs are shown.
		return Game_object::create<Egglike_game_object>(shape, frame, tx, ty, lift);
	}
	if (info.has_shape_flag(Shape_info::mirror)) {
		return Game_object::create<Mirror_object>(shape, frame, tx, ty, lift);
	}
	if (info.has_shape_flag(Shape_info::is_body)) {
		return Game_object::create<Dead_body>(shape, frame, tx, ty, lift, -1);
	}
	const int shape_class = info.get_shape_class();
	if (shape_class == virtue_stone_class) {
		return Game_object::create<Virtue_stone_object>(shape, frame, tx, ty, lift);
	}
	if (shape_class == spellbook_class) {
		// A spell book that knows no spell.
		static constexpr std::array<unsigned char, Spellbook_object::spell_bytes> no_spells{};
		return Game_object::create<Spellbook_object>(shape, frame, tx, ty, lift, no_spells.data(), 0);
	}
	if (shape_class == barge_class) {
		return Game_object::create<Barge_object>(shape, frame, tx, ty, lift);
	}
	// Must stay ahead of the plain container test, which would take jawbone shapes as well.
	if (shape_class == container_class && info.has_shape_flag(Shape_info::jawbone)) {
		return Game_object::create<Jawbone_object>(shape, frame, tx, ty, lift);
	}
	if (shape_class == container_class) {
		// A container with no hit points.
		return object_pool::make_shared<Container_game_object>(shape, frame, tx, ty, lift, 0);
	}
	return object_pool::make_shared<Ireg_game_object>(shape, frame, tx, ty, lift);
}

Game_object_shared make_movable_object(int shape, int frame) {
	return make_movable_object_for_info(nullptr, ShapeID(shape, frame).get_info(), shape, frame, 0, 0, 0);
}

Game_object_shared make_fixed_object(int shape, int frame, int tx, int ty, int lift) {
	// Uses the same two bits as the movable case, so a shape is animated in both forms or in
	// neither.
	if ((ShapeID(shape, frame).get_info().get_tfa(0) & animated_bits) != 0) {
		return object_pool::make_shared<Animated_ifix_object>(shape, frame, tx, ty, lift);
	}
	return object_pool::make_shared<Ifix_game_object>(shape, frame, tx, ty, lift);
}
