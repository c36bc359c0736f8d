// The game menu and the settings dialogs for play, input, targeting and
// lighting, on the Black Gate replay game in a headless window: each dialog
// is built as its opener builds it, its widgets are clicked and its keys
// pressed as the modal loop hands them on, and what OK, Cancel and the
// check mark leave in orvan.cfg and in the live game is read back. A file
// that cannot be written keeps the dialog open with a message over it.
#include "app/main_loop.h"
#include "app/program_init.h"
#include "app/program_entry.h"
#include "app/run_program.h"
#include "app/targeting_settings.h"
#include "conf/config_store.h"
#include "friend/combat_options_gump.h"
#include "friend/combat_orders.h"
#include "friend/friend_play.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "gumps/gameengineoptions_gump.h"
#include "gumps/gamemenu_gump.h"
#include "gumps/gump_handler.h"
#include "gumps/inputoptions_gump.h"
#include "gumps/settings_frame.h"
#include "gumps/targetingoptions_gump.h"
#include "gumps/text_button.h"
#include "imagewin/image_window8.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "support/key_events.h"
#include "support/input_replay.h"
#include "support/replay_dialog_test.h"
#include "support/save_counter.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// Reads in binary mode, so that a comparison sees the bytes as they lie on the disk, line ends
// included. A file that cannot be opened gives an empty string and no error.
std::string settings_dialogs_file_bytes(const fs::path& p) {
	std::ifstream in(p, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keys of a configuration file, each with its text, read back by a
// store of its own.
std::map<std::string, std::string> file_keys(const fs::path& p, const std::vector<std::string>& keys) {
	// A store of its own sees just what reached the disk: a value changed in the live store but
	// not yet written does not show here, which is what lets the tests tell an applied setting
	// from a saved one.
	Config_store store;
	store.read_file(p.string());
	std::map<std::string, std::string> out;
	for (const std::string& key : keys) {
		// A key that the file lacks comes back as "(missing)", so at() on the result finds an
		// entry for any key asked for, and a test can expect the absence itself.
		std::string value = "(missing)";
		store.get_string(key, value, "(missing)");
		out[key] = value;
	}
	return out;
}

// A key pressed in the game's window, as the modal loops take it.
void push_key(const char* name) {
	// The replay parser turns a one-line script into the SDL event, so a key name here is spelled
	// as in the replay files. The window id is then set to the game window's own. SDL copies the
	// event into its queue, so the local may go out of scope at once.
	SDL_Event e = parse_replay(std::string("0 key down ") + name + "\n").front().event;
	e.key.windowID = SDL_GetWindowID(Game_window::get_instance()->get_win()->get_window());
	SDL_PushEvent(&e);
}

void expect_rect(const Gump::Rect& r, int x, int y, int w, int h) {
	EXPECT_EQ(r.x, x);
	EXPECT_EQ(r.y, y);
	EXPECT_EQ(r.w, w);
	EXPECT_EQ(r.h, h);
}

// A null widget or one that is no Text_button gives "(none)", which a test can tell from a button
// that shows an empty text, as the frame rate row does for a rate it has no choice for.
std::string settings_dialogs_shown_text(const Gump_widget* w) {
	const auto* b = dynamic_cast<const Text_button*>(w);
	return b != nullptr ? b->get_text() : "(none)";
}

// Gives a test the running dialog game with its own orvan.cfg, reached in two ways: store() is the
// live configuration in memory and cfg() the file on disk. The role, the cheats, the message table
// and the lighting settings are globals that outlive one test, so SetUp gives them known values or
// remembers them and TearDown puts back the ones the dialogs' tests share.
class Settings_dialogs : public Replay_dialog_test {
protected:
	void SetUp() override {
		start_dialog_game();
		// The message numbers written out in the tests below, from 401 to 6421, lie within this
		// range. The texts must be in place before a dialog is built, as AWideLabelWidensTheDialog
		// shows: the label's length sets the width.
		set_engine_messages(401, 6440);
		friend_session().set_role(0);
		// The lighting settings stay in memory once read, so without this a test would go on with
		// those of the game before it instead of the ones in its own file.
		Relight::reload_settings();
		saved_cheats = cheat.enabled;
	}
	void TearDown() override {
		// The globals go back before the game ends. GoogleTest runs TearDown also after an ASSERT
		// has cut a test short, so what is restored here need not be restored in the test bodies.
		friend_session().set_role(0);
		cheat.enabled = saved_cheats;
		set_help_page_opener(nullptr);
		Message_table::clear();
		end_dialog_game();
	}
	fs::path cfg() const { return replay.game->config_path(); }
	// Tests change a value here with false as the last argument and call write_now() when the file
	// has to hold it too before the dialog opens.
	Config_store& store() { return replay.game->configuration(); }
	// The live store, with the file written as it stands.
	void write_now() { ASSERT_TRUE(store().write_back()); }

	bool saved_cheats = false;
};

// ---- the frame ----

TEST(Settings_frame, RowsAfterTheThirteenthAreFourteenApart) {
	// Rows 0 to 12 are 12 apart from a start at 5, so row 12 is at 5 + 12 * 12 = 149. From there
	// the step is 14: row 13 is at 163 and row 16 at 149 + 4 * 14 = 205.
	const std::pair<int, int> rows[] = {{0, 5},    {1, 17},   {7, 89},   {11, 137}, {12, 149},
	                                    {13, 163}, {14, 177}, {15, 191}, {16, 205}};
	for (const auto& [row, y] : rows) {
		EXPECT_EQ(settings_row_y(row), y) << row;
	}
}

TEST(Settings_frame, HelpPagesOpenOnlyWebAddresses) {
	Config_store store;
	// The global configuration points at the local store while the cases run, and must point back
	// at the saved one before the store goes out of scope.
	Config_store* const saved = config;
	config = &store;
	std::vector<std::string> opened;
	// The opener notes the address instead of starting a browser. It holds a reference to the
	// local vector, so it has to be taken out again before the test returns.
	set_help_page_opener([&](const std::string& url) { opened.push_back(url); });
	struct Case {
		const char* base; // null: not set
		const char* url;  // "" when nothing opens
	};
	const Case cases[] = {
	    {nullptr, ""}, // the build names no documentation
	    {"https://docs.example/", "https://docs.example/docs.html#game_engine_gump"},
	    {"HTTP://docs.example/lanterfel/", "HTTP://docs.example/lanterfel/docs.html#game_engine_gump"},
	    {"file:///etc/", ""},
	    {"javascript:alert(1)//", ""},
	    {"", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.base != nullptr ? c.base : "(unset)");
		// Empties the store between cases, so that the base address of one case cannot stand in
		// for the next one's. The unset case depends on it when the cases are put in another
		// order.
		store.reset_root();
		if (c.base != nullptr) {
			store.set_string("config/disk/docs_url", c.base, false);
		}
		EXPECT_EQ(help_page_url("game_engine_gump"), c.url);
		opened.clear();
		open_help_page("game_engine_gump");
		// An expected address means exactly one call of the opener with it, and an empty one means
		// that the opener is not called at all, not that it gets an empty string. The scheme is
		// matched in either case, and the base is kept as it was written.
		EXPECT_EQ(opened, *c.url != '\0' ? std::vector<std::string>{c.url} : std::vector<std::string>{});
	}
	set_help_page_opener(nullptr);
	config = saved;
}

TEST(Settings_frame, SharedButtonTextsAreEmptyWhenMissing) {
	Message_table::clear();
	// These nine numbers fall back to an empty text with the table cleared, where another number
	// such as 480 gives the table's own "Missing String". Once the table has a text for 401, that
	// text wins.
	for (const int n : {401, 402, 403, 404, 405, 406, 410, 411, 413}) {
		EXPECT_EQ(settings_dialog_text(n), "") << n;
	}
	EXPECT_EQ(settings_dialog_text(480), "Missing String") << "other texts are the table's";
	Message_table::set_message(401, "Fine");
	EXPECT_EQ(settings_dialog_text(401), "Fine");
	Message_table::clear();
}

// ---- the menu's entries ----

TEST(Game_menu_entries, WhatEachPlayerIsOffered) {
	using G = Gamemenu_gump;
	// The eleven entries that each case below offers, in the order of the rows on the screen. That
	// is not the order of the slots: engine stands before display here, though its slot number is
	// the higher one.
	const std::vector<std::size_t> options{G::video,     G::ui,    G::audio,     G::engine,        G::display,
	                                       G::lighting,  G::input, G::targeting, G::class_options, G::combat_options,
	                                       G::controller};
	// Puts the options between a head and a tail. The head is taken by value and grown, so the
	// lists in the cases stay short and differ only in what stands around the options.
	auto with = [&](std::vector<std::size_t> head, std::vector<std::size_t> tail) {
		head.insert(head.end(), options.begin(), options.end());
		head.insert(head.end(), tail.begin(), tail.end());
		return head;
	};
	struct Case {
		const char* name;
		// As the cases fill it, the first flag is true with a game in play, the second for a guest
		// and the third when the update checker is there. The start menu cases have the first two
		// false.
		G::Menu_state state;
		std::vector<std::size_t> shown;
	};
	const Case cases[] = {
	    {"host with the checker",
	     {true, false, true},
	     with({G::save_load}, {G::coop, G::updates, G::restart, G::quit})},
	    {"host without it", {true, false, false}, with({G::save_load}, {G::coop, G::restart, G::quit})},
	    {"guest without it", {true, true, false}, with({}, {G::restart, G::quit})},
	    {"guest with it", {true, true, true}, with({}, {G::updates, G::restart, G::quit})},
	    {"start menu", {false, false, false}, with({}, {})},
	    {"start menu with the checker", {false, false, true}, with({}, {G::updates})},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(G::entries_shown(c.state), c.shown);
	}
	// The longest menu: save_load, the eleven options, then coop, updates, restart and quit, which
	// makes 1 + 11 + 4 = 16 rows.
	EXPECT_EQ(G::entries_shown({true, false, true}).size(), 16u);
}

// ---- the menu built ----

TEST_F(Settings_dialogs, TheMenuInPlayAsGuestAndFromTheStartMenu) {
	struct Case {
		const char* name;
		bool start_menu;
		int role;
		std::vector<std::size_t> rows; // slot of each row, top to bottom
	};
	using G = Gamemenu_gump;
	const std::vector<std::size_t> options{G::video,     G::ui,    G::audio,     G::engine,        G::display,
	                                       G::lighting,  G::input, G::targeting, G::class_options, G::combat_options,
	                                       G::controller};
	// The host's menu has 1 + 11 + 3 = 15 rows, the guest's 11 + 2 = 13 and the start menu's 11.
	// The updates entry is expected in none of them.
	std::vector<std::size_t> host{G::save_load};
	host.insert(host.end(), options.begin(), options.end());
	host.insert(host.end(), {G::coop, G::restart, G::quit});
	std::vector<std::size_t> guest = options;
	guest.insert(guest.end(), {G::restart, G::quit});
	const Case cases[] = {
	    {"in play", false, 0, host},
	    {"as a guest", false, 2, guest},
	    {"from the start menu", true, 0, options},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The start menu flag and the role have to be set before the menu is made, because its
		// rows are chosen as it is built.
		gwin().set_in_start_menu(c.start_menu);
		friend_session().set_role(c.role);
		Gamemenu_gump menu;
		// The box ends 8 pixels past the place where one more row would begin: 15 rows give 191 +
		// 8 = 199, 13 rows give 163 + 8 = 171.
		const int n = static_cast<int>(c.rows.size());
		// The 108-pixel buttons widen the box (100 wide, grown by 2 a side)
		// to 4 pixels beside them.
		expect_rect(menu.get_background_rect(), -2, -1, 120, settings_row_y(n) + 8);
		for (int r = 0; r < n; ++r) {
			// Widgets are looked up by slot while r counts the rows on the screen, so this checks
			// both that the entry exists and that it stands at its place from the top.
			const Gump_widget* b = menu.slot(c.rows[static_cast<size_t>(r)]);
			ASSERT_NE(b, nullptr) << r;
			EXPECT_EQ(b->get_y(), settings_row_y(r)) << r;
			EXPECT_EQ(settings_dialogs_shown_text(b), settings_dialog_text(G::entry_text(c.rows[static_cast<size_t>(r)])));
			// With the width of 108 the sum below gives x = -2 + (120 - 4 - 108) / 2 + 2 = 4 for
			// each button.
			EXPECT_EQ(b->get_rect().w, G::button_width);
			// Centred on its own in the box.
			EXPECT_EQ(b->get_x(), -2 + (120 - 4 - G::button_width) / 2 + 2) << r;
		}
		// The loop above finds the expected entries but would not notice one too many. Counting
		// the filled slots does: a guest's menu with a save entry would have 14 in place of 13.
		int present = 0;
		for (std::size_t s = 0; s < G::slot_count; ++s) {
			present += menu.slot(s) != nullptr ? 1 : 0;
		}
		EXPECT_EQ(present, n);
	}
	gwin().set_in_start_menu(false);
}

TEST_F(Settings_dialogs, TheMenusFocusFollowsItsSlotsNotTheScreen) {
	Gamemenu_gump menu;
	// Game display (slot 4) is drawn below game engine (slot 5), yet Down
	// goes from it to game engine.
	ASSERT_GT(menu.slot(Gamemenu_gump::display)->get_y(), menu.slot(Gamemenu_gump::engine)->get_y());
	std::vector<Gump_widget*> listed;
	menu.list_focus_widgets(listed);
	std::vector<const Gump_widget*> visited;
	// One press more than there are widgets: the first Down lands on the first listed widget, and
	// the extra one must wrap round from the last to the first.
	for (std::size_t i = 0; i < listed.size() + 1; ++i) {
		ASSERT_TRUE(menu.key_down(SDLK_DOWN, 0));
		// The focus index counts in the sorted list, not in the listed one, so the widget is
		// looked up there anew after each press.
		const std::vector<Gump_widget*> sorted = menu.sorted_focus_widgets();
		visited.push_back(sorted[static_cast<size_t>(menu.get_focus_index())]);
	}
	std::vector<const Gump_widget*> expected(listed.begin(), listed.end());
	expected.push_back(listed.front()); // and round again
	EXPECT_EQ(visited, expected);
	// The round above ended on the first widget, so Up has to wrap the other way, to the last.
	ASSERT_TRUE(menu.key_down(SDLK_UP, 0));
	EXPECT_EQ(menu.sorted_focus_widgets()[static_cast<size_t>(menu.get_focus_index())], listed.back());
}

TEST_F(Settings_dialogs, RestartAndQuitAnsweredNoKeepTheMenu) {
	for (const std::size_t entry : {Gamemenu_gump::restart, Gamemenu_gump::quit}) {
		Gamemenu_gump menu;
		relaunch_pending = false;
		// The question is answered no by its key as soon as it shows.
		hook_passes([] { push_key("N"); });
		auto* button = dynamic_cast<Gump_button*>(menu.slot(entry));
		ASSERT_NE(button, nullptr);
		// The question runs in a modal loop inside this call, which comes back only when it is
		// answered. That is why the hook that pushes N is set beforehand. A hook set afterwards
		// would never get its turn.
		EXPECT_TRUE(button->activate(1));
		// Takes the hook out, so that no more N keys are pushed on later passes.
		controller_tick_hook = nullptr;
		EXPECT_FALSE(menu.is_done()) << entry;
		EXPECT_EQ(quit_state, 0);
		EXPECT_FALSE(relaunch_pending);
	}
}

// ---- the game engine options ----

TEST_F(Settings_dialogs, TheEngineRowsFrameRates) {
	// The choice is the place of the rate in the dialog's list: 5 fps is 2, 10 fps is 5 and 20 fps
	// is 7. A missing, zero or negative rate is taken as 5 fps, while a positive rate that is not
	// in the list gives -1 and an empty text.
	struct Case {
		const char* fps; // null: missing
		int choice;
		const char* shown;
	};
	const Case cases[] = {
	    {nullptr, 2, "5 fps"}, {"0", 2, "5 fps"},   {"-4", 2, "5 fps"},
	    {"10", 5, "10 fps"},   {"20", 7, "20 fps"}, {"7", -1, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.fps != nullptr ? c.fps : "(missing)");
		// Removed first, so that the null case meets no key at all and not the rate that the case
		// before it left.
		store().remove_key("config/video/fps", false);
		if (c.fps != nullptr) {
			store().set_string("config/video/fps", c.fps, false);
		}
		GameEngineOptions_gump dialog;
		EXPECT_EQ(dialog.get_fps_choice(), c.choice);
		EXPECT_EQ(settings_dialogs_shown_text(dialog.slot(GameEngineOptions_gump::first_row_slot + 3)), c.shown);
	}
}

TEST_F(Settings_dialogs, OkWritesTheEngineKeysAndAppliesThem) {
	// A known start makes the click counts below work: with the cheats off, one click turns them
	// on and brings the feeding row, and two clicks then take the feeding mode from 0 to 2.
	cheat.enabled = false;
	cheat.feeding_mode = 0;
	store().set_string("config/video/fps", "5", false);
	write_now();
	GameEngineOptions_gump dialog;
	// The slot is looked up on each call, because the feeding row's widget does not exist until
	// the cheats row has been clicked. Button 1 steps a row forwards and button 3 backwards.
	auto click = [&](std::size_t slot, int times, int button = 1) {
		auto* b = dynamic_cast<Gump_button*>(dialog.slot(slot));
		ASSERT_NE(b, nullptr) << slot;
		for (int i = 0; i < times; ++i) {
			b->activate(button);
		}
	};
	const std::size_t row0 = GameEngineOptions_gump::first_row_slot;
	click(row0 + 3, 3);    // 5 -> 6 -> 8 -> 10 fps
	click(row0 + 0, 1);    // autonotes on
	click(row0 + 7, 1, 3); // difficulty one down
	click(GameEngineOptions_gump::cheats_slot, 1);
	ASSERT_NE(dialog.slot(GameEngineOptions_gump::feeding_slot), nullptr);
	click(GameEngineOptions_gump::feeding_slot, 2); // disabled
	// Read after the click but before OK, so the global still holds the old difficulty, and one is
	// taken off to match the click. From 0 the expected result is -1. From -3 it is -4, which the
	// std::max below brings back to -3: the row stops at its lowest value.
	const int difficulty = std::clamp(combat_difficulty, -3, 3) - 1;
	click(GameEngineOptions_gump::ok_slot, 1);
	EXPECT_TRUE(dialog.is_done());
	// The delay is the whole milliseconds of one frame: 1000 / 10 = 100.
	EXPECT_EQ(gwin().get_frame_delay(), 100);
	EXPECT_TRUE(cheat.enabled);
	EXPECT_EQ(cheat.feeding_mode, 2);
	EXPECT_TRUE(gwin().get_allow_autonotes());
	EXPECT_EQ(combat_difficulty, std::max(difficulty, -3));
	const auto keys = file_keys(cfg(), {"config/video/fps", "config/gameplay/cheat", "config/gameplay/feeding",
	                                    "config/gameplay/allow_autonotes", "config/gameplay/combat/difficulty",
	                                    "config/gameplay/combat/mode", "config/gameplay/gumps_dont_pause_game"});
	EXPECT_EQ(keys.at("config/video/fps"), "10");
	EXPECT_EQ(keys.at("config/gameplay/cheat"), "yes");
	EXPECT_EQ(keys.at("config/gameplay/feeding"), "disabled");
	EXPECT_EQ(keys.at("config/gameplay/allow_autonotes"), "yes");
	EXPECT_EQ(keys.at("config/gameplay/combat/difficulty"), std::to_string(std::max(difficulty, -3)));
	// The combat mode and pause rows were not clicked. OK writes their keys all the same, with
	// words for the values the game already runs with.
	EXPECT_EQ(keys.at("config/gameplay/combat/mode"), combat_mode == 1 ? "keypause" : "original");
	EXPECT_EQ(keys.at("config/gameplay/gumps_dont_pause_game"),
	          gwin().get_gump_handler()->gumps_dont_pause_game() ? "yes" : "no");

	// Six frames a second are 166 ms apart; a rate none of the choices
	// shows is written back unchanged.
	{
		GameEngineOptions_gump six;
		auto* fps = dynamic_cast<Gump_button*>(six.slot(row0 + 3));
		fps->activate(3); // 10 -> 8
		fps->activate(3); // -> 6
		six.close();
		EXPECT_EQ(gwin().get_frame_delay(), 166);
	}
	store().set_string("config/video/fps", "7", false);
	GameEngineOptions_gump odd;
	odd.close();
	EXPECT_EQ(file_keys(cfg(), {"config/video/fps"}).at("config/video/fps"), "7");
	// Seven frames a second would be 1000 / 7 = 142 ms. The row has no choice for that rate, so OK
	// applies none, and the 166 ms of the dialog before stay.
	EXPECT_EQ(gwin().get_frame_delay(), 166) << "the live delay stays";
}

// The dialogs apply their keys through the game window's reading of the
// settings, which then leaves the file to the dialog's own single write;
// read outside a dialog (at the start), the window writes it itself.
TEST_F(Settings_dialogs, OkWritesTheFileOnceTheWindowTakingTheSettingsWritesNothing) {
	write_now();
	// With the file gone, any write shows as the file being there again, whatever its content. The
	// same trick serves three times: for the window's reading on a dialog's behalf, for the
	// dialog's close and for a plain read_settings().
	fs::remove(cfg());
	window_takes_settings();
	EXPECT_FALSE(fs::exists(cfg())) << "only the dialog writes the file";
	GameEngineOptions_gump dialog;
	dialog.close();
	EXPECT_TRUE(fs::exists(cfg()));
	fs::remove(cfg());
	gwin().read_settings();
	EXPECT_TRUE(fs::exists(cfg()));
}

// The cheats row changed: OK writes orvan.cfg once, with every key, never
// a file with some of the dialog's keys and not the others.
TEST_F(Settings_dialogs, OkWithTheCheatsRowChangedWritesTheFileOnce) {
	// The first modal gump writes its drag policy; that is not the dialog's.
	Modal_gump::get_drag_policy();
	for (const bool before : {false, true}) {
		SCOPED_TRACE(before ? "cheats on to off" : "cheats off to on");
		cheat.enabled = before;
		// The live flag and the stored key are set to agree, so the click on the cheats row is a
		// real change of both, in either direction.
		store().set_string("config/gameplay/cheat", before ? "yes" : "no", false);
		write_now();
		// The counter starts after write_now(), or that write would be counted along with the
		// dialog's own.
		Save_counter writes(cfg().parent_path().string(), cfg().filename().string());
		ASSERT_TRUE(writes.ok());
		GameEngineOptions_gump dialog;
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::cheats_slot))->activate(1);
		// The pause row too, whose key comes after the cheats' own.
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::first_row_slot + 1))->activate(1);
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::first_row_slot + 3))->activate(1);
		// The pause row has been clicked already, but a click changes only the dialog's own value.
		// The live setting is still the old one until OK.
		const bool pause_before = gwin().get_gump_handler()->gumps_dont_pause_game();
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::ok_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
		EXPECT_EQ(cheat.enabled, !before);
		EXPECT_NE(gwin().get_gump_handler()->gumps_dont_pause_game(), pause_before);
		EXPECT_EQ(writes.count(), 1);
		EXPECT_EQ(file_keys(cfg(), {"config/gameplay/cheat"}).at("config/gameplay/cheat"), before ? "no" : "yes");
	}
}

