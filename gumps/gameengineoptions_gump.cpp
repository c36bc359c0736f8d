/*
 * Lets the player change how the game behaves: notes, pausing, frame rate, combat and cheats.
 * load_settings() copies the present values from globals, the cheat object, the game window and
 * the gump handler into fields, and build_rows() makes the toggles from those. Switching cheats
 * adds or removes the feeding row at once. save_settings() carries the fields back, sets the
 * configuration keys and writes the file once; close() ends the dialog only if that succeeds.
 */
#include "gumps/gameengineoptions_gump.h"

#include "conf/config_store.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gumps/callback_buttons.h"
#include "gumps/gump_handler.h"
#include "gumps/text_button.h"
#include "schedules/combat_schedule.h"
#include "tools/cheat.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {
using Toggle = CallbackToggleTextButton<GameEngineOptions_gump>;
using Button = CallbackButtonBase<GameEngineOptions_gump, Text_button>;

constexpr int gameengineoptions_gump_narrow = 44;
constexpr int gameengineoptions_gump_wide = 85;
// Kept apart from the row labels below because the feeding row has no fixed number: it is row 10,
// or row 9 when the cheats row is left out.
constexpr int feeding_label = 563;
constexpr int default_rate = 5;
// Labels of rows 0 to 9 (row 1's changes in Friend Mode).
constexpr std::array<int, 10> gameengineoptions_gump_row_labels{554, 555, 556, 557, 558, 559, 560, 561, 564, 562};

const char* gameengineoptions_gump_yes_no(bool on) {
	return on ? "yes" : "no";
}

Gump_handler* gameengineoptions_gump_handler() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}
} // namespace

GameEngineOptions_gump::GameEngineOptions_gump() {
	set_procedural_background(Rect{0, 0, 100, background_height}, -1, true);
	const int y = settings_row_y(button_row);
	put(ok_slot, std::make_unique<Button>(this, &GameEngineOptions_gump::close, nullptr, this,
	                                      settings_dialog_text(settings_text::ok), 0, y, 50, 0));
	put(help_slot, std::make_unique<Button>(this, &GameEngineOptions_gump::help, nullptr, this,
	                                        settings_dialog_text(settings_text::help), 0, y, 50, 0));
	put(cancel_slot, std::make_unique<Button>(this, &GameEngineOptions_gump::cancel, nullptr, this,
	                                          settings_dialog_text(settings_text::cancel), 0, y, 50, 0));
	// Loading must come before building, because a toggle gets its starting index when it is made.
	load_settings();
	build_rows();
}

void GameEngineOptions_gump::load_settings() {
	cheats = cheat.enabled;
	feeding_mode = cheat.feeding_mode;
	// Moves the range -3 to 3 onto the indices 0 to 6, so -1 becomes 2; save_settings() subtracts
	// the 3 again. Clamping keeps an out-of-range difficulty on one of the seven choices.
	difficulty_choice = std::clamp(combat_difficulty, -3, 3) + 3;
	// The member hides the global of the same name, so the global needs the :: here and in
	// save_settings().
	show_hits = ::show_hits;
	// Only mode 1 counts as on; any other mode shows as off and is saved as 0.
	keypause_combat = combat_mode == 1;
	if (const Game_window* gwin = Game_window::get_instance()) {
		hard_charm = gwin->charm_is_hard();
		alternate_drop = gwin->get_alternate_drop();
		autonotes = gwin->get_allow_autonotes();
		enhancements = gwin->get_enhancements();
	}
	if (const Gump_handler* gumps = gameengineoptions_gump_handler()) {
		// The handler's flag has the opposite sense to the row, so it is inverted here and again
		// when saving.
		gumps_pause = !gumps->gumps_dont_pause_game();
	}
	// Cleared first so that loading twice does not double the list. The texts follow the order of
	// frame_rates, which makes a toggle's index an index into the rates too.
	frame_rate_texts.clear();
	for (const int rate : frame_rates) {
		frame_rate_texts.push_back(std::to_string(rate) + " fps");
	}
	int rate = default_rate;
	if (config != nullptr) {
		config->get_int("config/video/fps", rate, default_rate);
	}
	// Zero and negative rates are replaced by the default before the search.
	if (rate < 1) {
		rate = default_rate;
	}
	const auto found = std::find(frame_rates.begin(), frame_rates.end(), rate);
	// -1 marks a rate that is not among the choices; save_settings() then leaves the frame rate
	// alone.
	fps_choice = found != frame_rates.end() ? static_cast<int>(found - frame_rates.begin()) : -1;
}

