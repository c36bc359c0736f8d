// Recorded input on the development game, started as the program starts:
// the video options from the game menu with another window size and
// scaler, the countdown left to run out (the old mode back, the file as
// it was) and then confirmed (the new keys written, and the program started
// again from that file opening its window in the new mode); the UI options with the universal switch off giving the
// gumps layer a palette of its own; the display options with the corner
// minimap switched off. The frames at the marks match the pictures kept
// beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "conf/config_store.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gumps/gamedisplayoptions_gump.h"
#include "gumps/gump_toggle_button.h"
#include "gumps/modal_gump.h"
#include "gumps/settings_frame.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"
#include "support/config_file.h"
#include "support/game_data_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
std::string replay_path(const std::string& name) {
	return std::string(Engine_data::source_root) + "/tests/gumps/replays/" + name;
}
std::string golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/gumps/golden";
}
std::string config_file() {
	return config != nullptr ? Path_aliases::expand_path(config->get_filename()) : std::string();
}

Replay_options dev_game() {
	Replay_options options;
	options.grow = [](Synthetic_game& game) { game.add_text_fonts(); };
	options.settings = {{"config/video/fps", "5"},
	                    {"config/gameplay/cheat", "no"},
	                    {"config/video/share_video_settings", "yes"},
	                    {"config/gameplay/minimap", "yes"}};
	return options;
}

// The window's size and scaler, and the file's.
void report_window(const char* when, Game_window& gwin) {
	const std::string path = config_file();
	Image_window8& win = *gwin.get_win();
	std::cout << when << " " << win.get_width() << "x" << win.get_height() << " "
	          << Scaler_registry::display_name(win.get_scaler()) << ", file "
	          << config_file_key(path, "config/video/display/width") << "x"
	          << config_file_key(path, "config/video/display/height") << " "
	          << config_file_key(path, "config/video/scale_method") << std::endl;
}

// The file as the dialog opened, and whether it was still so when the
// countdown had run out and the old mode was back.
std::string file_at_open;
std::string after_countdown = "not reached";
void keep_and_compare(Game_window&, const std::string& mark) {
	if (mark == "video_options") {
		file_at_open = read_text(config_file());
	} else if (mark == "video_mode_put_back") {
		after_countdown = !file_at_open.empty() && read_text(config_file()) == file_at_open ? "unchanged" : "changed";
	}
}

