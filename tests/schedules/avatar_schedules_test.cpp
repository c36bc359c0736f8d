// The schedules about the Avatar: a talker comes up and starts its
// conversation, an arresting guard's lines and alignment, thefts, hounds at
// heel and shy folk by distance.
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "schedules/avatar_schedules.h"
#include "support/town_world.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using test_support::open_ground;
using test_support::Town_usecode;
using test_support::Town_world;
namespace ts = test_support::town_shape;

namespace {

// The talker's usecode counts its activations by event in static 0 (event
// 1) and static 1 (any other).
constexpr const char* talker_program = R"(
function 0x430
  args 1
  code
    push eventid
    pushi 1
    cmpeq
    jne other
    push static 0
    pushi 1
    add
    pop static 0
    ret
  other:
    push static 1
    pushi 1
    add
    pop static 1
    ret
end
)";

// Pairs the NPC's frame time with the milliseconds left until its next turn in the timer queue, so
// that one comparison checks both pace and delay. An NPC that is not queued shows -1 as the second
// value.
std::pair<int, int> next_step(Town_world& town, const Actor& npc) {
	return {npc.get_frame_time(), town.window().get_tqueue()->get_remaining(&npc, town.clock.now())};
}

// Sets the type number and the schedule object separately, and nothing checks that type belongs to
// S, so the caller must pass a matching pair. The NPC owns the schedule: the returned pointer is
// good only while the NPC keeps that schedule. No turn is taken here; the tests make the first
// now_what call themselves.
template <class S>
S* give(const std::shared_ptr<Npc_actor>& npc, int type) {
	npc->set_schedule_type(type);
	auto owned = std::make_unique<S>(npc.get());
	S* raw = owned.get();
	npc->set_schedule(std::move(owned));
	return raw;
}

TEST(Talk, TheTalkerWalksUpFacesTheAvatarAndStartsItsConversation) {
	for (const int game : {BLACK_GATE, SERPENT_ISLE}) {
		SCOPED_TRACE(game);
		Town_world town(open_ground(50, 12), game);
		Town_usecode usecode(town, talker_program);
		auto avatar = town.avatar(town.at(5, 5));
		auto npc = town.resident(3, "talker", town.at(30, 5));
		npc->set_usecode_function(0x430, "");
		Talk_schedule* talk = give<Talk_schedule>(npc, 3);
		EXPECT_EQ(talk->get_first_msg(), 20);
		EXPECT_EQ(talk->get_last_msg(), 22);
		EXPECT_EQ(talk->get_event(), game == SERPENT_ISLE ? 9 : 1);
		talk->now_what();
		EXPECT_EQ(talk->get_phase(), Talk_schedule::last_step);
		// The list starts with the phase left by the first now_what and grows only when a sample
		// differs from the last one, which gives 1, 3, 4. A phase that began and ended within one
		// 25 ms run would not show. The loop's limit is 2000 runs, or 50 seconds of town time, so
		// a talker that never arrives fails the test instead of hanging it.
		std::vector<int> phases{talk->get_phase()};
		for (int i = 0; i < 2000 && talk->get_phase() != Talk_schedule::talking; ++i) {
			town.run(25);
			if (phases.back() != talk->get_phase()) {
				phases.push_back(talk->get_phase());
			}
		}
		EXPECT_EQ(phases, (std::vector<int>{1, 3, 4}));
		EXPECT_LE(npc->distance_to(*avatar), 5);
		// Facing the Avatar, to the west.
		EXPECT_EQ(npc->get_framenum(), 32);
		// The extra half second lets the usecode run and would also expose a second activation,
		// since the count must still be 1. Event 9 in Serpent Isle is not 1, so there the program
		// takes its other branch and counts in static 1.
		town.run(500);
		EXPECT_EQ(usecode.static_of(0x430, game == SERPENT_ISLE ? 1 : 0), 1);
		EXPECT_EQ(usecode.static_of(0x430, game == SERPENT_ISLE ? 0 : 1), 0);
		EXPECT_EQ(talk->get_phase(), Talk_schedule::talking);
	}
}

// dx is a town column, not a distance. With the Avatar at column 5, 56 is 51 tiles away, 10 is
// exactly 5 and 20 is 15. A talker that can't approach stays in phase 0 and looks again after 5
// seconds; one already close enough skips the walk and goes straight to phase 3.
TEST(Talk, TheWaitsByDistanceAndSight) {
	struct Case {
		const char* name;
		int dx;
		bool invisible;
		int phase_after;
		int start_delay;
	};
	const std::vector<Case> cases = {
	    {"51 tiles away", 56, false, 0, 5000},
	    {"within 5", 10, false, 3, 250},
	    {"invisible", 20, true, 0, 5000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(70, 12));
		town.avatar(town.at(5, 5));
		if (c.invisible) {
			town.window().get_main_actor()->set_flag(Ireg_game_object::invisible);
		}
		auto npc = town.resident(3, "talker", town.at(c.dx, 5));
		Talk_schedule* talk = give<Talk_schedule>(npc, 3);
		talk->now_what();
		EXPECT_EQ(talk->get_phase(), c.phase_after);
		EXPECT_EQ(next_step(town, *npc), std::make_pair(town.window().get_std_delay(), c.start_delay));
	}
}

