#include "app/pointer_cursor.h"

#include "game/gamewin.h"
#include "imagewin/image_window8.h"

namespace {
Pointer_cursor* the_cursor = nullptr;
int confine_offset_x = 0;
int confine_offset_y = 0;
} // namespace

Pointer_cursor* Pointer_cursor::current() {
	return the_cursor;
}
void Pointer_cursor::set_current(Pointer_cursor* cursor) {
	the_cursor = cursor;
}

void Pointer_cursor::set_confine_offset(int x, int y) {
	confine_offset_x = x;
	confine_offset_y = y;
}

bool Pointer_cursor::offset_applies() const {
	// The offset only builds up while a fullscreen window holds the pointer.
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	return confined && win && win->is_fullscreen();
}

void Pointer_cursor::add_confine_offset(int& x, int& y) const {
	if (offset_applies()) {
		x += confine_offset_x;
		y += confine_offset_y;
	}
}

void Pointer_cursor::remove_confine_offset(int& x, int& y) const {
	if (offset_applies()) {
		x -= confine_offset_x;
		y -= confine_offset_y;
	}
}
