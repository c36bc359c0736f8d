#include "objs/container_game_object.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "shapes/shapeinf/shape_info.h"

Container_game_object::~Container_game_object() {
	// The contents that nothing else holds go with it, one by one.
	ring_release(contents, [](Game_object* obj) { obj->set_owner(nullptr); });
}

int Container_game_object::capacity() const {
	return get_info().has_shape_flag(Shape_info::extradimensional_storage) ? 0 : get_volume();
}

bool Container_game_object::add(Game_object* obj, bool dont_check, bool, bool) {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin && obj == gwin->get_main_actor()) {
		return false;
	}
	const Shape_info& info = get_info();
	if (!dont_check && (obj->get_shapenum() == get_shapenum() || info.has_shape_flag(Shape_info::locked))) {
		return false;
	}
	if (!info.can_contain(obj->get_shapenum())) {
		return false;
	}
	if (!dont_check) {
		const Shape_info& obj_info = obj->get_info();
		if (obj_info.has_shape_flag(Shape_info::on_fire) && !obj_info.is_spell()) {
			return false;
		}
	}
	// Nothing may hold its own holder.
	for (const Game_object* up = this; up; up = up->get_owner()) {
		if (up == obj) {
			return false;
		}
	}
	if (!dont_check) {
		const int cap = capacity();
		if (cap > 0 && cap < volume_used + obj->get_volume()) {
			return false;
		}
	}
	volume_used += obj->get_volume();
	obj->set_owner(this);
	ring_insert(contents, nullptr, obj);
	if (get_flag(okay_to_take)) {
		obj->set_flag(okay_to_take);
	}
	return true;
}

void Container_game_object::remove(Game_object* obj) {
	if (!contents) {
		return;
	}
	volume_used -= obj->get_volume();
	obj->set_owner(nullptr);
	obj->chunk = nullptr;
	ring_unlink(contents, obj);
}
