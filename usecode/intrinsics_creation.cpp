// The intrinsics that make objects, eggs and barges, hold them on the
// last-created stack until usecode places or gives them, change shapes,
// frames and lifts, move objects and the party, remove objects, and work
// with barges.
#include "actors/actor.h"
#include "actors/dead_body.h"
#include "actors/monster_actor.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/egg_factory.h"
#include "objs/egg_object.h"
#include "objs/object_factory.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/barge_under.h"
#include "usecode/ucinternal.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>

namespace {
// Given as the object argument of move_object, this number is checked before any object lookup and
// sends the move through teleport_party.
constexpr int creation_whole_party = -357;
constexpr int created_flag = 11;
constexpr int light_shape_flag = 15;
// Bounds set_lift alone; move_object and update_last_created accept lifts up to 255 instead.
constexpr int highest_lift = 19;
constexpr int barge_shape = 961;
constexpr int egg_shape = 275;
constexpr int path_egg_shape = 200;
constexpr int camera_egg_frame = 7;
constexpr int camera_egg_distance = 16;
// A monster made by usecode waits for its schedule here.
constexpr int made_monster_schedule = 15;
// create_new_egg turns away types outside 1 to this number, and the default case of its switch
// relies on that to stand for 11.
constexpr int most_egg_type = 11;
constexpr int map_count = 256;

// A value that is not an integer reads as 0, so the intrinsics below need no type check of their
// own on numbers.
int creation_int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// For a null object the result is still an object value, holding an empty pointer, and not the
// integer 0.
Uc_value creation_object_value(Game_object* obj) {
	return obj != nullptr ? Uc_value(obj->shared_from_this()) : Uc_value(Game_object_shared());
}

// A map number that names no map: usecode is told nothing, the line says.
bool map_is_missing(int map, const char* intrinsic) {
	// -1 stands for no map given and passes, as do 0 to 255; 256 or -2 would be reported.
	if (map == -1 || (map >= 0 && map < map_count)) {
		return false;
	}
	std::cerr << intrinsic << ": map " << map << " does not exist" << std::endl;
	return true;
}

bool shape_gives_light(int shape) {
	return shape_info_flag(ShapeID(shape, 0).get_info(), light_shape_flag);
}
} // namespace

void mark_object_area_dirty(Game_object* obj) {
	if (obj != nullptr) {
		obj->add_dirty();
	}
}

void activate_camera_eggs(const Tile_pos& pos) {
	if (game_type != BLACK_GATE) {
		return;
	}
	// Only eggs whose low three criteria bits are all zero are set off; the search has already
	// narrowed them to one shape and frame within the distance.
	Egg_vector eggs;
	Game_object::search_nearby_eggs_at(eggs, pos, egg_shape, camera_egg_distance, c_any_qual, camera_egg_frame);
	for (Egg_object* egg : eggs) {
		if ((egg->get_criteria() & 7) == 0) {
			egg->activate(1);
		}
	}
}

// Makes a monster, a body or a plain object from the shape's info, and leaves it on top of
// last_created without placing it. On failure nothing is pushed and the value holds an empty
// pointer. map_changed is set either way.
Uc_value Usecode_internal::create_object(int shape, bool equip) {
	map_changed = true;
	const Shape_info& info = ShapeID(shape, 0).get_info();
	Game_object_shared obj;
	const int shape_class = info.get_shape_class();
	Game_window* gwin = Game_window::get_instance();
	// Monster info or either of two shape classes is enough to take the monster path. The tile of
	// -1s stands in for a real one, since the position is given later by update_last_created.
	if (info.get_monster_info() != nullptr || shape_class == 12 || shape_class == 13) {
		auto monster =
		    Monster_actor::create_and_place(shape, Tile_pos(-1, -1, -1), made_monster_schedule, 0, true, equip);
		if (!monster) {
			return Uc_value(Game_object_shared());
		}
		monster->set_alignment(0);
		monster->add_dirty();
		if (gwin != nullptr) {
			gwin->watch_npc_proximity(monster.get());
			gwin->show_if_painted();
		}
		obj = monster;
	} else {
		if (info.has_shape_flag(Shape_info::is_body)) {
			obj = Game_object::create<Dead_body>(shape, 0, 0, 0, 0, -1);
		} else {
			obj = make_movable_object(shape, 0);
		}
		if (!obj) {
			return Uc_value(Game_object_shared());
		}
		// Monsters made above do not get this flag; bodies and plain objects do.
		obj->set_flag(created_flag);
	}
	// The stack shares ownership, so the object outlives this call even when usecode drops the
	// returned value before placing it.
	last_created.push_back(obj);
	return Uc_value(obj);
}

