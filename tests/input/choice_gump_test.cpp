// The choice list, the paged tables and the controller options on the
// synthetic game.
#include "app/run_program.h"
#include "app/targeting_settings.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "input/choice_gump.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/message_table.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// Runs the dialogs on a started synthetic game with real SDL events. SDL video is held for the
// whole suite; the game and the clock are made anew for each test.
class Choice_gump_test : public testing::Test {
protected:
	static void SetUpTestSuite() { ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError(); }
	static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
	void SetUp() override {
		game = std::make_unique<Synthetic_game>(BLACK_GATE, Synthetic_view::shown);
		game->start();
		set_engine_messages(401, 6407);
		// Starts the hand-driven clock at the present time, so the started game sees no jump.
		clock = std::make_unique<Ticks::Manual_clock>(Ticks::now_ms());
		quit_state = 0;
		// Events left over from the start of the game would otherwise be read by the first dialog
		// as input.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	void TearDown() override {
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		// Undoes the bindings a test has changed in the global controller state. It comes before
		// the game goes, while the game's configuration is still there to read.
		load_controller_settings();
		game.reset();
		clock.reset();
	}
	// Queues the keys before a dialog runs, because its loop does not return until it is closed.
	// The last key of a list must therefore close it, as Return or Escape does. Each event carries
	// the game window's id, as a real key press would.
	void push_keys(std::initializer_list<SDL_Keycode> keys) {
		for (const SDL_Keycode key : keys) {
			SDL_Event e{};
			e.type = SDL_EVENT_KEY_DOWN;
			e.key.windowID = SDL_GetWindowID(game->window().get_win()->get_window());
			e.key.key = key;
			e.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
			e.key.down = true;
			SDL_PushEvent(&e);
		}
	}
	// The background as the dialog gave it, before the frame grew it.
	static Gump::Rect given_background(const Modal_gump& gump) {
		Gump::Rect r = gump.get_background_rect();
		// The frame adds 2 on each side, so the position moves in by 2 and each size shrinks by 4.
		return {r.x + 2, r.y + 2, r.w - 4, r.h - 4};
	}

	std::unique_ptr<Synthetic_game> game;
	std::unique_ptr<Ticks::Manual_clock> clock;
};
} // namespace

// The twelfth row lies 12 below the eleventh (137 to 149), but the thirteenth lies 14 below the
// twelfth (149 to 163). The cases stand on both sides of that change.
TEST_F(Choice_gump_test, RowsFollowTheSettingsRuleAroundTheThirteenth) {
	struct Case {
		int count;
		int last_y;
		int height;
	};
	for (const Case& c : {Case{11, 137, 151}, Case{12, 149, 165}, Case{13, 163, 179}}) {
		const std::vector<std::string> choices(static_cast<size_t>(c.count), "x");
		Choice_gump gump("Who?", choices);
		ASSERT_EQ(gump.get_buttons().size(), static_cast<size_t>(c.count));
		const Choice_button& last = *gump.get_buttons().back();
		EXPECT_EQ(last.get_y(), c.last_y) << c.count;
		EXPECT_EQ(last.get_x(), 6);
		EXPECT_EQ(given_background(gump).h, c.height) << c.count;
		EXPECT_EQ(given_background(gump).w, 100) << "short texts keep the narrowest list";
	}
}

TEST_F(Choice_gump_test, ALongChoiceOrTitleWidensTheList) {
	// The engine's small font of this game measures nothing: one that does.
	register_ascii_font("SMALL_BLACK_FONT", game->world().folders().dir().str());
	const std::string long_text = "Give it to the second member of the party";
	const std::string short_text = "Iolo";
	struct Case {
		const char* what;
		std::string title;
		std::vector<std::string> choices;
		int extra; // over the long text's own width
	};
	const std::vector<Case> cases = {
	    {"a long choice", "Who?", {short_text, long_text}, 24},
	    {"a long title", long_text, {short_text}, 12},
	};
	for (const Case& c : cases) {
		Choice_gump gump(c.title, c.choices);
		ASSERT_TRUE(gump.get_font()) << c.what;
		// Measured with the gump's own font, so the expected width follows the glyphs and no fixed
		// number is needed.
		const int text = gump.get_font()->text_width(long_text.c_str());
		// Below 100 the narrowest width would apply, and the check after it would say nothing
		// about the text.
		ASSERT_GT(text + c.extra, 100) << "wider than the narrowest list";
		EXPECT_EQ(given_background(gump).w, text + c.extra) << c.what;
		for (const auto& button : gump.get_buttons()) {
			// A button starts at 6 and leaves 6 free on the right, hence 12 less than the
			// background.
			EXPECT_EQ(button->get_rect().w, text + c.extra - 12) << c.what;
		}
	}
}

