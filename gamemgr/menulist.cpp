/*
 * Draws menu entries and runs the loop in which the player picks one by mouse, touch or keyboard.
 * An entry works out its rectangle when built, repaints only while its dirty flag is set, and
 * answers an event with true when it has been chosen. Menu_list::run paints the entries, drains
 * the event queue, moves the selection and the pointer, and returns once an entry answers true or
 * the player cancels or quits. The index in selection outlives the highlight: has_selection tells
 * whether it is highlighted now.
 */
#include "gamemgr/menulist.h"

#include "app/pointer_cursor.h"
#include "app/quit_request.h"
#include "app/screenshots.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <sstream>

namespace {
void show_area(Game_window* gwin, int x, int y, int w, int h) {
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win != nullptr) {
		win->show(x, y, w, h);
	}
}

// A release of any mouse button counts, wherever it happens; Menu_list::run checks the position
// first.
bool activates(const SDL_Event& event) {
	if (event.type == SDL_EVENT_MOUSE_BUTTON_UP) {
		return true;
	}
	return event.type == SDL_EVENT_KEY_DOWN && (event.key.key == SDLK_RETURN || event.key.key == SDLK_KP_ENTER);
}

std::vector<std::string> split_lines(const std::string& text) {
	std::vector<std::string> lines;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		lines.push_back(line);
	}
	// The result is never empty, so an entry with empty text still gets the height of one line.
	if (lines.empty()) {
		lines.emplace_back();
	}
	return lines;
}

int text_width(const std::shared_ptr<Font>& font, const std::string& text) {
	return font != nullptr ? font->text_width(text.c_str()) : 0;
}

int text_height(const std::shared_ptr<Font>& font) {
	return font != nullptr ? font->text_height() : 0;
}

// The pointer's rectangle grown by a pixel on each side.
void show_pointer_area(Game_window* gwin, const Pointer_cursor* pointer) {
	if (pointer == nullptr) {
		return;
	}
	// With the pointer at x 100, a hot spot of 3 and a width of 16, the image covers 97 to 112 and
	// the area shown 96 to 113.
	show_area(gwin, pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
	          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
}

// A window point in the coordinates the entries were placed in (the scene
// layer's while one is open).
void window_to_game(Game_window* gwin, float fx, float fy, int& gx, int& gy) {
	gx = static_cast<int>(fx);
	gy = static_cast<int>(fy);
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win != nullptr) {
		win->screen_to_game(gx, gy, gwin->get_fastmouse() && win->is_fullscreen(), gx, gy);
	}
}
} // namespace

MenuEntry::MenuEntry(Shape_frame* highlighted, Shape_frame* normal, int x_, int y_)
    : MenuObject(x_, y_), frame_on(highlighted), frame_off(normal) {
	int width = 0;
	int height = 0;
	// The rectangle takes the larger extent of the two frames, so it does not change with the
	// highlight. Extents of 10 left and 9 right make a width of 20; at x 160 that gives x1 150 and
	// x2 170.
	for (const Shape_frame* f : {frame_on, frame_off}) {
		if (f != nullptr) {
			width = std::max(width, f->get_xleft() + f->get_xright() + 1);
			height = std::max(height, f->get_yabove() + f->get_ybelow() + 1);
		}
	}
	x1 = x - width / 2;
	x2 = x1 + width;
	y1 = y;
	y2 = y + height;
}

