/*
 * Handles what dialogs have in common: button presses, dragging, keyboard focus, an optional drawn
 * box with a check mark, and a popup text with a time limit. A mouse press goes to a button first
 * and may otherwise start a drag; later drag and release calls tell the two apart by pushed_button
 * and the drag start point. Keys act on the widgets from list_focus_widgets, which are gathered
 * and sorted again for every key, so a dialog may add or drop widgets in between. The drag policy
 * is one value shared by all dialogs.
 */
#include "gumps/modal_gump.h"

#include "conf/config_store.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/checkmark_button.h"
#include "gumps/gump_button.h"
#include "gumps/gump_toggle_button.h"
#include "gumps/gump_widget.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"

#include <SDL3/SDL_keycode.h>
#include <algorithm>
#include <iostream>
#include <sstream>

namespace {
constexpr char drag_policy_key[] = "config/gameplay/modal_gump_dragging";

// The sizes are compared first because std::equal reads as many characters of the second string as
// the first one has. The casts matter because tolower is undefined for the negative values that a
// signed char can hold.
bool equal_nocase(const std::string& a, const char* b) {
	const std::string other(b);
	return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
		       return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
	       });
}

void mark_painted() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}
} // namespace

// Inside the initialiser, font is the parameter and not the member, so the caller's pointer is
// moved in and an empty one falls back to the registry. Asking for the policy here loads the
// setting before a mouse press needs it.
Modal_gump::Modal_gump(Game_object* container, int px, int py, int shapenum, int shape_file,
                       std::shared_ptr<Font> font)
    : Gump(container, px, py, shapenum, shape_file),
      font(font ? std::move(font) : Font_registry::get_font("SMALL_BLACK_FONT")) {
	get_drag_policy();
}

Modal_gump::Modal_gump(Game_object* container, int shapenum, int shape_file, std::shared_ptr<Font> font)
    : Gump(container, shapenum, shape_file),
      font(font ? std::move(font) : Font_registry::get_font("SMALL_BLACK_FONT")) {
	get_drag_policy();
}

// The first ask also writes the setting back in its normal spelling, through set_drag_policy:
// "ALWAYS" is kept as drag_always and stored as "Always", and an unknown word becomes
// drag_offscreen and is stored as "Offscreen". Later asks return the kept value until
// forget_drag_policy is called.
int Modal_gump::get_drag_policy() {
	if (drag_policy != drag_unread) {
		return drag_policy;
	}
	std::string value = "offscreen";
	if (config != nullptr) {
		config->get_string(drag_policy_key, value, "offscreen");
	}
	if (equal_nocase(value, "always")) {
		set_drag_policy(drag_always);
	} else if (equal_nocase(value, "never")) {
		set_drag_policy(drag_never);
	} else {
		set_drag_policy(drag_offscreen);
	}
	return drag_policy;
}

void Modal_gump::set_drag_policy(int policy) {
	drag_policy = policy;
	const char* text = policy == drag_never ? "never" : policy == drag_always ? "Always" : "Offscreen";
	// Without a config the policy still holds for the running process; it is just not stored.
	if (config != nullptr) {
		config->set_string(drag_policy_key, text, true);
	}
}

void Modal_gump::set_drag_anchor(int px, int py) {
	if (is_dragging()) {
		drag_start_x = px;
		drag_start_y = py;
	}
}

// Returns true only when a button takes the press. A drag that begins here still returns false, so
// callers must ask is_dragging() and not rely on the result.
bool Modal_gump::mouse_down(int sx, int sy, int button) {
	pushed_button = on_button(sx, sy);
	if (pushed_button != nullptr && pushed_button->push(button)) {
		return true;
	}
	// A button that refuses the push must be forgotten, or mouse_drag and mouse_up would treat the
	// press as its own and block the drag.
	pushed_button = nullptr;
	if (!is_draggable() || button != 1) {
		return false;
	}
	const int policy = get_drag_policy();
	// Under drag_offscreen a dialog can be moved only if is_off_screen(true) holds at the moment
	// of the press; a drag already under way is not tested against the policy again.
	if (policy == drag_never || (policy == drag_offscreen && !is_off_screen(true))) {
		return false;
	}
	drag_start_x = sx;
	drag_start_y = sy;
	// The position at the press is the first place to go back to, in case the very first move ends
	// off screen.
	last_good_x = get_x();
	last_good_y = get_y();
	return false;
}

