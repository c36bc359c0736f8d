/*
 * Runs a settings dialog for mouse, touch and keyboard input. load_settings copies the current
 * settings into row values, build_rows makes a toggle for each row from them, and save_settings
 * carries the values back to the running game and the configuration. close saves first and
 * finishes the dialog only if that worked.
 */
#include "gumps/inputoptions_gump.h"

#include "app/program_init.h"
#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/gump_handler.h"
#include "gumps/text_button.h"
#include "gumps/touchui.h"
#include "input/choice_gump.h"

#include <memory>
#include <vector>

namespace {
using Toggle = CallbackToggleTextButton<InputOptions_gump>;
using Button = CallbackButtonBase<InputOptions_gump, Text_button>;

constexpr int value_width = 44;
constexpr int controls_x = 6;
constexpr int controls_width = 60;
// Text numbers in row order, used both to measure the labels and to paint them. An entry too few
// would still compile and read as 0, so a new row needs its number at the matching place.
constexpr std::array<int, InputOptions_gump::row_count> row_labels{583, 584, 585, 586, 587, 588, 589, 590, 591, 6419};
// The words stored in the configuration, indexed by the row's value. Their order has to match the
// choices that build_rows offers for the row.
constexpr std::array<const char*, 3> pathfind_words{"no", "single", "double"};
constexpr std::array<const char*, 3> dpad_words{"no", "left", "right"};

const char* inputoptions_yes_no(int on) {
	return on != 0 ? "yes" : "no";
}

// An index outside 0 .. 2 falls back to the first word, which is "no" in both tables: 2 gives
// "double" for path finding, 3 gives "no".
const char* word(const std::array<const char*, 3>& words, int index) {
	return words[static_cast<size_t>(index >= 0 && index < 3 ? index : 0)];
}
} // namespace

InputOptions_gump::InputOptions_gump() {
	set_procedural_background(Rect{0, 0, 100, background_height}, -1, true);
	// Must precede build_rows, which reads each toggle's starting index from the row values.
	load_settings();
	const int y = settings_row_y(button_row);
	put(ok_slot, std::make_unique<Button>(this, &InputOptions_gump::close, nullptr, this,
	                                      settings_dialog_text(settings_text::ok), 0, y, 50, 0));
	put(help_slot, std::make_unique<Button>(this, &InputOptions_gump::help, nullptr, this,
	                                        settings_dialog_text(settings_text::help), 0, y, 50, 0));
	put(cancel_slot, std::make_unique<Button>(this, &InputOptions_gump::cancel, nullptr, this,
	                                          settings_dialog_text(settings_text::cancel), 0, y, 50, 0));
	put(controls_slot, std::make_unique<Button>(this, &InputOptions_gump::show_controls, nullptr, this,
	                                            settings_dialog_text(controls_text), controls_x,
	                                            settings_row_y(controls_row), controls_width, 0));
	// Comes last because it ends by laying out the whole dialog, the four buttons above included.
	build_rows();
}

void InputOptions_gump::load_settings() {
	if (const Game_window* gwin = Game_window::get_instance()) {
		set_value(double_click_row, gwin->get_double_click_closes_gumps() ? 1 : 0);
		// Path finding and the d-pad have three settings, so their numbers are taken as the choice
		// index instead of being reduced to 0 or 1.
		set_value(right_pathfind_row, gwin->get_allow_right_pathfind());
		set_value(scroll_row, gwin->get_scroll_with_mouse() ? 1 : 0);
		set_value(mouse3rd_row, gwin->get_mouse3rd() ? 1 : 0);
		set_value(fastmouse_row, gwin->get_fastmouse() ? 1 : 0);
		set_value(item_menu_row, gwin->get_item_menu() ? 1 : 0);
		set_value(dpad_row, gwin->get_dpad_location());
		set_value(touch_pathfind_row, gwin->get_touch_pathfind() ? 1 : 0);
		if (const Gump_handler* gumps = Game_window::get_instance()->get_gump_handler()) {
			set_value(right_click_row, gumps->right_click_closes_gumps() ? 1 : 0);
		}
	}
	// The flag does not belong to the window, so this row is loaded even when there is none.
	set_value(wasd_row, wasd_movement_flag ? 1 : 0);
}

