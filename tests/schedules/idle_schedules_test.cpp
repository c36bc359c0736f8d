// The idle activities: loitering, wandering, dancing, grazing, children's
// games, pacing, waiting and following the player's actor.
#include "actors/actor_action.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "schedules/loiter_schedule.h"
#include "support/captured_output.h"
#include "support/town_world.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

using test_support::Captured_stream;
using test_support::open_ground;
using test_support::Town_world;
namespace ws = test_support::world_shape;

namespace {

// One call of Dance_schedule::figure() and the frames it must give. In these cases n counts for
// figure 3, where it is the length of the list: 5 gives five frames and 9 gives nine, the last
// being the standing one.
struct Figure_case {
	const char* name;
	int k;
	int dir;
	int n;
	std::vector<int8_t> frames;
};

TEST(Dance, EachFigurePlaysItsPosesTowardTheDirection) {
	// A frame is a facing plus a pose: 0 is north, 48 east, 16 south and 32 west, for directions
	// 0, 2, 4 and 6. So pose 14 to the south is 16 + 14 = 30. The turns go clockwise from the
	// given direction: from west it is 32, 0, 48, 16 and 32 again, and then the plain standing
	// frame.
	const std::vector<Figure_case> cases = {
	    {"skipping, shortest", 3, 2, 5, {48 + 14, 48 + 15, 48 + 14, 48 + 15, 48}},
	    {"skipping, south", 3, 4, 9, {30, 31, 30, 31, 30, 31, 30, 31, 16}},
	    {"bows", 4, 6, 0, {35, 36, 37, 38, 35}},
	    {"standing turn from north", 0, 0, 0, {0, 48, 16, 32, 0, 0}},
	    {"turn in pose 14 from west", 1, 6, 0, {14 + 32, 14 + 0, 14 + 48, 14 + 16, 14 + 32, 32}},
	    {"turn in pose 15 from east", 2, 2, 0, {15 + 48, 15 + 16, 15 + 32, 15 + 0, 15 + 48, 48}},
	};
	for (const Figure_case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Dance_schedule::figure(c.k, c.dir, c.n), c.frames);
	}
}

TEST(Dance, ADancerWalksToItsSpotAndThenDances) {
	Town_world town(open_ground(30, 12));
	auto npc = town.resident(3, "dancer", town.at(10, 5));
	Dance_schedule dance(npc.get());
	// Target (center - 4 + 7, center - 4 + 4); no idle usecode; figure 4.
	Random::Forced_draws draws{7, 4, 1, 4};
	dance.now_what();
	ASSERT_NE(npc->get_action(), nullptr);
	// The figure ends on its first bow, facing east, at the spot.
	bool danced = false;
	// The bows begin and end on pose 3, so frame 51 alone would not tell the end from the start.
	// The missing action does, and the tile shows that the walk to (13, 5) came first. The loop
	// gives up after 400 x 25 ms, ten seconds.
	for (int i = 0; i < 400 && !danced; ++i) {
		town.run(25);
		danced = npc->get_action() == nullptr && npc->get_tile_pos() == town.at(13, 5) &&
		         npc->get_framenum() == 48 + 3;
	}
	EXPECT_TRUE(danced);
}

// With radius 12 the target on each axis is the start - 12 + the draw. Draw 0 gives -12, 12 gives
// 0 and 23 gives +11, so the square reaches one tile less to the east and south than to the west
// and north.
TEST(Loiter, TheWalkStaysWithinTheRadiusOfWhereTheScheduleBegan) {
	struct Draw_case {
		int x_draw;
		int y_draw;
		int dx;
		int dy;
	};
	for (const Draw_case& c : {Draw_case{0, 23, -12, 11}, Draw_case{12, 12, 0, 0}, Draw_case{23, 0, 11, -12}}) {
		SCOPED_TRACE(c.x_draw);
		Town_world town(open_ground(40, 40));
		auto npc = town.resident(3, "loiterer", town.at(20, 20));
		npc->set_schedule_type(Actor::loiter_schedule);
		// The schedule is a local object driven by hand through now_what(); the NPC's own schedule
		// type is set separately above, as building the object here does not go through
		// change_schedule().
		Loiter_schedule loiter(npc.get(), 12);
		// No errand (1 of 3 missed), no idle usecode (1 of 12 missed).
		Random::Forced_draws draws{1, 5, c.x_draw, c.y_draw, 100};
		loiter.now_what();
		// Nothing may be left over: the last draw, 100, has to be taken as well, after the two
		// that choose the target.
		EXPECT_EQ(draws.left(), 0u);
		EXPECT_EQ(npc->destination_tile(), town.at(20 + c.dx, 20 + c.dy));
	}
}