TEST_F(Settings_dialogs, TheFeedingRowComesAndGoesAndAGuestHasNoCheats) {
	cheat.enabled = false;
	{
		GameEngineOptions_gump dialog;
		// Ten rows are numbered 0 to 9, so the feeding row comes at row 10, at y = 5 + 10 * 12 =
		// 125, once the cheats are on. It is not there at all while they are off.
		EXPECT_EQ(dialog.get_row_count(), 10);
		EXPECT_EQ(dialog.slot(GameEngineOptions_gump::feeding_slot), nullptr);
		auto* cheats = dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::cheats_slot));
		ASSERT_NE(cheats, nullptr);
		cheats->activate(1);
		const Gump_widget* feeding = dialog.slot(GameEngineOptions_gump::feeding_slot);
		ASSERT_NE(feeding, nullptr);
		EXPECT_EQ(feeding->get_y(), settings_row_y(10));
		// Right-aligned like the rows: 6 inside the background's right edge.
		const Gump::Rect bg = dialog.get_background_rect();
		EXPECT_EQ(feeding->get_rect().x + feeding->get_rect().w - dialog.get_x(), bg.x + bg.w - 6);
		std::vector<Gump_widget*> focus;
		dialog.list_focus_widgets(focus);
		EXPECT_EQ(focus.size(), 14u);
		// Turning the cheats off empties the slot again, so the feeding pointer taken above must
		// not be used after this click.
		cheats->activate(1);
		EXPECT_EQ(dialog.slot(GameEngineOptions_gump::feeding_slot), nullptr);
	}
	// A guest has no cheats row, which leaves nine rows. The feeding row still shows when the
	// cheats are on in the live game, and moves up to row 9, at y = 5 + 9 * 12 = 113.
	friend_session().set_role(2);
	cheat.enabled = true;
	GameEngineOptions_gump guest;
	EXPECT_EQ(guest.slot(GameEngineOptions_gump::cheats_slot), nullptr);
	EXPECT_EQ(guest.get_row_count(), 9);
	ASSERT_NE(guest.slot(GameEngineOptions_gump::feeding_slot), nullptr);
	EXPECT_EQ(guest.slot(GameEngineOptions_gump::feeding_slot)->get_y(), settings_row_y(9));
}