TEST(Talk, AGuestIsNeverApproached) {
	Town_world town(open_ground(40, 12));
	town.avatar(town.at(5, 5));
	auto npc = town.resident(3, "talker", town.at(20, 5));
	Talk_schedule* talk = give<Talk_schedule>(npc, 3);
	// The session outlives this test, so the role is put back right after the call, before the
	// checks, and later tests don't inherit it. With role 2 the talker gets neither an action nor
	// a place in the queue.
	friend_session().set_role(2);
	talk->now_what();
	friend_session().set_role(0);
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_FALSE(npc->in_queue());
}

// The guard starts out hostile in each case, so a 0 at the end shows that leaving the arrest
// changed its alignment, while new type 0 leaves it hostile.
TEST(Arrest, TheGuardTalksAsAFighterAndIsNeutralAfterAnythingButAFight) {
	struct Case {
		int new_type;
		int alignment;
	};
	for (const Case& c : {Case{11, 0}, Case{29, 0}, Case{0, Actor::hostile}}) {
		SCOPED_TRACE(c.new_type);
		Town_world town(open_ground(40, 12));
		town.avatar(town.at(5, 5));
		auto guard = town.resident(3, "guard", town.at(20, 5));
		guard->set_alignment(Actor::hostile);
		guard->change_schedule(34);
		auto* arrest = dynamic_cast<Arrest_avatar_schedule*>(guard->get_schedule());
		ASSERT_NE(arrest, nullptr);
		EXPECT_EQ(arrest->get_first_msg(), 23);
		EXPECT_EQ(arrest->get_last_msg(), 26);
		EXPECT_EQ(arrest->get_event(), 1);
		EXPECT_EQ(guard->get_usecode_id(), 1573);
		EXPECT_EQ(arrest->reported_type(guard.get()), 0);
		// The checks through arrest come before this call, because the change replaces the
		// schedule it points to.
		guard->change_schedule(c.new_type);
		EXPECT_EQ(guard->get_alignment(), c.alignment);
	}
}

// The draw picks where to start in the order 644, 645, 646, and the search goes round from there.
// With 644 and 646 carried, draw 1 misses 645 and takes 646; with only 644, draw 2 misses 646 and
// wraps to 644.
TEST(Thief, TheShapesAreTriedInTurnFromTheDrawnOne) {
	struct Case {
		const char* name;
		std::vector<int> carried;
		int draw;
		int taken; // -1: nothing
	};
	const std::vector<Case> cases = {
	    {"the drawn one", {644, 645, 646}, 1, 645},
	    {"on to the next", {644, 646}, 1, 646},
	    {"round to the first", {644}, 2, 644},
	    {"none of them", {20}, 0, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(20, 12));
		auto avatar = town.avatar(town.at(5, 5));
		for (const int shape : c.carried) {
			Game_object_shared item = make_movable_object(shape, 0);
			// The qualified call runs the container's own add and bypasses any override in the
			// Avatar's class.
			avatar->Container_game_object::add(item.get(), true);
		}
		auto npc = town.resident(3, "thief", town.at(6, 5));
		Thief_schedule* thief = give<Thief_schedule>(npc, 22);
		// The line (one of four), then the shape.
		Random::Forced_draws draws{0, c.draw};
		thief->steal(avatar.get());
		EXPECT_EQ(draws.left(), 0u);
		if (c.taken < 0) {
			EXPECT_EQ(npc->count_contents(c_any_shapenum, c_any_qual, c_any_framenum), 0);
		} else {
			EXPECT_EQ(npc->count_contents(c.taken, c_any_qual, c_any_framenum), 1);
			EXPECT_EQ(avatar->count_contents(c.taken, c_any_qual, c_any_framenum), 0);
		}
	}
}

TEST(Thief, NextToTheAvatarItTriesAndKeepsOffForEightToSixteenSeconds) {
	struct Case {
		const char* name;
		int try_draw; // 0: no try
		bool taken;
	};
	for (const Case& c : {Case{"tries", 2, true}, Case{"holds back", 0, false}}) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(20, 12));
		auto avatar = town.avatar(town.at(5, 5));
		Game_object_shared purse = make_movable_object(ts::loot, 0);
		avatar->Container_game_object::add(purse.get(), true);
		auto npc = town.resident(3, "thief", town.at(6, 5));
		Thief_schedule* thief = give<Thief_schedule>(npc, 22);
		// The order of the pushes must follow the order in which now_what draws: the try, then the
		// line and shape if it tries, then the two delays. A thief that holds back skips the
		// middle two but still sets its next steal time.
		Random::Forced_draws draws{c.try_draw};
		if (c.taken) {
			draws.push(0); // the line
			draws.push(0); // shape 644
		}
		draws.push(3000); // the keeping off
		draws.push(500);  // the next step
		thief->now_what();
		EXPECT_EQ(draws.left(), 0u);
		EXPECT_EQ(purse->get_owner() == npc.get(), c.taken);
		const auto now = static_cast<uint32_t>(Ticks::now_ms());
		// 8000 plus the drawn 3000 gives 11000 ms, and the next step comes after 1000 plus 500.
		EXPECT_EQ(thief->get_next_steal_time(), now + 11000);
		EXPECT_EQ(next_step(town, *npc), std::make_pair(250, 1500));
		// Meanwhile it hangs about the Avatar.
		Random::Forced_draws about{11, 0, 100};
		// The steal time has not come yet, so this turn only picks a place to walk to. The goal is
		// 5 tiles east and 6 north of the Avatar at (5, 5), which fits the draws less 6: 11 - 6
		// and 0 - 6.
		thief->now_what();
		EXPECT_EQ(npc->destination_tile(), town.at(10, -1));
	}
}

