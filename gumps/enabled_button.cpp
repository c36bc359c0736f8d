/*
 * Runs a two-state button whose frame number is its state, 0 for off and 1 for on, with a label
 * refitted at each change. Mouse buttons 1 and 3 act alike, and each press, release or toggle
 * repaints at once.
 */
#include "gumps/enabled_button.h"

#include "game/gamewin.h"
#include "shapes/message_table.h"

namespace {
// The fallback also serves when the table's entry is null or empty.
const char* message_or(int n, const char* fallback) {
	if (n >= Message_table::message_count()) {
		return fallback;
	}
	const char* text = Message_table::message_text(static_cast<uint32_t>(n));
	return text != nullptr && *text != '\0' ? text : fallback;
}
} // namespace

const char* Enabled_button::state_text(int state) {
	return state == 0 ? message_or(off_message, "Disabled") : message_or(on_message, "Enabled");
}

Enabled_button::Enabled_button(Gump_Base* parent, int state, int px, int py, int w, int h)
    : Text_button(parent, "", px, py, w, h) {
	set_frame(state != 0 ? 1 : 0);
	set_text(state_text(get_framenum()));
	fit_to_text();
}

void Enabled_button::paint_now() {
	paint();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

bool Enabled_button::activate(int button) {
	if (button != 1 && button != 3) {
		return false;
	}
	const int state = get_framenum() == 1 ? 0 : 1;
	set_frame(state);
	set_text(state_text(state));
	fit_to_text();
	// Called after frame and label have changed, so the handler finds the new state, but before
	// the repaint.
	on_toggle(state);
	paint_now();
	return true;
}

bool Enabled_button::push(int button) {
	if (button != 1 && button != 3) {
		return false;
	}
	set_pushed_button(button);
	paint_now();
	return true;
}

void Enabled_button::unpush(int button) {
	if (button != 1 && button != 3) {
		return;
	}
	set_pushed(false);
	paint_now();
}