TEST(Loiter, InSerpentIsleOneShapeNeverRunsIdleUsecodeWhileLoitering) {
	struct Shape_case {
		int game;
		int shape;
		bool idle_script;
	};
	namespace ts = test_support::town_shape;
	// The rule needs both the game and the shape: the same shape runs its idle usecode in Black
	// Gate, and another person runs it in Serpent Isle.
	for (const Shape_case& c : {Shape_case{SERPENT_ISLE, ts::si_exempt_person, false},
	                            Shape_case{SERPENT_ISLE, ws::person, true},
	                            Shape_case{BLACK_GATE, ts::si_exempt_person, true}}) {
		SCOPED_TRACE(c.game * 1000 + c.shape);
		Town_world town(open_ground(40, 40), c.game);
		auto npc = town.resident(3, "loiterer", town.at(20, 20));
		npc->set_shape(c.shape);
		npc->set_schedule_type(Actor::loiter_schedule);
		Loiter_schedule loiter(npc.get(), 12);
		// No errand; then the idle usecode's draw (0: it runs), or else the
		// walk's.
		Random::Forced_draws draws{1, 0, 0, 0, 0};
		loiter.now_what();
		EXPECT_EQ(Usecode_script::find_for_object(npc.get()) != nullptr, c.idle_script);
		if (!c.idle_script) {
			// With zero draws the walk goes to 20 - 12 + 0 = 8 on both axes, which shows that the
			// exempt shape went on to loiter instead of stopping without a script.
			EXPECT_EQ(npc->destination_tile(), town.at(8, 8));
		}
	}
}

TEST(Loiter, AShopLoitererAnswersTheBell) {
	Town_world town(open_ground(40, 12));
	auto bell = town.bell(town.at(25, 5));
	auto npc = town.resident(3, "shopkeeper", town.at(15, 5));
	npc->change_schedule(7);
	// Drops any action that the change of schedule gave, so that the call of now_what() below
	// starts from rest.
	npc->assign_action(nullptr);
	bell->activate(1);
	auto* loiter = dynamic_cast<Loiter_schedule*>(npc->get_schedule());
	ASSERT_NE(loiter, nullptr);
	// No errand, no idle usecode: the bell.
	Random::Forced_draws draws{1, 3};
	loiter->now_what();
	EXPECT_TRUE(loiter->is_answering_call());
	// Taking the call empties the shared handle to the rung bell, so the same ring is no longer
	// there for another shopkeeper to find.
	EXPECT_EQ(service_call_object.lock(), nullptr);
}

TEST(Wander, TheTargetIsKeptWithinTheWanderingRange) {
	Town_world town(open_ground(150, 8));
	auto npc = town.resident(3, "wanderer", town.at(5, 3));
	Wander_schedule wander(npc.get());
	// The move comes after the schedule is built, so the range is still measured from (5, 3). From
	// x 130 a step of 63 - 32 = +31 would lead to 161, which is 156 tiles from the start and past
	// the limit of 128.
	npc->move(town.at(130, 3).x, town.at(130, 3).y, 0);
	// An even draw: no errand; x + 31 (past the range), y + 0.
	Random::Forced_draws draws{0, 63, 32};
	wander.now_what();
	ASSERT_NE(npc->get_action(), nullptr);
	const Tile_pos dest = npc->destination_tile();
	// The target is pulled back to about x 5 + 128 = 133 rather than dropped. The four tiles of
	// slack either way leave room for the walk to end near the target instead of right on it.
	EXPECT_LE(wrapped_delta(dest.x, town.at(5, 3).x), 128 + 4);
	EXPECT_GE(wrapped_delta(dest.x, town.at(5, 3).x), 128 - 4);
}

