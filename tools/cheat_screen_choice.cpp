/*
 * Names keys, draws them in 8-pixel cells, lays out the bracketed choices and finds the key
 * nearest a point. A choice measures its key names when it is built, and its width, its painting
 * and its hit boxes all work from those lengths. Painting goes through the current screen and does
 * nothing without one. Keys are folded before they are compared, so a letter matches in either
 * case.
 */
#include "tools/cheat_screen_choice.h"

#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"
#include "shapes/message_table.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace {
constexpr int unknown_key_text = 1293;

// One half for the special keys, one for the others; filled on first use.
char name_cache[2][4096][4];
bool name_cached[2][4096];

// The length is in cells. Arrows are drawn as one glyph, not by name, so they need their own case:
// the right arrow's name would be "04F", three cells long.
int key_length(unsigned key) {
	if (key == 0) {
		return 0;
	}
	if (Cheat_keys::is_arrow(key)) {
		return 1;
	}
	return static_cast<int>(std::strlen(CheatScreen::key_name(key)));
}

const char* message(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}
} // namespace

// The returned text is not the caller's to free. Named keys and function keys are settled first,
// and what remains goes through the cache.
const char* CheatScreen::key_name(unsigned key) {
	switch (key) {
	case 0:
		return "";
	case Cheat_keys::backspace:
		return message(1296);
	case Cheat_keys::tab:
		return message(1294);
	case Cheat_keys::enter:
		return message(1295);
	case Cheat_keys::escape:
		return message(1292);
	default:
		break;
	}
	static const char* const function_names[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
	                                              "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
	                                              "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
	if (key >= 0x4000003A && key <= 0x40000045) {
		return function_names[key - 0x4000003A];
	}
	// F13 to F24 are a second run of codes, so the index skips the first twelve names: 0x40000069
	// gives index 13, F14.
	if (key >= 0x40000068 && key <= 0x40000073) {
		return function_names[12 + key - 0x40000068];
	}
	const bool special = (key & Cheat_keys::special_bit) != 0;
	const unsigned code = key & ~Cheat_keys::special_bit;
	// A larger code would fit neither the three digits nor the 4096 slots of the cache.
	if (code > 0xFFF) {
		return message(unknown_key_text);
	}
	char* name = name_cache[special ? 1 : 0][code];
	if (!name_cached[special ? 1 : 0][code]) {
		// The special bit decides between keys that share a code: 0x4A is "J", but 0x4000004A is
		// "04A". Three digits and the closing zero fill the slot of four.
		if (!special && code < 128 && std::isprint(static_cast<int>(code))) {
			name[0] = static_cast<char>(code);
			name[1] = 0;
		} else {
			static const char digits[] = "0123456789ABCDEF";
			name[0] = digits[(code >> 8) & 0xF];
			name[1] = digits[(code >> 4) & 0xF];
			name[2] = digits[code & 0xF];
			name[3] = 0;
		}
		name_cached[special ? 1 : 0][code] = true;
	}
	return name;
}

int CheatScreen::draw_text(int x, int y, const char* text, const uint8_t* table) {
	if (!font || text == nullptr) {
		return 0;
	}
	return font->draw_text_fixed_pitch(target, text, x, y, 8, table != nullptr ? table : text_table);
}

int CheatScreen::draw_key(int x, int y, unsigned key) {
	switch (key) {
	case 0:
		return 0;
	case Cheat_keys::right:
		return draw_arrow(x, y, '>');
	case Cheat_keys::left:
		return draw_arrow(x, y, '<');
	case Cheat_keys::down:
		return draw_arrow(x, y, 'V');
	case Cheat_keys::up:
		return draw_arrow(x, y, '^');
	default:
		return draw_text(x, y, key_name(key));
	}
}

// Each arrow is put together from font glyphs and strokes in colour 0 within one cell. The strokes
// need a target buffer, but the width of 8 is returned without one too, so the layout does not
// shift.
int CheatScreen::draw_arrow(int x, int y, char which) {
	Image_buffer8* buffer = target;
	const auto line = [buffer](int x0, int y0, int x1, int y1) {
		if (buffer != nullptr) {
			buffer->draw_line8(0, x0, y0, x1, y1);
		}
	};
	switch (which) {
	case '^':
		draw_text(x, y, "i");
		line(x + 4, y, x + 4, y + 8);
		draw_text(x, y, "^");
		return 8;
	case 'V':
		draw_text(x, y, "l");
		line(x + 2, y, x + 2, y + 2);
		line(x + 4, y, x + 4, y + 6);
		draw_text(x, y + 2, "m");
		line(x, y + 5, x, y + 8);
		line(x + 6, y + 5, x + 6, y + 8);
		line(x + 1, y + 6, x + 1, y + 8);
		line(x + 5, y + 6, x + 5, y + 8);
		return 8;
	case '<':
		draw_text(x + 1, y, "-");
		line(x, y + 4, x + 7, y + 4);
		draw_text(x, y, "<");
		line(x + 1, y + 4, x + 4, y + 7);
		if (buffer != nullptr) {
			buffer->put_pixel8(0, x + 5, y + 7);
		}
		return 8;
	case '>':
		draw_text(x, y, "-");
		line(x, y + 4, x + 7, y + 4);
		draw_text(x + 2, y, ">");
		line(x + 7, y + 4, x + 3, y + 7);
		return 8;
	default:
		return 0;
	}
}

unsigned CheatScreen::key_at_point(const std::vector<Choice*>& shown, int px, int py, int max_distance) {
	unsigned best_key = 0;
	int best = INT_MAX;
	// The distance to a box is the larger of the horizontal and vertical gaps, and 0 inside it. A
	// box 24 wide at (40, 16) covers x 40 to 63 and y 16 to 23, so the point (70, 26) is 7 away.
	// On a tie the key considered first stays.
	const auto consider = [&](unsigned key, int left, int box_width, int top) {
		int d = 0;
		if (px <= left) {
			d = left - px;
		} else {
			d = std::max(0, px - (left + box_width - 1));
		}
		int e = 0;
		if (py <= top) {
			e = top - py;
		} else {
			e = std::max(0, py - (top + 7));
		}
		const int distance = std::max(d, e);
		if (distance < best) {
			best = distance;
			best_key = key;
		}
	};
	for (const Choice* choice : shown) {
		if (choice == nullptr || choice->text_only) {
			continue;
		}
		if (choice->first_usable()) {
			consider(choice->first_key, choice->x, choice->first_box_width(), choice->y);
		}
		if (choice->second_usable()) {
			consider(choice->second_key, choice->second_box_x(), choice->second_box_width(), choice->y);
		}
	}
	return best <= max_distance ? Cheat_keys::fold(best_key) : 0;
}

// The lengths are taken from the keys here and nowhere updated, so code that changes a key later
// must set its length as well.
CheatScreen::Choice::Choice(int x, int y, unsigned first_key, std::string label, unsigned second_key)
    : first_key(first_key), second_key(second_key), first_length(key_length(first_key)),
      second_length(key_length(second_key)), label(std::move(label)), text_only(first_key == 0 && second_key == 0),
      x(x), y(y) {}

bool CheatScreen::Choice::matches(unsigned key) const {
	if (key == 0 || text_only) {
		return false;
	}
	const unsigned folded = Cheat_keys::fold(key);
	return (first_usable() && Cheat_keys::fold(first_key) == folded) ||
	       (second_usable() && Cheat_keys::fold(second_key) == folded);
}

int CheatScreen::Choice::width() const {
	const int t = 8 * static_cast<int>(shown_text().size());
	if (text_only) {
		return t;
	}
	// The closing bracket counts here when there is no second key: "[A]" is 24 pixels, and five
	// characters of text make the choice 64 wide.
	const int first_part = 8 * first_length + 8 + (second_length == 0 ? 8 : 0);
	if (first_usable()) {
		if (second_key == 0) {
			return first_part + t;
		}
		if (second_disabled) {
			return first_part;
		}
		return std::max(first_part, 8 * second_length + 8);
	}
	if (!second_usable()) {
		return 0;
	}
	if (first_key == 0) {
		return 8 * second_length + 8 + t;
	}
	return 8 * second_length + 8;
}

void CheatScreen::Choice::paint(unsigned highlighted_key, int mouse_x, int mouse_y) const {
	CheatScreen* screen = CheatScreen::current();
	if (screen == nullptr) {
		return;
	}
	// A choice whose keys are all disabled disappears with its text. If one of two is disabled,
	// its cells stay blank between the brackets and the other key keeps its place.
	if (!text_only && !first_usable() && !second_usable()) {
		return;
	}
	int text_x = x;
	if (!text_only) {
		if (first_usable()) {
			screen->draw_key(x + 8, y, first_key);
		}
		if (second_usable()) {
			screen->draw_key(x + 8 + 8 * first_length, y, second_key);
		}
		screen->draw_text(x, y, "[");
		screen->draw_text(x + 8 + 8 * (first_length + second_length), y, "]");
		if (first_length + second_length != 0) {
			// The text follows the closing bracket directly: one key of one cell at x 0 puts it at
			// 24, two such keys at 32.
			text_x = x + 8 * (first_length + second_length) + 16;
		}
	}
	const int d = screen->draw_text(text_x, y, shown_text().c_str());
	Image_buffer8* buffer = screen->target;
	if (buffer == nullptr || text_only) {
		return;
	}
	const unsigned lit = Cheat_keys::fold(highlighted_key);
	// The tables recolour pixels that are already there, so this must come after the key names and
	// the text are drawn. A pressed key flashes its box and the text, while the pointer lights
	// just the box.
	const auto mark = [&](unsigned key, int box_x, int box_w) {
		if (lit != 0 && Cheat_keys::fold(key) == lit) {
			buffer->fill_translucent8(0, box_w, 8, box_x, y, screen->press_table);
			buffer->fill_translucent8(0, d, 8, text_x, y, screen->press_table);
		}
		if (mouse_x >= box_x && mouse_x < box_x + box_w && mouse_y >= y && mouse_y < y + 8) {
			buffer->fill_translucent8(0, box_w, 8, box_x, y, screen->hover_table);
		}
	};
	if (first_usable()) {
		mark(first_key, x, first_box_width());
	}
	if (second_usable()) {
		// The second box starts where the first ends and takes the closing bracket: two arrows at
		// x 0 have boxes 0 to 15 and 16 to 31.
		mark(second_key, second_box_x(), second_box_width());
	}
}

// The position depends on width(), so the text and the disabled flags have to be set before this
// is called.
void CheatScreen::Choice::place_left_of(const Choice* anchor) {
	if (anchor != nullptr) {
		y = anchor->y;
		x = anchor->x - width();
		return;
	}
	const CheatScreen* screen = CheatScreen::current();
	const int screen_width = screen != nullptr ? screen->width : 320;
	// Without an anchor the row stays as it is, and the right edge is held to 320 on wider
	// screens: a choice 64 wide on a 400-wide screen starts at 256.
	x = std::min(screen_width, 320) - width();
}
