/*
 * Places, paints and hit-tests a window of the game screen, and lets its container remember where
 * it was. The position is the frame's origin, not its corner, so rectangles and centring correct
 * for the frame's left and upper extents. Construction reads the container's remembered place and
 * destruction writes it back, both as the frame's centre in window coordinates when there is an
 * image window. Moves mark the old and the new rectangle dirty, while mouse tests ask the widgets
 * in the order they were added.
 */
#include "gumps/gump.h"

#include "game/gamewin.h"
#include "gumps/gump_button.h"
#include "gumps/gump_handler.h"
#include "gumps/gump_widget.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "shapes/shape_frame.h"

namespace {
Image_window8* game_image_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_win() : nullptr;
}

void add_dirty(const Gump::Rect& r) {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

// An empty rectangle adds nothing; otherwise one at (0, 0) would stretch the result to the corner
// of the screen. Uniting {10, 10, 20, 20} with {25, 5, 10, 10} gives {10, 5, 25, 25}.
Gump::Rect gump_unite(const Gump::Rect& a, const Gump::Rect& b) {
	if (a.w <= 0 || a.h <= 0) {
		return b;
	}
	if (b.w <= 0 || b.h <= 0) {
		return a;
	}
	const int x0 = std::min(a.x, b.x);
	const int y0 = std::min(a.y, b.y);
	const int x1 = std::max(a.x + a.w, b.x + b.w);
	const int y1 = std::max(a.y + a.h, b.y + b.h);
	return {x0, y0, x1 - x0, y1 - y0};
}
} // namespace

Gump::Gump(Game_object* container, int px, int py, int shapenum, int shape_file)
    : Gump_Base(shapenum, 0, shape_file), container(container), x(px), y(py) {
	const Container_game_object* box = container ? container->to_container_const() : nullptr;
	if (!box || !box->has_gump_pos()) {
		return;
	}
	// Without an image window no conversion is possible, and the stored numbers are taken as the
	// position itself, just as the destructor stores them in that case.
	Image_window8* win = game_image_window();
	if (!win) {
		x = box->get_gump_x();
		y = box->get_gump_y();
		return;
	}
	int gx = 0;
	int gy = 0;
	win->screen_to_game(box->get_gump_x(), box->get_gump_y(), false, gx, gy);
	// The remembered point is the centre of the frame. For a frame 101 wide with xleft 100, a
	// centre at 200 gives x = 200 - 50 + 100 = 250, and the destructor turns 250 back into 200.
	// The two formulas must stay inverse, or a gump would drift each time it is reopened.
	if (const Shape_frame* frame = lookup_frame().frame) {
		x = gx - frame->get_width() / 2 + frame->get_xleft();
		y = gy - frame->get_height() / 2 + frame->get_yabove();
	} else {
		x = gx;
		y = gy;
	}
}

// During construction the virtual get_shape_rect is still Gump's own. A derived dialog without a
// frame, which supplies its own box, therefore has to call recenter again once that box is set.
Gump::Gump(Game_object* container, int shapenum, int shape_file)
    : Gump_Base(shapenum, shapenum == -1 ? -1 : 0, shape_file), container(container) {
	recenter();
}

// The remembered place of the container is not consulted, and from must not be null. Widgets whose
// clone returns null are left out. Render layers are not shared: the copy starts with empty slots.
Gump::Gump(Game_object* container, int px, int py, const Gump* from)
    : Gump_Base(from->get_shapenum(), from->get_framenum(), from->get_shapefile()), container(container), x(px),
      y(py), object_area(from->object_area) {
	for (const auto& widget : from->elems) {
		if (Gump_widget* copy = widget->clone(this)) {
			elems.emplace_back(copy);
		}
	}
}

Gump::~Gump() {
	free_layer_textures();
	elems.clear();
	// After forget_container the pointer is null and no place is written, so a container that goes
	// away first must have been forgotten by then.
	Container_game_object* box = container ? container->to_container() : nullptr;
	if (!box) {
		return;
	}
	int cx = x;
	int cy = y;
	if (const Shape_frame* frame = lookup_frame().frame) {
		cx = x - frame->get_xleft() + frame->get_width() / 2;
		cy = y - frame->get_yabove() + frame->get_height() / 2;
	}
	if (Image_window8* win = game_image_window()) {
		int wx = 0;
		int wy = 0;
		win->game_to_screen(cx, cy, false, wx, wy);
		box->set_gump_pos(wx, wy);
	} else {
		box->set_gump_pos(x, y);
	}
}

void Gump::set_pos(int new_x, int new_y) {
	if (new_x == x && new_y == y) {
		return;
	}
	// The old rectangle has to be marked before the move, since get_shape_rect works from the
	// current position.
	add_dirty(get_shape_rect());
	place(new_x, new_y);
	add_dirty(get_shape_rect());
}

