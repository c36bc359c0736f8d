// Recorded input through the program's start on the development game: the
// start menu chooses it, its title menu shows, the "intro" scene plays and
// Escape leaves it, the new-game entry opens character creation, a name is
// typed and the skin stepped, and acceptance reaches the world. The frames
// at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew); the Avatar carries the choices,
// and so does npc.dat once the game is written and read back.
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "support/engine_data_folder.h"
#include "support/input_replay.h"
#include "support/scene_fixtures.h"
#include "support/game_data_fixtures.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
std::string replay_path(const std::string& name) {
	return std::string(Engine_data::source_root) + "/tests/gamemgr/replays/" + name;
}
std::string golden_dir() {
	return std::string(Engine_data::source_root) + "/tests/gamemgr/golden";
}

// The Avatar as the check sees it: name, skin number and sex.
void print_avatar(const char* when, Game_window& gwin) {
	const Actor* avatar = gwin.get_main_actor();
	if (avatar == nullptr) {
		std::cout << when << ": no avatar" << std::endl;
		return;
	}
	std::cout << when << ": " << avatar->get_npc_name() << ", skin " << avatar->get_skin_color() << ", "
	          << (avatar->get_type_flag(Actor::tf_sex) ? "female" : "male") << std::endl;
}

TEST(Title_menu_replay, FromTheStartMenuThroughCharacterCreationIntoTheWorld) {
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	std::filesystem::create_directories(shots);
	Replay_options options;
	options.grow = [](Synthetic_game& game) { game.add_text_fonts(); };
	// A second skin, so that the steps reach another skin as well as the
	// other sex.
	options.patch_files = {
	    {"avatar_data.txt", synthetic_avatar_data({"1/0/721/1156/2/0/2/1", "1/1/989/1157/1/0/1/1"})}};
	options.menu_steps = read_text(replay_path("new_game_from_start_menu.txt"));
	options.menu_shots_dir = shots;
	options.title_menu = true;
	options.before_init = [](const std::filesystem::path& game) {
		// The start menu and the title menu's fonts come from the engine
		// archive; the scene is the one the development game carries.
		copy_built_engine_archives(game / "data");
		dev_intro_scene().write_in(game / "static", "intro");
	};
	const std::vector<Replay_step> steps = parse_replay(read_text(replay_path("new_game_world.txt")));
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
		print_avatar("set up", gwin);
		gwin.write_gamedat(true);
		// A restore reads the Avatar back from the files just written.
		gwin.reload_after_restore();
		print_avatar("read back", gwin);
		return 0;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	EXPECT_NE(r.out.find("set up: Ava Lee, skin 1, female"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("read back: Ava Lee, skin 1, female"), std::string::npos) << r.out;
	expect_replay_golden(parse_replay(options.menu_steps), shots, golden_dir());
	expect_replay_golden(steps, shots, golden_dir());
}
} // namespace
