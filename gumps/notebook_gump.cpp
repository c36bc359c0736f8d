/*
 * Shows the notebook as two facing pages and edits its notes in place. Painting doubles as layout:
 * a paint walks the notes from the recorded start of the left page, fills page_pieces with the
 * part of each note on either page, records in page_starts where later pages begin, and finds the
 * caret's place and page. Keys and clicks change the note, offset or page of the cursor, repaint
 * at once, and then rely on those fresh tables. The tables and notes are static and outlast a
 * gump, while the cursor belongs to the gump. A spread's start is known once the spread before it
 * has been painted.
 */
#include "gumps/notebook_gump.h"

#include "app/key_translation.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/touchui.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "shapes/text_layout.h"
#include "tools/cheat.h"

#include <SDL3/SDL_keyboard.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int notebook_shape = 16;
constexpr int left_column = 36;
constexpr int right_column = 174;
constexpr int text_top = 10;
constexpr int text_bottom = 140;
constexpr int note_top = 22;
constexpr int day_message = 600;
constexpr int am_message = 601;
constexpr int pm_message = 602;
constexpr int auto_rule_colour = 1;
constexpr int player_rule_colour = 4;

// Callers check the result for null; without a library, text measures zero high and painting still
// runs through its layout steps.
Shape_library* notebook_gump_library() {
	return Shape_library::get_instance();
}

int text_height() {
	const Shape_library* lib = notebook_gump_library();
	return lib != nullptr ? lib->font_text_height(Notebook_gump::text_font) : 0;
}

SDL_Window* sdl_window() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	return win != nullptr ? win->get_window() : nullptr;
}

bool text_input_active() {
	SDL_Window* window = sdl_window();
	return window != nullptr && SDL_TextInputActive(window);
}

// Asks for text input only when it is not already active, so repeated clicks on the notes don't
// restart it.
void start_typing() {
	SDL_Window* window = sdl_window();
	if (window != nullptr && !SDL_TextInputActive(window)) {
		start_text_input(window);
	}
}

// Even pages lie on the left and odd ones on the right, so page & ~1 gives the left page of a
// spread: pages 4 and 5 both give 4.
int column_of(int page) {
	return (page & 1) != 0 ? right_column : left_column;
}
} // namespace

// Black Gate uses 44 and 45 and other games 39 and 40, with the higher number for the forward
// corner.
Notebook_page_button::Notebook_page_button(Notebook_gump* parent, int px, int py, bool forward)
    : Gump_button(parent, game_type == BLACK_GATE ? (forward ? 45 : 44) : (forward ? 40 : 39), px, py),
      forward(forward) {}

// Buttons other than 1 are refused. Button 1 counts as handled even when the notebook has no
// further spread, since turn_spread then returns without moving.
bool Notebook_page_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (auto* notebook = dynamic_cast<Notebook_gump*>(get_parent())) {
		notebook->turn_spread(forward ? 1 : -1);
	}
	return true;
}

Notebook_gump::Notebook_gump() : Gump(nullptr, notebook_shape, shape_file_engine) {
	set_handles_kbd(true);
	set_object_area(Rect{36, 10, 100, 100}, 23, 28, true);
	// Painting reads the start of page 0 before it can work out the others, so the table needs at
	// least this one entry.
	if (page_starts.empty()) {
		page_starts.emplace_back(0, 0);
	}
	left_corner = std::make_unique<Notebook_page_button>(this, 35, 12, false);
	right_corner = std::make_unique<Notebook_page_button>(this, 298, 12, true);
	// The blank note gives the player somewhere to write; the destructor takes it away again if it
	// is still empty.
	add_new_note("", -1);
	instance = this;
}

