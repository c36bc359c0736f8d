// Followers trailing a leader: scattering round it, keeping behind a walking
// leader, catching up from far behind, walking in from off screen, and the
// party taking up following.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/party_following.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "schedules/activity_schedules.h"
#include "support/grid_world.h"
#include "support/party_fixtures.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

using test_support::Grid_party;
using test_support::Grid_world;

namespace {
// An open field of 100 x 12 tiles from (100, 100), in view round x = 170.
class Following : public testing::Test {
protected:
	Following() : party(grid) {
		grid.lay(std::vector<std::string>(12, std::string(100, '.')), 100, 100);
		gwin().set_view_size(320, 200);
		gwin().set_scroll(170, 95);
		gwin().set_walk_in_formation(false);
		leader = party.avatar(Tile_pos(190, 105, 0));
	}
	Game_window& gwin() { return grid.window(); }

	Grid_world grid;
	Grid_party party;
	Ticks::Manual_clock clock{10000};
	std::shared_ptr<Actor> leader;
};

struct Scatter_case {
	int party_index; // -1: a follower from outside the party
	Tile_pos from;
	int draw_x;
	int draw_y;
	Tile_pos goal;
	int speed;
	int delay;
};

TEST_F(Following, FollowersScatterRoundAStandingLeaderByTheirPlaceInTheParty) {
	// The leader stands at (190, 105); the offsets of party index i are
	// (-1, 1), (1, -1), (-2, 2), (2, -2), (-3, 3), ... each moved by 1 - draw.
	const std::vector<Scatter_case> cases = {
	    {4, Tile_pos(170, 105, 0), 1, 1, Tile_pos(187, 108, 0), 80, 0},
	    {0, Tile_pos(170, 105, 0), 0, 2, Tile_pos(190, 105, 0), 80, 0},
	    {9, Tile_pos(170, 105, 0), 2, 0, Tile_pos(194, 101, 0), 80, 0},
	    {14, Tile_pos(170, 105, 0), 1, 1, Tile_pos(187, 108, 0), 80, 0}, // index 14 counts as 4
	    {-1, Tile_pos(170, 105, 0), 1, 1, Tile_pos(189, 106, 0), 80, 0}, // the leader's index (-1) counts as 0
	    // Nearer the goal than the leader: it waits for the leader to close up.
	    {9, Tile_pos(196, 100, 0), 1, 1, Tile_pos(195, 100, 0), 100, 500},
	};
	for (const Scatter_case& c : cases) {
		SCOPED_TRACE(c.party_index);
		auto follower = c.party_index >= 0 ? party.member(c.from, "Iolo") : party.stranger(c.from, "Finn");
		follower->set_party_index(c.party_index);
		Random::Forced_draws draws{c.draw_x, c.draw_y};
		follower->trail_leader(leader.get());
		ASSERT_NE(follower->get_action(), nullptr);
		EXPECT_EQ(follower->destination_tile(), c.goal);
		EXPECT_EQ(follower->get_frame_time(), c.speed);
		EXPECT_EQ(gwin().get_tqueue()->get_remaining(follower.get(), clock.now()), c.delay);
		EXPECT_EQ(follower->get_tile_pos(), c.from);
		follower->remove_self();
	}
}

TEST_F(Following, AFollowerStopsWhenItIsAtItsScatterSpot) {
	auto follower = party.member(Tile_pos(187, 108, 0), "Iolo");
	follower->set_party_index(4);
	follower->walk_straight_to_tile(Tile_pos(120, 108, 0), 100);
	Random::Forced_draws draws{1, 1};
	follower->trail_leader(leader.get());
	EXPECT_EQ(follower->get_frame_time(), 0);
}

struct Behind_case {
	int party_index;
	Tile_pos from;
	bool formation;
	bool walks;
	Tile_pos goal;
	int speed;
};

TEST_F(Following, BehindAWalkingLeaderAFollowerAimsAFewTilesShortOfWhereItGoes) {
	leader->move(160, 105, 0);
	// Where the leader is going: (170, 105), at 100 ms a step.
	const std::vector<Behind_case> cases = {
	    // k = 5 / 3 + 2 = 3 on both axes.
	    {5, Tile_pos(150, 100, 0), false, true, Tile_pos(167, 102, 0), 80},
	    // k = 2; within 2 on y, so y stays.
	    {1, Tile_pos(150, 104, 0), false, true, Tile_pos(168, 104, 0), 80},
	    // Close behind the goal already (k = 2): nothing to do.
	    {0, Tile_pos(169, 104, 0), false, false, Tile_pos(), 0},
	    // Near the leader a formation follower leaves it to the formation.
	    {5, Tile_pos(150, 100, 0), true, false, Tile_pos(), 0},
	    // Not far behind: the leader's own speed.
	    {3, Tile_pos(162, 110, 0), false, true, Tile_pos(167, 108, 0), 100},
	};
	for (const Behind_case& c : cases) {
		SCOPED_TRACE(c.party_index * 100 + c.from.x);
		gwin().set_walk_in_formation(c.formation);
		leader->walk_straight_to_tile(Tile_pos(170, 105, 0), 100);
		ASSERT_EQ(leader->get_frame_time(), 100);
		auto follower = party.member(c.from, "Iolo");
		follower->set_party_index(c.party_index);
		follower->trail_leader(leader.get());
		ASSERT_EQ(follower->get_action() != nullptr, c.walks);
		if (c.walks) {
			EXPECT_EQ(follower->destination_tile(), c.goal);
			EXPECT_EQ(follower->get_frame_time(), c.speed);
		}
		follower->remove_self();
		leader->stop_action();
		leader->assign_action(nullptr);
	}
}

struct Catch_up_case {
	int view_width;
	int behind;
	bool jumps;
};

TEST_F(Following, AFollowerLeftFarBehindByTheViewsWidthIsBroughtToTheLeader) {
	// The limit is (w + 7) / 16 + (w + 7) / 8 tiles: 60 at 320 pixels, 120 at 640.
	const std::vector<Catch_up_case> cases = {
	    {320, 40, false},
	    {320, 59, false},
	    {320, 70, true},
	    {640, 70, false},
	};
	for (const Catch_up_case& c : cases) {
		SCOPED_TRACE(c.view_width * 1000 + c.behind);
		gwin().set_view_size(c.view_width, 200);
		const Tile_pos from(190 - c.behind, 105, 0);
		auto follower = party.member(from, "Iolo");
		follower->set_party_index(0);
		Random::Forced_draws draws{1, 1};
		follower->trail_leader(leader.get());
		ASSERT_NE(follower->get_action(), nullptr);
		if (c.jumps) {
			// Walking in from off screen (its first step takes it to the
			// view's edge), or set down beside the leader.
			const bool set_down = follower->distance_to(*leader) <= 2;
			const bool walks_in = follower->get_tile_pos() == from && follower->get_frame_time() == gwin().get_std_delay() / 2;
			EXPECT_TRUE(set_down || walks_in);
		} else {
			EXPECT_EQ(follower->get_tile_pos(), from);
			EXPECT_EQ(follower->destination_tile(), Tile_pos(189, 106, 0));
		}
		follower->remove_self();
	}
}

TEST_F(Following, AnActorOnAnotherMapIsBroughtOverToWalkInFromOffScreen) {
	gwin().get_or_create_map(1);
	auto follower = party.member(Tile_pos(120, 105, 0), "Iolo");
	follower->move(120, 105, 0, 1);
	ASSERT_EQ(follower->map_number(), 1);
	EXPECT_FALSE(follower->approach_from_offscreen(nullptr, false));
	ASSERT_TRUE(follower->approach_from_offscreen(leader.get(), false));
	EXPECT_EQ(follower->map_number(), 0);
	ASSERT_NE(follower->get_action(), nullptr);
	EXPECT_EQ(follower->get_frame_time(), gwin().get_std_delay() / 2);
	EXPECT_FALSE(follower->is_dormant());
	EXPECT_EQ(gwin().get_tqueue()->get_remaining(follower.get(), clock.now()), 0);
	// Waiting runs the game until the walk has begun; a clock that stands
	// still ends the wait at once.
	auto second = party.member(Tile_pos(125, 105, 0), "Dupre");
	EXPECT_TRUE(second->approach_from_offscreen(leader.get(), true));
}

TEST_F(Following, ThePartyTakesUpFollowingExceptThoseFightingLoiteringWaitingOrDown) {
	struct Member_case {
		const char* name;
		int schedule;
		int flag; // set on the member; -1 none
		int schedule_after;
		bool walks;
	};
	const std::vector<Member_case> cases = {
	    {"Iolo", Actor::loiter_schedule, -1, Actor::loiter_schedule, false},
	    {"Shamino", Actor::combat_schedule, -1, Actor::combat_schedule, false},
	    {"Dupre", Actor::wait_schedule, -1, Actor::wait_schedule, false},
	    {"Spark", Actor::follow_avatar_schedule, -1, Actor::follow_avatar_schedule, true},
	    {"Jaana", 7, -1, Actor::follow_avatar_schedule, false},
	    {"Julia", 7, Ireg_game_object::asleep, 7, false},
	    {"Katrina", 7, Ireg_game_object::dead, 7, false},
	};
	std::vector<std::shared_ptr<Npc_actor>> members;
	for (const Member_case& c : cases) {
		auto m = party.member(Tile_pos(170, 100 + static_cast<int>(members.size()), 0), c.name);
		m->set_schedule_type(c.schedule);
		if (c.flag >= 0) {
			m->put_flag_bit(c.flag, true);
		}
		members.push_back(m);
	}
	set_party_following(leader.get());
	for (size_t i = 0; i < cases.size(); ++i) {
		SCOPED_TRACE(cases[i].name);
		EXPECT_EQ(members[i]->get_schedule_type(), cases[i].schedule_after);
		EXPECT_EQ(members[i]->get_action() != nullptr, cases[i].walks);
	}
	EXPECT_EQ(typeid(*members[4]->get_schedule()), typeid(Follow_avatar_schedule));
	// One that had the number alone (as a loaded party has it) gets the
	// schedule that steps it on once its walk is over.
	ASSERT_NE(members[3]->get_schedule(), nullptr);
	EXPECT_EQ(typeid(*members[3]->get_schedule()), typeid(Follow_avatar_schedule));
}
} // namespace
