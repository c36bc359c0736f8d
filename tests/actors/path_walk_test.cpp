// Walks on pictured worlds: whole walks through a door and over the seam,
// blocked retries and re-plans, doors, reversed starts, formation timing,
// walk_then_do, and the if-else and approach walks.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "objs/directions.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/actor_fixtures.h"
#include "support/grid_world.h"
#include "support/shape_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using test_support::Grid_world;
using test_support::Toggle_door;
namespace ws = test_support::world_shape;
namespace gs = test_support::grid_shape;

namespace {

// The pictured world in view, with NPCs that think enough to open doors.
struct Walk_world {
	Walk_world(const std::vector<std::string>& picture, int x = 100, int y = 100) : x0(x), y0(y) {
		grid.lay(picture, x, y);
		grid.window().set_scroll(wrap_tile(x - 2), wrap_tile(y - 5));
		grid.window().set_view_size(8 * 40, 8 * 25);
		test_support::add_monster_record(grid.world().library(), ws::person, {{4, 10 << 2}});
	}
	// A shut door whose three tiles are the marks of that character.
	std::shared_ptr<Toggle_door> door(char c, int quality = 0) {
		return test_support::place_toggle_door(grid, c, quality);
	}
	std::shared_ptr<Npc_actor> walker(const Tile_pos& at, int delay = 200) {
		auto npc = grid.add_npc(at);
		npc->set_dormant(false);
		npc->set_frame_time(delay);
		return npc;
	}
	// Steps the actor's action the way its timer does, until it ends;
	// answers the delays it gave. on_step looks at each step as it is made.
	std::vector<int> run(Actor& actor, int limit = 400) {
		std::vector<int> delays;
		while (Actor_action* act = actor.get_action()) {
			bool changed = false;
			const int delay = Actor_action::step_checked(act, &actor, changed);
			delays.push_back(delay);
			if (on_step) {
				on_step();
			}
			if (delay == 0 || static_cast<int>(delays.size()) >= limit) {
				if (!changed) {
					actor.assign_action(nullptr);
				}
				break;
			}
			clock.advance(static_cast<uint64_t>(delay));
		}
		return delays;
	}

