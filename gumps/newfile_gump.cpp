/*
 * Shows the saved games in a scrolling list and loads, saves and deletes them. scan_saved_games
 * reads every file and the running game's own data; select_entry then points the shown_ members at
 * one set of data, fills the name buffer and decides which command buttons exist. Editing the name
 * switches the display back to the running game and takes Load and Delete away. List positions
 * start at -2: the two rows before entry 0 are the quick save and the new save. The shown_
 * pointers do not own their data, so the entries must not be moved or changed while one is
 * selected; a new scan clears them first.
 */
#include "gumps/newfile_gump.h"

#include "files/exceptions.h"
#include "files/local_time.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "game/savegame.h"
#include "gamemgr/game.h"
#include "gumps/callback_buttons.h"
#include "gumps/text_button.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/message_table.h"
#include "shapes/miscinf.h"
#include "shapes/shape.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_keycode.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>

namespace {
using Text_entry = CallbackButtonBase<Newfile_gump, Text_button>;
using Shape_entry = CallbackButtonBase<Newfile_gump, Gump_button>;

// Positions are relative to the dialog's top-left corner, in a layout of 320 x 200. The bar fits
// the thumb's travel: its top moves from 28 to 28 + 122 = 150, and the 7 pixels that can be
// grabbed then end at 156, which is bar_y1.
constexpr int list_font = 2;
constexpr int details_font = 4;
constexpr int row_x = 14;
constexpr int row_y = 4;
constexpr int row_step = 13;
constexpr int marker_x = 4;
constexpr int bar_x0 = 212;
constexpr int bar_x1 = 218;
constexpr int bar_y0 = 28;
constexpr int bar_y1 = 156;
constexpr int scroll_x = 209;
constexpr int button_y = 186;
constexpr int shot_x = 222;
constexpr int shot_y = 2;
constexpr int details_x = 224;
constexpr int details_y = 67;
constexpr int details_w = 92;
constexpr int details_h = 79;
constexpr int sprite_frame = 16;

Shape_library* library() {
	return Shape_library::get_instance();
}

// Without a shape library every text measures 0, so the width limit in insert_char does not stop
// any character.
int text_width(int font, const char* text) {
	Shape_library* lib = library();
	return lib != nullptr ? lib->font_text_width(font, text) : 0;
}

// An index out of range or a missing text gives an empty string, so callers can pass the result on
// without a check.
std::string message(int n) {
	if (n < 0 || n >= Message_table::message_count()) {
		return {};
	}
	const char* text = Message_table::message_text(static_cast<uint32_t>(n));
	return text != nullptr ? text : "";
}

// Returns a pointer into path, good only as long as path itself. Both kinds of slash count, and a
// path ending in one gives an empty name.
const char* base_name(const char* path) {
	const char* name = path;
	for (const char* p = path; *p != '\0'; ++p) {
		if (*p == '/' || *p == '\\') {
			name = p + 1;
		}
	}
	return name;
}

// Save information that no save of ours could hold: read as unreadable.
bool plausible(const Saveinfo_details& d) {
	// A second of 60 is allowed, since the clock's tm_sec may hold a leap second.
	return d.real_month >= 1 && d.real_month <= 12 && d.real_day >= 1 && d.real_day <= 31 && d.real_hour < 24 &&
	       d.real_minute < 60 && d.real_second < 61 && d.game_hour < 24 && d.game_minute < 60 && d.party_size >= 1 &&
	       d.party_size <= 9;
}

// The name may fill its field without a closing zero, so the length is limited to the field.
std::string member_name(const Saveinfo_member& m) {
	return std::string(m.name, strnlen(m.name, Saveinfo_member::name_size));
}

void show_painted() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}
} // namespace

// ---- the entries

int Saved_game_entry::number_from_name() {
	number = -1;
	const size_t n = file.size();
	size_t end = n;
	while (end > 0 && (file[end - 1] < '0' || file[end - 1] > '9')) {
		--end;
	}
	if (end == 0) {
		return number;
	}
	size_t start = end;
	while (start > 0 && file[start - 1] >= '0' && file[start - 1] <= '9') {
		--start;
	}
	int64_t value = 0;
	for (size_t i = start; i < end; ++i) {
		value = value * 10 + (file[i] - '0');
		// Tested after each digit, so the 64-bit value cannot overflow however long the run is; a
		// number too large for int32_t leaves the file without a slot.
		if (value > INT32_MAX) {
			return number;
		}
	}
	// Only the file that the game window makes of this number is that slot's.
	if (std::strcmp(base_name(file.c_str()), base_name(save_slot_file_name(static_cast<int>(value)).c_str())) == 0) {
		number = static_cast<int32_t>(value);
	}
	return number;
}

// Negative means that this entry comes first. Entries with details precede those without, newer
// dates precede older ones, then the lower slot number and last the file name decide, so two
// different files never compare as equal.
int Saved_game_entry::compare_by_date(const Saved_game_entry& other) const {
	if (details && !other.details) {
		return -1;
	}
	if (!details && other.details) {
		return 1;
	}
	if (details && other.details) {
		const Saveinfo_details& a = *details;
		const Saveinfo_details& b = *other.details;
		const int keys_a[] = {a.real_year, a.real_month, a.real_day, a.real_hour, a.real_minute, a.real_second};
		const int keys_b[] = {b.real_year, b.real_month, b.real_day, b.real_hour, b.real_minute, b.real_second};
		for (size_t i = 0; i < std::size(keys_a); ++i) {
			if (keys_a[i] != keys_b[i]) {
				return keys_a[i] > keys_b[i] ? -1 : 1;
			}
		}
	}
	// Files of no slot (number -1) after the slots.
	const int64_t na = number < 0 ? int64_t{INT32_MAX} + 1 : number;
	const int64_t nb = other.number < 0 ? int64_t{INT32_MAX} + 1 : other.number;
	if (na != nb) {
		return na < nb ? -1 : 1;
	}
	return file.compare(other.file) < 0 ? -1 : file == other.file ? 0 : 1;
}

