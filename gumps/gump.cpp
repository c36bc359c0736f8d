#include "gumps/gump.h"

#include "objs/game_object.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "shapes/shape_frame.h"

Gump::Gump(Game_object* container, int shapenum, int shape_file)
    : ShapeID(shapenum, shapenum == -1 ? -1 : 0, shape_file), container(container) {
	Game_window* gwin = Game_window::get_instance();
	const int area_w = gwin ? gwin->get_game_width() : 0;
	const int area_h = gwin ? gwin->get_game_height() : 0;
	if (const Shape_frame* frame = lookup_frame().frame) {
		x = (area_w - frame->get_width()) / 2 + frame->get_xleft();
		y = (area_h - frame->get_height()) / 2 + frame->get_yabove();
	} else {
		x = area_w / 2;
		y = area_h / 2;
	}
}

Gump::~Gump() {
	free_layer_textures();
}

void Gump::set_pos(int new_x, int new_y) {
	if (new_x == x && new_y == y) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	const auto dirty = [gwin](const Rect& r) {
		if (gwin) {
			gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
		}
	};
	dirty(get_shape_rect());
	place(new_x, new_y);
	dirty(get_shape_rect());
}

Gump::Rect Gump::get_shape_rect() const {
	const Shape_frame* frame = lookup_frame().frame;
	if (!frame) {
		return {};
	}
	return {x - frame->get_xleft(), y - frame->get_yabove(), frame->get_width(), frame->get_height()};
}

void Gump::object_screen_pos(const Game_object* obj, int& sx, int& sy) const {
	sx = get_x() + obj->get_tx();
	sy = get_y() + obj->get_ty();
}

Gump::Rect Gump::get_object_rect(const Game_object* obj) const {
	const Shape_frame* frame = obj != nullptr ? obj->lookup_frame().frame : nullptr;
	if (!frame) {
		return {};
	}
	int sx = 0;
	int sy = 0;
	object_screen_pos(obj, sx, sy);
	return {sx - frame->get_xleft(), sy - frame->get_yabove(), frame->get_width(), frame->get_height()};
}

void Gump::paint() {
	draw_at(x, y);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

void Gump::free_layer_textures() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	for (Layer_slot& slot : layers) {
		if (slot.layer >= 0 && win) {
			win->remove_layer(slot.layer);
		}
		slot = Layer_slot{};
	}
}
