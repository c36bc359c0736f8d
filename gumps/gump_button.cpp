/*
 * Draws push buttons for gumps and follows the mouse while they are held. The pressed look hangs
 * on one number, pushed, and its setter marks the button's rectangle for repaint around the
 * change. A gump-managed button is handed out by on_button and ignores the mouse calls; a
 * self-managed one runs press, drag and release itself. held_button remembers a drag, so leaving
 * the button lets it up and coming back presses it again, until the release decides whether
 * activate runs.
 */
#include "gumps/gump_button.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"

#include <algorithm>

namespace {
// The clip goes back as it was however the paint inside ends.
class Clip_keeper {
public:
	explicit Clip_keeper(Image_buffer8* buffer)
	    : buffer(buffer), x(buffer->get_clip_x()), y(buffer->get_clip_y()), w(buffer->get_clip_w()),
	      h(buffer->get_clip_h()) {}
	~Clip_keeper() { restore(); }
	Clip_keeper(const Clip_keeper&) = delete;
	Clip_keeper& operator=(const Clip_keeper&) = delete;
	void restore() { buffer->set_clip(x, y, w, h); }
	// The clip narrowed to its overlap with the rectangle.
	void narrow(int rx, int ry, int rw, int rh) {
		// Works from the clip saved at construction, so a second call does not narrow the first
		// result further. With a saved clip of x 0, w 320 and a rectangle at 310 that is 20 wide,
		// the new clip starts at 310 and is 10 wide. Without an overlap the size becomes 0 rather
		// than negative.
		const int x0 = std::max(x, rx);
		const int y0 = std::max(y, ry);
		const int x1 = std::min(x + w, rx + rw);
		const int y1 = std::min(y + h, ry + rh);
		buffer->set_clip(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
	}

private:
	Image_buffer8* buffer;
	int x;
	int y;
	int w;
	int h;
};
} // namespace

void Gump_button::add_rect_dirty() const {
	if (Game_window* gwin = Game_window::get_instance()) {
		const Rect r = get_rect();
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

Gump_widget* Gump_button::on_button(int sx, int sy, int) {
	return !self_managed && on_widget(sx, sy) ? this : nullptr;
}

void Gump_button::set_pushed_button(int button) {
	add_rect_dirty();
	pushed = button;
	add_rect_dirty();
}

bool Gump_button::push(int button) {
	if (button != 1) {
		return false;
	}
	set_pushed_button(1);
	add_rect_dirty();
	return true;
}

void Gump_button::unpush(int button) {
	if (button != 1) {
		return;
	}
	set_pushed(false);
	add_rect_dirty();
}

bool Gump_button::mouse_down(int sx, int sy, int button) {
	if (!self_managed) {
		return false;
	}
	const bool hit = on_widget(sx, sy);
	if (hit && pushed == 0) {
		push(button);
	}
	// A hit is reported as handled even when push refuses the mouse button.
	return hit;
}

bool Gump_button::mouse_drag(int sx, int sy) {
	if (!self_managed) {
		return false;
	}
	if (held_button == 0) {
		if (pushed == 0) {
			return false;
		}
		// The first drag after a press notes the button, because pushed drops to 0 once the
		// pointer leaves.
		held_button = pushed;
	}
	if (on_widget(sx, sy)) {
		push(held_button);
	} else {
		unpush(held_button);
	}
	return true;
}

bool Gump_button::mouse_up(int sx, int sy, int button) {
	if (!self_managed) {
		return false;
	}
	if (pushed != button && held_button != button) {
		return button == 1;
	}
	const int was_held = held_button;
	// Cleared before activate, so that get_held_button no longer names this button while the
	// action runs.
	held_button = 0;
	unpush(button);
	if (on_widget(sx, sy)) {
		return activate(button);
	}
	return was_held != 0;
}

Gump_widget* Gump_button::get_held_button() {
	return self_managed && (pushed != 0 || held_button != 0) ? this : nullptr;
}

void Gump_button::paint() {
	const int frame = get_framenum();
	if (pushed != 0) {
		set_frame(frame + 1);
	}
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	draw_at(sx, sy);
	set_frame(frame);
}

Gump_widget::Rect Basic_button::get_rect() const {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	return {sx, sy, width, height};
}

Gump_widget::Rect Basic_button::get_inner_rect(std::optional<bool> pressed) const {
	const int p = pressed.value_or(is_pushed()) ? 1 : 0;
	// The far edge stays put when pressed: for width 20 the span is 2 to 19 released (2 + 17) and
	// 3 to 19 pressed (3 + 16).
	return {p + 2, p + 2, width - 3 - p, height - 3 - p};
}

void Basic_button::paint() {
	Image_buffer8* buffer = current_paint_buffer();
	if (!buffer) {
		return;
	}
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	const int w = width;
	const int h = height;
	const int p = is_pushed() ? 1 : 0;
	Clip_keeper clip(buffer);
	// One column and row short, because the pressed inside moves onto the last ones, which belong
	// to the frame.
	clip.narrow(sx, sy, w - 1, h - 1);
	// Colour 255 draws nothing.
	const auto pixel = [buffer](uint8_t colour, int px, int py) {
		if (colour != 255) {
			buffer->put_pixel8(colour, px, py);
		}
	};
	if (p) {
		pixel(shadow_corner_colour, sx + 1, sy + 1);
		if (shadow_top_colour != 255) {
			buffer->fill_hline8(shadow_top_colour, w - 2, sx + 2, sy + 1);
		}
		if (shadow_left_colour != 255 && h > 2) {
			buffer->draw_line8(shadow_left_colour, sx + 1, sy + 2, sx + 1, sy + 2 + h - 3);
		}
	}
	buffer->draw_beveled_box(sx + p + 1, sy + p + 1, w - 2, h - 2, 1, fill_colour, bevel_light_colour,
	                         bevel_light_colour, bevel_dark_colour, bevel_low_corner_colour, bevel_corner_colour);
	pixel(shine_colour, sx + w + p - 3, sy + p + 1);
	pixel(shine_colour, sx + w + p - 2, sy + p + 2);
	pixel(shine_edge_colour, sx + w + p - 3, sy + p + 2);
	clip.restore();
	// Needs the old clip back, as the frame covers the column and row cut off above.
	buffer->draw_beveled_box(sx, sy, w, h, 1, 255, frame_colour, frame_corner_colour, frame_colour,
	                         frame_corner_colour, 255);
}
