// Recorded input on the development game, started as the program starts:
// the key help paged with Space and left with Escape; the target prompt's
// e moving the pointer onto the next thing, which Space then uses; a
// choice of the party members answered with a virtual gamepad; and the
// controller options from the game menu, whose OK writes the new pointer
// speed. The frames at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "app/pointer_cursor.h"
#include "conf/config_store.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "input/game_controller.h"
#include "input/wait_for_click.h"
#include "app/screen_points.h"
#include "friend/target_play.h"
#include "objs/game_object.h"
#include "usecode/ucmachine.h"
#include "support/world_shapes.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
std::string replay_path(const std::string& name) {
	return std::string(Engine_data::source_root) + "/tests/input/replays/" + name;
}
std::string golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/input/golden";
}

// The waits the replay met, and how many of them showed a text gump.
int waits_seen = 0;
int text_gump_waits = 0;
void count_wait() {
	++waits_seen;
	text_gump_waits += wait_shows_text_gump ? 1 : 0;
}

TEST(Prompts_replay, TheKeyHelpPagesWithSpaceAndEscapeLeavesIt) {
	const std::vector<Replay_step> steps = parse_replay(read_text(replay_path("key_help_pages.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	// Twenty-four described keys more than the built-in set, on keys it
	// leaves free: two pages of help in the engine's fonts of this game.
	std::string keys;
	for (const char* mods : {"SHIFT-", "ALT-SHIFT-"}) {
		for (int f = 1; f <= 12; ++f) {
			keys += std::string(mods) + "F" + std::to_string(f) + " SCREENSHOT # A screenshot, help line\n";
		}
	}
	options.patch_files = {{"patchkeys.txt", keys}};
	options.prepare = [](Game_window&) {
		wait_for_click_observer = count_wait;
		// A page too many would wait for ever once the steps ran out.
		wait_for_click_idle_limit_ms = 5000;
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window&) {
		std::cout << "waits " << waits_seen << ", over text " << text_gump_waits << ", "
		          << (wait_for_click_gave_up || wait_for_click_running() ? "not left" : "left") << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("waits 2, over text 2, left"), std::string::npos) << r.out << r.err;
	expect_replay_golden(steps, shots, golden_dir());
}
} // namespace

namespace {
TEST(Prompts_replay, InTheTargetPromptEStepsOntoTheBagAndSpaceUsesIt) {
	const std::vector<Replay_step> steps = parse_replay(read_text(replay_path("target_mode_e.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.party_follows = false;
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
		const Game_object* target = current_target();
		int cx = -1;
		int cy = -1;
		if (target != nullptr) {
			shape_centre_on_screen(target, cx, cy);
		}
		const Pointer_cursor* pointer = Pointer_cursor::current();
		std::cout << "target " << (target != nullptr ? target->get_shapenum() : -1) << ", pointer "
		          << (pointer != nullptr && pointer->get_x() == cx && pointer->get_y() == cy ? "on it" : "elsewhere")
		          << ", used " << (gwin.get_usecode()->global_flag(100) ? "yes" : "no") << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("target " + std::to_string(world_shape::bag) + ", pointer on it, used yes"),
	          std::string::npos)
	        << r.out << r.err;
	expect_replay_golden(steps, shots, golden_dir());
}

std::string file_key(const std::string& path, const char* key) {
	Config_store store;
	store.read_file(path);
	std::string value;
	store.get_string(key, value, "(missing)");
	return value;
}

TEST(Prompts_replay, TheControllerOptionsFromTheMenuWriteTheSpeedOnOk) {
	const std::vector<Replay_step> steps = parse_replay(read_text(replay_path("controller_options.txt")));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.grow = [](Synthetic_game& game) { game.add_text_fonts(); };
	options.settings = {{"config/gameplay/controller/pointer_speed", "100"}};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window&) {
		const std::string path = config != nullptr ? Path_aliases::expand_path(config->get_filename()) : "";
		std::cout << "written " << file_key(path, "config/gameplay/controller/pointer_speed") << ", in use "
		          << controller_state().pointer_speed << std::endl;
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("written 150, in use 150"), std::string::npos) << r.out << r.err;
	expect_replay_golden(steps, shots, golden_dir());
}
} // namespace
