// The default cheat keys played into the main loop of the synthetic
// development game started as the program starts it, its last party member
// lying dead: with cheats enabled in orvan.cfg the keys switch god mode on,
// heal the party (the dead member stands again), skip to the next period,
// teleport the party to the pointer, to the next map and back, and in map
// editing a click selects the coins, which are copied and pasted two tiles
// away; the frames at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew). With cheats disabled the same
// keys leave the saved world as the same sequence without them does.
#include "actors/actor.h"
#include "actors/party_roster.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "shapes/message_table.h"
#include "objs/game_object.h"
#include "support/archive_fixtures.h"
#include "support/golden_picture.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
constexpr int cheat_replay_body_dx = -6;
constexpr int cheat_replay_body_dy = 6;

Replay_options cheat_options(bool cheats_on) {
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& game) {
		game.kill_last_member(cheat_replay_body_dx, cheat_replay_body_dy);
		// The game's own palettes in the replay window's distinct colours, so
		// that the world still shows after a teleport loads them.
		Bytes rgb(768);
		for (int i = 0; i < 256; ++i) {
			rgb[3 * i] = static_cast<uint8_t>(i % 64);
			rgb[3 * i + 1] = static_cast<uint8_t>((i * 7) % 64);
			rgb[3 * i + 2] = static_cast<uint8_t>((i * 13) % 64);
		}
		game.world().folders().write_static("palettes.flx", flex_file(std::vector<Bytes>(12, rgb)));
		// The engine's default keys; the synthetic game's archive has none.
		game.world().folders().write_patch("patchkeys.txt",
		                                   read_text(std::string(Engine_data::source_root) + "/data/keys/common.keys"));
	};
	options.settings = {{"config/gameplay/cheat", cheats_on ? "yes" : "no"}};
	// The engine's texts of the cheats; the synthetic game's message file
	// has none.
	options.prepare = [](Game_window&) { set_engine_messages(768, 811); };
	return options;
}

// The world as saved: every gamedat file but the save's own description
// (it holds the real date), written into dir.
void save_world(Game_window& gwin, const std::string& dir) {
	gwin.write_gamedat(true);
	const fs::path from = Path_aliases::expand_path("<GAMEDAT>");
	fs::create_directories(dir);
	for (const auto& entry : fs::directory_iterator(from)) {
		const std::string name = entry.path().filename().string();
		// The map-editor link's port file is no part of the world.
		if (entry.is_regular_file() && name.rfind("saveinfo", 0) != 0 && name.rfind("screen", 0) != 0 &&
		    name != "orvanserver") {
			fs::copy_file(entry.path(), fs::path(dir) / name, fs::copy_options::overwrite_existing);
		}
	}
}

std::vector<std::string> file_names(const std::string& dir) {
	std::vector<std::string> names;
	for (const auto& entry : fs::directory_iterator(dir)) {
		names.push_back(entry.path().filename().string());
	}
	std::sort(names.begin(), names.end());
	return names;
}

int count_coins(Game_window&, const Tile_pos& at) {
	Game_object_vector found;
	Game_object::search_nearby_at(found, at, world_shape::coins, 0, 0);
	return static_cast<int>(found.size());
}

TEST(Cheat_replay, TheDefaultCheatKeysActWithCheatsOnAndChangeNothingWithCheatsOff) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps =
	    parse_replay(read_text(root + "/tests/tools/replays/cheat_keys.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const auto base = [&n](int dx, int dy) {
		return Tile_pos(static_cast<int16_t>(n.base_x + dx), static_cast<int16_t>(n.base_y + dy), 0);
	};
	const Child_result on = play_replay_in_child(steps, shots, cheat_options(true), [&](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&bad](const std::string& what) {
			std::cout << what << std::endl;
			++bad;
		};
		std::cout << "enabled " << cheat.enabled << " god " << cheat.god_mode << std::endl;
		if (!cheat.enabled || !cheat.god_mode) {
			fail("god mode is off");
		}
		const Actor* member = gwin.npc_by_number(synthetic_game_npc::last_member);
		if (member == nullptr || member->get_flag(4) || member->get_chunk() == nullptr) {
			fail("the dead member did not rise");
		}
		const Game_clock& clock = *gwin.get_clock();
		std::cout << "time " << clock.get_hour() << ":" << clock.get_minute() << std::endl;
		if (clock.get_hour() % 3 != 0) {
			fail("not at the start of a period");
		}
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		std::cout << "avatar " << a.x - n.base_x << "," << a.y - n.base_y << " map " << gwin.get_map()->get_num()
		          << std::endl;
		if (a != base(5, 2) || gwin.get_map()->get_num() != 0) {
			fail("the Avatar is not at the pointer's tile on map 0");
		}
		std::cout << "view " << gwin.get_scrolltx() - n.base_x << "," << gwin.get_scrollty() - n.base_y << std::endl;
		std::vector<std::string> said;
		for (const auto& text : gwin.get_effects()->get_texts()) {
			said.push_back(text->get_text());
		}
		// The earlier texts have gone by now (the frames at the marks show
		// them); entering map editing said so last.
		if (std::find(said.begin(), said.end(), "Map Editor Mode Enabled") == said.end()) {
			fail("entering map editing was not said");
		}
		if (!cheat.map_edit_mode) {
			fail("not in map editing");
		}
		const int left = count_coins(gwin, base(-2, -2));
		const int pasted = count_coins(gwin, base(-4, -2));
		std::cout << "coins " << left << " " << pasted << " selected " << cheat.selected.size() << " clipboard "
		          << cheat.clipboard.size() << std::endl;
		if (left != 1 || pasted != 1 || cheat.clipboard.size() != 1) {
			fail("the coins were not copied and pasted two tiles west");
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(on.exit_code, 0) << on.out << on.err;
	expect_replay_golden(steps, shots, root + "/tests/tools/golden");

	// Cheats off: the cheat keys do nothing, so the world saved after the
	// sequence is the one saved after it without those keys.
	std::vector<Replay_step> without_keys;
	for (const Replay_step& step : steps) {
		if (step.event.type != SDL_EVENT_KEY_DOWN && step.event.type != SDL_EVENT_KEY_UP) {
			without_keys.push_back(step);
		}
	}
	const std::string off_saved = dir.str() + "/off";
	const std::string plain_saved = dir.str() + "/plain";
	const Child_result off = play_replay_in_child(steps, dir.str() + "/off_shots", cheat_options(false),
	                                              [&](Game_window& gwin) {
		                                              save_world(gwin, off_saved);
		                                              return cheat.enabled || cheat.god_mode ? 3 : 0;
	                                              });
	ASSERT_EQ(off.exit_code, 0) << off.out << off.err;
	const Child_result plain = play_replay_in_child(without_keys, dir.str() + "/plain_shots", cheat_options(false),
	                                                [&](Game_window& gwin) {
		                                                save_world(gwin, plain_saved);
		                                                return 0;
	                                                });
	ASSERT_EQ(plain.exit_code, 0) << plain.out << plain.err;
	const std::vector<std::string> names = file_names(off_saved);
	ASSERT_FALSE(names.empty());
	EXPECT_EQ(names, file_names(plain_saved));
	for (const std::string& name : names) {
		EXPECT_EQ(read_text(off_saved + "/" + name), read_text(plain_saved + "/" + name)) << name;
	}
}
} // namespace