// ---- opening and closing

Newfile_gump::Newfile_gump()
    : Modal_gump(nullptr, 0, 0, dialog_shape, shape_file_engine, nullptr) {
	Game_window* gwin = Game_window::get_instance();
	const int gw = gwin != nullptr ? gwin->get_game_width() : 320;
	const int gh = gwin != nullptr ? gwin->get_game_height() : 200;
	set_pos(gw / 2 - 160, gh / 2 - 100);
	set_object_area(Rect{0, 0, 320, 200}, -6, 178, true);
	// The timer queue stands still while the dialog exists. timer_paused records that it was
	// really paused here, so the destructor resumes it only in that case.
	if (gwin != nullptr && gwin->get_tqueue() != nullptr) {
		gwin->get_tqueue()->pause(Ticks::now_ms());
		timer_paused = true;
	}
	// A copy of the window as it was before the dialog painted. It must be made before
	// scan_saved_games at the end, which uses it to restore the picture.
	if (gwin != nullptr && gwin->get_win() != nullptr && gwin->get_win()->get_ibuf() != nullptr) {
		Image_buffer8* ibuf = gwin->get_win()->get_ibuf();
		back = std::make_unique<Image_buffer8>(ibuf->get_width(), ibuf->get_height());
		back->copy_from(ibuf, 0, 0);
	}
	// Cancel and the scroll buttons exist for the dialog's whole life, while Load, Save and Delete
	// come and go through show_buttons.
	std::string cancel_text = message(cancel_message);
	cancel_button = std::make_unique<Text_entry>(this, &Newfile_gump::close, nullptr, this, cancel_text, 150,
	                                             button_y, 59, 0);
	scroll_buttons[0] = std::make_unique<Shape_entry>(this, &Newfile_gump::scroll_page_up, nullptr, this,
	                                                  page_up_shape, scroll_x, 2, shape_file_engine);
	scroll_buttons[1] = std::make_unique<Shape_entry>(this, &Newfile_gump::scroll_line_up, nullptr, this,
	                                                  line_up_shape, scroll_x, 15, shape_file_engine);
	scroll_buttons[2] = std::make_unique<Shape_entry>(this, &Newfile_gump::scroll_line_down, nullptr, this,
	                                                  line_down_shape, scroll_x, 156, shape_file_engine);
	scroll_buttons[3] = std::make_unique<Shape_entry>(this, &Newfile_gump::scroll_page_down, nullptr, this,
	                                                  page_down_shape, scroll_x, 169, shape_file_engine);
	scan_saved_games();
}

Newfile_gump::~Newfile_gump() {
	Game_window* gwin = Game_window::get_instance();
	if (timer_paused && gwin != nullptr && gwin->get_tqueue() != nullptr) {
		gwin->get_tqueue()->resume(Ticks::now_ms());
	}
	free_saved_games();
}

Gump_button* Newfile_gump::get_save_button() const {
	return save_button.get();
}
Gump_button* Newfile_gump::get_load_button() const {
	return load_button.get();
}
Gump_button* Newfile_gump::get_delete_button() const {
	return delete_button.get();
}
Gump_button* Newfile_gump::get_cancel_button() const {
	return cancel_button.get();
}
Gump_button* Newfile_gump::get_scroll_button(int i) const {
	return i >= 0 && i < 4 ? scroll_buttons[static_cast<size_t>(i)].get() : nullptr;
}

// ---- the list

