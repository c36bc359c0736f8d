// The intrinsics that read and change one object: shape, frame, quality,
// lift, weight, usecode function, object flags with their side effects, the
// numbered shape flags, readied objects, distances and directions.
#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/touchui.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/data_readers.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/barge_under.h"
#include "usecode/ucinternal.h"
#include "world/world_map.h"

namespace {
// As a quality it makes set_item_quality succeed without a change; as a frame it makes is_readied
// accept any frame.
constexpr int objects_any_number = -359;
// Flags 0 to 63 are valid. The range is checked before a flag's bit is read, set or cleared.
constexpr int flag_count = 64;
constexpr int highest_shape_flag = 30;
constexpr int highest_usecode_spot = 23;
constexpr int highest_engine_spot = 17;
// The objects that may cover a tile stand at most this far from it.
constexpr int cover_reach = 8;
// Blocking as an object being placed sees it: also by NPCs and walls.
constexpr int placing_move_flags = 0x60;

// The object flags that act on more than their own bit.
enum Special_flag {
	flag_invisible = 0,
	flag_asleep = 1,
	flag_charmed = 2,
	// Counts as a barge flag only when game_type is SERPENT_ISLE; otherwise number 17 is handled
	// as a plain bit.
	flag_barge_si = 17,
	flag_barge_a = 10,
	flag_barge_b = 26,
	flag_monster_a = 13,
	flag_monster_b = 14,
	flag_dont_render = 16,
	// Reading this one gives an object instead of 0 or 1, and setting it stores a reference to the
	// object instead of a bit.
	flag_held_object = 20,
	flag_can_land = 21,
	flag_dont_move = 22,
	flag_in_dungeon = 23,
	flag_solid_shape = 24,
};

int objects_int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// Decides whether an object's quality may be seen or changed by scripts. For other shape classes
// get_item_quality gives 0 and set_item_quality refuses. The object must not be null.
bool has_quality_class(const Game_object* obj) {
	switch (obj->get_info().get_shape_class()) {
	case 2:
	case 6:
	case 7:
	case 11:
	case 12:
	case 13:
		return true;
	default:
		return false;
	}
}

bool is_barge_flag(int flag) {
	if (flag == flag_barge_a || flag == flag_barge_b) {
		return true;
	}
	return flag == flag_barge_si && game_type == SERPENT_ISLE;
}

Uc_value objects_object_value(Game_object* obj) {
	return obj != nullptr ? Uc_value(obj->shared_from_this()) : Uc_value(Game_object_shared());
}

// n counts from 0 at the lowest bit: for a byte of 0x10, only bit 4 is set.
bool bit(unsigned byte, int n) {
	return ((byte >> n) & 1) != 0;
}

// The engine ready spot of a usecode spot number, -1 for none.
int engine_spot_of(int usecode_spot) {
	if (usecode_spot < 0 || usecode_spot > highest_usecode_spot) {
		return -1;
	}
	// The spot number is scaled by 8 for the lookup, so usecode spot 3 is passed as 24. The second
	// argument selects the game, because the same number can mean different spots in each.
	const int spot = Ready_type_functor::engine_spot(usecode_spot * 8, game_type == SERPENT_ISLE ? 2 : 1);
	// An engine spot above 17 counts as none. Callers test for a negative result, which covers
	// this case and a number outside 0 to 23 alike.
	return spot <= highest_engine_spot ? spot : -1;
}

const Shape_info& info_of_shape(int shape) {
	return ShapeID(shape, 0).get_info();
}

// 0 without a library, which makes get_shape_flag reject every shape number before looking up its
// info.
int shapes_in_file() {
	const Shape_library* library = Shape_library::get_instance();
	return library != nullptr ? library->get_num_shapes() : 0;
}

// The ground's flat shape of a world tile; none (shape -1) without a map.
ShapeID ground_flat(int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_map() == nullptr || x < 0 || y < 0) {
		return ShapeID(-1, 0);
	}
	// Coordinates past the far edge wrap round, so c_num_tiles becomes 0. Negative ones were
	// already turned away above and do not wrap.
	x %= c_num_tiles;
	y %= c_num_tiles;
	// flat_shape_at is given pixels relative to the scroll corner, so the world tile is first made
	// relative to the view and then scaled by the tile size.
	return gwin->flat_shape_at((x - gwin->get_scrolltx()) * c_tilesize, (y - gwin->get_scrollty()) * c_tilesize);
}

