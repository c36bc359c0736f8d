// The title menu of the synthetic games driven by recorded keys, the end
// text's line of the time played, the credits' flag file and character
// creation's event table and skins.
#include "app/pointer_cursor.h"
#include "audio/audio.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/new_avatar.h"
#include "gamemgr/new_game_screen.h"
#include "gamemgr/scene_wait.h"
#include "gamemgr/user_break.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font_registry.h"
#include "shapes/message_table.h"
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/vga_file.h"
#include "support/archive_fixtures.h"
#include "support/font_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/input_replay.h"
#include "support/scene_fixtures.h"
#include "support/shape_data_fixtures.h"
#include "support/synthetic_game.h"
#include "world/game_clock.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// The cases fix the arithmetic: counting starts at hour 6, a day is 24 hours and a month 28 days
// (672 hours). So 703 leaves 697 hours, which is 1 month, then 25 hours, which is 1 day and 1
// hour.
TEST(Play_time_text, follows_months_days_and_hours) {
	// p[0] ... p[11]; the words make every part visible.
	const std::string parts = " and |after |exactly |x3|x4| month| months| day| days| hour| hours|too soon";
	// The choice of lead word shows in the table: "after" goes with bare hours, "exactly" with a
	// single whole unit such as 30 - 6 = 24 hours, and neither once two units are joined by "and".
	struct Case {
		int hours;
		std::string expected;
	};
	for (const Case& c : std::vector<Case>{
	         {5, "too soon"},
	         {6, "after 0 hours."},
	         {7, "after 1 hour."},
	         {30, "exactly 1 day."},
	         {31, "1 day and 1 hour."},
	         {6 + 3 * 24 + 5, "3 days and 5 hours."},
	         {6 + 672, "exactly 1 month."},
	         {703, "1 month, 1 day and 1 hour."},
	         {6 + 2 * 672 + 48, "2 months and 2 days."},
	         {6 + 672 + 4, "1 month and 4 hours."},
	     }) {
		EXPECT_EQ(play_time_text(parts, c.hours), c.expected) << c.hours;
	}
	// Fewer than twelve parts: the missing words are empty.
	EXPECT_EQ(play_time_text(" and |after ", 7), "after 1.");
	EXPECT_EQ(play_time_text("", 3), "");
	// The last two arguments are positions in the word list for the singular and the plural. A
	// count of 1 takes position 0, a count of 2 position 1.
	EXPECT_EQ(plural_count_text(1, {"a", "b"}, 0, 1), "1a");
	EXPECT_EQ(plural_count_text(2, {"a", "b"}, 0, 1), "2b");
	// Position 5 lies outside a list of one word, so the number stands alone instead of the list
	// being read past its end.
	EXPECT_EQ(plural_count_text(0, {"a"}, 0, 5), "0");
}

TEST(Title_menu_ids, follow_the_mod_options_and_flag_files) {
	// With default options the two flags decide whether ids 4 and 5 are listed. The key sequences
	// in the menu tests below count entries in this order, so a changed order breaks them too.
	Title_menu_options defaults;
	EXPECT_EQ(title_menu_ids(defaults, false, false), (std::vector<int>{0, 1, 2, 8, 3, 6}));
	EXPECT_EQ(title_menu_ids(defaults, true, true), (std::vector<int>{0, 1, 2, 8, 3, 4, 5, 6}));
	Title_menu_options mod;
	mod.skip_splash = true;
	mod.menu_credits = false;
	mod.menu_quotes = false;
	// Both flags are true here, yet ids 0, 3 and 4 are gone: a mod's settings can withhold an
	// entry whose flag is set. Id 5 depends on none of the three settings and stays.
	const std::vector<int> ids = title_menu_ids(mod, true, true);
	EXPECT_EQ(ids, (std::vector<int>{1, 2, 8, 5, 6}));
	// The first selection, position 2, is then the co-op entry.
	EXPECT_EQ(ids[2], 8);
}

// Character creation's events without a screen.
class Avatar_creation_events : public testing::Test {
protected:
	// Declared before the state, which is built with its address; swapping the two members would
	// hand over a pointer to an object not yet constructed.
	Skin_data skin{};
	Avatar_creation state{&skin, true};
};

