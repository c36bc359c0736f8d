// Dragging played by recorded mouse input in the main loop of the synthetic
// development game: the coins moved two tiles over the ground, then onto the
// bag that lies in the open chest, which takes them; the crate dragged onto
// a column taller than the Avatar reaches is refused and stays where it was. The frames
// at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew), and the world holds as many of
// every shape as before.
#include "actors/actor.h"
#include "app/drag_state.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_counts.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace test_support;

namespace {
namespace ds = synthetic_drag_scene;
namespace wf = world_files_shape;

Game_object* first_of(Game_window& gwin, int shape) {
	Game_object_vector found;
	gwin.get_main_actor()->search_nearby(found, shape, 30, 0);
	return found.empty() ? nullptr : found.front();
}

std::string describe(const std::map<int, int>& counts) {
	std::string s;
	for (const auto& [shape, n] : counts) {
		s += " " + std::to_string(shape) + ":" + std::to_string(n);
	}
	return s;
}

TEST(Drag_replay, TheCoinsGoTwoTilesThenIntoTheBagAndTheCrateStaysOffTheColumn) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/app/replays/drag_coins.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
	const auto tile_of = [&](const Game_object* obj) {
		const Tile_pos t = obj->get_tile_pos();
		return std::to_string(t.x - n.base_x) + "," + std::to_string(t.y - n.base_y);
	};
	Replay_options options;
	options.party_follows = false;
	options.grow = [](Synthetic_game& g) { g.add_drag_scene(); };
	options.prepare = [](Game_window&) { drag_flashes().clear(); };
	// The counts at the first mark, before anything moved.
	std::string before;
	options.at_mark = [&before](Game_window& gwin, const std::string& mark) {
		if (mark == "drag_start") {
			before = describe(shape_totals_around(gwin.get_main_actor()));
		}
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [&](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&](const std::string& why) {
			std::cout << why << std::endl;
			++bad;
		};
		Game_object* chest = first_of(gwin, wf::chest);
		Container_game_object* box = chest != nullptr ? chest->to_container() : nullptr;
		Game_object_vector inside;
		if (box != nullptr) {
			box->collect_contents(inside, c_any_shapenum, c_any_qual, c_any_framenum);
		}
		Game_object* bag = nullptr;
		for (Game_object* obj : inside) {
			if (obj->get_shapenum() == world_shape::bag) {
				bag = obj;
			}
		}
		if (bag == nullptr || bag->get_owner() != chest) {
			fail("the bag is no longer in the chest");
			return 3;
		}
		// The coins left the ground for the bag, whole.
		Game_object_vector coins;
		gwin.get_main_actor()->search_nearby(coins, world_shape::coins, 30, 0);
		int loose = 0;
		for (Game_object* c : coins) {
			std::cout << "coins at " << tile_of(c) << (c->get_owner() != nullptr ? " inside" : "") << std::endl;
			loose += c->get_owner() == nullptr ? 1 : 0;
		}
		Game_object* held = bag->find_content(world_shape::coins, c_any_qual, c_any_framenum);
		if (loose != 0 || held == nullptr || held->get_quantity() != 50) {
			fail("the bag did not take the 50 coins");
		}
		// The crate was refused the column's top and lies where it lay: the
		// top is above what the Avatar reaches from where it stands.
		Game_object* crate = first_of(gwin, world_shape::crate);
		if (crate == nullptr || tile_of(crate) != std::to_string(ds::crate_dx) + "," + std::to_string(ds::crate_dy) ||
		    crate->get_lift() != 0) {
			fail("the crate moved");
		}
		if (gwin.get_main_actor()->get_lift() + 5 >= ds::column_lifts) {
			fail("the Avatar stands high enough to reach the column's top");
		}
		// The pointer told why: no way up there (49), and nothing else was
		// refused.
		const std::vector<int>& flashes = drag_flashes();
		std::cout << "pointer flashes:";
		for (const int f : flashes) {
			std::cout << " " << f;
		}
		std::cout << std::endl;
		if (flashes != std::vector<int>{49}) {
			fail("the crate's refusal did not show pointer 49 alone");
		}
		const std::string after = describe(shape_totals_around(gwin.get_main_actor()));
		std::cout << "counts before:" << before << std::endl << "counts after: " << after << std::endl;
		if (before != after) {
			fail("the world's counts per shape changed");
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/app/golden");
}
} // namespace
