// The item, keyring and placing commands on the synthetic Black Gate game,
// by recorded input: the take-all button of the townsperson's open chest
// (a warning first, then everything up to the anvil), keys dragged onto the
// keyring, TRY_KEYS on the targeted locked chest, USEFOOD with its eater
// list, and placing 5 of the 12 coins where the pointer rests when Space
// answers. The frames at the marks match the pictures kept beside this test
// (LNTF_UPDATE_GOLDEN=1 writes them anew).
#include "actors/actor.h"
#include "app/keybinder.h"
#include "engine_data_paths.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/hint_line.h"
#include "input/prompted_commands.h"
#include "usecode/ucmachine.h"
#include "input/targeting.h"
#include "objs/container_game_object.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "usecode/keyring.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using namespace test_support;

namespace {
namespace is = synthetic_item_scene;
namespace wf = world_files_shape;

Game_object* at_offset(Game_window& gwin, int shape, int dx, int dy) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	Game_object_vector found;
	gwin.get_main_actor()->search_nearby(found, shape, 30, 0);
	for (Game_object* obj : found) {
		const Tile_pos t = obj->get_tile_pos();
		if (obj->get_owner() == nullptr && t.x == n.base_x + dx && t.y == n.base_y + dy) {
			return obj;
		}
	}
	return nullptr;
}

Container_game_object* avatar_pack(Game_window& gwin) {
	Game_object* pack = gwin.get_main_actor()->object_in_spot(is::pack_spot);
	return pack != nullptr ? pack->to_container() : nullptr;
}

// The test's own commands, bound to keys the built-in set leaves free:
// placing 5 of the pack's coins, and the locked chest as the thing target.
void place_five_coins(const int32_t*) {
	Game_window* gwin = Game_window::get_instance();
	Game_object_vector coins;
	gwin->get_main_actor()->collect_contents(coins, world_shape::coins, c_any_qual, c_any_framenum);
	if (!coins.empty()) {
		place_item(coins.front(), 5, {});
	}
}

void target_locked_chest(const int32_t*) {
	Game_window* gwin = Game_window::get_instance();
	if (Game_object* chest = at_offset(*gwin, wf::chest, is::locked_chest_dx, is::locked_chest_dy)) {
		set_item_target(chest, false);
	}
}

const Key_action place_five_action{"TEST_PLACE_FIVE", place_five_coins, nullptr, 0, 0, 0, 1, 1, 1, 0};
const Key_action target_chest_action{"TEST_TARGET_CHEST", target_locked_chest, nullptr, 0, 0, 0, 1, 1, 1, 0};

// How many of each shape the world around the Avatar holds, quantities
// counted: on the ground, in the containers there and in the party's
// belongings, each object once.
std::map<int, int> counts(Game_window& gwin, const std::vector<int>& shapes) {
	std::vector<Game_object*> seen;
	const auto note = [&](Game_object* obj) {
		if (std::find(seen.begin(), seen.end(), obj) == seen.end()) {
			seen.push_back(obj);
		}
	};
	Game_object_vector around;
	gwin.get_main_actor()->search_nearby(around, c_any_shapenum, 40, 0);
	for (Game_object* obj : around) {
		note(obj);
		if (Container_game_object* box = obj->to_container()) {
			Game_object_vector inside;
			box->collect_contents(inside, c_any_shapenum, c_any_qual, c_any_framenum);
			for (Game_object* each : inside) {
				note(each);
			}
		}
	}
	std::map<int, int> out;
	for (const int shape : shapes) {
		out[shape] = 0;
	}
	for (const Game_object* obj : seen) {
		if (const auto it = out.find(obj->get_shapenum()); it != out.end()) {
			it->second += obj->get_quantity();
		}
	}
	return out;
}

const std::vector<int> counted_shapes = {world_shape::stone, wf::anvil, world_shape::lamp, world_shape::coins,
                                         wf::key, is::food};

std::map<int, int>& counts_at_start() {
	static std::map<int, int> start;
	return start;
}

// The hint line's texts in the order they were shown, as each replayed
// event found them: no frame shows the hint line yet.
std::vector<std::string>& hints_seen() {
	static std::vector<std::string> seen;
	return seen;
}

bool SDLCALL note_hint(void*, SDL_Event*) {
	const std::string& now = hint_line().last_text;
	if (!now.empty() && (hints_seen().empty() || hints_seen().back() != now)) {
		hints_seen().push_back(now);
	}
	return true;
}

// The pointer's last place in the recorded input (window pixels, scale 2)
// when Space answered the place prompt.
constexpr int place_pointer_x = 360;
constexpr int place_pointer_y = 340;

