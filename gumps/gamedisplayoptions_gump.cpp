/*
 * Builds the settings page for how play is shown, holds the player's choices as list indices, and
 * on OK carries them to the running game and the configuration. The constructor places the
 * buttons, reads the current values and then builds the toggles, because a toggle takes its
 * starting index from a field. A toggle's callback only changes its field, except that the minimap
 * one also adds or removes the size row beneath it. No setting outside the dialog changes until
 * apply(), which sets the keys in memory, updates the live objects and writes the file once at the
 * end.
 */
#include "gumps/gamedisplayoptions_gump.h"

#include "conf/config_store.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/game_fonts.h"
#include "gumps/callback_buttons.h"
#include "gumps/face_stats.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/text_button.h"
#include "schedules/combat_schedule.h"
#include "shapes/shape_library.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

namespace {
using Toggle = CallbackToggleTextButton<GameDisplayOptions_gump>;
using Button = CallbackButtonBase<GameDisplayOptions_gump, Text_button>;

constexpr int narrow = 44;
constexpr int wide = 85;
constexpr int button_width = 50;
constexpr int minimap_size_label = 3076;
// The portrait bar's states: hidden, then its five placements.
constexpr int face_stats_states = 6;

// A toggle's index picks the word that is stored, so the order here must match the choices
// build_rows() gives the row: index 2 is "fr" and also the third language choice. The same holds
// for the two arrays below.
constexpr std::array<const char*, 5> language_codes{"", "en", "fr", "de", "es"};
constexpr std::array<const char*, 3> font_names{"original", "serif", "disabled"};
constexpr std::array<const char*, 3> shortcut_bar_words{"no", "transparent", "yes"};

const char* yes_no(bool on) {
	return on ? "yes" : "no";
}

// Without a configuration store the fallback is returned, so callers need no check of their own.
std::string read_text(const char* key, const char* fallback) {
	std::string text;
	if (config != nullptr) {
		config->get_string(key, text, fallback);
	} else {
		text = fallback;
	}
	return text;
}

std::string lower(std::string text) {
	// The lambda takes an unsigned char because std::tolower is undefined for negative values
	// other than EOF, and a plain char can be negative for non-ASCII text.
	std::transform(text.begin(), text.end(), text.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return text;
}

// Searches from first onward and answers 0 when nothing matches, which makes entry 0 the choice
// for unknown words. Both callers pass 1, since finding entry 0 and finding nothing mean the same:
// in font_names "disabled" gives 2, while "original" and a misspelt name both give 0.
template <std::size_t N> int index_in(const std::array<const char*, N>& words, const std::string& text, int first) {
	for (std::size_t i = static_cast<std::size_t>(first); i < N; ++i) {
		if (text == words[i]) {
			return static_cast<int>(i);
		}
	}
	return 0;
}

// 0 without a portrait bar, else its placement + 1.
int face_stats_state() {
	return Face_stats::self != nullptr ? Face_stats::mode + 1 : 0;
}

// The false sets the key without writing the file; apply() does that once for all keys through
// write_back().
void set_text(const char* key, const std::string& value) {
	if (config != nullptr) {
		config->set_string(key, value.c_str(), false);
	}
}

void set_number(const char* key, int value) {
	if (config != nullptr) {
		config->set_int(key, value, false);
	}
}
} // namespace

GameDisplayOptions_gump::GameDisplayOptions_gump() {
	set_procedural_background(Rect{0, 0, 100, background_height}, -1, true);
	// Must come before the rows are built, since update_minimap_size_row() compares buttons_row
	// with the row it wants and moves the buttons only if they differ.
	place_buttons(button_row);
	load_settings();
	build_rows();
}

void GameDisplayOptions_gump::place_buttons(int row) {
	buttons_row = row;
	const int y = settings_row_y(row);
	put(ok_slot, std::make_unique<Button>(this, &GameDisplayOptions_gump::close, nullptr, this,
	                                      settings_dialog_text(settings_text::ok), 15, y, button_width, 0));
	put(help_slot, std::make_unique<Button>(this, &GameDisplayOptions_gump::help, nullptr, this,
	                                        settings_dialog_text(settings_text::help), 50, y, button_width, 0));
	put(cancel_slot, std::make_unique<Button>(this, &GameDisplayOptions_gump::cancel, nullptr, this,
	                                          settings_dialog_text(settings_text::cancel), 75, y, button_width, 0));
}

// Decides both whether build_rows() shows the paperdoll row and whether apply() stores its value,
// so a game without the row leaves the key untouched. It is false without a shape library, which
// lets apply() use the instance without a null check.
bool GameDisplayOptions_gump::paperdolls_offered() const {
	const Shape_library* library = Shape_library::get_instance();
	return library != nullptr && library->are_paperdolls_available() &&
	       (game_type == BLACK_GATE || game_type == DEV_GAME);
}

// Turns stored and live values into toggle indices. apply() does the reverse, so each offset or
// scale used here must match the one there. With no game window, the fields taken from it keep the
// values they had.
void GameDisplayOptions_gump::load_settings() {
	skip_intro = read_text("config/gameplay/skip_intro", "no") == "yes";
	extended_intro = read_text("config/gameplay/extended_intro", "no") == "yes";
	skip_splash = read_text("config/gameplay/skip_splash", "no") == "yes";
	const Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr) {
		use_shortcutbar = gwin->get_shortcut_bar_mode();
		use_outline_color = gwin->get_outline_colour();
		hide_missing_items = gwin->get_hide_missing_items();
		// Shifted by one so that a background of -1 lands on the first choice: -1 becomes 0 and 3
		// becomes 4. apply() subtracts the one again.
		textbackground = gwin->get_text_bg() + 1;
		// Integer division turns a percentage into one of five steps, so 75 gives 3. A value
		// between steps is rounded down: 60 shows as 50% and is stored as 50 once the dialog is
		// confirmed.
		smooth_scrolling = gwin->get_smooth_scrolling() / 25;
		smooth_walking = gwin->is_smooth_walking() ? 1 : 0;
		health_bars = gwin->health_bars_shown() ? 1 : 0;
		show_shields = gwin->shows_shields() ? 1 : 0;
	}
	// In the start menu the stored key is read; during play the bar itself is asked, so the row
	// shows its present state even if the key says otherwise. apply() splits the same way.
	if (gwin != nullptr && gwin->is_in_start_menu()) {
		// The row's five choices stand for the stored -1 (no bar) to 3.
		const int stored = config != nullptr ? config->get_int_in_range("config/gameplay/facestats", -1, -1, 3) : -1;
		facestats = stored + 1;
	} else {
		facestats = face_stats_state();
	}
	const Shape_library* library = Shape_library::get_instance();
	bg_paperdolls = library != nullptr && library->are_paperdolls_enabled() ? 1 : 0;
	// Lower-casing first lets a key such as "FR" match "fr" and give index 2.
	language = index_in(language_codes, lower(read_text("config/gameplay/language", "")), 1);
	fonts = index_in(font_names, lower(read_text("config/gameplay/fonts", "original")), 1);
	minimap = minimap_enabled ? 1 : 0;
	minimap_size = minimap_large ? 1 : 0;
}