TEST(Display_dialogs_replay, AVideoModeRunsOutThenIsKeptAndReadAtTheStart) {
	const std::vector<Replay_step> steps = parse_replay(read_text(replay_path("video_options.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const std::string written = dir.str() + "/written.cfg";
	Replay_options options = dev_game();
	options.at_mark = keep_and_compare;
	const Child_result r = play_replay_in_child(steps, shots, options, [&written](Game_window& gwin) {
		std::cout << "after the countdown the file was " << after_countdown << std::endl;
		report_window("window", gwin);
		std::filesystem::copy_file(config_file(), written);
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	const std::string interlaced = Scaler_registry::display_name(Scalers::interlaced);
	EXPECT_NE(r.out.find("after the countdown the file was unchanged"), std::string::npos) << r.out << r.err;
	EXPECT_NE(r.out.find("window 640x480 " + interlaced + ", file 640x480 Interlaced"), std::string::npos)
	    << r.out << r.err;
	Picture shown;
	Picture put_back;
	ASSERT_TRUE(read_png(shots + "/video_mode_shown.png", shown));
	ASSERT_TRUE(read_png(shots + "/video_mode_put_back.png", put_back));
	EXPECT_EQ(shown.height, 480);
	EXPECT_EQ(put_back.height, 400) << "the old size is back";
	expect_replay_golden(steps, shots, golden_dir());

	// The program started again with the file the first run left opens its
	// window in the kept mode.
	const std::vector<Replay_step> again = parse_replay("200 shot video_mode_restarted\n");
	Replay_options restart = dev_game();
	restart.earlier_config = written;
	const Child_result second = play_replay_in_child(again, shots, restart, [](Game_window& gwin) {
		report_window("restarted", gwin);
		return 0;
	});
	ASSERT_EQ(second.exit_code, 0) << second.err;
	EXPECT_NE(second.out.find("restarted 640x480 " + interlaced + ", file 640x480 Interlaced"), std::string::npos)
	    << second.out << second.err;
	expect_replay_golden(again, shots, golden_dir());
}

TEST(Display_dialogs_replay, OneLayersPaletteAndTheMinimapSwitchedOff) {
	const std::vector<Replay_step> steps = parse_replay(read_text(replay_path("ui_and_display_options.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Child_result r = play_replay_in_child(steps, shots, dev_game(), [](Game_window& gwin) {
		const std::string path = config_file();
		Image_window8& win = *gwin.get_win();
		std::cout << "gumps " << win.get_group_palette_kind(3) << ", hud " << win.get_group_palette_kind(4)
		          << ", universal " << config_file_key(path, "config/video/ui/universal") << ", gumps palette "
		          << config_file_key(path, "config/video/ui/gumps/palette") << ", minimap "
		          << (minimap_enabled ? "on" : "off") << ", written "
		          << config_file_key(path, "config/gameplay/minimap") << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	EXPECT_NE(r.out.find("gumps 7, hud 0, universal no, gumps palette candle, minimap off, written no"),
	          std::string::npos)
	    << r.out << r.err;
	expect_replay_golden(steps, shots, golden_dir());
}
// The development game with the Black Gate paperdolls, from the start
// menu: all three optional rows are there, so the minimap's size would sit
// on the buttons' row; the buttons and the background go one row down
// while it is shown, and back when the minimap is switched off.
TEST(Display_dialogs_replay, WithEveryOptionalRowTheButtonsMakeRoomForTheMinimapSize) {
	const std::vector<Replay_step> steps = parse_replay("100 key down Left_Shift\n140 key up Left_Shift\n");
	Temp_dir dir;
	Replay_options options = dev_game();
	options.grow = [](Synthetic_game& game) {
		game.add_text_fonts();
		write_paperdoll_pictures(game.world().folders());
	};
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [](Game_window& gwin) {
		gwin.set_in_start_menu(true);
		GameDisplayOptions_gump dialog;
		const auto y_of = [&](std::size_t s) {
			return dialog.slot(s) != nullptr ? std::to_string(dialog.slot(s)->get_y()) : std::string("none");
		};
		const auto report = [&](const char* when) {
			std::cout << when << ": paperdolls " << y_of(GameDisplayOptions_gump::paperdolls_slot) << ", minimap "
			          << y_of(GameDisplayOptions_gump::minimap_slot) << ", size "
			          << y_of(GameDisplayOptions_gump::minimap_size_slot) << ", buttons "
			          << y_of(GameDisplayOptions_gump::ok_slot) << " " << y_of(GameDisplayOptions_gump::cancel_slot)
			          << ", background " << dialog.get_background_rect().h << std::endl;
		};
		report("on");
		auto* minimap = dynamic_cast<Gump_ToggleTextButton*>(dialog.slot(GameDisplayOptions_gump::minimap_slot));
		minimap->set_value(0);
		minimap->on_toggle(0);
		report("off");
		gwin.set_in_start_menu(false);
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.err;
	const int size_y = settings_row_y(16);
	const int moved = settings_row_y(17);
	EXPECT_NE(r.out.find("on: paperdolls " + std::to_string(settings_row_y(10)) + ", minimap " +
	                     std::to_string(settings_row_y(15)) + ", size " + std::to_string(size_y) + ", buttons " +
	                     std::to_string(moved) + " " + std::to_string(moved) + ", background " +
	                     std::to_string(219 + 4 + moved - size_y)),
	          std::string::npos)
	    << r.out << r.err;
	EXPECT_NE(r.out.find("off: paperdolls " + std::to_string(settings_row_y(10)) + ", minimap " +
	                     std::to_string(settings_row_y(15)) + ", size none, buttons " + std::to_string(size_y) + " " +
	                     std::to_string(size_y) + ", background " + std::to_string(219 + 4)),
	          std::string::npos)
	    << r.out;
}
} // namespace
