/*
 * Draws the controller's ring menu and a small text note, each on its own overlay layer above the
 * game. Opening only stores the title, entries and refresh function; the repeated update then
 * refreshes the entries, reads the stick, repaints when the visible content has changed and moves
 * the layer when its place has. Closing hides the ring and runs the entry selected by the last
 * update, and cancelling does the same with the selection cleared. Both states live in function
 * statics, so a layer is reused from one opening to the next while it stays alive.
 */
#include "input/ring_menu.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"

#include <SDL3/SDL_gamepad.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <numbers>

namespace {
constexpr int ring_menu_overlay_group = 8;
constexpr uint8_t clear_colour = 255;
constexpr int ring_menu_searched_colours = 224;
constexpr int dim_table = 8;
constexpr int vertical_radius = 44;
constexpr double dead_zone = 0.5;
// About 50 degrees in radians. Up to four entries sit 60 degrees apart, so this is wider than half
// a step and makes the outer ones easier to hit.
constexpr double few_catch = 0.8736;
constexpr const char* ring_layer_name = "Radial menu";
constexpr const char* note_layer_name = "Window note";

Image_window8* ring_menu_window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

void ring_menu_window_changed() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// A layer that is gone or already hidden is left alone, so repeated calls cause no repaint.
void hide(int id, const char* name) {
	Image_window8* win = ring_menu_window();
	if (overlay_layer_alive(win, id, name) && win->is_layer_visible(id)) {
		win->set_layer_visible(id, false);
		ring_menu_window_changed();
	}
}

struct Ring_colours {
	uint8_t gold = 0;
	uint8_t dark_gold = 0;
	uint8_t dark_brown = 0;
};

Ring_colours ring_colours() {
	Ring_colours c;
	Game_window* gwin = Game_window::get_instance();
	const Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	if (pal == nullptr) {
		return c;
	}
	const auto find = [pal](int r, int g, int b) {
		// A negative result would wrap when narrowed, -1 becoming 255, which is the clear colour;
		// it is raised to 0 instead.
		return static_cast<uint8_t>(std::max(0, pal->closest_colour(r, g, b, ring_menu_searched_colours)));
	};
	c.gold = find(63, 50, 16);
	c.dark_gold = find(30, 22, 12);
	c.dark_brown = find(14, 10, 6);
	return c;
}

const uint8_t* dimming_table() {
	const Shape_library* lib = Shape_library::get_instance();
	return lib != nullptr ? lib->get_xform(dim_table) : nullptr;
}

// The clear colour stays clear.
void dim_pixel(Image_buffer8& buffer, const uint8_t* table, int x, int y) {
	if (x < 0 || y < 0 || x >= buffer.get_width() || y >= buffer.get_height()) {
		return;
	}
	// Rows are a line width apart in memory, which need not equal the visible width.
	uint8_t& p = buffer.get_pixels()[static_cast<ptrdiff_t>(y) * buffer.get_line_width() + x];
	if (p != clear_colour) {
		p = table[p];
	}
}

void dim_box(Image_buffer8& buffer, int x, int y, int w, int h) {
	if (const uint8_t* table = dimming_table()) {
		for (int py = y; py < y + h; ++py) {
			for (int px = x; px < x + w; ++px) {
				dim_pixel(buffer, table, px, py);
			}
		}
	}
}

void dim_icon(Image_buffer8& buffer, int cx, int cy) {
	if (const uint8_t* table = dimming_table()) {
		for (int dy = -14; dy <= 14; ++dy) {
			for (int dx = -14; dx <= 14; ++dx) {
				// 196 is 14 squared, so a round area of radius 14 is dimmed and the corners of the
				// square are left.
				if (dx * dx + dy * dy <= 196) {
					dim_pixel(buffer, table, cx + dx, cy + dy);
				}
			}
		}
	}
}

void draw_disc(Image_buffer8& buffer, int left, int top, uint8_t fill, uint8_t ring, uint8_t edge) {
	for (int py = 0; py < 28; ++py) {
		for (int px = 0; px < 28; ++px) {
			// Doubled coordinates put the centre between pixels 13 and 14 of the 28, which keeps
			// the disc symmetric. In row 13, pixel 0 has d = 729 + 1 = 730 and is edge, pixel 1
			// has 626 and is ring, and pixel 2 has 530 and is fill.
			const int dx = 2 * px - 27;
			const int dy = 2 * py - 27;
			const int d = dx * dx + dy * dy;
			const int x = left + px;
			const int y = top + py;
			if (x < 0 || y < 0 || x >= buffer.get_width() || y >= buffer.get_height()) {
				continue;
			}
			if (d < 576) {
				buffer.put_pixel8(fill, x, y);
			} else if (d <= 728) {
				buffer.put_pixel8(ring, x, y);
			} else if (d <= 811) {
				buffer.put_pixel8(edge, x, y);
			}
		}
	}
}

void draw_ring(Image_buffer8& buffer, const Font& font, const Ring_menu_state& ring) {
	buffer.fill8(clear_colour);
	const Ring_colours colours = ring_colours();
	const int n = static_cast<int>(ring.entries.size());
	// Only text boxes widen the ring; with icons alone this stays 0 and the ring is a circle.
	int widest = 0;
	for (const Controller_ring_entry& e : ring.entries) {
		if (e.kind == 2) {
			widest = std::max(widest, font.text_width(e.label.c_str()) + 10);
		}
	}
	const int h_radius = ring_horizontal_radius(widest);
	const int font_h = font.text_height();
	for (int j = 0; j < n; ++j) {
		const Controller_ring_entry& e = ring.entries[static_cast<size_t>(j)];
		const bool selected = j == ring.selected;
		// Angles run clockwise from the top, hence sine for x and cosine for y. The vertical
		// offset is subtracted because screen rows count downwards.
		const double c = ring_entry_angle(j, n);
		const int ox = static_cast<int>(std::lround(std::sin(c) * h_radius));
		const int oy = static_cast<int>(std::lround(std::cos(c) * vertical_radius));
		const int cx = ring_layer_width / 2 + ox;
		const int cy = ring_layer_height / 2 - oy;
		if (e.kind == 2) {
			const int bw = font.text_width(e.label.c_str()) + 10;
			const int bh = font_h + 6;
			const int bx = cx - bw / 2;
			const int by = cy - bh / 2;
			if (selected) {
				buffer.draw_box(bx, by, bw, bh, 1, colours.dark_gold, colours.gold);
			} else {
				buffer.draw_box(bx, by, bw, bh, 1, colours.dark_brown, 0);
			}
			draw_outlined_text(buffer, font, e.label, bx + 5, by + 3);
			if (!e.enabled) {
				dim_box(buffer, bx, by, bw, bh);
			}
			// A text box is finished here, so its picture and corner text are not drawn.
			continue;
		}
		if (e.kind == 0) {
			const uint8_t fill = selected ? colours.dark_gold : colours.dark_brown;
			draw_disc(buffer, 146 + ox, 46 - oy, fill, selected ? colours.gold : fill, selected ? colours.gold : 0);
		}
		if (e.picture) {
			// The clip is 24 pixels square and lies 2 pixels inside the 28 pixel disc, so a large
			// picture cannot cover the rim. It is lifted at once so that it does not hold for what
			// is drawn next.
			buffer.set_clip(148 + ox, 48 - oy, 24, 24);
			e.picture(&buffer, cx, cy);
			buffer.clear_clip();
		}
		// Dimming comes after the disc and picture but before the selection frame and corner text,
		// which keep their full brightness.
		if (!e.enabled) {
			dim_icon(buffer, cx, cy);
		}
		if (e.kind == 1 && selected) {
			buffer.draw_box(146 + ox, 46 - oy, 28, 28, 1, clear_colour, colours.gold);
		}
		if (!e.corner_text.empty()) {
			draw_outlined_text(buffer, font, e.corner_text, cx + 13 - font.text_width(e.corner_text.c_str()),
			                   cy + 14 - font_h);
		}
	}
	// Icons carry no label of their own, so the selected one's label replaces the title in the
	// middle. A selected text box already shows its label, and the title stays.
	const bool icon_selected = ring.selected >= 0 && ring.selected < n &&
	                           ring.entries[static_cast<size_t>(ring.selected)].kind != 2;
	const std::string& caption = icon_selected ? ring.entries[static_cast<size_t>(ring.selected)].label : ring.title;
	draw_outlined_text(buffer, font, caption, (ring_layer_width - font.text_width(caption.c_str())) / 2,
	                   (ring_layer_height - font_h) / 2);
}

int stick_selection(int n) {
	SDL_Gamepad* pad = playing_controller();
	if (pad == nullptr || n <= 0) {
		return -1;
	}
	const double x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX) / 32767.0;
	const double y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY) / 32767.0;
	return ring_stick_selection(x, y, n);
}
} // namespace

