// The development game's shut doors, the hut's and the cellar's, as the
// path finder sees them: a found path passes a shut door only through its
// middle tiles, so each door must have a doorway between its posts for a
// walk by path (a right double click, an NPC going to bed) to get in.
#include "actors/actor.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "support/dev_game_art.h"
#include "support/dev_quest.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace test_support;

namespace {
namespace dq = dev_quest;

struct Shut_door {
	const char* name;
	int door_dx;   // the door's tile (its east post), from the start tile
	int outside_dy; // the row south of the door
};

// Whether a path from the tile south of the doorway's middle to the tile
// north of it is found for the Avatar.
bool path_through(Game_window& gwin, const Shut_door& door) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	Actor* avatar = gwin.get_main_actor();
	const int x = n.base_x + door.door_dx - 1;
	const Tile_pos from(x, n.base_y + door.outside_dy, 0);
	const Tile_pos to(x, n.base_y + door.outside_dy - 2, 0);
	Actor_pathfinder_client client(avatar, 0);
	const std::unique_ptr<Path_walking_actor_action> walk(Path_walking_actor_action::make_path(from, to, client));
	return walk != nullptr;
}

TEST(Dev_game_doors, APathPassesEachShutDoorThroughItsDoorwayUnlessDoorsAreWalls) {
	Replay_options options;
	options.game = BLACK_GATE;
	options.grow = [](Synthetic_game& game) {
		grow_dev_game(game, Dev_game_content::quest);
		apply_dev_game_art(game.world().folders().dir().path());
	};
	Replay_game r = start_replay_game(options);
	Game_window& gwin = r.game->window();
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	const Shut_door doors[] = {{"the hut's", dev_hut::door_dx, dev_hut::south + 1},
	                           {"the cellar's", dq::door_dx, dq::cellar_south + 1}};
	for (const Shut_door& door : doors) {
		SCOPED_TRACE(door.name);
		Tile_pos at(n.base_x + door.door_dx - 1, n.base_y + door.outside_dy - 1, 0);
		Game_object* found = World_chunk::find_door_at(at);
		ASSERT_NE(found, nullptr);
		EXPECT_EQ(found->get_shapenum(), dev_game_shape::door);
		EXPECT_TRUE(found->is_shut_door());
		EXPECT_TRUE(path_through(gwin, door));
		avoid_shut_doors = true;
		EXPECT_FALSE(path_through(gwin, door));
		avoid_shut_doors = false;
	}
}
} // namespace
