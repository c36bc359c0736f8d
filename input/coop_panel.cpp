/*
 * Paints the session's waiting box straight into the frame, and keeps the chat input line in an
 * overlay layer of its own. paint_coop_status_panel asks first_panel_text which state applies,
 * picks the wording that fits the view and publishes the box's top in status_panel_top.
 * update_chat_line keeps its layer id and last drawn text in chat_state, so an unchanged line
 * costs no redraw. The box moves up when chat is open, so that the two do not overlap.
 */
#include "input/coop_panel.h"

#include "app/main_loop.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "friend/format_message.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/hint_line.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <vector>

int status_panel_top = -1;

namespace {
constexpr int role_host = 1;
constexpr int role_guest = 2;
constexpr int host_state_text = 5760;
constexpr int usecode_hold_text = 5764;
constexpr int session_hold_text = 5768;
constexpr int host_busy_text = 5772;
constexpr int party_hold_text = 5776;
constexpr int avatar_hold_text = 5780;
constexpr int chat_prompt_text = 5378;
constexpr int chat_min_width = 120;

Chat_line_state chat_state;

// A one-pixel border of colour 15 round an interior of colour 0.
void draw_framed_box(Image_buffer8& buffer, int x, int y, int w, int h) {
	buffer.fill8_rect(15, w, h, x, y);
	if (w > 2 && h > 2) {
		buffer.fill8_rect(0, w - 2, h - 2, x + 1, y + 1);
	}
}

// Returns the number of the first of three consecutive messages, or 0 for no panel. The order of
// the tests is the priority: on a guest the two local holds come first and count even without a
// connection, while the later states need one. A guest with none of these falls through to the
// state it shares with the host.
int first_panel_text(const Game_window& gwin) {
	const Friend_session& session = friend_session();
	const int role = session.get_role();
	const bool connected = session.connected();
	const Coop_flags& flags = coop_flags();
	if (role == role_guest) {
		if (gwin.usecode_hold()) {
			return usecode_hold_text;
		}
		if (gwin.session_hold()) {
			return session_hold_text;
		}
		if (flags.host_busy && connected) {
			return host_busy_text;
		}
		if (flags.party_hold && connected) {
			return party_hold_text;
		}
		if (gwin.get_avatar_hold() && connected) {
			return avatar_hold_text;
		}
	}
	if ((role == role_host || role == role_guest) && flags.player_state && connected) {
		return host_state_text;
	}
	return 0;
}
} // namespace

const Chat_line_state& chat_line_state() {
	return chat_state;
}

void paint_coop_status_panel() {
	// Reset before the first early return, so that a pass which draws nothing leaves no stale top
	// behind.
	status_panel_top = -1;
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || main_loop_state().in_modal_pass || friend_session().get_role() == 0) {
		return;
	}
	const int first = first_panel_text(*gwin);
	if (first == 0) {
		return;
	}
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	Image_window8* win = gwin->get_win();
	Image_buffer8* buffer = win != nullptr ? win->get_ib8() : nullptr;
	if (!font || buffer == nullptr) {
		return;
	}
	std::vector<std::string> lines;
	for (int n = first; n < first + 3; ++n) {
		lines.emplace_back(Message_table::message_text(static_cast<uint32_t>(n)));
	}
	if (lines[2].empty()) {
		lines.pop_back();
	}
	const int view_w = gwin->get_game_width();
	const int widest_box = view_w - 16;
	// The first message is the one-line wording, the other two are the same box split over two
	// lines, the last of which may be empty. In a view 320 wide the limit is 304: a text of 288
	// stays on one line, as 303 < 304, and one of 289 is split.
	if (font->text_width(lines[0].c_str()) + 15 < widest_box) {
		lines.resize(1);
	} else {
		lines.erase(lines.begin());
	}
	const int line_h = font->text_height() + 2;
	const int box_h = line_h * static_cast<int>(lines.size()) + 6;
	int widest = 0;
	for (const std::string& line : lines) {
		widest = std::max(widest, font->text_width(line.c_str()));
	}
	const int box_w = std::min(widest + 16, widest_box);
	const int box_x = (view_w - box_w) / 2;
	// The smaller y is the higher place, so the box clears both the portrait row and the bottom
	// edge of the view, and below also the open chat line.
	int box_y = std::min(portrait_row_top() - box_h - 4, gwin->get_game_height() - box_h - 8);
	if (chat_input().open) {
		box_y = std::min(box_y, bottom_text_line_y() - box_h - 4);
	}
	const Overlay_paint_target target(buffer);
	draw_framed_box(*buffer, box_x, box_y, box_w, box_h);
	status_panel_top = box_y;
	int y = box_y + 4;
	for (const std::string& line : lines) {
		font->draw_text(buffer, line.c_str(), box_x + (box_w - font->text_width(line.c_str())) / 2, y);
		y += line_h;
	}
	gwin->set_painted();
}