// Whether any object covering the tile at that lift has the shape flag.
bool covering_object_has_flag(int x, int y, int lift, int flag) {
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (map == nullptr || x < 0 || y < 0 || x >= c_num_tiles || y >= c_num_tiles || lift < 0) {
		return false;
	}
	// The search covers x - 8 to x + 8, a span of 17 tiles. Starting from the chunk of the lowest
	// tile, two chunks in each direction contain it as long as a chunk is at least 16 tiles wide.
	// A larger cover_reach would need more chunks.
	const int start_x = wrap_tile(x - cover_reach) / c_tiles_per_chunk;
	const int start_y = wrap_tile(y - cover_reach) / c_tiles_per_chunk;
	for (int dy = 0; dy < 2; dy++) {
		for (int dx = 0; dx < 2; dx++) {
			// The remainder carries the second chunk over the world's edge to chunk 0.
			World_chunk* chunk = map->get_chunk((start_x + dx) % c_num_chunks, (start_y + dy) % c_num_chunks);
			if (chunk == nullptr) {
				continue;
			}
			World_chunk::Iteration_guard guard(*chunk);
			Game_object* first = chunk->get_first_object();
			// The chunk's objects form a ring, so the walk stops on returning to the first one.
			// The null test handles an empty chunk.
			for (Game_object* obj = first; obj != nullptr;) {
				const Tile_pos t = obj->get_tile_pos();
				// The differences are folded so that two tiles on either side of the world's seam
				// count as close neighbours. This cheap test comes before the exact one against
				// the footprint.
				if (std::abs(fold_world_delta(t.x - x)) <= cover_reach &&
				    std::abs(fold_world_delta(t.y - y)) <= cover_reach && obj->ground_rect().has_world_point(x, y)) {
					const Shape_info& info = obj->get_info();
					const int height = info.get_3d_height();
					// An object of height 3 at lift 2 covers lifts 2, 3 and 4 but not 5. An object
					// without height would cover nothing by that rule, so it counts at exactly its
					// own lift.
					const bool counts = height == 0 ? t.z == lift : lift >= t.z && lift < t.z + height;
					if (counts && shape_info_flag(info, flag)) {
						return true;
					}
				}
				obj = obj->get_next();
				if (obj == first) {
					break;
				}
			}
		}
	}
	return false;
}

bool position_has_shape_flag(int x, int y, int lift, int flag) {
	// The ground is asked first and regardless of the lift, so a flag on the flat shape answers
	// for every height above that tile. The lift matters only for the objects.
	const ShapeID flat = ground_flat(x, y);
	if (flat.get_shapenum() >= 0 && shape_info_flag(flat.get_info(), flag)) {
		return true;
	}
	return covering_object_has_flag(x, y, lift, flag);
}
} // namespace

