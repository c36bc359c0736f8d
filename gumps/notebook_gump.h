#ifndef LNTF_GUMPS_NOTEBOOK_GUMP_H
#define LNTF_GUMPS_NOTEBOOK_GUMP_H

#include "gumps/gump.h"
#include "gumps/gump_button.h"
#include "imagewin/image_buffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Notebook_gump;

// One dated note of the player's notebook.
struct Notebook_note {
	int32_t day = 0;
	int32_t hour = 0;
	int32_t minute = 0;
	// The Avatar's tile when the note was made.
	int32_t x = 0;
	int32_t y = 0;
	// As shown and edited; line breaks are "\n".
	std::string text;
	// The last committed text.
	std::string saved_text;
	// The global flag of an automatic note; -1 for a player's note.
	int32_t gflag = -1;
	// Made since the program started and not yet confirmed.
	bool is_new = false;

	// The text with hard line breaks, no line wider than 121 pixels in
	// font 4; the line breaks of t become blanks and runs of white space
	// collapse.
	void set_wrapped_text(const std::string& t);
};

// A note as Friend Mode exchanges it.
struct Journal_note {
	int32_t day = 0;
	int32_t hour = 0;
	int32_t minute = 0;
	int32_t x = 0;
	int32_t y = 0;
	int32_t gflag = -1;
	std::string text;
};

// The part of one note that lies on one page, with its text box relative to
// the notebook.
struct Page_piece {
	int32_t note = 0;
	int32_t start = 0;
	int32_t end = 0;
	int32_t x = 0;
	int32_t y = 0;
	int32_t width = 0;
	int32_t height = 0;
};

// Not empty once trimmed of blanks, tabs, CR, LF and NULs, and made only of
// A-Z, 0-9 and "_": an autonote key that was never given its text.
bool is_bare_key_text(std::string_view text);
// The notebook as "<GAMEDAT>/notebook.xml"; raises file_open_exception when
// the file cannot be opened. A notebook that was never loaded leaves a file
// that is there untouched (and writes an empty one where there is none).
void write_notebook_xml();
// Appends the notes of "<GAMEDAT>/notebook.xml" (none when it is missing).
// A file that is not a whole notebook is reported on standard error and
// copied to "<GAMEDAT>/notebook.xml.bad" before anything can replace it; the
// notes that could be read are kept.
void read_notebook_xml();
// The file's text for the notes as they stand (what write_notebook_xml
// writes).
std::string notebook_xml_text();
// The notes of a notebook file's text, appended to the list; false when the
// text is not a whole notebook (what could be read is still appended).
bool parse_notebook_xml(std::string_view text, std::vector<std::unique_ptr<Notebook_note>>& notes);

// A page corner of the notebook: turns one spread back or forward. It shows
// no pressed frame.
class Notebook_page_button : public Gump_button {
public:
	Notebook_page_button(Notebook_gump* parent, int px, int py, bool forward);
	bool activate(int button) override;
	bool push(int) override { return false; }
	void unpush(int) override {}
	bool is_forward() const { return forward; }

private:
	bool forward;
};

// The notebook: the notes as an open book of two facing pages, and a small
// editor of them. At most one is open. The notes and the page layout are
// the program's, kept while it runs.
class Notebook_gump : public Gump {
public:
	// The width of a page column, and the widest line a wrapped text keeps.
	static constexpr int page_width = 122;
	static constexpr int wrap_width = 121;
	static constexpr int text_font = 4;
	static constexpr int header_font = 2;
	// At most this many spreads are laid out to find a place.
	static constexpr int max_spreads = 10000;

	Notebook_gump();
	~Notebook_gump() override;

	// The notebook gump to add to the gump handler: loads the notes when
	// needed and makes the gump; null when one is open already (see
	// get_instance).
	static std::unique_ptr<Gump> open_notebook();
	static Notebook_gump* get_instance() { return instance; }
	// The keys go to the notebook's editor (also set by tests of the
	// keyboard's other users).
	static bool is_editing() { return editing || instance != nullptr; }
	static void set_editing(bool on) { editing = on; }

	void paint() override;
	Gump_button* on_button(int sx, int sy) override;
	bool handle_kbd_event(const SDL_Event& event) override;
	bool is_draggable() const override { return false; }

	void paint_contents();
	// Lays the note from offset o into the box (relative to the gump) on the
	// page: o moves to where the piece ends; the height used is given back.
	// True when the note finished in the box.
	bool paint_note(const Rect& box, int note, int& o, int page, int& used_height);