	Grid_world grid;
	Ticks::Manual_clock clock{5000};
	Random::Forced_draws waits;
	std::function<void()> on_step;
	int x0;
	int y0;
};

TEST(PathWalk, AnNpcWalksThroughAShutDoorAndOverTheSeamAndClosesTheDoorBehindIt) {
	Walk_world w(
	    {
	        "#########################",
	        "#....#..................#",
	        "#S...D..................#",
	        "#....D.................G#",
	        "#....D..................#",
	        "#....#..................#",
	        "#########################",
	    },
	    3062, 40);
	auto door = w.door('D', 7);
	auto npc = w.walker(w.grid.mark('S'));
	const Tile_pos goal = w.grid.mark('G');
	// A bed in the hand (a shape with the weapon frames), held at the hand
	// point of every frame.
	Shape_library& library = w.grid.world().library();
	Shape_info& hands = library.get_or_create_info(ws::person);
	Shape_info& grip = library.get_or_create_info(ws::bed);
	hands.set_weapon_offsets(std::make_unique<Shape_info::Weapon_offsets>());
	grip.set_weapon_offsets(std::make_unique<Shape_info::Weapon_offsets>());
	for (int f = 0; f < 32; f++) {
		hands.set_weapon_offset(f, 12, 20);
		grip.set_weapon_offset(f, 2, 2);
	}
	auto held = Game_object::create<Ireg_game_object>(ws::bed, 0, 0, 0, 0);
	ASSERT_TRUE(npc->add_readied(held.get(), Actor::lhand, true, true));
	Image_buffer8 buffer(320, 200);
	w.grid.window().set_paint_buffer(&buffer);
	ASSERT_TRUE(npc->walk_to_tile_by_path(npc->get_tile_pos(), goal, 200));
	struct Seen {
		Tile_pos tile;
		int frame;
		int glide_x;
		int glide_y;
		bool weapon_painted;
	};
	std::vector<Seen> seen{{npc->get_tile_pos(), npc->get_framenum(), 0, 0, true}};
	w.on_step = [&] {
		if (npc->get_tile_pos() == seen.back().tile) {
			return;
		}
		Seen s{npc->get_tile_pos(), npc->get_framenum(), 0, 0, false};
		// The glide as it starts: the whole way back to the tile before.
		npc->glide_offset(s.glide_x, s.glide_y);
		buffer.fill8(255);
		npc->paint();
		// Its frame for the walking poses, the grip (2, 2) at the hand (12, 20),
		// mirrored or not.
		const Actor::Weapon_rect& r = npc->get_weapon_rect();
		s.weapon_painted = r.w > 0 && (r.x + r.w - 1 == -10 || r.x + r.w - 1 == -18);
		seen.push_back(s);
	};
	const std::vector<int> delays = w.run(*npc);
	w.grid.window().set_paint_buffer(nullptr);
	EXPECT_EQ(npc->get_tile_pos(), goal);
	EXPECT_FALSE(door->is_open());
	EXPECT_EQ(door->uses, 2); // opened, then shut behind the walker
	// Always with quality 0, and the door keeps its own.
	EXPECT_EQ(door->qualities, (std::vector<int>{0, 0}));
	EXPECT_EQ(door->get_quality(), 7);
	ASSERT_GT(seen.size(), 20u);
	bool crossed = false;
	for (size_t i = 1; i < seen.size(); i++) {
		const Tile_pos& from = seen[i - 1].tile;
		const Tile_pos& to = seen[i].tile;
		EXPECT_TRUE(seen[i].weapon_painted) << i;
		if (from.distance_2d(to) > 1) {
			// Only the way through the door is more than a single tile.
			EXPECT_EQ(from.distance_2d(to), 2) << i;
			continue;
		}
		const int dx = wrapped_delta(to.x, from.x);
		const int dy = wrapped_delta(to.y, from.y);
		// A step facing its way, in a walking pose.
		const int facing = standing_frame_for(direction4_of_delta(-dy, dx));
		EXPECT_EQ(seen[i].frame & 0x30, facing) << i;
		EXPECT_TRUE((seen[i].frame & 15) == 1 || (seen[i].frame & 15) == 2) << seen[i].frame;
		// Gliding in from one tile back (less than another tile carried).
		if (dx != 0) {
			EXPECT_LT(seen[i].glide_x * dx, 0) << i;
			EXPECT_LE(std::abs(seen[i].glide_x), 16) << i;
		}
		crossed = crossed || (from.x == 3071 && to.x == 0);
	}
	EXPECT_TRUE(crossed);
	EXPECT_EQ(delays.back(), 0);
}

TEST(PathWalk, DoorsOnTheSeamAndAcrossChunkEdgesArePassedToTheirFarSide) {
	struct Case {
		const char* what;
		int x0, y0; // where the picture starts
		bool eastward;
	};
	// The door is the picture's sixth column.
	const Case cases[] = {
	    {"on the seam's last column, going east", 3066, 40, true},
	    {"on the seam's last column, going west", 3066, 40, false},
	    {"on the seam's first column, going east", 3067, 40, true},
	    {"on the seam's first column, going west", 3067, 40, false},
	    {"across a chunk edge, going east", 100, 13, true},
	    {"across a chunk edge, going west", 100, 13, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string row = c.eastward ? "#S...D...G#" : "#G...D...S#";
		const std::string mid = "#....D....#";
		Walk_world w({"###########", "#....#....#", row, mid, mid, "#....#....#", "###########"}, c.x0, c.y0);
		auto door = w.door('D');
		const int door_x = wrap_tile(c.x0 + 5);
		ASSERT_EQ(door->get_tile_pos().x, door_x);
		auto npc = w.walker(w.grid.mark('S'));
		const Tile_pos goal = w.grid.mark('G');
		const auto side = [&] {
			const int d = wrapped_delta(npc->get_tile_pos().x, door_x);
			return d < 0 ? -1 : d > 0 ? 1 : 0;
		};
		int last_side = side();
		int passes = 0;
		w.on_step = [&] {
			const int now = side();
			if (now != 0 && now != last_side) {
				// Through the door, never through it shut.
				EXPECT_TRUE(door->is_open()) << npc->get_tile_pos().x << "," << npc->get_tile_pos().y;
				passes++;
				last_side = now;
			}
		};
		ASSERT_TRUE(npc->walk_to_tile_by_path(npc->get_tile_pos(), goal, 200));
		w.run(*npc);
		EXPECT_EQ(npc->get_tile_pos(), goal);
		EXPECT_EQ(passes, 1);
		EXPECT_FALSE(door->is_open());
		EXPECT_EQ(door->uses, 2); // opened, then shut behind the walker
	}
}

TEST(PathWalk, ABlockedTileIsRetriedFourTimesThenTheWalkEnds) {
	Walk_world w({"S.....G"});
	auto npc = w.walker(w.grid.mark('S'));
	ASSERT_TRUE(npc->walk_to_tile_by_path(npc->get_tile_pos(), w.grid.mark('G'), 200));
	auto* walk = dynamic_cast<Path_walking_actor_action*>(npc->get_action());
	ASSERT_NE(walk, nullptr);
	// A chest put in the way after the plan was made.
	w.grid.world().place(gs::high_wall, w.x0 + 3, w.y0, 0);
	for (int i = 0; i < 10; i++) {
		w.waits.push(7);
	}
	std::vector<int> delays = w.run(*npc);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(w.x0 + 2, w.y0, 0));
	// Two steps, the failure and four retries (waits of 107), the end.
	EXPECT_EQ(delays, (std::vector<int>{200, 200, 107, 107, 107, 107, 0}));
}

TEST(PathWalk, PersistencePlansAgainAroundAnActorButNeverAroundAChest) {
	struct Case {
		const char* name;
		bool actor_in_way;
		int persistence;
		bool arrives;
		int persistence_left;
	};
	const std::vector<Case> cases{
	    {"an actor, persistent", true, 2, true, 1},
	    {"an actor, no persistence", true, 0, false, 0},
	    {"a chest, persistent", false, 2, false, 1},
	};
	for (const Case& c : cases) {
		Walk_world w({"......", "S....G", "......"});
		auto npc = w.walker(w.grid.mark('S'));
		auto* walk = new Path_walking_actor_action(nullptr, 1, c.persistence);
		npc->assign_action(walk);
		ASSERT_EQ(walk->route_to_tile(npc.get(), npc->get_tile_pos(), w.grid.mark('G'), 0, false), walk);
		npc->begin_stepping(200);
		std::shared_ptr<Actor> blocker;
		if (c.actor_in_way) {
			// A walker: it does not step aside. It goes once the walk has
			// given up on the tile and planned again.
			blocker = w.grid.add_walker(Tile_pos(w.x0 + 2, w.y0 + 1, 0));
			blocker->set_frame_time(100);
			w.on_step = [&] {
				if (walk->get_persistence() < c.persistence && blocker->get_chunk() != nullptr) {
					blocker->remove_self();
				}
			};
		} else {
			w.grid.world().place(gs::high_wall, w.x0 + 2, w.y0 + 1, 0);
		}
		for (int i = 0; i < 20; i++) {
			w.waits.push(0);
		}
		w.run(*npc);
		EXPECT_EQ(npc->get_tile_pos(), c.arrives ? w.grid.mark('G') : Tile_pos(w.x0 + 1, w.y0 + 1, 0)) << c.name;
		EXPECT_EQ(walk->get_persistence(), c.persistence_left) << c.name;
	}
}

TEST(PathWalk, AWalkOpensOneDoorOnlyAndThePartyLeavesItsDoorsToTheWindow) {
	Walk_world w({
	    "###########",
	    "#...#...#.#",
	    "#...D...E.#",
	    "#S..D...E.G",
	    "#...D...E.#",
	    "#...#...#.#",
	    "###########",
	});
	auto first = w.door('D', 9);
	auto second = w.door('E');
	auto npc = w.walker(w.grid.mark('S'));
	npc->set_flag(Actor::in_party);
	ASSERT_TRUE(npc->walk_to_tile_by_path(npc->get_tile_pos(), w.grid.mark('G'), 200));
	auto* walk = dynamic_cast<Path_walking_actor_action*>(npc->get_action());
	ASSERT_NE(walk, nullptr);
	bool waited_at_second = false;
	w.on_step = [&] { waited_at_second = waited_at_second || walk->get_blocked_count() > 0; };
	for (int i = 0; i < 20; i++) {
		w.waits.push(0);
	}
	w.run(*npc);
	EXPECT_TRUE(first->is_open()); // the party's: the window closes it
	EXPECT_EQ(first->uses, 1);
	EXPECT_EQ(first->get_quality(), 9);
	EXPECT_FALSE(second->is_open());
	EXPECT_EQ(second->uses, 0);
	EXPECT_TRUE(waited_at_second);
	// On the far side of the first door, facing back west toward it.
	EXPECT_LT(npc->get_tile_pos().x, w.grid.mark('E').x);
	EXPECT_GT(npc->get_tile_pos().x, w.grid.mark('D').x);
}

TEST(PathWalk, OwnTileSkippedReversedStartAndEndOfPath) {
	{
	Walk_world w({"S....G", "......"});
	auto npc = w.walker(w.grid.mark('S'));
	// A straight line whose first tile is the walker's own.
	auto* line = new Zombie;
	ASSERT_TRUE(line->new_path(npc->get_tile_pos(), w.grid.mark('G')));
	auto* walk = new Path_walking_actor_action(line, 3, 0);
	npc->assign_action(walk);
	EXPECT_EQ(walk->step(npc.get()), 200);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(w.x0 + 1, w.y0, 0));
	}