// Phase 0 starts a walk, phases 1 to 3 stand, and from phase 4 on a call plays a round of grazing.
// After a round the cow walks again if 4 + the last draw is below the phase. At phase 4 that
// cannot happen with a draw of 0 or more, so a second round is always open to it.
TEST(Graze, PhasesWalkStandThenGrazeForAFewRounds) {
	Town_world town(open_ground(40, 40));
	auto npc = town.resident(3, "cow", town.at(20, 20));
	npc->change_frame(16 + 5); // facing south, mid-step
	Graze_schedule graze(npc.get());
	Random::Forced_draws draws{12, 12, 0};
	graze.now_what();
	EXPECT_EQ(graze.get_phase(), 1);
	npc->assign_action(nullptr);
	graze.now_what();
	EXPECT_EQ(graze.get_phase(), 2);
	EXPECT_EQ(npc->get_framenum(), 16); // standing, as it faced
	graze.now_what();
	graze.now_what();
	EXPECT_EQ(graze.get_phase(), 4);
	// Two frames 14, three frames 15; 4 + 3 is not below 4: on to phase 5.
	draws.push(0);
	draws.push(1);
	draws.push(3);
	graze.now_what();
	EXPECT_EQ(graze.get_phase(), 5);
	ASSERT_NE(npc->get_action(), nullptr);
	// Long enough for the whole round to play out. It ends on pose 15 with the facing kept: 16 +
	// 15 = 31.
	town.run(5000);
	EXPECT_EQ(npc->get_framenum(), 16 + 15);
	// 4 + 0 is below 5: walking again.
	draws.push(0);
	draws.push(0);
	draws.push(0);
	graze.now_what();
	EXPECT_EQ(graze.get_phase(), 0);
}

TEST(KidGames, AKidChasesTheOthersAndPassesOverOnesThatLeft) {
	Town_world town(open_ground(40, 20));
	auto kid = town.resident(3, "kid", town.at(10, 10));
	auto other = town.resident(4, "other", town.at(14, 10));
	auto gone = town.resident(5, "gone", town.at(10, 14));
	// Playmates are found by their schedule type, 25, so it has to be set before the first
	// now_what() collects them. The kid has that type too, but is not in its own list: three kids
	// give a count of 2.
	other->set_schedule_type(25);
	gone->set_schedule_type(25);
	kid->set_schedule_type(25);
	Kid_games_schedule games(kid.get());
	Random::Forced_draws draws{1, 10, 10, 0};
	games.now_what(); // collects, then loiters
	EXPECT_EQ(games.kids_left(), 2u);
	gone->remove_self();
	kid->assign_action(nullptr);
	games.now_what();
	// One or none may be left, as the order of the list is not fixed: if the kid that went comes
	// up first, it is passed over and the other one is taken in the same call.
	EXPECT_LE(games.kids_left(), 1u);
	ASSERT_NE(kid->get_action(), nullptr);
	EXPECT_LE(kid->destination_tile().distance(other->get_tile_pos()), 1);
	// What is left is the kid that went: passed over, and the list refilled
	// with the one still about.
	kid->assign_action(nullptr);
	Random::Forced_draws more{1, 0, 0, 0};
	games.now_what();
	EXPECT_EQ(games.kids_left(), 1u);
	EXPECT_NE(kid->get_action(), nullptr);
}

