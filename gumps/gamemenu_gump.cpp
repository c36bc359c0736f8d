/*
 * Builds the game menu and runs the dialogs its buttons open, two of which are defined here: the
 * lighting options and the co-op options. One table pairs each entry with a text number and a
 * member function, and a second gives the order on screen. The state read at build time decides
 * which entries get a button. A press calls the entry's member function, and most of those run
 * another modal dialog on top of the menu and then return to it. Loading a game, checking for
 * updates, and a confirmed restart or quit set done to end the menu; the last two also set
 * quit_state.
 */
#include "gumps/gamemenu_gump.h"

#include "app/run_program.h"
#include "app/update_check.h"
#include "friend/companion_classes.h"
#include "friend/coop_interface.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "gumps/audiooptions_gump.h"
#include "gumps/callback_buttons.h"
#include "gumps/gamedisplayoptions_gump.h"
#include "gumps/gameengineoptions_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/inputoptions_gump.h"
#include "gumps/newfile_gump.h"
#include "gumps/targetingoptions_gump.h"
#include "gumps/text_button.h"
#include "gumps/uioptions_gump.h"
#include "gumps/videooptions_gump.h"
#include "gumps/yesno_gump.h"
#include "input/choice_gump.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
Gump_handler* gamemenu_gump_handler() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

// Without a game window or a gump handler the dialog is not run at all, and the caller goes on as
// if it had been closed. The caller keeps ownership, so it can still read results from the dialog
// afterwards.
void run_modal(Modal_gump& dialog) {
	if (Gump_handler* gumps = gamemenu_gump_handler()) {
		gumps->do_modal_gump(&dialog, 0, nullptr);
	}
}

template <typename Dialog> void run_on_heap() {
	auto dialog = std::make_unique<Dialog>();
	run_modal(*dialog);
}

// A missing game window counts as a loaded game, the same default as in Menu_state; only a window
// that is in the start menu gives false.
bool game_loaded() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin == nullptr || !gwin->is_in_start_menu();
}

// The co-op options. Hosting, the join method and the password come with
// Friend Mode's hosting; until then the dialog is done as soon as it runs.
class Coop_options_gump : public Modal_gump {
public:
	Coop_options_gump() : Modal_gump(nullptr, -1, shape_file_gumps) { set_done(true); }
};

// The lighting engine's six settings. Each click stores the new settings at
// once and repaints the game behind the dialog, so it has no Cancel; it
// keeps no copy, reading the engine's record at every change.
class Lighting_options_gump : public Settings_dialog<7> {
	using Toggle = CallbackToggleTextButton<Lighting_options_gump>;
	using Button = CallbackButtonBase<Lighting_options_gump, Text_button>;

public:
	static constexpr int first_label = 6400;