TEST_F(Settings_dialogs, CancelAndEscapeLeaveTheFileAsItWas) {
	// The first modal gump writes its drag policy; that is not the dialogs'.
	Modal_gump::get_drag_policy();
	write_now();
	// Taken after the drag policy and the live store have been written, so a difference at the end
	// can come only from the dialogs.
	const std::string before = settings_dialogs_file_bytes(cfg());
	const int delay = gwin().get_frame_delay();
	{
		GameEngineOptions_gump dialog;
		// In this and the next two dialogs a row is changed before Cancel. Without a change a
		// Cancel that saved by mistake could write the same bytes and pass unnoticed.
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::first_row_slot + 3))->activate(1);
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::cancel_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
	}
	{
		InputOptions_gump dialog;
		dynamic_cast<Gump_button*>(dialog.slot(InputOptions_gump::first_row_slot))->activate(1);
		dynamic_cast<Gump_button*>(dialog.slot(InputOptions_gump::cancel_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
	}
	{
		TargetingOptions_gump dialog;
		dynamic_cast<Gump_button*>(dialog.slot(TargetingOptions_gump::first_row_slot))->activate(1);
		dynamic_cast<Gump_button*>(dialog.slot(TargetingOptions_gump::cancel_slot))->activate(1);
		EXPECT_TRUE(dialog.is_done());
	}
	// Escape in the modal loop: the dialog ends without its close.
	{
		GameEngineOptions_gump dialog;
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::first_row_slot + 3))->activate(1);
		hook_passes([] { push_key("Escape"); });
		// Returns once the Escape pushed by the hook has ended the dialog. The changed frame rate
		// must then be lost just as with Cancel, in the file and in the live delay.
		gwin().get_gump_handler()->do_modal_gump(&dialog, 0);
		controller_tick_hook = nullptr;
	}
	EXPECT_EQ(settings_dialogs_file_bytes(cfg()), before);
	EXPECT_EQ(gwin().get_frame_delay(), delay);
}