TEST(KidGames, AKidAloneLoitersAboutWhereItsGameBegan) {
	Town_world town(open_ground(40, 40));
	auto kid = town.resident(3, "kid", town.at(20, 20));
	kid->set_schedule_type(25);
	Kid_games_schedule games(kid.get());
	for (int i = 0; i < 20; ++i) {
		// The pairs of draws run from (19, 0) to (0, 19), so both ends of each axis are tried.
		// Time does not run here, so the kid stays on its tile and the twenty targets are chosen
		// from the same place.
		Random::Forced_draws draws{1, 19 - i, i, 0};
		games.now_what();
		const Tile_pos dest = kid->destination_tile();
		EXPECT_LE(axis_distance(dest.x, town.at(20, 20).x), 10);
		EXPECT_LE(axis_distance(dest.y, town.at(20, 20).y), 10);
		kid->assign_action(nullptr);
	}
}

TEST(Pace, APacerWalksItsAxisAndTurnsBackAtAWall) {
	Town_world town({
	    "..........#",
	    "..........#",
	    "..........#",
	});
	auto npc = town.resident(3, "guard", town.at(7, 1));
	// Already facing along its axis, the pacer can walk at once; across the axis it would first
	// spend steps on turning.
	npc->change_frame(48); // facing east
	npc->change_schedule(1);
	auto* pace = dynamic_cast<Pace_schedule*>(npc->get_schedule());
	ASSERT_NE(pace, nullptr);
	EXPECT_EQ(pace->get_loc(), town.at(7, 1));
	int most_east = 0;
	int most_west = 0;
	for (int i = 0; i < 400; ++i) {
		town.run(25);
		const int dx = wrapped_delta(npc->get_tile_pos().x, town.at(7, 1).x);
		most_east = std::max(most_east, dx);
		most_west = std::min(most_west, dx);
		EXPECT_EQ(npc->get_tile_pos().y, town.at(7, 1).y);
	}
	// The wall stands in column 10 and the pacer starts in column 7, so column 9 is the last free
	// one. Going west beyond -1 then shows that it turned and walked back past its starting tile.
	EXPECT_EQ(most_east, 2); // the wall is at +3
	EXPECT_LT(most_west, -1);
}

TEST(Pace, AnNpcInTheWayIsAskedAsideAndAnotherPacerIsNot) {
	struct Case {
		const char* name;
		int pacer_type; // the schedule the pacer reports
		bool asks;
	};
	for (const Case& c : {Case{"a patrol asks", 29, true}, Case{"a pacer turns", 1, false}}) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(20, 5));
		auto npc = town.resident(3, "guard", town.at(7, 2));
		auto other = town.resident(4, "idler", town.at(8, 2));
		npc->change_frame(48); // facing east
		npc->set_schedule_type(c.pacer_type);
		int phase = 1;
		// The state just after a step east ran into the idler: phase 1, with the idler's tile
		// noted as the blocked one.
		Tile_pos blocked = town.at(8, 2);
		Actor::pace_step(npc.get(), true, phase, blocked, 100);
		if (c.asks) {
			EXPECT_EQ(phase, 1);
			EXPECT_EQ(blocked, town.at(8, 2));
			EXPECT_NE(other->get_tile_pos(), town.at(8, 2)); // it stepped aside
		} else {
			EXPECT_EQ(phase, 2);
			// Turning back forgets the blocked tile and moves on to phase 2. A patrol that asked
			// keeps both, so that it can try the same tile again.
			EXPECT_EQ(blocked, Tile_pos(-1, -1, -1));
			EXPECT_EQ(other->get_tile_pos(), town.at(8, 2));
		}
		npc->set_schedule_type(11);
	}
}