void Newfile_gump::scan_saved_games() {
	Game_window* gwin = Game_window::get_instance();
	free_saved_games();
	if (gwin == nullptr) {
		return;
	}
	// The quick save row shows what is read here, while the new save row shows the running game,
	// described in the lines below.
	gwin->read_current_saveinfo(gamedat_shot, gamedat_details, gamedat_party);
	current_shot = gwin->make_save_screenshot();
	// Whatever making the screenshot left in the window buffer is replaced by the picture kept at
	// opening.
	if (back && gwin->get_win() != nullptr && gwin->get_win()->get_ibuf() != nullptr) {
		gwin->get_win()->get_ibuf()->copy_from(back.get(), 0, 0);
	}
	current_party = gwin->describe_party_for_saveinfo();
	current_details = std::make_unique<Saveinfo_details>();
	if (gamedat_details) {
		current_details->save_count = gamedat_details->save_count;
	}
	current_details->party_size = static_cast<uint8_t>(current_party.size());
	if (Game_clock* clock = gwin->get_clock()) {
		current_details->game_day = static_cast<uint16_t>((clock->get_hour() + 24 * clock->get_day()) / 24);
		current_details->game_hour = static_cast<uint8_t>(clock->get_hour());
		current_details->game_minute = static_cast<uint8_t>(clock->get_minute());
	}
	const std::tm now = Local_time::now();
	current_details->real_minute = static_cast<uint8_t>(now.tm_min);
	current_details->real_hour = static_cast<uint8_t>(now.tm_hour);
	current_details->real_day = static_cast<uint8_t>(now.tm_mday);
	// tm_mon counts from 0 and tm_year from 1900, while the save information holds the plain month
	// and year.
	current_details->real_month = static_cast<uint8_t>(now.tm_mon + 1);
	current_details->real_year = static_cast<uint16_t>(now.tm_year + 1900);
	current_details->real_second = static_cast<uint8_t>(now.tm_sec);
	show_current();

	char pattern[256];
	std::snprintf(pattern, sizeof pattern, "<SAVEGAME>/orvan*%s.sav", save_game_suffix());
	std::vector<std::string> files;
	list_files(pattern, files, true);
	entries.reserve(files.size());
	for (const std::string& path : files) {
		Saved_game_entry e;
		e.file = path;
		e.number_from_name();
		entries.push_back(std::move(e));
	}
	auto by_date = [](const Saved_game_entry& a, const Saved_game_entry& b) { return a.compare_by_date(b) < 0; };
	// No entry has details yet, so this orders them by slot number and then by name, and the files
	// are read in that order. The second sort below puts them in order of date.
	std::sort(entries.begin(), entries.end(), by_date);
	std::vector<int32_t> taken;
	for (Saved_game_entry& e : entries) {
		// An exception from one file marks that entry unreadable and the scan goes on, so a
		// damaged save does not hide the others.
		try {
			e.readable = e.is_slot_file()
			                 ? gwin->read_slot_saveinfo(e.number, e.title, e.screenshot, e.details, e.party)
			                 : gwin->read_saveinfo_at_path(e.file, e.title, e.screenshot, e.details, e.party);
		} catch (const std::exception& error) {
			std::cerr << "Cannot read the saved game '" << e.file << "': " << error.what() << std::endl;
			e.readable = false;
		}
		if (e.details && !plausible(*e.details)) {
			e.readable = false;
		}
		// Parts that were read before the failure are dropped, so an unreadable entry shows no
		// half-filled details and sorts behind the readable ones that have them.
		if (!e.readable) {
			e.details.reset();
			e.party.clear();
			e.screenshot.reset();
		}
		// Unreadable slots count as taken too, so a new save does not overwrite them.
		if (e.is_slot_file()) {
			taken.push_back(e.number);
		}
	}
	std::sort(taken.begin(), taken.end());
	// Finds the lowest unused number by walking the sorted list: for 0, 1, 3 it counts up to 2,
	// meets 3 and stops, so first_free is 2. With no slots it stays 0.
	first_free = 0;
	for (const int32_t n : taken) {
		if (n == first_free) {
			++first_free;
		} else if (n > first_free) {
			break;
		}
	}
	std::sort(entries.begin(), entries.end(), by_date);
	// The list may be shorter than before, for example after a delete, and the old position could
	// lie past its end.
	list_position = clamp_position(list_position);
}

void Newfile_gump::free_saved_games() {
	entries.clear();
	current_shot.reset();
	current_details.reset();
	current_party.clear();
	gamedat_shot.reset();
	gamedat_details.reset();
	gamedat_party.clear();
	// These point into the data just freed, so they must be cleared together with it.
	shown_shot = nullptr;
	shown_details = nullptr;
	shown_party = nullptr;
	shown_file = nullptr;
	shown_readable = true;
}

Saved_game_entry* Newfile_gump::entry_at(int e) {
	return e >= 0 && e < get_entry_count() ? &entries[static_cast<size_t>(e)] : nullptr;
}

// The lowest position is -2, the highest the one that puts the last entry in the last row. The
// inner max covers a list that fits entirely, as std::clamp needs its upper bound not to be below
// the lower one.
int Newfile_gump::clamp_position(int p) const {
	return std::clamp(p, -2, std::max(get_entry_count() - rows, -2));
}

// Leaves shown_file alone: when the name of a slot is being edited, the details still name the
// file that a save would overwrite.
void Newfile_gump::show_current() {
	shown_shot = current_shot.get();
	shown_details = current_details.get();
	shown_party = &current_party;
}

// Brings the three buttons to the wanted state. A button that is already there is kept, so its
// pushed look survives, and one no longer wanted is destroyed.
void Newfile_gump::show_buttons(bool load, bool save, bool del) {
	if (load && !load_button) {
		load_button = std::make_unique<Text_entry>(this, &Newfile_gump::restore_selected, nullptr, this,
		                                           message(load_message), 46, button_y, 39, 0);
	} else if (!load) {
		load_button.reset();
	}
	if (save && !save_button) {
		save_button = std::make_unique<Text_entry>(this, &Newfile_gump::save_selected, nullptr, this,
		                                           message(save_message), 2, button_y, 40, 0);
	} else if (!save) {
		save_button.reset();
	}
	if (del && !delete_button) {
		delete_button = std::make_unique<Text_entry>(this, &Newfile_gump::delete_selected, nullptr, this,
		                                             message(delete_message), 88, button_y, 59, 0);
	} else if (!del) {
		delete_button.reset();
	}
	// pressed_button does not own its button. If it matches none of the buttons left, the button
	// was destroyed above, and mouse_up must not call it.
	if (pressed_button != nullptr && pressed_button != cancel_button.get() &&
	    std::none_of(scroll_buttons.begin(), scroll_buttons.end(),
	                 [this](const auto& b) { return b.get() == pressed_button; }) &&
	    pressed_button != load_button.get() && pressed_button != save_button.get() &&
	    pressed_button != delete_button.get()) {
		pressed_button = nullptr;
	}
}

