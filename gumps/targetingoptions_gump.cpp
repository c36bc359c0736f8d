/*
 * Lets the player edit ten targeting switches on copies. The constructor reads the live switches
 * into values and builds one toggle per row, the toggles change only those copies, and close
 * writes them back and saves. Row 0 also decides whether the later rows are enabled.
 */
#include "gumps/targetingoptions_gump.h"

#include "app/targeting_settings.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/text_button.h"

#include <memory>

namespace {
using Toggle = CallbackToggleTextButton<TargetingOptions_gump>;
using Button = CallbackButtonBase<TargetingOptions_gump, Text_button>;

constexpr int value_width = 44;

// The live switch of each row, in row order.
const std::array<bool*, TargetingOptions_gump::row_count>& row_switches() {
	// The position is the row number, shared with the values, the callbacks and the labels, so a
	// new switch needs the same place in all of them. The array must be full, as a missing entry
	// would be a null pointer that the constructor and close dereference.
	static const std::array<bool*, TargetingOptions_gump::row_count> switches{
	    &keyboard_targeting, &smart_placement,        &sort_key,      &target_party, &target_loot, &target_decor,
	    &target_furniture,   &target_doors_and_lamps, &target_levers, &target_signs,
	};
	return switches;
}
} // namespace

TargetingOptions_gump::TargetingOptions_gump() {
	set_procedural_background(Rect{0, 0, 100, background_height}, -1, true);
	for (int r = 0; r < row_count; ++r) {
		// Copied before the toggles are built, because they take their starting choice from
		// get_value.
		values[static_cast<size_t>(r)] = *row_switches()[static_cast<size_t>(r)] ? 1 : 0;
	}
	const int y = settings_row_y(button_row);
	put(ok_slot, std::make_unique<Button>(this, &TargetingOptions_gump::close, nullptr, this,
	                                      settings_dialog_text(settings_text::ok), 0, y, 50, 0));
	put(cancel_slot, std::make_unique<Button>(this, &TargetingOptions_gump::cancel, nullptr, this,
	                                          settings_dialog_text(settings_text::cancel), 0, y, 50, 0));
	// The row is a template argument, so each toggle needs its own instantiation to say which row
	// it changes.
	constexpr std::array<Toggle::On_toggle_value, row_count> actions{
	    &TargetingOptions_gump::set_row_value<0>, &TargetingOptions_gump::set_row_value<1>,
	    &TargetingOptions_gump::set_row_value<2>, &TargetingOptions_gump::set_row_value<3>,
	    &TargetingOptions_gump::set_row_value<4>, &TargetingOptions_gump::set_row_value<5>,
	    &TargetingOptions_gump::set_row_value<6>, &TargetingOptions_gump::set_row_value<7>,
	    &TargetingOptions_gump::set_row_value<8>, &TargetingOptions_gump::set_row_value<9>,
	};
	for (int r = 0; r < row_count; ++r) {
		put(first_row_slot + static_cast<size_t>(r),
		    std::make_unique<Toggle>(this, actions[static_cast<size_t>(r)], nullptr, this, off_on_choices(),
		                             get_value(r), padded_text_width(label_text(r)), settings_row_y(r), value_width,
		                             0));
	}
	// The second range runs from ok_slot to first_row_slot, so the buttons' slots must stay
	// together ahead of the rows' slots.
	lay_out_settings_dialog(*this, slot_range(0, slot_count), slot_range(ok_slot, first_row_slot),
	                        slot_range(first_row_slot, slot_count));
}

// Takes a slot, not a row. Rows before first_kind_row are enabled at all times; the others follow
// the edited value of row 0, so they react before anything is saved.
bool TargetingOptions_gump::row_enabled(std::size_t slot_index) const {
	if (slot_index < first_row_slot + first_kind_row) {
		return true;
	}
	return get_value(0) != 0;
}

void TargetingOptions_gump::set_row(int row, int value) {
	if (row < 0 || row >= row_count) {
		return;
	}
	values[static_cast<size_t>(row)] = value;
	// Only row 0 changes which other rows are enabled, so it alone needs the whole window redrawn.
	if (row == 0) {
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->set_all_dirty();
		}
	}
}

std::string TargetingOptions_gump::label_text(int row) {
	// The label texts must be numbered consecutively in row order.
	return settings_dialog_text(first_label + row);
}

void TargetingOptions_gump::paint_labels() {
	for (int r = 0; r < row_count; ++r) {
		if (row_enabled(first_row_slot + static_cast<size_t>(r))) {
			paint_settings_label(*this, r, label_text(r));
		}
	}
}

void TargetingOptions_gump::close() {
	// Disabled rows are written too, keeping the values they had. The switches are set before the
	// save, which is given no values of its own. If it fails the dialog stays open, with the new
	// values already in effect.
	for (int r = 0; r < row_count; ++r) {
		*row_switches()[static_cast<size_t>(r)] = get_value(r) != 0;
	}
	if (save_targeting_settings()) {
		done = true;
	} else {
		show_not_saved();
	}
}