void update_chat_line() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr) {
		return;
	}
	// A layer that no longer exists in this window must be forgotten, or the calls below would use
	// a dead id.
	if (!overlay_layer_alive(win, chat_state.layer, "Chat line")) {
		chat_state.layer = -1;
	}
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	const Chat_input& input = chat_input();
	if (!input.open || !font) {
		// Closing hides the layer and keeps its pixels, so the same text can be shown again
		// without drawing.
		if (chat_state.layer >= 0 && win->is_layer_visible(chat_state.layer)) {
			win->set_layer_visible(chat_state.layer, false);
			gwin->set_painted();
		}
		return;
	}
	const int lw = std::max(gwin->get_game_width() - 16, chat_min_width);
	const int lh = font->text_height() + 8;
	const int y = bottom_text_line_y();
	constexpr uint32_t prompt = chat_prompt_text + 1024;
	std::string typed = input.text;
	std::string text = format_message_arg(prompt, typed + "_");
	// Drops characters from the front of a local copy, so the end being typed and its cursor stay
	// in view and the real input is untouched. The text starts at x 5 and is at most lw - 10 wide,
	// which leaves 5 pixels on the right; an emptied copy ends the loop even if the prompt alone
	// is too wide.
	while (font->text_width(text.c_str()) >= lw - 9 && !typed.empty()) {
		typed.erase(0, 1);
		text = format_message_arg(prompt, typed + "_");
	}
	// Any change replaces the whole layer. If making the new one fails, the id stays -1 and the
	// next pass tries again.
	if (chat_state.layer < 0 || text != chat_state.text || lw != chat_state.width) {
		if (chat_state.layer >= 0) {
			win->remove_layer(chat_state.layer);
			chat_state.layer = -1;
		}
		const int made = make_overlay_layer(win, "Chat line", lw, lh);
		if (made < 0) {
			return;
		}
		Image_buffer8* buffer = win->get_layer_buffer(made);
		chat_state.layer = made;
		draw_framed_box(*buffer, 0, 0, lw, lh);
		{
			const Overlay_paint_target target(buffer);
			font->draw_text(buffer, text.c_str(), 5, 4);
		}
		win->mark_layer_dirty(made);
		chat_state.text = text;
		chat_state.width = lw;
		++chat_state.redraws;
	}
	int x0 = 0;
	int y0 = 0;
	int x1 = 0;
	int y1 = 0;
	// Both corners are converted and then subtracted, so the layer follows the scale and offset of
	// the game view; this is repeated every pass because the line may move without a redraw.
	win->game_to_screen(8, y, false, x0, y0);
	win->game_to_screen(lw + 8, y + lh, false, x1, y1);
	win->set_layer_dest_rect(chat_state.layer, x0, y0, x1 - x0, y1 - y0, false);
	win->set_layer_visible(chat_state.layer, true);
	gwin->set_painted();
}