// Collects the rows the current game offers, then makes one toggle for each. An entry's place in
// the vector decides its line in the dialog while its slot is fixed, so a row left out makes no
// gap on screen and a toggle can still be found by its slot.
void GameDisplayOptions_gump::build_rows() {
	// The order must follow outline_color_words, because the chosen index is stored as the word at
	// the same place.
	outline_color_choices = settings_dialog_texts({437, 438, 439, 440, 441, 442, 443, 406});
	struct Row {
		std::size_t slot;
		int label;
		Toggle::On_toggle_value action;
		std::vector<std::string> choices;
		int value;
		int width;
	};
	std::vector<Row> rows{
	    {first_row_slot + 0, 456, &GameDisplayOptions_gump::set_facestats, settings_dialog_texts({410, 432, 433, 434, 435}),
	     facestats, wide},
	    {first_row_slot + 1, 457, &GameDisplayOptions_gump::set_shortcutbar, settings_dialog_texts({406, 436, 405}),
	     use_shortcutbar, wide},
	    {first_row_slot + 2, 458, &GameDisplayOptions_gump::set_outline, outline_color_choices, use_outline_color,
	     narrow},
	    {first_row_slot + 3, 459, &GameDisplayOptions_gump::set_hide_missing, off_on_choices(),
	     hide_missing_items ? 1 : 0, narrow},
	    {first_row_slot + 4, 460, &GameDisplayOptions_gump::set_textbackground,
	     settings_dialog_texts({410, 444, 445, 446, 447, 448, 449, 443, 450, 451, 438, 440, 452, 453, 442, 454, 455, 439}),
	     textbackground, wide},
	    {first_row_slot + 5, 461, &GameDisplayOptions_gump::set_smooth_scrolling,
	     {settings_dialog_text(406), "25%", "50%", "75%", "100%"}, smooth_scrolling, narrow},
	    {first_row_slot + 6, 3072, &GameDisplayOptions_gump::set_smooth_walking, off_on_choices(), smooth_walking,
	     narrow},
	    {first_row_slot + 7, 462, &GameDisplayOptions_gump::set_skip_splash, off_on_choices(), skip_splash ? 1 : 0,
	     narrow},
	};
	const Game_window* gwin = Game_window::get_instance();
	const bool start_menu = gwin != nullptr && gwin->is_in_start_menu();
	// The start menu offers both intro rows; during play only the one belonging to the running
	// game appears.
	if (game_type == BLACK_GATE || start_menu) {
		rows.push_back({skip_intro_slot, 463, &GameDisplayOptions_gump::set_skip_intro, off_on_choices(),
		                skip_intro ? 1 : 0, narrow});
	}
	if (game_type == SERPENT_ISLE || start_menu) {
		rows.push_back({extended_intro_slot, 464, &GameDisplayOptions_gump::set_extended_intro, off_on_choices(),
		                extended_intro ? 1 : 0, narrow});
	}
	if (paperdolls_offered()) {
		rows.push_back({paperdolls_slot, 465, &GameDisplayOptions_gump::set_paperdolls, off_on_choices(),
		                bg_paperdolls, narrow});
	}
	rows.push_back({language_slot, 467, &GameDisplayOptions_gump::set_language,
	                settings_dialog_texts({412, 468, 469, 470, 471}), language, wide});
	rows.push_back({fonts_slot, 472, &GameDisplayOptions_gump::set_fonts, settings_dialog_texts({473, 474, 410}), fonts,
	                wide});
	rows.push_back({health_bars_slot, 3073, &GameDisplayOptions_gump::set_health_bars, off_on_choices(), health_bars,
	                narrow});
	rows.push_back({shields_slot, 3074, &GameDisplayOptions_gump::set_shields, off_on_choices(), show_shields, narrow});
	rows.push_back({minimap_slot, 3075, &GameDisplayOptions_gump::set_minimap, off_on_choices(), minimap, narrow});
	// Empties the row slots first, so that building again leaves no toggle behind for a row no
	// longer offered.
	for (std::size_t s = first_row_slot; s < slot_count; ++s) {
		clear_slot(s);
	}
	rows_shown.clear();
	for (std::size_t r = 0; r < rows.size(); ++r) {
		const Row& row = rows[r];
		const int index = static_cast<int>(r);
		put(row.slot, std::make_unique<Toggle>(this, row.action, nullptr, this, row.choices, row.value,
		                                       padded_text_width(settings_dialog_text(row.label)),
		                                       settings_row_y(index), row.width, 0));
		rows_shown.push_back({row.slot, index, row.label});
	}
	// The minimap row has to be the last one pushed, because its index is taken from the count.
	// With the eight fixed rows, one intro row and the five from language on, the count is 14 and
	// the minimap is row 13.
	minimap_row = static_cast<int>(rows.size()) - 1;
	update_minimap_size_row();
}