// Maps the scripts' flag numbers 0 to 30 to the places where the shape data keeps them; any other
// number is false. is_water and flag 24 of get_item_flag rely on this numbering too, so changing a
// case changes them as well.
bool shape_info_flag(const Shape_info& info, int flag) {
	const unsigned t0 = info.get_tfa(0);
	const unsigned t1 = info.get_tfa(1);
	const unsigned t2 = info.get_tfa(2);
	switch (flag) {
	case 0:
		return bit(t0, 0);
	case 1:
		return bit(t0, 1);
	case 2:
		return bit(t1, 4);
	case 3:
		return bit(t0, 4);
	case 4:
	case 5:
	case 6:
	case 7:
	case 8:
		// These five flags each ask for one field type: flag 4 is type 0, flag 6 is type 2 and
		// flag 8 is type 4. Flag 9 is true for any type other than -1.
		return info.get_field_type() == flag - 4;
	case 9:
		return info.get_field_type() != -1;
	case 10:
		return bit(t0, 2);
	case 11:
		return bit(t0, 3);
	case 12:
		return bit(t1, 7);
	case 13:
		return bit(t2, 7);
	case 14:
		return info.occludes_below();
	case 15:
		return bit(t2, 6);
	case 16:
		// The order is crossed here: flag 16 reads dimension byte 1 and flag 17 reads byte 0.
		return bit(info.get_shpdims(1), 0);
	case 17:
		return bit(info.get_shpdims(0), 0);
	case 18:
		return bit(t1, 5);
	case 19:
		return bit(t1, 6);
	case 20:
		return info.has_shape_flag(Shape_info::locked);
	case 21:
		return info.has_shape_flag(Shape_info::extradimensional_storage);
	case 22:
		return info.has_shape_flag(Shape_info::quantity_frames);
	case 23:
		return info.has_shape_flag(Shape_info::usecode_events);
	case 24:
		return info.has_shape_flag(Shape_info::is_volatile);
	case 25:
		return info.has_shape_flag(Shape_info::on_fire);
	case 26:
		return info.has_shape_flag(Shape_info::lightweight);
	case 27:
		return info.has_shape_flag(Shape_info::is_body);
	case 28:
		return info.has_shape_flag(Shape_info::jawbone);
	case 29:
		return info.has_shape_flag(Shape_info::mirror);
	case 30:
		return info.is_spell();
	default:
		return false;
	}
}

Uc_value Usecode_internal::get_item_shape(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value(0);
	}
	// Actors report their base shape instead of the current shape number, so a script can still
	// recognise an NPC whose displayed shape has changed.
	if (const Actor* actor = obj->to_actor_const()) {
		return Uc_value(actor->base_shape());
	}
	return Uc_value(obj->get_shapenum());
}

Uc_value Usecode_internal::get_item_frame(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	// Only the low five bits are given, so frame 37 is reported as 5. get_item_frame_rot returns
	// the full 37.
	return Uc_value(obj != nullptr ? obj->get_framenum() & 31 : 0);
}

Uc_value Usecode_internal::get_item_frame_rot(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr ? obj->get_framenum() : 0);
}

Uc_value Usecode_internal::get_item_quality(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr && has_quality_class(obj) ? obj->get_quality() : 0);
}

Uc_value Usecode_internal::set_item_quality(Uc_value* parms, int) {
	// Checked before the object is looked up, so this value answers 1 even when there is no object
	// or it has no quality.
	if (parms[1].is_int() && parms[1].to_int() == objects_any_number) {
		return Uc_value(1);
	}
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr || !has_quality_class(obj)) {
		return Uc_value(0);
	}
	obj->set_quality(objects_int_of(parms[1]));
	return Uc_value(1);
}

Uc_value Usecode_internal::get_lift(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr ? obj->get_lift() : 0);
}

Uc_value Usecode_internal::get_item_weight(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr ? obj->get_weight() : 0);
}

Uc_value Usecode_internal::get_usecode_fun(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr ? obj->get_usecode_id() : 0);
}

Uc_value Usecode_internal::set_usecode_fun(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	const int fun = objects_int_of(parms[1]);
	// Stays empty when there is no symbol table or no symbol with that number; the function number
	// is set either way.
	std::string name;
	if (Usecode_symbol_table* table = get_symbol_table()) {
		if (const Usecode_symbol* sym = table->find_by_number(fun)) {
			name = sym->get_name();
		}
	}
	obj->set_usecode_function(fun, name);
	return Uc_value();
}

