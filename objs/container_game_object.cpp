/*
 * Keeps a container's ring of contents and its used volume in step, and answers weight, flags,
 * searches, opening and leaving the world for what is nested inside. Objects come in through add
 * and go out through remove, which change the ring, the owner link and volume_used together.
 * Searches and deep flags walk the direct contents and call the same method on each, so a nested
 * container handles its own level. Emptying takes the first content out until the ring is empty,
 * and remove_self does that when the contents are to stay behind.
 */
#include "objs/container_game_object.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "objs/studio_edit.h"
#include "objs/world_leave_watch.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"
#include "usecode/ucmachine.h"

#include <iostream>
#include <utility>

namespace {
// Frames are compared by their low five bits, so an object with frame 35 is found when frame 3 is
// sought. A sought frame above 31 matches nothing.
bool matches(const Game_object& obj, int shapenum, int qual, int framenum) {
	return (shapenum == c_any_shapenum || obj.get_shapenum() == shapenum) &&
	       (qual == c_any_qual || obj.get_quality() == qual) &&
	       (framenum == c_any_framenum || (obj.get_framenum() & 31) == framenum);
}

bool is_burning(const Shape_info& info) {
	return info.has_shape_flag(Shape_info::on_fire) && !info.is_spell();
}

void note_item_shape(int shapenum) {
	if (ShortcutBar_gump::self != nullptr) {
		ShortcutBar_gump::self->note_item_shape(shapenum);
	}
}
} // namespace

Container_game_object::~Container_game_object() {
	// Told before the contents go, so that no gump of the container is
	// left to paint them.
	tell_object_leaving(this);
	// The contents that nothing else holds go with it, one by one.
	ring_release(contents, [](Game_object* obj) { obj->set_owner(nullptr); });
}

// A shape with volume 0 is unlimited as well, since add skips the volume test when the capacity is
// 0.
int Container_game_object::capacity() const {
	return get_info().has_shape_flag(Shape_info::extradimensional_storage) ? 0 : get_volume();
}

void Container_game_object::warn_if_iterating() const {
	if (iterating != 0) {
		std::cerr << "Danger! Danger! Object list modified while being iterated." << std::endl;
	}
}

bool Container_game_object::refuses_shape(int shapenum, bool test_lock) const {
	const Shape_info& info = get_info();
	return shapenum == get_shapenum() || (test_lock && info.has_shape_flag(Shape_info::locked)) ||
	       !info.can_contain(shapenum) || is_burning(ShapeID(shapenum, 0).get_info());
}

// The main actor, shapes the container may not hold and its own ancestors are refused even with
// dont_check. That flag waives the tests for the container's own shape, the lock, burning and
// volume; map editing and the hack mover waive just burning and volume.
bool Container_game_object::add(Game_object* obj, bool dont_check, bool combine, bool) {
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
	const bool free_moves = cheat.map_edit_mode || cheat.hack_mover;
	if (!dont_check && !free_moves && is_burning(obj->get_info())) {
		return false;
	}
	// Nothing may hold its own holder.
	for (const Game_object* up = this; up; up = up->get_owner()) {
		if (up == obj) {
			return false;
		}
	}
	if (combine) {
		const int quantity = obj->get_quantity();
		const int qual = is_quality_class(obj->get_info().get_shape_class()) ? obj->get_quality() : c_any_qual;
		const int shapenum = obj->get_shapenum();
		// With dont_create set this fills stacks already there. If 30 are offered and 20 fit, the
		// rest is 10 and the object shrinks by 20 below; should the volume test then refuse it, it
		// keeps that smaller quantity.
		const int rest = add_amount(quantity, shapenum, qual, obj->get_framenum(), true, false);
		if (rest == 0) {
			obj->remove_self();
			note_item_shape(shapenum);
			return true;
		}
		if (rest < quantity) {
			obj->change_quantity(rest - quantity);
		}
	}
	if (!dont_check && !free_moves) {
		const int cap = capacity();
		// Room of 40 with 35 used takes a volume of 5 but not 6.
		if (cap > 0 && cap < volume_used + obj->get_volume()) {
			return false;
		}
	}
	warn_if_iterating();
	// remove subtracts the volume the object has at that time, so a shape change in between has to
	// be entered in volume_used, as reshape_content does.
	volume_used += obj->get_volume();
	obj->set_owner(this);
	ring_insert(contents, nullptr, obj);
	if (get_flag(okay_to_take)) {
		obj->set_flag(okay_to_take);
	}
	note_item_shape(obj->get_shapenum());
	return true;
}