// The edit is ended before the last note is looked at, so the test for an empty note sees its
// final text. A last note with text stays and loses its is_new mark, so a later closing can't take
// it for an unused blank.
Notebook_gump::~Notebook_gump() {
	end_edit(false);
	if (!note_list.empty()) {
		Notebook_note& last = *note_list.back();
		if (last.is_new && last.text.empty()) {
			note_list.pop_back();
		} else {
			last.is_new = false;
		}
	}
	left_corner.reset();
	right_corner.reset();
	if (instance == this) {
		instance = nullptr;
	}
	if (touchui != nullptr) {
		Game_window* gwin = Game_window::get_instance();
		const Gump_handler* handler = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
		// The touch controls are told that gumps are closed only when the handler counts no open
		// gump, or there is no handler to ask.
		if (handler == nullptr || handler->get_open_count() < 1) {
			touchui->gumps_closed();
		}
		SDL_Window* window = sdl_window();
		if (window != nullptr && SDL_TextInputActive(window)) {
			SDL_StopTextInput(window);
		}
	}
}

// The notes are loaded before the gump is made, because its constructor appends the blank note,
// which belongs after the loaded ones.
std::unique_ptr<Gump> Notebook_gump::open_notebook() {
	ensure_loaded();
	if (instance != nullptr) {
		return nullptr;
	}
	auto gump = std::make_unique<Notebook_gump>();
	if (touchui != nullptr) {
		touchui->gump_opened();
	}
	start_typing();
	return gump;
}

void Notebook_gump::free_scratch() {
	scratch.reset();
}

// Paints immediately instead of waiting for the next frame, because callers such as after_key and
// page_check read cursor_x and page_starts straight afterwards.
void Notebook_gump::repaint() {
	paint();
}

// Paints directly when the current paint buffer is the gump's own layer, or when there is no
// window. Any other call, such as one from a key press, goes to a scratch buffer: it brings the
// layout tables and the caret up to date without touching the screen, and marks the gump's area
// dirty for a later visible paint.
void Notebook_gump::paint() {
	const Layer_slot& slot = layer_slot(0);
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (slot.layer >= 0 && win != nullptr && win->get_layer_buffer(slot.layer) == current_paint_buffer() &&
	    current_paint_buffer() != nullptr) {
		paint_contents();
		return;
	}
	if (win == nullptr) {
		paint_contents();
		return;
	}
	const int w = win->get_game_width();
	const int h = win->get_game_height();
	// The scratch buffer is static and reused between paints, and made again only when the game's
	// size changes.
	if (!scratch || scratch->get_width() != w || scratch->get_height() != h) {
		scratch = win->create_buffer(w, h);
	}
	auto* buffer = dynamic_cast<Image_buffer8*>(scratch.get());
	if (buffer == nullptr) {
		paint_contents();
		return;
	}
	Image_buffer8* previous = gwin->swap_paint_buffer(buffer);
	paint_contents();
	// The former paint buffer must be put back, or later drawing would land in the scratch buffer.
	gwin->set_paint_buffer(previous);
	const Rect shape = get_shape_rect();
	gwin->add_dirty(Game_window::Rect{shape.x, shape.y, shape.w, shape.h});
}