// The row must be 0 to 9, as the lookup does not check it. Friend Mode is asked at each call, so
// painting picks up a change of mode without a rebuild.
std::string GameEngineOptions_gump::row_label(int row) const {
	if (row == 1 && friend_mode_active()) {
		return settings_dialog_text(friend_mode_pause_label);
	}
	return settings_dialog_text(gameengineoptions_gump_row_labels[static_cast<size_t>(row)]);
}

void GameEngineOptions_gump::build_rows() {
	struct Row {
		std::size_t slot;
		Toggle::On_toggle_value action;
		std::vector<std::string> choices;
		int value;
		int width;
	};
	const std::vector<Row> rows{
	    {first_row_slot + 0, &GameEngineOptions_gump::set_autonotes, off_on_choices(), autonotes ? 1 : 0,
	     gameengineoptions_gump_narrow},
	    {first_row_slot + 1, &GameEngineOptions_gump::set_gumps_pause, off_on_choices(), gumps_pause ? 1 : 0,
	     gameengineoptions_gump_narrow},
	    {first_row_slot + 2, &GameEngineOptions_gump::set_alternate_drop, off_on_choices(), alternate_drop ? 1 : 0,
	     gameengineoptions_gump_narrow},
	    {first_row_slot + 3, &GameEngineOptions_gump::set_fps, frame_rate_texts, fps_choice,
	     gameengineoptions_gump_narrow},
	    {first_row_slot + 4, &GameEngineOptions_gump::set_show_hits, off_on_choices(), show_hits ? 1 : 0,
	     gameengineoptions_gump_narrow},
	    {first_row_slot + 5, &GameEngineOptions_gump::set_keypause, off_on_choices(), keypause_combat ? 1 : 0,
	     gameengineoptions_gump_narrow},
	    {first_row_slot + 6, &GameEngineOptions_gump::set_charm, settings_dialog_texts({544, 545}), hard_charm ? 1 : 0,
	     gameengineoptions_gump_narrow},
	    {first_row_slot + 7, &GameEngineOptions_gump::set_difficulty,
	     settings_dialog_texts({546, 547, 548, 544, 549, 550, 551}), difficulty_choice, gameengineoptions_gump_wide},
	    {enhancements_slot, &GameEngineOptions_gump::set_enhancements, off_on_choices(), enhancements ? 1 : 0,
	     gameengineoptions_gump_narrow},
	};
	for (std::size_t r = 0; r < rows.size(); ++r) {
		const Row& row = rows[r];
		const int index = static_cast<int>(r);
		put(row.slot,
		    std::make_unique<Toggle>(this, row.action, nullptr, this, row.choices, row.value,
		                             padded_text_width(row_label(index)), settings_row_y(index), row.width, 0));
	}
	// A guest in Friend Mode gets no cheats row. row_count then is 9 instead of 10, and the
	// feeding row moves up into the free line.
	if (!is_friend_guest()) {
		put(cheats_slot, std::make_unique<Toggle>(this, &GameEngineOptions_gump::set_cheats, nullptr, this,
		                                          off_on_choices(), cheats ? 1 : 0, padded_text_width(row_label(9)),
		                                          settings_row_y(9), gameengineoptions_gump_narrow, 0));
		row_count = 10;
	} else {
		clear_slot(cheats_slot);
		row_count = 9;
	}
	update_feeding_row();
}

