#include "objs/container_game_object.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "shapes/shapeinf/shape_info.h"

Container_game_object::~Container_game_object() {
	if (!contents) {
		return;
	}
	for (Game_object* obj = contents.get();;) {
		obj->set_owner(nullptr);
		obj = obj->get_next();
		if (obj == contents.get()) {
			break;
		}
	}
	// Breaking the ring lets the contents that nothing else holds go.
	contents->prev->next.reset();
	contents.reset();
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
	Game_object_shared hold = obj->shared_from_this();
	if (!contents) {
		contents = hold;
		obj->next = std::move(hold);
		obj->prev = obj;
	} else {
		Game_object* last = contents->prev;
		obj->next = contents;
		obj->prev = last;
		contents->prev = obj;
		last->next = std::move(hold);
	}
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
	const Game_object_shared hold = obj->shared_from_this();
	if (contents.get() == obj) {
		contents = obj->next.get() == obj ? nullptr : obj->next;
	}
	if (obj->next.get() != obj) {
		obj->next->prev = obj->prev;
		obj->prev->next = std::move(obj->next);
	}
	obj->next.reset();
	obj->prev = nullptr;
}
