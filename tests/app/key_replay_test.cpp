// Recorded presses through the default keys of the synthetic games: the
// game set up as the program sets it up binds every line of the built-in
// key set, and the keys then act in the main loop; the frames at the marks
// match the pictures kept beside this test (LNTF_UPDATE_GOLDEN=1 writes them
// anew).
#include "app/keybinder.h"
#include "app/main_loop.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "actors/actor.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/wait_for_click.h"
#include "support/captured_output.h"
#include "support/game_data_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <SDL3/SDL_keycode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
std::string read_text(const std::string& path) {
	std::ifstream in(path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// The lines of a key file that bind a key.
int binding_lines(const std::string& path) {
	std::istringstream in(read_text(path));
	int count = 0;
	for (std::string line; std::getline(in, line);) {
		const size_t start = line.find_first_not_of(" \t");
		if (start != std::string::npos && line[start] != '#') {
			++count;
		}
	}
	return count;
}

struct Default_keys_case {
	int game;
	std::vector<std::string> files;
};

class Default_keys_in_replay : public testing::TestWithParam<Default_keys_case> {};

TEST_P(Default_keys_in_replay, EveryLineOfTheBuiltInSetIsBound) {
	const std::string root = Engine_data::source_root;
	int expected = 0;
	for (const std::string& f : GetParam().files) {
		expected += binding_lines(root + "/data/keys/" + f);
	}
	Temp_dir dir;
	Replay_options options;
	options.game = GetParam().game;
	const Child_result r = play_replay_in_child(parse_replay("10 shot start\n"), dir.str() + "/shots", options,
	                                            [&](Game_window&) {
		                                            if (keybinder == nullptr) {
			                                            std::cout << "no key binder" << std::endl;
			                                            return 3;
		                                            }
		                                            const size_t bound = keybinder->get_bindings().size();
		                                            std::cout << "bound " << bound << " of " << expected
		                                                      << " defaults " << keybinder->defaults_loaded()
		                                                      << " file '" << keybinder->last_file() << "'"
		                                                      << std::endl;
		                                            return static_cast<int>(bound) == expected ? 0 : 4;
	                                            });
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Games, Default_keys_in_replay,
                         testing::Values(Default_keys_case{DEV_GAME, {"common.keys", "si.keys"}},
                                         Default_keys_case{BLACK_GATE, {"common.keys"}},
                                         Default_keys_case{SERPENT_ISLE, {"common.keys", "si.keys"}}));
} // namespace

namespace {
// The waits for a click the replay met over a text gump (the help's pages).
int help_page_waits = 0;
void count_help_page() {
	help_page_waits += wait_shows_text_gump ? 1 : 0;
}

TEST(Default_keys_replay, ArrowsWalkAndTheKeysOfTheGameAct) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/default_keys.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const int wall_x = n.base_x + synthetic_game_wall::dx;
	Replay_options options;
	options.patch_files = {{"patchkeys.txt", two_page_help_patch_keys()}};
	options.prepare = [](Game_window&) {
		wait_for_click_observer = count_help_page;
		// A page too many would wait for ever once the steps ran out.
		wait_for_click_idle_limit_ms = 5000;
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		int bad = 0;
		if (help_page_waits != 2 || wait_for_click_gave_up || wait_for_click_running()) {
			std::cout << "the help waited on " << help_page_waits << " pages"
			          << (wait_for_click_gave_up ? ", and was not left" : "") << std::endl;
			++bad;
		}
		const Tile_pos t = gwin.get_main_actor()->get_tile_pos();
		std::cout << "avatar " << t.x - n.base_x << "," << t.y - n.base_y << std::endl;
		// Beyond the wall, in the chunk of the open door, and south of it.
		if (t.x <= wall_x || t.x / 16 != wall_x / 16 || t.y <= n.base_y + synthetic_game_wall::door_dy) {
			std::cout << "the arrows did not take the Avatar through the door" << std::endl;
			++bad;
		}
		if (!gwin.in_combat()) {
			std::cout << "c did not turn combat on" << std::endl;
			++bad;
		}
		if (!gwin.get_gump_handler()->gumps_open()) {
			std::cout << "i opened no inventory" << std::endl;
			++bad;
		}
		// The quick save writes the game with its picture.
		if (!std::filesystem::exists(Path_aliases::expand_path("<GAMEDAT>/scrnshot.shp"))) {
			std::cout << "Ctrl-s saved no game" << std::endl;
			++bad;
		}
		int screenshots = 0;
		for (const auto& entry : std::filesystem::directory_iterator(Path_aliases::expand_path("<SAVEGAME>"))) {
			const std::string name = entry.path().filename().string();
			screenshots += name.rfind("orvan", 0) == 0 && entry.path().extension() == ".png" ? 1 : 0;
		}
		if (screenshots != 1) {
			std::cout << "F12 wrote " << screenshots << " screenshots" << std::endl;
			++bad;
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/app/golden");
}
} // namespace

namespace {
int screenshots_written() {
	int count = 0;
	for (const auto& entry : std::filesystem::directory_iterator(Path_aliases::expand_path("<SAVEGAME>"))) {
		const std::string name = entry.path().filename().string();
		count += name.rfind("orvan", 0) == 0 && entry.path().extension() == ".png" ? 1 : 0;
	}
	return count;
}

// With w bound to SCREENSHOT by the patch key file, plain W still walks (the
// movement keys come first) and writes no screenshot; Shift+W goes on as w
// and writes one.
TEST(Default_keys_replay, PlainWWalksOverAPatchBindingShiftWRunsIt) {
	const std::vector<Replay_step> steps = parse_replay("100 key down W\n"
	                                                    "250 key up W\n"
	                                                    "600 key down W\n"
	                                                    "700 key up W\n"
	                                                    "1200 key down W lshift\n"
	                                                    "1240 key up W lshift\n"
	                                                    "1500 shot end\n");
	Temp_dir dir;
	Replay_options options;
	options.patch_files = {{"patchkeys.txt", "w SCREENSHOT\n"}};
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const Child_result r = play_replay_in_child(steps, dir.str() + "/shots", options, [&](Game_window& gwin) {
		int bad = 0;
		const Tile_pos t = gwin.get_main_actor()->get_tile_pos();
		std::cout << "avatar " << t.x - n.base_x << "," << t.y - n.base_y << std::endl;
		if (t.y >= n.base_y) {
			std::cout << "W did not walk the Avatar north" << std::endl;
			++bad;
		}
		const Key_binding* bound = keybinder->find_binding(SDLK_W, 0);
		if (bound == nullptr || std::string(bound->action->name) != "SCREENSHOT" ||
		    keybinder->find_binding(SDLK_F12, 0) == nullptr) {
			std::cout << "the patch binding is not over the default keys" << std::endl;
			++bad;
		}
		const int shots = screenshots_written();
		if (shots != 1) {
			std::cout << "the replay wrote " << shots << " screenshots, not Shift+W's one" << std::endl;
			++bad;
		}
		return bad == 0 ? 0 : 3;
	});
	EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}
} // namespace

namespace {
// A plain s walks south while the movement keys are on, the default; with
// them off in the configuration the game starts with, it reaches its
// binding in the built-in keys and opens the save dialog.
TEST(Default_keys_replay, SWalksWithTheMovementKeysAndSavesWithoutThem) {
	const std::string press_s = "100 key down S\n"
	                            "400 key up S\n"
	                            "900 shot after_s\n";
	struct Case {
		const char* what;
		const char* wasd_setting; // null: not in the configuration
		bool walks;
	};
	const Case cases[] = {
	    {"the default", nullptr, true},
	    {"the movement keys on", "yes", true},
	    {"the movement keys off", "no", false},
	};
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	for (const Case& c : cases) {
		// Escape closes the dialog; without one it would open the game menu.
		const std::string steps = press_s + (c.walks ? "" : "1000 key down Escape\n1040 key up Escape\n") + "1500 shot end\n";
		Temp_dir dir;
		Replay_options options;
		if (c.wasd_setting != nullptr) {
			options.settings = {{"config/gameplay/wasd_movement", c.wasd_setting}};
		}
		static bool dialog_after_s = false;
		options.at_mark = [](Game_window& gwin, const std::string& mark) {
			if (mark == "after_s") {
				dialog_after_s = gwin.get_gump_handler()->get_modal_depth() > 0;
			}
		};
		const Child_result r =
		        play_replay_in_child(parse_replay(steps), dir.str() + "/shots", options, [&](Game_window& gwin) {
			        const Tile_pos t = gwin.get_main_actor()->get_tile_pos();
			        std::cout << "avatar " << t.x - n.base_x << "," << t.y - n.base_y << " dialog " << dialog_after_s
			                  << std::endl;
			        const bool walked = t.y > n.base_y;
			        return walked == c.walks && dialog_after_s == !c.walks ? 0 : 3;
		        });
		EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out << r.err;
	}
}
} // namespace

namespace {
// The built-in set of a game archive: its lines bound, or, when the entry
// is missing or empty, nothing bound and the gap reported.
TEST(Default_keys, AMissingBuiltInSetIsReported) {
	const std::string keys = "i INVENTORY\nc TOGGLE_COMBAT\n";
	struct Case {
		const char* what;
		std::map<int, Bytes> entries;
		size_t bound;
	};
	const std::vector<Case> cases{
	    {"the set", {{0, Bytes{1}}, {1, Bytes(keys.begin(), keys.end())}}, 2},
	    {"an empty entry", {{0, Bytes{1}}, {1, Bytes{}}}, 0},
	    {"no entry", {{0, Bytes{1}}}, 0},
	};
	for (const Case& c : cases) {
		Game_folders folders(BLACK_GATE);
		folders.write_engine_archive(BLACK_GATE, c.entries);
		Keybinder binder;
		Captured_stderr err;
		binder.load_default_bindings();
		EXPECT_EQ(binder.get_bindings().size(), c.bound) << c.what;
		EXPECT_EQ(err.text().find("no default key bindings") != std::string::npos, c.bound == 0)
		        << c.what << ": " << err.text();
	}
}
} // namespace