TEST_F(Settings_dialogs, AWideLabelWidensTheDialog) {
	// Text 554 is the label of the first row. It has to be replaced before the dialog is made,
	// which measures its labels then. TearDown clears the table.
	Message_table::set_message(554, "A label far wider than the dialog's hundred pixels:");
	GameEngineOptions_gump dialog;
	const Gump::Rect bg = dialog.get_background_rect();
	// The usual background is 100 wide grown by 2 on each side, so 104. The rows' right edge moves
	// out with it, and stays 6 inside the background.
	EXPECT_GT(bg.w, 104);
	const Gump_widget* row0 = dialog.slot(GameEngineOptions_gump::first_row_slot);
	const Gump_widget::Rect r = row0->get_rect();
	EXPECT_EQ(r.x + r.w - dialog.get_x(), bg.x + bg.w - 6);
	// The button has to begin where the label ends, with one pixel allowed. Widget rectangles are
	// in screen coordinates, hence the dialog's x is taken off.
	EXPECT_GE(r.x - dialog.get_x(), dialog.padded_text_width(settings_dialog_text(554)) - 1);
	// Recentred on the game area.
	const Gump::Rect box = dialog.get_shape_rect();
	// Whole-number halving of the box and of the game width may lose a pixel here and there, so
	// the centres may differ by up to 2.
	EXPECT_LE(std::abs(box.x + box.w / 2 - gwin().get_game_width() / 2), 2);
}

