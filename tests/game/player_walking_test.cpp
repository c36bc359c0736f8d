// Steering the player's actor on pictured grid worlds: straight steps,
// side steps, shut doors, lifts, the drop between floors, the world's seam,
// the barge, path walking and the party following.
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/npc_actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/barge_object.h"
#include "support/captured_output.h"
#include "support/party_world.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using namespace test_support;

namespace {
namespace ws = world_shape;
// Directions run clockwise from north: 0 is north, 2 east, 4 south and 6 west, with y growing
// southward. The two tables are read with the same index, so direction 1 is (1, -1), north-east.
constexpr int dir_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int dir_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Brings a coordinate into 0 .. 3071. The remainder of a negative number is negative in C++, hence
// the added 3072 and the second remainder: -1 becomes 3071, and 3072 becomes 0.
int wrap(int v) {
	return ((v % 3072) + 3072) % 3072;
}

// The window point 40 pixels from the Avatar's tile in the direction.
std::pair<int, int> point_toward(Game_window& gwin, const Actor& a, int dir) {
	const Tile_pos p = a.get_tile_pos();
	int sx = 0;
	int sy = 0;
	gwin.tile_to_screen(p.x, p.y, p.z, sx, sy);
	return {sx + 40 * dir_dx[dir], sy + 40 * dir_dy[dir]};
}

// Aims afresh from where the Avatar stands now, so repeated calls keep the same direction even
// after a move. Returns nothing: the tests read the effect from the Avatar's action, the door or
// the barge.
void steer(Party_world& w, int dir, int speed = 100) {
	const auto [x, y] = point_toward(w.window(), w.avatar(), dir);
	w.window().walk_player_actor_toward(x, y, speed);
}

// The direction of the Avatar's walk, -1 when it has none.
int walk_direction(Party_world& w) {
	if (w.avatar().get_action() == nullptr) {
		return -1;
	}
	const Tile_pos from = w.avatar().get_tile_pos();
	const Tile_pos to = w.avatar().destination_tile();
	// A destination matches when it lies exactly one step length away, wrapped like the world
	// itself, so steps over the seam are recognised too.
	const int step = w.window().get_step_tile_delta();
	for (int d = 0; d < 8; d++) {
		if (to.x == wrap(from.x + step * dir_dx[d]) && to.y == wrap(from.y + step * dir_dy[d])) {
			return d;
		}
	}
	// A walk that ends anywhere else gives -2, which no case expects, so it cannot pass for a
	// stop.
	return -2;
}

TEST(Player_walking, AimsStraightOrStepsAsideOrStops) {
	struct Case {
		const char* what;
		std::vector<std::string> picture;
		int expected; // -1: stopped
	};
	const Case cases[] = {
	    {"open ground: straight north", {".....", ".....", "..@..", ".....", "....."}, 0},
	    {"wall ahead: north-east", {".....", "..#..", "..@..", ".....", "....."}, 1},
	    {"wall ahead and north-east: north-west", {".....", "..##.", "..@..", ".....", "....."}, 7},
	    {"all three blocked: stops", {".....", ".###.", "..@..", ".....", "....."}, -1},
	};
	for (const Case& c : cases) {
		Party_world w(c.picture);
		steer(w, 0);
		EXPECT_EQ(walk_direction(w), c.expected) << c.what;
	}
}

// A shut door along y that never opens: every use is counted.
class Jammed_door : public Ireg_game_object {
public:
	using Ireg_game_object::Ireg_game_object;
	// Counts the use and leaves the frame alone, so the door is still shut for the next bump. The
	// counter is what tells a bump that was acted on from one that was held back.
	void activate(int) override { ++uses; }
	int uses = 0;
};

TEST(Player_walking, TheSameShutDoorIsTriedAgainOnlyAfter1500Ms) {
	// The clock moves only when advanced, so the limit can be hit to the millisecond: bumps at
	// 50000 and 51500 use the door, the one at 51499 does not.
	Ticks::Manual_clock clock(50000);
	Party_world w({"..#..", "..D@.", "..D..", "..D..", "..#.."});
	const Tile_pos south = w.grid.mark('D', 2);
	auto door = w.grid.world().place<Jammed_door>(34, south.x, south.y, 0);
	// Were this shape and frame no shut door, the bumps below would test a plain wall.
	ASSERT_TRUE(door->is_shut_door());
	// West, toward the door's south tile.
	steer(w, 6);
	EXPECT_EQ(door->uses, 1);
	EXPECT_EQ(w.avatar().get_action(), nullptr) << "a door bump is no step";
	clock.advance(1499);
	steer(w, 6);
	EXPECT_EQ(door->uses, 1) << "the same door within 1499 ms";
	clock.advance(1);
	steer(w, 6);
	EXPECT_EQ(door->uses, 2) << "the same door at 1500 ms";
}

TEST(Player_walking, ALockedDoorFrameShowsItsMessageAndIsNotUsed) {
	Ticks::Manual_clock clock(50000);
	Party_world w({"..#..", "..D@.", "..D..", "..D..", "..#.."});
	const Tile_pos south = w.grid.mark('D', 2);
	auto door = w.grid.world().place<Jammed_door>(34, south.x, south.y, 0);
	// Frame 2 makes the same door shape count as locked; the bump must then neither use the door
	// nor start a step.
	door->change_frame(2);
	steer(w, 6);
	EXPECT_EQ(door->uses, 0);
	EXPECT_EQ(w.avatar().get_action(), nullptr);
}

// A two-lift step ahead: a walker steps aside; a flyer or an actor that
// keeps its lift (type flag bits 4 and 3) goes straight up onto it, and the
// step's own test lets it stand there. A whole storey stays a wall.
TEST(Player_walking, AStepOfTwoLiftsIsBlockedOnlyForAWalker) {
	struct Case {
		const char* what;
		int type_flag; // -1: the walker as made
		int rise;
		int dir;
		int lift; // at the tile ahead; -1 blocked
	};
	const Case cases[] = {
	    {"walker", -1, 2, 1, -1},
	    {"flyer", Actor::tf_fly, 2, 0, 2},
	    {"keeps its lift", 3, 2, 0, 2},
	    {"flyer at a storey", Actor::tf_fly, 5, 1, -1},
	};
	for (const Case& c : cases) {
		Party_world w({".....", ".....", "..@..", ".....", "....."});
		if (c.type_flag >= 0) {
			w.avatar().set_type_flag(c.type_flag);
		}
		const Tile_pos at = w.avatar().get_tile_pos();
		// A two-lift block, or a tall one and a two-lift one on it.
		w.grid.world().place(ws::tall, at.x, at.y - 1, 0);
		// The heights add up: the tall block fills two lifts, and for a rise of 5 a second one at
		// lift 2 and a one-lift block at lift 4 bring the top to 5.
		if (c.rise == 5) {
			w.grid.world().place(ws::tall, at.x, at.y - 1, 2);
			w.grid.world().place(ws::block, at.x, at.y - 1, 4);
		}
		// tile_is_blocked writes the lift the actor would stand at back into its tile, so ahead
		// starts at the Avatar's own lift and reads 2 afterwards where the rise was taken.
		Tile_pos ahead(at.x, at.y - 1, at.z);
		const bool blocked = w.avatar().tile_is_blocked(ahead, &at, 0);
		EXPECT_EQ(blocked ? -1 : ahead.z, c.lift) << c.what;
		steer(w, 0);
		EXPECT_EQ(walk_direction(w), c.dir) << c.what;
	}
}

TEST(Player_walking, AStuckActorBetweenFloorsDropsToTheFloorBelow) {
	struct Case {
		int lift;
		int after;
	};
	// Floors lie five lifts apart: lift 3 falls to 0, while 0, 5 and 10 already are floors and
	// stay.
	for (const Case c : {Case{0, 0}, Case{3, 0}, Case{5, 5}, Case{10, 10}}) {
		Party_world w({".....", ".###.", ".#@#.", ".###.", "....."});
		// Walls up to lift 15, so that the pocket holds at every lift.
		for (int dy = -1; dy <= 1; dy++) {
			for (int dx = -1; dx <= 1; dx++) {
				const Tile_pos at = w.avatar().get_tile_pos();
				if (dx != 0 || dy != 0) {
					w.grid.world().place(35, at.x + dx, at.y + dy, 5);
					w.grid.world().place(35, at.x + dx, at.y + dy, 10);
				}
			}
		}
		const Tile_pos at = w.avatar().get_tile_pos();
		w.avatar().move(at.x, at.y, c.lift);
		steer(w, 0);
		EXPECT_EQ(w.avatar().get_action(), nullptr) << "lift " << c.lift;
		EXPECT_EQ(w.avatar().get_lift(), c.after) << "lift " << c.lift;
	}
}

TEST(Player_walking, AimingAndPathWalkingWrapAtTheWorldsSeam) {
	// The Avatar stands three tiles west of the seam.
	Party_world w({"....................", "...@................", "...................."}, 3066, 100);
	ASSERT_EQ(w.avatar().get_tile_pos().x, 3069);
	steer(w, 2);
	ASSERT_NE(w.avatar().get_action(), nullptr);
	EXPECT_EQ(w.avatar().destination_tile().x, wrap(3069 + w.window().get_step_tile_delta()));
	EXPECT_LT(w.avatar().destination_tile().x, 3072);

	// The steered step must be gone first, or the check for an action after the path click would
	// be met by it.
	w.avatar().stop_action();
	// A click on the tile six east of the Avatar, past the seam.
	int sx = 0;
	int sy = 0;
	const Tile_pos p = w.avatar().get_tile_pos();
	w.window().tile_to_screen(p.x, p.y, p.z, sx, sy);
	Captured_stream out(std::cout);
	// A tile is 8 pixels wide here, so the click lies 48 pixels east: 3069 + 6 = 3075, which wraps
	// to 3.
	w.window().path_player_actor_to(sx + 6 * 8, sy, 100);
	EXPECT_EQ(out.text(), "");
	ASSERT_NE(w.avatar().get_action(), nullptr);
	EXPECT_EQ(w.avatar().destination_tile().x, 3);
}

TEST(Player_walking, ANoPathClickSaysSo) {
	// The middle column is wall from top to bottom, so G is a free tile that cannot be reached
	// from the Avatar's side.
	Party_world w({"#####", "#.#.#", "#@#G#", "#.#.#", "#####"});
	const Tile_pos goal = w.grid.mark('G');
	int sx = 0;
	int sy = 0;
	w.window().tile_to_screen(goal.x, goal.y, 0, sx, sy);
	Captured_stream out(std::cout);
	w.window().path_player_actor_to(sx, sy, 100);
	EXPECT_EQ(out.text(), "Couldn't find path for controlled actor.\n");
	EXPECT_EQ(w.avatar().get_action(), nullptr);
}

TEST(Player_walking, ARiddenBargeHeadsAtHalfTheSpeedAndPathsAreRefused) {
	Party_world w({"..........", "..........", "....@.....", "..........", ".........."});
	const Tile_pos at = w.avatar().get_tile_pos();
	auto barge = w.grid.world().place<Barge_object>(ws::barge, at.x + 2, at.y + 2, 0);
	w.window().set_moving_barge(barge.get());
	ASSERT_TRUE(barge->has_object(&w.avatar()));
	steer(w, 2, 140);
	EXPECT_EQ(barge->get_step_delay(), 70);
	EXPECT_EQ(w.avatar().get_action(), nullptr) << "the barge moves, not the Avatar";
	int sx = 0;
	int sy = 0;
	// Open ground three tiles east, which an Avatar on foot could reach; the barge is what refuses
	// the path.
	w.window().tile_to_screen(at.x + 3, at.y, 0, sx, sy);
	w.window().path_player_actor_to(sx, sy, 100);
	EXPECT_EQ(w.avatar().get_action(), nullptr);
	w.window().stop_player_actor();
	EXPECT_EQ(barge->get_step_delay(), 0);
	// The window was given a bare pointer, so it is cleared before the barge goes out of scope.
	w.window().set_moving_barge(nullptr);
}

TEST(Player_walking, HoldsAndSleepStopSteering) {
	Party_world w({".....", ".....", "..@..", ".....", "....."});
	w.window().set_usecode_hold(true);
	steer(w, 0);
	EXPECT_EQ(w.avatar().get_action(), nullptr) << "usecode hold";
	// The hold is lifted first, so that sleep alone has to stop the second try.
	w.window().set_usecode_hold(false);
	w.avatar().set_flag(Ireg_game_object::asleep);
	steer(w, 0);
	EXPECT_EQ(w.avatar().get_action(), nullptr) << "asleep";
}

TEST(Player_walking, SteeringTheAvatarCallsThePartyToFollow) {
	Party_world w({".......", "...@...", ".1.2.3.", "......."});
	// Everyone starts on schedule 11, so a change to 31, following, shows who answered the call.
	w.follower(1).set_schedule_type(11);
	w.follower(2).set_schedule_type(11);
	w.follower(2).set_flag(Ireg_game_object::asleep);
	w.follower(3).set_schedule_type(11);
	w.follower(3).set_flag(Ireg_game_object::dead);
	w.avatar().set_schedule_type(11);
	steer(w, 0);
	EXPECT_EQ(w.avatar().get_schedule_type(), 31);
	EXPECT_EQ(w.follower(1).get_schedule_type(), 31);
	EXPECT_EQ(w.follower(2).get_schedule_type(), 11) << "asleep";
	EXPECT_EQ(w.follower(3).get_schedule_type(), 11) << "dead";
	ASSERT_NE(w.avatar().get_action(), nullptr);
	EXPECT_TRUE(w.avatar().get_action()->get_formation_walk()) << "in formation the walk is steered";
}

TEST(Player_walking, TheControlledCompanionLeadsTheOthers) {
	struct Case {
		int schedule;
		int after;
	};
	// Following members trail the companion; fighting, loitering and
	// waiting ones stay; any other takes up following.
	for (const Case c : {Case{31, 31}, Case{0, 0}, Case{11, 11}, Case{15, 15}, Case{14, 31}, Case{20, 31}}) {
		Party_world w({".......", "...@...", ".1.2...", "......."});
		w.window().set_controlled_actor(&w.follower(1));
		// Schedule 11 gives way to 31 when the Avatar is steered, as in the test above, but is
		// kept here, where a companion leads.
		w.follower(2).set_schedule_type(c.schedule);
		w.avatar().set_schedule_type(c.schedule);
		w.window().party_follow_player_actor();
		EXPECT_EQ(w.follower(2).get_schedule_type(), c.after) << "member, schedule " << c.schedule;
		EXPECT_EQ(w.avatar().get_schedule_type(), c.after) << "Avatar, schedule " << c.schedule;
		EXPECT_EQ(w.follower(1).get_schedule_type(), 31) << "the companion itself is left alone";
		w.window().set_controlled_actor(nullptr);
	}
}

TEST(Player_walking, AnAssignedCompanionLeavesThePartyWithTheAvatar) {
	Party_world w({".......", "...@...", ".1.2...", "......."});
	w.window().set_controlled_actor(&w.follower(1));
	w.window().set_companion_override(true);
	w.follower(2).set_schedule_type(20);
	w.window().party_follow_player_actor();
	EXPECT_EQ(w.follower(2).get_schedule_type(), 31) << "the party follows the Avatar";
	w.window().set_controlled_actor(nullptr);
	w.window().set_companion_override(false);
}

} // namespace