void MenuEntry::paint(Game_window* gwin) {
	if (!dirty) {
		return;
	}
	dirty = false;
	Shape_frame* frame = selected ? frame_on : frame_off;
	Image_buffer8* buffer = current_paint_buffer();
	if (frame != nullptr && frame->get_data() != nullptr && buffer != nullptr) {
		// Centred by the width of the frame being drawn, so two frames of different widths share
		// the same middle.
		const int left = x - frame->get_width() / 2;
		if (frame->is_rle()) {
			frame->draw_rle(buffer, left, y);
		} else {
			frame->draw(buffer, left, y);
		}
	}
	show_area(gwin, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

bool MenuEntry::handle_event(const SDL_Event& event) {
	return activates(event);
}

MenuTextEntry::MenuTextEntry(std::shared_ptr<Font> highlighted, std::shared_ptr<Font> normal, const std::string& text_,
                             int x_, int y_)
    : MenuTextObject(std::move(highlighted), std::move(normal), text_, x_, y_) {
	const int w = text_width(font, text);
	const int h = text_height(font);
	// A text 40 wide at x 160 gives x1 141 and x2 182.
	x1 = x - w / 2 + 1;
	x2 = x1 + w + 1;
	y1 = y;
	y2 = y + h + 1;
}

void MenuTextEntry::paint_text(Game_window* gwin, int left) {
	// A disabled entry keeps the normal font even while selected, and handle_event never lets it
	// be chosen.
	const std::shared_ptr<Font>& chosen = selected && enabled ? font_on : font;
	if (chosen != nullptr && current_paint_buffer() != nullptr) {
		chosen->draw_text_box(current_paint_buffer(), text.c_str(), left, y1, x2 - left, y2 - y1, 0, false, true);
	}
	show_area(gwin, left, y1, x2 - left, y2 - y1);
}

void MenuTextEntry::paint(Game_window* gwin) {
	if (!dirty) {
		return;
	}
	dirty = false;
	paint_text(gwin, x1);
}

bool MenuTextEntry::handle_event(const SDL_Event& event) {
	return activates(event) && enabled;
}

MenuGameEntry::MenuGameEntry(std::shared_ptr<Font> highlighted, std::shared_ptr<Font> normal,
                             const std::string& text_, Shape_frame* icon_, int x_, int y_)
    : MenuTextEntry(std::move(highlighted), std::move(normal), text_, x_, y_), icon(icon_) {
	// The base constructor measured the text as a single line; here the rectangle is worked out
	// again from the widest line and the number of lines.
	const std::vector<std::string> lines = split_lines(text);
	int widest = 0;
	for (const std::string& line : lines) {
		widest = std::max(widest, text_width(font, line));
	}
	const int n = static_cast<int>(lines.size());
	const int fh = text_height(font);
	x1 = x - widest / 2 + 1;
	text_left = x1;
	x2 = x1 + widest + 1;
	y1 = y;
	y2 = y + n * (fh + 1);
	if (icon != nullptr) {
		// The same left edge that paint computes from text_left, so the mouse also finds the entry
		// over its icon. With a widest line of 60 at x 160 and an icon 20 wide, text_left is 131
		// and both come to 108.
		x1 = x - widest / 2 - icon->get_xleft() - icon->get_xright() - 3;
		y2 = std::max(y2, y + icon->get_yabove() + icon->get_ybelow() + 1);
	}
}

void MenuGameEntry::paint(Game_window* gwin) {
	if (!dirty) {
		return;
	}
	dirty = false;
	if (icon != nullptr) {
		const int iw = icon->get_xleft() + icon->get_xright() + 1;
		const int ih = icon->get_yabove() + icon->get_ybelow() + 1;
		const int left = text_left - iw - 3;
		Image_buffer8* buffer = current_paint_buffer();
		if (icon->get_data() != nullptr && buffer != nullptr) {
			if (icon->is_rle()) {
				icon->draw_rle(buffer, left, y);
			} else {
				icon->draw(buffer, left, y);
			}
		}
		show_area(gwin, left, y, iw, ih);
	}
	paint_text(gwin, text_left);
}

MenuTextChoice::MenuTextChoice(std::shared_ptr<Font> highlighted, std::shared_ptr<Font> normal,
                               const std::string& label, int x_, int y_)
    : MenuTextObject(std::move(highlighted), std::move(normal), label, x_, y_) {
	const int w = text_width(font, text);
	// x is the seam between the two parts: the label ends there, and the choices start 32 pixels
	// to its right.
	x1 = x - w;
	x2 = x;
	y1 = y;
	y2 = y + text_height(font);
}

int MenuTextChoice::add_choice(const std::string& value) {
	choices.push_back(value);
	// Room is kept for the widest choice so far, so stepping through them does not change the
	// rectangle.
	max_choice_width = std::max(max_choice_width, text_width(font, value));
	x2 = x + max_choice_width + 32;
	return x2;
}

void MenuTextChoice::paint(Game_window* gwin) {
	if (!dirty) {
		return;
	}
	dirty = false;
	Image_buffer8* buffer = current_paint_buffer();
	const std::shared_ptr<Font>& chosen = selected ? font_on : font;
	const int h = text_height(font);
	if (chosen != nullptr && buffer != nullptr) {
		chosen->draw_text(buffer, text.c_str(), x1, y1);
	}
	show_area(gwin, x1, y1, x - x1, h);
	// A choice number outside the list (none yet) shows no choice.
	if (choice >= 0 && choice < static_cast<int>(choices.size())) {
		if (buffer != nullptr) {
			// Clears the full width of the widest choice first; a shorter text would otherwise
			// leave the end of a longer one on screen.
			buffer->fill8_rect(0, max_choice_width, h, x + 32, y);
			if (font != nullptr) {
				font->draw_text(buffer, choices[static_cast<size_t>(choice)].c_str(), x + 32, y);
			}
		}
		show_area(gwin, x + 32, y, max_choice_width, h);
	}
}

bool MenuTextChoice::handle_event(const SDL_Event& event) {
	const int count = static_cast<int>(choices.size());
	const bool next = event.type == SDL_EVENT_MOUSE_BUTTON_UP ||
	                  (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_RIGHT);
	const bool previous = event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_LEFT;
	// Both directions wrap: with three choices, next goes from 2 to 0 and previous from 0 to 2.
	// With none, choice becomes 0 or -1, both outside the list, and paint draws no choice.
	if (next) {
		choice = count == 0 ? 0 : (choice + 1) % count;
		dirty = true;
	} else if (previous) {
		choice = choice <= 0 ? count - 1 : choice - 1;
		dirty = true;
	}
	// Changing the value never ends the menu; the dirty flag brings the new text on screen in the
	// next pass of run.
	return false;
}

void Menu_list::set_selection(int i) {
	if (i < 0 || i >= get_count()) {
		return;
	}
	// The old entry is cleared before the new one is set, so choosing the same index again leaves
	// it selected.
	if (has_selection && selection >= 0 && selection < get_count()) {
		get_entry(selection)->set_selected(false);
	}
	selection = i;
	get_entry(i)->set_selected(true);
	has_selection = true;
}

void Menu_list::set_selection_at(int px, int py) {
	// Motion within the selected entry changes nothing, which spares clearing and setting it
	// again.
	if (has_selection && selection >= 0 && selection < get_count() && get_entry(selection)->is_mouse_over(px, py)) {
		return;
	}
	if (has_selection && selection >= 0 && selection < get_count()) {
		get_entry(selection)->set_selected(false);
	}
	for (int i = 0; i < get_count(); ++i) {
		if (get_entry(i)->is_mouse_over(px, py)) {
			selection = i;
			get_entry(i)->set_selected(true);
			has_selection = true;
			return;
		}
	}
	// selection keeps its index although nothing is highlighted, so an arrow key can return to it.
	has_selection = false;
}

int Menu_list::answer(int index) const {
	const MenuObject* entry = get_entry(index);
	return entry->get_has_id() ? entry->get_id() : index;
}

int Menu_list::run(Game_window* gwin) {
	if (entries.empty()) {
		return -1;
	}
	// Entries painted in an earlier run would otherwise count as clean and not be drawn.
	for (const auto& entry : entries) {
		entry->set_dirty();
	}
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win != nullptr) {
		win->fill_guard_band();
		win->show_all();
	}
	Pointer_cursor* pointer = Pointer_cursor::current();
	if (pointer != nullptr) {
		pointer->show();
	}
	const int count = get_count();
	// Holds pointer by reference because it is fetched anew in each pass; the one hidden is the
	// latest.
	const auto finish = [&pointer](int value) {
		if (pointer != nullptr) {
			pointer->hide();
		}
		return value;
	};
	for (;;) {
		// A quit asked for before this menu (in a screen it leads back from)
		// is its answer too.
		if (quit_requested()) {
			return finish(-1);
		}
		if (controller_tick_hook != nullptr) {
			controller_tick_hook();
		}
		// Waits up to about 10 ms for input in steps of 1 ms, so the tick hook keeps running while
		// the player does nothing.
		const uint64_t wait_start = Ticks::now_ms();
		for (;;) {
			SDL_PumpEvents();
			if (SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST) || Ticks::now_ms() - wait_start >= 10) {
				break;
			}
			Ticks::sleep_ms(1);
		}
		pointer = Pointer_cursor::current();
		const bool pointer_was_visible = pointer != nullptr && pointer->is_visible();
		if (pointer_was_visible) {
			pointer->hide();
		}
		for (const auto& entry : entries) {
			entry->paint(gwin);
		}
		if (pointer_was_visible) {
			pointer->show();
			show_pointer_area(gwin, pointer);
		}
		bool pointer_moved = false;
		SDL_Event event;
		while (SDL_PollEvent(&event)) {
			if (controller_event_hook != nullptr) {
				controller_event_hook(event, 1);
			}
			if (win != nullptr && win->get_renderer() != nullptr) {
				SDL_ConvertEventToRenderCoordinates(win->get_renderer(), &event);
			}
			int gx = 0;
			int gy = 0;
			if (note_quit_event(event)) {
				return finish(-1);
			}
			switch (event.type) {
			case SDL_EVENT_MOUSE_MOTION:
				// SDL marks mouse events it makes from touches with SDL_TOUCH_MOUSEID; only motion
				// from a real mouse ends touch mode.
				if (pointer_touch_mode != 0 && event.motion.which != SDL_TOUCH_MOUSEID) {
					pointer_touch_mode = 0;
				}
				window_to_game(gwin, event.motion.x, event.motion.y, gx, gy);
				if (pointer != nullptr) {
					// Hidden at the first motion of a batch only. It is shown again once after the
					// queue is drained, however many motions came in.
					if (!pointer_moved) {
						pointer->hide();
					}
					pointer->move(gx, gy);
				}
				pointer_moved = true;
				set_selection_at(gx, gy);
				break;
			case SDL_EVENT_MOUSE_BUTTON_DOWN:
				// With a visible pointer, motion has already set the selection. After a key press
				// or in touch use there may have been none, so the press itself selects and brings
				// the pointer back.
				if (pointer_was_visible) {
					break;
				}
				window_to_game(gwin, event.button.x, event.button.y, gx, gy);
				set_selection_at(gx, gy);
				if (pointer != nullptr) {
					pointer->show();
					show_pointer_area(gwin, pointer);
				}
				break;
			case SDL_EVENT_MOUSE_BUTTON_UP:
				window_to_game(gwin, event.button.x, event.button.y, gx, gy);
				// The release must fall on the selected entry; one beside the entries chooses
				// nothing.
				if (selection >= 0 && selection < count && get_entry(selection)->is_mouse_over(gx, gy) &&
				    get_entry(selection)->handle_event(event)) {
					return finish(answer(selection));
				}
				break;
			case SDL_EVENT_FINGER_DOWN:
				if (pointer_touch_mode == 0 && event.tfinger.fingerID != 0) {
					pointer_touch_mode = 1;
					if (gwin != nullptr) {
						gwin->set_painted();
					}
				}
				break;
			case SDL_EVENT_KEY_DOWN: {
				if (pointer != nullptr) {
					pointer->hide();
					show_pointer_area(gwin, pointer);
				}
				const SDL_Keycode key = event.key.key;
				const SDL_Keymod mod = event.key.mod;
				const bool alt_or_gui = (mod & (SDL_KMOD_ALT | SDL_KMOD_GUI)) != 0;
				if (key == SDLK_ESCAPE) {
					if (has_cancel) {
						return finish(cancel_value);
					}
					break;
				}
				// Without Alt or GUI these keys end here and do not reach the selected entry.
				if (key == SDLK_Q || key == SDLK_X) {
					if (alt_or_gui) {
						return finish(-1);
					}
					break;
				}
				if (key == SDLK_S && (mod & SDL_KMOD_CTRL) != 0 && (mod & SDL_KMOD_ALT) != 0) {
					take_screenshot(true);
				}
				if (key == SDLK_DOWN || key == SDLK_UP) {
					// With nothing highlighted, the first arrow press only brings back the last
					// index, held within the list; the next one moves.
					if (!has_selection) {
						set_selection(std::clamp(selection, 0, count - 1));
					} else if (key == SDLK_DOWN) {
						set_selection(selection + 1 < count ? selection + 1 : 0);
					} else {
						set_selection(selection > 0 ? selection - 1 : count - 1);
					}
					break;
				}
				if (has_selection && selection >= 0 && selection < count && get_entry(selection)->handle_event(event)) {
					return finish(answer(selection));
				}
				break;
			}
			default:
				break;
			}
		}
		if (pointer_moved && pointer != nullptr) {
			pointer->show();
			show_pointer_area(gwin, pointer);
		}
	}
}

