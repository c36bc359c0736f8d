/*
 * Keeps the slot table, its count and the jawbone's frame in step with the contents: the container
 * changes its list first, then the table is rebuilt from it.
 */
#include "objs/jawbone_object.h"

#include "gumps/shortcut_bar_gump.h"

bool Jawbone_object::add(Game_object* obj, bool dont_check, bool combine, bool noset) {
	if (!Container_game_object::add(obj, dont_check, combine, noset)) {
		return false;
	}
	teeth_changed();
	return true;
}

void Jawbone_object::remove(Game_object* obj) {
	Container_game_object::remove(obj);
	teeth_changed();
}

void Jawbone_object::teeth_changed() {
	update_teeth();
	change_frame(tooth_count);
	if (ShortcutBar_gump::self != nullptr) {
		ShortcutBar_gump::self->needs_rebuild = true;
	}
}

void Jawbone_object::update_teeth() {
	// Emptied first, so that no slot still points to a tooth that was removed.
	teeth.fill(nullptr);
	if (Game_object* const first = get_first_content()) {
		Game_object* obj = first;
		do {
			const int frame = obj->get_framenum();
			if (frame >= 0 && frame < num_teeth) {
				teeth[static_cast<size_t>(frame)] = obj;
			}
			obj = obj->get_next();
		} while (obj != nullptr && obj != first);
	}
	// Counts slots, not contents: two teeth of frame 4 count once.
	tooth_count = 0;
	for (const Game_object* tooth : teeth) {
		tooth_count += tooth != nullptr ? 1 : 0;
	}
}
