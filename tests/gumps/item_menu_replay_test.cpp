// Recorded input on the synthetic development game through the program's
// main loop, with the item menu on: a click on the pouch lists what lies
// under it, a click on the pouch's entry offers its actions, and a click on
// Take drops the pouch on the Avatar, whose own it becomes. The points are
// the game's own: where the pouch shows, and where the menus place their
// entries. The frames at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gumps/itemmenu_gump.h"
#include "gumps/text_button.h"
#include "objs/chunks.h"
#include "shapes/message_table.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
// The steps with every point left 0: the game fills them in once it runs.
// One press and release on the pouch, on its entry of the list, on Take.
constexpr const char* item_menu_steps = "100 shot item_menu_start\n"
                                        "200 motion 0 0\n"
                                        "300 button down left 0 0 1\n"
                                        "310 button up left 0 0 1\n"
                                        "1200 shot item_menu_list\n"
                                        "1300 motion 0 0\n"
                                        "1400 button down left 0 0 1\n"
                                        "1410 button up left 0 0 1\n"
                                        "1900 shot item_menu_actions\n"
                                        "2000 motion 0 0\n"
                                        "2100 button down left 0 0 1\n"
                                        "2110 button up left 0 0 1\n"
                                        "2700 shot item_menu_taken\n";

// The steps with the clicks at the three game points (window pixels, the
// window at scale 2).
std::string steps_at(const std::vector<std::pair<int, int>>& points) {
	std::string out;
	std::istringstream in(item_menu_steps);
	size_t point = 0;
	for (std::string line; std::getline(in, line);) {
		const size_t zeros = line.find(" 0 0");
		if (zeros != std::string::npos && point < points.size()) {
			const auto [x, y] = points[point];
			line.replace(zeros, 4, " " + std::to_string(2 * x + 1) + " " + std::to_string(2 * y + 1));
			point += line.find("button up") != std::string::npos ? 1 : 0;
		}
		out += line + "\n";
	}
	return out;
}

// The middle of the entry whose text is text.
bool entry_middle(const Itemmenu_gump& menu, const std::string& text, std::pair<int, int>& at) {
	for (const auto& b : menu.get_buttons()) {
		if (static_cast<const Text_button*>(b.get())->get_text() == text) {
			const Gump_widget::Rect r = b->get_rect();
			at = {r.x + r.w / 2, r.y + r.h / 2};
			return true;
		}
	}
	return false;
}

Game_object* start_view_pouch(Game_window& gwin, const Synthetic_game_numbers& n) {
	namespace sc = synthetic_containers;
	const int x = n.base_x + sc::pouch_dx;
	const int y = n.base_y + sc::pouch_dy;
	Game_object* pouch = nullptr;
	gwin.get_map()->get_chunk(x / c_tiles_per_chunk, y / c_tiles_per_chunk)->walk_objects([&](Game_object* obj) {
		const Tile_pos t = obj->get_tile_pos();
		if (obj->get_shapenum() == world_files_shape::pouch && t.x == x && t.y == y) {
			pouch = obj;
		}
	});
	return pouch;
}

TEST(Item_menu_replay, TakeFromTheMenusPutsTheClickedPouchOnTheAvatar) {
	const std::string root = Engine_data::source_root;
	std::vector<Replay_step> steps = parse_replay(item_menu_steps);
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.party_follows = false;
	options.settings = {{"config/touch/item_menu", "yes"}};
	options.grow = [](Synthetic_game& game) {
		game.add_container_gumps();
		game.add_avatar_figure();
		game.add_text_fonts();
	};
	static std::string asked;
	static Game_object* pouch = nullptr;
	// Once the game runs: the menus' texts, the Avatar a few tiles north of
	// the pouch (clear of the members, who would cover its point), and the
	// clicks where the game shows the pouch and where its menus put their
	// entries.
	options.prepare = [&steps](Game_window& gwin) {
		set_engine_messages(Itemmenu_gump::list_cancel_message, Itemmenu_gump::list_cancel_message);
		set_engine_messages(Itemmenu_gump::inventory_message, Itemmenu_gump::inventory_message + 6);
		Message_table::set_item_name(world_files_shape::pouch, "pouch");
		const Synthetic_game_numbers n = synthetic_game_numbers(DEV_GAME);
		namespace sc = synthetic_containers;
		Actor* avatar = gwin.get_main_actor();
		avatar->move(n.base_x + sc::pouch_dx, n.base_y + sc::pouch_dy - 4, 0);
		gwin.center_view_on(avatar->get_tile_pos());
		gwin.paint_all();
		pouch = start_view_pouch(gwin, n);
		if (pouch == nullptr) {
			asked = "no pouch at its place";
			return;
		}
		const Game_window::Rect r = gwin.object_screen_rect(pouch);
		const std::pair<int, int> on_pouch{r.x + r.w / 2, r.y + r.h / 2};
		Itemmenu_gump::Object_list near;
		gwin.objects_near_point_ordered(near, on_pouch.first, on_pouch.second);
		const Itemmenu_gump list(near, on_pouch.first, on_pouch.second);
		std::pair<int, int> on_entry;
		std::pair<int, int> on_take;
		Itemmenu_gump::Point pouch_point{-1, -1};
		for (const auto& [obj, point] : list.get_objects()) {
			pouch_point = obj == pouch ? point : pouch_point;
		}
		const Itemmenu_gump actions(pouch, pouch_point, list.get_x(), list.get_y());
		if (!entry_middle(list, pouch->get_name(), on_entry) ||
		    !entry_middle(actions, Message_table::message_text(Itemmenu_gump::take_message), on_take)) {
			asked = "the menus have no entry for the pouch or no Take: near " + std::to_string(near.size()) + " rect " +
			        std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
			        std::to_string(r.h) + " name '" + pouch->get_name() + "':";
			for (const Itemmenu_gump* menu : {&list, &actions}) {
				for (const auto& b : menu->get_buttons()) {
					asked += " '" + static_cast<const Text_button*>(b.get())->get_text() + "'";
				}
				asked += ";";
			}
			return;
		}
		const Tile_pos t = avatar->get_tile_pos();
		if (gwin.object_at_screen_point((t.x - gwin.get_scrolltx()) * 8, (t.y - gwin.get_scrollty()) * 8) != avatar) {
			asked = "the Avatar does not show at its own point";
			return;
		}
		const std::vector<Replay_step> clicks = parse_replay(steps_at({on_pouch, on_entry, on_take}));
		for (size_t i = 0; i < steps.size() && i < clicks.size(); i++) {
			steps[i] = clicks[i];
		}
		asked = "asked";
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
		std::cout << asked << std::endl;
		if (asked != "asked") {
			return 3;
		}
		// Dropped on the Avatar, the pouch is the Avatar's: its own add puts
		// it where the actor takes what it is given.
		const Actor* avatar = gwin.get_main_actor();
		std::cout << "the pouch's owner: shape "
		          << (pouch->get_owner() != nullptr ? pouch->get_owner()->get_shapenum() : -1) << ", spot "
		          << avatar->spot_of(pouch) << std::endl;
		return pouch->get_top_owner() == avatar && pouch->get_chunk() == nullptr ? 0 : 4;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/gumps/golden");
}
} // namespace