// ---- the input options ----

TEST_F(Settings_dialogs, TheInputRowsAndTheControlsButton) {
	store().set_string("config/touch/dpad_location", "left", false);
	gwin().read_settings();
	InputOptions_gump dialog;
	const std::size_t row0 = InputOptions_gump::first_row_slot;
	// No on-screen controls: the d-pad offers "none" alone, and a stored
	// side shows nothing.
	EXPECT_EQ(settings_dialogs_shown_text(dialog.slot(row0 + InputOptions_gump::dpad_row)), "");
	const Gump_widget* controls = dialog.slot(InputOptions_gump::controls_slot);
	ASSERT_NE(controls, nullptr);
	EXPECT_EQ(controls->get_x(), 6);
	EXPECT_EQ(controls->get_y(), settings_row_y(10));
	EXPECT_EQ(settings_dialogs_shown_text(controls), settings_dialog_text(6273));

	auto* pathfind = dynamic_cast<Gump_button*>(dialog.slot(row0 + InputOptions_gump::right_pathfind_row));
	const int start = dialog.get_value(InputOptions_gump::right_pathfind_row);
	std::vector<int> seen;
	for (int i = 0; i < 3; ++i) {
		pathfind->activate(1);
		seen.push_back(dialog.get_value(InputOptions_gump::right_pathfind_row));
	}
	// The row has three values and goes round, so three clicks end where they began whatever the
	// setting was: from 1 the clicks give 2, 0, 1.
	EXPECT_EQ(seen, (std::vector<int>{(start + 1) % 3, (start + 2) % 3, start}));
	// Ends after two clicks at most, since the row goes round three values. Value 1 is the one
	// saved as "single" below.
	while (dialog.get_value(InputOptions_gump::right_pathfind_row) != 1) {
		pathfind->activate(1);
	}
	const bool mouse3rd = gwin().get_mouse3rd();
	dynamic_cast<Gump_button*>(dialog.slot(row0 + InputOptions_gump::mouse3rd_row))->activate(1);
	const bool wasd = wasd_movement_flag;
	dynamic_cast<Gump_button*>(dialog.slot(row0 + InputOptions_gump::wasd_row))->activate(1);

	// The controls and back: the choices as they were.
	std::vector<int> values;
	// Taken after the clicks above, so these are choices that are not yet saved. Opening the help
	// must not reset them to the live settings.
	for (int r = 0; r < InputOptions_gump::row_count; ++r) {
		values.push_back(dialog.get_value(r));
	}
	// The controls help waits as a modal table of its own: a page on with
	// Right, then Return leaves it.
	SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	// Both keys wait in the queue before the button is pressed, because the help runs its own
	// modal loop inside activate() and the test gets no turn until it is left.
	test_support::push_key_down(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
	test_support::push_key_down(SDLK_RETURN, SDL_SCANCODE_RETURN);
	dynamic_cast<Gump_button*>(dialog.slot(InputOptions_gump::controls_slot))->activate(1);
	SDL_PumpEvents();
	EXPECT_FALSE(SDL_HasEvent(SDL_EVENT_KEY_DOWN)) << "the help took its keys";
	EXPECT_FALSE(dialog.is_done());
	for (int r = 0; r < InputOptions_gump::row_count; ++r) {
		EXPECT_EQ(dialog.get_value(r), values[static_cast<size_t>(r)]) << r;
	}

	dialog.close();
	EXPECT_TRUE(dialog.is_done());
	EXPECT_EQ(gwin().get_allow_right_pathfind(), 1);
	EXPECT_EQ(gwin().get_mouse3rd(), !mouse3rd);
	EXPECT_EQ(wasd_movement_flag, !wasd);
	const auto keys = file_keys(cfg(), {"config/gameplay/allow_right_pathfind", "config/gameplay/mouse3rd",
	                                    "config/gameplay/wasd_movement", "config/touch/dpad_location"});
	EXPECT_EQ(keys.at("config/gameplay/allow_right_pathfind"), "single");
	EXPECT_EQ(keys.at("config/gameplay/mouse3rd"), mouse3rd ? "no" : "yes");
	EXPECT_EQ(keys.at("config/gameplay/wasd_movement"), wasd ? "no" : "yes");
	EXPECT_EQ(keys.at("config/touch/dpad_location"), "left") << "unchanged, though not shown";
	// TearDown does not restore this global, so the test does it itself.
	wasd_movement_flag = wasd;
}

// ---- the targeting options ----

TEST_F(Settings_dialogs, TargetingOpenedOffHidesItsKindsAndSavesThemAll) {
	// The dialog takes its values from these globals as it is built. The two kinds are given
	// opposite values, so that the saved file shows whether hidden rows keep their own.
	keyboard_targeting = false;
	target_decor = true;
	target_signs = false;
	TargetingOptions_gump dialog;
	std::vector<Gump_widget*> focus;
	dialog.list_focus_widgets(focus);
	EXPECT_EQ(focus.size(), 5u) << "OK, Cancel and rows 0 to 2";
	// The point lies one pixel inside the button, in screen coordinates. The row's widget still
	// exists and has a place while hidden, so only the dialog's own check can refuse the click.
	EXPECT_EQ(dialog.on_button(dialog.slot(TargetingOptions_gump::first_row_slot + 5)->get_rect().x + 1,
	                           dialog.slot(TargetingOptions_gump::first_row_slot + 5)->get_rect().y + 1),
	          nullptr)
	    << "a hidden row takes no click";
	auto* master = dynamic_cast<Gump_button*>(dialog.slot(TargetingOptions_gump::first_row_slot));
	master->activate(1);
	focus.clear();
	dialog.list_focus_widgets(focus);
	// With targeting on, the focus takes in all ten rows beside OK and Cancel.
	EXPECT_EQ(focus.size(), 12u);
	master->activate(1); // off again: the kinds hide, keeping their values
	dialog.close();
	EXPECT_TRUE(dialog.is_done());
	EXPECT_FALSE(keyboard_targeting);
	const auto keys = file_keys(cfg(), {"config/gameplay/keyboard_targeting", "config/gameplay/targeting/decor",
	                                    "config/gameplay/targeting/signs", "config/gameplay/targeting/range_circle"});
	EXPECT_EQ(keys.at("config/gameplay/keyboard_targeting"), "no");
	EXPECT_EQ(keys.at("config/gameplay/targeting/decor"), "yes");
	EXPECT_EQ(keys.at("config/gameplay/targeting/signs"), "no");
	EXPECT_EQ(keys.at("config/gameplay/targeting/range_circle"), target_range_circle ? "yes" : "no");
	EXPECT_EQ(TargetingOptions_gump::label_text(0), settings_dialog_text(6421));
}

TEST_F(Settings_dialogs, TargetingDefaultsWithoutKeys) {
	// The last key is the parent of the kinds' own keys, such as targeting/decor, so the kinds too
	// are left without stored values.
	for (const char* key : {"config/gameplay/keyboard_targeting", "config/gameplay/smart_placement",
	                        "config/gameplay/sort_key", "config/gameplay/targeting"}) {
		store().remove_key(key, false);
	}
	// The dialog shows the globals, not the store, so removing the keys changes nothing on the
	// screen until the settings are loaded again.
	load_targeting_settings();
	TargetingOptions_gump dialog;
	std::vector<int> shown;
	for (int r = 0; r < TargetingOptions_gump::row_count; ++r) {
		shown.push_back(dialog.get_value(r));
		EXPECT_EQ(settings_dialogs_shown_text(dialog.slot(TargetingOptions_gump::first_row_slot + static_cast<size_t>(r))),
		          settings_dialog_text(shown.back() != 0 ? 405 : 406));
	}
	// Without keys the rows 5 and 6 start off and the other eight on. Text 405 is what a row shows
	// for on and 406 for off.
	EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 1, 1, 1}));
}