	// Planned backward from the goal to an unknown start in the first
	// column: the first step puts the walker straight onto the route, which
	// then leads up to the goal (the search's own start).
	Walk_world v({"......", ".....G", "......"});
	auto back = v.walker(Tile_pos(v.x0 + 3, v.y0 + 2, 0));
	auto* reversed = new Path_walking_actor_action(nullptr, 3, 0);
	back->assign_action(reversed);
	ASSERT_EQ(reversed->route_to_tile(back.get(), Tile_pos(v.x0, -1, 0), v.grid.mark('G')), reversed);
	EXPECT_EQ(reversed->step(back.get()), 200);
	EXPECT_EQ(back->get_tile_pos().x, v.x0);
	v.run(*back);
	EXPECT_EQ(back->get_tile_pos().distance_2d(v.grid.mark('G')), 1);
	EXPECT_TRUE(reversed->has_reached_end());
}

TEST(PathWalk, AFormationWalkTimesDiagonalStepsLonger) {
	Walk_world w({"S.....", "......", "......", "......"});
	auto npc = w.walker(w.grid.mark('S'));
	auto* line = new Zombie;
	ASSERT_TRUE(line->new_path(npc->get_tile_pos(), Tile_pos(w.x0 + 5, w.y0 + 2, 0)));
	auto* walk = new Path_walking_actor_action(line, 3, 0);
	walk->set_formation_walk(true);
	npc->assign_action(walk);
	// Each step answers 141 % of the speed when it went diagonally, and the
	// glide of the first straight step after one takes the plain speed.
	bool after_diagonal = false;
	int diagonals = 0;
	for (int i = 0; i < 5; i++) {
		const Tile_pos before = npc->get_tile_pos();
		w.clock.advance(100);
		const int delay = walk->step(npc.get());
		const Tile_pos after = npc->get_tile_pos();
		const bool diagonal = before.x != after.x && before.y != after.y;
		diagonals += diagonal;
		if (i < 4) {
			EXPECT_EQ(delay, diagonal ? 282 : 200) << i;
		}
		if (diagonal) {
			EXPECT_EQ(npc->get_glide_ms(), 282 + 70) << i;
		} else if (after_diagonal) {
			EXPECT_EQ(npc->get_glide_ms(), 200 + 50) << i;
		} else if (i > 0) {
			// Its own measured interval of 100 ms and a quarter.
			EXPECT_EQ(npc->get_glide_ms(), 125) << i;
		}
		after_diagonal = diagonal;
	}
	EXPECT_EQ(diagonals, 2);
	EXPECT_EQ(Actor::get_step_time_override(), 0);
}