// Moves by the distance from the drag start point. With the start at (50, 40), the pointer at (53,
// 38) and the gump at (10, 10), the gump goes to (13, 8).
void Modal_gump::move_by_drag(int px, int py) {
	set_pos(get_x() + px - drag_start_x, get_y() + py - drag_start_y);
}

void Modal_gump::return_if_off_screen() {
	set_pos(last_good_x, last_good_y);
	std::cout << "modal gump dragged off screen returning to " << last_good_x << ' ' << last_good_y << std::endl;
}

bool Modal_gump::mouse_drag(int sx, int sy) {
	// While a button is held, the pointer only changes its pushed look: it pops up when the
	// pointer leaves it and goes down again on return. The dialog does not move.
	if (pushed_button != nullptr) {
		pushed_button->set_pushed(pushed_button->on_widget(sx, sy));
		return true;
	}
	if (!is_draggable() || !is_dragging()) {
		return false;
	}
	move_by_drag(sx, sy);
	// A position that fails is_off_screen(false) is undone at once. One that passes that test but
	// not is_off_screen(true) is allowed but not remembered, so last_good keeps the last place
	// where both were passed.
	if (is_off_screen(false)) {
		return_if_off_screen();
	} else if (!is_off_screen(true)) {
		last_good_x = get_x();
		last_good_y = get_y();
	}
	// The start point follows the pointer, since move_by_drag adds the whole distance to the
	// current position; with a fixed start each event would add the earlier moves again.
	drag_start_x = sx;
	drag_start_y = sy;
	return true;
}

bool Modal_gump::mouse_up(int sx, int sy, int button) {
	if (pushed_button != nullptr) {
		Gump_button* button_up = pushed_button;
		// Cleared before activate, so that a callback which comes back into this dialog finds no
		// press pending.
		pushed_button = nullptr;
		button_up->unpush(button);
		// A press counts only when it is released over the same button; letting go elsewhere
		// cancels it, but the event is still taken.
		if (button_up->on_button(sx, sy, button) != nullptr) {
			button_up->activate(button);
		}
		return true;
	}
	if (!is_draggable() || button != 1 || !is_dragging()) {
		return false;
	}
	move_by_drag(sx, sy);
	if (is_off_screen(false)) {
		return_if_off_screen();
	} else {
		last_good_x = get_x();
		last_good_y = get_y();
	}
	// INT32_MIN in the start point is what is_dragging() reads as no drag. Without this reset the
	// dialog would go on following the pointer.
	drag_start_x = INT32_MIN;
	drag_start_y = INT32_MIN;
	return true;
}

void Modal_gump::list_focus_widgets(std::vector<Gump_widget*>&) {}

std::vector<Gump_widget*> Modal_gump::sorted_focus_widgets() {
	std::vector<Gump_widget*> widgets;
	list_focus_widgets(widgets);
	// Nulls must go before the sort, because the comparison dereferences its arguments. The sort
	// is stable, so widgets at the same position keep the order in which the dialog listed them.
	std::erase(widgets, nullptr);
	std::stable_sort(widgets.begin(), widgets.end(), [](const Gump_widget* a, const Gump_widget* b) {
		const Gump_widget::Rect ra = a->get_rect();
		const Gump_widget::Rect rb = b->get_rect();
		return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;
	});
	return widgets;
}

void Modal_gump::repaint_for_key() {
	paint();
	mark_painted();
}

