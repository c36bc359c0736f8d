// The conversation display on the synthetic game (SDL's dummy video): the
// faces laid out by their sizes, texts paged, the answers laid out in rows,
// highlighted and marked, the choices made by recorded SDL keys and clicks,
// say texts into a book, and the conversation intrinsics.
#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/book_gump.h"
#include "gumps/face_stats.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "gumps/slider_gump.h"
#include "gumps/scroll_gump.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "support/hud_bars.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/synthetic_game.h"
#include "support/usecode_assembler.h"
#include "usecode/conversation.h"
#include "usecode/ucinternal.h"
#include "usecode/usecode_script.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;
namespace sf = test_support::synthetic_face;

namespace {
// The conversation fonts: every printable character and the answer bullet
// 4 pixels wide in the yellow colour 13 of the library palette, the blank
// 4 wide and clear.
Bytes conversation_font() {
	std::vector<Glyph_spec> glyphs;
	// Runs to 127, one past the last printable ASCII character '~' (126), so that code has a glyph
	// too.
	for (int c = 33; c < 128; ++c) {
		glyphs.push_back({c, 4, 8, 2, 13});
	}
	glyphs.push_back({' ', 4, 0, 0, -1});
	return font_shape(glyphs, 128);
}

// Events as a player gives them, pushed ahead into SDL's queue.
void push_key(SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE) {
	// Zeroed first, so the fields not set here hold no leftovers. A press without a release is
	// enough, as the waits take a key when it goes down.
	SDL_Event e{};
	e.type = SDL_EVENT_KEY_DOWN;
	e.key.key = key;
	e.key.mod = mod;
	e.key.down = true;
	SDL_PushEvent(&e);
}

// Takes game pixels. Game pixel 10 becomes window pixel 21, the second of the two (20 and 21) that
// show it, so halving it gives 10 again.
void push_click(int game_x, int game_y) {
	SDL_Event e{};
	e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.down = true;
	e.button.clicks = 1;
	// The window shows the game area at scale 2.
	e.button.x = static_cast<float>(2 * game_x + 1);
	e.button.y = static_cast<float>(2 * game_y + 1);
	SDL_PushEvent(&e);
	// The release too: a wait that lets the player drag things about
	// decides at the release.
	e.type = SDL_EVENT_MOUSE_BUTTON_UP;
	// The same event is changed and pushed again, since SDL has copied the first; position, button
	// and click count carry over to the release.
	e.button.down = false;
	SDL_PushEvent(&e);
}

// SDL_FlushEvents removes what is already in the queue. Pumping first brings in what the system
// still holds, which would otherwise turn up in a later wait.
void drop_events() {
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

// Counts the waits; each may look at the conversation.
struct Wait_counter {
	// Static, because the observer is a plain function with no object of its own.
	static inline int waits = 0;
	static inline std::vector<std::string> texts;
	static inline Conversation* conv = nullptr;
	// Called at each wait while it is installed. Without a conversation it just counts; with one
	// it also records the current face's text. The current slot is -1 when no face is up, and the
	// entry then reads "(no face)", so texts and waits keep the same length.
	static void observe() {
		++waits;
		if (conv != nullptr) {
			const int s = conv->get_current_slot();
			const Face_slot* f = conv->get_face(s);
			texts.push_back(f != nullptr ? f->text : std::string("(no face)"));
		}
	}
	// Starts a new count and installs the observer again, so it belongs directly before the call
	// whose waits are counted. A null conversation leaves the texts empty.
	static void reset(Conversation* c) {
		waits = 0;
		texts.clear();
		conv = c;
		wait_for_click_observer = &observe;
	}
};

class Conversation_game : public testing::Test {
protected:
	// Called by the tests and not from SetUp, since the game and its usecode differ between them.
	// The patch files are written first, then the game is started, and the measures come last
	// because they need the loaded fonts.
	void start(int game, const std::string& patch_usecode = {}) {
		g = std::make_unique<Synthetic_game>(game, Synthetic_view::shown);
		if (!patch_usecode.empty()) {
			g->world().folders().write_patch("usecode", assemble_usecode(patch_usecode));
		}
		const Bytes font = conversation_font();
		// The same font under all nine numbers, so a text has the same glyphs whichever of them is
		// asked for.
		g->world().folders().write_patch("fonts_original.vga",
		                                 flex_file({font, font, font, font, font, font, font, font, font}));
		g->window().get_pal()->set_fades_enabled(false);
		g->start();
		// The game comes up faded in, as after its first fade.
		g->window().get_pal()->fade(0, true, -1);
		// Start-up may leave events of its own, and the first wait of a test should meet the
		// test's input instead.
		drop_events();
		// Bounds a wait for input that does not come; some tests rely on it to see a wait end
		// without a pick.
		wait_for_click_idle_limit_ms = 300;
		Wait_counter::reset(&conv());
		// Line spacing and blank width are measured and not written down as numbers, so the
		// expected rectangles follow the font's real metrics.
		L = Shape_library::get_instance()->font_line_spacing(0);
		ASSERT_GT(L, 0);
		SP = W(" ");
	}
	// The width of an answer with its bullet, or of a plain text.
	static int A(const std::string& answer) { return W(std::string(1, Conversation::answer_bullet) + answer); }
	static int W(const std::string& text) { return Shape_library::get_instance()->font_text_width(0, text.c_str()); }
	// gtest destroys the fixture, and the game with it, after this, so the observer is gone before
	// the conversation it looks at.
	void TearDown() override {
		wait_for_click_observer = nullptr;
		wait_for_click_idle_limit_ms = 0;
		drop_events();
	}
	Usecode_internal& machine() { return static_cast<Usecode_internal&>(*g->window().get_usecode()); }
	Conversation& conv() { return machine().get_conversation(); }

	// A pointer, because the game can be made only when start() knows which one is wanted.
	std::unique_ptr<Synthetic_game> g;
	int L = 0;
	int SP = 0;
};

// The face's rectangle, its size flag and its text box, for a portrait in
// slot 0 of an empty conversation (L the line spacing of font 0).
TEST_F(Conversation_game, FacesAreLaidOutByTheirSize) {
	start(BLACK_GATE);
	struct Case {
		const char* what;
		int shape;
		Conv_rect face;
		bool large;
		Conv_rect text; // h -1: four lines, 4 L
	};
	// A face that is not large leaves 3 pixels to its text box, which ends at 317: 8 + 44 + 3 = 55
	// and 55 + 262 = 317. A large one is centred on the 320 columns, (320 - 119) / 2 = 100, with
	// its text in a fixed box below. The small rectangles include 4 pixels of margin, so the 118
	// wide portrait gives 122. The tall one is centred on the 200 rows: (200 - 150) / 2 = 25.
	const Case cases[] = {
	    {"a small portrait with its margin", sf::member_1.shape, {8, 1, 44, 50}, false, {55, 4, 262, -1}},
	    {"118 wide is not large", sf::widest_small.shape, {8, 1, 122, 44}, false, {133, 4, 184, -1}},
	    {"119 wide is large and centred", sf::just_large.shape, {100, 1, 119, 44}, true, {64, 150, 192, 46}},
	    {"a large portrait", sf::large.shape, {95, 1, 130, 64}, true, {64, 150, 192, 46}},
	    {"a tall one is centred, no margin below", sf::tall.shape, {8, 25, 54, 150}, false, {65, 28, 252, -1}},
	    {"no such face: a 32 x 32 box", 9, {8, 1, 36, 36}, false, {47, 4, 270, -1}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Emptied each time, because slot -1 lets the conversation choose, and it chooses slot 0
		// only when that is free.
		conv().close();
		conv().show_face(c.shape, 0, -1);
		const Face_slot* f = conv().get_face(0);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(f->face_rect, c.face);
		EXPECT_EQ(f->large, c.large);
		Conv_rect text = c.text;
		if (text.h < 0) {
			text.h = 4 * L;
		}
		EXPECT_EQ(f->text_rect, text);
		// The full height of the box counts as used before a text has been shown; a second face is
		// placed below it.
		EXPECT_EQ(f->last_text_height, text.h);
		EXPECT_EQ(conv().get_current_slot(), 0);
		EXPECT_EQ(conv().get_num_faces_on_screen(), 1);
	}
}

TEST_F(Conversation_game, TheSecondFaceGoesBelowTheFirst) {
	start(BLACK_GATE);
	conv().show_face(sf::member_1.shape, 0, -1);
	conv().show_face(sf::widest_small.shape, 0, -1);
	const Face_slot* second = conv().get_face(1);
	ASSERT_NE(second, nullptr);
	// The first face ends at row 1 + 50 = 51 and its four lines of text at 4 + 4 L. The lower of
	// the two ends counts, and two lines of space follow.
	const int y = std::max(51, 4 + 4 * L) + 2 * L;
	EXPECT_EQ(second->face_rect, (Conv_rect{8, y, 122, 44}));
	EXPECT_EQ(conv().get_current_slot(), 1);
	// Showing the first again makes it current and keeps its frame.
	conv().show_face(sf::member_1.shape, 1, -1);
	EXPECT_EQ(conv().get_current_slot(), 0);
	EXPECT_EQ(conv().get_face(0)->shape.get_framenum(), 0);
	// A third face takes the second slot.
	conv().show_face(sf::large.shape, 0, -1);
	EXPECT_EQ(conv().get_num_faces_on_screen(), 2);
	// With both slots taken the newcomer replaces the second face, so the number of faces stays at
	// two.
	EXPECT_EQ(conv().get_face(1)->face_number, sf::large.shape);
	// A tall second face is pushed up to end on row 199.
	conv().remove_face_slot(1);
	conv().show_face(sf::tall.shape, 0, 1);
	// The same row as for a tall face in slot 0: (200 - 150) / 2.
	EXPECT_EQ(conv().get_face(1)->face_rect.y, 25) << "tall faces are centred whatever stands above";
	// Removing the current face makes the other current, then none.
	conv().set_current_slot(1);
	conv().remove_face_slot(1);
	EXPECT_EQ(conv().get_current_slot(), 0);
	// Takes the number of the face, where remove_face_slot takes the slot.
	conv().remove_face(sf::member_1.shape);
	EXPECT_EQ(conv().get_current_slot(), -1);
	EXPECT_EQ(conv().get_num_faces_on_screen(), 0);
}

TEST_F(Conversation_game, SlotsOutsideTheTwoAreIgnored) {
	start(BLACK_GATE);
	// -1 is left out, as it asks for a slot to be chosen and is no error.
	for (const int slot : {-2, 2, 7}) {
		conv().show_face(sf::member_1.shape, 0, slot);
	}
	EXPECT_EQ(conv().get_num_faces_on_screen(), 0);
	// Slot 1 can be filled while slot 0 is empty, so a count of one does not mean that the face is
	// in slot 0.
	conv().show_face(sf::member_1.shape, 0, 1);
	EXPECT_EQ(conv().get_face(1)->face_number, sf::member_1.shape);
	conv().remove_face_slot(5);
	// The frame comes first and the slot second. Slot 3 does not exist and the call does nothing;
	// further down, slot 1 refuses frame 2 and takes frame 1.
	conv().change_face_frame(1, 3);
	EXPECT_EQ(conv().get_num_faces_on_screen(), 1);
	// Frames: a frame beyond the shape's is refused, another one taken.
	conv().change_face_frame(2, 1);
	EXPECT_EQ(conv().get_face(1)->shape.get_framenum(), 0);
	conv().change_face_frame(1, 1);
	EXPECT_EQ(conv().get_face(1)->shape.get_framenum(), 1);
}

TEST_F(Conversation_game, FacesHideTheBarsUntilTheLastGoes) {
	start(BLACK_GATE);
	// The Avatar may move (the new game holds it until a flag is set).
	g->window().get_main_actor()->clear_flag(16);
	g->window().get_main_actor()->clear_flag(22);
	// A precondition for the last check: the bars are expected back for an Avatar that may move.
	ASSERT_FALSE(g->window().main_actor_cannot_move());
	const Open_bars bars;
	conv().show_face(sf::member_1.shape, 0, -1);
	EXPECT_FALSE(Face_stats::is_shown());
	conv().show_face(sf::large.shape, 0, -1);
	// One face is still up after this, so the bars must stay hidden.
	conv().remove_face(sf::large.shape);
	EXPECT_FALSE(Face_stats::is_shown());
	conv().remove_face(sf::member_1.shape);
	EXPECT_TRUE(Face_stats::is_shown());
}

TEST_F(Conversation_game, AnswersLayOutInRowsBesideTheAvatar) {
	start(BLACK_GATE);
	conv().show_face(sf::member_1.shape, 0, -1);
	// Beside the Avatar's portrait (x 56, 24 wide) the answers start at 88
	// and have 224 pixels of room.
	const int room = 224;
	const int cw = W("w");
	ASSERT_GT(cw, 0);
	// Two thirds of the room, so two such answers do not fit into one row. With glyphs 4 wide that
	// is 149 / 4 = 37 characters.
	const std::string long_answer(static_cast<size_t>(room * 2 / 3 / cw), 'w');
	// Twice the room, so this one cannot fit even in a row of its own and has to be clipped.
	const std::string huge_answer(static_cast<size_t>(room * 2 / cw), 'w');
	const std::vector<std::string> answers = {"name", "job", long_answer, long_answer + "x", huge_answer};
	for (const std::string& a : answers) {
		conv().add_answer_text(a);
	}
	conv().show_answers();
	// One line below the lower end of the face (51) and of its text box (4 + 4 L).
	const int y = std::max(51, 4 + 4 * L) + L;
	const int top = y + 4;
	const int portrait_bottom = y + sf::avatar.height;
	std::vector<Conv_rect> expected;
	expected.push_back({88, top, A("name"), L});
	expected.push_back({88 + A("name") + SP, top, A("job"), L});
	// The rows are worked out here independently of the conversation. With 4 pixels a glyph,
	// "name" and "job" with their bullets and blanks use 44 of the 224. The first long answer
	// takes 152 and still fits, the next would reach 356 and opens row 1, and the huge one opens
	// row 2.
	int used = A("name") + SP + A("job") + SP;
	int row = 0;
	for (size_t i = 2; i < answers.size(); i++) {
		const int w = A(answers[i]);
		// Without the test for used, an answer wider than the room would open a new row even when
		// its row is empty.
		if (used >= 1 && used + w >= room) {
			// Rows are one pixel closer than the boxes are high, so neighbouring rows share a
			// pixel row.
			row += L - 1;
			used = 0;
		}
		// The box is cut at the layer's right edge, 320, but the full width still counts for what
		// follows in the row.
		expected.push_back({88 + used, top + row, std::min(88 + used + w, 320) - (88 + used), L});
		used += w + SP;
	}
	ASSERT_EQ(row, 2 * (L - 1)) << "the long answers take a row each";
	EXPECT_EQ(expected.back().w, 320 - 88) << "the first of its row is never moved, only clipped";
	ASSERT_EQ(conv().get_answer_boxes().size(), expected.size());
	for (size_t i = 0; i < expected.size(); i++) {
		EXPECT_EQ(conv().get_answer_boxes()[i], expected[i]) << "answer " << i;
	}
	// The area holds the Avatar's portrait and every box, with 6 around,
	// within the layer.
	EXPECT_EQ(conv().get_answer_area(),
	          (Conv_rect{50, y - 6, 270, std::max(portrait_bottom, top + row + L) + 6 - (y - 6)}));
	EXPECT_FALSE(conv().is_text_pending());
}

TEST_F(Conversation_game, WithoutFacesTheAnswersSitLowOnTheLeft) {
	start(BLACK_GATE);
	conv().add_answer_text("bye");
	conv().show_answers();
	const int y = 200 - sf::avatar.height - 3 * L;
	// With no face the answers start at 48 instead of 88, which widens their room from 224 to 264
	// pixels.
	EXPECT_EQ(conv().get_answer_boxes().front(), (Conv_rect{48, y + 4, A("bye"), L}));
}

TEST_F(Conversation_game, SerpentIsleKeepsTheAnswersInTheCorner) {
	start(SERPENT_ISLE);
	conv().show_face(sf::member_1.shape, 0, -1);
	conv().show_face(sf::widest_small.shape, 0, -1);
	conv().add_answer_text("bye");
	conv().show_answers();
	// Both faces were up until show_answers ran; in this game the answers take the second one's
	// place.
	EXPECT_EQ(conv().get_num_faces_on_screen(), 1) << "the second face goes";
	EXPECT_EQ(current_paint_buffer(), g->window().get_win()->get_ib8()) << "painting ends on the game's buffer";
	// Reckoned from the bottom of the screen, so neither the face nor the height of its text moves
	// the answers.
	const int y = 198 - sf::avatar.height;
	EXPECT_EQ(conv().get_answer_boxes().front(), (Conv_rect{40, y + 4, A("bye"), L}));
}

TEST_F(Conversation_game, AnswerListsAddMoveRemoveAndStack) {
	start(BLACK_GATE);
	Conversation& c = conv();
	c.add_answer_value(Uc_value::make_array({Uc_value("name"), Uc_value("job"), Uc_value("bye")}));
	// Already the first entry of name, job, bye: it is taken out there and put at the end, and the
	// list has no duplicate.
	c.add_answer_text("name");
	EXPECT_EQ(c.get_answers(), (std::vector<std::string>{"job", "bye", "name"})) << "an answer listed moves last";
	c.add_answer_value(Uc_value::make_array({}));
	EXPECT_EQ(c.get_answers().back(), "") << "an empty array is an empty answer";
	c.add_answer_value(Uc_value(5));
	EXPECT_EQ(c.get_answers().size(), 4u) << "a number is no answer";
	// Three elements take out two answers: "job" by its text, and the empty answer by one of the
	// two elements that are not strings.
	c.remove_answer_value(Uc_value::make_array({Uc_value("job"), Uc_value(3), Uc_value()}));
	EXPECT_EQ(c.get_answers(), (std::vector<std::string>{"bye", "name"}));
	// A lone number matches nothing; the list pushed next and popped later is still bye, name.
	c.remove_answer_value(Uc_value(7));
	c.push_answers();
	EXPECT_FALSE(c.has_answers());
	c.add_answer_text("other");
	// The popped list replaces the current one, so "other" is lost and not merged in.
	c.pop_answers();
	EXPECT_EQ(c.get_answers(), (std::vector<std::string>{"bye", "name"}));
	EXPECT_TRUE(c.answer_stack_empty());
	// Indices start at 0, -1 means not found, and upper and lower case differ.
	EXPECT_EQ(c.answer_index_of("name"), 1);
	EXPECT_EQ(c.answer_index_of("Name"), -1);
}

TEST_F(Conversation_game, TheHighlightStepsAndWraps) {
	start(BLACK_GATE);
	Conversation& c = conv();
	for (const char* a : {"a", "b", "c"}) {
		c.add_answer_text(a);
	}
	c.step_highlight(1);
	EXPECT_EQ(c.get_highlighted(), -1) << "only while the answers show";
	struct Step {
		int d;
		int after;
	};
	// With nothing highlighted a step back begins at the last answer, 2, and from 0 it wraps to 2
	// again. The steps forward below begin at 0 and wrap there after 2.
	const Step from_none_down[] = {{-1, 2}, {-1, 1}, {-1, 0}, {-1, 2}};
	c.show_answers();
	for (const Step& s : from_none_down) {
		c.step_highlight(s.d);
		EXPECT_EQ(c.get_highlighted(), s.after);
	}
	c.show_answers();
	const Step from_none_up[] = {{1, 0}, {1, 1}, {1, 2}, {1, 0}};
	for (const Step& s : from_none_up) {
		c.step_highlight(s.d);
		EXPECT_EQ(c.get_highlighted(), s.after);
	}
}

TEST_F(Conversation_game, RowStepsFindTheNearestAnswerOfTheNextRow) {
	start(BLACK_GATE);
	Conversation& c = conv();
	// Without a face the room is 264: row 0 "a" and a wide answer, row 1
	// another wide one, "c" and "d".
	const auto wide = [&](char c) { return std::string(static_cast<size_t>(180 / W("w")), c); };
	// With 4 pixels a glyph a wide answer is 184 with its bullet. After "a" (8 and a blank) it
	// ends at 196 and fits into 264; the second wide one would end at 384 and opens row 1, where
	// "c" and "d" still fit behind it.
	for (const std::string& a : {std::string("a"), wide('w'), wide('v'), std::string("c"), std::string("d")}) {
		c.add_answer_text(a);
	}
	c.show_answers();
	const std::vector<Conv_rect> boxes = c.get_answer_boxes();
	// The checks below depend on this layout, so a font that breaks the rows elsewhere stops the
	// test here.
	ASSERT_EQ(boxes.size(), 5u);
	ASSERT_EQ(boxes[0].y, boxes[1].y);
	ASSERT_GT(boxes[2].y, boxes[1].y);
	c.step_highlight(1); // "a"
	c.step_highlight_row(1);
	EXPECT_EQ(c.get_highlighted(), 2) << "the nearest in the next row";
	c.step_highlight_row(1);
	// There are two rows, so a second step down returns to the first. Which answer of that row is
	// reached is left open.
	EXPECT_EQ(boxes[static_cast<size_t>(c.get_highlighted())].y, boxes[0].y) << "rows wrap";
	c.hide_answers();
	EXPECT_EQ(c.get_highlighted(), -1);
}

TEST_F(Conversation_game, MarksAndTheHighlightRepaintTheYellowText) {
	start(BLACK_GATE);
	uint8_t pal[768] = {};
	// Red, green and blue in the VGA range 0 to 63, chosen at the edges of what counts as yellow:
	// 36, 36, 29 does, while 35 in red or green or 30 in blue does not. The last is plain yellow.
	const uint8_t colours[][3] = {{36, 36, 29}, {35, 40, 0}, {40, 35, 0}, {40, 40, 30}, {63, 63, 0}};
	for (int i = 0; i < 5; i++) {
		std::copy(colours[i], colours[i] + 3, pal + 3 * i);
	}
	uint8_t table[256];
	// Yellow entries map to the wanted colour 77 and the others to themselves, so a text can be
	// repainted through the table without changing its other pixels.
	Conversation::answer_colour_table(pal, 77, table);
	EXPECT_EQ(table[0], 77);
	EXPECT_EQ(table[1], 1);
	EXPECT_EQ(table[2], 2);
	EXPECT_EQ(table[3], 3);
	EXPECT_EQ(table[4], 77);
	EXPECT_EQ(table[5], 5) << "black is not yellow";
	Conversation& c = conv();
	c.add_answer_text("one");
	c.add_answer_text("two");
	EXPECT_FALSE(c.mark_answer("one", 5)) << "not shown";
	c.show_answers();
	EXPECT_FALSE(c.mark_answer("three", 5));
	EXPECT_TRUE(c.mark_answer("one", 5));
	// The same colour as for "one", which loses its mark by this.
	EXPECT_TRUE(c.mark_answer("two", 5));
	EXPECT_EQ(c.get_marks(), (std::map<std::string, uint8_t>{{"two", 5}})) << "a colour marks one answer";
	// The layer shows the highlight in the near-white colour 12 over a mark.
	c.step_highlight(1);
	// From no highlight the first step reaches "one" and the second "two", the answer that also
	// carries the mark.
	c.step_highlight(1);
	Image_window8* win = g->window().get_win();
	Image_buffer8* layer = win->get_layer_buffer(c.get_conv_layer());
	ASSERT_NE(layer, nullptr);
	const Conv_rect two = c.get_answer_boxes()[1];
	const Conv_rect one = c.get_answer_boxes()[0];
	// Counts the pixels of one colour inside a box. The rows are found by the layer's line width,
	// not the box's, and right() and bottom() lie just outside it.
	const auto count = [&](const Conv_rect& r, uint8_t colour) {
		int n = 0;
		for (int y = r.y; y < r.bottom(); y++) {
			for (int x = r.x; x < r.right(); x++) {
				n += layer->get_pixels()[y * layer->get_line_width() + x] == colour ? 1 : 0;
			}
		}
		return n;
	};
	// The highlight replaces the yellow of "two" completely, while "one", whose mark was taken
	// over, is back in the font's own colour 13.
	EXPECT_GT(count(two, 12), 0);
	EXPECT_EQ(count(two, 13), 0);
	EXPECT_GT(count(one, 13), 0);
	c.hide_answers();
	// Marks belong to the answers on show, and hiding those clears them.
	EXPECT_TRUE(c.get_marks().empty());
}

TEST_F(Conversation_game, RecordedKeysAndClicksChooseAnswers) {
	start(BLACK_GATE);
	Usecode_internal& m = machine();
	Conversation& c = conv();
	std::vector<std::string> many;
	for (int i = 0; i < 12; i++) {
		many.push_back("answer " + std::to_string(i));
	}
	struct Case {
		const char* what;
		std::vector<std::string> answers;
		std::function<void()> events;
		// The index of the picked answer, from 0. In these cases one key ends one wait, so the
		// waits equal the number of keys, with those that pick nothing counted too.
		int choice;
		int waits;
	};
	const std::vector<std::string> three = {"name", "job", "bye"};
	// In the 'e' case the highlight goes from none to 0, to 1 and with Shift back to 0, and Space
	// takes it on the fourth wait. In the arrow case two steps left go from none to 2 and then 1,
	// which Space takes on the third.
	const std::vector<Case> cases = {
	    {"'1' picks the first", three, [] { push_key(SDLK_1); }, 0, 1},
	    {"'a' picks the tenth", many, [] { push_key(SDLK_A); }, 9, 1},
	    {"'A' and '0' wait on", three, [] { push_key(SDLK_A, SDL_KMOD_LSHIFT); push_key(SDLK_0); push_key(SDLK_3); },
	     2, 3},
	    {"a key beyond the answers waits on", three, [] { push_key(SDLK_9); push_key(SDLK_2); }, 1, 2},
	    {"'e' moves the highlight, Space picks it", many,
	     [] { push_key(SDLK_E); push_key(SDLK_E); push_key(SDLK_E, SDL_KMOD_LSHIFT); push_key(SDLK_SPACE); }, 0, 4},
	    {"Space without a highlight waits on", three, [] { push_key(SDLK_SPACE); push_key(SDLK_1); }, 0, 2},
	    {"arrows step the highlight", three,
	     [] { push_key(SDLK_LEFT); push_key(SDLK_LEFT); push_key(SDLK_SPACE); }, 1, 3},
	    {"Escape picks bye", three, [] { push_key(SDLK_ESCAPE); }, 2, 1},
	    {"Escape without bye waits on", {"name", "job"}, [] { push_key(SDLK_ESCAPE); push_key(SDLK_2); }, 1, 2},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.what);
		c.drop_answers();
		for (const std::string& a : k.answers) {
			c.add_answer_text(a);
		}
		Wait_counter::reset(&c);
		k.events();
		// Shows the answers, waits until one is picked and hides them again, so no case has to
		// call show_answers. The picked text stays available from get_chosen_answer afterwards.
		EXPECT_EQ(m.get_user_choice(), k.choice);
		EXPECT_EQ(Wait_counter::waits, k.waits);
		ASSERT_TRUE(m.get_chosen_answer().has_value());
		EXPECT_EQ(*m.get_chosen_answer(), k.answers[static_cast<size_t>(k.choice)]);
		EXPECT_FALSE(c.are_answers_shown());
		drop_events();
	}
	// A click on the second answer's box; one beside every box waits on.
	c.drop_answers();
	for (const std::string& a : three) {
		c.add_answer_text(a);
	}
	// Shown early just to learn where the boxes lie; get_user_choice then puts the same answers in
	// the same place.
	c.show_answers();
	const Conv_rect job = c.get_answer_boxes()[1];
	push_click(0, 0);
	push_click(job.x + 2, job.y + 2);
	Wait_counter::reset(&c);
	EXPECT_EQ(m.get_user_choice(), 1);
	EXPECT_EQ(Wait_counter::waits, 2);
	// Nothing more comes: no pick, and no chosen answer.
	EXPECT_EQ(m.get_user_choice(), -1);
	// The answer of the click before must not survive a wait that ended at the idle limit, or a
	// caller would act on an old pick.
	EXPECT_FALSE(m.get_chosen_answer().has_value());
	// A quit request asks at once, in the wait; a yes ends the wait with
	// no pick, and the program's quit state stays for the main loop.
	SDL_Event quit{};
	quit.type = SDL_EVENT_QUIT;
	SDL_PushEvent(&quit);
	// Queued behind the quit request, this key answers the question that the request brings up.
	push_key(SDLK_Y);
	EXPECT_EQ(m.get_user_choice(), -1);
	EXPECT_EQ(quit_state, 1);
	// A global that outlives this game; left at 1 it would tell later tests that the program is
	// quitting.
	quit_state = 0;
}

TEST_F(Conversation_game, SayTextsShowPieceByPiece) {
	start(BLACK_GATE);
	Usecode_internal& m = machine();
	// '~' separates the pieces, and a doubled one makes no empty piece. In "one~*two" the face
	// shows "one" and waits, the '*' waits once more with that text still up, and then "two"
	// appears. In "*one" the first wait comes before there is a text, hence the empty string.
	struct Case {
		const char* said;
		std::vector<std::string> shown; // the face's text at each wait
	};
	// A '*' that starts a piece is a wait of its own; inside a piece it is
	// the text box's page break.
	const Case cases[] = {
	    {"one", {"one"}},
	    {"one~two", {"one", "two"}},
	    {"one~~two", {"one", "two"}},
	    {"one~*two", {"one", "one", "two"}},
	    {"*one", {"", "one"}},
	    {"*", {""}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.said);
		conv().close();
		conv().show_face(sf::member_1.shape, 0, -1);
		Wait_counter::reset(&conv());
		// One click for each wait expected, since a click ends one piece.
		for (size_t i = 0; i < c.shown.size(); i++) {
			push_click(300, 190);
		}
		// append_text only collects; show_pending_text does the showing and leaves nothing
		// collected behind.
		m.append_text(c.said);
		m.show_pending_text();
		EXPECT_EQ(Wait_counter::texts, c.shown);
		EXPECT_FALSE(m.get_pending_text().has_value());
		EXPECT_FALSE(conv().is_text_pending());
		drop_events();
	}
}

TEST_F(Conversation_game, LongTextsPageWithAMorePrompt) {
	start(BLACK_GATE);
	conv().show_face(sf::member_1.shape, 0, -1);
	// 262 pixels hold 65 characters a line and the box four lines.
	std::string text;
	// 300 words of 6 characters make 1800 characters against at most 4 * 65 = 260 on a page, so
	// the text needs several pages.
	for (int i = 0; i < 300; i++) {
		text += "word" + std::to_string(i % 10) + " ";
	}
	text += "end";
	for (int i = 0; i < 10; i++) {
		push_click(300, 190);
	}
	Wait_counter::reset(&conv());
	conv().show_npc_text(text);
	ASSERT_GE(Wait_counter::waits, 1);
	const Face_slot* f = conv().get_face(0);
	// The last page stays on the face without a wait of its own and is marked as pending, leaving
	// that wait to the caller.
	EXPECT_TRUE(f->text_pending);
	// The pages together are the text.
	std::string joined;
	for (const std::string& page : Wait_counter::texts) {
		joined += page;
	}
	// The pages recorded at the waits lack the last one, which is taken from the face.
	joined += f->text;
	std::string a = text;
	std::string b = joined;
	// Blanks are left out of the comparison, because a line or page break may swallow one.
	a.erase(std::remove(a.begin(), a.end(), ' '), a.end());
	b.erase(std::remove(b.begin(), b.end(), ' '), b.end());
	EXPECT_EQ(b, a);
	EXPECT_LT(f->text.size(), text.size());
	EXPECT_LE(f->last_text_height, 4 * L);
	// Without waiting the text is cut where the box is full.
	drop_events();
	Wait_counter::reset(&conv());
	// The second argument asks for no waiting, so the pages after the first are not shown.
	conv().show_npc_text(text, true);
	EXPECT_EQ(Wait_counter::waits, 0);
	// No wait was recorded, so the expected text is the start of the whole, as long as what the
	// face kept.
	EXPECT_EQ(conv().get_face(0)->text, Wait_counter::texts.empty() ? text.substr(0, f->text.size()) : "");
}

TEST_F(Conversation_game, ALargeFacesMorePromptWantsAClickOrSpace) {
	start(BLACK_GATE);
	conv().show_face(sf::large.shape, 0, -1);
	std::string text;
	for (int i = 0; i < 300; i++) {
		text += "word ";
	}
	// The 'x' ends the first wait but not the page, so the second wait sees the same text; Space
	// then turns the page. The clicks below serve the remaining pages.
	push_key(SDLK_X);
	push_key(SDLK_SPACE);
	for (int i = 0; i < 20; i++) {
		push_click(300, 190);
	}
	Wait_counter::reset(&conv());
	conv().show_npc_text(text);
	ASSERT_GE(Wait_counter::waits, 2);
	EXPECT_EQ(Wait_counter::texts[0], Wait_counter::texts[1]) << "the key 'x' did not end the page";
}

TEST_F(Conversation_game, SayTextGoesIntoTheBookUntilItIsFlushed) {
	start(BLACK_GATE);
	Usecode_internal& m = machine();
	// Intrinsics take their arguments as an array with a separate count. Here the first argument
	// picks a book with 0 or a scroll with 1.
	Uc_value parms[13];
	parms[0] = Uc_value(0);
	parms[1] = Uc_value(4);
	m.book_mode_ex(parms, 2);
	ASSERT_NE(m.get_book(), nullptr);
	EXPECT_NE(dynamic_cast<Book_gump*>(m.get_book()), nullptr);
	EXPECT_EQ(m.get_book()->get_shapenum(), game_shape("gumps/book")) << "two arguments: the default shape";
	// Nothing is said by a face here, so the waits are counted without looking at the
	// conversation.
	Wait_counter::reset(nullptr);
	m.append_text("The first page. *The second page. *The third page. *The fourth page.");
	m.show_pending_text();
	EXPECT_EQ(Wait_counter::waits, 0) << "nothing shows before the flush";
	EXPECT_NE(std::string(m.get_book()->get_text()).find("The fourth page."), std::string::npos);
	// More clicks than the two needed, so that it is the text and not the supply of input that
	// ends the showing.
	for (int i = 0; i < 4; i++) {
		push_click(10, 10);
	}
	m.flush_text_displays();
	// The three '*' make four pages, and a book shows two at a time: 4 / 2 = 2 waits.
	EXPECT_EQ(Wait_counter::waits, 2) << "one click a spread of two pages";
	// A scroll by the first argument.
	parms[0] = Uc_value(1);
	parms[2] = Uc_value(-1);
	m.book_mode_ex(parms, 3);
	EXPECT_NE(dynamic_cast<Scroll_gump*>(m.get_book()), nullptr);
	// Closes the scroll, so no book stays open beyond the test.
	m.set_book(nullptr);
}

// A guest watching the host's number prompt: a read-only slider gump that
// the conversation keeps, updates and closes.
TEST_F(Conversation_game, TheWatchedNumberPromptIsAReadOnlySlider) {
	start(BLACK_GATE);
	Gump_handler& gumps = *g->window().get_gump_handler();
	// The arguments are the least value, the greatest and the current one.
	conv().open_slider(-5, 40, 12);
	Slider_gump* shown = conv().get_slider_gump();
	ASSERT_NE(shown, nullptr);
	EXPECT_TRUE(shown->read_only);
	EXPECT_FALSE(shown->is_draggable());
	EXPECT_EQ(shown->get_value(), 12);
	EXPECT_EQ(shown->get_slider()->get_min(), -5);
	EXPECT_EQ(shown->get_slider()->get_max(), 40);
	// The gump handler owns the gump; the conversation only refers to it.
	EXPECT_EQ(gumps.get_open_gumps().back().get(), shown) << "an ordinary gump of the handler";
	const size_t open = gumps.get_open_gumps().size();
	conv().open_slider(-5, 40, 30);
	EXPECT_EQ(conv().get_slider_gump(), shown) << "kept and reused";
	EXPECT_EQ(gumps.get_open_gumps().size(), open);
	EXPECT_EQ(shown->get_value(), 30);
	// The key counts as handled although the value stays, so it is not passed on to something
	// else.
	EXPECT_TRUE(shown->key_down(SDLK_LEFT, 0));
	EXPECT_EQ(shown->get_value(), 30) << "the guest's keys change nothing";
	conv().close_slider();
	EXPECT_EQ(conv().get_slider_gump(), nullptr);
	EXPECT_FALSE(conv().get_slider().open);
	// Closed by someone else meanwhile: the next value makes a new one.
	conv().open_slider(0, 10, 3);
	// Takes the gump away behind the conversation's back. The conversation has to notice, or the
	// next open_slider would write to a gump that is gone.
	gumps.remove_gump(conv().get_slider_gump());
	EXPECT_EQ(conv().get_slider_gump(), nullptr);
	conv().open_slider(0, 10, 4);
	ASSERT_NE(conv().get_slider_gump(), nullptr);
	EXPECT_EQ(conv().get_slider_gump()->get_value(), 4);
	conv().close_slider();
}

class Conversation_intrinsics : public Conversation_game {
protected:
	// Calls an intrinsic as the machine would: the arguments are copied into a fixed array of 13,
	// which bounds their number, and the count is passed beside it. Slots past the count keep
	// their default value.
	Uc_value call(Uc_value (Usecode_internal::*fn)(Uc_value*, int), std::vector<Uc_value> args) {
		Uc_value parms[13];
		for (size_t i = 0; i < args.size(); i++) {
			parms[i] = args[i];
		}
		return (machine().*fn)(parms, static_cast<int>(args.size()));
	}
};

TEST_F(Conversation_intrinsics, MenusWithoutAnswersAnswerAtOnce) {
	start(BLACK_GATE);
	// With nothing to choose from, a wait could not end by a pick, so both menus return at once:
	// the text form with "", the number form with 0.
	const Uc_value text = call(&Usecode_internal::select_from_menu, {});
	EXPECT_EQ(text.get_type(), Uc_value::string_type);
	EXPECT_EQ(text.get_text(), "");
	EXPECT_EQ(call(&Usecode_internal::select_from_menu2, {}).to_int(), 0);
	EXPECT_EQ(Wait_counter::waits, 0);
	call(&Usecode_internal::add_answer, {Uc_value::make_array({Uc_value("yes"), Uc_value("no")})});
	push_key(SDLK_1);
	// Counted from 1, unlike get_user_choice, because 0 already means no pick.
	EXPECT_EQ(call(&Usecode_internal::select_from_menu2, {}).to_int(), 1) << "the first answer is 1";
	push_key(SDLK_2);
	// The key 2 still finds "no" in second place, so the first menu's pick took nothing from the
	// list.
	EXPECT_EQ(call(&Usecode_internal::select_from_menu, {}).get_text(), "no");
	// The menus clear the pick once they have returned it, where a bare get_user_choice leaves it
	// to be read.
	EXPECT_FALSE(machine().get_chosen_answer().has_value());
}

TEST_F(Conversation_intrinsics, FacesByValue) {
	start(BLACK_GATE);
	Actor* member = g->window().npc_by_number(1);
	ASSERT_NE(member, nullptr);
	call(&Usecode_internal::show_npc_face, {Uc_value(member), Uc_value(1)});
	ASSERT_NE(conv().get_face(0), nullptr);
	// The face number is the NPC's number, and the second argument gave the frame.
	EXPECT_EQ(conv().get_face(0)->face_number, 1);
	EXPECT_EQ(conv().get_face(0)->shape.get_framenum(), 1);
	EXPECT_TRUE(member->get_flag(28)) << "met";
	// The Avatar's number, either sign, is its own portrait (face 0).
	for (const int avatar : {-356, 356}) {
		// Closed in each round, so the face found in slot 1 was put there by this sign of the
		// number.
		conv().close();
		call(&Usecode_internal::show_npc_face1, {Uc_value(avatar), Uc_value(0)});
		ASSERT_NE(conv().get_face(1), nullptr);
		EXPECT_EQ(conv().get_face(1)->face_number, 0);
	}
	// The number is turned into face 0 here too; otherwise the portrait shown as -356 could not be
	// removed by the same value.
	call(&Usecode_internal::remove_npc_face, {Uc_value(-356)});
	EXPECT_EQ(conv().get_num_faces_on_screen(), 0);
	// Not an actor: nothing.
	call(&Usecode_internal::show_npc_face, {Uc_value("text"), Uc_value(0)});
	EXPECT_EQ(conv().get_num_faces_on_screen(), 0);
	call(&Usecode_internal::show_npc_face0, {Uc_value(-1), Uc_value(0)});
	call(&Usecode_internal::change_npc_face0, {Uc_value(1)});
	EXPECT_EQ(conv().get_face(0)->shape.get_framenum(), 1);
	call(&Usecode_internal::reset_conv_face, {});
	EXPECT_EQ(conv().get_face(0)->shape.get_framenum(), 0);
	// Slot 1 is empty at this point and becomes current all the same.
	call(&Usecode_internal::set_conversation_slot, {Uc_value(1)});
	EXPECT_EQ(conv().get_current_slot(), 1);
	call(&Usecode_internal::remove_npc_face0, {});
	EXPECT_EQ(conv().get_num_faces_on_screen(), 0);
}

TEST_F(Conversation_intrinsics, SpeechBelowZeroEndsTheConversation) {
	start(BLACK_GATE);
	conv().show_face(sf::member_1.shape, 0, -1);
	EXPECT_EQ(call(&Usecode_internal::start_speech, {Uc_value(-1)}).to_int(), 0);
	// Speech below zero works as a command: the face goes, the result is 0, and no track is
	// reported.
	EXPECT_EQ(conv().get_num_faces_on_screen(), 0);
	EXPECT_EQ(call(&Usecode_internal::get_speech_track, {}).to_int(), -1);
	EXPECT_EQ(call(&Usecode_internal::start_speech, {Uc_value("x")}).to_int(), 1);
	// A text is no track number and counts as 0, which is a valid track, so the call still
	// succeeds.
	EXPECT_EQ(call(&Usecode_internal::get_speech_track, {}).to_int(), 0);
	// Blocking speech on the dummy audio driver: nothing plays, one pass.
	EXPECT_EQ(call(&Usecode_internal::start_blocking_speech, {Uc_value(3)}).to_int(), 1);
	EXPECT_EQ(call(&Usecode_internal::get_speech_track, {}).to_int(), 3);
	EXPECT_EQ(call(&Usecode_internal::start_blocking_speech, {Uc_value(-2)}).to_int(), 0);
}

TEST_F(Conversation_intrinsics, BlockingSpeechMovesThePointerAndKeepsItsVisibility) {
	start(BLACK_GATE);
	Pointer_cursor pointer(&g->window());
	pointer.set_shape(0);
	for (const bool visible : {false, true}) {
		if (visible) {
			pointer.show();
		} else {
			pointer.hide();
		}
		// Motion to game pixel 70: 2 * 70 + 1 = 141 in the window. The row differs between the
		// rounds, so the second cannot pass on the position left by the first.
		SDL_Event e{};
		e.type = SDL_EVENT_MOUSE_MOTION;
		e.motion.x = static_cast<float>(2 * 70 + 1);
		e.motion.y = static_cast<float>(2 * (visible ? 50 : 30) + 1);
		SDL_PushEvent(&e);
		// The motion is handled inside this call, which also has to put back the visibility it
		// found.
		EXPECT_EQ(call(&Usecode_internal::start_blocking_speech, {Uc_value(3)}).to_int(), 1);
		EXPECT_EQ(pointer.get_x(), 70) << "the pointer followed the mouse";
		EXPECT_EQ(pointer.get_y(), visible ? 50 : 30);
		EXPECT_EQ(pointer.is_visible(), visible) << "as visible as before";
	}
}

TEST_F(Conversation_intrinsics, SubtitlesComeFromFunction0x614) {
	// The subtitle function keeps the track it was run for.
	start(BLACK_GATE, "function 0x614\n  code\n    callis 0x69 0\n    pop static 0\n    ret\nend\n");
	Usecode_internal& m = machine();
	EXPECT_EQ(call(&Usecode_internal::start_speech, {Uc_value(7)}).to_int(), 1);
	std::ostringstream out;
	// The function ran inside start_speech and stored the track in its first static, which prints
	// with four digits.
	m.find_function(0x614)->statics.at(0).print(out);
	EXPECT_EQ(out.str(), "0007") << "no speech played: the subtitles show";
	// The subtitle function has finished by the time the call returns and leaves no frame behind.
	EXPECT_FALSE(m.has_active_frames());
}

TEST_F(Conversation_intrinsics, AGuestsShopOffersOnlyItsListedAnswers) {
	start(BLACK_GATE, R"(function 0x900
  data buy "buy"
  data sell "sell"
  data bye "bye"
  code
    pushs @bye
    pushs @sell
    pushs @buy
    arrc 3
    calli 0x05 1
    pushs @sell
    calli 0x05 1
    ret
end
function 0x901
  data sell "sell"
  code
    pushs @sell
    calli 0x05 1
    ret
end
)");
	Usecode_internal& m = machine();
	// The three settings work together: who is buying, which function is the shop, and which
	// answers it may offer.
	m.guest_purchase_actor = g->window().npc_by_number(2);
	m.guest_shop_function = 0x900;
	m.guest_shop_answers = {"buy", "bye"};
	m.run_function(0x900, nullptr, 1);
	// The shop adds "sell" twice, once within an array and once alone, and both are held back.
	EXPECT_EQ(conv().get_answers(), (std::vector<std::string>{"buy", "bye"}));
	// Another function offers what it likes.
	m.run_function(0x901, nullptr, 1);
	// 0x901 is not the shop function, so "sell" passes. The list of the run before is not carried
	// over.
	EXPECT_EQ(conv().get_answers(), (std::vector<std::string>{"sell"}));
	m.guest_purchase_actor = nullptr;
	m.guest_shop_function = -1;
}

TEST_F(Conversation_intrinsics, BooksAndScrollsByShape) {
	start(BLACK_GATE);
	Usecode_internal& m = machine();
	Game_window& gwin = g->window();
	struct Case {
		int shape;
		bool scroll;
		int font; // without and with the Avatar's flag 34
		int font34;
	};
	// The first two shapes change to font 4 when the flag is set; the other two use it either way.
	const Case cases[] = {{707, true, 8, 4}, {705, false, 8, 4}, {797, true, 4, 4}, {642, false, 4, 4}};
	Game_object* held = gwin.npc_by_number(2);
	for (const Case& c : cases) {
		for (const bool flag : {false, true}) {
			SCOPED_TRACE(std::to_string(c.shape) + (flag ? " flag 34" : ""));
			if (flag) {
				gwin.get_main_actor()->set_flag(34);
			} else {
				gwin.get_main_actor()->clear_flag(34);
			}
			// book_mode goes by the shape of the object it is given, so an NPC lends itself and
			// takes on the shape for the length of the call. It is put back at once, before a
			// failed ASSERT could leave it changed.
			const int saved = held->get_shapenum();
			held->set_shape(c.shape);
			call(&Usecode_internal::book_mode, {Uc_value(held)});
			held->set_shape(saved);
			ASSERT_NE(m.get_book(), nullptr);
			EXPECT_EQ(dynamic_cast<Scroll_gump*>(m.get_book()) != nullptr, c.scroll);
			EXPECT_EQ(m.get_book()->get_font(), flag ? c.font34 : c.font);
		}
	}
	m.set_book(nullptr);
}

TEST_F(Conversation_intrinsics, SerpentIsleSpeechShowsItsFaceUntilAClick) {
	start(SERPENT_ISLE);
	struct Case {
		int n;
		int face;
	};
	for (const Case& c : {Case{21, 296}, Case{22, 296}, Case{23, 256}, Case{25, 293}, Case{26, 294}, Case{27, -1},
	                      Case{5, 300}}) {
		// Several numbers may share a face, as 21 and 22 do, and -1 means that there is none, as
		// for 27.
		EXPECT_EQ(si_speech_for_kind(c.n), c.face) << c.n;
	}
	Wait_counter::reset(&conv());
	// Queued first, because start_speech itself waits with the face on show.
	push_click(10, 10);
	EXPECT_EQ(call(&Usecode_internal::start_speech, {Uc_value(21)}).to_int(), 1);
	EXPECT_EQ(Wait_counter::waits, 1);
	EXPECT_EQ(conv().get_num_faces_on_screen(), 0) << "removed after the click";
	game_type = BLACK_GATE;
	EXPECT_EQ(si_speech_for_kind(21), -1);
	// The answer depends on this global alone here, so it is restored before the Serpent Isle game
	// is torn down.
	game_type = SERPENT_ISLE;
}

TEST_F(Conversation_intrinsics, ItemSayWaitsForThePendingFaceText) {
	start(BLACK_GATE);
	Actor* member = g->window().npc_by_number(1);
	Effect_list* effects = g->window().get_effects();
	conv().show_face(sf::member_1.shape, 0, -1);
	// Shown without a wait, which leaves the text pending: the state in which item_say puts
	// nothing over the NPC.
	conv().show_npc_text("hello", true);
	ASSERT_TRUE(conv().is_text_pending());
	call(&Usecode_internal::item_say, {Uc_value(member), Uc_value("bark")});
	EXPECT_EQ(effects->text_over(member), nullptr);
	conv().clear_text_pending();
	call(&Usecode_internal::item_say, {Uc_value(member), Uc_value("bark")});
	EXPECT_NE(effects->text_over(member), nullptr);
	call(&Usecode_internal::clear_item_say, {Uc_value(member)});
	EXPECT_EQ(effects->text_over(member), nullptr);
	call(&Usecode_internal::item_say, {Uc_value(member), Uc_value(5)});
	EXPECT_EQ(effects->text_over(member), nullptr) << "a number is no text";
}

TEST_F(Conversation_intrinsics, ClickOnItemTakesOverridesThenThePlayersClick) {
	start(BLACK_GATE);
	Usecode_internal& m = machine();
	Game_window& gwin = g->window();
	Actor* one = gwin.npc_by_number(1);
	Actor* two = gwin.npc_by_number(2);
	// No input is queued for the first three calls, so their results can come only from the
	// overrides and not from a click.
	m.set_click_object_override(one);
	m.queue_click_object(two);
	Uc_value r = call(&Usecode_internal::click_on_item, {});
	ASSERT_TRUE(r.is_array());
	// The result is an array of the object and its tile x, y and lift, in this order.
	EXPECT_EQ(r.element(0).get_object(), one);
	EXPECT_EQ(r.element(1).to_int(), one->get_tile_pos().x);
	r = call(&Usecode_internal::click_on_item, {});
	EXPECT_EQ(r.element(0).get_object(), two) << "the queue moves up";
	m.set_click_tile_override(Tile_pos(5, 6, 2));
	r = call(&Usecode_internal::click_on_item, {});
	// A tile override names no object, so the first element is null and only the position counts.
	EXPECT_EQ(r.element(0).get_object(), nullptr);
	EXPECT_EQ(r.element(3).to_int(), 2);
	EXPECT_EQ(m.click_tile_override(), nullptr) << "used once";
	// The player: empty ground gives the tile and lift 0.
	const int sx = gwin.get_scrolltx();
	const int sy = gwin.get_scrollty();
	// A tile is 8 pixels wide, so pixel 4 lies in the first tile of the view, at the scroll
	// position itself.
	push_click(4, 4);
	r = call(&Usecode_internal::click_on_item, {});
	ASSERT_TRUE(r.is_array());
	EXPECT_EQ(r.element(0).get_object(), nullptr);
	EXPECT_EQ(r.element(1).to_int(), sx);
	EXPECT_EQ(r.element(2).to_int(), sy);
	EXPECT_EQ(r.element(3).to_int(), 0);
	// The player's click on NPC 1.
	const Tile_pos t = one->get_tile_pos();
	// Aims 4 pixels left of and above the corner of the NPC's tile. That is in the tile before it,
	// where the NPC's picture still reaches.
	push_click((t.x - sx) * 8 - 4, (t.y - sy) * 8 - 4);
	r = call(&Usecode_internal::click_on_item, {});
	EXPECT_EQ(r.element(0).get_object(), one);
	push_key(SDLK_ESCAPE);
	r = call(&Usecode_internal::click_on_item, {});
	// Cancelling gives the plain number 0 in place of an array, so the type has to be looked at
	// before the elements.
	EXPECT_TRUE(r.is_int());
	EXPECT_EQ(r.to_int(), 0);
}

namespace {
// A gump that shows one object over its whole picture, or (without one) an
// actor.
class Showing_gump : public Gump {
public:
	Showing_gump(int px, int py, Game_object* shown, Actor* actor)
	    : Gump(nullptr, px, py, 10, shape_file_gumps), shown(shown), actor(actor) {}
	// Notes the point before testing it, so a miss can be told from a call that did not happen;
	// the notes start at -1.
	Game_object* find_object(int gx, int gy) override {
		asked_x = gx;
		asked_y = gy;
		return get_shape_rect().has_point(gx, gy) ? shown : nullptr;
	}
	// Leaves the asked point alone, so the noted one comes from find_object.
	Actor* find_actor(int gx, int gy) override { return get_shape_rect().has_point(gx, gy) ? actor : nullptr; }
	Game_object* shown;
	Actor* actor;
	int asked_x = -1;
	int asked_y = -1;
};
} // namespace

TEST_F(Conversation_intrinsics, ClickOnItemFindsTheObjectOfAnOpenGump) {
	start(BLACK_GATE);
	Game_window& gwin = g->window();
	Gump_handler& gumps = *gwin.get_gump_handler();
	Actor* one = gwin.npc_by_number(1);
	Actor* two = gwin.npc_by_number(2);
	auto owned = std::make_unique<Showing_gump>(60, 40, one, two);
	// Taken before the move, since the handler owns the gump afterwards. It is good until the
	// gumps are closed at the end.
	Showing_gump* gump = owned.get();
	gumps.add_gump(std::move(owned));
	gwin.paint_all();
	const Gump::Rect r = gump->get_shape_rect();
	// The click goes 9 pixels into the picture, which must be wider than that.
	ASSERT_GT(r.w, 10);
	const int sx = gwin.get_scrolltx();
	const int sy = gwin.get_scrollty();
	const int px = r.x + 9;
	const int py = r.y + 5;
	push_click(px, py);
	Uc_value res = call(&Usecode_internal::click_on_item, {});
	ASSERT_TRUE(res.is_array());
	EXPECT_EQ(res.element(0).get_object(), one) << "the gump's object, not what lies on the map beneath";
	// The position is that of the point clicked, px / 8 tiles from the view's edge, and not the
	// place where the object stands.
	EXPECT_EQ(res.element(1).to_int(), sx + px / 8) << "the tile of the point";
	EXPECT_EQ(res.element(2).to_int(), sy + py / 8);
	EXPECT_EQ(res.element(3).to_int(), 0);
	int gx = 0;
	int gy = 0;
	gumps.translate_point(gump, px, py, gx, gy);
	EXPECT_EQ(gump->asked_x, gx) << "asked at the point in the gump";
	EXPECT_EQ(gump->asked_y, gy);
	// Without an object the gump's actor answers.
	gump->shown = nullptr;
	push_click(px, py);
	res = call(&Usecode_internal::click_on_item, {});
	EXPECT_EQ(res.element(0).get_object(), two);
	gumps.close_all_gumps(true);
}

TEST_F(Conversation_intrinsics, DelayedScriptsWaitTheirTicks) {
	// Made before the game starts, so that the game's times come from this clock from the
	// beginning.
	Ticks::Manual_clock clock(50000);
	start(BLACK_GATE);
	Actor* one = g->window().npc_by_number(1);
	EXPECT_EQ(g->window().get_std_delay(), 200);
	call(&Usecode_internal::delayed_execute_usecode_array,
	     {Uc_value(one), Uc_value::make_array({Uc_value(0x27), Uc_value(1)}), Uc_value(3)});
	EXPECT_EQ(call(&Usecode_internal::in_usecode, {Uc_value(one)}).to_int(), 1);
	// Three ticks at the standard delay of 200 make 600 milliseconds.
	EXPECT_EQ(g->window().get_tqueue()->get_remaining(Usecode_script::find_for_object(one), clock.now()), 600);
	// A halted script stays listed until its timer call ends it.
	call(&Usecode_internal::halt_scheduled, {Uc_value(one)});
	// 1000 is past the 600 at which the script was due, so activating the queue makes its timer
	// call.
	clock.advance(1000);
	g->window().get_tqueue()->activate(clock.now());
	EXPECT_EQ(call(&Usecode_internal::in_usecode, {Uc_value(one)}).to_int(), 0);
	EXPECT_EQ(call(&Usecode_internal::in_usecode_path, {Uc_value(one)}).to_int(), 0);
}

} // namespace