	Lighting_options_gump() {
		set_procedural_background(Rect{0, 0, 100, 101}, -1, true);
		const Relight_settings& now = Relight::settings();
		struct Row {
			Toggle::On_toggle_value action;
			std::vector<std::string> choices;
			int shown;
		};
		// The position of a choice is the value its setter receives. For shadows and colour the
		// first choice means on, so the flag is turned round here and again in the setter: shadows
		// true shows choice 0, and set_shadows(0) stores true. Changing the order of the texts
		// means changing both places.
		const std::array<Row, 6> rows{{
		    {&Lighting_options_gump::set_enabled, settings_dialog_texts({6406, 6407}), now.enabled ? 1 : 0},
		    {&Lighting_options_gump::set_shadows, settings_dialog_texts({6408, 6409}), now.shadows ? 0 : 1},
		    {&Lighting_options_gump::set_strength, settings_dialog_texts({6410, 6411, 6412}), now.strength},
		    {&Lighting_options_gump::set_sunlight, settings_dialog_texts({6406, 6413, 6414}), now.sunlight},
		    {&Lighting_options_gump::set_night_edges, settings_dialog_texts({6406, 6415, 6416}), now.night_edges},
		    {&Lighting_options_gump::set_colour, settings_dialog_texts({6417, 6418}), now.colour ? 0 : 1},
		}};
		// One width serves all six toggles: that of the widest choice in any row, but at least 44.
		int column = 44;
		for (const Row& row : rows) {
			for (const std::string& choice : row.choices) {
				column = std::max(column, padded_text_width(choice));
			}
		}
		// Row r goes into slot r + 1, because slot 0 belongs to OK. The rows must stay in the
		// order of the label texts: row 2, the strength, is labelled by text 6402.
		for (int r = 0; r < 6; ++r) {
			const Row& row = rows[static_cast<size_t>(r)];
			put(static_cast<size_t>(r) + 1,
			    std::make_unique<Toggle>(this, row.action, nullptr, this, row.choices, row.shown,
			                             padded_text_width(label(r)), settings_row_y(r), column, 0));
		}
		// OK sits on row 7, which leaves row 6 empty below the last toggle on row 5.
		put(0, std::make_unique<Button>(this, &Lighting_options_gump::close, nullptr, this,
		                                settings_dialog_text(settings_text::ok), 0, settings_row_y(7), 50, 0));
		// The order matters: the box first gets its final width from all the widgets, then OK and
		// the toggles are placed within it, and only then is the finished box centred.
		const std::vector<Gump_widget*> all = slot_range(0, 7);
		widen_for_widgets(*this, all);
		Gump_widget* ok = slot(0);
		distribute_widgets(std::span<Gump_widget* const>(&ok, 1), 8);
		const std::vector<Gump_widget*> toggles = slot_range(1, 7);
		right_align_widgets(*this, toggles);
		recenter();
	}
	void close() override { done = true; }

private:
	// Rows 0 to 5 use texts 6400 to 6405. The choices start at 6406, so a seventh label could not
	// simply follow on.
	static std::string label(int row) { return settings_dialog_text(first_label + row); }
	void paint_labels() override {
		for (int r = 0; r < 6; ++r) {
			paint_settings_label(*this, r, label(r));
		}
	}
	// Copies the current record, lets the caller alter one field and stores the whole, so the
	// other five settings keep their values. The game is repainted even when saving failed, and
	// the message about that comes after the repaint.
	template <typename Change> void change(Change how) {
		Relight_settings copy = Relight::settings();
		how(copy);
		const bool saved = Relight::store_settings(copy);
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->paint_all();
		}
		if (!saved) {
			show_not_saved();
		}
	}
	void set_enabled(int index) {
		change([index](Relight_settings& s) { s.enabled = index == 1; });
	}
	void set_shadows(int index) {
		change([index](Relight_settings& s) { s.shadows = index == 0; });
	}
	void set_strength(int index) {
		change([index](Relight_settings& s) { s.strength = index; });
	}
	void set_sunlight(int index) {
		change([index](Relight_settings& s) { s.sunlight = index; });
	}
	void set_night_edges(int index) {
		change([index](Relight_settings& s) { s.night_edges = index; });
	}
	void set_colour(int index) {
		change([index](Relight_settings& s) { s.colour = index == 0; });
	}
};

using Menu_button = CallbackButtonBase<Gamemenu_gump, Text_button>;
using Menu_action = void (Gamemenu_gump::*)();

// The table below is indexed by Gamemenu_gump::Entry, so its order must match that enumeration:
// engine is 5, and element 5 holds text 484 with engine_options.
struct Menu_entry {
	int text;
	Menu_action action;
};
// In slot order.
constexpr std::array<Menu_entry, Gamemenu_gump::slot_count> menu_entries{{
    {480, &Gamemenu_gump::save_load_menu},
    {481, &Gamemenu_gump::video_options},
    {487, &Gamemenu_gump::ui_options},
    {482, &Gamemenu_gump::audio_options},
    {483, &Gamemenu_gump::display_options},
    {484, &Gamemenu_gump::engine_options},
    {5632, &Gamemenu_gump::lighting_options},
    {485, &Gamemenu_gump::input_options},
    {5633, &Gamemenu_gump::targeting_options},
    {5634, &Gamemenu_gump::class_options_menu},
    {5635, &Gamemenu_gump::combat_options_menu},
    {5636, &Gamemenu_gump::controller_options},
    {5637, &Gamemenu_gump::coop_options},
    {5638, &Gamemenu_gump::check_updates},
    {5639, &Gamemenu_gump::restart_game},
    {486, &Gamemenu_gump::quit_game},
}};
// Top to bottom: the game engine entry above the game display entry.
constexpr std::array<std::size_t, Gamemenu_gump::slot_count> screen_order{0, 1, 2,  3,  5,  4,  6,  7,
                                                                          8, 9, 10, 11, 12, 13, 14, 15};
} // namespace

// Counts each menu constructed, whether or not it is then run; a later build_buttons on the same
// menu does not count.
Gamemenu_gump::Gamemenu_gump() {
	++runs;
	build_buttons();
}

void Gamemenu_gump::run_menu() {
	auto menu = std::make_unique<Gamemenu_gump>();
	run_modal(*menu);
}

// An entry past the table, 16 or more, gives 0 instead of reading outside it.
int Gamemenu_gump::entry_text(std::size_t entry) {
	return entry < menu_entries.size() ? menu_entries[entry].text : 0;
}

Gamemenu_gump::Menu_state Gamemenu_gump::current_state() {
	return Menu_state{game_loaded(), is_friend_guest(), update_check_active()};
}

