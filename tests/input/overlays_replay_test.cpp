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
#include "shapes/font_registry.h"
#include "support/archive_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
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
		// The game's own palettes in the replay's distinct colours: the
		// dungeon's palette and the one of the daylight it leaves it for
		// are loaded on the way.
		game.world().folders().write_static("palettes.flx",
		                                    flex_file(std::vector<Bytes>(12, distinct_palette_bytes())));
	};
	// What a test command gives as the game starts: three notices and the
	// target line with two button glyphs.
	options.prepare = [](Game_window&) {
		// The development game has no menu font of its own: the lines are
		// written in the ASCII font of add_text_fonts.
		Font_registry::add_font("MENU_FONT", File_spec("<PATCH>/fonts.vga"), File_spec("<PATCH>/fonts.vga"), 0, 1, 1);
		for (const char* text : {"The door is locked.", "Thou hast no key.", "Searching..."}) {
			show_hint(text, false);
		}
		show_skill_hint("Iolo", "\x01" "A talk   \x01" "X inventory");
	};
	// What the game shows at each mark: where the Avatar stands, whether it
	// is in a dungeon, the minimap and its caption, the notices queued.
	static std::string seen;
	options.at_mark = [](Game_window& gwin, const std::string& mark) {
		const Tile_pos at = gwin.get_main_actor()->get_tile_pos();
		const Corner_minimap_state& shown = corner_minimap_state();
		std::ostringstream line;
		line << mark << ": dungeon " << (gwin.get_dungeon_level() != 0 ? "yes" : "no") << ", minimap "
		     << shown.map_visible << ", caption " << shown.button_visible << ", notices "
		     << notice_queue().entries.size() << " (the Avatar at " << at.x << "," << at.y << ")\n";
		seen += line.str();
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window&) {
		std::cout << seen;
		// The Avatar's tile is left out of the comparison.
		std::string shown;
		std::istringstream lines(seen);
		for (std::string line; std::getline(lines, line);) {
			shown += line.substr(0, line.find(" (")) + "\n";
		}
		return shown == "overlays_start: dungeon no, minimap 1, caption 1, notices 3\n"
		                "overlays_dungeon: dungeon yes, minimap 0, caption 1, notices 0\n"
		                "overlays_back: dungeon no, minimap 1, caption 1, notices 0\n"
		           ? 0
		           : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
} // namespace