// ---- the lighting options ----

TEST_F(Settings_dialogs, LightingWritesEachClickAtOnce) {
	// The start for the clicks below: enabled, soft shadows, medium strength, subtle night edges
	// and full colour. The dialog's rows 0 to 5 stand in the order of the six keys.
	Relight::store_settings(Relight_settings{true, true, 1, true, 1, 1});
	const std::vector<std::string> keys{"config/video/lighting/enabled",     "config/video/lighting/shadows",
	                                    "config/video/lighting/strength",    "config/video/lighting/sunlight",
	                                    "config/video/lighting/night_edges", "config/video/lighting/colour"};
	Gamemenu_gump menu;
	// The dialog is the menu's own: run it, clicking in its pass hook.
	struct Click {
		int row;
		int button;
		std::vector<std::string> words; // the six keys afterwards
	};
	static const Click clicks[] = {
	    {3, 1, {"yes", "soft", "medium", "bright", "subtle", "full"}},
	    {3, 1, {"yes", "soft", "medium", "off", "subtle", "full"}},
	    {3, 3, {"yes", "soft", "medium", "bright", "subtle", "full"}},
	    {1, 1, {"yes", "hard", "medium", "bright", "subtle", "full"}},
	    {2, 3, {"yes", "hard", "low", "bright", "subtle", "full"}},
	    {4, 1, {"yes", "hard", "low", "bright", "deeper", "full"}},
	    {5, 1, {"yes", "hard", "low", "bright", "deeper", "palette"}},
	    {0, 1, {"no", "hard", "low", "bright", "deeper", "palette"}},
	};
	// The hook has no captures, so what it shares with the test is static. Statics keep their
	// content when the test runs again in the same program, so they are cleared before use.
	static std::vector<std::vector<std::string>> seen;
	static fs::path path;
	static std::vector<std::string> key_list;
	seen.clear();
	path = cfg();
	key_list = keys;
	static size_t next = 0;
	next = 0;
	hook_passes([] {
		Gump_handler* gumps = Game_window::get_instance()->get_gump_handler();
		// The last open gump is the one on top. When that is no modal gump, the pass is skipped
		// and the next click waits.
		auto* dialog = dynamic_cast<Modal_gump*>(gumps->get_open_gumps().back().get());
		if (dialog == nullptr) {
			return;
		}
		// Once the clicks are used up, one more pass closes the dialog, which lets
		// lighting_options() return.
		if (next == std::size(clicks)) {
			dialog->close();
			return;
		}
		std::vector<Gump_widget*> focus;
		dialog->list_focus_widgets(focus);
		// The first widget in the focus list is not a row, so row r is found at r + 1.
		auto* toggle = dynamic_cast<Gump_button*>(focus[static_cast<size_t>(clicks[next].row) + 1]);
		toggle->activate(clicks[next].button);
		// Read in the same pass as the click, with the dialog still open, so the words can only be
		// there if the click itself wrote the file.
		const auto keyed = file_keys(path, key_list);
		std::vector<std::string> words;
		for (const std::string& key : key_list) {
			words.push_back(keyed.at(key));
		}
		seen.push_back(words);
		++next;
	});
	// Runs the dialog's modal loop to its end. The hook does one click on each pass meanwhile.
	menu.lighting_options();
	controller_tick_hook = nullptr;
	// The sizes must agree before the words are compared: the loop below would pass without a
	// check if the hook had never found the dialog.
	ASSERT_EQ(seen.size(), std::size(clicks));
	for (size_t i = 0; i < seen.size(); ++i) {
		EXPECT_EQ(seen[i], clicks[i].words) << "click " << i;
	}
	EXPECT_FALSE(Relight::settings().enabled);
	EXPECT_FALSE(menu.is_done()) << "back in the menu";
}