// Needs row_count, so build_rows() calls it last. From set_cheats() it replaces only the feeding
// toggle, not the cheats toggle whose callback is running. feeding_mode is kept while the row is
// gone and shown again when it returns.
void GameEngineOptions_gump::update_feeding_row() {
	if (cheats) {
		put(feeding_slot, std::make_unique<Toggle>(this, &GameEngineOptions_gump::set_feeding, nullptr, this,
		                                           settings_dialog_texts({552, 553, 410}), feeding_mode,
		                                           padded_text_width(settings_dialog_text(feeding_label)),
		                                           settings_row_y(row_count), gameengineoptions_gump_wide, 0));
	} else {
		clear_slot(feeding_slot);
	}
	lay_out_settings_dialog(*this, slot_range(0, slot_count), slot_range(ok_slot, first_row_slot),
	                        slot_range(first_row_slot, slot_count));
}

void GameEngineOptions_gump::set_cheats(int i) {
	cheats = i != 0;
	update_feeding_row();
}

void GameEngineOptions_gump::paint_labels() {
	for (int r = 0; r < 9; ++r) {
		paint_settings_label(*this, r, row_label(r));
	}
	if (slot(cheats_slot) != nullptr) {
		paint_settings_label(*this, 9, row_label(9));
	}
	if (slot(feeding_slot) != nullptr) {
		paint_settings_label(*this, row_count, settings_dialog_text(feeding_label));
	}
}

// Game state is changed before the file is written, so a false result means the values are in
// force but not saved.
bool GameEngineOptions_gump::save_settings() {
	Game_window* gwin = Game_window::get_instance();
	combat_difficulty = difficulty_choice - 3;
	::show_hits = show_hits;
	combat_mode = keypause_combat ? 1 : 0;
	if (gwin != nullptr) {
		gwin->set_charm_hard(hard_charm);
	}
	if (config != nullptr) {
		config->set_int("config/gameplay/combat/difficulty", combat_difficulty, false);
		config->set_string("config/gameplay/combat/show_hits", gameengineoptions_gump_yes_no(show_hits), false);
		config->set_string_value("config/gameplay/combat/mode", keypause_combat ? "keypause" : "original", false);
		config->set_string("config/gameplay/combat/charmDifficulty", hard_charm ? "hard" : "normal", false);
		// This key and the next two have no direct call to the game window here, so they must be
		// set before window_takes_settings() runs.
		config->set_string("config/gameplay/alternate_drop", gameengineoptions_gump_yes_no(alternate_drop), false);
		config->set_string("config/gameplay/allow_autonotes", gameengineoptions_gump_yes_no(autonotes), false);
		config->set_string("config/gameplay/enhancements", gameengineoptions_gump_yes_no(enhancements), false);
	}
	// A configured rate that none of the choices shows stays as it was.
	if (fps_choice >= 0 && fps_choice < static_cast<int>(frame_rates.size())) {
		const int rate = frame_rates[static_cast<size_t>(fps_choice)];
		if (gwin != nullptr) {
			gwin->set_fps(rate);
		}
		if (config != nullptr) {
			config->set_int("config/video/fps", rate, false);
		}
	}
	// The file is written once, below, with every key of the dialog.
	cheat.set_enabled(cheats, false);
	cheat.set_feeding_mode(feeding_mode, false);
	if (Gump_handler* gumps = gameengineoptions_gump_handler()) {
		gumps->set_gumps_dont_pause_game(!gumps_pause);
	}
	// Tested only now, so that the settings above reach the running game even without a
	// configuration store.
	if (config == nullptr) {
		return false;
	}
	config->set_string("config/gameplay/gumps_dont_pause_game", gumps_pause ? "no" : "yes", false);
	window_takes_settings();
	return config->write_back();
}

// A failed save leaves done unset, so the dialog stays and the player can try again.
void GameEngineOptions_gump::close() {
	if (save_settings()) {
		done = true;
	} else {
		show_not_saved();
	}
}

void GameEngineOptions_gump::help() {
	open_help_page("game_engine_gump");
}
