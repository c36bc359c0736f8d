/*
 * Draws text lines on a sign picture. The constructor settles the shape, its text area and the
 * script; add_line stores each text in the form in which it will be shown, and paint spreads the
 * stored lines down the area in the font that line_font picks. Since alternate_script is fixed at
 * construction, text and font follow one decision, and paint never converts anything.
 */
#include "gumps/sign_gump.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"

#include <algorithm>

namespace {
bool avatar_reads_runes() {
	Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	return avatar != nullptr && avatar->get_flag(Sign_gump::reads_runes_flag);
}
} // namespace

// A negative line count gives a sign without lines; cast directly to size_t it would ask for an
// enormous vector.
Sign_gump::Sign_gump(int shapenum, int line_count)
    : Text_gump(shapenum, 4), lines(static_cast<size_t>(std::max(line_count, 0))) {
	// The shape is swapped before the area is chosen, because the area below follows the final
	// shape.
	if (game_type == SERPENT_ISLE && shapenum == 49) {
		alternate_script = !avatar_reads_runes();
		set_shape(game_shape("gumps/goldsign"));
		recenter();
	}
	const int shape = get_shapenum();
	if (shape == game_shape("gumps/woodsign")) {
		set_object_area(Rect{0, 4, 196, 92});
	} else if (shape == game_shape("gumps/tombstone")) {
		set_object_area(Rect{0, 8, 200, 112});
	} else if (shape == game_shape("gumps/goldsign")) {
		set_object_area(game_type == BLACK_GATE ? Rect{0, 4, 232, 96} : Rect{4, 4, 312, 96});
	} else if (shape == game_shape("gumps/scroll")) {
		set_object_area(Rect{48, 30, 146, 118});
	}
}

// Five marks stand for two letters each, so the result can be longer than the text and half as
// much again is reserved. "(E|*" becomes "THE NG".
std::string Sign_gump::runes_as_letters(const std::string& text) {
	std::string out;
	out.reserve(text.size() + text.size() / 2);
	for (const char c : text) {
		switch (c) {
		case '(':
			out += "TH";
			break;
		case ')':
			out += "EE";
			break;
		case '*':
			out += "NG";
			break;
		case '+':
			out += "EA";
			break;
		case ',':
			out += "ST";
			break;
		case '|':
			out += ' ';
			break;
		default:
			out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
			break;
		}
	}
	return out;
}

void Sign_gump::add_line(int i, const std::string& text) {
	if (i < 0 || static_cast<size_t>(i) >= lines.size()) {
		return;
	}
	// In the alternate script the text stays as given, even if the Avatar's flag has been set
	// since construction.
	lines[static_cast<size_t>(i)] = !alternate_script && avatar_reads_runes() ? runes_as_letters(text) : text;
}

int Sign_gump::line_font() const {
	if (get_shapenum() == game_shape("gumps/goldsign")) {
		return alternate_script ? 10 : 6;
	}
	if (alternate_script) {
		return 8;
	}
	return get_shapenum() == game_shape("gumps/tombstone") ? 3 : 1;
}

void Sign_gump::paint() {
	Shape_frame* frame = lookup_frame().frame;
	Shape_library* lib = Shape_library::get_instance();
	if (frame == nullptr || lib == nullptr) {
		return;
	}
	int layer_x = 0;
	int layer_y = 0;
	int width = 0;
	int height = 0;
	Image_buffer8* previous = nullptr;
	if (!begin_layer_paint(get_x(), get_y(), layer_x, layer_y, width, height, previous)) {
		return;
	}
	const int saved_x = get_x();
	const int saved_y = get_y();
	// The gump takes on the layer's coordinates while it draws and must get its own back before
	// the layer ends.
	place(layer_x, layer_y);
	const int font = line_font();
	const int h = lib->font_text_height(font);
	draw_at(layer_x, layer_y);
	const Rect& area = get_object_area();
	const int n = static_cast<int>(lines.size());
	if (n > 0) {
		// The space the lines leave over is shared among n + 1 gaps. Four lines of height 10 in an
		// area of 92 give (92 - 40) / 5 = 10.
		const int gap = (area.h - h * n) / (n + 1);
		int y = layer_y + area.y;
		for (const std::string& line : lines) {
			y += gap;
			// An empty line uses up its gap but no text height.
			if (line.empty()) {
				continue;
			}
			const int w = lib->font_text_width(font, line.c_str());
			lib->draw_font_text(font, line.c_str(), layer_x + area.x + (area.w - w) / 2, y);
			y += h;
		}
	}
	place(saved_x, saved_y);
	end_layer_paint(width, height, previous);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}
