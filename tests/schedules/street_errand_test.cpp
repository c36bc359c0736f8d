// The walk to a new activity's place and the street errands that idle NPCs
// take on: lamps and shutters by the hour and the game.
#include "actors/actor_action.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "schedules/schedule.h"
#include "schedules/street_maintenance.h"
#include "schedules/walk_to_schedule.h"
#include "support/town_world.h"

#include <gtest/gtest.h>

#include <vector>

using test_support::open_ground;
using test_support::probe;
using test_support::Probe_schedule;
using test_support::Town_world;
using test_support::town_entry;
namespace ts = test_support::town_shape;

namespace {

struct Hour_case {
	int hour;
	bool black_gate;
	std::vector<int> shapes;
};

// From 9 to 17 both games share the day list; 6, 7 and 8 give nothing; 18, 23, 0 and 5 give a
// night list that depends on the game. Comparing vectors also checks the order of the shapes.
TEST(StreetErrands, TheObjectsTendedFollowTheHourAndTheGame) {
	const std::vector<int> day = {290, 291, 338, 997, 526};
	const std::vector<Hour_case> cases = {
	    {9, true, day},       {17, false, day},     {6, true, {}},
	    {7, false, {}},       {8, true, {}},        {18, true, {322, 372, 336, 997, 889}},
	    {0, true, {322, 372, 336, 997, 889}},       {5, false, {290, 291, 336, 997, 889}},
	    {23, false, {290, 291, 336, 997, 889}},
	};
	for (const Hour_case& c : cases) {
		// Hour and game in one number: 181 is hour 18 in Black Gate, 50 is hour 5 outside it.
		SCOPED_TRACE(c.hour * 10 + c.black_gate);
		EXPECT_EQ(Street_maintenance_schedule::shapes_for_hour(c.hour, c.black_gate), c.shapes);
	}
}

struct Skip_case {
	int shape;
	int frame;
	int hour;
	bool skipped_outside_black_gate;
};

// For shapes 290 and 291 the answer turns with the hour: frame 3 is tended at 12 and passed over
// at 20, while frame 4 is passed over at 12 and tended at 20. For 526 only frame 2 of those listed
// is tended.
TEST(StreetErrands, OutsideBlackGateSomeFramesArePassedOver) {
	const std::vector<Skip_case> cases = {
	    {290, 3, 12, false}, {290, 4, 12, true},  {291, 7, 10, true},  {290, 3, 20, true},
	    {291, 4, 20, false}, {526, 0, 12, true},  {526, 1, 12, true},  {526, 2, 12, false},
	    {526, 4, 12, true},  {889, 5, 20, true},  {889, 6, 20, false}, {997, 0, 20, false},
	};
	for (const Skip_case& c : cases) {
		SCOPED_TRACE(c.shape * 100 + c.frame);
		EXPECT_EQ(Street_maintenance_schedule::skipped(c.shape, c.frame, c.hour, false), c.skipped_outside_black_gate);
		// The same rows in Black Gate: none of these frames is passed over there.
		EXPECT_FALSE(Street_maintenance_schedule::skipped(c.shape, c.frame, c.hour, true));
	}
}

struct Lamp_case {
	int hour;
	int lit_shape;
};

TEST(StreetErrands, ALampIsLitAndTheNpcGoesBackToItsDailyActivity) {
	for (const Lamp_case& c : {Lamp_case{10, ts::lamp_lit_day}, Lamp_case{20, ts::lamp_lit_night}}) {
		SCOPED_TRACE(c.hour);
		Town_world town(open_ground(30, 8));
		town.set_time(c.hour);
		const Tile_pos home = town.at(4, 4);
		std::vector<Schedule_entry> list;
		// Each of the eight periods gets the same activity and place, so the NPC has type 11 to go
		// back to at either hour.
		for (int period = 0; period < 8; ++period) {
			list.push_back(town_entry(period, 11, home));
		}
		auto npc = town.resident(3, "lamplighter", home, list);
		// Frame 2 is chosen so that the check at the end can tell a kept frame from one reset to 0
		// when the shape changes.
		auto lamp = town.furniture(ts::lamp_unlit, town.at(14, 4), 2);
		Probe_schedule* s = probe(npc, 11);
		ASSERT_TRUE(s->try_street_maintenance());
		// 33 is the type of the errand; the loop below waits for it to go away.
		ASSERT_EQ(npc->get_schedule_type(), 33);
		auto* errand = dynamic_cast<Street_maintenance_schedule*>(npc->get_schedule());
		ASSERT_NE(errand, nullptr);
		// Usecode still sees the activity the errand interrupted.
		EXPECT_EQ(errand->reported_type(npc.get()), 11);
		EXPECT_EQ(errand->get_object(), lamp.get());
		EXPECT_EQ(errand->get_home(), home);
		ASSERT_NE(npc->get_action(), nullptr);
		// The clock moves in steps of 100, at most 20000 in all, and stops once the errand is
		// over. The errand pointer must not be used after this, since the change of schedule
		// replaces that object.
		for (int i = 0; i < 200 && npc->get_schedule_type() == 33; ++i) {
			town.run(100);
		}
		EXPECT_EQ(lamp->get_shapenum(), c.lit_shape);
		EXPECT_EQ(lamp->get_framenum(), 2);
		// The quality is not one fixed number, so only its range, 30 to 56, is checked.
		EXPECT_GE(lamp->get_quality(), 30);
		EXPECT_LE(lamp->get_quality(), 56);
		EXPECT_EQ(npc->get_schedule_type(), 11);
	}
}

TEST(StreetErrands, NoErrandInTheMorningHoursNorTwiceWithinThePause) {
	Town_world town(open_ground(30, 8));
	auto npc = town.resident(3, "idler", town.at(4, 4));
	town.furniture(ts::lamp_unlit, town.at(10, 4));
	Probe_schedule* s = probe(npc, 11);
	town.set_time(7);
	EXPECT_FALSE(s->try_street_maintenance());
	// An ask that finds nothing to do at this hour still starts the pause of 30000.
	EXPECT_EQ(s->get_street_maintenance_time(), static_cast<int32_t>(town.clock.now() + 30000));
	town.set_time(20);
	// Hour 20 has lamps to tend and this one can be reached, so the refusal comes from the pause
	// alone.
	EXPECT_FALSE(s->try_street_maintenance());
	// Exactly the length of the pause: an ask at the moment it runs out is already allowed.
	town.clock.advance(30000);
	EXPECT_TRUE(s->try_street_maintenance());
}

TEST(StreetErrands, AnObjectWithoutAPathCountsAFailureAndLengthensThePause) {
	// The lamp stands in a closed room on the right, so the search finds it but no path leads
	// there.
	Town_world town({
	    "..........#####",
	    "..........#...#",
	    "..........#...#",
	    "..........#####",
	});
	auto npc = town.resident(3, "idler", town.at(2, 1));
	town.furniture(ts::lamp_unlit, town.at(12, 1));
	Probe_schedule* s = probe(npc, 11);
	town.set_time(21);
	EXPECT_FALSE(s->try_street_maintenance());
	EXPECT_EQ(s->get_street_maintenance_failures(), 1);
	town.clock.advance(30000);
	EXPECT_FALSE(s->try_street_maintenance());
	// The pause grows by 5000 for each failure counted before the ask. The first ask had none and
	// set 30000, which is why the second is let through here; that one finds a count of 1 and sets
	// 35000.
	EXPECT_EQ(s->get_street_maintenance_time(), static_cast<int32_t>(town.clock.now() + 5000 * 1 + 30000));
}

TEST(StreetErrands, AnNpcFarOutsideTheViewTakesNoErrand) {
	Town_world town(open_ground(30, 8));
	auto npc = town.resident(3, "idler", town.at(4, 4));
	town.furniture(ts::lamp_unlit, town.at(8, 4));
	Probe_schedule* s = probe(npc, 11);
	town.set_time(20);
	// The hour and the lamp four tiles away would allow an errand; moving the view far off is what
	// rules it out.
	town.window().set_scroll(600, 600);
	EXPECT_FALSE(s->try_street_maintenance());
	EXPECT_EQ(npc->get_schedule_type(), 11);
}

struct Game_case {
	int game;
	bool tended;
};

// The same light, frame and hour in both games, so only the game can make the difference. Where
// the light is passed over, the NPC keeps type 11.
TEST(StreetErrands, ASignLightInFrameFourIsTendedOnlyInBlackGate) {
	for (const Game_case& c : {Game_case{BLACK_GATE, true}, Game_case{SERPENT_ISLE, false}}) {
		SCOPED_TRACE(c.game);
		Town_world town(open_ground(30, 8), c.game);
		auto npc = town.resident(3, "idler", town.at(4, 4));
		town.furniture(ts::sign_light, town.at(10, 4), 4);
		Probe_schedule* s = probe(npc, 11);
		town.set_time(12);
		EXPECT_EQ(s->try_street_maintenance(), c.tended);
		EXPECT_EQ(npc->get_schedule_type(), c.tended ? 33 : 11);
	}
}

TEST(StreetErrands, AnObjectChangedMeanwhileEndsTheErrandUntended) {
	Town_world town(open_ground(30, 8));
	town.set_time(12);
	// Noon falls in period 4 of the eight, so this entry is the activity the NPC returns to.
	auto npc = town.resident(3, "idler", town.at(4, 4), {town_entry(4, 7, town.at(4, 4))});
	auto shutter = town.furniture(ts::shutter, town.at(6, 4), 1);
	probe(npc, 7);
	ASSERT_TRUE(npc->get_schedule()->try_street_maintenance());
	// The errand has already chosen the shutter in frame 1. On arrival it must notice the new
	// frame and leave it: tending it now would undo the change.
	shutter->change_frame(5); // someone else opened it
	for (int i = 0; i < 100 && npc->get_schedule_type() == 33; ++i) {
		town.run(100);
	}
	EXPECT_EQ(shutter->get_framenum(), 5);
	EXPECT_EQ(npc->get_schedule_type(), 7);
}

TEST(WalkTo, ItReportsTheTypeItWalksTowardAndAParalysedNpcWaitsOneStep) {
	Town_world town(open_ground(30, 8));
	auto npc = town.resident(3, "walker", town.at(2, 2));
	npc->set_flag(Actor::paralyzed);
	// The walking schedule is asked for its first step within this call, so one leg is already
	// counted when the test looks at it.
	npc->set_schedule_and_place(7, town.at(25, 6), 0);
	ASSERT_EQ(npc->get_schedule_type(), Actor::walk_to_schedule);
	auto* walk = dynamic_cast<Walk_to_schedule*>(npc->get_schedule());
	ASSERT_NE(walk, nullptr);
	EXPECT_EQ(walk->reported_type(npc.get()), 7);
	// The first ask only waited.
	EXPECT_EQ(walk->get_legs(), 1);
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_TRUE(npc->get_flag(Actor::paralyzed));
	testing::internal::CaptureStdout();
	// The second ask lifts the paralysis and is the first to look for a path, which is when the
	// line is printed and a retry counted.
	walk->now_what();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Finding path to schedule for " + npc->get_name() + "\n");
	EXPECT_FALSE(npc->get_flag(Actor::paralyzed));
	EXPECT_EQ(walk->get_retries(), 1);
	EXPECT_NE(npc->get_action(), nullptr);
	// Captured and dropped, only to keep the walk's messages out of the test's output. The walk
	// pointer is not used again, as arriving replaces the schedule.
	testing::internal::CaptureStdout();
	town.run(20000);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(npc->get_schedule_type(), 7);
	EXPECT_LT(npc->distance_to_tile(town.at(25, 6)), 4);
}

TEST(WalkTo, APlaceOutOfSightIsWalkedTowardThroughTheBorderOfTheWatchedArea) {
	// The view shows x 95 .. 134 and y 95 .. 119; watched, six tiles more on
	// every side: x 89 .. 140, y 89 .. 125.
	struct Case {
		const char* name;
		int dest_x;
		int dest_y;
		// Only the coordinate held at the border is checked. Going east to x 300, the goal lies at
		// 140, while its y is left open.
		int goal_x; // -1: any
		int goal_y;
	};
	const std::vector<Case> cases = {
	    {"east", 300, 104, 140, -1},
	    {"west", 20, 104, 89, -1},
	    {"south", 110, 300, -1, 125},
	    {"north", 110, 40, -1, 89},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 8));
		auto npc = town.resident(3, "walker", town.at(10, 4));
		// Built on its own and never handed to the NPC, so now_what can be called on it directly
		// and the test keeps ownership.
		Walk_to_schedule walk(npc.get(), Tile_pos(c.dest_x, c.dest_y, 0), 11, 0);
		testing::internal::CaptureStdout();
		walk.now_what();
		testing::internal::GetCapturedStdout();
		ASSERT_EQ(walk.get_retries(), 1);
		Tile_pos goal;
		ASSERT_NE(npc->get_action(), nullptr);
		ASSERT_TRUE(npc->get_action()->get_destination(goal));
		if (c.goal_x >= 0) {
			EXPECT_EQ(goal.x, c.goal_x);
		}
		if (c.goal_y >= 0) {
			EXPECT_EQ(goal.y, c.goal_y);
		}
		// The walk is dropped before the schedule and the town of this round go out of scope.
		npc->assign_action(nullptr);
	}
}

