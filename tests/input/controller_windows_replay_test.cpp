// The synthetic development game played with a virtual gamepad alone: back
// cycles the open windows and holding start tiles them. The frames at the
// marks match the pictures kept beside this test (LNTF_UPDATE_GOLDEN=1
// writes them anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
namespace sc = synthetic_containers;
namespace wf = world_files_shape;

Container_game_object* on_the_ground(Game_window& gwin, int shape) {
	Game_object_vector found;
	gwin.get_main_actor()->search_nearby(found, shape, 20, 0);
	for (Game_object* obj : found) {
		if (obj->get_owner() == nullptr && obj->to_container() != nullptr) {
			return obj->to_container();
		}
	}
	return nullptr;
}

TEST(Controller_windows_replay, BackCyclesTheWindowsAndHoldingStartTilesThem) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/pad_windows.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& g) { g.add_container_gumps(); };
	options.prepare = [](Game_window& gwin) {
		Game_object* worn = gwin.get_main_actor()->object_in_spot(sc::back_spot);
		for (Game_object* obj : {worn, static_cast<Game_object*>(on_the_ground(gwin, world_shape::bag)),
		                         static_cast<Game_object*>(on_the_ground(gwin, wf::pouch))}) {
			if (obj != nullptr) {
				obj->activate(1);
			}
		}
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
		std::vector<const Gump*> windows;
		for (const auto& node : gwin.get_gump_handler()->get_open_gumps()) {
			if (node->get_container() != nullptr && !node->is_persistent()) {
				windows.push_back(node.get());
			}
		}
		const Game_object* worn = gwin.get_main_actor()->object_in_spot(sc::back_spot);
		int bad = 0;
		std::cout << windows.size() << " windows" << std::endl;
		if (windows.size() != 3) {
			return 3;
		}
		// Back took the backpack's window (the first opened) to the top.
		if (windows.back()->get_container() != worn) {
			std::cout << "the backpack's window is not on top" << std::endl;
			++bad;
		}
		// Tiled in one row from (16, 16) by their shapes, 8 apart, in the
		// open order the cycling left.
		int x = 16;
		for (const Gump* g : windows) {
			const Gump::Rect r = g->get_shape_rect();
			std::cout << "window at " << r.x << "," << r.y << " " << r.w << "x" << r.h << std::endl;
			if (r.x != x || r.y != 16) {
				++bad;
			}
			x += r.w + 8;
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
} // namespace
