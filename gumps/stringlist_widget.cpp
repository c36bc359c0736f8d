/*
 * Draws a list of text rows in a box and turns clicks into a selected index, which is kept as the
 * widget's frame number. Clicks and set_value both store the index and mark the box dirty, but
 * only a click calls activate; paint then highlights the row whose number equals the frame.
 */
#include "gumps/stringlist_widget.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"

#include <algorithm>

StringList_widget::StringList_widget(Gump_Base* parent, const std::vector<std::string>& items, int selected, int px,
                                     int py, const Colours& colours, int w, int h, std::shared_ptr<Font> font)
    : Gump_widget(parent, -1, px, py, selected, shape_file_gumps), font(std::move(font)), items(items), width(w),
      height(h), line_height(0), colours(colours) {
	if (!this->font) {
		this->font = Font_registry::get_font("SMALL_BLACK_FONT");
	}
	// Two pixels more than the text: a text height of 8 gives rows of 10, and three such rows a
	// box 32 high.
	line_height = (this->font ? this->font->text_height() : 0) + 2;
	if (height == 0) {
		height = line_height * static_cast<int>(this->items.size()) + 2;
	}
	if (width == 0) {
		// Starting at -2 makes the width of an empty list come out as 0.
		int widest = -2;
		for (const std::string& item : this->items) {
			widest = std::max(widest, this->font ? this->font->text_width(item.c_str()) : 0);
		}
		width = widest + 2;
	}
}

Gump_widget::Rect StringList_widget::get_rect() const {
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	return {sx, sy, width, height};
}

void StringList_widget::set_value(int index) {
	set_frame(index);
	if (Game_window* gwin = Game_window::get_instance()) {
		const Rect r = get_rect();
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

bool StringList_widget::mouse_down(int sx, int sy, int button) {
	int lx = sx;
	int ly = sy;
	screen_to_local(lx, ly);
	// Rejecting negative offsets must come before the division, which rounds toward zero and would
	// turn a click just above the box into row 0.
	if (ly < 0 || ly > height || lx < 0 || lx > width) {
		return false;
	}
	const int row = line_height > 0 ? ly / line_height : 0;
	// Rows above 127 cannot be selected, because the index would not fit the signed frame byte.
	if (button == 1 && row < static_cast<int>(items.size()) && row <= 127) {
		set_frame(row);
		// The index is stored first, so an override can read it with get_value. The widget is used
		// again afterwards, so the override must not destroy it.
		activate(1);
		if (Game_window* gwin = Game_window::get_instance()) {
			const Rect r = get_rect();
			gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
		}
	}
	return true;
}

void StringList_widget::paint() {
	Image_buffer8* buffer = current_paint_buffer();
	if (!buffer) {
		return;
	}
	int sx = 0;
	int sy = 0;
	origin_on_screen(sx, sy);
	buffer->draw_beveled_box(sx, sy, width, height, 1, colours.background, colours.top_right, colours.top_right,
	                         colours.bottom_left, colours.bottom_left_corner);
	const int cx = buffer->get_clip_x();
	const int cy = buffer->get_clip_y();
	const int cw = buffer->get_clip_w();
	const int ch = buffer->get_clip_h();
	const int selected = get_framenum();
	for (size_t i = 0; i < items.size(); ++i) {
		const int n = static_cast<int>(i);
		const int ry = sy + line_height * n + 1;
		// Clips to the overlap of the row and the caller's clip, so long text stays in its row and
		// nothing is painted outside the area being redrawn. A row wholly outside gets a size of 0
		// instead of a negative one.
		const int x0 = std::max(cx, sx);
		const int y0 = std::max(cy, ry);
		const int x1 = std::min(cx + cw, sx + width);
		const int y1 = std::min(cy + ch, ry + line_height);
		buffer->set_clip(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
		if (n == selected) {
			buffer->draw_box(sx + 1, ry, width - 2, line_height, 0, colours.bottom_left, 255);
		}
		// Drawn after the highlight, which also covers the row's top line. The first row has the
		// box's border above it and needs no separator.
		if (n > 0) {
			buffer->fill_hline8(colours.separator, width - 2, sx + 1, ry);
		}
		if (font) {
			font->draw_text(buffer, items[i].c_str(), sx + 1, sy + line_height * n + 3);
		}
	}
	// The rows narrowed the clip, so the caller's has to be put back for whatever is painted next.
	buffer->set_clip(cx, cy, cw, ch);
}
