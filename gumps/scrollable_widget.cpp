/*
 * Builds and runs a vertically scrolling column of widgets. The constructor lays out the arrows
 * and the bar; run then arranges the children, sets the scroll range and shows or hides the
 * column. Arrows, wheel, bar clicks and thumb drags all end in scroll_to, which moves the pane to
 * minus the offset, and the thumb's position is computed back from the pane. Except during a thumb
 * drag, mouse events are offered to the arrows and the pane before the widget acts on them itself.
 * Sort layer -3 marks the column as hidden.
 */
#include "gumps/scrollable_widget.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"

#include <algorithm>

namespace {
struct Extent {
	int xleft = 0;
	int yabove = 0;
	int width = 0;
	int height = 0;
};

// A missing frame counts as an empty one at its place.
Extent extent_of(const ShapeID& id) {
	const Shape_frame* f = id.lookup_frame().frame;
	if (!f) {
		return {};
	}
	return {f->get_xleft(), f->get_yabove(), f->get_width(), f->get_height()};
}

// The widget with its frame's top-left corner at (x, y).
void place_frame(Gump_widget& w, int x, int y) {
	// Positions refer to the frame's origin, not its corner: with xleft 7 and yabove 9, a corner
	// at (100, 0) needs the position (107, 9).
	const Extent e = extent_of(w);
	w.set_pos(x + e.xleft, y + e.yabove);
}

void all_dirty() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// Remembers the buffer's clip and puts it back on destruction, so paint can narrow it repeatedly
// and still leave it as found. Copying is deleted because a copy would restore the clip a second
// time. The buffer must outlive the object.
class Clip_saver {
public:
	explicit Clip_saver(Image_buffer8* b)
	    : b(b), x(b->get_clip_x()), y(b->get_clip_y()), w(b->get_clip_w()), h(b->get_clip_h()) {}
	~Clip_saver() { b->set_clip(x, y, w, h); }
	Clip_saver(const Clip_saver&) = delete;
	Clip_saver& operator=(const Clip_saver&) = delete;
	// The clip in force narrowed to the rectangle.
	void narrow(int rx, int ry, int rw, int rh) const {
		const int cx = b->get_clip_x();
		const int cy = b->get_clip_y();
		// Intersecting with the current clip keeps a nested widget from drawing outside its
		// container. A clip covering x 0 to 100 and a rectangle from 90 to 130 leave 90 with width
		// 10; without overlap the size becomes 0, not negative.
		const int x0 = std::max(cx, rx);
		const int y0 = std::max(cy, ry);
		const int x1 = std::min(cx + b->get_clip_w(), rx + rw);
		const int y1 = std::min(cy + b->get_clip_h(), ry + rh);
		b->set_clip(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
	}

private:
	Image_buffer8* b;
	int x;
	int y;
	int w;
	int h;
};

// Paints the widgets pass by pass from layer -2 upward.
template <typename Range> void paint_layers(const Range& widgets) {
	// If no widget changes next or max, the passes are for layers -2, -1, 0, 1 and 2. Layer -3
	// lies below the first pass.
	int layer = -2;
	int max = 2;
	for (;;) {
		int next = layer + 1;
		for (const auto& w : widgets) {
			if (w) {
				w->paint_sorted(layer, next, max);
			}
		}
		if (next > max) {
			break;
		}
		layer = next;
	}
}
} // namespace

Scrollablebutton::Scrollablebutton(Scrollable_widget* owner, Operation operation, int shape)
    : CallbackButtonBase<Scrollable_widget, Gump_button>(owner, operation, nullptr, owner, shape, 0, 0,
                                                         shape_file_engine, true) {}

Scrollable_widget::Scrolling_pane::Scrolling_pane(Scrollable_widget* parent, int px, int py)
    : IterableGump_widget<Shared_widget_list>(parent, -1, px, py, 0, shape_file_gumps), owner(parent) {}

Gump_widget::Rect Scrollable_widget::Scrolling_pane::get_rect() const {
	int sx = 0;
	int sy = 0;
	owner->local_to_screen(sx, sy);
	const int b = owner->get_border();
	return {sx + b, sy + b, owner->get_bar_x() - 2 * b, owner->get_height() - 2 * b};
}

// Slots 0 to 3 of controls hold page up, line up, line down and page down, and slot 4 the pane;
// other methods rely on this order. The page slots stay null when those buttons are left out, so
// loops over the controls must test for null.
Scrollable_widget::Scrollable_widget(Gump_Base* parent, int px, int py, int inner_width, int inner_height, int border,
                                     int bar_mode, bool no_page_buttons, int bar_colour)
    : Gump_widget(parent, -1, px, py, 0, shape_file_gumps), height(inner_height + 2 * border), border(border),
      bar_mode(bar_mode), bar_colour(bar_colour) {
	const Extent t = extent_of(thumb);
	thumb_width = static_cast<int16_t>(t.width);
	thumb_height = static_cast<int16_t>(t.height);
	const int c = inner_width + 2 * border;
	int h0 = 0;
	if (!no_page_buttons) {
		auto up = std::make_shared<Scrollablebutton>(this, &Scrollable_widget::page_up, page_up_shape);
		place_frame(*up, c, 0);
		h0 = extent_of(*up).height;
		controls[0] = up;
	}
	auto line_up_button = std::make_shared<Scrollablebutton>(this, &Scrollable_widget::line_up, line_up_shape);
	place_frame(*line_up_button, c, h0);
	const Extent e1 = extent_of(*line_up_button);
	controls[1] = line_up_button;
	// The lower arrows are stacked upward from the bottom edge, and the bar takes what is left.
	// With height 100, arrows 10 high and no page buttons, bar_y is 10, y ends at 90 and
	// bar_height is 80.
	int y = height;
	if (!no_page_buttons) {
		auto down = std::make_shared<Scrollablebutton>(this, &Scrollable_widget::page_down, page_down_shape);
		y -= extent_of(*down).height;
		place_frame(*down, c, y);
		controls[3] = down;
	}
	auto line_down_button = std::make_shared<Scrollablebutton>(this, &Scrollable_widget::line_down, line_down_shape);
	y -= extent_of(*line_down_button).height;
	place_frame(*line_down_button, c, y);
	controls[2] = line_down_button;
	pane = std::make_shared<Scrolling_pane>(this, border, 0);
	controls[4] = pane;
	bar_x = c + (e1.width - thumb_width) / 2;
	bar_y = h0 + e1.height;
	bar_width = thumb_width;
	bar_height = y - bar_y;
	width = c + e1.width;
	// Must come last: run uses the pane, the arrows and the bar position set above.
	run();
}

int Scrollable_widget::line_up_width() const {
	return controls[1] ? extent_of(*controls[1]).width : 0;
}

// The line-up arrow stands for the whole column: it is created in every configuration, and run
// gives all the arrows the same layer.
bool Scrollable_widget::bar_shown() const {
	return controls[1] && controls[1]->get_sort_layer() != -3;
}

bool Scrollable_widget::arrange_children() {
	int y = border;
	bool changed = false;
	const int iw = bar_x - 2 * border;
	for (const auto& child : pane->children) {
		if (!child) {
			continue;
		}
		const Rect r = child->get_rect();
		int nx = border;
		if (align == 3) {
			nx = iw + border - r.w;
		} else if (align == 2) {
			nx = (iw - r.w) / 2 + border;
		} else if (align == 0) {
			// Keeping the child's own x means only its y is managed here.
			nx = child->get_x();
		}
		if (nx != child->get_x() || y != child->get_y()) {
			changed = true;
		}
		child->set_pos(nx, y);
		y += r.h + border;
	}
	return changed;
}

int Scrollable_widget::content_height() const {
	int total = 0;
	for (const auto& child : pane->children) {
		if (child) {
			total += child->get_rect().h + border;
		}
	}
	// Drops the gap after the last child. Two children 20 high with border 4 give 24 + 24 - 4 =
	// 44; without children the result is minus the border, which run's clamp turns into a range of
	// 0.
	return total - border;
}

bool Scrollable_widget::run() {
	bool changed = arrange_children();
	const int over = content_height() + 2 * border - height;
	// The offset is the pane's 16-bit y.
	max_scroll = std::clamp(over, 0, 32767);
	// With bar_always the column stays visible even when nothing overflows, and max_scroll is then
	// 0.
	if (bar_mode == bar_never || (bar_mode == bar_when_needed && over < 1)) {
		for (int i = 0; i < 4; ++i) {
			if (controls[static_cast<size_t>(i)]) {
				changed = changed || controls[static_cast<size_t>(i)]->get_sort_layer() != -3;
				controls[static_cast<size_t>(i)]->set_sort_layer(-3);
			}
		}
		// A hidden column leaves no means of scrolling, since scroll_to then does nothing, so the
		// pane returns to the top here.
		if (pane->get_y() != 0) {
			pane->set_pos(pane->get_x(), 0);
			changed = true;
		}
		width = bar_x;
		bar_width = 0;
	} else {
		for (int i = 0; i < 4; ++i) {
			if (controls[static_cast<size_t>(i)]) {
				changed = changed || controls[static_cast<size_t>(i)]->get_sort_layer() != 0;
				controls[static_cast<size_t>(i)]->set_sort_layer(0);
			}
		}
		width = bar_x + line_up_width();
		bar_width = thumb_width;
	}
	for (const auto& c : controls) {
		if (c) {
			// The call stands before the || so that a change already found does not keep a control
			// from running.
			changed = c->run() || changed;
		}
	}
	if (owner_sets_layer) {
		return changed;
	}
	int next = 0;
	int max = 0;
	// Called for the layer it reports in max, not to find a widget; the returned pointer is
	// ignored.
	pane->find_widget_sorted(0, 0, -2, next, max, nullptr);
	const int layer = std::max(max, 0);
	if (layer != get_sort_layer()) {
		set_sort_layer(layer);
		changed = true;
	}
	return changed;
}

void Scrollable_widget::scroll_to(int offset, bool exact) {
	if (!bar_shown()) {
		return;
	}
	int64_t p = offset;
	if (snap_to_lines && !exact && line_step != 0) {
		// Rounds to the nearest multiple of the step: with step 12, offset 17 becomes 12 and 18
		// becomes 24. The range limit is applied afterwards, so the end can be reached even when
		// max_scroll is not a multiple. The 64-bit type keeps the addition from overflowing.
		const int64_t v = p + line_step / 2;
		p = v - v % line_step;
	}
	if (p > max_scroll) {
		p = max_scroll;
	}
	if (p <= 0) {
		p = 0;
	}
	pane->set_pos(pane->get_x(), static_cast<int>(-p));
	all_dirty();
}

void Scrollable_widget::scroll_lines(int n) {
	// The product is formed in 64 bits and cut to the int range before scroll_to narrows it to the
	// real limits.
	scroll_to(
	    static_cast<int>(std::clamp<int64_t>(int64_t(get_scroll()) + int64_t(n) * line_step, INT32_MIN, INT32_MAX)),
	    false);
}

void Scrollable_widget::scroll_pages(int n) {
	scroll_to(static_cast<int>(std::clamp<int64_t>(int64_t(get_scroll()) + int64_t(n) * height, INT32_MIN, INT32_MAX)),
	          false);
}

void Scrollable_widget::page_up() {
	scroll_to(get_scroll() - height, false);
}

void Scrollable_widget::line_up() {
	scroll_to(get_scroll() - line_step, false);
}

void Scrollable_widget::line_down() {
	scroll_to(get_scroll() + line_step, false);
}

void Scrollable_widget::page_down() {
	scroll_to(get_scroll() + height, false);
}

void Scrollable_widget::set_line_step(int step, bool snap) {
	line_step = step;
	snap_to_lines = snap;
	if (bar_shown()) {
		// Scrolling to the present offset aligns it to the new step when snapping is on.
		scroll_to(get_scroll(), false);
	}
}

void Scrollable_widget::grow(int dw, int dh) {
	bar_x += dw;
	bar_height += dh;
	width += dw;
	height += dh;
	for (int i = 0; i < 4; ++i) {
		Gump_widget* b = controls[static_cast<size_t>(i)].get();
		if (!b) {
			continue;
		}
		// The whole column moves right, but only line down and page down follow the bottom edge;
		// the bar stretches between. The scroll range stays as it was until the next run.
		const int down = (i == 2 || i == 3) ? dh : 0;
		b->set_pos(b->get_x() + dw, b->get_y() + down);
	}
}

Gump_widget::Rect Scrollable_widget::get_rect() const {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	return {sx, sy, width, height};
}

int Scrollable_widget::thumb_top(int top) const {
	// Both factors are zero or negative while the bar is at least as tall as the thumb, so the
	// product is not negative. Bar 80, thumb 10, max_scroll 140 and pane y -70 give 4900 / 140 =
	// 35 below the top. The divisor is at least 1 because max_scroll may be 0.
	const int64_t num = int64_t(thumb_height - bar_height) * pane->get_y();
	return top + static_cast<int>(num / std::max(1, max_scroll));
}

void Scrollable_widget::paint() {
	Image_buffer8* buffer = current_paint_buffer();
	if (!buffer) {
		return;
	}
	const Clip_saver saved(buffer);
	const Rect r = get_rect();
	saved.narrow(r.x, r.y, r.w, r.h);
	if (bar_shown()) {
		paint_layers(
		    std::array<Gump_widget*, 4>{controls[0].get(), controls[1].get(), controls[2].get(), controls[3].get()});
		int bx = bar_x;
		int by = bar_y;
		local_to_screen(bx, by);
		buffer->draw_box(bx, by, bar_width, bar_height, 0, static_cast<uint8_t>(bar_colour), 255);
		if (thumb.lookup_frame().frame) {
			thumb.draw_at(bx, thumb_top(by));
		}
		if (pane->get_x() != border) {
			pane->set_pos(border, pane->get_y());
		}
		// Narrowed only after the column is painted, since the arrows and bar lie outside this
		// inner area.
		saved.narrow(r.x + border, r.y + border, bar_x - 2 * border, height - 2 * border);
	}
	paint_layers(pane->children);
}

// Offers the event to each control found under the point, passing the last one back in to get the
// next, until one accepts it.
template <typename Event> bool Scrollable_widget::candidate_walk(int sx, int sy, Event event) {
	Gump_widget* w = find_widget_in_list(sx, sy, controls, nullptr);
	while (w) {
		if (event(w)) {
			return true;
		}
		w = find_widget_in_list(sx, sy, controls, w);
	}
	return false;
}

bool Scrollable_widget::mouse_down(int sx, int sy, int button) {
	if (!get_rect().has_point(sx, sy)) {
		return false;
	}
	if (candidate_walk(sx, sy, [&](Gump_widget* w) { return w->mouse_down(sx, sy, button); })) {
		all_dirty();
		return true;
	}
	int lx = sx;
	int ly = sy;
	screen_to_local(lx, ly);
	if (bar_shown() && lx >= bar_x && lx < bar_x + bar_width && ly >= bar_y && ly < bar_y + bar_height) {
		const int ty = thumb_top(bar_y);
		if (ly < ty) {
			page_up();
		} else if (ly < ty + thumb_height) {
			// Marks the drag as started and keeps the press position in widget coordinates.
			// Nothing has moved yet, so no repaint is requested.
			drag_y = ly;
			return true;
		} else {
			page_down();
		}
		all_dirty();
		return true;
	}
	return false;
}

bool Scrollable_widget::mouse_up(int sx, int sy, int button) {
	// Tested before the rectangle so that a release outside the widget also ends the drag.
	if (drag_y != -1) {
		// The release is still seen by the others.
		drag_y = -1;
		return false;
	}
	if (!get_rect().has_point(sx, sy)) {
		return false;
	}
	if (candidate_walk(sx, sy, [&](Gump_widget* w) { return w->mouse_up(sx, sy, button); })) {
		all_dirty();
		return true;
	}
	return false;
}

bool Scrollable_widget::mouse_drag(int sx, int sy) {
	if (drag_y == -1) {
		if (!get_rect().has_point(sx, sy)) {
			return false;
		}
		return candidate_walk(sx, sy, [&](Gump_widget* w) { return w->mouse_drag(sx, sy); });
	}
	int lx = sx;
	int ly = sy;
	screen_to_local(lx, ly);
	// A bar no taller than its thumb has nowhere to move the thumb to.
	const int travel = bar_height - thumb_height;
	if (travel <= 0) {
		return true;
	}
	// When the pointer strays more than 20 pixels to either side of the thumb's column, the press
	// position is used instead of the pointer's height.
	int d = (lx < bar_x - 20 || lx > bar_x + 20 + thumb_width) ? drag_y - bar_y : ly - bar_y;
	d = std::max(d, thumb_height / 2);
	d = std::min(d, bar_height);
	const int p = static_cast<int>(int64_t(d) * max_scroll / travel);
	if (p != get_scroll()) {
		scroll_to(p, false);
		all_dirty();
	}
	return true;
}

bool Scrollable_widget::mouse_wheel_up(int sx, int sy) {
	// Asking the controls first lets a scrollable child take the wheel before this widget moves by
	// a line.
	if (candidate_walk(sx, sy, [&](Gump_widget* w) { return w->mouse_wheel_up(sx, sy); })) {
		return true;
	}
	if (bar_shown()) {
		line_up();
		return true;
	}
	return false;
}

bool Scrollable_widget::mouse_wheel_down(int sx, int sy) {
	if (candidate_walk(sx, sy, [&](Gump_widget* w) { return w->mouse_wheel_down(sx, sy); })) {
		return true;
	}
	if (bar_shown()) {
		line_down();
		return true;
	}
	return false;
}

Gump_widget* Scrollable_widget::get_held_button() {
	// A widget hidden by its layer reports no held button, whatever its controls hold.
	if (get_sort_layer() == -3) {
		return nullptr;
	}
	for (const auto& c : controls) {
		if (c) {
			if (Gump_widget* held = c->get_held_button()) {
				return held;
			}
		}
	}
	return nullptr;
}