void Newfile_gump::ensure_save_button() {
	show_buttons(load_button != nullptr, true, delete_button != nullptr);
}

void Newfile_gump::remove_load_and_delete() {
	show_buttons(false, save_button != nullptr, false);
}

void Newfile_gump::set_name(const std::string& text) {
	// Cut so that the closing zero fits into the buffer.
	const size_t n = std::min(text.size(), name.size() - 1);
	std::memcpy(name.data(), text.data(), n);
	name[n] = '\0';
}

// Fills the name buffer and sets the cursor, where -1 means that the name cannot be edited: the
// editing methods and text_input then change nothing.
void Newfile_gump::select_entry(int index) {
	selected = index;
	if (index == new_save) {
		name[0] = '\0';
		cursor = 0;
		show_current();
		shown_readable = true;
		shown_file = nullptr;
		// A new save has no name yet, so Save appears only once a name is there.
		show_buttons(false, false, false);
	} else if (index == quick_save) {
		shown_shot = gamedat_shot.get();
		shown_details = gamedat_details.get();
		shown_party = &gamedat_party;
		set_name("Quick Save");
		cursor = -1;
		shown_readable = true;
		shown_file = nullptr;
		show_buttons(true, true, false);
	} else if (Saved_game_entry* e = entry_at(index)) {
		shown_shot = e->screenshot.get();
		shown_details = e->details.get();
		shown_party = &e->party;
		shown_readable = e->readable;
		shown_file = e->file.c_str();
		if (e->is_slot_file()) {
			set_name(e->title.substr(0, name.size() - 1));
			cursor = static_cast<int>(std::strlen(name.data()));
		} else {
			// A file of no slot: shown, deleted, never loaded or written.
			set_name(base_name(e->file.c_str()));
			cursor = -1;
		}
		// An unreadable slot can still be overwritten or deleted, but not loaded; a file of no
		// slot can only be deleted.
		show_buttons(e->readable && e->is_slot_file(), e->is_slot_file(), true);
	}
}

void Newfile_gump::move_selection(int step) {
	// With nothing selected, either direction goes to the new save row. Otherwise the step stops
	// at both ends of the list without wrapping.
	const int target = selected == no_selection ? new_save : std::min(get_entry_count() - 1, std::max(selected + step, -2));
	// Selecting the same row again would reload its title and lose a name being edited.
	if (target == selected) {
		return;
	}
	select_entry(target);
	// Reached by key, the new save row gets the date and time as a name, in the form "Mar 05
	// 14:30", with Save ready; a mouse click leaves it empty.
	if (target == new_save && name[0] == '\0') {
		const std::tm now = Local_time::now();
		char text[name_size];
		const size_t n = std::strftime(text, sizeof text, "%b %d %H:%M", &now);
		// strftime returns 0 and leaves the buffer undefined when the text does not fit; the zero
		// then makes it an empty string.
		text[n] = '\0';
		set_name(text);
		cursor = static_cast<int>(std::strlen(name.data()));
		ensure_save_button();
	}
	int top = list_position;
	// Scrolls no further than needed: a target above the window becomes the top row, one below it
	// the last row.
	if (target < top) {
		top = target;
	} else if (target > top + rows - 1) {
		top = target - (rows - 1);
	}
	list_position = clamp_position(top);
	repaint_for_key();
}

void Newfile_gump::scroll_rows(int step) {
	int p = list_position + step;
	// The test is true from one past the highest position on, so this is the upper limit; the max
	// below it holds the lower one when the list is short.
	if (p >= get_entry_count() - (rows - 1)) {
		p = get_entry_count() - rows;
	}
	list_position = std::max(p, -2);
	paint();
	show_painted();
}

// ---- editing the name

bool Newfile_gump::insert_char(int chr) {
	// 79 characters at most, wherever the cursor is.
	if (cursor < 0 || cursor > 78) {
		return false;
	}
	const size_t length = std::strlen(name.data());
	if (length + 1 >= name.size() || static_cast<size_t>(cursor) > length) {
		return false;
	}
	// The new name is put together in a copy and measured there, so a character that would make it
	// too wide leaves the name as it was. With "ABD" and the cursor at 2, a C gives "AB", "C" and
	// "D".
	std::array<char, name_size> candidate{};
	std::memcpy(candidate.data(), name.data(), static_cast<size_t>(cursor));
	candidate[static_cast<size_t>(cursor)] = static_cast<char>(chr);
	std::memcpy(candidate.data() + cursor + 1, name.data() + cursor, length - static_cast<size_t>(cursor));
	candidate[length + 1] = '\0';
	if (text_width(list_font, candidate.data()) >= name_width_limit) {
		return false;
	}
	name = candidate;
	++cursor;
	return true;
}

bool Newfile_gump::erase_before_cursor() {
	if (cursor <= 0) {
		return false;
	}
	const size_t length = std::strlen(name.data());
	if (static_cast<size_t>(cursor) > length) {
		return false;
	}
	// Source and target overlap, hence memmove; the + 1 carries the closing zero along.
	std::memmove(name.data() + cursor - 1, name.data() + cursor, length - static_cast<size_t>(cursor) + 1);
	--cursor;
	return true;
}

bool Newfile_gump::erase_at_cursor() {
	if (cursor < 0 || static_cast<size_t>(cursor) >= std::strlen(name.data())) {
		return false;
	}
	// Steps over the character and then erases it backwards, which leaves the cursor where it was.
	++cursor;
	return erase_before_cursor();
}