	void turn_spread(int direction);
	void go_home();
	void go_to_note_pos(int note, int offset);
	void advance_page();
	void back_one_page();
	void cursor_up();
	void cursor_down();
	// The index of the note's first piece on the page, else -1.
	static int find_piece(int page, int note);
	static bool line_too_long(const std::string& text, int p);
	// Lays the open notebook out again with the cursor at the place (a
	// negative note keeps the cursor); without one the page starts reset.
	static void relayout_at(int note, int offset);

	// Notes and their file.
	static void add_new_note(const std::string& text, int gflag);
	static void add_auto_note(const std::string& text, int gflag);
	static void add_gflag_note(int flag, const std::string& text);
	// What the usecode machine calls when it sets global flag N: the default
	// autonotes are loaded when none were, and a flag with a text gets its
	// note.
	static void global_flag_set(int flag);
	static void load_notebook();
	static void ensure_loaded();
	static void clear_notes();
	static void read_autonotes_from_file(const std::string& name);
	static void read_autonotes();
	// The game's choice of autonotes: the configured file, else the default.
	static void setup_autonotes(const std::string& configured);
	static bool begin_edit(int index);
	static void end_edit(bool relayout);

	// Friend Mode.
	static std::vector<Journal_note> export_notes();
	static void replace_all_notes(const std::vector<Journal_note>& list);
	static bool add_note_at(int index, const Journal_note& record);
	static void apply_shared_note_map(const std::map<int, std::string>& map);

	// The shared state.
	static std::vector<std::unique_ptr<Notebook_note>>& notes() { return note_list; }
	static bool is_loaded() { return notebook_loaded; }
	static void set_loaded(bool on) { notebook_loaded = on; }
	static bool are_autonotes_loaded() { return autonotes_loaded; }
	// The text for the flag; empty when there is none.
	static const std::string& autonote_text(int flag);
	static size_t autonote_count() { return autonote_texts.size(); }
	// Forgets the autonote texts (as if none were ever read).
	static void forget_autonotes() {
		autonote_texts.clear();
		autonotes_loaded = false;
	}
	static int get_edited_note() { return edited_note; }
	static const std::map<int, std::string>& get_note_locks() { return note_locks; }
	static const std::vector<std::pair<int, int>>& get_page_starts() { return page_starts; }
	static const std::vector<std::vector<Page_piece>>& get_page_pieces() { return page_pieces; }
	// Whether the last note is the blank one for new writing; the number of
	// notes without it.
	static bool has_trailing_blank();
	static int real_note_count();
	// Frees the scratch buffer (at the program's end).
	static void free_scratch();

	int get_cursor_note() const { return cursor_note; }
	int get_cursor_page() const { return cursor_page; }
	int get_cursor() const { return cursor; }
	int get_cursor_x() const { return cursor_x; }
	int get_cursor_y() const { return cursor_y; }
	int get_desired_x() const { return desired_x; }
	void set_cursor(int note, int page, int offset) {
		cursor_note = note;
		cursor_page = page;
		cursor = offset;
	}
	Notebook_page_button* get_left_corner() const { return left_corner.get(); }
	Notebook_page_button* get_right_corner() const { return right_corner.get(); }

private:
	bool valid_note(int n) const { return n >= 0 && static_cast<size_t>(n) < note_list.size(); }
	void repaint();
	void edit_check();
	void after_key();
	void page_check();
	void type_char(int chr);
	// Index of the character under the point in the piece's box, else -1.
	int query_piece(const Page_piece& piece, int px, int py) const;
	Notebook_note* note_at(int n) const { return valid_note(n) ? note_list[static_cast<size_t>(n)].get() : nullptr; }

	int32_t cursor_note = 0;
	int32_t cursor_page = 0;
	int32_t cursor = 0;
	int32_t cursor_x = -1;
	int32_t cursor_y = -1;
	int32_t cursor_line = 0;
	int32_t cursor_line_count = 0;
	int32_t desired_x = 0;
	std::unique_ptr<Notebook_page_button> left_corner;
	std::unique_ptr<Notebook_page_button> right_corner;

	static bool read_patch_autonotes();

	static inline std::vector<std::unique_ptr<Notebook_note>> note_list;
	static inline bool notebook_loaded = false;
	static inline std::map<int, std::string> autonote_texts;
	static inline bool autonotes_loaded = false;
	static inline int edited_note = -1;
	static inline std::map<int, std::string> note_locks;
	static inline std::vector<std::pair<int, int>> page_starts{{0, 0}};
	static inline std::vector<std::vector<Page_piece>> page_pieces;
	static inline Notebook_gump* instance = nullptr;
	static inline std::unique_ptr<Image_buffer> scratch;
	static inline bool editing = false;
};

#endif