TEST(WalkTo, AnNpcOnTheWatchedAreasBorderWithItsPlaceBeyondItGetsThere) {
	// The watched area (x 89 .. 140, y 89 .. 125) ends at the NPC's column or
	// row; the place lies beyond that edge, so the border's goal is where he
	// stands.
	struct Case {
		const char* name;
		int x;
		int y;
		int dest_x;
		int dest_y;
	};
	const std::vector<Case> cases = {
	    {"west", 89, 104, 20, 104},
	    {"east", 140, 104, 300, 104},
	    {"north", 110, 89, 110, 20},
	    {"south", 110, 125, 110, 300},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 8));
		auto npc = town.resident(3, "walker", Tile_pos(c.x, c.y, 0));
		testing::internal::CaptureStdout();
		// A goal on the NPC's own tile would be a walk of no length, so the schedule has to get
		// past it or the type would never become 11.
		npc->set_schedule_and_place(11, Tile_pos(c.dest_x, c.dest_y, 0), 0);
		town.run(60000);
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(npc->get_schedule_type(), 11);
		EXPECT_LT(npc->distance_to_tile(Tile_pos(c.dest_x, c.dest_y, 0)), 4);
	}
}

TEST(WalkTo, TwoWalksWithoutAPathInARowEndByMovingTheNpc) {
	// A wall without a gap parts the NPC's room from the place at x 20, so the search for a path
	// has to fail each time.
	Town_world town({
	    "##########################",
	    "#.........#..............#",
	    "#.........#..............#",
	    "##########################",
	});
	auto npc = town.resident(3, "walker", town.at(2, 1));
	testing::internal::CaptureStdout();
	npc->set_schedule_and_place(11, town.at(20, 1), 0);
	auto* walk = dynamic_cast<Walk_to_schedule*>(npc->get_schedule());
	ASSERT_NE(walk, nullptr);
	EXPECT_EQ(walk->get_legs(), 1); // no path: a straight walk instead
	// Cancelling the action stands for a walk that ended short of the place; the schedule is then
	// asked again by hand.
	npc->assign_action(nullptr);
	walk->now_what();
	EXPECT_EQ(walk->get_legs(), 2);
	npc->assign_action(nullptr);
	walk->now_what(); // deletes the walk
	testing::internal::GetCapturedStdout();
	// The NPC is on the exact tile, not merely near it as after a real walk: the third ask gave up
	// walking and moved him.
	EXPECT_EQ(npc->get_tile_pos(), town.at(20, 1));
	EXPECT_EQ(npc->get_schedule_type(), 11);
}

} // namespace