void Usecode_internal::set_object_shape(const Uc_value& obj_value, const Uc_value& shape_value) {
	Game_object* obj = value_to_object(obj_value);
	if (obj == nullptr) {
		return;
	}
	const int shape = creation_int_of(shape_value);
	// Compared before anything changes, because the old shape is gone afterwards. A difference
	// calls for painting the whole view, not just the object's own area.
	const bool light_changed = shape_gives_light(obj->get_shapenum()) != shape_gives_light(shape);
	Game_window* gwin = Game_window::get_instance();
	// An object inside a container is reshaped by its owner and never touches a chunk. Without a
	// light change, only the open gump showing that owner is painted again.
	if (Container_game_object* owner = obj->get_owner()) {
		owner->reshape_content(obj, shape);
		if (gwin != nullptr && light_changed) {
			gwin->paint_all();
		} else if (Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr) {
			if (Gump* gump = gumps->find_gump_for_object(owner)) {
				gump->paint();
			}
		}
		return;
	}
	obj->add_dirty();
	World_chunk* chunk = obj->get_chunk();
	// With neither owner nor chunk, as for an object still waiting on last_created, there is no
	// map entry to refresh and setting the shape is enough.
	if (chunk == nullptr) {
		obj->set_shape(shape);
		return;
	}
	// Taking the object out of its chunk may drop the last other reference to it, so this one
	// keeps it alive until it is added back.
	const Game_object_shared hold = obj->shared_from_this();
	const int old_shape = obj->get_shapenum();
	const int old_frame = obj->get_framenum();
	// The shape changes only while the object is out of the chunk, so it is taken out under the
	// old shape and filed again under the new one. The second add_dirty covers the area of the new
	// shape, as the first did the old.
	chunk->remove(obj);
	obj->set_shape(shape);
	chunk->add(obj);
	obj->add_dirty();
	relay_shape_change(obj, old_shape, old_frame);
	if (gwin != nullptr && light_changed) {
		gwin->paint_all();
	}
}