// Lays out and draws the spread that holds cursor_page. The pair (n, o) is the running position, a
// note and an offset in its text, and carries over from note to note and from the left page to the
// right.
void Notebook_gump::paint_contents() {
	Gump::paint();
	if (cursor_page > 0) {
		left_corner->paint();
	}
	const int first = cursor_page & ~1;
	if (static_cast<size_t>(cursor_page | 1) >= page_pieces.size()) {
		page_pieces.resize(static_cast<size_t>(first) + 2);
	}
	// The pieces are cleared before the early returns below, so clicks and find_piece can't meet
	// pieces of an older layout on these two pages.
	page_pieces[static_cast<size_t>(first)].clear();
	page_pieces[static_cast<size_t>(first) + 1].clear();
	if (static_cast<size_t>(first) >= page_starts.size()) {
		return;
	}
	int n = page_starts[static_cast<size_t>(first)].first;
	int o = page_starts[static_cast<size_t>(first)].second;
	if (!valid_note(n)) {
		return;
	}
	// Minus one means that the caret has not been found yet. The first piece that reports a place
	// for it sets cursor_x, and later pieces then stop asking.
	cursor_x = -1;
	const int line = text_height();
	for (int page = first; page <= first + 1; ++page) {
		int used = 0;
		for (;;) {
			// A note carried over from the page before has no header, so its text starts at 10
			// instead of 22. Either way the box ends at 140: a first note gets 140 - 22 = 118
			// pixels.
			const bool continues = o > 0;
			const int top = continues ? text_top : note_top;
			const int height = (continues ? text_bottom - text_top : text_bottom - note_top) - used;
			const Rect box{column_of(page), used + top, page_width, height};
			const int start = o;
			int h = 0;
			const bool finished = paint_note(box, n, o, page, h);
			const Notebook_note& note = *note_list[static_cast<size_t>(n)];
			auto& pieces = page_pieces[static_cast<size_t>(page)];
			pieces.push_back(
			    Page_piece{n, start, finished ? static_cast<int>(note.text.size()) : o, box.x, box.y, box.w, box.h});
			// The note filled its box, so the page is full and o already holds the offset where
			// the next page takes over.
			if (!finished) {
				break;
			}
			// After the last note neither the forward corner nor a start for the next spread is
			// wanted. Its piece keeps the full height of its box, so a click in the free space
			// below the text still lands in this note.
			if (static_cast<size_t>(n) + 1 >= note_list.size()) {
				return;
			}
			pieces.back().height = h + 6;
			o = 0;
			++n;
			// Another note starts here only if there is room for its header and some text. With a
			// box at 22, a text 20 high and lines of 8, 22 + 20 + 16 + 10 = 68 fits; used becomes
			// 38, and the next box starts at 60 and is 80 high, again ending at 140.
			if (box.y + h + 2 * line + 10 <= 130) {
				used = box.y + h - 4;
				continue;
			}
			break;
		}
		if (page == first) {
			if (page_starts.size() < static_cast<size_t>(first) + 2) {
				page_starts.resize(static_cast<size_t>(first) + 2, {0, 0});
			}
			page_starts[static_cast<size_t>(first) + 1] = {n, o};
		}
	}
	right_corner->paint();
	if (page_starts.size() < static_cast<size_t>(first) + 3) {
		page_starts.resize(static_cast<size_t>(first) + 3, {0, 0});
	}
	// Recording this start is what lets turn_spread, cursor_down and go_to_note_pos move on to the
	// next spread.
	page_starts[static_cast<size_t>(first) + 2] = {n, o};
}