void Newfile_gump::shift_cursor(int step) {
	if (cursor < 0) {
		return;
	}
	cursor = std::clamp(cursor + step, 0, static_cast<int>(std::strlen(name.data())));
}

// Follows an erased character. Save stays if it was there and some of the name is left, but is not
// created. Load and Delete go because the text no longer stands for the stored game, and the
// details change to the running game, which a save would write.
void Newfile_gump::after_edit() {
	show_buttons(false, name[0] != '\0' && save_button != nullptr, false);
	show_current();
	repaint_for_key();
}

// Follows typed text: unlike after_edit it creates Save when the name is not empty, so Save comes
// back after a name was erased completely and typed again.
void Newfile_gump::after_change() {
	if (name[0] != '\0') {
		ensure_save_button();
	}
	remove_load_and_delete();
	show_current();
	repaint_for_key();
}

// ---- the commands

void Newfile_gump::report_failure(const char* text) {
	set_popup_message(text, failure_ms);
	paint();
	show_painted();
}

// A quick save has no entry, so e is null and restore_slot is skipped: the game is reloaded from
// the gamedat as it stands. On failure the dialog stays open with a popup.
void Newfile_gump::restore_selected() {
	Game_window* gwin = Game_window::get_instance();
	Saved_game_entry* e = entry_at(selected);
	if (gwin == nullptr || (selected != quick_save && e == nullptr)) {
		return;
	}
	if (e != nullptr && (!e->is_slot_file() || !e->readable)) {
		return;
	}
	try {
		if (e != nullptr && !gwin->restore_slot(e->number)) {
			std::cerr << "Saved game #" << e->number << " was not restored." << std::endl;
			report_failure(load_failed_text);
			return;
		}
		gwin->reload_after_restore();
	} catch (const file_exception& error) {
		std::cerr << "Restoring saved game #" << (e != nullptr ? e->number : -1) << " failed: " << error.what()
		          << std::endl;
		report_failure(load_failed_text);
		return;
	}
	// Set only after everything succeeded. done ends the modal loop, and restored records that a
	// game was loaded.
	done = true;
	restored = true;
	selected = no_selection;
	show_buttons(false, false, false);
}

void Newfile_gump::save_selected() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || name[0] == '\0' || selected == no_selection) {
		return;
	}
	Saved_game_entry* e = entry_at(selected);
	if (selected >= 0 && (e == nullptr || !e->is_slot_file())) {
		return;
	}
	// All but a new save replace something, so the player is asked first; this includes the quick
	// save.
	if (selected != new_save && !Yesno_gump::ask(overwrite_question, nullptr, "SMALL_BLACK_FONT")) {
		return;
	}
	// An entry keeps its own slot, a new save takes first_free, and a quick save gets its negative
	// marker. The gamedat is written in all three cases, and the marker then skips save_to_slot.
	const int slot = e != nullptr ? e->number : selected == new_save ? first_free : quick_save;
	try {
		gwin->write_gamedat(false);
		if (slot >= 0) {
			gwin->save_to_slot(slot, name.data());
		}
	} catch (const file_exception& error) {
		std::cerr << "Saving game #" << slot << " failed: " << error.what() << std::endl;
		report_failure(save_failed_text);
		return;
	}
	std::cout << "Saved game #" << slot << " successfully." << std::endl;
	selected = no_selection;
	show_buttons(false, false, false);
	// This rebuilds the entries, so e must not be used from here on.
	scan_saved_games();
	paint();
	show_painted();
	gwin->random_save_remark(4);
}

void Newfile_gump::delete_selected() {
	Saved_game_entry* e = entry_at(selected);
	if (e == nullptr) {
		return;
	}
	if (!Yesno_gump::ask(delete_question, nullptr, "SMALL_BLACK_FONT")) {
		return;
	}
	const std::string path = e->file;
	remove_file(path);
	// Success is judged by whether the file is gone, not by a result from remove_file. If it is
	// still there, the list and the selection stay as they are.
	if (file_exists(path)) {
		std::cerr << "Deleting '" << path << "' failed." << std::endl;
		report_failure(delete_failed_text);
		return;
	}
	shown_file = nullptr;
	shown_readable = false;
	std::cout << "Deleted Save game #" << selected << " (" << path << ") successfully." << std::endl;
	selected = no_selection;
	show_buttons(false, false, false);
	scan_saved_games();
	paint();
	show_painted();
}

// ---- painting

std::string Newfile_gump::row_text(int r) const {
	const int e = list_position + r;
	if (e < -2 || e >= get_entry_count()) {
		return {};
	}
	if (e == quick_save) {
		return "Quick Save";
	}
	if (e == new_save && selected != new_save) {
		return "Empty Slot";
	}
	// The selected entry shows the name buffer as soon as Load is gone, which happens with the
	// first edit, so typing is seen in the list. While Load is there, the stored title is shown.
	if (e == selected && load_button == nullptr) {
		return name.data();
	}
	if (e == new_save) {
		return name.data();
	}
	const Saved_game_entry& entry = entries[static_cast<size_t>(e)];
	return entry.is_slot_file() ? entry.title : base_name(entry.file.c_str());
}