// Depends on the given state alone. In the start menu without the update checker, save_load, coop,
// updates, restart and quit drop out and 11 of the 16 entries remain. A guest in a loaded game
// with the checker active loses only save_load and coop, which leaves 14.
std::vector<std::size_t> Gamemenu_gump::entries_shown(const Menu_state& state) {
	std::vector<std::size_t> shown;
	for (const std::size_t entry : screen_order) {
		bool present = true;
		switch (entry) {
		case save_load:
		case coop:
			present = state.game_loaded && !state.guest;
			break;
		case updates:
			present = state.updates;
			break;
		case restart:
		case quit:
			present = state.game_loaded;
			break;
		default:
			break;
		}
		if (present) {
			shown.push_back(entry);
		}
	}
	return shown;
}

// Buttons are stored by entry but placed by row. A hidden entry therefore leaves its slot empty
// without leaving a gap on the screen.
void Gamemenu_gump::build_buttons() {
	clear_slots();
	set_procedural_background(Rect{0, 0, 100, 101}, -1, true);
	int row = 0;
	for (const std::size_t entry : entries_shown(current_state())) {
		put(entry, std::make_unique<Menu_button>(this, menu_entries[entry].action, nullptr, this,
		                                         settings_dialog_text(menu_entries[entry].text), 4, settings_row_y(row),
		                                         button_width, button_height));
		++row;
	}
	// The height is known only now that the shown entries are counted: row has moved one past the
	// last button, and 4 more pixels are added below that.
	set_procedural_background(Rect{0, 1, 100, settings_row_y(row) + 4}, -1, true);
	const std::vector<Gump_widget*> buttons = slot_range(0, slot_count);
	widen_for_widgets(*this, buttons);
	// Hidden entries come back as null and are skipped. Each button is passed alone because it has
	// a row to itself.
	for (Gump_widget* button : buttons) {
		if (button != nullptr) {
			distribute_widgets(std::span<Gump_widget* const>(&button, 1), 0);
		}
	}
}

// Does not use run_on_heap, which destroys the dialog before returning: was_restored has to be
// read after the run. A restored game ends the menu; otherwise it stays open.
void Gamemenu_gump::save_load_menu() {
	auto dialog = std::make_unique<Newfile_gump>();
	run_modal(*dialog);
	if (dialog->was_restored()) {
		done = true;
	}
}

void Gamemenu_gump::video_options() {
	run_on_heap<VideoOptions_gump>();
	// The dialog may have changed the size of the game area, so the menu is centred anew before
	// everything is repainted. The result is presented at once, but only if something was painted.
	recenter();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_all();
		if (gwin->was_painted()) {
			gwin->present_all();
		}
	}
}

void Gamemenu_gump::ui_options() {
	run_on_heap<UIOptions_gump>();
}

void Gamemenu_gump::audio_options() {
	run_on_heap<AudioOptions_gump>();
}

void Gamemenu_gump::display_options() {
	run_on_heap<GameDisplayOptions_gump>();
	// The menu is laid out again with its state and texts read afresh, which the other dialogs'
	// actions do not do.
	build_buttons();
}

void Gamemenu_gump::engine_options() {
	run_on_heap<GameEngineOptions_gump>();
}

void Gamemenu_gump::lighting_options() {
	Lighting_options_gump dialog;
	run_modal(dialog);
}

void Gamemenu_gump::input_options() {
	InputOptions_gump dialog;
	run_modal(dialog);
}

void Gamemenu_gump::targeting_options() {
	TargetingOptions_gump dialog;
	run_modal(dialog);
}

void Gamemenu_gump::class_options_menu() {
	open_class_options();
}

void Gamemenu_gump::combat_options_menu() {
	open_combat_options();
}

void Gamemenu_gump::controller_options() {
	open_controller_options();
}

void Gamemenu_gump::coop_options() {
	run_on_heap<Coop_options_gump>();
}

void Gamemenu_gump::check_updates() {
	check_for_updates_with_ui();
	// The menu ends whatever the check found.
	done = true;
}

// A restart is a quit with a relaunch requested first, so it sets the same quit_state as
// quit_game. Answering no changes nothing and returns to the menu.
void Gamemenu_gump::restart_game() {
	if (Yesno_gump::ask(settings_dialog_text(restart_question).c_str(), nullptr, "SMALL_BLACK_FONT")) {
		request_relaunch();
		done = true;
		quit_state = 1;
	}
}

void Gamemenu_gump::quit_game() {
	if (Yesno_gump::ask(settings_dialog_text(settings_text::quit_question).c_str(), nullptr, "SMALL_BLACK_FONT")) {
		done = true;
		quit_state = 1;
	}
}
