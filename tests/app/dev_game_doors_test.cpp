// The development game's doors as the path finder sees them: a found path
// passes a shut door only through its middle tiles, so the hut's and the
// cellar's doors must have a doorway between their posts for a walk by path
// (a right double click, an NPC going to bed) to get in; and a door with
// walls at both ends counts as shut, so the wall's open door must lie out
// of the gap, or the rescue of a stuck follower takes it for a shut one.
#include "actors/actor.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "world/world_map.h"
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

// A door of the game and the way through it: from a tile on one side to
// the tile on the other, both offsets from the start tile.
struct Door_case {
	const char* name;
	int door_dx, door_dy; // the door's tile
	int shape;
	bool shut;
	int from_dx, from_dy, to_dx, to_dy;
};

Game_object* object_of_shape_at(Game_window& gwin, const Tile_pos& t, int shape) {
	World_chunk* chunk = gwin.get_map()->get_chunk(t.x / 16, t.y / 16);
	Game_object* first = chunk != nullptr ? chunk->get_first_object() : nullptr;
	for (Game_object* o = first; o != nullptr;) {
		if (o->get_tile_pos() == t && o->get_shapenum() == shape) {
			return o;
		}
		o = o->get_next();
		if (o == first) {
			break;
		}
	}
	return nullptr;
}

bool path_found(Game_window& gwin, const Door_case& c) {
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	Actor_pathfinder_client client(gwin.get_main_actor(), 0);
	const std::unique_ptr<Path_walking_actor_action> walk(
	    Path_walking_actor_action::make_path(Tile_pos(n.base_x + c.from_dx, n.base_y + c.from_dy, 0),
	                                         Tile_pos(n.base_x + c.to_dx, n.base_y + c.to_dy, 0), client));
	return walk != nullptr;
}

// A shut door lets a path through its doorway unless doors are walls; the
// wall's open door, lying out of its wall's gap, is no shut door (which the
// shut-in rescue would try to open) and lets a path through either way.
TEST(Dev_game_doors, APathPassesAShutDoorByItsDoorwayAndAnOpenOneAlways) {
	Replay_options options;
	options.game = BLACK_GATE;
	options.grow = [](Synthetic_game& game) {
		grow_dev_game(game, Dev_game_content::quest);
		apply_dev_game_art(game.world().folders().dir().path());
	};
	Replay_game r = start_replay_game(options);
	Game_window& gwin = r.game->window();
	const Synthetic_game_numbers n = synthetic_game_numbers(BLACK_GATE);
	namespace wall = synthetic_game_wall;
	const int hut_x = dev_hut::door_dx - 1;
	const int cellar_x = dq::door_dx - 1;
	const Door_case cases[] = {
	    {"the hut's", dev_hut::door_dx, dev_hut::south, dev_game_shape::door, true, hut_x, dev_hut::south + 1, hut_x,
	     dev_hut::south - 1},
	    {"the cellar's", dq::door_dx, dq::cellar_south, dev_game_shape::door, true, cellar_x, dq::cellar_south + 1,
	     cellar_x, dq::cellar_south - 1},
	    {"the wall's", wall::dx, wall::door_dy, world_shape::open_door, false, wall::dx - 1, wall::door_dy, wall::dx + 1,
	     wall::door_dy},
	};
	for (const Door_case& c : cases) {
		SCOPED_TRACE(c.name);
		const Tile_pos at(n.base_x + c.door_dx, n.base_y + c.door_dy, 0);
		Game_object* door = object_of_shape_at(gwin, at, c.shape);
		ASSERT_NE(door, nullptr);
		EXPECT_EQ(door->get_shapenum(), c.shape);
		EXPECT_EQ(door->is_shut_door(), c.shut);
		EXPECT_TRUE(path_found(gwin, c));
		avoid_shut_doors = true;
		EXPECT_EQ(path_found(gwin, c), !c.shut);
		avoid_shut_doors = false;
	}
}
} // namespace
