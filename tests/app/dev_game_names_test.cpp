// The development game's names: a left click names what is under the
// pointer, and the quest's land and people are what a newcomer clicks on
// first, so every thing of it (the pieces of the ground, what lies about,
// the people and what they and the containers hold) must have a name of
// the game's text rather than none.
#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "world/world_map.h"
#include "support/child_process.h"
#include "support/dev_game_art.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace test_support;

namespace {

// Each object of the chunk and, deep, what it holds, with the tile where
// it or what holds it lies.
void collect_chunk(World_chunk* chunk, std::vector<std::pair<Game_object*, Tile_pos>>& found) {
	Game_object* first = chunk != nullptr ? chunk->get_first_object() : nullptr;
	for (Game_object* o = first; o != nullptr;) {
		found.emplace_back(o, o->get_tile_pos());
		if (Container_game_object* box = o->to_container()) {
			Game_object_vector held;
			box->collect_contents(held, c_any_shapenum, c_any_qual, c_any_framenum);
			for (Game_object* h : held) {
				found.emplace_back(h, o->get_tile_pos());
			}
		}
		o = o->get_next();
		if (o == first) {
			break;
		}
	}
}

TEST(Dev_game_names, EveryThingOfTheQuestsLandHasAName) {
	// The program's own start-up sets up process-wide state: in a child.
	const Child_result r = run_in_child([] {
		Replay_options options;
		options.game = BLACK_GATE;
		options.grow = [](Synthetic_game& game) { grow_dev_game(game, Dev_game_content::quest); };
		// Over the synthetic game's own files, which name every shape by its number.
		options.before_init = [](const std::filesystem::path& game) { apply_dev_game_art(game); };
		std::ostringstream game_lines;
		std::streambuf* saved = std::cout.rdbuf(game_lines.rdbuf());
		Replay_game game = start_replay_game_through_init(options);
		std::cout.rdbuf(saved);
		Game_window& gwin = *Game_window::get_instance();
		const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
		// The land round the start, the wolf's field included.
		std::vector<std::pair<Game_object*, Tile_pos>> found;
		for (int cy = n.base_y / 16 - 3; cy <= n.base_y / 16 + 3; ++cy) {
			for (int cx = n.base_x / 16 - 3; cx <= n.base_x / 16 + 5; ++cx) {
				collect_chunk(gwin.get_map()->get_chunk(cx, cy), found);
			}
		}
		// One line per shape without a name, with where one of them lies.
		std::map<int, std::string> unnamed;
		int people = 0;
		for (const auto& [o, t] : found) {
			if (o->to_actor() != nullptr) {
				++people;
			}
			if (o->get_name().empty()) {
				unnamed.emplace(o->get_shapenum(), std::to_string(t.x - n.base_x) + "," + std::to_string(t.y - n.base_y));
			}
		}
		for (const auto& [shape, where] : unnamed) {
			std::cout << "no name for shape " << shape << " at " << where << std::endl;
		}
		// The Avatar's party, the miller and the wolf at least, so that
		// people were looked at.
		if (people < 6) {
			std::cout << "only " << people << " people in the land" << std::endl;
			return 1;
		}
		return unnamed.empty() ? 0 : 1;
	});
	EXPECT_EQ(r.exit_code, 0) << r.out;
}
} // namespace