// Several flags are not read from the object's own bit but worked out from other state: barges,
// monster records and worn gear, the held object, the dungeon level or the shape data. Those cases
// must be handled before the plain lookup at the end.
Uc_value Usecode_internal::get_item_flag(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value(0);
	}
	const int flag = objects_int_of(parms[1]);
	Game_window* gwin = Game_window::get_instance();
	if (is_barge_flag(flag)) {
		Barge_object* moving = gwin != nullptr ? gwin->get_moving_barge() : nullptr;
		// True only while the barge under the object is the one now moving. The null test matters:
		// without it, no moving barge and no barge underneath would compare as equal.
		return Uc_value(moving != nullptr && moving == find_barge_under(obj) ? 1 : 0);
	}
	switch (flag) {
	case flag_monster_a:
	case flag_monster_b: {
		const Monster_info* minf = obj->get_info().get_monster_info();
		// Either source is enough: the monster record of the shape, or otherwise the powers of the
		// gear an actor has on. Flag 13 pairs flag_6_2 with gear bit 5, and flag 14 pairs flag_6_3
		// with gear bit 6.
		const bool from_record = minf != nullptr && (flag == flag_monster_a ? minf->flag_6_2 : minf->flag_6_3);
		if (from_record) {
			return Uc_value(1);
		}
		const Actor* actor = obj->to_actor_const();
		const int gear_bit = flag == flag_monster_a ? 5 : 6;
		return Uc_value(actor != nullptr && bit(actor->get_gear_powers(), gear_bit) ? 1 : 0);
	}
	case flag_held_object:
		// The object asked about plays no part in the answer; it only has to exist. The temporary
		// from lock() lasts until the value has taken its own reference, and an object that is
		// gone gives an empty object value.
		return objects_object_value(flag20_object.lock().get());
	case flag_can_land: {
		const Barge_object* barge = find_barge_under(obj);
		return Uc_value(barge != nullptr && barge->can_land() ? 1 : 0);
	}
	case flag_in_dungeon:
		// Only the Avatar can be in a dungeon by this flag; every other object gets 0.
		return Uc_value(gwin != nullptr && obj == gwin->get_main_actor() && gwin->get_dungeon_level() != 0 ? 1 : 0);
	case flag_solid_shape:
		return Uc_value(shape_info_flag(obj->get_info(), 11) ? 1 : 0);
	default:
		break;
	}
	return Uc_value(flag >= 0 && flag < flag_count && obj->get_flag(flag) ? 1 : 0);
}

Uc_value Usecode_internal::set_item_flag(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	const int flag = objects_int_of(parms[1]);
	Game_window* gwin = Game_window::get_instance();
	// Handled before the bit is set, so the object's own flag 20 stays untouched. The reference is
	// weak and does not keep the object alive.
	if (flag == flag_held_object) {
		flag20_object = obj->weak_from_this();
		return Uc_value();
	}
	if (flag < 0 || flag >= flag_count) {
		return Uc_value();
	}
	// The object's own bit is set for barge flags too, although get_item_flag answers those from
	// the moving barge.
	obj->set_flag(flag);
	if (is_barge_flag(flag)) {
		if (Barge_object* barge = find_barge_under(obj); barge != nullptr && gwin != nullptr) {
			gwin->set_moving_barge(barge);
		}
		return Uc_value();
	}
	switch (flag) {
	case flag_invisible:
		obj->add_dirty();
		break;
	case flag_charmed:
		if (Actor* actor = obj->to_actor()) {
			// A charmed actor is given alignment 1, the same value add_to_party uses.
			// clear_item_flag does not undo it.
			actor->assign_alignment(1);
		}
		break;
	case flag_dont_render:
	case flag_dont_move:
		if (gwin != nullptr) {
			// Hiding or freezing the Avatar ends combat and takes the game's controls off the
			// screen. For any other object only the repaint below happens.
			if (obj == gwin->get_main_actor()) {
				// toggle_combat switches either way, so without this test a peaceful Avatar would
				// be put into combat.
				if (gwin->in_combat()) {
					gwin->toggle_combat();
				}
				if (touchui != nullptr) {
					touchui->hide_game_controls();
				}
				if (Face_stats::is_shown()) {
					Face_stats::hide();
				}
				if (ShortcutBar_gump::is_shown()) {
					ShortcutBar_gump::hide();
				}
			}
			gwin->set_all_dirty();
		}
		break;
	default:
		break;
	}
	return Uc_value();
}