Ring_menu_state& ring_menu_state() {
	static Ring_menu_state state;
	return state;
}

Window_note_state& window_note_state() {
	static Window_note_state state;
	return state;
}

// Angle in radians clockwise from the top. More than four entries share the full circle, so entry
// 2 of 8 points right; fewer form a fan around the top, three of them at -60, 0 and 60 degrees.
double ring_entry_angle(int j, int n) {
	if (n > 4) {
		return j * 2 * std::numbers::pi / n;
	}
	return (j - (n - 1) / 2.0) * std::numbers::pi / 3;
}

int ring_stick_selection(double x, double y, int n) {
	if (n <= 0 || std::sqrt(x * x + y * y) < dead_zone) {
		return -1;
	}
	// The stick's y grows downwards, so it is negated to make up angle 0 and right a quarter turn.
	const double a = std::atan2(x, -y);
	double catch_angle = n > 4 ? std::numbers::pi / n : few_catch;
	int candidate = -1;
	for (int j = 0; j < n; ++j) {
		// The remainder takes the short way round: a stick at -45 degrees matches entry 7 of 8 at
		// 315 degrees with a difference of 0.
		const double d = std::fabs(std::remainder(a - ring_entry_angle(j, n), 2 * std::numbers::pi));
		if (d <= catch_angle) {
			candidate = j;
			// The limit shrinks to the best difference so far, so the nearest entry wins. In a fan
			// of three, pointing straight down is 120 degrees from the closest entry and selects
			// nothing.
			catch_angle = d;
		}
	}
	return candidate;
}

