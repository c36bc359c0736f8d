/*
 * Drives the notebook window through the gump handler with made-up SDL events and checks the note
 * texts, the cursor and the page layout that result. The fixture builds a game world, a temporary
 * <GAMEDAT> folder and a settings store before each test; a test usually adds its notes first and
 * then calls open(), which also paints. Tests that place the cursor with set_cursor() paint again
 * before they send the next key. Notes, autonotes, friend session and share state outlive a
 * fixture, so they are reset both before and after each test. The header test compares painted
 * pixels, not state.
 */
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "friend/friend_session.h"
#include "friend/notebook_share.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/temp_dir.h"
#include "support/text_gump_fixtures.h"
#include "world/game_clock.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
// Press and release are told apart in two places, the event type and the down flag, and both are
// set from the same argument so that they agree. The rest of the event stays zero, so no modifier
// key is held.
SDL_Event key_event(SDL_Keycode key, SDL_Scancode scancode, bool down = true) {
	SDL_Event e{};
	e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	e.key.key = key;
	e.key.scancode = scancode;
	e.key.down = down;
	return e;
}

// The video subsystem is started and stopped once for the suite, while the world, the settings and
// the notes are made anew for each test.
class NotebookGump : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

	void SetUp() override {
		reset_state();
		world = std::make_unique<test_support::Text_gump_world>(BLACK_GATE, true);
		gamedat = dir.path() / "gamedat";
		// Saving opens notebook.xml inside this folder and does not create folders, so it has to
		// exist before the alias is used.
		std::filesystem::create_directories(gamedat);
		Path_aliases::set_alias("<GAMEDAT>", gamedat.string());
		settings = std::make_unique<Config_store>();
		// The global config pointer only borrows the store, which settings owns, so it is valid
		// just as long as settings is not reset.
		config = settings.get();
		SDL_Window* window = world->window().get_win()->get_window();
		// Begins each test with text input off. That decides what a letter key does: with text
		// input off the key press itself types the character, while type() sends text events of
		// its own.
		if (window != nullptr && SDL_TextInputActive(window)) {
			SDL_StopTextInput(window);
		}
	}
	// Gumps are closed while the world that holds their handler still exists, and config is
	// cleared before the store it points to is freed.
	void TearDown() override {
		if (Gump_handler* gumps = handler()) {
			gumps->close_all_gumps(true);
		}
		world.reset();
		reset_state();
		config = nullptr;
		settings.reset();
		Path_aliases::remove_alias("<GAMEDAT>");
	}
	// Puts back everything that is static or global and would otherwise leak into the next test.
	// The header test also calls it between its cases.
	static void reset_state() {
		Notebook_gump::clear_notes();
		Notebook_gump::forget_autonotes();
		Notebook_gump::free_scratch();
		friend_session().set_connected(false);
		friend_session().set_role(0);
		notebook_share() = Notebook_share_state{};
	}
	// Gives null when there is no world, which TearDown allows for. The other helpers use the
	// result directly, so they need a finished SetUp.
	Gump_handler* handler() { return world ? world->window().get_gump_handler() : nullptr; }
	// Opens the notebook as the NOTEBOOK key does.
	Notebook_gump& open() {
		// open_notebook() gives null while a notebook is open, so the one before has to be closed
		// before this is called again.
		handler()->add_gump(Notebook_gump::open_notebook());
		Notebook_gump* book = Notebook_gump::get_instance();
		EXPECT_NE(book, nullptr);
		book->paint();
		return *book;
	}
	// The -1 marks a note that belongs to no game flag. Clearing is_new makes it a normal note, so
	// it is not taken for the blank note that opening adds.
	static void add_note(const std::string& text) {
		Notebook_gump::set_loaded(true);
		Notebook_gump::add_new_note(text, -1);
		Notebook_gump::notes().back()->is_new = false;
	}
	bool press(SDL_Keycode key, SDL_Scancode scancode) { return handler()->forward_event(key_event(key, scancode)); }
	// Sends one event per character, each holding a single byte, so it suits plain ASCII text. The
	// call stands to the left of the &&, so the remaining characters are sent even after one was
	// refused, and the result is true only if none was.
	bool type(const std::string& text) {
		bool taken = true;
		for (const char c : text) {
			SDL_Event e{};
			e.type = SDL_EVENT_TEXT_INPUT;
			const char one[2] = {c, 0};
			e.text.text = one;
			taken = handler()->forward_event(e) && taken;
		}
		return taken;
	}
	// A missing note makes at() throw, which fails the test instead of reading past the list. A
	// negative number becomes a huge index and throws too.
	static std::string& text_of(int n) { return Notebook_gump::notes().at(static_cast<size_t>(n))->text; }
	static int width(const std::string& s) {
		return Shape_library::get_instance()->font_text_width(Notebook_gump::text_font, s.c_str());
	}
	// Notes enough for several spreads.
	static void fill_notes(int count) {
		for (int i = 0; i < count; ++i) {
			add_note("note " + std::to_string(i) + " with a few words that take two lines or so");
		}
	}

	// Members are destroyed in reverse order, so the temporary folder goes last, after the world
	// and the settings.
	test_support::Temp_dir dir;
	std::filesystem::path gamedat;
	std::unique_ptr<test_support::Text_gump_world> world;
	std::unique_ptr<Config_store> settings;
};
} // namespace