// Return means "next field" on the name and the skin, and ends the screen on the last two. The
// test therefore needs three presses to finish, with the keypad's Enter counting like the main
// key.
TEST_F(Avatar_creation_events, return_walks_the_fields_and_accepts) {
	state.key_down(SDLK_RETURN);
	EXPECT_EQ(state.selection, Avatar_creation::skin_field);
	state.key_down(SDLK_KP_ENTER);
	EXPECT_EQ(state.selection, Avatar_creation::accept_field);
	EXPECT_TRUE(state.running);
	state.key_down(SDLK_RETURN);
	EXPECT_FALSE(state.running);
	EXPECT_TRUE(state.result);
	EXPECT_EQ(state.name, "") << "an empty name is accepted";
}

// The four fields form a ring numbered 0 to 3: Up from the name (0) lands on cancel (3), Down from
// there returns to 0, and three Tabs reach 3 again.
TEST_F(Avatar_creation_events, tab_up_and_down_wrap) {
	state.key_down(SDLK_UP);
	EXPECT_EQ(state.selection, 3);
	state.key_down(SDLK_DOWN);
	EXPECT_EQ(state.selection, 0);
	for (int i = 0; i < 3; ++i) {
		state.key_down(SDLK_TAB);
	}
	EXPECT_EQ(state.selection, 3);
	state.key_down(SDLK_RETURN);
	EXPECT_FALSE(state.running);
	EXPECT_FALSE(state.result) << "Return on cancel cancels";
	// The repaint flag describes the latest event, so a key without meaning must leave it false
	// even though the earlier keys moved the selection.
	state.key_down(SDLK_F1);
	EXPECT_FALSE(state.repaint) << "other keys ask for no repaint";
}

TEST_F(Avatar_creation_events, typing_backspace_and_the_length_limit) {
	// With text input on, a Space press arrives twice, as a key and as text. The key handler then
	// has to leave the character to the text event, or the name would get two spaces.
	state.text_input_on = true;
	for (const char* t : {"A", "v", "\x7f", "\x01", "\xc3\xa9", "a"}) {
		state.text_input(t);
	}
	EXPECT_EQ(state.name, "Ava") << "DEL, control and non-ASCII bytes are not names";
	EXPECT_EQ(state.shown_name(), "Ava_");
	state.key_down(SDLK_SPACE);
	state.text_input(" ");
	EXPECT_EQ(state.name, "Ava ") << "one Space with text input on gives one space";
	state.key_down(SDLK_BACKSPACE);
	EXPECT_EQ(state.name, "Ava");
	// The name already holds three characters, so 13 of the 20 are taken and the other seven
	// dropped at the limit of 16.
	for (int i = 0; i < 20; ++i) {
		state.text_input("x");
	}
	EXPECT_EQ(state.name.size(), 16U);
	// The underscore marks the name as the selected field and is added for display alone; it does
	// not count towards the 16 characters.
	EXPECT_EQ(state.shown_name(), state.name + "_");
	state.key_down(SDLK_DOWN);
	EXPECT_EQ(state.shown_name(), state.name);
	const std::string kept = state.name;
	state.text_input("y");
	EXPECT_FALSE(state.repaint) << "typing off the name does nothing";
	// Off the name field Backspace still asks for a repaint, but the stored name must stay as it
	// was.
	state.key_down(SDLK_BACKSPACE);
	EXPECT_TRUE(state.repaint);
	EXPECT_EQ(state.name, kept);
}

// Text input is off in a fresh state, so no text event would follow the key and the Space key
// itself has to add the character.
TEST_F(Avatar_creation_events, space_without_text_input_appends_and_escape_cancels) {
	state.key_down(SDLK_SPACE);
	EXPECT_EQ(state.name, " ");
	state.text_input("B");
	state.key_down(SDLK_ESCAPE);
	EXPECT_FALSE(state.running);
	EXPECT_FALSE(state.result);
}

