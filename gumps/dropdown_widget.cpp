/*
 * Keeps a face and a pop-up as two children and decides which of them gets each event. A click on
 * the face opens the pop-up; a choice by mouse or keyboard ends in accept_selection, which stores
 * the index as the frame number, and run closes the pop-up once the deadline has passed. Closing
 * after a choice therefore needs run to be called regularly. A closed pop-up is only moved to sort
 * layer -3, not removed, so both children exist from construction on.
 */
#include "gumps/dropdown_widget.h"

#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/scrollable_widget.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"

#include <SDL3/SDL_keycode.h>
#include <algorithm>

namespace {
using Face = SelfManaged<CallbackButtonBase<DropDown_widget, DropDown_widget::Button>>;
using Popup_list = CallbackButtonBase<DropDown_widget, StringList_widget>;

void game_area(int& w, int& h) {
	Game_window* gwin = Game_window::get_instance();
	w = gwin ? gwin->get_game_width() : 0;
	h = gwin ? gwin->get_game_height() : 0;
}

void all_dirty() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}
} // namespace

DropDown_widget::Button::Button(Gump_Base* parent, int px, int py, int w, std::shared_ptr<Font> font)
    : Text_button(parent, "", px, py, w, 0, std::move(font)) {}

// Tries ever shorter beginnings until one fits, then centres it left of the arrow. On a face 60
// wide a text of 40 pixels passes 40 < 51 and starts at (50 - 40) >> 1 = 5.
void DropDown_widget::Button::set_text(const std::string& text) {
	const std::shared_ptr<Font>& font = get_font();
	if (text.empty() || !font) {
		return;
	}
	for (size_t k = text.size(); k >= 1; --k) {
		const int w = font->span_width(text.c_str(), k);
		if (w < width - 9) {
			Text_button::set_text(text.substr(0, k));
			set_text_x((width - 10 - w) >> 1);
			return;
		}
	}
}

void DropDown_widget::Button::paint() {
	Text_button::paint();
	Image_buffer8* buffer = current_paint_buffer();
	if (!buffer) {
		return;
	}
	const int cx = buffer->get_clip_x();
	const int cy = buffer->get_clip_y();
	const int cw = buffer->get_clip_w();
	const int ch = buffer->get_clip_h();
	Rect inner = get_inner_rect();
	local_to_screen(inner.x, inner.y);
	const int x = inner.x + width;
	const int y = inner.y + height;
	// Rows of 1, 3, 5 and 7 pixels from the bottom up, each starting one pixel further left, make
	// the arrow.
	for (int k = 0; k < 4; ++k) {
		buffer->fill_hline8(0, 2 * k + 1, x - 8 - k, y - 6 - k);
	}
	buffer->set_clip(cx, cy, cw, ch);
}

DropDown_widget::DropDown_widget(Gump_Base* parent, const std::vector<std::string>& items, int selected, int px, int py,
                                 int w)
    : IterableGump_widget<Shared_widget_list>(parent, -1, px, py, selected, shape_file_gumps), items(items) {
	children.resize(2);
	face = std::make_shared<Face>(this, &DropDown_widget::on_face_activated, nullptr, this, 0, 0, w);
	children[0] = face;
	const int h = face_height();
	popup_list = std::make_shared<Popup_list>(
	    this, nullptr, static_cast<void (DropDown_widget::*)(Gump_widget*, int)>(&DropDown_widget::accept_from), this,
	    items, selected, 0, h, StringList_widget::Colours{}, 0, 0, nullptr);
	children[1] = popup_list;
	if (selected >= 0 && selected < static_cast<int>(items.size())) {
		face->set_text(items[static_cast<size_t>(selected)]);
	}
	int area_w = 0;
	int area_h = 0;
	game_area(area_w, area_h);
	const Rect r = popup_list->get_rect();
	if (r.y + r.h > area_h) {
		popup_list->set_pos(popup_list->get_x(), popup_list->get_y() - (r.y + r.h - area_h));
	}
	// Moving cannot help a list taller than the game area. In an area 200 high, a list of 260 goes
	// into a pane of 198 that starts at the top of the screen. The test for more than 2 keeps the
	// pane's height above 0, also with no game window, when the area is 0.
	if (r.h > area_h && area_h > 2) {
		int tx = 0;
		int top = 0;
		screen_to_local(tx, top);
		auto pane = std::make_shared<Scrollable_widget>(this, 0, top, r.w, area_h - 2, 1, Scrollable_widget::bar_always,
		                                                false, 144);
		pane->set_owner_sets_layer(true);
		popup_list->set_parent(pane->get_pane());
		pane->get_pane()->children.push_back(popup_list);
		pane->arrange_children();
		pane->set_line_step(popup_list->get_line_height(), true);
		pane->run();
		children[1] = pane;
	}
	children[1]->set_sort_layer(-3);
}

DropDown_widget::~DropDown_widget() = default;

int DropDown_widget::face_height() const {
	return face->get_rect().h;
}

void DropDown_widget::set_popup_open(bool open) {
	Gump_widget* popup = children[1].get();
	if (open) {
		popup_open = true;
		face->set_pushed(true);
		popup->set_sort_layer(2);
		popup->set_pos(0, face_height());
		const Rect r = popup->get_rect();
		int area_w = 0;
		int area_h = 0;
		game_area(area_w, area_h);
		// What sticks out on the right or at the bottom is pushed back: a bottom edge at 215 in an
		// area 200 high moves the pop-up up by 15. The screen position is noted after that, for
		// run to hold on to.
		const int e = std::max(0, r.x + r.w - area_w);
		const int g = std::max(0, r.y + r.h - area_h);
		if (e != 0 || g != 0) {
			popup->set_pos(popup->get_x() - e, popup->get_y() - g);
		}
		int sx = popup->get_x();
		int sy = popup->get_y();
		local_to_screen(sx, sy);
		popup_screen_x = sx;
		popup_screen_y = sy;
	} else {
		popup->set_sort_layer(-3);
		popup_open = false;
		face->set_pushed(false);
	}
	all_dirty();
}

