#include "objs/object_factory.h"

#include "objs/barge_object.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "objs/field_object.h"
#include "objs/jawbone_object.h"
#include "objs/spellbook_object.h"
#include "objs/virtue_stone_object.h"
#include "shapes/shapeinf/shape_info.h"

#include <array>

namespace {
constexpr int virtue_stone_class = 11;
constexpr int spellbook_class = 8;
constexpr int container_class = 6;
constexpr int barge_class = 9;
constexpr int egglike_shape = 607;
constexpr int field_base = 128;
} // namespace

Game_object_shared make_movable_object_for_info(World_map*, const Shape_info& info, int shapenum, int framenum,
                                                int tx, int ty, int lift) {
	const int shape_class = info.get_shape_class();
	// Rows, first match wins:
	// - a field shape: a field of its kind;
	if ((info.get_tfa(1) & 0x10) != 0 && info.get_field_type() >= 0) {
		return Game_object::create<Field_object>(shapenum, framenum, tx, ty, lift, field_base + info.get_field_type());
	}
	// - shape 607: drawn only while eggs are shown;
	if (shapenum == egglike_shape) {
		return Game_object::create<Egglike_game_object>(shapenum, framenum, tx, ty, lift);
	}
	// - a mirror;
	if (info.has_shape_flag(Shape_info::mirror)) {
		return Game_object::create<Mirror_object>(shapenum, framenum, tx, ty, lift);
	}
	// - shape class 11: a virtue stone;
	if (shape_class == virtue_stone_class) {
		return Game_object::create<Virtue_stone_object>(shapenum, framenum, tx, ty, lift);
	}
	// - shape class 8: a spell book that knows no spell;
	if (shape_class == spellbook_class) {
		static constexpr std::array<unsigned char, Spellbook_object::spell_bytes> no_spells{};
		return Game_object::create<Spellbook_object>(shapenum, framenum, tx, ty, lift, no_spells.data(), 0);
	}
	// - shape class 9: a barge;
	if (shape_class == barge_class) {
		return Game_object::create<Barge_object>(shapenum, framenum, tx, ty, lift);
	}
	// - shape class 6 with the jawbone flag: a jawbone;
	if (shape_class == container_class && info.has_shape_flag(Shape_info::jawbone)) {
		return Game_object::create<Jawbone_object>(shapenum, framenum, tx, ty, lift);
	}
	// - shape class 6: a container with no hit points;
	if (shape_class == container_class) {
		return Game_object::create<Container_game_object>(shapenum, framenum, tx, ty, lift, 0);
	}
	// - anything else: a plain movable object.
	return Game_object::create<Ireg_game_object>(shapenum, framenum, tx, ty, lift);
}

Game_object_shared make_movable_object(int shapenum, int framenum) {
	return make_movable_object_for_info(nullptr, ShapeID(shapenum, framenum).get_info(), shapenum, framenum, 0, 0, 0);
}