void Newfile_gump::paint_row(int r) {
	const int e = list_position + r;
	if (e < -2 || e >= get_entry_count()) {
		return;
	}
	Shape_library* lib = library();
	const std::string text = row_text(r);
	const int tx = get_x() + row_x;
	const int ty = get_y() + row_y + row_step * r;
	if (lib != nullptr) {
		lib->draw_font_text(list_font, text.c_str(), tx, ty);
	}
	if (e != selected) {
		return;
	}
	Image_buffer8* buffer = current_paint_buffer();
	if (cursor >= 0 && buffer != nullptr && lib != nullptr) {
		const size_t n = std::min(static_cast<size_t>(cursor), text.size());
		const int cx = tx + lib->font_span_width(list_font, text.c_str(), n);
		buffer->fill8_rect(0, 1, lib->font_text_height(list_font), cx, ty);
	}
	ShapeID(marker_shape, 0, shape_file_engine).draw_at(get_x() + marker_x, ty);
}

// Describes the first party member and the save's times; empty when there are no details or no
// party, which paint_dialog handles by itself.
std::string Newfile_gump::details_text() {
	if (shown_details == nullptr || shown_party == nullptr || shown_party->empty()) {
		return {};
	}
	const Saveinfo_details& d = *shown_details;
	const Saveinfo_member& m = (*shown_party)[0];
	const std::string leader = member_name(m);
	auto label = [](int n) { return message(first_label_message + n); };
	const int day = d.real_day;
	// The index of the day's ending: 0 for 1, 21 and 31, 1 for 2 and 22, 2 for 3 and 23, and 3 for
	// the rest. The % 100 tests send 11, 12 and 13 to 3 as well.
	int suffix = 3;
	if (day % 10 == 1 && day % 100 != 11) {
		suffix = 0;
	} else if (day % 10 == 2 && day % 100 != 12) {
		suffix = 1;
	} else if (day % 10 == 3 && day % 100 != 13) {
		suffix = 2;
	}
	const std::string suffix_text = message(first_day_suffix_message + suffix);
	// The month names follow the text of the Delete button in the message table, so month 1 is at
	// delete_message + 1.
	const std::string month = d.real_month >= 1 && d.real_month <= 12 ? message(delete_message + d.real_month) : "";
	char text[320];
	int n = std::snprintf(text, sizeof text,
	                      "%s: %s\n%s: %i  %s: %i\n%s: %i  %s %i\n%s: %i  %s: %i\n\n%s: %i\n%s: %02i:%02i\n\n%s: "
	                      "%i\n%s: %i%s %s %04i\n%s: %02i:%02i",
	                      label(0).c_str(), leader.c_str(), label(1).c_str(), static_cast<int>(m.exp),
	                      label(2).c_str(), static_cast<int>(m.health), label(3).c_str(), static_cast<int>(m.str),
	                      label(4).c_str(), static_cast<int>(m.dex), label(5).c_str(), static_cast<int>(m.intel),
	                      label(6).c_str(), static_cast<int>(m.training), label(7).c_str(),
	                      static_cast<int>(d.game_day), label(8).c_str(), static_cast<int>(d.game_hour),
	                      static_cast<int>(d.game_minute), label(9).c_str(), static_cast<int>(d.save_count),
	                      label(10).c_str(), day, suffix_text.c_str(), month.c_str(), static_cast<int>(d.real_year),
	                      label(11).c_str(), static_cast<int>(d.real_hour), static_cast<int>(d.real_minute));
	// snprintf returns the length the full text would have had, which can exceed the buffer, or a
	// negative value on error. Clamped, n is a valid place to append the file name.
	n = std::clamp(n, 0, static_cast<int>(sizeof text) - 1);
	if (shown_file != nullptr && n < static_cast<int>(sizeof text) - 1) {
		std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\n%s: %s",
		              message(file_label_message).c_str(), base_name(shown_file));
	}
	return text;
}

