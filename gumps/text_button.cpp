/*
 * Sizes a button to its line of text and draws that text inside it. The constructor ends with
 * fit_to_text, which stores the text's offset within the inner box, and paint uses that offset
 * without measuring again.
 */
#include "gumps/text_button.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"

#include <algorithm>

Text_button::Text_button(Gump_Base* parent, const std::string& text, int px, int py, int w, int h,
                         std::shared_ptr<Font> font)
    : Basic_button(parent, px, py, w, h), text(text), font(font ? std::move(font)
                                                                : Font_registry::get_font("SMALL_BLACK_FONT")) {
	fit_to_text();
}

void Text_button::fit_to_text() {
	const int th = font ? font->text_height() : 0;
	const int tw = font ? font->text_width(text.c_str()) : 0;
	Rect inner = get_inner_rect(false);
	if (th > inner.h) {
		height += th - inner.h;
	}
	// The box only grows, never shrinks. A 40-pixel text in an inner width of 42 adds 2 to the
	// width; the inner width of 44 then gives text_x 2.
	if (tw + 3 >= inner.w) {
		width += tw + 4 - inner.w;
	}
	inner = get_inner_rect(false);
	text_x = (inner.w - tw) / 2;
	text_y = (inner.h - th) / 2;
}

void Text_button::paint() {
	Basic_button::paint();
	Image_buffer8* buffer = current_paint_buffer();
	if (!buffer || !font) {
		return;
	}
	Rect inner = get_inner_rect();
	local_to_screen(inner.x, inner.y);
	const int cx = buffer->get_clip_x();
	const int cy = buffer->get_clip_y();
	const int cw = buffer->get_clip_w();
	const int ch = buffer->get_clip_h();
	struct Restore {
		Image_buffer8* b;
		int x, y, w, h;
		~Restore() { b->set_clip(x, y, w, h); }
	} restore{buffer, cx, cy, cw, ch};
	// The text may draw only where the caller's clip and the inner box overlap; if they don't
	// meet, the size is held at 0 instead of going negative.
	const int x0 = std::max(cx, inner.x);
	const int y0 = std::max(cy, inner.y);
	const int x1 = std::min(cx + cw, inner.x + inner.w);
	const int y1 = std::min(cy + ch, inner.y + inner.h);
	buffer->set_clip(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
	font->draw_text(buffer, text.c_str(), inner.x + text_x, inner.y + text_y);
}