int ring_horizontal_radius(int widest_box) {
	// Wide boxes push the ring outwards until their outer edge would pass 158 pixels from the
	// centre. A width of 0 gives 44, 90 gives 68, and 150 gives 83, where 83 + 75 is exactly 158.
	return std::max(vertical_radius, std::min(158 - widest_box / 2, 2 * widest_box / 3 + 8));
}

// Two equal keys mean no repaint. One enabled entry "Food" with index 0 selected gives "0|Food|+".
// Pictures, kinds and the title are not part of it, so a change in those alone does not redraw an
// open ring.
std::string ring_menu_key(int selected, const std::vector<Controller_ring_entry>& entries) {
	std::string key = std::to_string(selected);
	for (const Controller_ring_entry& e : entries) {
		key += '|';
		key += e.label;
		key += '|';
		key += e.corner_text;
		key += e.enabled ? '+' : '-';
	}
	return key;
}

void open_ring_menu(const std::string& title, std::vector<Controller_ring_entry> entries, Ring_refresh refresh) {
	Ring_menu_state& ring = ring_menu_state();
	ring.open = true;
	ring.title = title;
	ring.entries = std::move(entries);
	ring.refresh = std::move(refresh);
	ring.selected = -1;
	// The title is missing from the key, so the key is cleared to force a repaint for the new
	// ring.
	ring.drawn_key.clear();
}

void update_ring_menu(int centre_x, int centre_y) {
	Ring_menu_state& ring = ring_menu_state();
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	if (!ring.open || !font) {
		hide(ring.layer, ring_layer_name);
		return;
	}
	// Refreshing comes before the stick is read, since both the number and the angles of the
	// entries depend on the new list.
	if (ring.refresh) {
		ring.entries = ring.refresh();
	}
	ring.selected = stick_selection(static_cast<int>(ring.entries.size()));
	Image_window8* win = ring_menu_window();
	if (win == nullptr) {
		return;
	}
	const std::string key = ring_menu_key(ring.selected, ring.entries);
	if (!overlay_layer_alive(win, ring.layer, ring_layer_name)) {
		ring.layer = make_overlay_layer(win, ring_layer_name, ring_layer_width, ring_layer_height);
		ring.drawn_key.clear();
		// A new layer has neither content nor place; the zero size makes the comparison below fail
		// so that it gets positioned.
		ring.place_w = ring.place_h = 0;
		if (ring.layer < 0) {
			return;
		}
	}
	if (key != ring.drawn_key) {
		Image_buffer8* buffer = win->get_layer_buffer(ring.layer);
		if (buffer == nullptr) {
			return;
		}
		{
			const Overlay_paint_target target(buffer);
			draw_ring(*buffer, *font, ring);
		}
		win->mark_layer_dirty(ring.layer);
		ring.drawn_key = key;
		++ring.redraws;
	}
	const float s = win->layer_group_scale(ring_menu_overlay_group);
	const int w = static_cast<int>(ring_layer_width * s);
	const int h = static_cast<int>(ring_layer_height * s);
	const int x = centre_x - w / 2;
	const int y = centre_y - h / 2;
	if (x == ring.place_x && y == ring.place_y && w == ring.place_w && h == ring.place_h &&
	    win->is_layer_visible(ring.layer)) {
		return;
	}
	win->set_layer_dest_rect(ring.layer, x, y, w, h, false);
	ring.place_x = x;
	ring.place_y = y;
	ring.place_w = w;
	ring.place_h = h;
	win->set_layer_visible(ring.layer, true);
	ring_menu_window_changed();
}