Uc_value Usecode_internal::clear_item_flag(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	const int flag = objects_int_of(parms[1]);
	Game_window* gwin = Game_window::get_instance();
	// An actor with health of 0 or less cannot be woken: the call ends here with the sleep flag
	// still set.
	if (flag == flag_asleep) {
		if (const Actor* actor = obj->to_actor_const(); actor != nullptr && actor->property_value(Actor::health) <= 0) {
			return Uc_value();
		}
	}
	if (flag == flag_dont_render || flag == flag_dont_move) {
		// Happens before the flag is cleared, so texts waiting to be shown are dealt with while
		// the object is still hidden or frozen.
		flush_text_displays();
	}
	if (flag < 0 || flag >= flag_count) {
		return Uc_value();
	}
	obj->clear_flag(flag);
	// Unlike in set_item_flag, the bit has been cleared by now as well. The reference is dropped
	// whichever object was named, even if another one is being held.
	if (flag == flag_held_object) {
		flag20_object.reset();
	}
	if (is_barge_flag(flag) && gwin != nullptr) {
		// Clearing the flag on something aboard a different barge must not stop the one that is
		// moving.
		if (Barge_object* barge = find_barge_under(obj); barge != nullptr && barge == gwin->get_moving_barge()) {
			gwin->set_moving_barge(nullptr);
		}
	}
	if ((flag == flag_dont_render || flag == flag_dont_move) && gwin != nullptr) {
		// Brings back the controls that set_item_flag hid, each only if it is not already shown.
		// Combat is not resumed.
		if (obj == gwin->get_main_actor()) {
			if (touchui != nullptr) {
				touchui->show_game_controls();
			}
			if (!Face_stats::is_shown()) {
				Face_stats::show();
			}
			if (!ShortcutBar_gump::is_shown()) {
				ShortcutBar_gump::show();
			}
		}
		gwin->set_all_dirty();
	}
	return Uc_value();
}

// The first argument may be an object, a shape number or a position. A negative int is an object
// reference and a non-negative one a shape; arrays are positions, told apart by their length.
Uc_value Usecode_internal::get_shape_flag(Uc_value* parms, int) {
	const Uc_value& thing = parms[0];
	const int flag = objects_int_of(parms[1]);
	if (flag < 0 || flag > highest_shape_flag) {
		return Uc_value(0);
	}
	// The range check comes first because the shape's info may be looked up only for a number that
	// exists in the file.
	const auto shape_answer = [flag](int shape) {
		return Uc_value(shape >= 0 && shape < shapes_in_file() && shape_info_flag(info_of_shape(shape), flag) ? 1 : 0);
	};
	const auto object_answer = [flag](const Game_object* obj) {
		return Uc_value(obj != nullptr && shape_info_flag(obj->get_info(), flag) ? 1 : 0);
	};
	if (thing.is_array()) {
		const int n = thing.count();
		// An empty array is treated as shape 0, as a text is by the last line of this method.
		if (n == 0) {
			return shape_answer(0);
		}
		if (n == 1 || n > 4) {
			return Uc_value(0);
		}
		// Four elements are an object followed by x, y and lift. The object answers if it exists;
		// otherwise the position in elements 1 to 3 does.
		if (n == 4) {
			if (Game_object* obj = value_to_object(thing.element(0))) {
				return object_answer(obj);
			}
			return Uc_value(position_has_shape_flag(objects_int_of(thing.element(1)), objects_int_of(thing.element(2)),
			                                        objects_int_of(thing.element(3)), flag)
			                    ? 1
			                    : 0);
		}
		// A pair is a position at lift 0: [100, 200] asks the same as [100, 200, 0].
		const int lift = n == 3 ? objects_int_of(thing.element(2)) : 0;
		return Uc_value(
		    position_has_shape_flag(objects_int_of(thing.element(0)), objects_int_of(thing.element(1)), lift, flag)
		        ? 1
		        : 0);
	}
	if (thing.get_type() == Uc_value::pointer_type || (thing.is_int() && thing.to_int() < 0)) {
		return object_answer(value_to_object(thing));
	}
	return shape_answer(objects_int_of(thing));
}

// Looks only at the ground: the lift is ignored and objects covering the tile are not considered,
// unlike flag 3 in get_shape_flag. Four elements again put an object first, and it answers alone
// if it exists.
Uc_value Usecode_internal::is_water(Uc_value* parms, int) {
	const Uc_value& pos = parms[0];
	if (!pos.is_array() || pos.count() < 2 || pos.count() > 4) {
		return Uc_value(0);
	}
	constexpr int water_flag = 3;
	int first = 0;
	if (pos.count() == 4) {
		if (Game_object* obj = value_to_object(pos.element(0))) {
			return Uc_value(shape_info_flag(obj->get_info(), water_flag) ? 1 : 0);
		}
		first = 1;
	}
	const ShapeID flat = ground_flat(objects_int_of(pos.element(first)), objects_int_of(pos.element(first + 1)));
	return Uc_value(flat.get_shapenum() >= 0 && shape_info_flag(flat.get_info(), water_flag) ? 1 : 0);
}