// Paints from back to front. Modal_gump::paint already draws the popup, but the rows and pictures
// would cover one that lies over the dialog, so it is drawn again near the end, and the focus
// frame comes last.
void Newfile_gump::paint_dialog() {
	Modal_gump::paint();
	for (int r = 0; r < rows; ++r) {
		paint_row(r);
	}
	for (Gump_button* b : {load_button.get(), save_button.get(), delete_button.get(), cancel_button.get()}) {
		if (b != nullptr) {
			b->paint();
		}
	}
	for (const auto& b : scroll_buttons) {
		if (b) {
			b->paint();
		}
	}
	// Turns the list position into 0 .. 122 pixels of travel. With 22 entries the divisor is 10:
	// position -2 gives 0, position 3 gives 5 * 122 / 10 = 61 and position 8 gives 122. The max
	// avoids a division by zero or a negative value in a short list.
	const int thumb_y = bar_y0 + (list_position + 2) * 122 / std::max(1, get_entry_count() - 12);
	ShapeID(thumb_shape, 0, shape_file_engine).draw_at(get_x() + bar_x0, get_y() + thumb_y);
	Image_buffer8* buffer = current_paint_buffer();
	if (shown_shot != nullptr && buffer != nullptr) {
		if (const Shape_frame* frame = shown_shot->get_frame(0)) {
			frame->draw(buffer, get_x() + shot_x, get_y() + shot_y);
		}
	}
	Shape_library* lib = library();
	const int bx = get_x() + details_x;
	const int by = get_y() + details_y;
	if (shown_party != nullptr && shown_details != nullptr && !shown_party->empty()) {
		// Only the records read: at most 8, and no more than the party.
		const size_t count = std::min<size_t>({shown_party->size(), shown_details->party_size, 8});
		for (size_t i = 0; i < count; ++i) {
			const Saveinfo_member& m = (*shown_party)[i];
			int shape = m.shape;
			// For the leader alone: when the multiracial shapes are not available, an imported
			// skin is replaced by a default avatar shape, chosen by whether the number is even or
			// odd.
			if (i == 0 && lib != nullptr && !lib->is_multiracial_available() && IsSkinImported(shape)) {
				shape = (shape % 2) == 0 ? Misc_shape_tables::default_avatar_shape()
				                         : Misc_shape_tables::default_alt_avatar_shape();
			}
			// The archive number comes from the save's record; a member with one out of range is
			// left out of the picture.
			if (m.shape_file >= shape_file_count) {
				continue;
			}
			// Two rows of four: member 5 is at column 1, row 1, so it is drawn at x = 249 + 23 and
			// y = 169 + 29.
			const int col = static_cast<int>(i % 4);
			const int row = static_cast<int>(i / 4);
			ShapeID(shape, sprite_frame, m.shape_file).draw_at(get_x() + 249 + 23 * col, get_y() + 169 + 29 * row);
		}
		const std::string text = details_text();
		if (lib != nullptr) {
			lib->draw_font_text_box(details_font, text.c_str(), bx, by, details_w, details_h, 0, false, false, -1);
		}
	} else {
		if (shown_file != nullptr && lib != nullptr) {
			char text[64];
			std::snprintf(text, sizeof text, "\n%s: %s", message(file_label_message).c_str(), base_name(shown_file));
			lib->draw_font_text_box(details_font, text, bx, by, details_w, details_h, 0, false, false, -1);
		}
		if (lib != nullptr) {
			// No details but a readable file means that the save holds none; the other message is
			// for files that failed to read.
			if (shown_readable) {
				const char* info = "No Info";
				const int w = lib->font_text_width(details_font, info);
				const int h = lib->font_text_height(details_font);
				lib->draw_font_text(details_font, info, bx + (details_w - w) / 2, by + (details_h - h) / 2);
			} else {
				for (const auto& [line, y] : {std::pair<const char*, int>{"Unreadable", 97}, {"Savegame", 106}}) {
					const int w = lib->font_text_width(list_font, line);
					lib->draw_font_text(list_font, line, bx + (details_w - w) / 2, get_y() + y);
				}
			}
		}
	}
	paint_popup_over_box();
	paint_focus_frame();
	show_painted();
}

void Newfile_gump::paint() {
	paint_dialog();
}

// The order here does not matter, because sorted_focus_widgets sorts by position and the buttons
// stand in one line. The scroll buttons get no focus.
void Newfile_gump::list_focus_widgets(std::vector<Gump_widget*>& out) {
	for (Gump_button* b : {save_button.get(), load_button.get(), delete_button.get(), cancel_button.get()}) {
		if (b != nullptr) {
			out.push_back(b);
		}
	}
}

// ---- the mouse

bool Newfile_gump::mouse_down(int sx, int sy, int button) {
	if (button != 1) {
		return false;
	}
	slide_start = -1;
	pressed_button = on_button(sx, sy);
	if (pressed_button == nullptr) {
		// The dialog's own buttons are also tried one by one when on_button finds nothing; the
		// first that answers gets the press.
		Gump_button* order[] = {load_button.get(),       save_button.get(),       delete_button.get(),
		                        cancel_button.get(),     scroll_buttons[0].get(), scroll_buttons[1].get(),
		                        scroll_buttons[2].get(), scroll_buttons[3].get()};
		for (Gump_button* b : order) {
			if (b != nullptr && b->on_button(sx, sy, button) != nullptr) {
				pressed_button = b;
				break;
			}
		}
	}
	if (pressed_button != nullptr) {
		// A press on a button that refuses it is still taken, so it does not go through to the
		// list or start a drag.
		if (!pressed_button->push(button)) {
			pressed_button = nullptr;
		}
		return true;
	}
	const int dx = sx - get_x();
	const int dy = sy - get_y();
	if (dx >= bar_x0 && dx <= bar_x1 && dy >= bar_y0 && dy <= bar_y1) {
		// The same travel as in paint_dialog, so the thumb covers t + 28 to t + 34. A click above
		// or below it moves by a page, and one on it starts a slide, remembered by its y.
		const int t = (list_position + 2) * 122 / std::max(1, get_entry_count() - 12);
		if (dy <= t + 27) {
			scroll_rows(-rows);
		} else if (dy > t + 34) {
			scroll_rows(rows);
		} else {
			slide_start = dy;
		}
		return true;
	}
	if (dx >= 2 && dx <= 208) {
		for (int r = 0; r < rows; ++r) {
			// Rows are 12 pixels high with 1 between them: row 0 takes 2 .. 13 and row 1 takes 15
			// .. 26. A click on the row already selected goes on to Modal_gump and can begin a
			// drag of the dialog.
			if (dy >= 2 + row_step * r && dy <= 13 + row_step * r) {
				const int e = r + list_position;
				if (e >= -2 && e < get_entry_count() && e != selected) {
					select_entry(e);
					paint();
					show_painted();
					return true;
				}
				break;
			}
		}
	}
	return Modal_gump::mouse_down(sx, sy, button);
}