void close_ring_menu() {
	Ring_menu_state& ring = ring_menu_state();
	if (!ring.open) {
		return;
	}
	// The ring is marked closed and hidden before the action runs, so the action may open another
	// ring.
	ring.open = false;
	hide(ring.layer, ring_layer_name);
	if (ring.selected < 0 || ring.selected >= static_cast<int>(ring.entries.size())) {
		return;
	}
	const Controller_ring_entry& chosen = ring.entries[static_cast<size_t>(ring.selected)];
	if (!chosen.action) {
		return;
	}
	std::cout << "Controller: " << ring.title << ": " << chosen.label << std::endl;
	// Copied because the action may replace ring.entries, which would destroy the function while
	// it is running and leave chosen dangling.
	const std::function<void()> action = chosen.action;
	action();
}

void cancel_ring_menu() {
	// Without a selection, close_ring_menu returns before it reaches any action.
	ring_menu_state().selected = -1;
	close_ring_menu();
}

bool ring_menu_open() {
	return ring_menu_state().open;
}

void show_window_note(const std::string& text, int centre_x, int top_y) {
	Window_note_state& note = window_note_state();
	const std::shared_ptr<Font> font = Font_registry::get_font("MENU_FONT");
	Image_window8* win = ring_menu_window();
	if (text.empty() || !font || win == nullptr) {
		hide(note.layer, note_layer_name);
		return;
	}
	const bool alive = overlay_layer_alive(win, note.layer, note_layer_name);
	// The layer is sized to its text, so a different text needs a new layer rather than a repaint.
	if (alive && note.text != text) {
		win->remove_layer(note.layer);
		note.layer = -1;
	} else if (!alive) {
		note.layer = -1;
	}
	if (note.layer < 0) {
		// The margins leave room for the outline, which reaches one pixel beyond the letters drawn
		// at (2, 2).
		note.width = font->text_width(text.c_str()) + 8;
		note.height = font->text_height() + 4;
		note.layer = make_overlay_layer(win, note_layer_name, note.width, note.height);
		if (note.layer < 0) {
			return;
		}
		Image_buffer8* buffer = win->get_layer_buffer(note.layer);
		{
			const Overlay_paint_target target(buffer);
			draw_outlined_text(*buffer, *font, text, 2, 2);
		}
		win->mark_layer_dirty(note.layer);
		note.text = text;
		note.placed = false;
	}
	// The note is drawn at four fifths of the group's scale: a width of 48 at scale 2 becomes
	// 76.8, cut to 76, and starts 38 left of the centre.
	const float s = 0.8F * win->layer_group_scale(ring_menu_overlay_group);
	const int w = static_cast<int>(static_cast<float>(note.width) * s);
	const int h = static_cast<int>(static_cast<float>(note.height) * s);
	const int x = centre_x - w / 2;
	if (note.placed && x == note.x && top_y == note.y && w == note.w && h == note.h &&
	    win->is_layer_visible(note.layer)) {
		return;
	}
	win->set_layer_dest_rect(note.layer, x, top_y, w, h, false);
	note.placed = true;
	note.x = x;
	note.y = top_y;
	note.w = w;
	note.h = h;
	win->set_layer_visible(note.layer, true);
	ring_menu_window_changed();
}

void draw_outlined_text(Image_buffer8& buffer, const Font& font, const std::string& text, int x, int y) {
	std::vector<std::string> words;
	size_t start = 0;
	while (true) {
		const size_t space = text.find(' ', start);
		// The last word has no space after it and takes the rest of the string. Adjacent spaces
		// yield empty words, each of which still advances the pen by a space.
		words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
		if (space == std::string::npos) {
			break;
		}
		start = space + 1;
	}
	// The font paints into the game window's paint target.
	const Overlay_paint_target target(&buffer);
	const int space_width = font.text_width(" ");
	// All zeros, so as a translation table it turns each colour of the glyph into colour 0 for the
	// outline.
	static constexpr std::array<uint8_t, 256> black{};
	// All outlines are drawn before any letters, so the outline of one word cannot cover the face
	// of its neighbour.
	for (int pass = 0; pass < 2; ++pass) {
		int pen = x;
		for (const std::string& word : words) {
			if (pass == 0) {
				for (int dy = -1; dy <= 1; ++dy) {
					for (int dx = -1; dx <= 1; ++dx) {
						if (dx != 0 || dy != 0) {
							font.draw_text(&buffer, word.c_str(), pen + dx, y + dy, black.data());
						}
					}
				}
			} else {
				font.draw_text(&buffer, word.c_str(), pen, y);
			}
			pen += space_width + font.text_width(word.c_str());
		}
	}
}
