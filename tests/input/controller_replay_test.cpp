// The synthetic development game played with a virtual gamepad and no
// keyboard or mouse: the right stick's pointer finds the coins, the left
// trigger drags them to the bag, and the left stick walks the Avatar
// through the open door. The frames at the marks match
// the pictures kept beside this test (LNTF_UPDATE_GOLDEN=1 writes them
// anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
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
// The Avatar stands east of the wall, in the wall's chunk: it went through
// the door.
bool walked_through_the_door(Game_window& gwin) {
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const int wall_x = n.base_x + synthetic_game_wall::dx;
	const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
	std::cout << "avatar " << a.x - n.base_x << "," << a.y - n.base_y << std::endl;
	if (a.x <= wall_x || a.x / 16 != wall_x / 16) {
		std::cout << "the Avatar is not beyond the door" << std::endl;
		return false;
	}
	return true;
}

TEST(Controller_replay, ThePadAloneDragsTheCoinsToTheBagAndWalksThroughTheDoor) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/pad_play.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const Child_result r = play_replay_in_child(steps, shots, {}, [&](Game_window& gwin) {
		int bad = 0;
		bad += walked_through_the_door(gwin) ? 0 : 1;
		// The coins left their own tile for the bag's, dropped where the
		// trigger let go. A bag lying on the ground takes nothing dropped on
		// it (only a container inside another does), so they are put on top
		// of it, as a mouse drop there puts them; the bag bears nothing and
		// they come to rest on its tile at its own lift.
		Game_object_vector bags;
		gwin.get_main_actor()->search_nearby(bags, world_shape::bag, 40, 0);
		Game_object* bag = nullptr;
		for (Game_object* b : bags) {
			const Tile_pos t = b->get_tile_pos();
			if (b->get_owner() == nullptr && t.x - n.base_x == -4 && t.y - n.base_y == 4) {
				bag = b;
			}
		}
		if (bag == nullptr) {
			std::cout << "the bag is gone from its tile" << std::endl;
			return 3;
		}
		const Tile_pos bag_at = bag->get_tile_pos();
		Game_object_vector coins;
		gwin.get_main_actor()->search_nearby(coins, world_shape::coins, 40, 0);
		int on_the_bag = 0;
		for (const Game_object* c : coins) {
			const Tile_pos t = c->get_tile_pos();
			std::cout << "coins at " << t.x - n.base_x << "," << t.y - n.base_y << "," << t.z
			          << (c->get_owner() != nullptr ? " inside" : "") << std::endl;
			on_the_bag += c->get_owner() == nullptr && t.x == bag_at.x && t.y == bag_at.y && t.z == bag_at.z ? 1 : 0;
		}
		if (coins.size() != 1 || on_the_bag != 1) {
			std::cout << "the coins were not dragged onto the bag" << std::endl;
			++bad;
		}
		if (bag->count_contents(c_any_shapenum, c_any_qual, c_any_framenum) != 1) {
			std::cout << "the bag holds more or less than its stone" << std::endl;
			++bad;
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
// The same pad, and the bag lying in an open chest: a bag on the ground
// takes nothing dropped on it, one inside another container does.
TEST(Controller_replay, ThePadOpensTheChestAndItsBagTakesTheCoins) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/pad_bag.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.grow = [](Synthetic_game& g) { g.add_drag_scene(); };
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		int bad = 0;
		bad += walked_through_the_door(gwin) ? 0 : 1;
		Game_object_vector chests;
		gwin.get_main_actor()->search_nearby(chests, world_files_shape::chest, 40, 0);
		Game_object* bag = nullptr;
		Game_object* chest = nullptr;
		for (Game_object* c : chests) {
			if (Game_object* b = c->find_content(world_shape::bag, c_any_qual, c_any_framenum)) {
				bag = b;
				chest = c;
			}
		}
		Game_object* coins = bag != nullptr ? bag->find_content(world_shape::coins, c_any_qual, c_any_framenum) : nullptr;
		if (coins == nullptr || coins->get_quantity() != 50) {
			std::cout << "the bag in the chest did not take the 50 coins" << std::endl;
			++bad;
		}
		if (chest == nullptr || gwin.get_gump_handler()->find_gump(chest, c_any_shapenum) != nullptr) {
			std::cout << "the chest's gump is still open" << std::endl;
			++bad;
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
} // namespace