// Draws the header only at offset 0, then the text from o on. The text call returns a positive
// height when the text ended, or zero or less when the box was full, with the number of characters
// taken as a negative: from start 100, a result of -150 moves o to 250.
bool Notebook_gump::paint_note(const Rect& box, int n, int& o, int page, int& used_height) {
	Shape_library* lib = notebook_gump_library();
	Notebook_note& note = *note_list[static_cast<size_t>(n)];
	const int gx = get_x();
	const int gy = get_y();
	if (o == 0 && lib != nullptr) {
		// Hours 0 and 12 both show as 12, and 13 shows as 1.
		const int hour = note.hour % 12 == 0 ? 12 : note.hour % 12;
		char header[60];
		std::snprintf(header, sizeof header, "%s %d, %02d:%02d%s", Message_table::message_text(day_message), note.day,
		              hour, note.minute, Message_table::message_text(note.hour < 12 ? am_message : pm_message));
		lib->draw_font_text(header_font, header, gx + box.x, gy + box.y - 12);
		const auto lock = note_locks.find(n);
		if (lock != note_locks.end()) {
			const std::string name = "(" + lock->second + ")";
			lib->draw_font_text(text_font, name.c_str(), gx + box.x + lib->font_text_width(header_font, header) + 4,
			                    gy + box.y - 12);
		}
		if (cheat.enabled) {
			char place[40];
			std::snprintf(place, sizeof place, "%d, %d", note.x, note.y);
			lib->draw_font_text(text_font, place, gx + box.x + 80, gy + box.y - 16);
		}
		if (Image_buffer8* target = current_paint_buffer()) {
			// A gflag of zero or more marks an automatic note, which gets a rule of another colour
			// than the player's own.
			target->fill8_rect(lib->get_special_pixel(note.gflag >= 0 ? auto_rule_colour : player_rule_colour), box.w,
			                   1, gx + box.x, gy + box.y - 3);
		}
	}
	Text_box_cursor record;
	Text_box_cursor* wanted = nullptr;
	// The caret's offset is given relative to this piece, since the text passed on starts at o.
	// With the cursor at 260 and a piece from 250, the offset is 10.
	if (n == cursor_note && cursor_x == -1) {
		record.offset = cursor - o;
		record.x = -1;
		wanted = &record;
	}
	const int length = static_cast<int>(note.text.size());
	const int start = std::clamp(o, 0, length);
	const int r = lib != nullptr ? lib->draw_font_text_box(text_font, note.text.c_str() + start, gx + box.x, gy + box.y,
	                                                       box.w, box.h, 1, false, false, -1, wanted)
	                             : 1;
	bool finished = false;
	if (r <= 0) {
		o = std::min(length, start - r);
		used_height = box.h;
	} else {
		o = length;
		used_height = r;
		// A text exactly as high as its box does not count as finished, so the page ends there.
		finished = r < box.h;
	}
	if (wanted != nullptr && record.x >= 0) {
		cursor_x = record.x;
		cursor_y = record.y;
		cursor_line = record.line;
		cursor_line_count = record.line_count;
		if (Image_buffer8* target = current_paint_buffer(); target != nullptr && lib != nullptr) {
			target->fill8_rect(lib->get_special_pixel(auto_rule_colour), 1, text_height(), cursor_x - 1, cursor_y - 1);
		}
		// The page follows from where the caret was drawn, so a caller may leave cursor_page on
		// the wrong page of the same spread and the paint corrects it.
		cursor_page = page;
	}
	return finished;
}