TEST(PathWalk, WalkThenDoBuildsASequenceUnlessTheActorIsThere) {
	Walk_world w({"S...G", ".###.", ".#H#.", ".###."});
	auto npc = w.walker(w.grid.mark('S'));
	auto* then = new test_support::Counting_action({0});
	EXPECT_EQ(Actor_action::walk_then_do(npc.get(), npc->get_tile_pos(), then), then);
	Actor_action* seq = Actor_action::walk_then_do(npc.get(), npc->get_tile_pos(), then, true);
	EXPECT_NE(seq, then);
	delete seq;
	// A walk, then the then-action.
	auto* done = new test_support::Counting_action({0});
	npc->assign_action(Actor_action::walk_then_do(npc.get(), w.grid.mark('G'), done));
	w.run(*npc);
	EXPECT_EQ(npc->get_tile_pos(), w.grid.mark('G'));
	// No way into the walled pen: moved there all the same.
	auto* after = new test_support::Counting_action({0});
	npc->assign_action(Actor_action::walk_then_do(npc.get(), w.grid.mark('H'), after));
	w.run(*npc);
	EXPECT_EQ(npc->get_tile_pos(), w.grid.mark('H'));
}

TEST(PathWalk, IfElseRunsTheSuccessOrTheFailureAction) {
	Walk_world w({"S...G", ".###.", ".#H#.", ".###."});
	auto npc = w.walker(w.grid.mark('S'));
	int alive = 0;
	auto* ok = new test_support::Counting_action({0}, 0, &alive);
	auto* fail = new test_support::Counting_action({0}, 0, &alive);
	npc->assign_action(new If_else_path_actor_action(npc.get(), w.grid.mark('G'), ok, fail));
	w.run(*npc);
	EXPECT_EQ(npc->get_tile_pos(), w.grid.mark('G'));
	EXPECT_EQ(ok->steps, 1);
	EXPECT_EQ(fail->steps, 0);

	// No route into the pen: nothing runs until a failure action is set.
	auto* walk = new If_else_path_actor_action(npc.get(), w.grid.mark('H'), nullptr);
	EXPECT_TRUE(walk->is_done());
	EXPECT_EQ(walk->step(npc.get()), 0);
	auto* later = new test_support::Counting_action({50, 0});
	walk->set_failure_action(later);
	EXPECT_EQ(walk->step(npc.get()), 50);
	EXPECT_EQ(walk->step(npc.get()), 0);
	EXPECT_EQ(later->steps, 2);
	EXPECT_EQ(walk->as_if_else_path(), walk);
	delete walk;
	npc->assign_action(nullptr);
	npc->remove_self();
}