// Returns false for a key the dialog has no use for: with no focusable widgets, with no focus yet
// (focus_index -1) on a key that does not move it, or for Left and Right on a plain button.
bool Modal_gump::key_down(int key, int chr) {
	const std::vector<Gump_widget*> widgets = sorted_focus_widgets();
	const int n = static_cast<int>(widgets.size());
	if (n == 0) {
		return false;
	}
	// The list may have become shorter since the last key, so an index past its end moves to the
	// last widget.
	if (focus_index >= n) {
		focus_index = n - 1;
	}
	const int previous_key = uses_page_keys() ? SDLK_PAGEUP : SDLK_UP;
	const int next_key = uses_page_keys() ? SDLK_PAGEDOWN : SDLK_DOWN;
	if (key == previous_key || key == next_key) {
		// From no focus, the previous key starts at the last widget and the next key at the first.
		// After that the focus wraps: with 4 widgets, going back from 0 gives (0 + 4 - 1) % 4 = 3.
		if (focus_index < 0) {
			focus_index = key == previous_key ? n - 1 : 0;
		} else {
			focus_index = key == previous_key ? (focus_index + n - 1) % n : (focus_index + 1) % n;
		}
		repaint_for_key();
		return true;
	}
	if (focus_index < 0) {
		return false;
	}
	Gump_widget* focused = widgets[static_cast<size_t>(focus_index)];
	Gump_button* button = focused->as_button();
	if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && button != nullptr) {
		button->activate(1);
		// The command may have closed the dialog, which then must not be painted again. It may
		// also have destroyed the button, so neither it nor the widget list is used after
		// activate.
		if (!done) {
			repaint_for_key();
		}
		return true;
	}
	if (key == SDLK_RIGHT || key == SDLK_LEFT) {
		if (button != nullptr && (dynamic_cast<Gump_ToggleButton*>(button) != nullptr ||
		                          dynamic_cast<Gump_ToggleTextButton*>(button) != nullptr)) {
			// Toggles are stepped by mouse button number: Left acts as button 3 and Right as
			// button 1, so the toggle itself decides what each one does.
			button->activate(key == SDLK_LEFT ? 3 : 1);
			repaint_for_key();
			return true;
		}
		// A widget that is no button, such as a slider, gets the arrow key itself, and the dialog
		// is painted again only if the widget took it.
		if (button == nullptr) {
			const bool taken = focused->key_down(key, chr);
			if (taken) {
				repaint_for_key();
			}
			return taken;
		}
	}
	return false;
}

void Modal_gump::paint_focus_frame() {
	const std::vector<Gump_widget*> widgets = sorted_focus_widgets();
	const int n = static_cast<int>(widgets.size());
	if (n == 0 || focus_index < 0) {
		return;
	}
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return;
	}
	// The index is limited for this drawing only and not stored; key_down does the lasting
	// correction.
	const Gump_widget::Rect r = widgets[static_cast<size_t>(std::min(focus_index, n - 1))]->get_rect();
	int colour = 255;
	if (Game_window* gwin = Game_window::get_instance(); gwin && gwin->get_pal()) {
		colour = gwin->get_pal()->closest_colour(63, 63, 63, 224);
	}
	buffer->draw_box(r.x - 2, r.y - 2, r.w + 4, r.h + 4, 1, 255, static_cast<uint8_t>(colour));
}

void Modal_gump::set_procedural_background(const Rect& r, int colour, bool recentre) {
	corner_shape = ShapeID(corner_shape_number, 0, shape_file_engine);
	// The low five bits of 0x9FE0 are zero, so the OR puts the colour into them unchanged: 5 gives
	// 0x9FE5 and 16 gives 0x9FF0. A colour outside 0 .. 16 gives no transform.
	corner_shape.set_palette_transform(colour >= 0 && colour <= 16 ? (colour | 0x9FE0) : 0);
	const bool had = background_rect.w != 0 || background_rect.h != 0 || background_rect.x != 0 ||
	                 background_rect.y != 0;
	const bool changed = had && (background_rect.x != r.x || background_rect.y != r.y ||
	                             background_rect.w != r.w || background_rect.h != r.h);
	background_rect = {r.x - 2, r.y - 2, r.w + 4, r.h + 4};
	// A check mark from an earlier call is used again, so calling this twice does not add a second
	// one.
	Checkmark_button* check = nullptr;
	for (const auto& widget : get_elems()) {
		if (auto* found = dynamic_cast<Checkmark_button*>(widget.get())) {
			check = found;
			break;
		}
	}
	if (check == nullptr || changed) {
		const int bottom_edge = r.y + r.h;
		int left = r.x - 29;
		int top = bottom_edge - 44;
		int bottom = bottom_edge - 4;
		// The decoration's origin is the bottom-left corner of the grown box, where paint draws
		// it: x is r.x - 2 and y is bottom_edge + 2. The frame's extents from that point replace
		// the fixed estimate above.
		if (const Shape_frame* frame = corner_shape.lookup_frame().frame) {
			left = r.x - 2 - frame->get_xleft();
			top = bottom_edge + 2 - frame->get_yabove();
			bottom = bottom_edge + 2 + frame->get_ybelow();
		}
		if (check == nullptr) {
			check = static_cast<Checkmark_button*>(add_elem(std::make_unique<Checkmark_button>(this, 0, 0)));
		}
		// A check mark without a frame counts as 20 x 20 with its origin at
		// its top right.
		int cw = 20;
		int ch = 20;
		int cxleft = 20;
		int cyabove = 20;
		if (const Shape_frame* frame = check->lookup_frame().frame) {
			cw = frame->get_width();
			ch = frame->get_height();
			cxleft = frame->get_xleft();
			cyabove = frame->get_yabove();
		}
		// Centres the mark between the decoration's left edge and r.x, then adds its own offsets
		// to get from its top-left corner to its origin. With no frames, r.x = 0 and bottom_edge =
		// 100, left is -29, top 56 and bottom 96, which puts the origin at (-4, 86).
		check->set_pos((left + r.x - cw) / 2 + cxleft, (top + bottom - ch) / 2 + cyabove);
	}
	// The five colours go back to their defaults on every call, so a dialog that wants others must
	// set them afterwards.
	box_border_colour = default_border_colour;
	box_fill_colour = default_fill_colour;
	box_light_colour = default_light_colour;
	box_corner_colour = default_corner_colour;
	box_dark_colour = default_dark_colour;
	if (recentre) {
		recenter();
	}
}