TEST_F(Avatar_creation_events, buttons_act_on_a_release_over_the_selected_field) {
	// Fields: name (10, 120), skin (10, 135), accept (10, 180), cancel (cx + 10, 180).
	EXPECT_EQ(Avatar_creation::field_at(10, 120, 0, 0, 160), 0);
	// The edges are inclusive: a field covers 130 columns and 16 rows, so the skin field at (10,
	// 135) ends at (139, 150). Column 140 and, for cancel, row 196 already give -1.
	EXPECT_EQ(Avatar_creation::field_at(139, 135 + 15, 0, 0, 160), 1);
	EXPECT_EQ(Avatar_creation::field_at(140, 135, 0, 0, 160), -1);
	EXPECT_EQ(Avatar_creation::field_at(170, 195, 0, 0, 160), 3);
	EXPECT_EQ(Avatar_creation::field_at(170, 196, 0, 0, 160), -1);
	// A press selects the field under the pointer; the action waits for a release over that same
	// field, which lets the player change their mind by moving off the button.
	state.button(true, Avatar_creation::accept_field);
	EXPECT_EQ(state.selection, Avatar_creation::accept_field);
	state.button(false, Avatar_creation::cancel_field);
	EXPECT_TRUE(state.running) << "a release on another button does nothing";
	// A press outside the fields passes -1, and this must not overwrite the selection. The release
	// below is compared with the selection, so accept still works although the last press hit
	// nothing.
	state.button(true, -1);
	state.button(false, -1);
	EXPECT_EQ(state.selection, Avatar_creation::accept_field);
	state.button(false, Avatar_creation::accept_field);
	EXPECT_FALSE(state.running);
	EXPECT_TRUE(state.result);
}

// Skins 0-2 of both sexes; skin 1's male body is imported from Serpent Isle.
class Avatar_creation_skins : public testing::Test {
protected:
	void SetUp() override {
		// The skin tables are shared by the whole process. Clearing them first makes the lookups
		// read the two files written below instead of tables left by an earlier test.
		Misc_shape_tables::reset();
		folders.write_static("shape_files.txt",
		                     Data_file_writer().section("multiracial_imports").line("500/%imp").text());
		// The first two columns are the skin number and the sex, 0 for male and 1 for female. The
		// row for skin 1 male names its body through %imp, which ties it to the import list above.
		folders.write_static("avatar_data.txt", Data_file_writer()
		                                            .section("baseracesex")
		                                            .line("0/0")
		                                            .section("multiracial_table")
		                                            .line("0/0/721/1156/0/0/0/0")
		                                            .line("0/1/989/1157/0/0/0/0")
		                                            .line("1/0/%imp/1158/0/0/0/0")
		                                            .line("1/1/990/1159/0/0/0/0")
		                                            .line("2/0/991/1160/0/0/0/0")
		                                            .line("2/1/992/1161/0/0/0/0")
		                                            .text());
	}
	// Cleared again so that later tests don't find these made-up skins.
	void TearDown() override { Misc_shape_tables::reset(); }
	static std::string name_of(const Skin_data* s) {
		return s == nullptr ? "none" : std::to_string(s->skin) + (s->is_female ? "f" : "m");
	}
	// Starts at skin 0 male, moves to the skin field, because the arrow keys step the skin there,
	// and notes the body reached after each key.
	std::vector<std::string> steps(bool si_shapes, bool backwards, int count) {
		Avatar_creation state(Misc_shape_tables::get_skin_info(0, false, si_shapes), si_shapes);
		state.selection = Avatar_creation::skin_field;
		std::vector<std::string> seen;
		for (int i = 0; i < count; ++i) {
			state.key_down(backwards ? SDLK_LEFT : SDLK_RIGHT);
			seen.push_back(name_of(state.skin));
		}
		return seen;
	}
	Game_folders folders{DEV_GAME};
};

// Both sexes of a skin come before the next skin, and the ring closes after six steps, from 2f
// back to 0m. Backwards from 0m the first step is therefore 2f.
TEST_F(Avatar_creation_skins, alternate_the_sex_and_skip_bodies_not_installed) {
	EXPECT_EQ(steps(true, false, 6), (std::vector<std::string>{"0f", "1m", "1f", "2m", "2f", "0m"}));
	EXPECT_EQ(steps(true, true, 2), (std::vector<std::string>{"2f", "2m"}));
	// Without the Serpent Isle shapes the imported body can't be drawn, so the stepping must pass
	// over it. It would be the second body reached, well within five steps.
	const std::vector<std::string> without = steps(false, false, 5);
	EXPECT_EQ(std::count(without.begin(), without.end(), "1m"), 0) << testing::PrintToString(without);
}