bool Newfile_gump::mouse_up(int sx, int sy, int button) {
	if (button != 1) {
		return Modal_gump::mouse_up(sx, sy, button);
	}
	slide_start = -1;
	if (pressed_button == nullptr) {
		return Modal_gump::mouse_up(sx, sy, button);
	}
	Gump_button* b = pressed_button;
	// Cleared first because the command may destroy the button that runs it, as delete_selected
	// does through show_buttons. For the same reason b is not used after activate.
	pressed_button = nullptr;
	b->unpush(button);
	if (b->on_button(sx, sy, button) != nullptr) {
		b->activate(button);
	}
	if (!done) {
		paint();
		show_painted();
	}
	return true;
}

bool Newfile_gump::mouse_drag(int sx, int sy) {
	if (slide_start == -1) {
		return Modal_gump::mouse_drag(sx, sy);
	}
	const int dx = sx - get_x();
	const int dy = sy - get_y();
	// A pointer too far to the side of the bar puts the thumb back to where the slide began;
	// returning to the bar takes it up again.
	const int yy = dx >= 192 && dx <= 239 ? dy - 28 : slide_start - 28;
	const int n = get_entry_count();
	if (n <= 12) {
		return true;
	}
	// The reverse of the thumb formula, rounded to the nearest row: dividing by 61 gives twice the
	// row, and + 1 before / 2 rounds. With 22 entries and yy = 64, 61 * 10 / 61 = 10, then (10 +
	// 1) / 2 - 2 = 3, the position whose thumb offset is 61.
	list_position = ((std::min(std::max(yy, 3), 126) - 3) * (n - 12) / 61 + 1) / 2 - 2;
	list_position = clamp_position(list_position);
	paint();
	show_painted();
	return true;
}

bool Newfile_gump::mouse_wheel_up(int, int) {
	scroll_rows((SDL_GetModState() & SDL_KMOD_ALT) != 0 ? -rows : -1);
	return true;
}

bool Newfile_gump::mouse_wheel_down(int, int) {
	scroll_rows((SDL_GetModState() & SDL_KMOD_ALT) != 0 ? rows : 1);
	return true;
}

// ---- the keys

namespace {
bool text_input_on() {
	Game_window* gwin = Game_window::get_instance();
	SDL_Window* window = gwin != nullptr && gwin->get_win() != nullptr ? gwin->get_win()->get_window() : nullptr;
	return window != nullptr && SDL_TextInputActive(window);
}
} // namespace

// Up and Down belong to the list here, so the focus on the buttons moves by Page Up and Page Down,
// which Modal_gump heeds when uses_page_keys() is true. Other keys edit the name of the selected
// row.
bool Newfile_gump::key_down(int key, int chr) {
	switch (key) {
	case SDLK_UP:
		move_selection(-1);
		return true;
	case SDLK_DOWN:
		move_selection(1);
		return true;
	case SDLK_PAGEUP:
	case SDLK_PAGEDOWN:
		return Modal_gump::key_down(key, chr);
	case SDLK_LEFT:
	case SDLK_RIGHT:
		// With a controller, Left and Right move the focus between the buttons instead of the
		// cursor in the name.
		if (controller_in_use()) {
			return Modal_gump::key_down(key == SDLK_LEFT ? SDLK_PAGEUP : SDLK_PAGEDOWN, 0);
		}
		if (selected == no_selection) {
			return false;
		}
		shift_cursor(key == SDLK_LEFT ? -1 : 1);
		repaint_for_key();
		return true;
	case SDLK_RETURN:
	case SDLK_KP_ENTER:
		// A focused button takes Return. Without a focus, Return saves only when Save is there and
		// Load is not, as after typing a name, so it cannot overwrite a game that was merely
		// selected.
		if (get_focus_index() >= 0) {
			return Modal_gump::key_down(key, chr);
		}
		if (selected == no_selection) {
			return false;
		}
		if (key == SDLK_RETURN) {
			if (load_button == nullptr && save_button != nullptr && save_button->push(1)) {
				show_painted();
				save_button->unpush(1);
				show_painted();
				// save_selected may destroy save_button, so only the dialog's own state is read
				// afterwards.
				save_button->activate(1);
			}
			if (!done) {
				show_current();
				repaint_for_key();
			}
			return true;
		}
		break;
	default:
		break;
	}
	if (selected == no_selection) {
		return false;
	}
	switch (key) {
	case SDLK_HOME:
	case SDLK_END:
		// name_size is more than any name's length, so shift_cursor's clamp puts the cursor at the
		// start or the end.
		shift_cursor(key == SDLK_HOME ? -name_size : name_size);
		repaint_for_key();
		return true;
	case SDLK_DELETE:
		if (erase_at_cursor()) {
			after_edit();
		}
		return true;
	case SDLK_BACKSPACE:
		if (erase_before_cursor()) {
			after_edit();
		}
		return true;
	default:
		break;
	}
	if (chr < 32) {
		return Modal_gump::key_down(key, chr);
	}
	// While SDL text input is on, the characters arrive through text_input, and inserting them
	// here as well would double them. The key still counts as taken, as does one that is refused.
	if (text_input_on() || chr >= 128 || !insert_char(chr)) {
		return true;
	}
	after_change();
	return true;
}

// The text replaces the whole name and is not inserted at the cursor. Text equal to the present
// name is ignored, so Load and Delete stay for an entry that was not really changed.
bool Newfile_gump::text_input(const char* text) {
	if (text == nullptr || cursor < 0 || std::strlen(text) > 78 || std::strcmp(text, name.data()) == 0) {
		return true;
	}
	set_name(text);
	cursor = static_cast<int>(std::strlen(name.data()));
	after_change();
	return true;
}
