// The synthetic development game played with a virtual gamepad alone: the
// right shoulder steps the thing target to the door and south opens it;
// south on the party's bag opens it and targets the stone inside, and
// holding south opens the stone's action menu, where the d-pad and south
// take it. The frames at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "input/targeting.h"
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
Game_object* on_the_ground_at(Game_window& gwin, int shape, int x, int y) {
	Game_object_vector found;
	gwin.get_main_actor()->search_nearby(found, shape, 20, 0);
	for (Game_object* obj : found) {
		const Tile_pos t = obj->get_tile_pos();
		if (obj->get_owner() == nullptr && t.x == x && t.y == y) {
			return obj;
		}
	}
	return nullptr;
}

TEST(Controller_targets_replay, TheShoulderStepsToTheDoorSouthOpensItAndTheStoneIsTakenFromTheBag) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/pad_targets.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& g) {
		g.add_container_gumps();
		g.add_opening_door();
		g.add_party_bag();
		g.add_menu_fonts();
	};
	// The hint line's and the action menu's texts.
	options.prepare = [](Game_window&) { set_engine_messages(0, 7000); };
	const Child_result r = play_replay_in_child(steps, shots, options, [&n](Game_window& gwin) {
		int bad = 0;
		const int door_x = n.base_x + 8;
		const int door_y = n.base_y - 4;
		if (on_the_ground_at(gwin, world_shape::door_x, door_x, door_y) != nullptr ||
		    on_the_ground_at(gwin, world_shape::open_door, door_x, door_y) == nullptr) {
			std::cout << "the door is not open" << std::endl;
			++bad;
		}
		Game_object* bag = on_the_ground_at(gwin, world_shape::bag, n.base_x + synthetic_party_bag::dx,
		                                    n.base_y + synthetic_party_bag::dy);
		if (bag == nullptr || bag->to_container() == nullptr) {
			std::cout << "the party's bag is gone" << std::endl;
			return 3;
		}
		const int left = bag->to_container()->count_contents(c_any_shapenum, c_any_qual, c_any_framenum);
		std::cout << "the bag holds " << left << std::endl;
		bad += left == 0 ? 0 : 1;
		if (gwin.get_gump_handler()->find_gump_for_object(bag) == nullptr) {
			std::cout << "the bag's window is not open" << std::endl;
			++bad;
		}
		// Taken into the backpack the Avatar wears.
		Game_object_vector stones;
		gwin.get_main_actor()->collect_contents(stones, world_shape::stone, c_any_qual, c_any_framenum);
		const Game_object* pack = gwin.get_main_actor()->object_in_spot(synthetic_containers::back_spot);
		std::cout << "the Avatar carries " << stones.size() << " stone" << std::endl;
		bad += stones.size() == 1 && pack != nullptr && stones.front()->get_owner() == pack ? 0 : 1;
		// The taken stone left the bag's window, which has nothing more to target.
		if (item_target() != nullptr) {
			std::cout << "a thing is still targeted: shape " << item_target()->get_shapenum() << std::endl;
			++bad;
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
} // namespace