Uc_value Usecode_internal::is_not_blocked(Uc_value* parms, int) {
	const Uc_value& pos = parms[0];
	if (!pos.is_array() || pos.count() < 3) {
		return Uc_value(0);
	}
	// The tile wraps into the world before the footprint's corner is taken.
	const int x = wrap_tile(objects_int_of(pos.element(0)));
	const int y = wrap_tile(objects_int_of(pos.element(1)));
	const int lift = objects_int_of(pos.element(2));
	const int frame = objects_int_of(parms[2]);
	const Shape_info& info = info_of_shape(objects_int_of(parms[1]));
	const int xtiles = info.get_3d_xtiles(frame);
	const int ytiles = info.get_3d_ytiles(frame);
	int new_lift = lift;
	// The tile given is the footprint's far corner, so the area starts xtiles - 1 and ytiles - 1
	// before it. With x at 10 and a width of 3, tiles 8 to 10 are tested.
	const bool blocked = World_chunk::is_area_blocked(info.get_3d_height(), lift, x - xtiles + 1, y - ytiles + 1,
	                                                  xtiles, ytiles, new_lift, placing_move_flags, 1, -1);
	// The test may report a different lift at which the object would fit. That counts as blocked,
	// since the script asked about this exact lift.
	return Uc_value(!blocked && new_lift == lift ? 1 : 0);
}

// Arguments are the NPC, the usecode spot, the shape and the frame. An empty spot never matches,
// even with any frame allowed.
Uc_value Usecode_internal::is_readied(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	const int spot = engine_spot_of(objects_int_of(parms[1]));
	if (actor == nullptr || spot < 0) {
		return Uc_value(0);
	}
	const Game_object* held = actor->object_in_spot(spot);
	const int frame = objects_int_of(parms[3]);
	const bool match = held != nullptr && held->get_shapenum() == objects_int_of(parms[2]) &&
	                   (frame == objects_any_number || held->get_framenum() == frame);
	return Uc_value(match ? 1 : 0);
}

Uc_value Usecode_internal::get_readied(Uc_value* parms, int) {
	Actor* actor = as_actor_or_null(value_to_object(parms[0]));
	const int spot = engine_spot_of(objects_int_of(parms[1]));
	if (actor == nullptr || spot < 0) {
		// A bad NPC or spot gives the int 0, whereas a valid but empty spot gives an empty object
		// value.
		return Uc_value(0);
	}
	return objects_object_value(actor->object_in_spot(spot));
}

Uc_value Usecode_internal::get_distance(Uc_value* parms, int) {
	Game_object* a = value_to_object(parms[0]);
	Game_object* b = value_to_object(parms[1]);
	if (a == nullptr || b == nullptr) {
		return Uc_value(0);
	}
	// Measured between the outermost owners, so an item in a bag counts as standing where its
	// carrier stands, and two items in the same pack share one place.
	return Uc_value(a->get_top_owner()->distance_to(*b->get_top_owner()));
}

Uc_value Usecode_internal::find_direction(Uc_value* parms, int) {
	const Tile_pos from = value_to_position(parms[0]);
	const Tile_pos to = value_to_position(parms[1]);
	// The y difference is taken the other way round from x and passed first. From (10, 10) to (12,
	// 7) the arguments are 3 and 2.
	return Uc_value(direction_of_delta(from.y - to.y, to.x - from.x));
}

Uc_value Usecode_internal::direction_from(Uc_value* parms, int num_parms) {
	return find_direction(parms, num_parms);
}

Uc_value Usecode_internal::get_object_position(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value::make_ints({0, 0, 0});
	}
	// An item inside a container has no place of its own in the world, so its outermost owner's
	// position is used. [0, 0, 0] is the answer when there is no object.
	const Tile_pos pos = obj->get_top_owner()->get_original_tile_pos();
	return Uc_value::make_ints({pos.x, pos.y, pos.z});
}
