/*
 * Draws a block of text lines into an overlay layer of its own and keeps that layer placed on the
 * screen; it also empties the notices and the hint line. The Line_layer record carries the layer's
 * id, content size and last screen rectangle from call to call. Comparing against it lets a call
 * with nothing changed end without drawing or moving anything.
 */
#include "app/chat_lines.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/hint_line.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"

#include <algorithm>

namespace {
constexpr int overlay_group = 8;
} // namespace

void clear_notices_and_hints() {
	Notice_queue& queue = notice_queue();
	queue.entries.clear();
	queue.dirty = true;
	Hint_line& line = hint_line();
	line.last_text.clear();
	line.detail.clear();
	line.follows_target = false;
	line.detail_changed = true;
	line.rebuild_target_line = true;
}

void paint_chat_lines(Line_layer& layer, const std::deque<Notice_entry>& lines, bool& dirty, bool visible, int x,
                      int y, bool centred) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	if (!overlay_layer_alive(win, layer.id, layer.name)) {
		// Forgetting a layer that is gone sends the code below into making a new one, not into
		// using a stale id.
		layer.id = -1;
	}
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	if (!visible || lines.empty() || !font) {
		// Only a layer now showing is hidden, so repeated calls with nothing to show do not mark
		// the window painted each time.
		if (layer.id >= 0 && win->is_layer_visible(layer.id)) {
			win->set_layer_visible(layer.id, false);
			gwin->set_painted();
		}
		return;
	}
	const int line_height = font->text_height() + 1;
	int widest = 0;
	for (const Notice_entry& e : lines) {
		widest = std::max(widest, font->text_width(e.text.c_str()));
	}
	// The 16 extra pixels leave 8 on either side of the widest line; lines that are not centred
	// start at 8 for the same reason.
	const int w = std::max(widest + 16, 8);
	const int h = static_cast<int>(lines.size()) * line_height;
	if (dirty || layer.id < 0 || w != layer.content_w || h != layer.content_h) {
		if (layer.id >= 0) {
			win->remove_layer(layer.id);
			layer.id = -1;
		}
		const int made = make_overlay_layer(win, layer.name, w, h);
		if (made < 0) {
			// dirty is still set and the id is -1 here, so the next call tries again.
			return;
		}
		Image_buffer8* buffer = win->get_layer_buffer(made);
		layer.id = made;
		const Overlay_paint_target target(buffer);
		int ty = 0;
		for (const Notice_entry& e : lines) {
			const int tx = centred ? (w - font->text_width(e.text.c_str())) / 2 : 8;
			font->draw_text(buffer, e.text.c_str(), tx, ty);
			ty += line_height;
		}
		win->mark_layer_dirty(made);
		dirty = false;
		layer.content_w = w;
		layer.content_h = h;
		// An empty stored rectangle cannot equal the one worked out below, so the new layer is
		// sure to be placed and shown.
		layer.x = layer.y = layer.w = layer.h = 0;
		++layer.redraws;
	}
	int sx = 0;
	int sy = 0;
	win->game_to_screen(x, y, false, sx, sy);
	const float s = win->layer_group_scale(overlay_group);
	const int dw = static_cast<int>(static_cast<float>(w) * s);
	const int dh = static_cast<int>(static_cast<float>(h) * s);
	// The size is scaled before centring: w 100 at scale 2 is 200 wide, so around sx 400 it starts
	// at 300.
	const int dx = centred ? sx - dw / 2 : sx;
	const int dy = centred ? sy : sy - dh;
	if (dx == layer.x && dy == layer.y && dw == layer.w && dh == layer.h && win->is_layer_visible(layer.id)) {
		return;
	}
	layer.x = dx;
	layer.y = dy;
	layer.w = dw;
	layer.h = dh;
	win->set_layer_dest_rect(layer.id, dx, dy, dw, dh, false);
	win->set_layer_visible(layer.id, true);
	gwin->set_painted();
}