void Container_game_object::remove(Game_object* obj) {
	// What is not a direct content is left alone: unlinking it would cut
	// another list.
	if (!contents || obj->get_owner() != this) {
		return;
	}
	warn_if_iterating();
	volume_used -= obj->get_volume();
	// walk_contents skips objects whose owner is no longer this container, so one taken out during
	// a walk is not visited later.
	obj->set_owner(nullptr);
	obj->chunk = nullptr;
	// Unlinking may drop the last hold on the object: its shape is read first.
	const int shapenum = obj->get_shapenum();
	ring_unlink(contents, obj);
	note_item_shape(shapenum);
}

int Container_game_object::reshape_content(Game_object* obj, int shapenum) {
	const int old_volume = obj->get_volume();
	obj->set_shape(shapenum);
	const int change = obj->get_volume() - old_volume;
	volume_used += change;
	return change;
}

bool Container_game_object::accept_dropped(Game_object* dropped) {
	return get_owner() != nullptr && add(dropped, false, true);
}

int Container_game_object::get_weight() const {
	int weight = Game_object::get_weight();
	if (get_info().has_shape_flag(Shape_info::extradimensional_storage)) {
		return weight;
	}
	walk_contents([&](Game_object* obj) { weight += obj->get_weight(); });
	return weight;
}

void Container_game_object::set_flag_deep(int flag) {
	set_flag(flag);
	walk_contents([flag](Game_object* obj) { obj->set_flag_deep(flag); });
}

int Container_game_object::count_contents(int shapenum, int qual, int framenum) {
	if (refuses_shape(shapenum, false)) {
		return 0;
	}
	int total = 0;
	walk_contents([&](Game_object* obj) {
		if (matches(*obj, shapenum, qual, framenum)) {
			total += obj->get_quantity();
		}
		total += obj->count_contents(shapenum, qual, framenum);
	});
	return total;
}

// Unlike the other two searches this one does not ask refuses_shape. Matches are appended to what
// vec already holds, a container before its contents, and the answer counts just those added by
// this call.
int Container_game_object::collect_contents(Game_object_vector& vec, int shapenum, int qual, int framenum) {
	const size_t before = vec.size();
	walk_contents([&](Game_object* obj) {
		if (matches(*obj, shapenum, qual, framenum)) {
			vec.push_back(obj);
		}
		obj->collect_contents(vec, shapenum, qual, framenum);
	});
	return static_cast<int>(vec.size() - before);
}

Game_object* Container_game_object::find_content(int shapenum, int qual, int framenum) {
	if (refuses_shape(shapenum, false)) {
		return nullptr;
	}
	Game_object* found = nullptr;
	walk_contents([&](Game_object* obj) {
		if (obj->get_shapenum() == shapenum && matches(*obj, shapenum, qual, framenum)) {
			found = obj;
		} else {
			found = obj->find_content(shapenum, qual, framenum);
		}
		return found != nullptr;
	});
	return found;
}

// Event 2 first tries the base class's own edit_in_studio, named in full so that the override is
// not taken. Then come the container's editor and its gump; usecode runs only when these decline.
void Container_game_object::activate(int event) {
	constexpr int event_field = 2;
	if (event == event_field && Game_object::edit_in_studio()) {
		return;
	}
	if (edit_in_studio() || open_gump()) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr) {
		usecode->run_function(get_usecode_id(), this, event);
	}
}

