// Recorded input on the development game, started as the program starts:
// the game menu opened by its key, the game engine options changed with the
// keys and confirmed (orvan.cfg holds the new rate and the cheats, and the
// game runs with them) or cancelled (the file stays byte for byte), the
// input and targeting options left with Escape (the file too stays), the
// lighting switched off, which repaints the view unlit behind the dialog,
// and the menu reached from the start menu before any game.
// The frames at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "conf/config_store.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "gumps/gamemenu_gump.h"
#include "gumps/modal_gump.h"
#include "support/archive_fixtures.h"
#include "support/config_file.h"
#include "support/engine_data_folder.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
std::string settings_dialogs_replay_replay_path(const std::string& name) {
	return std::string(Engine_data::source_root) + "/tests/gumps/replays/" + name;
}
std::string settings_dialogs_replay_golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/gumps/golden";
}

// The development game with fonts that write every letter, at 5 fps.
Replay_options settings_dialogs_replay_dev_game() {
	Replay_options options;
	options.grow = [](Synthetic_game& game) { game.add_text_fonts(); };
	options.settings = {{"config/video/fps", "5"}, {"config/gameplay/cheat", "no"}};
	return options;
}

// The configuration file the program runs with.
std::string settings_dialogs_replay_config_file() {
	return config != nullptr ? Path_aliases::expand_path(config->get_filename()) : std::string();
}

// The file as it stands at the replay's first mark, before the menu opens.
// The game's own first writes are in it by then: the first modal gump's
// drag policy (asked for before the first step) and the music driver's
// settings, which the first pass's background music stores as it opens
// the driver.
std::string started_file;
Replay_options keeping_the_file_at(std::string start_mark) {
	Replay_options options = settings_dialogs_replay_dev_game();
	options.prepare = [](Game_window&) { Modal_gump::get_drag_policy(); };
	options.at_mark = [start_mark](Game_window&, const std::string& mark) {
		if (mark == start_mark) {
			started_file = read_text(settings_dialogs_replay_config_file());
		}
	};
	return options;
}
// "unchanged" when the file is as it was at the first mark, else "changed"
// and both forms.
std::string compared_with_the_start() {
	const std::string now = read_text(settings_dialogs_replay_config_file());
	if (!started_file.empty() && now == started_file) {
		return "unchanged";
	}
	return "changed; at the start:\n" + started_file + "\nat the end:\n" + now + "\n";
}