// Nothing is selected at first, so S goes to entry 0 and W wraps to the last, 2. The fourth row
// goes 0, 1, 0 and then wraps to 2. Escape gives -1 even with an entry selected.
TEST_F(Choice_gump_test, KeysChooseAndEscapeLeavesWithoutAChoice) {
	struct Case {
		std::initializer_list<SDL_Keycode> keys;
		int result;
	};
	const Case cases[] = {
	    {{SDLK_S, SDLK_RETURN}, 0},
	    {{SDLK_S, SDLK_S, SDLK_RETURN}, 1},
	    {{SDLK_W, SDLK_RETURN}, 2},
	    {{SDLK_DOWN, SDLK_S, SDLK_W, SDLK_W, SDLK_RETURN}, 2},
	    {{SDLK_S, SDLK_ESCAPE}, -1},
	};
	for (const Case& c : cases) {
		push_keys(c.keys);
		EXPECT_EQ(run_choice_gump("Give to", {"Iolo", "Shamino", "Dupre"}), c.result);
		// Keeps keys that one dialog did not read from reaching the next.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	// No key is queued here, so an empty list has to return without waiting for input.
	EXPECT_EQ(run_choice_gump("Give to", {}), -1) << "nothing to choose";
}

// The configuration may hold a value that is no entry of the list: speeds 120 and 125 both show
// index 2, and 10 falls back to index 0.
TEST_F(Choice_gump_test, TheOptionsShowTheNearestEntries) {
	struct Case {
		int speed;
		int speed_index;
		int hide;
		int hide_index;
	};
	for (const Case& c : {Case{120, 2, 4000, 0}, Case{125, 2, 7500, 1}, Case{10, 0, 100000, 3}, Case{180, 4, 5000, 1}}) {
		game->configuration().set_int("config/gameplay/controller/pointer_speed", c.speed, false);
		game->configuration().set_int("config/gameplay/controller/pointer_hide_ms", c.hide, false);
		// Built after the two settings are written, because it picks its entries from them.
		Controller_options_gump gump;
		EXPECT_EQ(gump.get_speed_choice(), c.speed_index) << c.speed;
		EXPECT_EQ(gump.get_hide_choice(), c.hide_index) << c.hide;
		EXPECT_EQ(gump.get_widget(2)->get_value(), c.speed_index);
	}
}

TEST_F(Choice_gump_test, OkWritesTheOptionsAndCancelLeavesThem) {
	Config_store& cfg = game->configuration();
	cfg.set_int("config/gameplay/controller/pointer_speed", 100, false);
	cfg.set_string("config/gameplay/controller/enabled", "yes", true);
	// Cancel after a change of speed: nothing is written.
	push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RIGHT, SDLK_ESCAPE});
	open_controller_options();
	int speed = 0;
	cfg.get_int("config/gameplay/controller/pointer_speed", speed, 0);
	EXPECT_EQ(speed, 100);

	// OK after the same change writes the speed and the file.
	{
		Controller_options_gump gump;
		// The argument is an index into the list of speeds, and entry 3 is the 150 expected below.
		gump.set_speed(3);
		gump.set_enabled(0);
		// Makes the controller the active one, so that the return of the mouse pointer after
		// closing can be seen.
		set_controller_active(true);
		gump.close();
		EXPECT_TRUE(gump.is_done());
	}
	cfg.get_int("config/gameplay/controller/pointer_speed", speed, 0);
	EXPECT_EQ(speed, 150);
	// A second store that reads the file from disk, so the values below cannot come from the
	// running game's memory.
	Config_store reread;
	reread.read_config_file(game->config_path());
	int stored = 0;
	reread.get_int("config/gameplay/controller/pointer_speed", stored, 0);
	EXPECT_EQ(stored, 150) << "the file holds it";
	std::string enabled;
	reread.get_string("config/gameplay/controller/enabled", enabled, "");
	EXPECT_EQ(enabled, "no");
	EXPECT_FALSE(controller_state().enabled) << "reloaded";
	EXPECT_FALSE(controller_drives_pointer) << "the mouse pointer is back";
}