bool Container_game_object::edit_in_studio() {
	if (!studio_edit_begins()) {
		return false;
	}
	const Tile_pos t = get_tile_pos();
	studio_record_sent(editor_send_container(editor_client_state, this, t.x, t.y, t.z, get_shapenum(),
	                                         get_framenum(), get_quality(), get_name(), hit_points,
	                                         get_flag(invisible), get_flag(okay_to_take)),
	                   this);
	return true;
}

void Container_game_object::apply_studio_update(const unsigned char* data, int length) {
	Editor_container_fields rec;
	const bool decoded = decode_container_record(data, length, rec);
	const Game_object_shared obj = studio_update_target(decoded, rec.handle);
	if (!obj) {
		return;
	}
	// For an object inside another one the record's tile is neither tested nor applied. The tests
	// come before the first change, so a record they refuse leaves the object as it was.
	const bool placed = obj->get_owner() == nullptr;
	if (!studio_shape_fits("Container", rec.shape, rec.frame) ||
	    (placed && !studio_tile_fits("Container", rec.tx, rec.ty, rec.lift))) {
		return;
	}
	for (const auto& [flag, on] : {std::pair{invisible, rec.invisible}, std::pair{okay_to_take, rec.okay_to_take}}) {
		if (on) {
			obj->set_flag(flag);
		} else {
			obj->clear_flag(flag);
		}
	}
	studio_reshape(*obj, rec.shape, rec.frame, rec.quality);
	obj->set_durability(rec.hit_points);
	const Tile_pos t = obj->get_tile_pos();
	if (placed && (t.x != rec.tx || t.y != rec.ty || t.z != rec.lift)) {
		obj->move(rec.tx, rec.ty, rec.lift, -1);
	}
	std::cout << "Object updated" << std::endl;
}

void Container_game_object::remove_self(Game_object_shared* keep) {
	Container_game_object* owner = get_owner();
	if (owner != nullptr && keep != nullptr) {
		Ireg_game_object::remove_self(keep);
		return;
	}
	if (owner != nullptr) {
		// Held while its contents move into the former owner.
		Game_object_shared held;
		// Unlinked first but held, so the owner's ring no longer has the container when its
		// contents arrive. The second remove_self, without a keep pointer, then finishes the
		// removal.
		Ireg_game_object::remove_self(&held);
		drop_contents(owner);
		Ireg_game_object::remove_self();
		return;
	}
	if (keep == nullptr) {
		// Emptied while still in place, because drop_contents reads this container's chunk and
		// tile.
		drop_contents(nullptr);
	}
	Ireg_game_object::remove_self(keep);
}

bool Container_game_object::drop_contents(Container_game_object* target) {
	bool all_placed = true;
	// Lays the object down at the place of an object in the world; destroys
	// it when that object is in no chunk.
	const auto put_down_at = [&](Game_object* obj, const Game_object* place) {
		if (place->get_chunk() == nullptr) {
			obj->remove_self();
			all_placed = false;
			return;
		}
		const Tile_pos t = place->get_tile_pos();
		obj->move(t.x, t.y, t.z, place->map_number());
	};
	// The loop ends because remove takes out the first content each time, which depends on its
	// owner being this container; obj holds it meanwhile, as remove may drop the last other hold.
	while (contents) {
		const Game_object_shared obj = contents;
		remove(obj.get());
		if (target == nullptr) {
			put_down_at(obj.get(), this);
		} else if (!target->add(obj.get(), true, false)) {
			put_down_at(obj.get(), target->get_top_owner());
		}
	}
	return all_placed;
}

void Container_game_object::remove_all_contents() {
	while (contents) {
		const Game_object_shared obj = contents;
		remove(obj.get());
		// Emptied first, so that remove_self finds nothing left to drop.
		obj->remove_all_contents();
		obj->remove_self();
	}
}