TEST(Settings_dialogs_replay, TheEngineOptionsFromTheMenuWrittenOnOk) {
	const std::vector<Replay_step> steps =
	    parse_replay(read_text(settings_dialogs_replay_replay_path("engine_options_ok.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Child_result r =
	    play_replay_in_child(steps, shots, settings_dialogs_replay_dev_game(), [](Game_window& gwin) {
		    const std::string path = settings_dialogs_replay_config_file();
		    std::cout << "fps " << config_file_key(path, "config/video/fps") << ", cheat "
		              << config_file_key(path, "config/gameplay/cheat") << ", delay " << gwin.get_frame_delay()
		              << ", cheats " << (cheat.enabled ? "on" : "off") << std::endl;
		    return 0;
	    });
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("fps 10, cheat yes, delay 100, cheats on"), std::string::npos) << r.out << r.err;
	expect_replay_golden(steps, shots, settings_dialogs_replay_golden_dir());
}

TEST(Settings_dialogs_replay, TheEngineOptionsCancelledLeaveTheFile) {
	const std::vector<Replay_step> steps =
	    parse_replay(read_text(settings_dialogs_replay_replay_path("engine_options_cancel.txt")));
	Temp_dir dir;
	const Child_result r = play_replay_in_child(
	    steps, dir.str() + "/shots", keeping_the_file_at("engine_cancel_start"), [](Game_window& gwin) {
		    std::cout << "delay " << gwin.get_frame_delay() << ", cheats " << (cheat.enabled ? "on" : "off") << ", "
		              << compared_with_the_start() << std::endl;
		    return 0;
	    });
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("delay 200, cheats off, unchanged"), std::string::npos) << r.out << r.err;
}

// The input and the targeting options, each opened from the menu and left
// with Escape: the file stays byte for byte, and their frames match.
TEST(Settings_dialogs_replay, TheInputAndTargetingOptionsEscapedLeaveTheFile) {
	const std::vector<Replay_step> steps =
	    parse_replay(read_text(settings_dialogs_replay_replay_path("input_and_targeting_escaped.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const char* const start = "input_targeting_start";
	// The menus this replay made: earlier tests of the program made some.
	static int runs_before = 0;
	runs_before = Gamemenu_gump::get_runs();
	const Child_result r = play_replay_in_child(steps, shots, keeping_the_file_at(start), [](Game_window&) {
		std::cout << "menus " << Gamemenu_gump::get_runs() - runs_before << ", " << compared_with_the_start()
		          << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("menus 2, unchanged"), std::string::npos) << r.out << r.err;
	std::vector<Replay_step> pictured = steps;
	std::erase_if(pictured, [start](const Replay_step& step) { return step.shot == start; });
	expect_replay_golden(pictured, shots, settings_dialogs_replay_golden_dir());
}

// The start menu's settings entry: the game menu without the entries that
// need a game (saving, co-op, restart, quit); Escape goes back to the start
// menu, whose first entry then starts the game.
TEST(Settings_dialogs_replay, TheMenuFromTheStartMenuOffersNoGameEntries) {
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	std::filesystem::create_directories(shots);
	Replay_options options = settings_dialogs_replay_dev_game();
	// The game's palette, which the menu takes before the game starts, with
	// distinct colours in place of the synthetic game's one grey.
	options.grow = [](Synthetic_game& game) {
		game.add_text_fonts();
		Bytes palette;
		for (int i = 0; i < 256; ++i) {
			palette.insert(palette.end(), {uint8_t(i % 64), uint8_t((i * 7) % 64), uint8_t((i * 13) % 64)});
		}
		game.world().folders().write_patch("palettes.flx", flex_file({palette}));
	};
	options.menu_steps = read_text(settings_dialogs_replay_replay_path("menu_from_start_menu.txt"));
	options.menu_shots_dir = shots;
	// The start menu draws its own art and fonts from the engine archive.
	options.before_init = [](const std::filesystem::path& game) { copy_built_engine_archives(game / "data"); };
	static int runs_before = 0;
	runs_before = Gamemenu_gump::get_runs();
	const Child_result r = play_replay_in_child({}, shots, options, [](Game_window& gwin) {
		std::cout << "menus " << Gamemenu_gump::get_runs() - runs_before << ", in the start menu "
		          << (gwin.is_in_start_menu() ? "yes" : "no") << ", avatar "
		          << (gwin.get_main_actor() != nullptr ? "yes" : "no") << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("menus 1, in the start menu no, avatar yes"), std::string::npos) << r.out << r.err;
	expect_replay_golden(parse_replay(options.menu_steps), shots, settings_dialogs_replay_golden_dir());
}

TEST(Settings_dialogs_replay, LightingSwitchedOffShowsTheUnlitView) {
	const std::vector<Replay_step> steps =
	    parse_replay(read_text(settings_dialogs_replay_replay_path("lighting_off.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options = settings_dialogs_replay_dev_game();
	options.settings.emplace_back("config/video/lighting/enabled", "yes");
	// The lighting keys are read once per process, at their first use: a
	// test run before this one in the same program may have read them from
	// its own file, and the child would keep that. The program reads them
	// from the file it starts with.
	options.prepare = [](Game_window&) { Relight::reload_settings(); };
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window&) {
		std::cout << "lighting " << (Relight::settings().enabled ? "on" : "off") << ", written "
		          << config_file_key(settings_dialogs_replay_config_file(), "config/video/lighting/enabled")
		          << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("lighting off, written no"), std::string::npos) << r.out << r.err;
	Picture lit;
	Picture unlit;
	ASSERT_TRUE(read_png(shots + "/lighting_lit.png", lit));
	ASSERT_TRUE(read_png(shots + "/lighting_unlit.png", unlit));
	EXPECT_NE(lit.xrgb, unlit.xrgb) << "the view behind the dialog changed";
	expect_replay_golden(steps, shots, settings_dialogs_replay_golden_dir());
}
} // namespace