TEST_F(NotebookGump, OpeningAddsABlankNoteThatClosingWithoutTypingRemoves) {
	// The blank note takes its day, hour and minute from this clock, so the time has to be set
	// before open().
	world->window().get_clock()->set_time(4, 13, 7, 0);
	Notebook_gump& book = open();
	ASSERT_EQ(Notebook_gump::notes().size(), 1U);
	const Notebook_note& blank = *Notebook_gump::notes()[0];
	EXPECT_TRUE(blank.is_new);
	EXPECT_EQ(blank.day, 4);
	EXPECT_EQ(blank.hour, 13);
	EXPECT_EQ(blank.minute, 7);
	ASSERT_GE(Notebook_gump::get_page_pieces().size(), 2U);
	ASSERT_EQ(Notebook_gump::get_page_pieces()[0].size(), 1U);
	// A piece under a header starts at row 22 and has 118 rows, so it ends at 140. A continuing
	// piece starts at 10 with 130 rows and ends at the same place; the 12 rows between are the
	// header's.
	const Page_piece& piece = Notebook_gump::get_page_pieces()[0][0];
	EXPECT_EQ(piece.x, 36);
	EXPECT_EQ(piece.y, 22) << "a note's first piece sits under its header";
	EXPECT_EQ(piece.height, 118);
	EXPECT_GE(book.get_cursor_x(), 0) << "the cursor was drawn";
	EXPECT_TRUE(Notebook_gump::is_editing());
	EXPECT_EQ(Notebook_gump::open_notebook(), nullptr) << "one notebook at most";

	// The key removes both the notebook and its blank note, so book and blank must not be used
	// after it.
	EXPECT_TRUE(press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)) << "Escape closes it from inside its own handler";
	EXPECT_EQ(Notebook_gump::get_instance(), nullptr);
	EXPECT_TRUE(Notebook_gump::notes().empty()) << "the untouched blank note goes";
}

