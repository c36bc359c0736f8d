/*
 * Builds a dialog from a list of driver settings, with a row for each in a scrolling pane and
 * three buttons below. Input is shared between the pane, which is a member of its own, and the
 * base class, so each handler decides who is asked first. Edits stay in the rows until apply()
 * writes them to the configuration and calls the function the caller supplied. Painting goes by
 * layers across the pane and the buttons together.
 */
#include "gumps/advancedoptions_gump.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gumps/configsetting_widget.h"
#include "gumps/scrollable_widget.h"
#include "gumps/settings_frame.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_buffer8.h"
#include "shapes/font.h"

#include <algorithm>

AdvancedOptions_gump::AdvancedOptions_gump(const std::vector<Driver_config_setting>& settings, std::string title_text,
                                           std::string help, std::function<void()> after)
    : Modal_gump(nullptr, -1, shape_file_gumps), title(std::move(title_text)), help_url(std::move(help)),
      after_apply(std::move(after)) {
	set_procedural_background(Rect{0, 0, 200, 186}, -1, true);
	pane = std::make_unique<Scrollable_widget>(this, 4, 20, 184, 150, 2, Scrollable_widget::bar_when_needed, true,
	                                           box_fill_colour);
	int widest = 0;
	for (const Driver_config_setting& setting : settings) {
		auto row = std::make_shared<ConfigSetting_widget>(pane->get_pane(), 0, 0, 100, setting, get_font(), 2);
		widest = std::max(widest, row->get_rect().w);
		// The row is shared: the pane's child list lays it out, while rows keeps its real type for
		// apply().
		pane->get_pane()->children.push_back(row);
		rows.push_back(row);
	}
	pane->arrange_children();
	// Fits the pane to its widest row and lines the rows up on the right. With an inner width of
	// 180 and a widest row of 200, w is 200 and the pane grows by 21, one to spare; a row 150 wide
	// has its children shifted by 50. The rows are arranged again afterwards because the pane's
	// size changed.
	const int inner = pane->get_width() - 2 * pane->get_border();
	const int w = std::max(widest, inner);
	pane->grow(w + 1 - inner, 0);
	for (const auto& row : rows) {
		row->shift_children(w - row->get_rect().w);
	}
	pane->arrange_children();

	apply_button = std::make_unique<Button>(this, &AdvancedOptions_gump::apply, nullptr, this,
	                                        settings_dialog_text(settings_text::apply), 5, 173, 50, 0);
	help_button = std::make_unique<Button>(this, &AdvancedOptions_gump::help, nullptr, this,
	                                       settings_dialog_text(settings_text::help), 145, 173, 50, 0);
	cancel_button = std::make_unique<Button>(this, &AdvancedOptions_gump::close, nullptr, this,
	                                         settings_dialog_text(settings_text::cancel), 75, 173, 50, 0);
	const std::array<Gump_widget*, 4> all{pane.get(), apply_button.get(), help_button.get(), cancel_button.get()};
	widen_for_widgets(*this, all);
	widen_for_text(title);
	const std::array<Gump_widget*, 3> buttons{apply_button.get(), help_button.get(), cancel_button.get()};
	distribute_widgets(buttons, 8);
}

AdvancedOptions_gump::~AdvancedOptions_gump() {
	cancel_button.reset();
	help_button.reset();
	apply_button.reset();
	// Gives up only this dialog's share of the rows; the pane's child list still holds them until
	// the pane goes.
	rows.clear();
	pane.reset();
}

void AdvancedOptions_gump::apply() {
	// All questions are asked in a loop of their own, so that a refusal at the last row finds
	// nothing written yet.
	for (const auto& row : rows) {
		const std::string warning = row->check_conflicts();
		if (!warning.empty()) {
			const std::string question = warning + settings_dialog_text(question_text);
			if (!Yesno_gump::ask(question.c_str(), nullptr, "TINY_BLACK_FONT")) {
				return;
			}
		}
	}
	for (const auto& row : rows) {
		row->write_setting(false);
	}
	// A file that cannot be written brings up a message but does not stop the call below, so
	// after_apply must not take the file as saved.
	if (config != nullptr && !config->write_back()) {
		set_popup_message(settings_dialog_text(settings_text::not_saved), settings_text::not_saved_ms);
	}
	if (after_apply) {
		after_apply();
	}
}

void AdvancedOptions_gump::help() {
	open_help_address(help_url);
}

Gump_button* AdvancedOptions_gump::on_button(int sx, int sy) {
	for (Button* b : {apply_button.get(), help_button.get(), cancel_button.get()}) {
		if (Gump_widget* found = b->on_button(sx, sy, 0)) {
			return found->as_button();
		}
	}
	return Gump::on_button(sx, sy);
}

bool AdvancedOptions_gump::run() {
	bool repaint = Modal_gump::run();
	// Not joined to the base call with ||, which would skip the pane's turn whenever the base
	// already wants a repaint.
	if (pane->run()) {
		repaint = true;
	}
	return repaint;
}

bool AdvancedOptions_gump::key_down(int key, int chr) {
	// A widget held in the pane gets the key before the dialog does, so that the dialog's own keys
	// do not cut in on it.
	if (Gump_widget* held = pane->get_held_button(); held != nullptr && held->key_down(key, chr)) {
		return true;
	}
	return Modal_gump::key_down(key, chr);
}

bool AdvancedOptions_gump::mouse_down(int sx, int sy, int button) {
	// The dialog's buttons take precedence over the pane for a press. Releases and drags go to the
	// pane first, without this test, since a press begun in the pane may end over a button.
	if (on_button(sx, sy) == nullptr && pane->mouse_down(sx, sy, button)) {
		return true;
	}
	return Modal_gump::mouse_down(sx, sy, button);
}

bool AdvancedOptions_gump::mouse_up(int sx, int sy, int button) {
	if (pane->mouse_up(sx, sy, button)) {
		return true;
	}
	return Modal_gump::mouse_up(sx, sy, button);
}

bool AdvancedOptions_gump::mouse_drag(int sx, int sy) {
	if (pane->mouse_drag(sx, sy)) {
		return true;
	}
	return Modal_gump::mouse_drag(sx, sy);
}

bool AdvancedOptions_gump::mouse_wheel_down(int sx, int sy) {
	return pane->mouse_wheel_down(sx, sy);
}

bool AdvancedOptions_gump::mouse_wheel_up(int sx, int sy) {
	return pane->mouse_wheel_up(sx, sy);
}

void AdvancedOptions_gump::paint() {
	Modal_gump::paint();
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer != nullptr && get_font()) {
		get_font()->draw_text_box(buffer, title.c_str(), get_x() + 6, get_y() + 1, get_background_rect().w, 30, 0,
		                          false, false);
	}
	// Layer by layer, so that an opened list lies over the rows below it.
	int max = 2;
	// Starts with the layers -1, 0 and 1. Within a layer the buttons come after the pane and so
	// lie over it.
	for (int layer = -1; layer < max; ++layer) {
		int next = layer + 1;
		pane->paint_sorted(layer, next, max);
		for (Button* b : {apply_button.get(), help_button.get(), cancel_button.get()}) {
			b->paint_sorted(layer, next, max);
		}
	}
	// The message and the focus frame come after the layers, or the widgets would cover them.
	paint_popup_over_box();
	paint_focus_frame();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}