TEST_F(Settings_dialogs, ShadowsInAnyCaseButHardAreSoft) {
	// The word is compared with its case: "HARD" is not "hard" and so counts as soft, for which
	// the shadows flag is true. The settings have to be reloaded after each change, as they are
	// kept in memory.
	store().set_string("config/video/lighting/shadows", "HARD", false);
	Relight::reload_settings();
	EXPECT_TRUE(Relight::settings().shadows);
	store().set_string("config/video/lighting/shadows", "hard", false);
	Relight::reload_settings();
	EXPECT_FALSE(Relight::settings().shadows);
}

// ---- a file that cannot be written ----

TEST_F(Settings_dialogs, ASaveThatMissesTheDiskKeepsTheDialogOpen) {
	// The same settings, bound to a file in a folder that goes away.
	Temp_dir gone;
	Config_store lost;
	const fs::path folder = gone.path() / "settings";
	fs::create_directories(folder);
	{ std::ofstream(folder / "orvan.cfg") << settings_dialogs_file_bytes(cfg()); }
	// The file must be read while its folder still stands, since the reading binds the store to
	// that path and fills it. With the folder removed afterwards, a write has nowhere to go.
	ASSERT_TRUE(lost.read_file((folder / "orvan.cfg").string()));
	fs::remove_all(folder);
	Config_store* const saved = config;
	// The dialogs save through the global pointer, so they now meet the store that cannot write.
	// It has to point back at the saved store before the local one goes out of scope.
	config = &lost;
	// Keeps what is printed to stderr while the saves fail out of the test's output. The captured
	// text is dropped at the end.
	testing::internal::CaptureStderr();
	{
		GameEngineOptions_gump dialog;
		auto* fps = dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::first_row_slot + 3));
		// Steps the row round to choice 5, which is 10 fps, whatever rate the file held. The delay
		// expected below is therefore 1000 / 10 = 100.
		while (dialog.get_fps_choice() != 5) {
			fps->activate(1);
		}
		dynamic_cast<Gump_button*>(dialog.slot(GameEngineOptions_gump::ok_slot))->activate(1);
		EXPECT_FALSE(dialog.is_done());
		EXPECT_EQ(dialog.get_popup_message(), settings_dialog_text(settings_text::not_saved));
		EXPECT_EQ(gwin().get_frame_delay(), 100) << "what was chosen still applies";
	}
	{
		InputOptions_gump dialog;
		dialog.close();
		EXPECT_FALSE(dialog.is_done());
		EXPECT_EQ(dialog.get_popup_message(), settings_dialog_text(settings_text::not_saved));
	}
	{
		TargetingOptions_gump dialog;
		dialog.close();
		EXPECT_FALSE(dialog.is_done());
		EXPECT_EQ(dialog.get_popup_message(), settings_dialog_text(settings_text::not_saved));
	}
	{
		// A lighting change applies and says the same.
		static std::string popup;
		static bool clicked = false;
		popup.clear();
		clicked = false;
		hook_passes([] {
			auto* dialog = dynamic_cast<Modal_gump*>(
			    Game_window::get_instance()->get_gump_handler()->get_open_gumps().back().get());
			if (dialog == nullptr) {
				return;
			}
			// One click only: the message is read in the same pass, right after the click and
			// before the dialog is closed.
			if (!clicked) {
				std::vector<Gump_widget*> focus;
				dialog->list_focus_widgets(focus);
				// Entry 1 of the focus list is row 0, the lighting switch, so the check below can
				// compare the enabled flag.
				dynamic_cast<Gump_button*>(focus[1])->activate(1);
				clicked = true;
				popup = dialog->get_popup_message();
			}
			dialog->close();
		});
		const bool enabled = Relight::settings().enabled;
		Gamemenu_gump menu;
		menu.lighting_options();
		controller_tick_hook = nullptr;
		EXPECT_EQ(popup, settings_dialog_text(settings_text::not_saved));
		EXPECT_NE(Relight::settings().enabled, enabled) << "the change still applies";
	}
	testing::internal::GetCapturedStderr();
	config = saved;
	// A failed save must not bring the folder back.
	EXPECT_FALSE(fs::exists(folder));
	// Guards the comparisons above: if the table lacked this text, both sides would read "Missing
	// String" and the tests would pass without the real message.
	EXPECT_NE(settings_dialog_text(settings_text::not_saved), "Missing String");
}
} // namespace