// With the swap on, the actions of the first two buttons trade places, and a hold binding moves
// with its button. The rows still follow the order of the labels, so a stays in front.
TEST_F(Choice_gump_test, TheOverviewListsBoundButtonsWithTheSwap) {
	for (const bool swapped : {false, true}) {
		game->configuration().set_string("config/gameplay/controller/swap_south_east", swapped ? "yes" : "no",
		                                 false);
		load_controller_settings();
		// Only these bindings; key actions by name: their display is their name.
		Controller_state& pad = controller_state();
		// Loading fills in bindings of its own, so they are emptied after the load and not before
		// it.
		pad.bindings = {};
		pad.hold_bindings = {};
		pad.bindings[0] = {19, "JUMP"};
		pad.hold_bindings[0] = {19, "SPIN"};
		pad.bindings[1] = {19, "WAVE"};
		const std::vector<Table_page> pages = build_controller_overview_pages();
		ASSERT_EQ(pages.size(), 2u) << "the bound rows, then the fixed page";
		const Table_page& rows = pages[0];
		// The first two rows are copied into the expected page below, so they must exist before
		// they are read.
		ASSERT_GE(rows.size(), 2u);
		const std::string a = gamepad_button_label(0);
		const std::string b = gamepad_button_label(1);
		const Table_page want = swapped ? Table_page{rows[0], rows[1], {a, "WAVE"}, {b, "JUMP"}, {b + " held", "SPIN"}}
		                                : Table_page{rows[0], rows[1], {a, "JUMP"}, {a + " held", "SPIN"}, {b, "WAVE"}};
		EXPECT_EQ(rows, want) << swapped;
		ASSERT_EQ(pages[1].size(), 10u);
		// The fixed page depends on the swap as well: confirm moves to the other button.
		EXPECT_EQ(pages[1][2].first, swapped ? b : a) << "confirm";
	}
	// No binding: only the heading rows and the fixed page.
	load_controller_settings();
	controller_state().bindings = {};
	controller_state().hold_bindings = {};
	const std::vector<Table_page> bare = build_controller_overview_pages();
	ASSERT_EQ(bare.size(), 2u);
	EXPECT_EQ(bare[0].size(), 2u);
}

// Of three pages, numbered from 0, going back from the first gives 2 and going on from there gives
// 0. The header counts from 1, so page 2 reads "page 3 of 3".
TEST_F(Choice_gump_test, PagesWrapRoundBothWays) {
	Controller_buttons_gump gump("T", {{{"a", "1"}}, {{"b", "2"}}, {{"c", "3"}}});
	gump.previous_page();
	EXPECT_EQ(gump.get_page(), 2);
	gump.next_page();
	EXPECT_EQ(gump.get_page(), 0);
	gump.key_down(SDLK_PAGEDOWN, 0);
	gump.key_down(SDLK_RIGHT, 0);
	EXPECT_EQ(gump.get_page(), 2);
	EXPECT_EQ(gump.header(), "T - page 3 of 3");
	gump.key_down(SDLK_RETURN, 0);
	EXPECT_TRUE(gump.is_done());
	Controller_buttons_gump empty("E", {});
	EXPECT_EQ(empty.get_pages().size(), 1u) << "an empty list still has its page";
}

TEST_F(Choice_gump_test, TheControlsHelpHasThreeFixedPages) {
	const std::vector<Table_page> pages = controls_help_pages();
	ASSERT_EQ(pages.size(), 3u);
	const size_t sizes[] = {11, 10, 7};
	for (size_t p = 0; p < 3; ++p) {
		EXPECT_EQ(pages[p].size(), sizes[p]);
		// A heading has text in its left column and nothing in its right one.
		EXPECT_FALSE(pages[p][0].first.empty()) << "a heading";
		EXPECT_TRUE(pages[p][0].second.empty()) << "a heading";
	}
	EXPECT_TRUE(pages[0][6].first.empty()) << "row 7 continues row 6";
	EXPECT_EQ(pages[0][7].first, "U");
	EXPECT_EQ(pages[1][1].first, "W A S D");
	EXPECT_EQ(pages[2][6].first, "X");
	// The same whatever the controller and the bindings.
	controller_state().bindings[0] = {19, "JUMP"};
	EXPECT_EQ(controls_help_pages(), pages);
	load_controller_settings();
}