TEST(Pace, AcrossTheAxisThePacerTurnsOnceAndWalks) {
	Town_world town(open_ground(20, 5));
	auto npc = town.resident(3, "guard", town.at(7, 2));
	npc->change_frame(0); // facing north, across the x axis
	// The turn takes three calls, through phases 4 and 5 and back to 1, during which the guard
	// stays on its tile. The fourth call takes the first step, from x 7 to x 6.
	int phase = 1;
	Tile_pos blocked(-1, -1, -1);
	Actor::pace_step(npc.get(), true, phase, blocked, 100);
	EXPECT_EQ(phase, 4);
	Actor::pace_step(npc.get(), true, phase, blocked, 100);
	EXPECT_EQ(phase, 5);
	EXPECT_EQ(npc->get_framenum(), 32); // a quarter turn left: west
	Actor::pace_step(npc.get(), true, phase, blocked, 100);
	EXPECT_EQ(phase, 1);
	EXPECT_EQ(npc->get_walk_frame_index(), 0);
	Actor::pace_step(npc.get(), true, phase, blocked, 100);
	EXPECT_EQ(npc->get_tile_pos(), town.at(6, 2));
}

TEST(Wait, AWaiterDoesNothing) {
	Town_world town(open_ground(10, 10));
	auto npc = town.resident(3, "waiter", town.at(5, 5));
	npc->change_schedule(15);
	town.run(3000);
	EXPECT_EQ(npc->get_tile_pos(), town.at(5, 5));
	EXPECT_EQ(npc->get_action(), nullptr);
}

// The Avatar and a follower on a map with two closed cells. The follower starts in the one at the
// upper left; a test that needs a way between the two must first move it out.
class Following : public testing::Test {
protected:
	Following() : town(picture()) {
		avatar = Game_object::create<Main_actor>("Avatar", ws::person, 0);
		avatar->set_type_flag(5);
		avatar->set_property_value(Actor::health, 20);
		town.window().set_main_actor(avatar.get());
		follower = town.resident(3, "Dupre", town.at(2, 1)); // shut in
	}
	// The window holds a plain pointer to the Avatar. It is cleared here, before the members are
	// destroyed, so that it does not outlast him.
	~Following() override { town.window().set_main_actor(nullptr); }
	static std::vector<std::string> picture() {
		return {
		    "#####.........................",
		    "#...#.........................",
		    "#####.........................",
		    "..............................",
		    ".....................#######..",
		    ".....................#.....#..",
		    ".....................#.....#..",
		    ".....................#######..",
		};
	}
	void put_avatar(int dx, int dy) {
		const Tile_pos t = town.at(dx, dy);
		avatar->move(t.x, t.y, 0);
	}

	// Declared first, so it is built before the two actors and destroyed after them.
	Town_world town;
	std::shared_ptr<Main_actor> avatar;
	std::shared_ptr<Npc_actor> follower;
};

TEST_F(Following, AFollowerStaysWhileTheLeaderStandsNearAndTrailsAFarOne) {
	// Out of the cell and onto the open row, where a path to the Avatar exists. The limit lies
	// between the two distances tried: 12 tiles leave the follower at rest and 13 set it walking.
	follower->move(town.at(2, 3).x, town.at(2, 3).y, 0);
	Follow_avatar_schedule follow(follower.get());
	put_avatar(14, 3); // 12 tiles
	follow.now_what();
	EXPECT_EQ(follower->get_action(), nullptr);
	put_avatar(15, 3); // 13 tiles
	follow.now_what();
	EXPECT_NE(follower->get_action(), nullptr);
}

TEST_F(Following, ABlockedFollowerLooksForANewPathAtMostOnceASecond) {
	Follow_avatar_schedule follow(follower.get());
	// The Avatar stands inside the other closed cell, so a search must fail whichever way it goes.
	put_avatar(24, 5); // shut in
	Captured_stream out(std::cout);
	follow.set_blocked(town.at(3, 2));
	follow.now_what();
	EXPECT_EQ(follow.get_next_path_time(), static_cast<uint32_t>(town.clock.now() + 1000));
	EXPECT_NE(out.text().find("... but failed to find path.\n"), std::string::npos);
	const std::string first = out.text();
	town.clock.advance(400);
	follower->assign_action(nullptr);
	follow.set_blocked(town.at(3, 2));
	follow.now_what();
	EXPECT_EQ(out.text(), first); // no search inside the second
	// Without a search the follower must still be queued, or it would not be called again once the
	// second is over.
	EXPECT_TRUE(follower->in_queue());
}

} // namespace