// Runs after each build and whenever the minimap is switched. It replaces the size toggle and
// perhaps the bottom buttons, but not the minimap toggle, whose callback may be running.
// minimap_size outlives its row, so switching the minimap off and on brings back the earlier size.
void GameDisplayOptions_gump::update_minimap_size_row() {
	const int size_row = minimap_row + 1;
	if (minimap != 0) {
		put(minimap_size_slot,
		    std::make_unique<Toggle>(this, &GameDisplayOptions_gump::set_minimap_size, nullptr, this,
		                             settings_dialog_texts({3077, 3078}), minimap_size,
		                             padded_text_width(settings_dialog_text(minimap_size_label)),
		                             settings_row_y(size_row), narrow, 0));
	} else {
		clear_slot(minimap_size_slot);
	}
	// No row shares its place with the buttons: they and the background
	// go one row down while the size row would sit on theirs.
	const int wanted = minimap != 0 && size_row >= button_row ? size_row + 1 : button_row;
	// Computed from the constant height and not the present one, so repeated switching cannot add
	// up: back at button_row the two row positions cancel out.
	const int height = background_height + settings_row_y(wanted) - settings_row_y(button_row);
	if (wanted != buttons_row) {
		place_buttons(wanted);
		set_procedural_background(Rect{0, 0, 100, height}, -1, true);
	}
	// The whole window is drawn again, since a background that became shorter uncovers what lay
	// beneath it.
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
	lay_out_settings_dialog(*this, slot_range(0, slot_count), slot_range(ok_slot, first_row_slot),
	                        slot_range(first_row_slot, slot_count));
}

void GameDisplayOptions_gump::set_minimap(int i) {
	minimap = i;
	update_minimap_size_row();
}

