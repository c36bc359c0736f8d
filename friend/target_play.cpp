#include "friend/target_play.h"

#include "app/pointer_cursor.h"
#include "app/screen_points.h"
#include "actors/actor.h"
#include "game/gamewin.h"
#include "input/keyboard_target.h"

Game_object* current_target() {
	const Game_window* gwin = Game_window::get_instance();
	if (Game_object* person = gwin != nullptr ? gwin->player_target() : nullptr) {
		return person;
	}
	return keyboard_target();
}

bool move_pointer_to_target() {
	Game_object* target = current_target();
	if (target == nullptr) {
		return false;
	}
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		int x = 0;
		int y = 0;
		shape_centre_on_screen(target, x, y);
		pointer->move(x, y);
	}
	return true;
}
