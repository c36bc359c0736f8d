// A book of three spreads paged by clicks through the wait for a click, and
// a note typed into the notebook, each spread against its picture.
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/book_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "gumps/paintable.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "support/golden_picture.h"
#include "support/text_gump_fixtures.h"
#include "world/game_clock.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace test_support;

namespace {
// The gump painted over the game at each turn of the wait.
class Gump_painter : public Paintable {
public:
	// Holds a reference and no copy, so the gump must outlive the painter; the test therefore
	// declares its book first.
	explicit Gump_painter(Gump& g) : gump(g) {}
	void paint() override { gump.paint(); }

private:
	Gump& gump;
};

// Queues a press and its release, in that order, at a point in window pixels. A failed ASSERT_TRUE
// leaves just this helper, not the test that called it.
void push_click(int wx, int wy) {
	for (const bool down : {true, false}) {
		SDL_Event e{};
		e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
		e.button.button = SDL_BUTTON_LEFT;
		e.button.down = down;
		e.button.clicks = 1;
		e.button.x = static_cast<float>(wx);
		e.button.y = static_cast<float>(wy);
		ASSERT_TRUE(SDL_PushEvent(&e)) << SDL_GetError();
	}
}

std::string golden(const std::string& name) {
	return std::string(Engine_data::source_root) + "/tests/gumps/golden/" + name + ".png";
}

class TextPagesGolden : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		// The notes are shared by the whole program, so they are cleared before and after each
		// test.
		Notebook_gump::clear_notes();
		world = std::make_unique<Text_gump_world>(BLACK_GATE, true);
		// A fixed time keeps whatever is drawn from the clock the same in each run.
		world->window().get_clock()->set_time(2, 9, 30, 0);
		Game_window& gwin = world->window();
		// A fixed pattern with parts from 0 to 63, so the pictures depend on no palette file:
		// colour 10 becomes 10, 70 % 64 = 6 and 130 % 64 = 2.
		for (int i = 0; i < 256; ++i) {
			gwin.get_pal()->set_colour(i, static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 7) % 64),
			                           static_cast<uint8_t>((i * 13) % 64));
		}
		gwin.get_pal()->apply(false);
		// Events left from the setup must not reach the wait before the test's own clicks.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		// The handler belongs to the window, so the gumps are closed while the world still exists.
		world->window().get_gump_handler()->close_all_gumps(true);
		world.reset();
		Notebook_gump::clear_notes();
		Notebook_gump::free_scratch();
	}
	std::unique_ptr<Text_gump_world> world;
};
} // namespace

TEST_F(TextPagesGolden, ABookOfThreeSpreadsIsPagedByClicks) {
	Book_gump book(text_font);
	// The first two texts end in a star, so no mark is added between the texts. That makes six
	// pages, two to a spread, hence three spreads.
	book.add_text("The first page of the book tells of the town.*The second page goes on.*");
	book.add_text("A third page.*And a fourth.*");
	book.add_text("The fifth page.*The last page ends here.");
	Gump_painter painter(book);
	book.paint();
	// The limit of 10 in the loop's condition makes a book that never ends fail the count below
	// instead of running on.
	int spreads = 0;
	do {
		++spreads;
		world->window().get_win()->show_all();
		expect_golden(composed_frame(*world->window().get_win()), golden("book_spread" + std::to_string(spreads)));
		// Queued before the wait starts, which would otherwise have no click to return. The window
		// shows a game pixel as two, so (300, 200) comes back as (150, 100).
		push_click(300, 200);
		int x = -1;
		int y = -1;
		ASSERT_TRUE(wait_for_click(x, y, 0, nullptr, false, &painter, false)) << "spread " << spreads;
		EXPECT_EQ(x, 150) << "the click in game pixels";
		EXPECT_EQ(y, 100);
	} while (book.show_next_page() && spreads < 10);
	EXPECT_EQ(spreads, 3);
}

TEST_F(TextPagesGolden, ATypedNoteShowsOnItsSpread) {
	Message_table::set_message(600, "Day");
	Message_table::set_message(601, "am");
	Message_table::set_message(602, "pm");
	Gump_handler& gumps = *world->window().get_gump_handler();
	gumps.add_gump(Notebook_gump::open_notebook());
	const char* typed = "Iolo says the ferry leaves at dawn from the south dock";
	for (const char* c = typed; *c != 0; ++c) {
		SDL_Event e{};
		e.type = SDL_EVENT_TEXT_INPUT;
		// The event keeps just a pointer to this array, which ends with the loop turn. It is
		// therefore handed to the handler directly and not pushed onto the queue.
		const char one[2] = {*c, 0};
		e.text.text = one;
		gumps.forward_event(e);
	}
	world->window().paint_all();
	world->window().get_win()->show_all();
	expect_golden(composed_frame(*world->window().get_win()), golden("notebook_typed"));
	// The message table is shared as well, so its entries must not reach the next test.
	Message_table::clear();
}