TEST(PathWalk, AnApproachChecksItsTargetEveryFewSteps) {
	Walk_world w({"S..........T", "............"});
	auto npc = w.walker(w.grid.mark('S'));
	auto target = w.grid.add_walker(w.grid.mark('T'));
	Actor_pathfinder_client client(npc.get(), 1);
	Approach_actor_action* approach =
	        Approach_actor_action::make_approach(npc->get_tile_pos(), target.get(), -1, client);
	ASSERT_NE(approach, nullptr);
	EXPECT_EQ(approach->get_check_interval(), 5);
	npc->assign_action(approach);
	// The target moves one tile: within 2 of where it stood, so the walk
	// goes on past its check.
	target->move(w.grid.mark('T').x, w.y0 + 1, 0);
	EXPECT_GT(w.run(*npc).size(), 6u);
}

TEST(PathWalk, AnApproachGivesUpOnATargetThatMovedAway) {
	Walk_world v({"S..........T", "............"});
	auto walker = v.walker(v.grid.mark('S'));
	auto far_target = v.grid.add_walker(v.grid.mark('T'));
	Actor_pathfinder_client near_client(walker.get(), 1);
	walker->assign_action(Approach_actor_action::make_approach(walker->get_tile_pos(), far_target.get(), -1,
	                                                           near_client));
	// Walked off 3 tiles: the approach gives up at its check.
	v.grid.lay({"...."}, v.x0 + 12, v.y0 + 1);
	far_target->move(v.x0 + 14, v.y0 + 1, 0);
	const std::vector<int> delays = v.run(*walker);
	EXPECT_EQ(delays.size(), 5u);
	EXPECT_EQ(delays.back(), 0);
	EXPECT_EQ(walker->get_tile_pos(), Tile_pos(v.x0 + 5, v.y0, 0));

}

TEST(PathWalk, AnApproachStopsWithinItsDistance) {
	Walk_world u({"S.....T"});
	auto near_walker = u.walker(u.grid.mark('S'));
	auto goal = u.grid.add_walker(u.grid.mark('T'));
	Actor_pathfinder_client c3(near_walker.get(), 1);
	near_walker->assign_action(Approach_actor_action::make_approach(near_walker->get_tile_pos(), goal.get(), 3, c3));
	u.run(*near_walker);
	EXPECT_EQ(near_walker->distance_to(*goal), 3);
}

} // namespace