// ---- the combat options ----

namespace {
// The keys stand in the order of the dialog's rows and of combat_switches(), so one index serves
// all three. Index 5 is the walking pace, the one a guest may save.
const std::vector<std::string> combat_keys{
    "config/friend/combat/orders",          "config/friend/combat/enemy_tactics",
    "config/friend/combat/positional_damage", "config/friend/combat/friendly_fire",
    "config/friend/combat/shield_blocking", "config/friend/combat/walk_pace"};

// The first five live in the shared Combat_options, while the walking pace is a global of its own,
// so both have to be reset and compared.
std::vector<bool> combat_switches() {
	const Combat_options& o = combat_options();
	return {o.orders, o.enemy_tactics, o.positional_damage, o.friendly_fire, o.shield_blocking, combat_walk_pace};
}
} // namespace

TEST_F(Settings_dialogs, CombatOptionsCancelOkAndTheGuestsWalkingPace) {
	combat_options() = Combat_options{};
	combat_walk_pace = true;
	const std::vector<bool> before = combat_switches();
	write_now();
	{
		Combat_options_gump dialog;
		for (int r = 0; r < Combat_options_gump::rows; ++r) {
			EXPECT_EQ(dialog.row_value(r), before[static_cast<size_t>(r)] ? 1 : 0) << r;
			dialog.set_row(r, before[static_cast<size_t>(r)] ? 0 : 1);
		}
		dialog.cancel();
		EXPECT_TRUE(dialog.is_done());
	}
	EXPECT_EQ(combat_switches(), before) << "Cancel";
	// None of the six keys was in the file to begin with, so any text here would mean that Cancel
	// had saved.
	for (const auto& [key, text] : file_keys(cfg(), combat_keys)) {
		EXPECT_EQ(text, "(missing)") << key;
	}

	{
		// The cancelled dialog left the live values alone, so this one starts from the same state
		// and the same flips apply. This time close() saves them.
		Combat_options_gump dialog;
		for (int r = 0; r < Combat_options_gump::rows; ++r) {
			dialog.set_row(r, before[static_cast<size_t>(r)] ? 0 : 1);
		}
		dialog.close();
	}
	std::vector<bool> flipped;
	for (const bool b : before) {
		flipped.push_back(!b);
	}
	EXPECT_EQ(combat_switches(), flipped);
	const auto written = file_keys(cfg(), combat_keys);
	for (size_t i = 0; i < combat_keys.size(); ++i) {
		EXPECT_EQ(written.at(combat_keys[i]), flipped[i] ? "yes" : "no") << combat_keys[i];
	}
	// The five options go back to their defaults, the opposite of what was saved, so the
	// comparison holds only if the reading really brings the stored values in.
	combat_options() = Combat_options{};
	combat_walk_pace = false;
	read_combat_options();
	EXPECT_EQ(combat_switches(), flipped) << "read back";

	// A guest keeps the host's five and saves only the walking pace.
	friend_session().set_role(2);
	{
		Combat_options_gump dialog;
		for (int r = 0; r < Combat_options_gump::rows; ++r) {
			// The guest's dialog is given a change in all six rows, so the five that belong to the
			// host are shown to be ignored on close and not merely left untouched.
			dialog.set_row(r, flipped[static_cast<size_t>(r)] ? 0 : 1);
		}
		dialog.close();
	}
	std::vector<bool> guest = flipped;
	// Only the walking pace is expected to change, both in the live game and in the file.
	guest[5] = !guest[5];
	EXPECT_EQ(combat_switches(), guest);
	const auto after_guest = file_keys(cfg(), combat_keys);
	for (size_t i = 0; i < 5; ++i) {
		EXPECT_EQ(after_guest.at(combat_keys[i]), flipped[i] ? "yes" : "no") << combat_keys[i];
	}
	EXPECT_EQ(after_guest.at(combat_keys[5]), guest[5] ? "yes" : "no");
	// The combat options and the walking pace are globals that TearDown does not reset, so they
	// are put to fixed values here for the tests that follow.
	friend_session().set_role(0);
	combat_options() = Combat_options{};
	combat_walk_pace = false;
}