void Menu_list::add_page_controls(const std::shared_ptr<Font>& highlighted, const std::shared_ptr<Font>& normal,
                                  int start, int page_size, int count, int centre_x, int y) {
	static constexpr int first_message = 688;
	// Negative ids cannot be mistaken for an index, and none is the -1 that run returns for a
	// quit.
	static constexpr int ids[4] = {-8, -7, -6, -5};
	int widest = 0;
	for (int k = 0; k < 4; ++k) {
		widest = std::max(widest, text_width(normal, Message_table::message_text(first_message + k)));
	}
	const int slot = widest + 16;
	// At least 1, because the next line divides by it.
	const int size = std::max(1, page_size);
	// Start of the last page: 25 items in pages of 10 give 24 - 4 = 20, and 20 items give 19 - 9 =
	// 10.
	const int last = count > 0 ? (count - 1) - (count - 1) % size : 0;
	// The outer two are left out where the inner one beside them reaches the same page. With start
	// 10, size 10 and last 20, only the inner two are shown.
	const bool shown[4] = {start != 0 && start != size, start != 0, start != last,
	                       start != last && start + size != last};
	for (int k = 0; k < 4; ++k) {
		if (!shown[k]) {
			continue;
		}
		// Slots are fixed, so a control left out leaves a gap and the others do not shift. With a
		// slot of 56 the centres lie 84 and 28 to either side of centre_x.
		auto entry = std::make_unique<MenuTextEntry>(highlighted, normal,
		                                             Message_table::message_text(first_message + k),
		                                             centre_x - (3 * slot) / 2 + k * slot, y);
		entry->set_id(ids[k]);
		add_entry(std::move(entry));
	}
}
