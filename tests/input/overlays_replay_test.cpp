// Recorded input on the synthetic development game, grown by the dungeon
// patch east of the start view, through the program's main loop: three
// notices and a target line with button glyphs given as the game starts
// stack at the top of the view and age out while the right button walks the
// Avatar with its party east through the door onto the patch, where the
// corner minimap leaves (its hold caption stays), and back west off it,
// where the minimap comes back. The frames at the marks match the pictures
// kept beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "friend/coop_interface.h"
#include "game/gamewin.h"
#include "input/corner_minimap.h"
#include "input/hint_line.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
TEST(Overlays_replay, TheMinimapLeavesOnTheDungeonPatchAndComesBackWhileTheNoticesAgeOut) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/overlays_walk.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.game = DEV_GAME;
	options.grow = [](Synthetic_game& game) {
		game.add_dungeon_patch();
		game.add_text_fonts();
	};
	// What a test command gives as the game starts: three notices and the
	// target line with two button glyphs.
	options.prepare = [](Game_window&) {
		for (const char* text : {"The door is locked.", "Thou hast no key.", "Searching..."}) {
			show_hint(text, false);
		}
		show_skill_hint("Iolo", "\x01" "A talk   \x01" "X inventory");
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
		const Actor* avatar = gwin.get_main_actor();
		const Tile_pos at = avatar->get_tile_pos();
		const Corner_minimap_state& shown = corner_minimap_state();
		std::cout << "the Avatar at " << at.x << "," << at.y << "; dungeon level " << gwin.get_dungeon_level()
		          << "; minimap " << shown.map_visible << ", caption " << shown.button_visible << "; notices "
		          << notice_queue().entries.size() << std::endl;
		return shown.map_visible && shown.button_visible && notice_queue().entries.empty() &&
		               gwin.get_dungeon_level() == 0
		           ? 0
		           : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
} // namespace