void Modal_gump::set_popup_message(const std::string& text, int milliseconds) {
	std::cout << "Adding popup message to gump: " << text << std::endl;
	popup_message = text;
	// A negative time counts as 0, and the popup then goes at the next run(). A new message
	// replaces the old one together with its deadline.
	popup_deadline = Ticks::now_ms() + static_cast<uint64_t>(std::max(0, milliseconds));
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

bool Modal_gump::run() {
	if (!popup_message.empty() && Ticks::now_ms() >= popup_deadline) {
		std::cout << "need to clear popup message" << std::endl;
		popup_message.clear();
		return true;
	}
	return false;
}

// The box is widened to take in the decorations at both bottom corners. The min and max keep the
// result at least as large as the box when a frame's extent is negative.
Gump::Rect Modal_gump::get_shape_rect() const {
	const Rect& bg = background_rect;
	if (bg.x == 0 && bg.y == 0 && bg.w == 0 && bg.h == 0) {
		return Gump::get_shape_rect();
	}
	Rect r = bg;
	if (const Shape_frame* frame = corner_shape.lookup_frame().frame) {
		const int bottom = bg.y + bg.h;
		const int x0 = std::min(bg.x - frame->get_xleft(), bg.x);
		const int x1 = std::max(bg.x + bg.w + frame->get_xright(), bg.x + bg.w);
		const int y0 = std::min(bottom - frame->get_yabove(), bg.y);
		const int y1 = std::max(bottom + frame->get_ybelow(), bottom);
		r = {x0, y0, x1 - x0, y1 - y0};
	}
	r.x += get_x();
	r.y += get_y();
	return r;
}

Gump::Rect Modal_gump::popup_anchor() const {
	const Rect& bg = background_rect;
	if (bg.x != 0 || bg.y != 0 || bg.w != 0 || bg.h != 0) {
		return {bg.x + get_x(), bg.y + get_y(), bg.w, bg.h};
	}
	Rect s = get_shape_rect();
	// A dialog with a shape has no box to go by, so its rectangle is taken 27 narrower on the left
	// and 3 on the right.
	s.x += 27;
	s.w -= 30;
	return s;
}

// The popup needs the text height + 8 above the anchor. With a text height of 8 and the clip at 0,
// an anchor at y = 40 gives 24 and false, while one at y = 10 would give -6, so box_y becomes 0
// and the result is true. The font must be set; both callers check it.
bool Modal_gump::popup_over_box(const Rect& anchor, int& box_y) const {
	const Image_buffer8* buffer = current_paint_buffer();
	const int above = anchor.y - font->text_height() - 8;
	const int top = buffer != nullptr ? buffer->get_clip_y() : above;
	box_y = std::max(above, top);
	return box_y != above;
}

// Needs a paint buffer and a font. The text is centred on the anchor, and the box covers whichever
// is wider: an anchor at x = 100 of width 60 with a text of width 100 puts the text at 80 and a
// box of width 104 at 78, so 2 pixels stay free on either side.
void Modal_gump::paint_popup(const Rect& anchor, int box_y) {
	Image_buffer8* buffer = current_paint_buffer();
	const int tw = font->text_width(popup_message.c_str());
	const int th = font->text_height();
	const int tx = anchor.x + anchor.w / 2 - tw / 2;
	buffer->fill8_rect(box_fill_colour, std::max(anchor.w, tw + 4), th + 8, std::min(tx - 2, anchor.x), box_y);
	font->draw_text(buffer, popup_message.c_str(), tx, box_y + 4);
}

void Modal_gump::paint_popup_over_box() {
	if (popup_message.empty() || !font || current_paint_buffer() == nullptr) {
		return;
	}
	const Rect anchor = popup_anchor();
	int box_y = 0;
	if (popup_over_box(anchor, box_y)) {
		paint_popup(anchor, box_y);
	}
}

void Modal_gump::paint() {
	Image_buffer8* buffer = current_paint_buffer();
	const Rect& bg = background_rect;
	if (bg.x != 0 || bg.y != 0 || bg.w != 0 || bg.h != 0) {
		const Rect s{bg.x + get_x(), bg.y + get_y(), bg.w, bg.h};
		// The decorations are drawn first, so the box lies over their inner parts.
		corner_shape.draw_at(s.x, s.y + s.h);
		corner_shape.draw_at(s.x + s.w, s.y + s.h);
		if (buffer != nullptr) {
			buffer->draw_box(s.x, s.y, s.w, s.h, 1, 255, box_border_colour);
			buffer->draw_beveled_box(s.x + 1, s.y + 1, s.w - 2, s.h - 2, 1, box_fill_colour, box_light_colour,
			                         box_corner_colour, box_dark_colour, box_dark_colour, box_fill_colour);
		}
	}
	// A popup above the box goes under the gump's own picture as ever; one
	// with no room above (a dialog as tall as the window) would be drawn
	// outside the buffer and never seen, so it comes over the box's top,
	// painted after the box.
	if (!popup_message.empty() && font && buffer != nullptr) {
		const Rect anchor = popup_anchor();
		int box_y = 0;
		if (!popup_over_box(anchor, box_y)) {
			paint_popup(anchor, box_y);
		}
	}
	Gump::paint();
	paint_popup_over_box();
}

int Modal_gump::padded_text_width(const std::string& text) const {
	return (font ? font->text_width(text.c_str()) : 0) + 12;
}

void Modal_gump::widen_for_text(const std::string& text) {
	int widest = 0;
	if (font) {
		std::istringstream lines(text);
		for (std::string line; std::getline(lines, line);) {
			int w = 0;
			int h = 0;
			font->measure_text_block(line.c_str(), w, h, 0);
			widest = std::max(widest, w);
		}
	}
	// The box only grows, so several texts can be passed one after another and the widest decides.
	background_rect.w = std::max(background_rect.w, widest + 12);
	recenter();
}

// Does nothing without a box. With a box of width 104, two widgets of width 30 and a gap of 10,
// avail is 100 and spacing (100 - 60) / 2 = 20; the widgets go to r.x + 12 and r.x + 62, leaving
// 12 free at both ends. Heights are not changed.
void Modal_gump::distribute_widgets(std::span<Gump_widget* const> widgets, int gap) {
	Rect& r = background_rect;
	if (r.x == 0 && r.y == 0 && r.w == 0 && r.h == 0) {
		return;
	}
	const int n = static_cast<int>(widgets.size());
	int avail = r.w - 4;
	int total = 0;
	for (const Gump_widget* widget : widgets) {
		if (widget != nullptr) {
			total += widget->get_rect().w;
		}
	}
	// When the widgets and their gaps do not fit, the box grows by exactly what is lacking, and
	// the spacing then comes out as gap.
	if (avail < gap * n + total) {
		r.w += gap * n + total - avail;
		recenter();
		avail = gap * n + total;
	}
	// Returns here because the spacing below divides by n.
	if (n == 0) {
		return;
	}
	const int spacing = (avail - total) / n;
	int x = r.x + spacing / 2 + 2;
	for (Gump_widget* widget : widgets) {
		if (widget == nullptr) {
			continue;
		}
		widget->set_pos(x, widget->get_y());
		x += spacing + widget->get_rect().w;
	}
}

void Modal_gump::distribute_widgets(std::span<const std::unique_ptr<Gump_widget>> widgets, int gap) {
	std::vector<Gump_widget*> plain;
	plain.reserve(widgets.size());
	for (const auto& widget : widgets) {
		plain.push_back(widget.get());
	}
	// The list holds plain pointers for this call; ownership stays with the caller. The explicit
	// span type selects the overload above.
	distribute_widgets(std::span<Gump_widget* const>(plain), gap);
}