void InputOptions_gump::build_rows() {
	using Action = Toggle::On_toggle_value;
	// Each row has its own instance of set_row with the row number built in. The order follows the
	// row numbers, and an entry left out at the end would be a null member pointer.
	constexpr std::array<Action, row_count> actions{
	    &InputOptions_gump::set_row<0>, &InputOptions_gump::set_row<1>, &InputOptions_gump::set_row<2>,
	    &InputOptions_gump::set_row<3>, &InputOptions_gump::set_row<4>, &InputOptions_gump::set_row<5>,
	    &InputOptions_gump::set_row<6>, &InputOptions_gump::set_row<7>, &InputOptions_gump::set_row<8>,
	    &InputOptions_gump::set_row<9>,
	};
	for (int r = 0; r < row_count; ++r) {
		// Rows are plain off/on switches unless replaced below. The list is made anew for each
		// row, so it can be moved into the toggle.
		std::vector<std::string> choices = off_on_choices();
		if (r == right_pathfind_row) {
			choices = settings_dialog_texts({settings_text::no, 576, 577});
		} else if (r == dpad_row) {
			// Left and right only where there are on-screen controls to place.
			choices = touchui != nullptr ? settings_dialog_texts({580, 581, 582}) : settings_dialog_texts({580});
		}
		// Row r always lands in first_row_slot + r, and its x is the padded width of its own
		// label, which puts the toggle to the right of the text.
		put(first_row_slot + static_cast<size_t>(r),
		    std::make_unique<Toggle>(this, actions[static_cast<size_t>(r)], nullptr, this, std::move(choices),
		                             get_value(r),
		                             padded_text_width(settings_dialog_text(row_labels[static_cast<size_t>(r)])),
		                             settings_row_y(r), value_width, 0));
	}
	lay_out_settings_dialog(*this, slot_range(0, slot_count), slot_range(ok_slot, controls_slot),
	                        slot_range(first_row_slot, slot_count));
}

void InputOptions_gump::paint_labels() {
	// Painted from the same table that build_rows measured, so label and toggle keep matching.
	for (int r = 0; r < row_count; ++r) {
		paint_settings_label(*this, r, settings_dialog_text(row_labels[static_cast<size_t>(r)]));
	}
}

// Applies the row values to the running game, then to the configuration, and returns whether the
// configuration was written.
bool InputOptions_gump::save_settings() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr) {
		// The settings handed over directly here, with the WASD flag below, are those not in the
		// list that the window takes from the tree further down.
		if (Gump_handler* gumps = gwin->get_gump_handler()) {
			gumps->set_right_click_closes_gumps(get_value(right_click_row) != 0);
		}
		gwin->set_item_menu(get_value(item_menu_row) != 0);
		gwin->set_fastmouse(get_value(fastmouse_row) != 0);
	}
	wasd_movement_flag = get_value(wasd_row) != 0;
	// Without a configuration the result is false, though the settings applied above stay in force
	// for the running game.
	if (config == nullptr) {
		return false;
	}
	config->set_string("config/gameplay/double_click_closes_gumps", inputoptions_yes_no(get_value(double_click_row)),
	                   false);
	config->set_string("config/gameplay/right_click_closes_gumps", inputoptions_yes_no(get_value(right_click_row)),
	                   false);
	// Stored as a word and not a number: value 1 becomes "single". The d-pad row works alike, its
	// value 1 becoming "left".
	config->set_string("config/gameplay/allow_right_pathfind", word(pathfind_words, get_value(right_pathfind_row)),
	                   false);
	config->set_string("config/gameplay/scroll_with_mouse", inputoptions_yes_no(get_value(scroll_row)), false);
	config->set_string("config/touch/item_menu", inputoptions_yes_no(get_value(item_menu_row)), false);
	config->set_string("config/gameplay/mouse3rd", inputoptions_yes_no(get_value(mouse3rd_row)), false);
	config->set_string("config/gameplay/fastmouse", inputoptions_yes_no(get_value(fastmouse_row)), false);
	config->set_string("config/touch/dpad_location", word(dpad_words, get_value(dpad_row)), false);
	config->set_string("config/touch/touch_pathfind", inputoptions_yes_no(get_value(touch_pathfind_row)), false);
	config->set_string("config/gameplay/wasd_movement", inputoptions_yes_no(get_value(wasd_row)), false);
	// The window's own switches (double click, path finding, scrolling, the
	// middle button, the d-pad, touch path finding) follow the tree.
	window_takes_settings();
	// One write after the whole tree is filled. The result is kept while the touch controls are
	// told, so they hear of the change even if the write failed.
	const bool saved = config->write_back();
	if (touchui != nullptr) {
		touchui->input_settings_changed();
	}
	return saved;
}

void InputOptions_gump::close() {
	// On failure done is not set here, and a notice is shown instead, so the player learns that
	// the settings were not stored.
	if (save_settings()) {
		done = true;
	} else {
		show_not_saved();
	}
}

void InputOptions_gump::help() {
	open_help_page("game_input_gump");
}

void InputOptions_gump::show_controls() {
	build_controls_help();
	// Painted at once, after the help has been built.
	paint();
}
