// A recorded mouse sequence played into the main loop of the synthetic
// game: the right button held walks the Avatar through the open door, a
// right double click brings it back by a found path, and of two clicks on
// the bag only the single one names it, 500 ms later (the double click
// uses it); the same on the coins, which have no use. The frames at
// the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "app/main_loop.h"
#include "engine_data_paths.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/game_object.h"
#include "usecode/ucmachine.h"
#include "support/build_paths.h"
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
TEST(Mouse_replay, TheRightButtonWalksThroughTheDoorAndADoubleClickPathsBack) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/mouse_walk.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	// The party loiters: followers would stand in the doorway on the way back.
	Replay_options options;
	options.party_follows = false;
	// The bag's or the coins' names standing over them at each of their
	// marks (the game's lines are kept from the output until the check).
	std::string names_at_marks;
	options.at_mark = [&names_at_marks](Game_window& gwin, const std::string& mark) {
		const bool bag = mark.rfind("bag_", 0) == 0;
		if (!bag && mark.rfind("pile_", 0) != 0) {
			return;
		}
		const int shape = bag ? world_shape::bag : world_shape::coins;
		int names = 0;
		for (const auto& text : gwin.get_effects()->get_texts()) {
			const Game_object* item = text->get_item();
			const std::string name = (bag ? "" : "50 ") + std::string("shape ") + std::to_string(shape);
			names += item != nullptr && item->get_shapenum() == shape && text->get_text() == name;
		}
		names_at_marks += mark + ": " + std::to_string(names) + " names\n";
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		int bad = 0;
		const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
		std::cout << "avatar " << a.x - n.base_x << "," << a.y - n.base_y << std::endl;
		if (std::abs(a.x - n.base_x) > 1 || std::abs(a.y - n.base_y) > 1) {
			std::cout << "the Avatar did not come back" << std::endl;
			++bad;
		}
		int bag_names = 0;
		for (const auto& text : gwin.get_effects()->get_texts()) {
			const Game_object* item = text->get_item();
			std::cout << "text \"" << text->get_text() << "\"" << std::endl;
			if (item != nullptr && item->get_shapenum() == world_shape::bag) {
				++bag_names;
			}
		}
		if (!gwin.get_usecode()->global_flag(100)) {
			std::cout << "the double click did not use the bag" << std::endl;
			++bad;
		}
		// The last single click's names, on the coins, were due 500 ms
		// after it and have been shown at its point.
		const Main_loop_state::Pending_names& names = main_loop_state().pending_item_names;
		std::cout << "names of the bag shown: " << bag_names << std::endl << names_at_marks;
		if (names.pending || names.x != 140 || names.y != 76) {
			std::cout << "names at " << names.x << "," << names.y << (names.pending ? " pending" : "") << std::endl;
			++bad;
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	// The double click used the bag and named nothing; the single click
	// named it (the game's text of its shape) once its 500 ms had passed,
	// not before.
	EXPECT_NE(r.out.find("bag_double: 0 names"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("bag_waiting: 0 names"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("bag_named: 1 names"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("pile_double: 0 names"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("pile_waiting: 0 names"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("pile_named: 1 names"), std::string::npos) << r.out;
	expect_replay_golden(steps, shots, root + "/tests/app/golden");
}
} // namespace

namespace {
// A walk by a found path leads the party as a walk by the keys does: the
// followers come through the doorway with the Avatar and stand round it
// where it stops (a file of them, as through any door), none left behind
// the wall nor standing in the doorway; also when it stops a tile or two
// past the door and the last of the file steps into the doorway after the
// Avatar's last step.
TEST(Mouse_replay, ARightDoubleClickLeadsThePartyThroughTheOpenDoor) {
	const std::string root = Engine_data::source_root;
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const int wall_x = n.base_x + synthetic_game_wall::dx;
	const int door_y = n.base_y + synthetic_game_wall::door_dy;
	for (const char* replay : {"party_path_walk.txt", "party_door_stop.txt"}) {
		SCOPED_TRACE(replay);
		const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/" + replay));
		Temp_dir dir;
		const std::string shots = dir.str() + "/shots";
		const Child_result r = play_replay_in_child(steps, shots, {}, [&](Game_window& gwin) {
			int bad = 0;
			const Tile_pos a = gwin.get_main_actor()->get_tile_pos();
			std::cout << "avatar " << a.x - n.base_x << "," << a.y - n.base_y << std::endl;
			if (a.x <= wall_x + 1) {
				std::cout << "the Avatar did not walk through the door" << std::endl;
				++bad;
			}
			for (int m = synthetic_game_npc::first_member; m <= synthetic_game_npc::last_member; m++) {
				const Tile_pos t = gwin.npc_by_number(m)->get_tile_pos();
				std::cout << "member " << m << " " << t.x - n.base_x << "," << t.y - n.base_y << std::endl;
				if (t.x <= wall_x || t.distance(a) > 6) {
					std::cout << "member " << m << " was left behind" << std::endl;
					++bad;
				}
				if (std::abs(t.x - wall_x) <= 1 && std::abs(t.y - door_y) <= 1) {
					std::cout << "member " << m << " stands in the doorway" << std::endl;
					++bad;
				}
			}
			return bad == 0 ? 0 : 3;
		});
		EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
	}
}
} // namespace
