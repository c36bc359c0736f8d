// Container gumps played by recorded mouse input in the main loop of the
// synthetic development game: a backpack on the ground opened by a double
// click, the stone dragged into it and back out, its gump closed and opened
// again with the stone where it was put, the anvil refused by the Avatar's
// backpack as too heavy and the stone refused by a full pouch, both left
// where they were. The frames at the marks (among them the refusals'
// pointers, shown while the object is still held) match the pictures kept
// beside this test (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "app/drag_state.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "support/golden_picture.h"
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

// The movable objects of a shape around the Avatar, on the ground or in
// containers there.
std::vector<Game_object*> nearby(Game_window& gwin, int shape) {
	Game_object_vector found;
	gwin.get_main_actor()->search_nearby(found, shape, 20, 0);
	return {found.begin(), found.end()};
}

int count_inside(Game_object* obj) {
	Game_object_vector inside;
	Container_game_object* box = obj != nullptr ? obj->to_container() : nullptr;
	return box != nullptr ? box->collect_contents(inside, c_any_shapenum, c_any_qual, c_any_framenum) : 0;
}

Container_game_object* avatar_backpack(Game_window& gwin) {
	Game_object* worn = gwin.get_main_actor()->object_in_spot(sc::back_spot);
	return worn != nullptr ? worn->to_container() : nullptr;
}

TEST(Container_replay, OpenedFilledEmptiedAndBothRefusalsLeaveEverythingWhereItWas) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/gumps/replays/container_gumps.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& g) { g.add_container_gumps(); };
	options.prepare = [](Game_window& gwin) {
		drag_flashes().clear();
		// The Avatar's backpack, opened as its inventory opens it.
		if (Container_game_object* pack = avatar_backpack(gwin)) {
			pack->activate(1);
		}
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&](const std::string& why) {
			std::cout << why << std::endl;
			++bad;
		};
		const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
		const auto tile_of = [&](const Game_object* obj) {
			const Tile_pos t = obj->get_tile_pos();
			return std::to_string(t.x - n.base_x) + "," + std::to_string(t.y - n.base_y);
		};
		Container_game_object* worn = avatar_backpack(gwin);
		if (worn == nullptr) {
			fail("the Avatar wears no backpack");
		} else if (count_inside(worn) != 0) {
			fail("the Avatar's backpack took something");
		}
		Game_object* ground_pack = nullptr;
		Game_object* pouch = nullptr;
		for (Game_object* obj : nearby(gwin, wf::backpack)) {
			if (obj->get_owner() == nullptr) {
				ground_pack = obj;
			}
		}
		for (Game_object* obj : nearby(gwin, wf::pouch)) {
			pouch = obj;
		}
		if (ground_pack == nullptr || pouch == nullptr) {
			fail("the backpack or the pouch is gone from the ground");
			return 3;
		}
		std::cout << "backpack at " << tile_of(ground_pack) << ", holding "
		          << count_inside(ground_pack) << std::endl;
		if (count_inside(ground_pack) != 0) {
			fail("the stone stayed in the backpack");
		}
		if (count_inside(pouch) != 1) {
			fail("the full pouch took the stone");
		}
		// Dragged back out to the point it was first taken from, the stone
		// lies on its own tile again.
		const std::string stone_tile = std::to_string(sc::stone_dx) + "," + std::to_string(sc::stone_dy);
		int loose_stones = 0;
		for (Game_object* stone : nearby(gwin, world_shape::stone)) {
			if (stone->get_owner() == nullptr) {
				++loose_stones;
				std::cout << "stone at " << tile_of(stone) << std::endl;
				if (tile_of(stone) != stone_tile) {
					fail("the stone is not back on its tile");
				}
			}
		}
		if (loose_stones != 1) {
			fail("not one stone on the ground: " + std::to_string(loose_stones));
		}
		const std::vector<Game_object*> anvils = nearby(gwin, wf::anvil);
		if (anvils.size() != 1 || anvils.front()->get_owner() != nullptr ||
		    tile_of(anvils.front()) != std::to_string(sc::anvil_dx) + "," + std::to_string(sc::anvil_dy)) {
			fail("the anvil moved");
		}
		// The refusals as the pointer showed them, and nothing else: too
		// heavy (3), then not taken (6).
		const std::vector<int>& flashes = drag_flashes();
		std::cout << "pointer flashes:";
		for (const int f : flashes) {
			std::cout << " " << f;
		}
		std::cout << std::endl;
		if (flashes != std::vector<int>{3, 6}) {
			fail("the refusals did not show pointers 3 and 6 in turn");
		}
		// Every gump that was opened is still open but the one closed: the
		// Avatar's backpack, the reopened backpack, the pouch.
		const Gump_handler* gumps = gwin.get_gump_handler();
		if (gumps->find_gump(ground_pack, c_any_shapenum) == nullptr ||
		    gumps->find_gump(pouch, c_any_shapenum) == nullptr || gumps->find_gump(worn, c_any_shapenum) == nullptr) {
			fail("a container's gump is not open");
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/gumps/golden");
}
} // namespace
