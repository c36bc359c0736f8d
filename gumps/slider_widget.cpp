/*
 * Keeps a number and the position of a diamond on a track in agreement. Arrows, wheel and keys go
 * through move_by to set_slider_value, which works out the position from the value; clicks and
 * drags go the other way through value_from_position. Both routes end in the callback. Positions
 * are in the widget's own coordinates, so the mouse handlers convert the pointer first, and run
 * has to be called repeatedly for a held arrow to repeat.
 */
#include "gumps/slider_widget.h"

#include "app/input_state.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "shapes/shape_frame.h"

#include <SDL3/SDL_keycode.h>
#include <algorithm>
#include <cmath>

namespace {
// Distances from a frame's origin to its edges; the 1 in width and height is the origin's own
// pixel. A missing frame is given -1 to the right and below, so that both sizes come out as 0.
struct Extent {
	int xleft = 0;
	int xright = 0;
	int yabove = 0;
	int ybelow = 0;
	int width() const { return xleft + xright + 1; }
	int height() const { return yabove + ybelow + 1; }
};

Extent extent_of(const ShapeID& id) {
	const Shape_frame* f = id.lookup_frame().frame;
	if (!f) {
		return {0, -1, 0, -1};
	}
	return {f->get_xleft(), f->get_xright(), f->get_yabove(), f->get_ybelow()};
}

// Pins a 64-bit result to the nearest 32-bit limit instead of letting it wrap.
int32_t clamp32(int64_t v) {
	return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

SliderWidget_button::SliderWidget_button(Slider_widget* slider, const ShapeID& shape, int px, int py, bool is_left)
    : Gump_button(slider, shape.get_shapenum(), px, py, shape.get_shapefile()), slider(slider), is_left(is_left) {}

// Also called by Slider_widget::run, with button 1, to repeat a held arrow.
bool SliderWidget_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (is_left) {
		slider->step_left();
	} else {
		slider->step_right();
	}
	return true;
}

// The parent becomes the callback if it implements ICallback, otherwise there is none until
// set_callback. The last statement already reports the start value, so the parent is called before
// it owns the finished widget.
Slider_widget::Slider_widget(Gump_Base* parent, int px, int py, const ShapeID& left, const ShapeID& right,
                             const ShapeID& diamond, int min_value, int max_value, int step, int value, int track_width,
                             bool logarithmic)
    : Gump_widget(parent, -1, px, py, -1, shape_file_gumps), callback(dynamic_cast<ICallback*>(parent)),
      logarithmic(logarithmic), min_value(min_value), max_value(std::max(min_value, max_value)),
      step(std::max(1, step)), diamond(diamond) {
	const ShapeID left_id(left.get_shapenum(), 0, left.get_shapefile());
	const ShapeID right_id(right.get_shapenum(), 0, right.get_shapefile());
	const Extent l = extent_of(left_id);
	const Extent r = extent_of(right_id);
	const Extent d = extent_of(diamond);
	left_x = l.xleft;
	arrow_y = l.yabove + l.ybelow;
	// diamond_x is the place of the frame's origin, hence the added xleft. With a left arrow 8
	// wide, a track of 64 and a diamond 6 wide with xleft 5, the diamond runs from 8 + 5 = 13 over
	// a travel of 58 to 71.
	diamond_x_min = l.width() + d.xleft;
	travel = std::max(0, track_width - d.width());
	diamond_x_max = diamond_x_min + travel;
	right_x = l.width() + track_width + r.xleft;
	diamond_y = l.yabove + 2 * l.ybelow - d.ybelow - ((l.yabove + l.ybelow) - (d.yabove + d.ybelow)) / 2;
	left_arrow = std::make_unique<SelfManaged<SliderWidget_button>>(this, left_id, left_x, arrow_y, true);
	right_arrow = std::make_unique<SelfManaged<SliderWidget_button>>(this, right_id, right_x, arrow_y, false);
	// The members hold the corrected limits, the parameters of the same names the caller's.
	// std::clamp needs a minimum no greater than the maximum, so the members must be used.
	set_slider_value(std::clamp(value, this->min_value, this->max_value), true);
}

Slider_widget::~Slider_widget() = default;

void Slider_widget::add_dirty() const {
	if (Game_window* gwin = Game_window::get_instance()) {
		const Rect r = get_rect();
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

// The logarithmic scale gives small offsets more of the track: with n = 99, offset 9 lands at
// about 0.5 * 100 - 1 = 49, half way along.
int Slider_widget::offset_to_position(int t, int n) const {
	if (!logarithmic || n <= 0) {
		return t;
	}
	return static_cast<int>(std::log(double(t) + 1) / std::log(double(n) + 1) * (double(n) + 1) - 1.0);
}

// The inverse of offset_to_position, apart from truncation: with n = 99, position 49 gives about
// 100^0.5 - 1 = 9.
int Slider_widget::position_to_offset(int p, int n) const {
	if (!logarithmic || n <= 0) {
		return p;
	}
	return static_cast<int>(std::pow(double(n) + 1, (double(p) + 1) / (double(n) + 1)) - 1.0);
}

// Stores v as it comes; the constructor and move_by clamp it beforehand. Without move_diamond only
// the value changes and is reported.
void Slider_widget::set_slider_value(int v, bool move_diamond) {
	value = v;
	if (move_diamond) {
		// Equal limits would make the scale below divide by zero, so the diamond goes to its left
		// stop.
		if (max_value == min_value) {
			value = 0;
			diamond_x = diamond_x_min;
		} else {
			// Multiplying before dividing keeps the fraction of the range. For 0 to 200, a travel
			// of 58 and v = 50 this is 2900 / 200 = 14 pixels from the left stop.
			const int64_t t = (int64_t(v) - min_value) * travel / (int64_t(max_value) - min_value);
			diamond_x = clamp32(int64_t(diamond_x_min) + offset_to_position(clamp32(t), travel));
		}
	}
	if (callback) {
		callback->slider_value_changed(this, value);
	}
}

void Slider_widget::value_from_position(int x) {
	if (travel <= 0) {
		// The diamond has no room to move: it always stands for the minimum.
		value = min_value;
	} else {
		const int p = x - diamond_x_min;
		const int64_t t = position_to_offset(p, travel);
		const int64_t q = (int64_t(max_value) - min_value) * t / travel;
		// Rounds down to whole steps counted from the minimum. For 0 to 100 in steps of 10, offset
		// 30 of 58 gives 3000 / 58 = 51, and 51 - 1 = 50.
		value = clamp32(int64_t(min_value) + q - q % step);
	}
	if (callback) {
		callback->slider_value_changed(this, value);
	}
}

// Clamps but does not round to the step: from 95, a step of 10 towards a maximum of 100 stops at
// 100.
void Slider_widget::move_by(int64_t delta) {
	const int64_t v = std::clamp<int64_t>(int64_t(value) + delta, min_value, max_value);
	set_slider_value(static_cast<int>(v), true);
	add_dirty();
}

bool Slider_widget::mouse_wheel_up(int, int) {
	const bool alt = (input_state().modifiers & SDL_KMOD_ALT) != 0;
	// Wheel up lowers the value and wheel down raises it; Alt makes it ten steps.
	move_by(alt ? -10 * int64_t(step) : -int64_t(step));
	return true;
}

bool Slider_widget::mouse_wheel_down(int, int) {
	const bool alt = (input_state().modifiers & SDL_KMOD_ALT) != 0;
	move_by(alt ? 10 * int64_t(step) : int64_t(step));
	return true;
}

bool Slider_widget::key_down(int key, int) {
	switch (key) {
	case SDLK_RIGHT:
		move_by(step);
		break;
	case SDLK_LEFT:
		move_by(-int64_t(step));
		break;
	case SDLK_PAGEUP:
		move_by(-10 * int64_t(step));
		break;
	case SDLK_PAGEDOWN:
		move_by(10 * int64_t(step));
		break;
	default:
		break;
	}
	return true;
}

// Looks at the pushed state alone, while the mouse handlers and get_held_button count a held arrow
// too.
SliderWidget_button* Slider_widget::held_arrow() const {
	if (left_arrow->get_pushed() != 0) {
		return left_arrow.get();
	}
	if (right_arrow->get_pushed() != 0) {
		return right_arrow.get();
	}
	return nullptr;
}

bool Slider_widget::run() {
	SliderWidget_button* held = held_arrow();
	if (!held) {
		// Zero marks that no repeat is under way, so the next push starts with the long delay
		// again.
		repeat_time = 0;
		return false;
	}
	const uint64_t now = Ticks::now_ms();
	if (repeat_time == 0) {
		repeat_time = now + 500;
		return false;
	}
	if (now >= repeat_time) {
		// Counts on from the due time, not from now, so late calls are made up. Due at 1500 and
		// called at 1620, the arrow steps once and is due again at 1550, so the next call steps
		// too.
		repeat_time += 50;
		held->activate(1);
		return true;
	}
	return false;
}

Gump_widget* Slider_widget::get_held_button() {
	for (SliderWidget_button* arrow : {left_arrow.get(), right_arrow.get()}) {
		if (arrow->is_self_managed() && (arrow->get_pushed() != 0 || arrow->get_held() != 0)) {
			return arrow;
		}
	}
	return is_dragging() ? this : nullptr;
}

bool Slider_widget::mouse_down(int sx, int sy, int button) {
	if (button != 1) {
		return false;
	}
	// An arrow that is already pushed or held gets the event alone, so the diamond can't react to
	// it as well.
	for (SliderWidget_button* arrow : {left_arrow.get(), right_arrow.get()}) {
		if (arrow->get_pushed() != 0 || arrow->get_held() != 0) {
			return arrow->mouse_down(sx, sy, 1);
		}
	}
	if (left_arrow->mouse_down(sx, sy, 1) || right_arrow->mouse_down(sx, sy, 1)) {
		return true;
	}
	int lx = sx;
	int ly = sy;
	screen_to_local(lx, ly);
	const Shape_frame* d = diamond.lookup_frame().frame;
	if (d && d->contains_point(lx - diamond_x, ly - diamond_y)) {
		// drag_x is the last pointer position in screen pixels, and setting it is what starts the
		// drag.
		drag_x = sx;
		return true;
	}
	const int dh = d ? d->get_height() : 0;
	// A press on the bare track moves the diamond there but starts no drag, since drag_x stays
	// unset.
	if (ly >= diamond_y && ly <= diamond_y + dh && lx >= diamond_x_min && lx <= diamond_x_max) {
		diamond_x = lx;
		value_from_position(lx);
		add_dirty();
		return true;
	}
	return false;
}

bool Slider_widget::mouse_drag(int sx, int sy) {
	for (SliderWidget_button* arrow : {left_arrow.get(), right_arrow.get()}) {
		if (arrow->get_pushed() != 0 || arrow->get_held() != 0) {
			return arrow->mouse_drag(sx, sy);
		}
	}
	if (!is_dragging()) {
		const bool left = left_arrow->mouse_drag(sx, sy);
		const bool right = right_arrow->mouse_drag(sx, sy);
		(void)left;
		return right;
	}
	int lx = sx;
	int ly = sy;
	screen_to_local(lx, ly);
	// A pointer beyond the ends counts as being at the end: with right_x 72, a pointer at local 80
	// and screen 180 is taken as 172. The diamond therefore follows again as soon as the pointer
	// comes back over the track.
	int mx = sx;
	if (lx > right_x) {
		mx = sx - (lx - right_x);
	} else if (lx < diamond_x_min) {
		mx = sx + (diamond_x_min - lx);
	}
	diamond_x = clamp32(int64_t(diamond_x) + mx - drag_x);
	drag_x = mx;
	diamond_x = std::clamp(diamond_x, diamond_x_min, diamond_x_max);
	value_from_position(diamond_x);
	add_dirty();
	return true;
}

bool Slider_widget::mouse_up(int sx, int sy, int button) {
	for (SliderWidget_button* arrow : {left_arrow.get(), right_arrow.get()}) {
		if (arrow->get_pushed() != 0 || arrow->get_held() != 0) {
			return arrow->mouse_up(sx, sy, button);
		}
	}
	if (button == 1 && is_dragging()) {
		drag_x = not_dragging;
		// During the drag the diamond followed the pointer between steps; now it settles where its
		// value belongs. Offset 30 of 58 that gave 50 out of 100 goes back to 29.
		set_slider_value(value, true);
		add_dirty();
		return true;
	}
	const bool left = left_arrow->mouse_up(sx, sy, button);
	const bool right = right_arrow->mouse_up(sx, sy, button);
	(void)left;
	return right;
}

void Slider_widget::paint() {
	int sx = diamond_x;
	int sy = diamond_y;
	local_to_screen(sx, sy);
	diamond.draw_at(sx, sy);
	left_arrow->paint();
	right_arrow->paint();
}

// The union of both arrows and the diamond, in screen coordinates. As the arrows sit at the two
// ends it spans the track between them, so add_dirty covers the diamond's old place even when
// called after the move.
Gump_widget::Rect Slider_widget::get_rect() const {
	Rect r = left_arrow->get_rect();
	const auto unite = [&r](const Rect& o) {
		// An empty rectangle is left out, as its corner would otherwise stretch the union.
		if (o.w <= 0 || o.h <= 0) {
			return;
		}
		if (r.w <= 0 || r.h <= 0) {
			r = o;
			return;
		}
		const int x0 = std::min(r.x, o.x);
		const int y0 = std::min(r.y, o.y);
		const int x1 = std::max(r.x + r.w, o.x + o.w);
		const int y1 = std::max(r.y + r.h, o.y + o.h);
		r = {x0, y0, x1 - x0, y1 - y0};
	};
	unite(right_arrow->get_rect());
	int sx = diamond_x;
	int sy = diamond_y;
	local_to_screen(sx, sy);
	if (const Shape_frame* d = diamond.lookup_frame().frame) {
		unite({sx - d->get_xleft(), sy - d->get_yabove(), d->get_width(), d->get_height()});
	} else {
		unite({sx, sy, 8, 8});
	}
	return r;
}