int Notebook_gump::find_piece(int page, int note) {
	if (page < 0 || static_cast<size_t>(page) >= page_pieces.size()) {
		return -1;
	}
	const auto& pieces = page_pieces[static_cast<size_t>(page)];
	for (size_t i = 0; i < pieces.size(); ++i) {
		if (pieces[i].note == note) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

// Measures the line that holds p in two parts, up to the last word and then the word as far as p,
// and compares the sum with page_width. One closing punctuation mark is left out, so "end." is
// measured as "end" and a mark alone doesn't push its word to the next line.
bool Notebook_gump::line_too_long(const std::string& text, int p) {
	const Shape_library* lib = notebook_gump_library();
	if (lib == nullptr) {
		return false;
	}
	p = std::clamp(p, 0, static_cast<int>(text.size()));
	int word = p;
	while (word > 0 && text[static_cast<size_t>(word) - 1] != ' ' && text[static_cast<size_t>(word) - 1] != '\n') {
		--word;
	}
	int line = word;
	while (line > 0 && text[static_cast<size_t>(line) - 1] != '\n') {
		--line;
	}
	const int before = lib->font_span_width(text_font, text.c_str() + line, static_cast<size_t>(word - line));
	size_t word_length = static_cast<size_t>(p - word);
	if (word_length > 1 && std::ispunct(static_cast<unsigned char>(text[static_cast<size_t>(p) - 1]))) {
		--word_length;
	}
	const int width = lib->font_span_width(text_font, text.c_str() + word, word_length);
	return before + width > page_width;
}

// Without an open notebook there is no cursor to place, so only the page starts are dropped; the
// next notebook works them out again as it paints.
void Notebook_gump::relayout_at(int note, int offset) {
	if (instance == nullptr) {
		page_starts.assign(1, {0, 0});
		return;
	}
	if (note < 0) {
		note = instance->cursor_note;
		offset = instance->cursor;
	}
	instance->go_to_note_pos(note, offset);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

// Finds the page of a note and offset by painting spread after spread from the first, because the
// start of a page depends on all the text before it. Both are clamped to what exists, and if the
// place isn't found the cursor goes to the start of the first page.
void Notebook_gump::go_to_note_pos(int n, int o) {
	// Cutting the table to one entry matters for the search: a further entry then exists only if a
	// paint below has just written it.
	page_starts.assign(1, {0, 0});
	cursor_note = 0;
	cursor_page = 0;
	cursor = 0;
	if (note_list.empty()) {
		return;
	}
	n = std::clamp(n, 0, static_cast<int>(note_list.size()) - 1);
	const int length = static_cast<int>(note_list[static_cast<size_t>(n)]->text.size());
	o = std::clamp(o, 0, length);
	bool found = false;
	for (int spread = 0; spread < max_spreads && !found; ++spread) {
		paint();
		const int first = cursor_page & ~1;
		for (int page = first; page <= first + 1 && !found; ++page) {
			if (static_cast<size_t>(page) >= page_pieces.size()) {
				continue;
			}
			for (const Page_piece& piece : page_pieces[static_cast<size_t>(page)]) {
				// An offset on a page break belongs to the later page. With pieces 0 to 250 and
				// 250 to 400, offset 250 matches the second; 400 matches it too, being the end of
				// the note.
				if (piece.note == n && piece.start <= o && (o < piece.end || (o == piece.end && piece.end == length))) {
					cursor_page = page;
					found = true;
					break;
				}
			}
		}
		if (found) {
			break;
		}
		const size_t next = static_cast<size_t>(first) + 2;
		if (next < page_starts.size() && page_starts[next].first <= n && valid_note(page_starts[next].first)) {
			cursor_page = static_cast<int>(next);
			// The cursor moves along with the search, so that the paint finds the caret inside the
			// spread being searched.
			cursor_note = page_starts[next].first;
			cursor = page_starts[next].second;
			continue;
		}
		break;
	}
	if (!found) {
		cursor_page = 0;
		n = page_starts[0].first;
		o = page_starts[0].second;
	}
	cursor_note = n;
	cursor = o;
	repaint();
	desired_x = 0;
}

// Moves back for d below 1 and forward otherwise, and does nothing at the first spread or when no
// start is recorded for the next. Since the cursor may land in another note, edit_check then ends
// an edit left behind.
void Notebook_gump::turn_spread(int d) {
	const int first = cursor_page & ~1;
	int page;
	if (d < 1) {
		if (cursor_page <= 1) {
			return;
		}
		page = first - 2;
	} else {
		if (static_cast<size_t>(first) + 2 >= page_starts.size()) {
			return;
		}
		page = first + 2;
	}
	cursor_page = page;
	cursor_note = page_starts[static_cast<size_t>(page)].first;
	cursor = 0;
	desired_x = 0;
	repaint();
	edit_check();
}

void Notebook_gump::go_home() {
	if (page_starts.empty()) {
		page_starts.emplace_back(0, 0);
	}
	cursor_page = 0;
	cursor = 0;
	cursor_note = page_starts[0].first;
	repaint();
}

void Notebook_gump::advance_page() {
	const size_t next = static_cast<size_t>(cursor_page) + 1;
	if (next < page_starts.size()) {
		cursor_page = static_cast<int>(next);
		cursor_note = page_starts[next].first;
		cursor = page_starts[next].second;
	}
}

// Puts the cursor on the last character before this page's piece: a piece that starts at 250 gives
// 249. The piece must be looked up before the page number changes and before a repaint, while the
// old layout still stands.
void Notebook_gump::back_one_page() {
	if (cursor_page <= 0) {
		return;
	}
	const int found = find_piece(cursor_page, cursor_note);
	cursor = found >= 0
	             ? std::max(0, page_pieces[static_cast<size_t>(cursor_page)][static_cast<size_t>(found)].start - 1)
	             : 0;
	--cursor_page;
}

// Takes a screen point and returns an index counted from the start of the piece, so callers add
// piece.start to get an offset in the note.
int Notebook_gump::query_piece(const Page_piece& piece, int px, int py) const {
	const Shape_library* lib = notebook_gump_library();
	const Notebook_note* note = note_at(piece.note);
	if (lib == nullptr || note == nullptr || piece.start > static_cast<int>(note->text.size())) {
		return -1;
	}
	return lib->font_text_box_query(text_font, note->text.c_str() + piece.start, get_x() + piece.x, get_y() + piece.y,
	                                piece.width, piece.height, px, py, 1);
}

void Notebook_gump::cursor_up() {
	const int found = find_piece(cursor_page, cursor_note);
	if (found < 0) {
		return;
	}
	// A copy, because repaint clears the list that holds the piece.
	const Page_piece piece = page_pieces[static_cast<size_t>(cursor_page)][static_cast<size_t>(found)];
	const int line = text_height();
	if (cursor_line != 0) {
		// Aims half a line above the caret, at the remembered column, to hit the middle of the
		// line above.
		const int at = query_piece(piece, piece.x + get_x() + desired_x + 1, cursor_y - line / 2);
		if (at >= 0) {
			cursor = piece.start + at;
			repaint();
		}
		return;
	}
	// From the top line of a note the cursor goes to the end of the note before, and back a page
	// if that note has no piece on this one. In a note continued from an earlier page it goes to
	// that page instead.
	if (piece.start == 0 && cursor_note > 0) {
		if (cursor_page == 0 && find_piece(cursor_page, cursor_note - 1) < 0) {
			return;
		}
		--cursor_note;
		cursor = static_cast<int>(note_list[static_cast<size_t>(cursor_note)]->text.size());
		if (find_piece(cursor_page, cursor_note) < 0) {
			--cursor_page;
		}
		repaint();
		edit_check();
	} else if (piece.start > 0 && cursor_page != 0) {
		back_one_page();
		repaint();
	}
}

void Notebook_gump::cursor_down() {
	const int found = find_piece(cursor_page, cursor_note);
	if (found < 0) {
		return;
	}
	const Page_piece piece = page_pieces[static_cast<size_t>(cursor_page)][static_cast<size_t>(found)];
	const int line = text_height();
	if (cursor_line + 1 != cursor_line_count) {
		// The caret's y is near the top of its line, so one and a half lines further down falls in
		// the middle of the next.
		const int at = query_piece(piece, piece.x + get_x() + desired_x + 1, cursor_y + line + line / 2);
		if (at >= 0) {
			cursor = piece.start + at;
			repaint();
		}
		return;
	}
	const Notebook_note& note = *note_list[static_cast<size_t>(cursor_note)];
	// When the piece reaches the end of its note, the cursor goes to the start of the next note,
	// on the next page if need be. Otherwise the same note continues, and the start of the next
	// page is the place to go.
	if (piece.end >= static_cast<int>(note.text.size())) {
		if (static_cast<size_t>(cursor_note) + 1 >= note_list.size()) {
			return;
		}
		if (find_piece(cursor_page, cursor_note + 1) < 0) {
			if (static_cast<size_t>(cursor_page) + 1 >= page_starts.size()) {
				return;
			}
			++cursor_page;
		}
		++cursor_note;
		cursor = 0;
		repaint();
		edit_check();
	} else {
		if (static_cast<size_t>(cursor_page) + 1 >= page_starts.size()) {
			return;
		}
		++cursor_page;
		cursor_note = page_starts[static_cast<size_t>(cursor_page)].first;
		cursor = page_starts[static_cast<size_t>(cursor_page)].second;
		repaint();
	}
}

void Notebook_gump::edit_check() {
	if (edited_note >= 0 && (static_cast<size_t>(cursor_page) >= page_starts.size() || edited_note != cursor_note)) {
		end_edit(true);
	}
}

// Remembers the caret's column relative to its page. The up and down keys skip this step, so the
// cursor returns to its old column after passing a short line.
void Notebook_gump::after_key() {
	edit_check();
	desired_x = cursor_x - get_x() - column_of(cursor_page);
}

// Carries the cursor over to the next spread once it reaches the offset where that spread starts
// in the same note. A left page needs no such step, since the paint covers the right page as well.
// It has to follow a repaint, which brings that start up to date.
void Notebook_gump::page_check() {
	if ((cursor_page & 1) == 0) {
		return;
	}
	const size_t next = static_cast<size_t>(cursor_page) + 1;
	if (next < page_starts.size() && page_starts[next].second > 0 && page_starts[next].first == cursor_note &&
	    cursor >= page_starts[next].second) {
		cursor_page = static_cast<int>(next);
		cursor = page_starts[next].second;
		repaint();
	}
}

// Tries the character on a copy first, and inserts it plainly if the line still fits. Otherwise
// the line is broken before the current word, or inside the word when no blank stands before it.
void Notebook_gump::type_char(int chr) {
	std::string& text = note_list[static_cast<size_t>(cursor_note)]->text;
	const size_t at = static_cast<size_t>(std::clamp(cursor, 0, static_cast<int>(text.size())));
	std::string trial = text;
	trial.insert(at, 1, static_cast<char>(chr));
	if (!line_too_long(trial, static_cast<int>(at) + 1)) {
		text.insert(at, 1, static_cast<char>(chr));
		cursor = static_cast<int>(at) + 1;
	} else {
		size_t before = at;
		while (before > 0 && text[before - 1] != ' ' && text[before - 1] != '\n') {
			--before;
		}
		if (before > 0 && text[before - 1] == ' ') {
			text.insert(at, 1, static_cast<char>(chr));
			cursor = static_cast<int>(at) + 1;
			// Turning the blank into a line break keeps all offsets as they were: with "the quick"
			// and an "s" typed at 9, the text becomes "the\nquicks" and the cursor 10. If the
			// typed character is itself the blank, it becomes the break.
			for (size_t i = at; i >= 1; --i) {
				if (text[i] == ' ') {
					text[i] = '\n';
					break;
				}
			}
		} else {
			text.insert(at, std::string(1, '\n') + static_cast<char>(chr));
			// Two characters went in, the line break and the typed one.
			cursor = static_cast<int>(at) + 2;
		}
	}
	repaint();
	page_check();
}

Gump_button* Notebook_gump::on_button(int sx, int sy) {
	if (Gump_button* button = Gump::on_button(sx, sy)) {
		return button;
	}
	for (Notebook_page_button* corner : {left_corner.get(), right_corner.get()}) {
		if (corner != nullptr && !corner->is_self_managed() && corner->on_widget(sx, sy)) {
			return corner;
		}
	}
	const int first = cursor_page & ~1;
	for (int page = first; page <= first + 1; ++page) {
		if (static_cast<size_t>(page) >= page_pieces.size()) {
			continue;
		}
		for (const Page_piece& piece : page_pieces[static_cast<size_t>(page)]) {
			const Rect box{get_x() + piece.x, get_y() + piece.y, piece.width, piece.height};
			if (!box.has_point(sx, sy) || !valid_note(piece.note)) {
				continue;
			}
			const int at = query_piece(piece, sx, sy);
			// A point in the box but not on a character puts the cursor at the end of the piece.
			cursor = at >= 0 ? piece.start + at : piece.end;
			cursor_page = page;
			cursor_note = piece.note;
			repaint();
			after_key();
			start_typing();
			// Returning at once is needed, as repaint has rebuilt the list this loop runs over.
			return nullptr;
		}
	}
	return nullptr;
}

bool Notebook_gump::handle_kbd_event(const SDL_Event& event) {
	if (event.type == SDL_EVENT_KEY_UP) {
		return true;
	}
	if (event.type != SDL_EVENT_KEY_DOWN && event.type != SDL_EVENT_TEXT_INPUT) {
		return false;
	}
	int key = 0;
	int chr = 0;
	if (!translate_key_event(event, key, chr, true)) {
		return event.type == SDL_EVENT_KEY_DOWN;
	}
	// A page without a recorded start can't take keys. An edit of another note is ended first, and
	// the page is then checked once more before the event is passed on.
	if (static_cast<size_t>(cursor_page) >= page_starts.size()) {
		if (edited_note >= 0 && edited_note != cursor_note) {
			end_edit(true);
		}
		if (static_cast<size_t>(cursor_page) >= page_starts.size()) {
			return false;
		}
	}
	if (!valid_note(cursor_note)) {
		return false;
	}
	const int found = find_piece(cursor_page, cursor_note);
	// Kept from the layout before the key, to tell whether the cursor moves out in front of the
	// piece.
	const int piece_start =
	    found >= 0 ? page_pieces[static_cast<size_t>(cursor_page)][static_cast<size_t>(found)].start : 0;
	std::string& text = note_list[static_cast<size_t>(cursor_note)]->text;
	const bool even_page = (cursor_page & 1) == 0;
	switch (key) {
	case SDLK_ESCAPE: {
		Game_window* gwin = Game_window::get_instance();
		if (Gump_handler* handler = gwin != nullptr ? gwin->get_gump_handler() : nullptr) {
			handler->close_gump(this);
		} else {
			close();
		}
		return true;
	}
	case SDLK_RETURN:
		if (!begin_edit(cursor_note)) {
			return true;
		}
		text.insert(static_cast<size_t>(std::clamp(cursor, 0, static_cast<int>(text.size()))), 1, '\n');
		++cursor;
		repaint();
		page_check();
		break;
	case SDLK_BACKSPACE:
		if (cursor > 0) {
			if (!begin_edit(cursor_note)) {
				return true;
			}
			if (static_cast<size_t>(cursor) <= text.size()) {
				text.erase(static_cast<size_t>(cursor) - 1, 1);
			}
			--cursor;
			// Only a left page needs this step back, because the page before it lies in another
			// spread that the repaint would not cover.
			if (cursor < piece_start && even_page) {
				back_one_page();
			}
			repaint();
		}
		break;
	case SDLK_DELETE:
		if (cursor >= 0 && static_cast<size_t>(cursor) < text.size()) {
			if (!begin_edit(cursor_note)) {
				return true;
			}
			text.erase(static_cast<size_t>(cursor), 1);
			repaint();
		}
		break;
	case SDLK_HOME:
		go_home();
		break;
	case SDLK_END:
		if (!note_list.empty()) {
			go_to_note_pos(static_cast<int>(note_list.size()) - 1, 0);
		}
		break;
	case SDLK_PAGEUP:
		turn_spread(-1);
		break;
	case SDLK_PAGEDOWN:
		turn_spread(1);
		break;
	case SDLK_RIGHT:
		if (cursor >= 0 && static_cast<size_t>(cursor) < text.size()) {
			++cursor;
			repaint();
			page_check();
		}
		break;
	case SDLK_LEFT:
		if (cursor > 0) {
			--cursor;
			if (cursor < piece_start && even_page) {
				back_one_page();
			}
			repaint();
		}
		break;
	case SDLK_DOWN:
		// Returns without after_key, which would replace the remembered column with that of the
		// new line.
		cursor_down();
		edit_check();
		return true;
	case SDLK_UP:
		cursor_up();
		edit_check();
		return true;
	default: {
		// A key press gives its character only while no text input events
		// come; otherwise the text input event types it.
		const bool types = event.type == SDL_EVENT_TEXT_INPUT || !text_input_active();
		// Codes outside 32 to 127 and '^' are consumed without being typed, so they don't begin an
		// edit.
		if (!types || chr < 32 || chr > 127 || chr == '^') {
			return true;
		}
		if (!begin_edit(cursor_note)) {
			return true;
		}
		type_char(chr);
		break;
	}
	}
	after_key();
	return true;
}