TEST(Item_commands_replay, TakeAllKeysFoodAndPlacingByRecordedInput) {
	const std::string root = Engine_data::source_root;
	const std::vector<Replay_step> steps = parse_replay(read_text(root + "/tests/input/replays/item_commands.txt"));
	Temp_dir dir;
	const std::string shots = dir.str() + "/shots";
	Replay_options options;
	options.game = BLACK_GATE;
	options.party_follows = false;
	options.grow = [](Synthetic_game& g) { g.add_item_scene(); };
	options.prepare = [](Game_window& gwin) {
		set_engine_messages(3840, 4200);
		// The synthetic Black Gate Avatar starts held still by its record;
		// the mouse acts only for a free one.
		gwin.get_main_actor()->clear_flag(Actor::bg_dont_move);
		SDL_AddEventWatch(note_hint, nullptr);
		keybinder->bind(SDLK_F9, 0, &place_five_action, 0, nullptr);
		keybinder->bind(SDLK_F10, 0, &target_chest_action, 0, nullptr);
		if (Game_object* chest = at_offset(gwin, wf::chest, is::shop_chest_dx, is::shop_chest_dy)) {
			chest->activate(1);
		}
		counts_at_start() = counts(gwin, counted_shapes);
	};
	const Child_result r = play_replay_in_child(steps, shots, options, [](Game_window& gwin) {
		int bad = 0;
		const auto fail = [&](const std::string& why) {
			std::cout << why << std::endl;
			++bad;
		};
		note_hint(nullptr, nullptr);
		const std::vector<std::string> expected_hints = {
		    "Click again to take everything.",
		    "Took one item.",
		    "That key does not go on the keyring.",
		    "Place 5 12 shape 20 where?",
		    "Placed 5 12 shape 20.",
		};
		// The target line the test's own key brought is no command's.
		std::vector<std::string> hints;
		for (const std::string& h : hints_seen()) {
			if (h.rfind("Target:", 0) != 0) {
				hints.push_back(h);
			}
		}
		if (hints != expected_hints) {
			for (const std::string& h : hints) {
				std::cout << "hint '" << h << "'" << std::endl;
			}
			fail("the hint line did not say what each command did");
		}

		// Take-all: the stone went into the Avatar's backpack; the anvil,
		// too heavy, stopped it, and the lamp after it stayed.
		Container_game_object* pack = avatar_pack(gwin);
		Game_object* shop = at_offset(gwin, wf::chest, is::shop_chest_dx, is::shop_chest_dy);
		const auto holds = [](Game_object* box, int shape) {
			Container_game_object* c = box != nullptr ? box->to_container() : nullptr;
			Game_object_vector found;
			return c != nullptr ? c->collect_contents(found, shape, c_any_qual, c_any_framenum) : 0;
		};
		if (pack == nullptr || holds(pack, world_shape::stone) != 1 || holds(shop, world_shape::stone) != 0) {
			fail("the stone is not in the Avatar's backpack");
		}
		if (holds(shop, wf::anvil) != 1 || holds(shop, world_shape::lamp) != 1) {
			fail("the take-all did not stop at the anvil");
		}

		// The keyring holds the key of quality 6 alone; the key of quality
		// 255 is still an object.
		const Key_ring& ring = gwin.get_usecode()->get_keyring();
		if (ring.size() != 1 || !ring.contains(6)) {
			fail("the keyring does not hold just the key of quality 6");
		}
		Game_object_vector keys;
		gwin.get_main_actor()->search_nearby(keys, wf::key, 40, 0);
		if (std::none_of(keys.begin(), keys.end(), [](const Game_object* k) { return k->get_quality() == 255; })) {
			fail("the key of quality 255 is gone");
		}

		// TRY_KEYS: the Avatar's key opened the targeted chest.
		Game_object* locked = at_offset(gwin, wf::chest, is::locked_chest_dx, is::locked_chest_dy);
		if (locked == nullptr || locked->get_framenum() != 0) {
			fail("the locked chest was not unlocked");
		}

		// USEFOOD: the eater list's first entry fed the hungriest member.
		for (int m = 0; m <= synthetic_game_npc::last_member; ++m) {
			const int food = gwin.npc_by_number(m)->property_value(Actor::food_level);
			const int want = m == is::hungry_member ? static_cast<int>(is::hungry_food) + is::food_value : 18;
			if (food != want) {
				fail("NPC " + std::to_string(m) + " has food level " + std::to_string(food));
			}
		}

		// Placing: 5 coins on the tile under the pointer, 7 left in the pack.
		Game_object_vector coins;
		gwin.get_main_actor()->search_nearby(coins, world_shape::coins, 40, 0);
		const int tx = gwin.get_scrolltx() + place_pointer_x / 2 / 8;
		const int ty = gwin.get_scrollty() + place_pointer_y / 2 / 8;
		const bool placed = std::any_of(coins.begin(), coins.end(), [&](const Game_object* c) {
			const Tile_pos t = c->get_tile_pos();
			std::cout << "coins " << c->get_quantity() << " at " << t.x - tx << "," << t.y - ty << std::endl;
			return c->get_owner() == nullptr && c->get_quantity() == 5 && std::abs(t.x - tx) <= 1 &&
			       std::abs(t.y - ty) <= 1;
		});
		if (!placed) {
			fail("no 5 coins lie where the pointer was");
		}
		Game_object_vector carried;
		if (pack != nullptr) {
			pack->collect_contents(carried, world_shape::coins, c_any_qual, c_any_framenum);
		}
		if (carried.size() != 1 || carried.front()->get_quantity() != is::pack_coins - 5) {
			fail("the pack does not keep 7 coins");
		}

		// Nothing made, nothing lost: one key went onto the ring, the
		// food was eaten.
		std::map<int, int> want = counts_at_start();
		want[wf::key] -= 1;
		want[is::food] -= 1;
		const std::map<int, int> now = counts(gwin, counted_shapes);
		for (const auto& [shape, n] : now) {
			if (n != want[shape]) {
				fail("shape " + std::to_string(shape) + ": " + std::to_string(n) + ", not " +
				     std::to_string(want[shape]));
			}
		}
		return bad == 0 ? 0 : 3;
	});
	ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
	expect_replay_golden(steps, shots, root + "/tests/input/golden");
}
} // namespace
