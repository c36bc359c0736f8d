/*
 * Asks a yes-or-no question in a modal box and returns the answer, with a variant that answers no
 * when its time runs out. Both ask functions make sure the gump shapes are loaded, build the box
 * on the stack and run it through the gump handler. Buttons and keys store the answer and set
 * done, and the countdown ends itself the same way.
 */
#include "gumps/yesno_gump.h"

#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/countdown_gump.h"
#include "gumps/gump_handler.h"
#include "shapes/font.h"
#include "shapes/font_registry.h"
#include "shapes/shape_library.h"

#include <SDL3/SDL_keycode.h>
#include <cstdio>

namespace {
// The box's text area, relative to its origin.
constexpr Gump::Rect text_area{6, 5, 116, 32};

// Has to run before a box is built, since the box and its buttons take their shapes from this
// file. Reloads only if the file is missing or empty.
void ensure_gump_shapes() {
	Shape_library* shapes = Shape_library::get_instance();
	if (shapes == nullptr) {
		return;
	}
	const Vga_file* gumps = shapes->get_file(shape_file_gumps);
	if (gumps == nullptr || gumps->get_num_shapes() == 0) {
		shapes->reload_gump_files();
	}
}
} // namespace

Yesno_gump::Yesno_gump(const std::string& text, const char* font_name)
    : Modal_gump(nullptr, game_shape("gumps/yesnobox"), shape_file_gumps), text(text),
      font_name(font_name != nullptr ? font_name : "SMALL_BLACK_FONT") {
	// The gump_info data of the box may place the text elsewhere.
	set_object_area(text_area, 0, 0, false);
	add_elem(std::make_unique<Yesno_button>(this, 63, 45, true));
	add_elem(std::make_unique<Yesno_button>(this, 84, 45, false));
}

void Yesno_gump::paint() {
	// Without a frame the buttons and text are still painted, so the question can be answered.
	if (lookup_frame().frame) {
		draw_at(get_x(), get_y());
	}
	paint_elems();
	if (const std::shared_ptr<Font> font = Font_registry::get_font(font_name.c_str())) {
		if (Image_buffer8* buffer = current_paint_buffer()) {
			const Rect& area = get_object_area();
			font->draw_text_box(buffer, text.c_str(), get_x() + area.x, get_y() + area.y, area.w, area.h, 2, false,
			                    false);
		}
	}
	paint_focus_frame();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// Swallows every key, so none gets past the box. Enter goes to the focused button; without focus,
// Return means yes and keypad Enter does nothing.
bool Yesno_gump::key_down(int key, int chr) {
	if (key == SDLK_RIGHT || key == SDLK_LEFT) {
		// Across the row, as Down and Up move through a column.
		Modal_gump::key_down(key == SDLK_RIGHT ? SDLK_DOWN : SDLK_UP, chr);
		return true;
	}
	const bool has_focus = get_focus_index() >= 0 && !sorted_focus_widgets().empty();
	if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && has_focus) {
		Modal_gump::key_down(key, chr);
	} else if (key == SDLK_RETURN || key == 'y') {
		answer = true;
		done = true;
	} else if (key == 'n' || key == SDLK_ESCAPE) {
		answer = false;
		done = true;
	}
	return true;
}

void Yesno_gump::list_focus_widgets(std::vector<Gump_widget*>& out) {
	for (const auto& widget : get_elems()) {
		if (auto* button = dynamic_cast<Yesno_button*>(widget.get())) {
			out.push_back(button);
		}
	}
}

bool Yesno_gump::run_modally(Yesno_gump& gump, Paintable* background) {
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr || gwin->get_win() == nullptr) {
		// Nowhere to show the question: nobody can say yes.
		return false;
	}
	return gumps->do_modal_gump(&gump, 0, background);
}

bool Yesno_gump::ask(const char* text, Paintable* background, const char* font) {
	ensure_gump_shapes();
	Yesno_gump gump(text != nullptr ? text : "", font);
	// The answer is read only after a successful run, so a box that could not be shown counts as
	// no.
	return run_modally(gump, background) && gump.answer;
}

Yesno_button::Yesno_button(Yesno_gump* parent, int px, int py, bool yes)
    : Gump_button(parent, game_shape(yes ? "gumps/yesbtn" : "gumps/nobtn"), px, py, shape_file_gumps), yes(yes) {}

bool Yesno_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (auto* box = dynamic_cast<Yesno_gump*>(get_parent())) {
		box->set_answer(yes);
		box->set_done(true);
	}
	return true;
}

// The base gets an empty text because run composes it. Time counts from construction.
Countdown_gump::Countdown_gump(const std::string& prompt, int seconds, const char* font_name)
    : Yesno_gump("", font_name), prompt(prompt), seconds(seconds), start_ms(Ticks::now_ms()) {
	answer = false;
}

bool Countdown_gump::run() {
	// Signed arithmetic lets the difference fall below zero once time is up. With 20 seconds and
	// 500 ms gone, 19500 remain and the count shows 19.
	const int64_t remaining =
	    static_cast<int64_t>(seconds) * 1000 + static_cast<int64_t>(start_ms) - static_cast<int64_t>(Ticks::now_ms());
	if (remaining <= 0) {
		answer = false;
		done = true;
	}
	char count[32];
	std::snprintf(count, sizeof count, " %lld...", static_cast<long long>(remaining / 1000));
	// Built from the untouched prompt each time, so old counts do not pile up.
	text = prompt + count;
	return true;
}

bool Countdown_gump::ask(const char* prompt, int seconds, const char* font) {
	ensure_gump_shapes();
	Countdown_gump gump(prompt != nullptr ? prompt : "", seconds, font);
	return run_modally(gump, nullptr) && gump.answer;
}