// The values have taken effect before the write is tried, so a false result undoes nothing.
// Without a configuration store the result is false as well.
bool GameDisplayOptions_gump::apply() {
	Game_window* gwin = Game_window::get_instance();
	const bool start_menu = gwin != nullptr && gwin->is_in_start_menu();
	// The portrait bar.
	if (start_menu) {
		set_number("config/gameplay/facestats", facestats - 1);
	} else {
		// Every state lies on the bar's cycle; without an Avatar no bar can
		// be made, and the steps end there instead of going round for ever.
		for (int step = 0; step < face_stats_states && face_stats_state() != facestats; ++step) {
			// The state is asked again after each step, and a bar already in the wanted state is
			// not touched.
			Face_stats::cycle_mode();
		}
		Face_stats::save_config();
	}
	// The shortcut bar.
	const int bar = std::clamp(use_shortcutbar, 0, 2);
	set_text("config/shortcutbar/use_shortcutbar", shortcut_bar_words[static_cast<size_t>(bar)]);
	// An index outside the eight words falls back to 0, "black", which keeps the lookup below
	// within the array.
	const int outline = use_outline_color >= 0 && use_outline_color < static_cast<int>(outline_color_words.size())
	                        ? use_outline_color
	                        : 0;
	set_text("config/shortcutbar/use_outline_color", outline_color_words[static_cast<size_t>(outline)]);
	set_text("config/shortcutbar/hide_missing_items", yes_no(hide_missing_items));
	if (gwin != nullptr) {
		gwin->set_shortcut_bar_mode(bar);
	}
	if (ShortcutBar_gump::self != nullptr) {
		ShortcutBar_gump::self->needs_rebuild = true;
	}
	// Texts, scrolling, walking.
	set_number("config/gameplay/textbackground", textbackground - 1);
	smooth_scrolling = std::clamp(smooth_scrolling, 0, 4);
	set_number("config/gameplay/smooth_scrolling", smooth_scrolling * 25);
	set_text("config/gameplay/smooth_walking", yes_no(smooth_walking != 0));
	if (gwin != nullptr) {
		gwin->set_smooth_scrolling(smooth_scrolling * 25);
		gwin->set_smooth_walking(smooth_walking != 0);
	}
	// Splash and intros, written whether their rows are shown or not.
	set_text("config/gameplay/skip_intro", yes_no(skip_intro));
	set_text("config/gameplay/extended_intro", yes_no(extended_intro));
	set_text("config/gameplay/skip_splash", yes_no(skip_splash));
	// The Black Gate paperdolls.
	if (paperdolls_offered()) {
		Shape_library::get_instance()->set_paperdolls_enabled(bg_paperdolls != 0);
		set_text("config/gameplay/bg_paperdolls", yes_no(bg_paperdolls != 0));
	}
	// Language and fonts.
	if (language >= 0 && language < static_cast<int>(language_codes.size())) {
		set_text("config/gameplay/language", language_codes[static_cast<size_t>(language)]);
		load_game_fonts();
	}
	if (fonts >= 0 && fonts < static_cast<int>(font_names.size())) {
		set_text("config/gameplay/fonts", font_names[static_cast<size_t>(fonts)]);
		load_named_fonts();
		load_game_fonts();
	}
	// The switches.
	set_text("config/gameplay/combat/health_bars", yes_no(health_bars != 0));
	set_text("config/gameplay/show_shields", yes_no(show_shields != 0));
	set_text("config/gameplay/minimap", yes_no(minimap != 0));
	set_text("config/gameplay/minimap_size", minimap_size != 0 ? "large" : "small");
	// The game window takes the outline, the missing items, the texts'
	// background, the intro flag and the switches from the keys just set.
	window_takes_settings();
	show_health_bars = health_bars != 0;
	// load_settings() reads these two globals the next time the dialog opens, so they have to
	// follow the keys.
	minimap_enabled = minimap != 0;
	minimap_large = minimap_size != 0;
	if (gwin != nullptr) {
		gwin->set_health_bars_shown(health_bars != 0);
		gwin->set_show_shields(show_shields != 0);
	}
	return config != nullptr && config->write_back();
}

// On failure done stays unset, so the dialog remains and OK can be tried again. Cancelling
// afterwards closes it but does not take back what apply() has already put into the game.
void GameDisplayOptions_gump::close() {
	if (apply()) {
		done = true;
	} else {
		show_not_saved();
	}
}

void GameDisplayOptions_gump::help() {
	open_help_page("game_display_gump");
}

// The size row is not in rows_shown, because it comes and goes without a rebuild, so it is drawn
// separately on the line below the minimap.
void GameDisplayOptions_gump::paint_labels() {
	for (const Row_place& row : rows_shown) {
		if (slot(row.slot) != nullptr) {
			paint_settings_label(*this, row.row, settings_dialog_text(row.label));
		}
	}
	if (slot(minimap_size_slot) != nullptr) {
		paint_settings_label(*this, minimap_row + 1, settings_dialog_text(minimap_size_label));
	}
}
