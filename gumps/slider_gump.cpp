/*
 * Wraps one Slider_widget in a modal dialog and decides who sees an event first. A press goes to a
 * button under the pointer, then to the slider, then to the base gump, while Return and Escape are
 * picked out before the slider gets a key. Changes come back through slider_value_changed, which
 * shares the number and marks the dialog dirty; paint reads the number from the widget again.
 */
#include "gumps/slider_gump.h"

#include "friend/conversation_share.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/checkmark_button.h"
#include "gumps/gump_handler.h"

#include <SDL3/SDL_keycode.h>

Slider_gump::Slider_gump(int min_value, int max_value, int step, int start_value, bool allow_cancel)
    : Modal_gump(nullptr, game_shape("gumps/slider"), shape_file_gumps), allow_cancel(allow_cancel) {
	slider = std::make_unique<Slider_widget>(this, slider_x, slider_y,
	                                         ShapeID(game_shape("gumps/slider_left"), 0, shape_file_gumps),
	                                         ShapeID(game_shape("gumps/slider_right"), 0, shape_file_gumps),
	                                         ShapeID(game_shape("gumps/slider_diamond"), 0, shape_file_gumps),
	                                         min_value, max_value, step, start_value, track_width, false);
	slider->set_callback(this);
	// The gump shape's own data may move the check mark.
	set_object_area(Rect{}, check_x, check_y, true);
	number_font = get_font();
}

Slider_gump::~Slider_gump() = default;

// The widget reports its start value from inside its own constructor, when the slider member is
// still null, so this method must work from new_value and leave slider alone.
void Slider_gump::slider_value_changed(Slider_widget*, int new_value) {
	share_number_prompt_value(new_value);
	if (Game_window* gwin = Game_window::get_instance()) {
		const Rect r = get_shape_rect();
		gwin->add_dirty(Game_window::Rect{r.x, r.y, r.w, r.h});
	}
}

void Slider_gump::paint() {
	if (lookup_frame().frame) {
		draw_at(get_x(), get_y());
	}
	paint_elems();
	slider->paint();
	Game_window* gwin = Game_window::get_instance();
	if (Gump_handler* gumps = gwin ? gwin->get_gump_handler() : nullptr) {
		gumps->paint_num(slider->get_value(), get_x() + number_right, get_y() + number_y, number_font);
	}
	if (gwin) {
		gwin->set_painted();
	}
}

bool Slider_gump::key_down(int key, int chr) {
	if (read_only) {
		return true;
	}
	if (key == SDLK_RETURN) {
		done = true;
		return true;
	}
	if (key == SDLK_ESCAPE) {
		// Not taken when cancelling is allowed: the modal loop then ends
		// the dialog as cancelled.
		return !allow_cancel;
	}
	// The widget takes even keys it has no use for, so a key meant for the dialog must be tested
	// above this call.
	if (slider->key_down(key, chr)) {
		return true;
	}
	return Modal_gump::key_down(key, chr);
}

bool Slider_gump::mouse_down(int sx, int sy, int button) {
	if (read_only) {
		return true;
	}
	if (button == 1) {
		// A press on a button counts as taken whatever the base answers, so it can't start a drag
		// as well.
		if (on_button(sx, sy) != nullptr) {
			Modal_gump::mouse_down(sx, sy, 1);
			return true;
		}
		if (slider->mouse_down(sx, sy, 1)) {
			return true;
		}
	}
	return Modal_gump::mouse_down(sx, sy, button);
}

bool Slider_gump::mouse_up(int sx, int sy, int button) {
	if (read_only) {
		return true;
	}
	if (button == 1) {
		if (get_pushed_button() != nullptr) {
			Modal_gump::mouse_up(sx, sy, 1);
			return true;
		}
		if (slider->mouse_up(sx, sy, 1)) {
			return true;
		}
	}
	return Modal_gump::mouse_up(sx, sy, button);
}

bool Slider_gump::mouse_wheel_down(int sx, int sy) {
	// The widget ignores the pointer position, so the wheel works anywhere over the dialog.
	return read_only || slider->mouse_wheel_down(sx, sy);
}

bool Slider_gump::mouse_wheel_up(int sx, int sy) {
	return read_only || slider->mouse_wheel_up(sx, sy);
}

bool Slider_gump::mouse_drag(int sx, int sy) {
	if (read_only) {
		return true;
	}
	if (slider->mouse_drag(sx, sy)) {
		return true;
	}
	return Modal_gump::mouse_drag(sx, sy);
}

bool Slider_gump::run() {
	// Both parts must run on each call. With popup first in the expression, a true result would
	// skip the slider and stall its arrow repeat.
	const bool popup = Modal_gump::run();
	return slider->run() || popup;
}