TEST_F(NotebookGump, KeysEditTheNoteUnderTheCursor) {
	open();
	EXPECT_TRUE(type("helo"));
	EXPECT_EQ(text_of(0), "helo");
	Notebook_gump* book = Notebook_gump::get_instance();
	EXPECT_EQ(book->get_cursor(), 4);
	// When typed is not null it is sent as text events, and key and scancode are ignored. The text
	// and cursor fields give the state after the step. Each step starts from the result of the one
	// before, so the order of the table matters.
	struct Step {
		const char* name;
		SDL_Keycode key;
		SDL_Scancode scancode;
		const char* typed;
		const char* text;
		int cursor;
	};
	// From "helo" with the cursor at 4, Left gives 3, and an l typed there makes "hello" with the
	// cursor at 4. The caret is used up but not inserted. End leaves the cursor at 0 because it
	// goes to the last note, here the only one, and not to the end of the text.
	for (const Step& s : {
	         Step{"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, nullptr, "helo", 3},
	         Step{"type l", 0, SDL_SCANCODE_UNKNOWN, "l", "hello", 4},
	         Step{"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, nullptr, "hello", 5},
	         Step{"Right at the end", SDLK_RIGHT, SDL_SCANCODE_RIGHT, nullptr, "hello", 5},
	         Step{"Return", SDLK_RETURN, SDL_SCANCODE_RETURN, nullptr, "hello\n", 6},
	         Step{"caret", 0, SDL_SCANCODE_UNKNOWN, "^", "hello\n", 6},
	         Step{"F1", SDLK_F1, SDL_SCANCODE_F1, nullptr, "hello\n", 6},
	         Step{"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, nullptr, "hello", 5},
	         Step{"Home", SDLK_HOME, SDL_SCANCODE_HOME, nullptr, "hello", 0},
	         Step{"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, nullptr, "ello", 0},
	         Step{"Backspace at 0", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, nullptr, "ello", 0},
	         Step{"Left at 0", SDLK_LEFT, SDL_SCANCODE_LEFT, nullptr, "ello", 0},
	         Step{"End", SDLK_END, SDL_SCANCODE_END, nullptr, "ello", 0},
	     }) {
		SCOPED_TRACE(s.name);
		if (s.typed != nullptr) {
			EXPECT_TRUE(type(s.typed));
		} else {
			EXPECT_TRUE(press(s.key, s.scancode)) << "every key press is used up";
		}
		EXPECT_EQ(text_of(0), s.text);
		EXPECT_EQ(book->get_cursor(), s.cursor);
	}
	EXPECT_TRUE(handler()->forward_event(key_event(SDLK_A, SDL_SCANCODE_A, false))) << "releases are used up";
	EXPECT_EQ(text_of(0), "ello");
	// Without text input events a key press types its character.
	SDL_Window* window = world->window().get_win()->get_window();
	// With text input active the character would be expected from a text event, which press() does
	// not send. The cursor is still at 0, so the letter lands in front of "ello".
	if (window != nullptr && SDL_TextInputActive(window)) {
		SDL_StopTextInput(window);
	}
	EXPECT_TRUE(press(SDLK_A, SDL_SCANCODE_A));
	EXPECT_EQ(text_of(0), "aello");
	SDL_Event motion{};
	motion.type = SDL_EVENT_MOUSE_MOTION;
	EXPECT_FALSE(handler()->forward_event(motion)) << "other events are not the notebook's";
}

TEST_F(NotebookGump, TypingPastTheLineWrapsTheLastWordAndBreaksALongOne) {
	open();
	type("one two three four five six seven");
	const std::string& text = text_of(0);
	ASSERT_NE(text.find('\n'), std::string::npos) << text;
	// Measures each line without its break. After the last break find() gives npos, which min()
	// turns into the text's size; from then becomes size + 1 and ends the loop.
	for (size_t from = 0; from <= text.size();) {
		const size_t end = std::min(text.find('\n', from), text.size());
		EXPECT_LE(width(text.substr(from, end - from)), Notebook_gump::page_width) << text;
		from = end + 1;
	}
	std::string words = text;
	std::replace(words.begin(), words.end(), '\n', ' ');
	EXPECT_EQ(words, "one two three four five six seven") << "a blank became the line break";

	press(SDLK_RETURN, SDL_SCANCODE_RETURN);
	// Taken after Return, so tail holds only what the 45 letters produce. They have no blank to
	// wrap at, so the break has to be an extra character, and the count of w shows that no letter
	// was given up for it.
	const size_t start = text_of(0).size();
	type(std::string(45, 'w'));
	const std::string tail = text_of(0).substr(start);
	ASSERT_NE(tail.find('\n'), std::string::npos) << "the word longer than a line is broken";
	EXPECT_EQ(std::count(tail.begin(), tail.end(), 'w'), 45);
	EXPECT_LE(width(tail.substr(0, tail.find('\n'))), Notebook_gump::page_width);
	EXPECT_EQ(Notebook_gump::get_instance()->get_cursor(), static_cast<int>(text_of(0).size()));
}

TEST_F(NotebookGump, PagesTurnBySpreadsAndStopAtTheEnds) {
	fill_notes(30);
	Notebook_gump& book = open();
	EXPECT_EQ(book.get_cursor_page(), 0);
	press(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP);
	EXPECT_EQ(book.get_cursor_page(), 0) << "nothing before the first spread";
	ASSERT_GE(Notebook_gump::get_page_starts().size(), 3U);
	// Pages are numbered from 0 with the even one on the left, so a spread is pages 0 and 1, then
	// 2 and 3, and one Page Down goes from 0 to 2.
	press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
	EXPECT_EQ(book.get_cursor_page(), 2);
	// A page start pairs a note's index with the offset in its text where the page begins. Page
	// Down takes the index but not the offset.
	EXPECT_EQ(book.get_cursor_note(), Notebook_gump::get_page_starts()[2].first);
	EXPECT_EQ(book.get_cursor(), 0) << "at the start of the note at the top, even when it began earlier";
	EXPECT_EQ(Notebook_gump::get_page_pieces()[2].front().note, Notebook_gump::get_page_starts()[2].first);

	// End goes to the last note; Page Down there does nothing.
	press(SDLK_END, SDL_SCANCODE_END);
	const int last_page = book.get_cursor_page();
	EXPECT_GT(last_page, 2);
	const int last = static_cast<int>(Notebook_gump::notes().size()) - 1;
	EXPECT_EQ(book.get_cursor_note(), last);
	EXPECT_GE(Notebook_gump::find_piece(last_page, last), 0);
	press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
	// Clearing the lowest bit gives the left page of a spread, 4 for both 4 and 5, so the check
	// holds whichever side the last note is on.
	EXPECT_EQ(book.get_cursor_page() & ~1, last_page & ~1);
	// Home comes back.
	press(SDLK_HOME, SDL_SCANCODE_HOME);
	EXPECT_EQ(book.get_cursor_page(), 0);
	EXPECT_EQ(book.get_cursor_note(), 0);

	// The corners turn the spreads too.
	ASSERT_TRUE(book.get_right_corner()->activate(1));
	EXPECT_EQ(book.get_cursor_page(), 2);
	EXPECT_FALSE(book.get_left_corner()->activate(3)) << "only the left button";
	ASSERT_TRUE(book.get_left_corner()->activate(1));
	EXPECT_EQ(book.get_cursor_page(), 0);
}

TEST_F(NotebookGump, GoingToANotePlaceFindsItsPage) {
	fill_notes(60);
	Notebook_gump& book = open();
	const int target = 41;
	book.go_to_note_pos(target, 5);
	EXPECT_EQ(book.get_cursor_note(), target);
	EXPECT_EQ(book.get_cursor(), 5);
	// The result is an index into the pieces of that page, so it is checked before it is used as
	// one. A piece covers the half-open range from start to end, and offset 5, the first digit in
	// "note 41", has to lie in it.
	const int piece = Notebook_gump::find_piece(book.get_cursor_page(), target);
	ASSERT_GE(piece, 0);
	const Page_piece& p =
	    Notebook_gump::get_page_pieces()[static_cast<size_t>(book.get_cursor_page())][static_cast<size_t>(piece)];
	EXPECT_LE(p.start, 5);
	EXPECT_GT(p.end, 5);
	// Out of range places are held to the notes.
	book.go_to_note_pos(1000, 100000);
	EXPECT_EQ(book.get_cursor_note(), static_cast<int>(Notebook_gump::notes().size()) - 1);
	book.go_to_note_pos(-5, -5);
	EXPECT_EQ(book.get_cursor_note(), 0);
	EXPECT_EQ(book.get_cursor(), 0);
	EXPECT_EQ(book.get_cursor_page(), 0);
}

TEST_F(NotebookGump, LeftAndBackspaceCrossAPageStart) {
	// One note long enough for three pages.
	std::string longer;
	for (int i = 0; i < 120; ++i) {
		longer += "word" + std::to_string(i) + " ";
	}
	add_note(longer);
	Notebook_gump& book = open();
	ASSERT_GE(Notebook_gump::get_page_starts().size(), 3U);
	// A copy, so it keeps its numbers when the text changes. Its offset is the first one on page
	// 2, and the offset one lower belongs to page 1, where Left and Backspace have to take the
	// cursor.
	const auto second_spread = Notebook_gump::get_page_starts()[2];
	ASSERT_EQ(second_spread.first, 0);
	ASSERT_GT(second_spread.second, 0);
	press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
	ASSERT_EQ(book.get_cursor_page(), 2);
	book.set_cursor(0, 2, second_spread.second);
	book.paint();
	press(SDLK_LEFT, SDL_SCANCODE_LEFT);
	EXPECT_EQ(book.get_cursor(), second_spread.second - 1);
	EXPECT_EQ(book.get_cursor_page(), 1) << "the cursor went back onto the page before";

	// Left has moved the cursor off the page start, so it is put back there to give Backspace the
	// same situation.
	book.set_cursor(0, 2, second_spread.second);
	book.paint();
	const size_t before = text_of(0).size();
	press(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
	EXPECT_EQ(text_of(0).size(), before - 1);
	EXPECT_EQ(book.get_cursor_page(), 1);
}

TEST_F(NotebookGump, ClicksPutTheCursorOnTheCharacterOrThePieceEnd) {
	add_note("abcdef");
	add_note("second note");
	Notebook_gump& book = open();
	// Taken by value, so the later clicks use these numbers even if the pages are laid out again.
	// Piece positions are relative to the gump, which is why its own position is added for each
	// click.
	const Page_piece first = Notebook_gump::get_page_pieces()[0][0];
	const int gx = book.get_x();
	const int gy = book.get_y();
	EXPECT_EQ(book.on_button(gx + first.x + 1, gy + first.y + 1), nullptr);
	EXPECT_EQ(book.get_cursor_note(), 0);
	EXPECT_EQ(book.get_cursor(), 0);
	const Page_piece second = Notebook_gump::get_page_pieces()[0][1];
	book.on_button(gx + second.x + 1, gy + second.y + 1);
	EXPECT_EQ(book.get_cursor_note(), 1);
	EXPECT_EQ(book.get_cursor(), 0);
	// Beside the text, low in the first note's box: its end.
	book.on_button(gx + first.x + 110, gy + first.y + first.height - 2);
	EXPECT_EQ(book.get_cursor_note(), 0);
	EXPECT_EQ(book.get_cursor(), 6);
	// Type at the click.
	book.on_button(gx + first.x + 1, gy + first.y + 1);
	type("X");
	EXPECT_EQ(text_of(0), "Xabcdef");
}

TEST_F(NotebookGump, ANoteHeldByAnotherPlayerTakesTheCursorButNoTyping) {
	add_note("locked note");
	add_note("free note");
	Notebook_gump& book = open();
	friend_session().set_role(2);
	friend_session().set_connected(true);
	// The map goes from a note's index to the name of the player who holds it, so note 0 is locked
	// here and note 1 is not.
	Notebook_gump::apply_shared_note_map({{0, "Dupre"}});
	book.set_cursor(0, 0, 3);
	book.paint();
	type("zz");
	press(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
	EXPECT_EQ(text_of(0), "locked note");
	EXPECT_EQ(book.get_cursor(), 3);
	book.set_cursor(1, 0, 0);
	book.paint();
	type("a ");
	EXPECT_EQ(text_of(1), "a free note");
	// Two characters were typed but the note is marked just once, and the refused typing in note 0
	// left no mark.
	EXPECT_EQ(notebook_share().marked, std::vector<int>{1});
	// Moving off the note ends its edit and reports it.
	press(SDLK_HOME, SDL_SCANCODE_HOME);
	ASSERT_FALSE(notebook_share().reports.empty());
	EXPECT_EQ(notebook_share().reports.back().index, 1);
	EXPECT_EQ(notebook_share().reports.back().text, "a free note");
}

TEST_F(NotebookGump, ATypedNoteIsSavedAndComesBackWrapped) {
	open();
	const std::string typed = "Lord British wants the Fellowship watched closely";
	type(typed);
	press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
	ASSERT_EQ(Notebook_gump::notes().size(), 1U);
	EXPECT_FALSE(Notebook_gump::notes()[0]->is_new) << "a typed note becomes a normal note";
	// Saving and then clearing make sure the text comes from the file and not from memory. Loading
	// wraps the text anew, so the expected text is made with set_wrapped_text() too.
	write_notebook_xml();
	Notebook_gump::clear_notes();
	Notebook_gump::load_notebook();
	ASSERT_EQ(Notebook_gump::notes().size(), 1U);
	Notebook_note wrapped;
	wrapped.set_wrapped_text(typed);
	EXPECT_EQ(text_of(0), wrapped.text);
	EXPECT_NE(text_of(0).find('\n'), std::string::npos);
}

TEST_F(NotebookGump, UpAndDownMoveByLinesAndAcrossNotes) {
	add_note("first line\nsecond line\nthird line");
	add_note("next note");
	Notebook_gump& book = open();
	const Page_piece first = Notebook_gump::get_page_pieces()[0][0];
	const int line = Shape_library::get_instance()->font_text_height(Notebook_gump::text_font);
	// A click at the start of the second line.
	book.on_button(book.get_x() + first.x + 1, book.get_y() + first.y + line + 2);
	ASSERT_EQ(book.get_cursor(), 11);
	press(SDLK_UP, SDL_SCANCODE_UP);
	EXPECT_EQ(book.get_cursor(), 0);
	press(SDLK_DOWN, SDL_SCANCODE_DOWN);
	EXPECT_EQ(book.get_cursor(), 11);
	press(SDLK_DOWN, SDL_SCANCODE_DOWN);
	EXPECT_EQ(book.get_cursor(), 23);
	press(SDLK_DOWN, SDL_SCANCODE_DOWN);
	EXPECT_EQ(book.get_cursor_note(), 1) << "below the last line: the next note";
	EXPECT_EQ(book.get_cursor(), 0);
	press(SDLK_UP, SDL_SCANCODE_UP);
	EXPECT_EQ(book.get_cursor_note(), 0) << "above the first line: the end of the note before";
	EXPECT_EQ(book.get_cursor(), static_cast<int>(text_of(0).size()));
}

TEST_F(NotebookGump, RightOffTheEndOfARightPageTurnsToTheNextSpread) {
	std::string longer;
	for (int i = 0; i < 120; ++i) {
		longer += "word" + std::to_string(i) + " ";
	}
	add_note(longer);
	Notebook_gump& book = open();
	ASSERT_GE(Notebook_gump::get_page_starts().size(), 3U);
	const int next_start = Notebook_gump::get_page_starts()[2].second;
	ASSERT_GT(next_start, 0);
	// The last offset on page 1, a right page, so a single Right has to turn the spread.
	book.go_to_note_pos(0, next_start - 1);
	ASSERT_EQ(book.get_cursor_page(), 1);
	press(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
	EXPECT_EQ(book.get_cursor(), next_start);
	EXPECT_EQ(book.get_cursor_page(), 2) << "the cursor follows the text onto the next spread";
	press(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP);
	EXPECT_EQ(book.get_cursor_page(), 0);
	EXPECT_EQ(book.get_cursor(), 0);
}

namespace {
// Rows first to first + count - 1 of the notebook's spread painted into a
// buffer of its own, with text drawn over it in the header's font at (x, y)
// when given.
std::vector<uint8_t> painted_rows(Game_window& gwin, Notebook_gump& book, int first, int count,
                                  const std::string& text = "", int x = 0, int y = 0) {
	std::unique_ptr<Image_buffer> made = gwin.get_win()->create_buffer(gwin.get_game_width(), gwin.get_game_height());
	// The unique_ptr keeps ownership and this is only a view of it. It is null if the buffer is
	// not an 8-bit one; the result is then empty, which the header test checks before it compares.
	auto* buffer = dynamic_cast<Image_buffer8*>(made.get());
	EXPECT_NE(buffer, nullptr);
	if (buffer == nullptr) {
		return {};
	}
	// One known value everywhere, so pixels the gump leaves unpainted are equal from call to call
	// when whole rows are compared.
	buffer->fill8(0);
	Image_buffer8* previous = gwin.swap_paint_buffer(buffer);
	book.paint_contents();
	if (!text.empty()) {
		Shape_library::get_instance()->draw_font_text(Notebook_gump::header_font, text.c_str(), x, y);
	}
	// The window needs its own buffer back before this one is freed at the return.
	gwin.set_paint_buffer(previous);
	std::vector<uint8_t> out;
	for (int row = first; row < first + count; ++row) {
		// Rows are get_line_width() apart, which need not equal the width, so each row is found by
		// the former and copied by the latter. The caller keeps the rows within the buffer's
		// height.
		const uint8_t* p = buffer->get_pixels() + static_cast<ptrdiff_t>(row) * buffer->get_line_width();
		out.insert(out.end(), p, p + buffer->get_width());
	}
	return out;
}
} // namespace

// The first opening shows the blank note's header with the game's time on a
// 12-hour clock: the header's text drawn over the painted spread at its
// place changes no pixel, while another time's text does.
TEST_F(NotebookGump, TheFirstOpeningsHeaderCarriesTheGameTime) {
	Message_table::set_message(600, "Day");
	Message_table::set_message(601, "am");
	Message_table::set_message(602, "pm");
	struct Case {
		int hour;
		const char* header;
		const char* other;
	};
	// Hour 0 shows as 12am, 12 as 12pm and 13 as 01pm. The other texts are near misses: the wrong
	// half of the day, the next minute, or the hour on a 24-hour clock.
	const Case cases[] = {
	    {0, "Day 4, 12:07am", "Day 4, 12:07pm"},
	    {11, "Day 4, 11:07am", "Day 4, 11:08am"},
	    {12, "Day 4, 12:07pm", "Day 4, 12:07am"},
	    {13, "Day 4, 01:07pm", "Day 4, 13:07pm"},
	};
	Game_window& gwin = world->window();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.header);
		// Drops the note of the case before, so that the list holds one note stamped with the time
		// set next.
		reset_state();
		gwin.get_clock()->set_time(4, c.hour, 7, 0);
		Notebook_gump& book = open();
		ASSERT_EQ(Notebook_gump::notes().size(), 1U) << "the blank note alone";
		const Page_piece& piece = Notebook_gump::get_page_pieces().at(0).at(0);
		const int x = book.get_x() + piece.x;
		// The first piece starts at 22 and its header 12 rows higher, at 10, the top of the page.
		const int y = book.get_y() + piece.y - 12;
		// The header's rows down to the rule under it, which covers its
		// lowest row.
		const std::vector<uint8_t> spread = painted_rows(gwin, book, y, 9);
		ASSERT_FALSE(spread.empty());
		EXPECT_TRUE(painted_rows(gwin, book, y, 9, c.header, x, y) == spread) << "the header as it is shown";
		// Shows that the text drawn over really reaches the compared rows: a wrong time, or the
		// right one moved by a pixel, has to change them. Without this the check above could pass
		// by drawing nothing there.
		EXPECT_FALSE(painted_rows(gwin, book, y, 9, c.other, x, y) == spread);
		EXPECT_FALSE(painted_rows(gwin, book, y, 9, c.header, x + 1, y) == spread) << "the header at its own place";
		handler()->close_all_gumps(true);
	}
	// The message table is static, so the three texts would otherwise stay for later tests.
	Message_table::clear();
}

// A note that fills the rest of a page to its last pixel row has not ended
// there: it goes on at the top of the next page with no text, and the next
// note follows it there.
TEST_F(NotebookGump, ANoteFillingAPageExactlyGoesOnToTheNextPageWithNoText) {
	// A font of 12 rows: with the line spacing of 1 a line takes 13 pixels,
	// and a continuing page's 130 rows hold exactly ten lines.
	std::vector<test_support::Glyph_spec> glyphs;
	for (int c = 33; c < 127; ++c) {
		glyphs.push_back({c, 4, 9, 2, 1 + c % 9});
	}
	glyphs.push_back({' ', 4, 0, 0, -1});
	const test_support::Bytes tall = test_support::font_shape(glyphs, 128);
	world->folders().write_patch("text_fonts.vga", test_support::flex_file({tall, tall, tall, tall, tall}));
	// The reload has to come before open(), so that the pages are laid out with the tall font.
	world->library().reload_fonts(File_spec("<STATIC>/text_fonts.vga"), File_spec("<PATCH>/text_fonts.vga"));
	const int step = world->library().font_text_height(Notebook_gump::text_font) + 1;
	ASSERT_EQ(130 % step, 0) << "a font whose lines fill a continuing page";
	// With 13 pixels a line the first page holds 118 / 13 = 9 lines with one row to spare, and the
	// next holds 130 / 13 = 10 with none. The text is therefore 19 lines, w0 to w18, of which w9
	// to w18 fill the second page.
	const int first_lines = 118 / step;
	const int next_lines = 130 / step;
	std::string text;
	for (int line = 0; line < first_lines + next_lines; ++line) {
		text += (line > 0 ? "\n" : "") + std::string("w") + std::to_string(line);
	}
	add_note(text);
	add_note("the next note");
	Notebook_gump& book = open();
	// A reference to the live layout and not a copy, so after Page Down it shows the pages as they
	// are then, and its size is checked again before page 2 is read.
	const auto& pieces = Notebook_gump::get_page_pieces();
	ASSERT_GE(pieces.size(), 2U);
	ASSERT_EQ(pieces[0].size(), 1U);
	ASSERT_EQ(pieces[1].size(), 1U) << "the right page holds the note's rest alone";
	EXPECT_EQ(pieces[1][0].note, 0);
	EXPECT_EQ(pieces[1][0].y, 10) << "a continuing piece starts at the page's top";
	EXPECT_EQ(pieces[1][0].end, static_cast<int>(text.size())) << "the text ends on it";
	ASSERT_GE(Notebook_gump::get_page_starts().size(), 3U);
	// The text has 47 characters in its 19 words and 18 breaks, so this start is note 0 at offset
	// 65, one past its last character.
	EXPECT_EQ(Notebook_gump::get_page_starts()[2], (std::pair<int, int>{0, static_cast<int>(text.size())}))
	    << "the next spread begins in the same note, at its end";
	press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
	ASSERT_EQ(book.get_cursor_page(), 2);
	ASSERT_GE(pieces.size(), 3U);
	ASSERT_GE(pieces[2].size(), 2U);
	EXPECT_EQ(pieces[2][0].note, 0);
	EXPECT_EQ(pieces[2][0].start, pieces[2][0].end) << "no text";
	EXPECT_EQ(pieces[2][1].note, 1) << "the next note after it";
}
