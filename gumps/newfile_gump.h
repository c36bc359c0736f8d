#ifndef LNTF_GUMPS_NEWFILE_GUMP_H
#define LNTF_GUMPS_NEWFILE_GUMP_H

#include "game/saveinfo.h"
#include "gumps/modal_gump.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Gump_button;
class Image_buffer8;
class Shape;
class Text_button;

// One saved-game file of the list.
struct Saved_game_entry {
	// The slot the file belongs to; -1 for a file that is not a slot's own
	// ("orvan%02d<suffix>.sav" with this number): such a file is listed by
	// its name and can be deleted, never loaded or written over.
	int32_t number = -1;
	std::string file;
	std::string title;
	bool readable = true;
	std::unique_ptr<Saveinfo_details> details;
	std::vector<Saveinfo_member> party;
	std::unique_ptr<Shape> screenshot;

	// The value of the last run of decimal digits in the path, kept only
	// when the file is that slot's own; sets and gives number.
	int number_from_name();
	bool is_slot_file() const { return number >= 0; }
	// The newer save first; saves without details after the dated ones, by
	// number, then by path.
	int compare_by_date(const Saved_game_entry& other) const;
};

// The save and load dialog: the saved games of the running game type under
// two fixed entries (a new save and the quick save in the gamedat folder),
// the details of the one selected (thumbnail, party, statistics, dates), a
// line to name a save, and Save, Load, Delete and Cancel. Game time stands
// while it is open. A save or a load that fails leaves the dialog open with
// the failure shown over it, and the save files and the running game as
// they were.
class Newfile_gump : public Modal_gump {
public:
	// List indices of the fixed entries, and of no selection.
	static constexpr int new_save = -2;
	static constexpr int quick_save = -1;
	static constexpr int no_selection = -3;
	static constexpr int rows = 14;
	static constexpr int name_size = 80;
	static constexpr int name_width_limit = 190;

	static constexpr int dialog_shape = 7;
	static constexpr int marker_shape = 13;
	static constexpr int thumb_shape = 12;
	static constexpr int page_up_shape = 11;
	static constexpr int line_up_shape = 10;
	static constexpr int line_down_shape = 9;
	static constexpr int page_down_shape = 8;

	static constexpr int cancel_message = 402;
	static constexpr int first_label_message = 608;
	static constexpr int file_label_message = 620;
	static constexpr int load_message = 621;
	static constexpr int save_message = 622;
	static constexpr int delete_message = 623;
	static constexpr int first_day_suffix_message = 636;

	static constexpr const char* overwrite_question = "Okay to write over existing saved game?";
	static constexpr const char* delete_question = "Okay to delete saved game?";
	// Shown over the dialog when a save or a load did not happen.
	static constexpr const char* save_failed_text = "The game could not be saved.";
	static constexpr const char* load_failed_text = "The saved game could not be loaded.";
	static constexpr const char* delete_failed_text = "The saved game could not be deleted.";
	static constexpr int failure_ms = 5000;

	Newfile_gump();
	~Newfile_gump() override;

	// The buttons' actions.
	void restore_selected();
	void save_selected();
	void delete_selected();

	void select_entry(int index);
	void move_selection(int step);
	void scroll_rows(int step);
	void scroll_pages(int pages) { scroll_rows(rows * pages); }
	void scroll_page_up() { scroll_rows(-rows); }
	void scroll_line_up() { scroll_rows(-1); }
	void scroll_line_down() { scroll_rows(1); }
	void scroll_page_down() { scroll_rows(rows); }

	void scan_saved_games();
	void free_saved_games();

	bool insert_char(int chr);
	bool erase_before_cursor();
	bool erase_at_cursor();
	void shift_cursor(int step);

	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_drag(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool key_down(int key, int chr) override;
	bool text_input(const char* text) override;
	void close() override { done = true; }
	void paint() override;
	void list_focus_widgets(std::vector<Gump_widget*>& out) override;
	bool uses_page_keys() const override { return true; }

	bool was_restored() const { return restored; }
	int get_selected() const { return selected; }
	int get_list_position() const { return list_position; }
	int get_first_free() const { return first_free; }
	int get_entry_count() const { return static_cast<int>(entries.size()); }
	int get_cursor() const { return cursor; }
	const char* get_name() const { return name.data(); }
	const std::vector<Saved_game_entry>& get_entries() const { return entries; }
	bool has_load_button() const { return load_button != nullptr; }
	bool has_save_button() const { return save_button != nullptr; }
	bool has_delete_button() const { return delete_button != nullptr; }
	Gump_button* get_save_button() const;
	Gump_button* get_load_button() const;
	Gump_button* get_delete_button() const;
	Gump_button* get_cancel_button() const;
	Gump_button* get_scroll_button(int i) const;
	// What the details panel shows.
	const Saveinfo_details* get_shown_details() const { return shown_details; }
	bool get_shown_readable() const { return shown_readable; }
	const char* get_shown_file() const { return shown_file; }
	// The text of row r as painted; empty for a row without an entry.
	std::string row_text(int r) const;
	// The details block as painted; empty when the panel shows none.
	std::string details_text();

private:
	void paint_dialog();
	void paint_row(int r);
	void show_buttons(bool load, bool save, bool del);
	void ensure_save_button();
	void remove_load_and_delete();
	void show_current();
	void after_edit();
	void after_change();
	void set_name(const std::string& text);
	void report_failure(const char* text);
	int clamp_position(int p) const;
	// The entry at list index e; null for the fixed entries.
	Saved_game_entry* entry_at(int e);

	std::unique_ptr<Gump_button> load_button;
	std::unique_ptr<Gump_button> save_button;
	std::unique_ptr<Gump_button> delete_button;
	std::unique_ptr<Gump_button> cancel_button;
	std::array<std::unique_ptr<Gump_button>, 4> scroll_buttons;
	bool restored = false;
	std::unique_ptr<Image_buffer8> back;
	std::vector<Saved_game_entry> entries;
	int32_t first_free = 0;

	std::unique_ptr<Shape> current_shot;
	std::unique_ptr<Saveinfo_details> current_details;
	std::vector<Saveinfo_member> current_party;
	std::unique_ptr<Shape> gamedat_shot;
	std::unique_ptr<Saveinfo_details> gamedat_details;
	std::vector<Saveinfo_member> gamedat_party;

	Shape* shown_shot = nullptr;
	const Saveinfo_details* shown_details = nullptr;
	const std::vector<Saveinfo_member>* shown_party = nullptr;
	bool shown_readable = true;
	const char* shown_file = nullptr;

	int32_t list_position = -2;
	int32_t selected = no_selection;
	int32_t cursor = 0;
	int32_t slide_start = -1;
	std::array<char, name_size> name{};
	Gump_button* pressed_button = nullptr;
	bool timer_paused = false;
};

#endif
