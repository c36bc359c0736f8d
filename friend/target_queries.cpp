/*
 * Tells whether the pointer means the current target or a spot of its own, by comparing its
 * position with the target's centre and then with the prompt's starting place.
 */
#include "friend/target_queries.h"

#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "app/screen_points.h"
#include "game/gamewin.h"
#include "input/keyboard_target.h"
#include "input/prompted_commands.h"
#include "objs/game_object.h"

#include <cstdlib>

namespace {
constexpr int near_pixels = 6;

Game_object* current_target() {
	// The keyboard's thing comes before the person target here.
	if (Game_object* thing = keyboard_target()) {
		return thing;
	}
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->player_target() : nullptr;
}
} // namespace

bool pointer_on_current_target(Game_object*& on_target) {
	on_target = nullptr;
	const Pointer_cursor* pointer = Pointer_cursor::current();
	const int px = pointer != nullptr ? pointer->get_x() : 0;
	const int py = pointer != nullptr ? pointer->get_y() : 0;
	Game_object* target = current_target();
	if (target != nullptr && target != placing_item.lock().get()) {
		int cx = 0;
		int cy = 0;
		shape_centre_on_screen(target, cx, cy);
		// The limit is inclusive on both axes: an offset of 6 or -6 still hits, 7 misses.
		if (std::abs(px - cx) <= near_pixels && std::abs(py - cy) <= near_pixels) {
			on_target = target;
			return true;
		}
	}
	// One axis is enough: from a start at 100, 100 the pointer has left at 107, 100 but not at
	// 106, 106.
	return std::abs(px - placement_start.x) > near_pixels || std::abs(py - placement_start.y) > near_pixels;
}