// The hound walks only in the middle range: at 2 tiles it is close enough and at 21 too far, and
// both end in a wait.
TEST(Hound, TheGoalByDistance) {
	struct Case {
		const char* name;
		int dx;
		bool walks;
	};
	for (const Case& c : {Case{"at heel", 2, false}, Case{"near", 8, true}, Case{"far", 21, false}}) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(40, 12));
		auto avatar = town.avatar(town.at(5, 5));
		auto npc = town.resident(3, "hound", town.at(5 + c.dx, 5));
		// Starting from frame 0 makes the later check for frame 32 prove that the hound turned.
		npc->change_frame(0);
		Hound_schedule* hound = give<Hound_schedule>(npc, 9);
		// No idle usecode; then r 1 and the goal (+1, 0) when walking, or the
		// wait.
		Random::Forced_draws draws{5};
		// The 0 gives r = 1, and the other two draws less r give the offset: 2 - 1 = +1 and 1 - 1
		// = 0, so the goal is (6, 5). When it waits, the 700 is added to 500 for the 1200 ms
		// delay.
		if (c.walks) {
			for (const int v : {0, 2, 1}) {
				draws.push(v);
			}
		} else {
			draws.push(700);
		}
		hound->now_what();
		EXPECT_EQ(draws.left(), 0u);
		const int d = town.window().get_std_delay();
		if (c.walks) {
			ASSERT_NE(npc->get_action(), nullptr);
			EXPECT_LE(npc->destination_tile().distance(town.at(6, 5)), 1);
			EXPECT_EQ(next_step(town, *npc), std::make_pair(d, 50));
		} else {
			EXPECT_EQ(npc->get_action(), nullptr);
			EXPECT_EQ(next_step(town, *npc), std::make_pair(d, 1200));
		}
		if (c.dx == 2) {
			EXPECT_EQ(npc->get_framenum(), 32); // faces the Avatar
		}
	}
}

TEST(Shy, TheFlightGrowsTheCloserTheAvatarComes) {
	struct Scale_case {
		int m;
		int scale;
	};
	// The pairs sit on both sides of each step in the scale: 1 and 2, 3 and 4, 6 and 7.
	for (const Scale_case& c : {Scale_case{0, 9}, Scale_case{1, 9}, Scale_case{2, 4}, Scale_case{3, 4},
	                            Scale_case{4, 2}, Scale_case{6, 2}, Scale_case{7, 1}, Scale_case{10, 1}}) {
		EXPECT_EQ(Shy_schedule::flight_scale(c.m), c.scale) << c.m;
	}
	struct Case {
		const char* name;
		int dx;
		int goal_dx; // from the Avatar
	};
	// The goal lies on the far side from the Avatar, at the present distance plus that distance
	// times the scale: 1 + 1 * 9 = 10, and 7 + 7 * 1 = 14. The check allows 4 tiles of difference.
	for (const Case& c : {Case{"one tile east", 1, 10}, Case{"seven east", 7, 14}}) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(60, 12));
		auto avatar = town.avatar(town.at(5, 5));
		auto npc = town.resident(3, "shy", town.at(5 + c.dx, 5));
		Shy_schedule* shy = give<Shy_schedule>(npc, 20);
		Random::Forced_draws draws{0, 0, 100};
		shy->now_what();
		ASSERT_NE(npc->get_action(), nullptr);
		EXPECT_LE(npc->destination_tile().distance(town.at(5 + c.goal_dx, 5)), 4);
		EXPECT_EQ(next_step(town, *npc), std::make_pair(200, 200));
	}
	// Far from the Avatar it only strolls now and then.
	Town_world town(open_ground(60, 12));
	town.avatar(town.at(5, 5));
	auto npc = town.resident(3, "shy", town.at(30, 5));
	Shy_schedule* shy = give<Shy_schedule>(npc, 20);
	// At 25 tiles the first draw decides about a stroll, and 1 means none; the wait is then 1000 +
	// 400 ms.
	Random::Forced_draws draws{1, 400};
	shy->now_what();
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_EQ(next_step(town, *npc), std::make_pair(250, 1400));
}

} // namespace