// The title menu and its screens over a started development game.
class Title_menu_run : public testing::Test {
protected:
	void SetUp() override {
		// SDL's event queue outlives a test; a key left over from the previous one would be taken
		// as an answer by the first screen here.
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
		reset_wait_with_input();
		game.emplace(game_kind(), Synthetic_view::shown);
		ASSERT_NO_THROW(game->start());
		// Set up after the game has started and taken down before the game ends, so the manual
		// time spans just the screens under test.
		clock.emplace(200000);
		game->window().get_pal()->set_fades_enabled(false);
		const std::string fonts = game->world().folders().dir().str() + "/fonts";
		std::filesystem::create_directories(fonts);
		// The credits' flag file and the end game's flag file are written here, and creating a
		// file doesn't create its folder.
		std::filesystem::create_directories(Path_aliases::expand_path("<SAVEGAME>"));
		for (const char* name : {"CREDITS_FONT", "HOT_FONT", "MENU_FONT", "ORVAN_END_FONT", "ORVAN_AT_FONT"}) {
			register_ascii_font(name, fonts);
		}
	}
	void TearDown() override {
		clock.reset();
		game.reset();
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	// The menu's answer: 1 true, 0 false, the exit code + 100 of a quit.
	int run_menu(const std::string& steps) {
		// Should the steps miss, these end the screens rather than leave
		// them waiting.
		Replay_feed feed(parse_replay(steps + "900000 key down Escape\n900100 key down Q lalt\n900200 quit\n"), "");
		// Google Test allows one stdout capture at a time. Each way out of this method must
		// therefore end the capture, including the rethrow, or the next capture aborts the test
		// program. For the same reason callers must not hold a stdout capture around this call.
		testing::internal::CaptureStdout();
		int answer = -1;
		try {
			answer = game->front_end().run_title_menu(false, false) ? 1 : 0;
		} catch (const quit_exception& e) {
			// The offset keeps a quit apart from the menu's own answers: exit code 0 becomes 100,
			// not the 0 that means back.
			answer = 100 + e.get_exit_code();
		} catch (...) {
			testing::internal::GetCapturedStdout();
			throw;
		}
		testing::internal::GetCapturedStdout();
		return answer;
	}
	std::string savegame(const std::string& name) { return Path_aliases::expand_path("<SAVEGAME>/" + name); }
	// SetUp asks this to decide which game to build. The call works in derived fixtures because
	// Google Test runs SetUp after the object is fully constructed.
	virtual int game_kind() const { return DEV_GAME; }

	// Optional because the game is built in SetUp and ended in TearDown at a chosen moment, not
	// with the fixture's own lifetime.
	std::optional<Synthetic_game> game;
	std::optional<Ticks::Manual_clock> clock;
};

// Without flag files the menu has six entries, so three steps down from position 2 pass 3 and 4
// and stop at 5, which is back.
TEST_F(Title_menu_run, alt_q_quits_and_back_leaves_the_menu) {
	testing::internal::CaptureStderr();
	EXPECT_EQ(run_menu("100 key down Q lalt\n"), 100);
	// The menu's pointer shapes are whole.
	EXPECT_EQ(testing::internal::GetCapturedStderr().find("Damaged shape frame"), std::string::npos);
	// From continue (position 2) down to back, the last entry.
	EXPECT_EQ(run_menu("100 key down Down\n200 key down Down\n300 key down Down\n400 key down Return\n"), 0);
}

// The entry must return to the menu with its selection unchanged at position 0; the single Up
// afterwards reaches back only from there.
TEST_F(Title_menu_run, the_intro_of_a_development_game_without_scenes_does_nothing) {
	// Up twice to the introduction, then Up once more wraps to back.
	EXPECT_EQ(run_menu("100 key down Up\n200 key down Up\n300 key down Return\n"
	                   "400 key down Up\n500 key down Return\n"),
	          0);
}

TEST_F(Title_menu_run, credits_seen_to_the_end_offer_the_quotes) {
	// Removed first, so that the file found below must come from this run of the credits.
	std::filesystem::remove(savegame("quotes.flg"));
	testing::internal::CaptureStdout();
	game->front_end().show_credits();
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(std::filesystem::exists(savegame("quotes.flg")));
	EXPECT_EQ(std::filesystem::file_size(savegame("quotes.flg")), 0U);
	// The quotes entry now sits between credits and back: four steps down
	// from continue reach back only with it (without it they wrap to the
	// introduction).
	EXPECT_EQ(run_menu("100 key down Down\n200 key down Down\n300 key down Down\n400 key down Down\n"
	                   "500 key down Return\n"),
	          0);
}

TEST_F(Title_menu_run, stopped_credits_leave_no_flag_and_an_unwritable_flag_is_reported) {
	std::filesystem::remove(savegame("quotes.flg"));
	{
		// The feed lives in its own block. Once it is gone, the second run of the credits below
		// gets no Escape and plays to the end, which is where the flag is written.
		Replay_feed feed(parse_replay("50 key down Escape\n"), "");
		game->front_end().show_credits();
	}
	EXPECT_FALSE(std::filesystem::exists(savegame("quotes.flg")));
	// The alias is shared by the whole process, so it is kept and put back after pointing it at a
	// folder that doesn't exist, where the flag file can't be created.
	const std::string saved = Path_aliases::expand_path("<SAVEGAME>");
	Path_aliases::set_alias("<SAVEGAME>", game->world().folders().dir().str() + "/no/such/folder");
	testing::internal::CaptureStderr();
	EXPECT_NO_THROW(game->front_end().show_credits());
	const std::string err = testing::internal::GetCapturedStderr();
	Path_aliases::set_alias("<SAVEGAME>", saved);
	EXPECT_NE(err.find("credits"), std::string::npos) << err;
}

TEST_F(Title_menu_run, a_scene_that_fails_is_reported_and_the_menu_goes_on) {
	for (const char* name : {"intro", "endgame"}) {
		// Entry 0 holds plain text where the scene's ":flic/0" expects an animation, so the scene
		// is found and opened but fails while being played.
		test_support::Scene_writer damaged;
		damaged.text("not a flic");
		damaged.section("scene", {":flic/0"});
		damaged.write(name, "<PATCH>");
	}
	std::filesystem::remove(savegame("quotes.flg"));
	// This flag makes the end game entry appear, while removing the quotes flag keeps the quotes
	// out. Three steps down from position 2 then reach it at position 5, with back at 6.
	std::ofstream(savegame("endgame.flg")).put('\n');
	// A scene reads its animations only with the audio up.
	testing::internal::CaptureStdout();
	Audio::start_up();
	testing::internal::GetCapturedStdout();
	// Shuts the audio down however the test body ends, and before TearDown destroys the game,
	// since a local object goes first.
	struct Audio_down {
		~Audio_down() {
			testing::internal::CaptureStdout();
			Audio::destroy();
			testing::internal::GetCapturedStdout();
		}
	} audio_down;
	struct Case {
		const char* scene;
		const char* steps; // to the entry, Return, then to back and Return
	};
	for (const Case c : {Case{"intro", "100 key down Up\n200 key down Up\n300 key down Return\n"
	                                   "400 key down Up\n500 key down Return\n"},
	                     Case{"endgame", "100 key down Down\n200 key down Down\n300 key down Down\n"
	                                     "400 key down Return\n500 key down Down\n600 key down Return\n"}}) {
		SCOPED_TRACE(c.scene);
		// Stderr can be captured around run_menu because the capture inside it takes stdout.
		testing::internal::CaptureStderr();
		int answer = -1;
		EXPECT_NO_THROW(answer = run_menu(c.steps));
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(answer, 0);
		EXPECT_NE(err.find(std::string("The scene '") + c.scene + "' could not be played: "), std::string::npos)
		    << err;
	}
}

TEST_F(Title_menu_run, a_failed_continue_shows_the_notice_and_selects_new_game) {
	// Takes away the files that continue would load, which forces the failure.
	std::filesystem::remove_all(Path_aliases::expand_path("<GAMEDAT>"));
	// Continue fails; Return answers the notice; from new game (position 1)
	// Up twice wraps to back.
	testing::internal::CaptureStderr();
	EXPECT_EQ(run_menu("100 key down Return\n200 key down Return\n300 key down Up\n400 key down Up\n"
	                   "500 key down Return\n"),
	          0);
	testing::internal::GetCapturedStderr();
}

TEST_F(Title_menu_run, new_game_makes_the_avatar_of_the_choices) {
	// Starting without the folder proves that the identity file checked at the end was written by
	// the new game.
	std::filesystem::remove_all(Path_aliases::expand_path("<GAMEDAT>"));
	// Up to new game; type the name; Return to the skin; Right; Return to
	// accept; Return.
	const int answer =
	    run_menu("100 key down Up\n200 key down Return\n300 text A\n310 text v\n320 text a\n400 key down Return\n"
	             "500 key down Right\n600 key down Return\n700 key down Return\n");
	EXPECT_EQ(answer, 1);
	ASSERT_NE(get_new_avatar_name(), nullptr);
	EXPECT_STREQ(get_new_avatar_name(), "Ava");
	EXPECT_EQ(get_new_avatar_skin(), 0);
	// The step changes the sex before the skin number: from skin 0 male, one Right gives skin 0
	// female.
	EXPECT_EQ(get_new_avatar_sex(), 1) << "one step from the base skin gives its other sex";
	EXPECT_TRUE(std::filesystem::exists(Path_aliases::expand_path("<GAMEDAT>/identity")));
}

TEST_F(Title_menu_run, the_end_text_waits_or_is_skipped_by_an_early_key) {
	for (unsigned m = 383; m <= 391; ++m) {
		Message_table::set_message(m, m == 385 ? " and |after |exactly |||| month| months| day| days| hour| hours|soon"
		                                       : "LINE @ " + std::to_string(m));
	}
	game->window().get_clock()->set_time(1, 6, 0, 0);
	Image_buffer8& buffer = *game->window().get_win()->get_ibuf();
	// Value 9 marks the buffer, so a pixel still holding 9 after the skipped call shows that the
	// text had not begun to draw.
	buffer.fill8(9);
	SDL_Event key{};
	key.type = SDL_EVENT_KEY_DOWN;
	key.key.key = SDLK_RETURN;
	// Queued before the call, the key is already waiting when the text first looks for input. It
	// is used up by the first call, so the second one runs through to its end.
	ASSERT_TRUE(SDL_PushEvent(&key));
	EXPECT_THROW(game->front_end().show_end_game_text(game->window().get_pal()), UserSkipException);
	EXPECT_EQ(buffer.get_pixels()[0], 9) << "nothing was drawn before the key";
	EXPECT_NO_THROW(game->front_end().show_end_game_text(game->window().get_pal()));
	int ink = 0;
	for (int i = 0; i < buffer.get_line_width() * buffer.get_height(); ++i) {
		ink += buffer.get_pixels()[i] != 0 ? 1 : 0;
	}
	EXPECT_GT(ink, 0);
}

// Black Gate's character creation over its own palettes.
class Black_gate_creation : public Title_menu_run {
protected:
	// The base SetUp builds Black Gate from this instead of the development game.
	int game_kind() const override { return BLACK_GATE; }
	// The hook and the pointer mode are globals and would act on the next test's screens. They are
	// cleared before the base class takes the game down, so the hook can't run against it.
	void TearDown() override {
		pointer_controller_mode = 0;
		controller_tick_hook = nullptr;
		Title_menu_run::TearDown();
	}
};

// What the creation loop shows, looked at from the controller's hook at the
// start of its first two passes (before and after its first repaint).
struct Creation_look {
	int passes = 0;
	// The starting values are the failing ones: should the hook not run, true and -1 make the
	// checks fail instead of passing by chance.
	bool pointer_before_repaint = true;
	int title_pixel = -1;
};
// A global because the hook's lambda captures nothing and has no other way to hand its findings to
// the test.
Creation_look creation_look;

TEST_F(Black_gate_creation, draws_the_menu_through_the_colour_table_and_opens_without_a_keyboard_pointer) {
	// The game flex's palette 2 becomes the screen palette: intro palette 6
	// in reverse order, so that the colour table moves every colour.
	IOrvanDataSource intro(File_spec("<STATIC>/intropal.dat"), File_spec("<PATCH>/intropal.dat"), 6);
	ASSERT_TRUE(intro.good());
	std::vector<uint8_t> intro_rgb(768);
	intro.read_bytes(intro_rgb.data(), intro_rgb.size());
	Bytes screen(768);
	// A palette is 256 colours of three bytes, 768 in all. Screen colour 0 takes intro colour 255,
	// so bytes 765 to 767 move to 0 to 2.
	for (int c = 0; c < 256; ++c) {
		std::copy_n(intro_rgb.begin() + 3 * (255 - c), 3, screen.begin() + 3 * c);
	}
	const std::string flex = game->world().folders().dir().str() + "/game_palettes.flx";
	{
		// Two empty entries come first so that the palette gets index 2. The stream is a temporary
		// and closes at the end of its statement, so the file is complete before it is registered
		// as a resource.
		const Bytes bytes = flex_file({Bytes(), Bytes(), screen});
		std::ofstream(flex, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
		                                            static_cast<std::streamsize>(bytes.size()));
	}
	game->front_end().add_resource("files/gameflx", flex, 0);
	// The lowest screen index of each intro colour: the table's answer.
	auto mapped = [&](int c) {
		// The search can't be replaced by 255 - c: where the palette repeats a colour, several
		// indices match and the lowest one counts.
		for (int i = 0; i < 256; ++i) {
			if (std::equal(screen.begin() + 3 * i, screen.begin() + 3 * i + 3, intro_rgb.begin() + 3 * c)) {
				return i;
			}
		}
		return -1;
	};
	// If the colour mapped to itself, the pixel check below would pass even without a colour
	// table.
	ASSERT_NE(mapped(synthetic_title::background_colour), synthetic_title::background_colour);

	// A pointer the controller drives: its target shape shows in that mode,
	// so only the screen's own rule keeps it hidden when the screen opens.
	Pointer_cursor pointer(&game->window());
	pointer.set_shape(Pointer_cursor::target_shape);
	pointer_controller_mode = 1;
	creation_look = Creation_look{};
	controller_tick_hook = [] {
		Creation_look& look = creation_look;
		// The first pass looks at the pointer before anything is painted. The second reads the top
		// left pixel of the painted screen and then queues Escape, without which the creation loop
		// would go on waiting.
		if (++look.passes == 1) {
			const Pointer_cursor* p = Pointer_cursor::current();
			look.pointer_before_repaint = p != nullptr && p->is_visible();
		} else if (look.passes == 2) {
			if (const Image_buffer8* buffer = current_paint_buffer()) {
				look.title_pixel = buffer->get_pixels()[0];
			}
			SDL_Event key{};
			key.type = SDL_EVENT_KEY_DOWN;
			key.key.key = SDLK_ESCAPE;
			SDL_PushEvent(&key);
		}
	};
	Vga_file* shapes = game->front_end().get_menu_shapes();
	ASSERT_NE(shapes, nullptr);
	testing::internal::CaptureStdout();
	const bool made = game->front_end().new_game(*shapes);
	testing::internal::GetCapturedStdout();
	EXPECT_FALSE(made) << "Escape cancels";
	EXPECT_GE(creation_look.passes, 2);
	EXPECT_FALSE(creation_look.pointer_before_repaint);
	EXPECT_EQ(creation_look.title_pixel, mapped(synthetic_title::background_colour));
	// Cancelled, the screen palette is intro palette 6 again.
	const uint8_t* shown = game->window().get_pal()->get_colours();
	// The game's palette was the reverse of this one, so the comparison fails if cancelling leaves
	// the creation screen's palette in place.
	EXPECT_TRUE(std::equal(intro_rgb.begin(), intro_rgb.end(), shown));
}

} // namespace