void Usecode_internal::set_object_frame(Game_object* obj, int frame_number, bool skip_empty, bool whole) {
	if (obj == nullptr) {
		return;
	}
	const int old_frame = obj->get_framenum();
	// Unless whole is set, bit 32 of the old frame is kept and only the low five bits are
	// replaced. With old frame 35 and number 5 the result is 32 | 5 = 37; with whole set it is 5.
	const int new_frame = whole ? frame_number : (old_frame & 32) | (frame_number & 31);
	if (new_frame == old_frame) {
		return;
	}
	// Actors take the new frame without the checks below. For other objects a frame that does not
	// exist leaves the old one in place, and so does an empty one when skip_empty is set.
	if (obj->to_actor() != nullptr) {
		obj->change_frame(new_frame);
	} else {
		const ShapeID look(obj->get_shapenum(), new_frame);
		if (look.lookup_frame().frame == nullptr) {
			return;
		}
		if (skip_empty && look.is_frame_empty()) {
			return;
		}
		obj->change_frame(new_frame);
		// Only an object lying on the map is relayed; one in a container or on last_created has no
		// chunk entry of its own to report.
		if (obj->get_chunk() != nullptr && obj->get_owner() == nullptr) {
			relay_shape_change(obj, obj->get_shapenum(), old_frame);
		}
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

void Usecode_internal::remove_object(Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	// Popping the stack or remove_self may release the last reference, and obj is still used after
	// the pop.
	const Game_object_shared hold = obj->shared_from_this();
	// Only the top of the stack is looked at; an object deeper down keeps its entry.
	if (!last_created.empty() && last_created.back().get() == obj) {
		last_created.pop_back();
	}
	obj->add_dirty();
	// The game's own code leaves these path eggs behind when it removes
	// the egg that made them.
	constexpr int egg_clearing_function = 0x70E;
	constexpr int egg_clearing_quality = 13;
	constexpr int egg_clearing_distance = 15;
	if (game_type == SERPENT_ISLE && frame != nullptr && frame->function != nullptr &&
	    frame->function->id == egg_clearing_function && obj->get_shapenum() == egg_shape &&
	    obj->get_quality() == egg_clearing_quality) {
		// The search starts from obj, so it has to run before obj itself is removed.
		Egg_vector eggs;
		obj->search_nearby_eggs(eggs, path_egg_shape, egg_clearing_distance);
		for (Egg_object* egg : eggs) {
			egg->remove_self();
		}
	}
	obj->remove_self();
}

Uc_value Usecode_internal::create_new_object(Uc_value* parms, int) {
	return create_object(creation_int_of(parms[0]), false);
}

Uc_value Usecode_internal::create_new_object2(Uc_value* parms, int) {
	Uc_value made = create_object(creation_int_of(parms[0]), true);
	Game_object* obj = made.get_type() == Uc_value::pointer_type ? made.get_object() : nullptr;
	if (obj == nullptr) {
		return made;
	}
	// A frame that is not an integer becomes 0, while a negative one leaves the frame the object
	// was made with.
	if (!parms[2].is_int()) {
		obj->set_frame(0);
	} else if (parms[2].to_int() >= 0) {
		obj->set_frame(parms[2].to_int());
	}
	// create_object has just pushed the object, so update_last_created takes exactly this one off
	// the stack. If the position names a missing map it stays on the stack, and the object is
	// returned all the same.
	Uc_value place[1] = {parms[1]};
	update_last_created(place, 1);
	return made;
}

// Pops the newest object and acts on the length of the position: two or more elements move it, one
// element removes it, and an empty array or a value that is no array just takes it off the stack.
// Returns 0 only when the stack is empty or the map is missing.
Uc_value Usecode_internal::update_last_created(Uc_value* parms, int) {
	map_changed = true;
	if (last_created.empty()) {
		return Uc_value(0);
	}
	const Uc_value& pos = parms[0];
	// Checked before the pop, so that a bad map leaves the object on the stack for another try.
	if (pos.is_array() && pos.count() >= 4 && map_is_missing(creation_int_of(pos.element(3)), "update_last_created")) {
		return Uc_value(0);
	}
	const Game_object_shared obj = last_created.back();
	last_created.pop_back();
	if (pos.is_array() && pos.count() >= 2) {
		const int lift = pos.count() >= 3 ? creation_int_of(pos.element(2)) : 0;
		const int map = pos.count() >= 4 ? creation_int_of(pos.element(3)) : -1;
		// The tiles are wrapped, but the lift is clamped: 300 becomes 255 and -5 becomes 0.
		// Without a fourth element the map stays -1.
		obj->move(wrap_tile(creation_int_of(pos.element(0))), wrap_tile(creation_int_of(pos.element(1))),
		          std::clamp(lift, 0, 255), map);
	} else if (pos.is_array() && pos.count() == 1) {
		obj->remove_self();
	}
	return Uc_value(1);
}

Uc_value Usecode_internal::set_last_created(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	// An object already on the stack is refused with 0, so it cannot be entered twice and later be
	// placed twice.
	for (const Game_object_shared& each : last_created) {
		if (obj != nullptr && each.get() == obj) {
			return Uc_value(0);
		}
	}
	map_changed = true;
	if (obj == nullptr) {
		return Uc_value(Game_object_shared());
	}
	// Marked dirty while it still has its place, since the area to repaint cannot be found from it
	// after removal.
	mark_object_area_dirty(obj);
	Game_object_shared held = obj->shared_from_this();
	last_created.push_back(held);
	obj->remove_self(&held);
	return Uc_value(held);
}

Uc_value Usecode_internal::give_last_created(Uc_value* parms, int) {
	Game_object* container = value_to_object(parms[0]);
	if (container == nullptr || last_created.empty()) {
		return Uc_value(0);
	}
	Game_object* obj = last_created.back().get();
	// An object that already has an owner or a chunk is not given away again; it stays on the
	// stack and the result is 0.
	if (obj->get_owner() != nullptr || obj->get_chunk() != nullptr) {
		return Uc_value(0);
	}
	// The pop comes only after the container has accepted the object, so a refusal leaves it on
	// the stack.
	if (!container->add(obj, true, false)) {
		return Uc_value(0);
	}
	last_created.pop_back();
	return Uc_value(1);
}

Uc_value Usecode_internal::create_new_egg(Uc_value* parms, int) {
	const int type = creation_int_of(parms[0]);
	if (type < 1 || type > most_egg_type) {
		std::cerr << "create_new_egg: Invalid egg type " << type << std::endl;
		return Uc_value(Game_object_shared());
	}
	const int criterion = creation_int_of(parms[2]);
	const int probability = creation_int_of(parms[3]);
	const int distance = creation_int_of(parms[4]);
	const int flags = creation_int_of(parms[5]);
	// Slots the caller leaves out stay 0, elements past the fifth are ignored, and a single value
	// counts as the first slot.
	int d[5] = {0, 0, 0, 0, 0};
	if (parms[6].is_array()) {
		for (int i = 0; i < 5 && i < parms[6].count(); i++) {
			d[i] = creation_int_of(parms[6].element(i));
		}
	} else {
		d[0] = creation_int_of(parms[6]);
	}
	// Packs the egg's settings into 16 bits, cutting each to its field. Type 3, criterion 2,
	// distance 4 and flags 5 give 3 + 32 + 4096 + 128 + 512 = 4771. A distance of 40 would be
	// stored as 8.
	const unsigned word = static_cast<unsigned>(type & 15) | (static_cast<unsigned>(criterion & 7) << 4) |
	                      (static_cast<unsigned>(flags & 1) << 7) | (static_cast<unsigned>((flags >> 1) & 1) << 8) |
	                      (static_cast<unsigned>((flags >> 2) & 1) << 9) |
	                      (static_cast<unsigned>(distance & 31) << 10) |
	                      (static_cast<unsigned>((flags >> 3) & 1) << 15);
	const auto low = [](int v) { return v & 255; };
	int shape = egg_shape;
	int frame_number = 0;
	int data1 = 0;
	int data2 = 0;
	int data3 = 0;
	switch (type) {
	case 1:
		data1 = (d[3] << 8) | ((d[2] << 2) & 255) | (d[4] & 3);
		// When both numbers fit, they share data2: d[0] = 100 and d[1] = 5 give 5 * 1024 + 100 =
		// 5220. Otherwise d[0] moves to data3 and data2 keeps only the low byte of d[1].
		if (d[0] <= 1023 && d[1] <= 63) {
			data2 = (d[1] << 10) | (d[0] & 1023);
		} else {
			data2 = low(d[1]);
			data3 = d[0];
		}
		break;
	case 2:
	case 3:
		frame_number = type == 2 ? 2 : 1;
		data1 = low(d[0]) | (d[1] != 0 ? 256 : 0);
		break;
	case 4:
		frame_number = 3;
		data1 = low(d[0]);
		break;
	case 5:
		frame_number = 7;
		data1 = low(d[1]);
		data2 = d[0];
		break;
	case 6:
		shape = path_egg_shape;
		// Values 0 to 7 pair up into frames 2 to 5, so 0 gives 2 and 7 gives 5; anything above 7
		// gives frame 1.
		frame_number = d[1] > 7 ? 1 : d[1] / 2 + 2;
		data1 = d[0];
		data2 = (d[2] << 8) | low(d[1]);
		break;
	case 7:
		frame_number = 5;
		// With no second or third number and a first that fits a byte, only that byte is stored.
		// Otherwise the low byte is 255 and a position follows.
		if (d[1] == 0 && d[2] == 0 && d[0] <= 255) {
			data1 = low(d[0]);
		} else {
			// The high byte numbers a square of 256 tiles, twelve to a row, and data2 keeps the
			// offsets inside it. For d[0] = 600 and d[1] = 1000 the square is 3 * 12 + 2 = 38, and
			// the offsets are 88 and 232 once the mask in the make_egg call has cut data2 to 16
			// bits.
			data1 = ((d[1] / 256 * 12 + d[0] / 256) << 8) | 255;
			data2 = (d[1] << 8) | low(d[0]);
			data3 = d[2];
		}
		break;
	case 8:
		frame_number = 4;
		data1 = (d[1] << 8) | low(d[0]);
		break;
	case 9:
		frame_number = 6;
		data1 = low(d[0]);
		break;
	case 10:
		frame_number = 7;
		data1 = low(d[0]);
		break;
	default: // 11
		frame_number = 5;
		// The same square and offsets as for type 7, but the low byte carries d[3] instead of 255.
		data1 = ((d[1] / 256 * 12 + d[0] / 256) << 8) | low(d[3]);
		data2 = (d[1] << 8) | low(d[0]);
		data3 = d[2];
		break;
	}
	std::shared_ptr<Egg_object> egg = make_egg(false, shape, frame_number, 0, 0, 0, word, probability & 255,
	                                           data1 & 0xffff, data2 & 0xffff, data3 & 0xffff);
	if (!egg) {
		return Uc_value(Game_object_shared());
	}
	egg->set_flag(created_flag);
	// Pushed first because update_last_created works only on the top of the stack. The egg is
	// returned whether or not it could be placed.
	last_created.push_back(egg);
	Uc_value place[1] = {parms[1]};
	update_last_created(place, 1);
	return Uc_value(Game_object_shared(egg));
}

Uc_value Usecode_internal::create_barge_object(Uc_value* parms, int) {
	// Halves a direction of eight into one of four: 6 becomes 3, and an odd 5 becomes 2 like 4.
	const int dir = parms[2].is_int() ? (parms[2].to_int() >> 1) & 3 : 0;
	auto barge = Game_object::create<Barge_object>(barge_shape, 0, 0, 0, 0, creation_int_of(parms[0]) & 255,
	                                               creation_int_of(parms[1]) & 255, dir);
	barge->set_flag(created_flag);
	// Unlike create_new_egg, this does not place the barge; it waits on the stack for
	// update_last_created.
	last_created.push_back(barge);
	return Uc_value(Game_object_shared(barge));
}

Uc_value Usecode_internal::set_item_shape(Uc_value* parms, int) {
	set_object_shape(parms[0], parms[1]);
	return Uc_value();
}

Uc_value Usecode_internal::set_item_frame(Uc_value* parms, int) {
	set_object_frame(value_to_object(parms[0]), creation_int_of(parms[1]), false, false);
	return Uc_value();
}

Uc_value Usecode_internal::set_item_frame_rot(Uc_value* parms, int) {
	set_object_frame(value_to_object(parms[0]), creation_int_of(parms[1]), false, true);
	return Uc_value();
}

Uc_value Usecode_internal::set_lift(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	const int lift = parms[1].is_int() ? parms[1].to_int() : 0;
	// A lift outside 0 to 19 leaves the object where it is, yet the view is still repainted and
	// map_changed still set.
	if (lift >= 0 && lift <= highest_lift) {
		const Tile_pos t = obj->get_tile_pos();
		obj->move(t.x, t.y, lift);
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_all();
		gwin->show_if_painted();
	}
	map_changed = true;
	return Uc_value();
}

Uc_value Usecode_internal::move_object(Uc_value* parms, int) {
	const Uc_value& pos = parms[1];
	// Missing coordinates read as 0 and a missing map as -1, so a position that is no array means
	// tile 0, 0 at lift 0.
	const int n = pos.is_array() ? pos.count() : 0;
	const int x = n >= 1 ? creation_int_of(pos.element(0)) : 0;
	const int y = n >= 2 ? creation_int_of(pos.element(1)) : 0;
	const int lift = n >= 3 ? creation_int_of(pos.element(2)) : 0;
	const int map = n >= 4 ? creation_int_of(pos.element(3)) : -1;
	map_changed = true;
	if (map_is_missing(map, "move_object")) {
		return Uc_value();
	}
	const Tile_pos to(static_cast<int16_t>(wrap_tile(x)), static_cast<int16_t>(wrap_tile(y)),
	                  static_cast<int16_t>(std::clamp(lift, 0, 255)));
	Game_window* gwin = Game_window::get_instance();
	if (parms[0].is_int() && parms[0].to_int() == creation_whole_party) {
		if (gwin != nullptr) {
			gwin->teleport_party(to, false, map, creation_int_of(parms[2]) != 0);
		}
		return Uc_value();
	}
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	// Kept from before the move, because activate_nearby_eggs below needs both the old and the new
	// tile.
	const Tile_pos old = obj->get_tile_pos();
	obj->move(to.x, to.y, to.z, map);
	Actor* actor = obj->to_actor();
	if (actor == nullptr || gwin == nullptr) {
		return Uc_value();
	}
	// Clears the actor's current action, so that one begun at the old place does not carry on at
	// the new one.
	actor->assign_action(nullptr);
	Actor* avatar = gwin->get_main_actor();
	if (actor == avatar) {
		// The map is switched before the view is centred, so that the tile is looked up on the new
		// map.
		if (map != -1) {
			gwin->use_map(map);
		}
		gwin->center_view_on(to);
		activate_nearby_eggs(actor, to.x, to.y, to.z, old.x, old.y);
	} else if (avatar != nullptr && actor->to_npc() != nullptr &&
	           actor->distance_to(*avatar) < gwin->get_game_width() / c_tilesize) {
		gwin->watch_npc_proximity(actor);
	}
	return Uc_value();
}

Uc_value Usecode_internal::remove_item(Uc_value* parms, int) {
	remove_object(value_to_object(parms[0]));
	map_changed = true;
	return Uc_value();
}

Uc_value Usecode_internal::get_barge(Uc_value* parms, int) {
	return creation_object_value(find_barge_under(value_to_object(parms[0])));
}

// Finds the barge under the avatar and returns 1 only if every party member that is an object
// stands within its ground rectangle. Only x and y are compared, not the lift.
Uc_value Usecode_internal::on_barge(Uc_value*, int) {
	Game_window* gwin = Game_window::get_instance();
	Barge_object* barge = gwin != nullptr ? find_barge_under(gwin->get_main_actor()) : nullptr;
	if (barge == nullptr) {
		return Uc_value(0);
	}
	const Tile_rect area = barge->ground_rect();
	const Uc_value party = party_list_value();
	for (const Uc_value& member : party.get_elements()) {
		Game_object* obj = member.get_type() == Uc_value::pointer_type ? member.get_object() : nullptr;
		if (obj == nullptr) {
			continue;
		}
		const Tile_pos t = obj->get_tile_pos();
		if (!area.has_world_point(t.x, t.y)) {
			return Uc_value(0);
		}
	}
	if (game_type == SERPENT_ISLE) {
		barge->activate_first_part();
	}
	return Uc_value(1);
}

Uc_value Usecode_internal::set_barge_dir(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (Barge_object* barge = obj != nullptr ? obj->to_barge() : nullptr) {
		// Takes all eight directions, where create_barge_object keeps only four.
		barge->turn_to(creation_int_of(parms[1]) & 7);
	}
	return Uc_value();
}

Uc_value Usecode_internal::telekenesis(Uc_value* parms, int) {
	telekenesis_fun = creation_int_of(parms[0]);
	return Uc_value();
}

Uc_value Usecode_internal::set_intercept_item(Uc_value* parms, int) {
	const Uc_value& item = parms[0];
	// Object and tile overrides exclude each other here: an object is used as it is, while
	// anything else clears the object override and sets a tile.
	if (Game_object* obj = value_to_object(item)) {
		set_click_object_override(obj);
		return Uc_value();
	}
	set_click_object_override(nullptr);
	const int n = item.is_array() ? item.count() : 0;
	Tile_pos tile(-1, -1, -1);
	const auto at = [&item](int i) { return static_cast<int16_t>(creation_int_of(item.element(i))); };
	if (n == 2) {
		tile = Tile_pos(at(0), at(1), 0);
	} else if (n == 3) {
		tile = Tile_pos(at(0), at(1), at(2));
	} else if (n == 4) {
		// With four elements the first is skipped and the position is read from the other three.
		// Any other length, or no array, falls back to the avatar's tile, or to -1s when there is
		// no avatar.
		tile = Tile_pos(at(1), at(2), at(3));
	} else if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_main_actor() != nullptr) {
		tile = gwin->get_main_actor()->get_tile_pos();
	}
	set_click_tile_override(tile);
	return Uc_value();
}

Uc_value Usecode_internal::earthquake(Uc_value* parms, int) {
	if (Game_window::get_instance() != nullptr) {
		// The quake queues itself and ends by itself.
		new Earthquake(creation_int_of(parms[0]));
	}
	return Uc_value();
}

Uc_value Usecode_internal::execute_usecode_array(Uc_value* parms, int) {
	Game_window* gwin = Game_window::get_instance();
	start_script(parms[0], parms[1], gwin != nullptr ? gwin->get_std_delay() : 0);
	return Uc_value(1);
}

Uc_value Usecode_internal::delayed_execute_usecode_array(Uc_value* parms, int) {
	const Uc_value& code = parms[1];
	// The game's own code queues this one from a field and means nothing.
	constexpr int skipped_function = 1783;
	constexpr int slow_shape = 701;
	constexpr int slow_opcode = 1536;
	// This one case returns an empty value instead of the 1 given when a script is started.
	if (game_type == BLACK_GATE && frame != nullptr && frame->event == 2 && code.is_array() && code.count() == 3 &&
	    code.element(2).is_int() && code.element(2).to_int() == skipped_function) {
		return Uc_value();
	}
	// Counted wide: a delay past an int's range waits the longest an int
	// can say, as a script's own delay steps do.
	int64_t ticks = creation_int_of(parms[2]);
	if (game_type == BLACK_GATE && code.is_array()) {
		Game_object* obj = value_to_object(parms[0]);
		// For this shape the delay is doubled once, however often the opcode occurs, because the
		// loop stops at the first match: 5 ticks become 10, never 20.
		if (obj != nullptr && obj->get_shapenum() == slow_shape) {
			for (const Uc_value& e : code.get_elements()) {
				if (e.is_int() && e.to_int() == slow_opcode) {
					ticks *= 2;
					break;
				}
			}
		}
	}
	Game_window* gwin = Game_window::get_instance();
	const int64_t delay = ticks * (gwin != nullptr ? gwin->get_std_delay() : 0);
	start_script(parms[0], parms[1],
	             static_cast<int>(std::clamp<int64_t>(delay, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
	return Uc_value(1);
}
