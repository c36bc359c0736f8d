/*
 * Places a frame relative to its parent, finds its area on screen, and paints or hit-tests it,
 * either directly or one sort layer at a time. Points are converted by walking up the parent
 * chain, each level adding or subtracting its own offset.
 */
#include "gumps/gump_widget.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/shape_frame.h"

namespace {
void gump_widget_add_dirty(const Gump_widget::Rect& r) {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

// The clip goes back as it was however the paint inside ends.
class Clip_guard {
public:
	explicit Clip_guard(Image_buffer8* buffer) : buffer(buffer) {
		if (buffer) {
			x = buffer->get_clip_x();
			y = buffer->get_clip_y();
			w = buffer->get_clip_w();
			h = buffer->get_clip_h();
		}
	}
	~Clip_guard() {
		if (buffer) {
			buffer->set_clip(x, y, w, h);
		}
	}
	Clip_guard(const Clip_guard&) = delete;
	Clip_guard& operator=(const Clip_guard&) = delete;

private:
	Image_buffer8* buffer;
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
};
} // namespace

void Gump_widget::set_pos(int px, int py) {
	// Both the old and the new area are marked, or the widget's former image would stay on screen.
	gump_widget_add_dirty(get_rect());
	x = static_cast<int16_t>(px);
	y = static_cast<int16_t>(py);
	gump_widget_add_dirty(get_rect());
}

void Gump_widget::screen_to_local(int& sx, int& sy) const {
	sx -= x;
	sy -= y;
	if (parent) {
		parent->screen_to_local(sx, sy);
	}
}

void Gump_widget::local_to_screen(int& sx, int& sy) const {
	sx += x;
	sy += y;
	if (parent) {
		parent->local_to_screen(sx, sy);
	}
}

Gump_widget::Rect Gump_widget::get_rect() const {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	const Shape_frame* frame = lookup_frame().frame;
	if (!frame) {
		return {};
	}
	// The origin is the hot spot, not the corner: at screen x 50 with 10 pixels to its left, the
	// rectangle starts at 40.
	return {sx - frame->get_xleft(), sy - frame->get_yabove(), frame->get_width(), frame->get_height()};
}

bool Gump_widget::on_widget(int sx, int sy) const {
	// A negative shape or frame has no pixels to test, so the virtual get_rect decides.
	if (get_shapenum() < 0 || get_framenum() < 0) {
		return get_rect().has_point(sx, sy);
	}
	int lx = sx;
	int ly = sy;
	screen_to_local(lx, ly);
	if (const Shape_frame* frame = lookup_frame().frame) {
		return frame->contains_point(lx, ly);
	}
	return get_rect().has_point(sx, sy);
}

void Gump_widget::paint() {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	draw_at(sx, sy);
}

void Gump_widget::step_counters(int layer, int& next, int& max) const {
	const int d = sort_layer;
	if (d > max) {
		max = d;
	}
	// At layer 0 with next 1 and max 2, a widget on layer 2 changes neither, so layer 1 is still
	// visited before it.
	if (d > layer && (d < next || d < max)) {
		next = d;
	}
}

void Gump_widget::paint_sorted(int layer, int& next, int& max) {
	// Runs before the layer test, because a widget skipped in this pass must still tell the
	// container about its layer.
	step_counters(layer, next, max);
	if (sort_layer != layer) {
		return;
	}
	Image_buffer8* buffer = current_paint_buffer();
	// Has to be made before clear_clip, since it saves the clip that it later restores.
	const Clip_guard guard(buffer);
	if (layer == 2 && buffer) {
		// A pop-up shows over everything, outside its pane's clip.
		buffer->clear_clip();
	}
	paint();
}

Gump_widget* Gump_widget::find_widget_sorted(int sx, int sy, int layer, int& next, int& max,
                                             const Gump_widget* exclude) {
	// An excluded widget leaves the counters alone too, so its layer is not announced.
	if (this == exclude) {
		return nullptr;
	}
	step_counters(layer, next, max);
	if (sort_layer == layer && sort_layer != -3 && on_widget(sx, sy)) {
		return this;
	}
	return nullptr;
}