void Gump::recenter() {
	Game_window* gwin = Game_window::get_instance();
	const int area_w = gwin ? gwin->get_game_width() : 0;
	const int area_h = gwin ? gwin->get_game_height() : 0;
	add_dirty(get_shape_rect());
	if (const Shape_frame* frame = lookup_frame().frame) {
		x = (area_w - frame->get_width()) / 2 + frame->get_xleft();
		y = (area_h - frame->get_height()) / 2 + frame->get_yabove();
	} else if (const Rect box = get_shape_rect(); box.w > 0 && box.h > 0) {
		// A shapeless dialog with a box of its own: the box is centred.
		x += (area_w - box.w) / 2 - box.x;
		// The box need not start at the origin, so the origin is shifted by the distance the box
		// has to travel. In an area 200 high, a box at y 20 and 100 high moves by 50 - 20 = 30.
		y += (area_h - box.h) / 2 - box.y;
	} else {
		x = area_w / 2;
		y = area_h / 2;
	}
	add_dirty(get_shape_rect());
}

bool Gump::is_off_screen(bool partly) const {
	Image_window8* win = game_image_window();
	const Image_buffer8* buffer = win ? win->get_ibuf() : nullptr;
	if (!buffer) {
		return false;
	}
	const Rect r = get_shape_rect();
	// Game coordinates may start inside the buffer, so its offset is added before comparing with
	// its size. A right edge equal to the width still counts as inside for partly, while a left
	// edge equal to the width is wholly outside.
	const int left = r.x + buffer->get_offset_x();
	const int top = r.y + buffer->get_offset_y();
	const int right = left + r.w;
	const int bottom = top + r.h;
	const int bw = buffer->get_width();
	const int bh = buffer->get_height();
	if (partly) {
		return left < 0 || top < 0 || right > bw || bottom > bh;
	}
	return left >= bw || top >= bh || right <= 0 || bottom <= 0;
}

Gump::Rect Gump::get_shape_rect() const {
	const Shape_frame* frame = lookup_frame().frame;
	if (!frame) {
		return {};
	}
	return {x - frame->get_xleft(), y - frame->get_yabove(), frame->get_width(), frame->get_height()};
}

Gump::Rect Gump::get_rect() const {
	Rect r = get_shape_rect();
	const Container_game_object* box = container ? container->to_container_const() : nullptr;
	if (Game_object* const first = box ? box->get_first_content() : nullptr) {
		const Game_object* obj = first;
		// The contents may form a ring, so the walk ends on returning to the first object as well
		// as on null. Objects that stick out of the frame enlarge the result.
		do {
			r = gump_unite(r, get_object_rect(obj));
			obj = obj->get_next();
		} while (obj != nullptr && obj != first);
	}
	return r;
}

bool Gump::has_point(int sx, int sy) const {
	// The frame is tested relative to its origin; the widgets are asked as well because they may
	// lie beyond its pixels.
	if (const Shape_frame* frame = lookup_frame().frame; frame && frame->contains_point(sx - x, sy - y)) {
		return true;
	}
	for (const auto& widget : elems) {
		if (widget->on_widget(sx, sy)) {
			return true;
		}
	}
	return false;
}

Gump_button* Gump::on_button(int sx, int sy) {
	// The first widget that answers ends the search, even if as_button then gives null.
	for (const auto& widget : elems) {
		if (Gump_widget* found = widget->on_button(sx, sy, 0)) {
			return found->as_button();
		}
	}
	return nullptr;
}

Gump_widget* Gump::widget_mouse_down(int sx, int sy, int button) {
	for (const auto& widget : elems) {
		if (widget->mouse_down(sx, sy, button)) {
			return widget.get();
		}
	}
	return nullptr;
}

void Gump::close() {
	if (Game_window* gwin = Game_window::get_instance()) {
		if (Gump_handler* gumps = gwin->get_gump_handler()) {
			gumps->close_gump(this);
		}
	}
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

void Gump::paint_elems() {
	for (const auto& widget : elems) {
		widget->paint();
	}
}

void Gump::paint() {
	if (lookup_frame().frame) {
		draw_at(x, y);
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
	// The contents are painted last, so they appear over the frame and the widgets.
	paint_elems();
	paint_objects();
}

void Gump::free_layer_textures() {
	Image_window8* win = game_image_window();
	for (Layer_slot& slot : layers) {
		if (slot.layer >= 0 && win) {
			win->remove_layer(slot.layer);
		}
		// The slot is emptied even without an image window, so a second call finds nothing to
		// remove.
		slot = Layer_slot{};
	}
}

Gump_widget* Gump::add_elem(std::unique_ptr<Gump_widget> widget) {
	// The raw pointer is taken first because the move leaves widget empty. A null widget is not
	// stored, so the loops over elems need no null check.
	Gump_widget* added = widget.get();
	if (added) {
		elems.push_back(std::move(widget));
	}
	return added;
}