void DropDown_widget::on_face_activated() {
	set_popup_open(true);
}

void DropDown_widget::accept_from(Gump_widget* list, int button) {
	accept_selection(static_cast<StringList_widget*>(list), button);
}

void DropDown_widget::accept_selection(StringList_widget* list, int button) {
	const int s = list->get_value();
	set_frame(s);
	if (s >= 0 && s < static_cast<int>(items.size())) {
		face->set_text(items[static_cast<size_t>(s)]);
	}
	// The choice counts at once; only the closing waits. A choice at 5000 ms sets the deadline to
	// 5100, and a second one at 5040 pulls it in to 5040.
	const uint64_t now = Ticks::now_ms();
	// A second choice before the pop-up closed closes it at the next run.
	close_deadline = close_is_pending ? now : now + close_delay_ms;
	close_is_pending = true;
	activate(button);
}

bool DropDown_widget::run() {
	bool changed = false;
	if (popup_open) {
		if (close_is_pending) {
			changed = true;
			if (Ticks::now_ms() >= close_deadline) {
				set_popup_open(false);
				close_is_pending = false;
			}
		}
		// Asked again, since the deadline above may just have closed the pop-up.
		if (popup_open) {
			Gump_widget* popup = children[1].get();
			int sx = popup->get_x();
			int sy = popup->get_y();
			local_to_screen(sx, sy);
			if (sx != popup_screen_x || sy != popup_screen_y) {
				// Kept put on screen while the ancestors move or scroll.
				popup->set_pos(popup->get_x() + popup_screen_x - sx, popup->get_y() + popup_screen_y - sy);
				changed = true;
			}
		}
	} else {
		// A close still pending from a pop-up shut by other means must not shut the next one.
		close_is_pending = false;
	}
	for (const auto& child : children) {
		if (child) {
			// run stands first so that each child gets its cycle even after another has reported a
			// change.
			changed = child->run() || changed;
		}
	}
	return changed;
}

bool DropDown_widget::mouse_down(int sx, int sy, int button) {
	if (!popup_open) {
		return face->mouse_down(sx, sy, button);
	}
	if (children[1]->mouse_down(sx, sy, button)) {
		return true;
	}
	// A press outside the pop-up closes it. The face is not given the press, but one that lands on
	// the face counts as taken.
	set_popup_open(false);
	return face->on_widget(sx, sy);
}

bool DropDown_widget::mouse_up(int sx, int sy, int button) {
	if (popup_open && children[1]->mouse_up(sx, sy, button)) {
		return true;
	}
	return face->mouse_up(sx, sy, button);
}

bool DropDown_widget::mouse_wheel_down(int sx, int sy) {
	return popup_open && children[1]->mouse_wheel_down(sx, sy);
}

bool DropDown_widget::mouse_wheel_up(int sx, int sy) {
	return popup_open && children[1]->mouse_wheel_up(sx, sy);
}

bool DropDown_widget::mouse_drag(int sx, int sy) {
	return popup_open && children[1]->mouse_drag(sx, sy);
}

bool DropDown_widget::key_down(int key, int) {
	if (!popup_open) {
		return false;
	}
	const int count = static_cast<int>(items.size());
	const int v = popup_list->get_value();
	switch (key) {
	case SDLK_RETURN:
	case SDLK_KP_ENTER:
		accept_selection(popup_list.get(), 0);
		break;
	case SDLK_ESCAPE:
		set_popup_open(false);
		break;
	case SDLK_DOWN: {
		// With nothing chosen Down starts at 0, and it stops at the last entry: with 5 entries, 4
		// stays 4. The inner max keeps an empty list at 0.
		const int n = v < 0 ? 0 : std::min(v + 1, std::max(0, count - 1));
		popup_list->set_value(n);
		set_frame(n);
		break;
	}
	case SDLK_UP:
		popup_list->set_value(v <= 0 ? 0 : v - 1);
		break;
	default:
		break;
	}
	return true;
}

Gump_widget* DropDown_widget::get_held_button() {
	if (popup_open) {
		return this;
	}
	return IterableGump_widget<Shared_widget_list>::get_held_button();
}

// Sets the choice from code: activate is not called, and the pop-up stays open or closed as it
// was. An index outside the list leaves the old text on the face.
void DropDown_widget::set_value(int index) {
	set_frame(index);
	popup_list->set_value(index);
	if (index >= 0 && index < static_cast<int>(items.size())) {
		face->set_text(items[static_cast<size_t>(index)]);
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		const Rect r = get_rect();
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

// The face joined with the origin and the 11 pixels below it, so a face 9 high at the origin still
// gives 11. The open pop-up is left out.
Gump_widget::Rect DropDown_widget::get_rect() const {
	const Rect f = face->get_rect();
	int ox = 0;
	int oy = 0;
	origin_on_screen(ox, oy);
	const int x0 = std::min(f.x, ox);
	const int y0 = std::min(f.y, oy);
	const int x1 = std::max(f.x + f.w, ox);
	const int y1 = std::max(f.y + f.h, oy + 11);
	return {x0, y0, x1 - x0, y1 - y0};
}
