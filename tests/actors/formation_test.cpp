// Formation following on pictured worlds: spots by facing and mirror, the
// facing's confirmation, wall clipping, paths across a roof line and to
// catch up, the lane rule and the scored tries of a follower's step, swaps,
// and single file with its triggers, counters, ranks and chain.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/party_roster.h"
#include "game/gamewin.h"
#include "objs/directions.h"
#include "support/captured_output.h"
#include "support/party_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using test_support::Party_world;
using test_support::printed_by;
namespace ws = test_support::world_shape;

namespace {
using Offset = std::pair<int, int>;

const std::vector<std::string> open_ground(int rows = 24, int cols = 24) {
	return std::vector<std::string>(static_cast<size_t>(rows), std::string(static_cast<size_t>(cols), '.'));
}

// An open picture with the leader and followers put at the offsets from
// the leader's tile (12, 12).
std::vector<std::string> open_with(const std::vector<Offset>& followers) {
	std::vector<std::string> rows = open_ground();
	rows[12][12] = '@';
	char c = '1';
	for (const Offset& o : followers) {
		rows[static_cast<size_t>(12 + o.second)][static_cast<size_t>(12 + o.first)] = c++;
	}
	return rows;
}
} // namespace

TEST(Formation, OffsetsTurnWithTheFacingAndTheMirror) {
	struct Case {
		int facing;
		bool mirrored;
		Offset tile;
	};
	// The slot (2, 2): two to the right and two behind.
	const Case cases[] = {{0, false, {2, 2}}, {0, true, {-2, 2}}, {1, false, {-2, 2}}, {1, true, {-2, -2}},
	                      {2, false, {-2, -2}}, {2, true, {2, -2}}, {3, false, {2, -2}}, {3, true, {2, 2}}};
	for (const Case& c : cases) {
		int dx = 0;
		int dy = 0;
		rotate_formation_offset(2, 2, c.facing, c.mirrored, dx, dy);
		EXPECT_EQ(Offset(dx, dy), c.tile) << c.facing << (c.mirrored ? " mirrored" : "");
	}
	for (size_t n = 0; n < formation_offsets.size(); ++n) {
		for (size_t i = n + 1; i < 7; ++i) {
			EXPECT_EQ(formation_offsets[n][i][0], 0);
			EXPECT_EQ(formation_offsets[n][i][1], 0);
		}
	}
	EXPECT_EQ(formation_offsets[6][2][0], -3);
	EXPECT_EQ(formation_offsets[6][2][1], 4);
}

TEST(Formation, AFollowerKeepsItsSpotWhileTheLeaderWalksEachWay) {
	for (int facing = 0; facing < 4; ++facing) {
		for (const bool mirrored : {false, true}) {
			SCOPED_TRACE(testing::Message() << "facing " << facing << (mirrored ? " mirrored" : ""));
			int dx = 0;
			int dy = 0;
			rotate_formation_offset(2, 2, facing, mirrored, dx, dy);
			Party_world w(open_with({{dx, dy}}));
			w.party().set_facing(facing, mirrored);
			for (int step = 0; step < 4; ++step) {
				ASSERT_TRUE(w.leader_step(2 * facing));
				EXPECT_EQ(w.offset_of(1), Offset(dx, dy)) << "step " << step;
			}
			Tile_pos spot;
			ASSERT_TRUE(w.party().formation_spot_for(&w.follower(1), spot));
			EXPECT_EQ(spot, w.from_leader(dx, dy));
			EXPECT_FALSE(w.party().formation_spot_for(&w.avatar(), spot));
		}
	}
}

TEST(Formation, TheFacingChangesOnTheSecondStepThatAsksForIt) {
	struct Case {
		const char* what;
		std::vector<int> dirs; // leader steps; diagonals pass the step direction after the slash
		std::vector<int> passed;
		int facing;
		int pending;
		int pending_count;
		int countdown;
	};
	const Case cases[] = {
	    {"north", {0, 0}, {0, 0}, 0, -1, 0, 0},
	    {"one step east", {0, 2}, {0, 2}, 0, 1, 1, 4},
	    {"two steps east", {0, 2, 2}, {0, 2, 2}, 1, -1, 0, 4},
	    {"east then north", {0, 2, 0}, {0, 2, 0}, 0, -1, 0, 4},
	    {"east, then straight on", {0, 0, 2, 2, 2}, {0, 0, 2, 2, 2}, 1, -1, 0, 3},
	    {"north-east keeps north", {0, 1}, {0, 2}, 0, -1, 0, 0},
	    {"north-east facing south", {4, 1}, {4, 2}, 2, 1, 1, 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Party_world w(open_with({}));
		for (size_t i = 0; i < c.dirs.size(); ++i) {
			ASSERT_TRUE(w.leader_step(c.dirs[i], c.passed[i]));
		}
		EXPECT_EQ(w.party().get_facing(), c.facing);
		EXPECT_EQ(w.party().get_pending_facing(), c.pending);
		EXPECT_EQ(w.party().get_pending_count(), c.pending_count);
		EXPECT_EQ(w.party().get_turn_countdown(), c.countdown);
		EXPECT_EQ(w.party().get_leader(), nullptr);
	}
}

TEST(Formation, TheMirrorFlipsOnlyWhenItBringsTheSpotsNearer) {
	struct Case {
		Offset follower;
		bool before;
		bool after;
	};
	// Turning east, one follower: its spot is (-2, 2), mirrored (-2, -2).
	const Case cases[] = {
	    {{-2, -2}, false, true}, {{-2, 2}, false, false}, {{-2, 2}, true, false}, {{-2, 0}, true, true}};
	for (const Case& c : cases) {
		Party_world w(open_with({c.follower}));
		w.party().set_facing(0, c.before);
		w.party().gather_followers(&w.avatar());
		w.party().choose_mirror(&w.avatar(), 1);
		EXPECT_EQ(w.party().is_mirrored(), c.after) << c.follower.first << "," << c.follower.second;
	}
}

TEST(Formation, ASpotBehindAWallMovesToTheLastFreeTileBeforeIt) {
	Party_world w({
	    "..........",
	    "...@.1#...",
	    "...#......",
	    "..........",
	});
	Actor* f = &w.follower(1);
	struct Case {
		Offset spot;
		Offset result;
	};
	const Case cases[] = {
	    {{4, 0}, {1, 0}},  // the member on the way is passed (not kept), the wall stops it
	    {{0, 2}, {0, 2}},  // the first tile is a wall: the spot stays
	    {{-3, 2}, {-3, 2}}, // open all the way
	    {{0, 0}, {0, 0}},
	};
	for (const Case& c : cases) {
		const Tile_pos got = clip_spot_to_wall(f, &w.avatar(), w.from_leader(c.spot.first, c.spot.second));
		EXPECT_EQ(got, w.from_leader(c.result.first, c.result.second)) << c.spot.first << "," << c.spot.second;
	}
}

TEST(Formation, AFollowerOnTheOtherSideOfARoofLineGetsAPathToTheLeader) {
	Party_world w(open_with({{2, 5}}));
	// A roof over the follower only.
	const Tile_pos f = w.follower(1).get_tile_pos();
	w.grid.world().place(ws::roof, f.x + 1, f.y + 1, 6);
	ASSERT_TRUE(f.has_roof_above());
	ASSERT_FALSE(w.avatar().get_tile_pos().has_roof_above());
	ASSERT_TRUE(w.leader_step(0));
	EXPECT_NE(w.follower(1).get_action(), nullptr);
	EXPECT_EQ(w.follower(1).destination_tile(), w.avatar().get_tile_pos());
	EXPECT_EQ(w.follower(1).get_tile_pos(), f); // it walks later, by its path
}

TEST(Formation, AFollowerFarBehindItsSpotAimsAheadOfItself) {
	struct Case {
		Offset follower; // from the leader, before the leader's step north
		Offset aim;      // from the follower
	};
	// After the step the spot is (2, 2) from the leader: 5 tiles off gives a
	// lead of 2, 9 tiles off a lead of 3, each axis at most 4.
	const Case cases[] = {{{2, 8}, {0, -4}}, {{-2, 6}, {4, -4}}, {{2, 11}, {0, -4}}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.follower.first << "," << c.follower.second);
		Party_world w(open_with({c.follower}));
		w.party().set_facing(0, false);
		const Tile_pos start = w.follower(1).get_tile_pos();
		ASSERT_TRUE(w.leader_step(0));
		ASSERT_NE(w.follower(1).get_action(), nullptr);
		const Tile_pos dest = w.follower(1).destination_tile();
		EXPECT_EQ(Offset(dest.x - start.x, dest.y - start.y), c.aim);
	}
	// A wall across the straight line: no path, a plain step instead.
	std::vector<std::string> rows = open_with({{2, 8}});
	rows[17][14] = '#';
	Party_world w(rows);
	w.party().set_facing(0, false);
	const Tile_pos start = w.follower(1).get_tile_pos();
	ASSERT_TRUE(w.leader_step(0));
	EXPECT_EQ(w.follower(1).get_action(), nullptr);
	EXPECT_NE(w.follower(1).get_tile_pos(), start);
}

TEST(Formation, TheLaneRuleMovesAFollowerOutOfTheLeadersWay) {
	struct Case {
		Offset follower; // from the leader, who goes north
		Offset target;
		Offset next;     // from the follower
	};
	const Case cases[] = {
	    {{0, -2}, {2, 2}, {1, 0}},   // on the centre line: toward its spot's side
	    {{0, -2}, {-2, 2}, {-1, 0}},
	    {{1, -2}, {-2, 2}, {1, 0}},  // off the centre: away from it
	    {{2, -2}, {0, -4}, {0, 1}},  // outside the lane, the target in it: back
	    {{2, -2}, {4, 2}, {1, 1}},   // outside, the target too: straight at it
	    {{2, 2}, {2, -2}, {0, -1}},  // behind the leader: straight at the target
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.follower.first << "," << c.follower.second);
		Party_world w(open_with({c.follower}));
		Npc_actor& f = w.follower(1);
		const Tile_pos start = f.get_tile_pos();
		w.party().set_leader(&w.avatar(), 0, 0);
		const int dir = w.party().step_follower(&f, &w.avatar(), 0,
		                                        w.from_leader(c.target.first, c.target.second), true);
		const Tile_pos now = f.get_tile_pos();
		EXPECT_EQ(Offset(now.x - start.x, now.y - start.y), c.next);
		EXPECT_EQ(dir, direction_of_delta(start.y - now.y, now.x - start.x));
	}
}

TEST(Formation, BlockedStepsTryTheNearestDirectionsFirstAndMaySwap) {
	{
		// North is walled: north-east and north-west score alike, the earlier
		// try wins.
		Party_world w({
		    ".....",
		    ".....",
		    "..#..",
		    "..1..",
		    "..@..",
		});
		const Tile_pos start = w.follower(1).get_tile_pos();
		w.party().step_follower(&w.follower(1), &w.avatar(), 0, Tile_pos(start.x, start.y - 3, 0), false);
		EXPECT_EQ(w.follower(1).get_tile_pos(), Tile_pos(start.x + 1, start.y - 1, 0));
	}
	{
		// Nothing free but straight back, which is never tried.
		Party_world w({
		    "#####",
		    "##1##",
		    "##.##",
		    "##@##",
		});
		Npc_actor& f = w.follower(1);
		const Tile_pos start = f.get_tile_pos();
		f.set_walk_frame_index(2);
		const int frame = f.get_framenum();
		const int index = f.get_walk_frame_index();
		const std::string out = printed_by([&] {
			EXPECT_EQ(w.party().step_follower(&f, &w.avatar(), 5, Tile_pos(start.x, start.y - 3, 0), false), 5);
		});
		EXPECT_EQ(out, "f1 failed to take a step\n");
		EXPECT_EQ(f.get_tile_pos(), start);
		EXPECT_EQ(f.get_framenum(), frame);
		EXPECT_EQ(f.get_walk_frame_index(), index);
	}
	for (const int countdown : {0, 4}) {
		// A later member in the only way: swapped with, unless the party is
		// turning.
		SCOPED_TRACE(countdown);
		Party_world w({
		    "###.###",
		    "###2###",
		    "###1###",
		    "###@###",
		});
		const Tile_pos a = w.follower(1).get_tile_pos();
		const Tile_pos b = w.follower(2).get_tile_pos();
		w.party().set_turn_countdown(countdown);
		printed_by([&] { w.party().step_follower(&w.follower(1), &w.avatar(), 0, Tile_pos(a.x, a.y - 3, 0), false); });
		EXPECT_EQ(w.follower(1).get_tile_pos(), countdown == 0 ? b : a);
		EXPECT_EQ(w.follower(2).get_tile_pos(), countdown == 0 ? a : b);
		// An earlier member is never swapped out of a later one's way.
		const Tile_pos f1 = w.follower(1).get_tile_pos();
		const Tile_pos f2 = w.follower(2).get_tile_pos();
		if (countdown == 0) {
			const std::string out = printed_by(
			    [&] { w.party().step_follower(&w.follower(2), &w.avatar(), 0, Tile_pos(a.x, a.y - 3, 0), false); });
			EXPECT_EQ(out, "f2 failed to take a step\n");
			EXPECT_EQ(w.follower(1).get_tile_pos(), f1);
			EXPECT_EQ(w.follower(2).get_tile_pos(), f2);
		}
	}
}

TEST(Formation, ASwampKeepsDryFollowersOutButLetsThoseInsideWalk) {
	Party_world w({
	    "..~..",
	    "..1..",
	    "..@..",
	    ".~~~.",
	    "....2",
	});
	const Tile_pos dry = w.follower(1).get_tile_pos();
	ASSERT_TRUE(w.follower(1).swamp_at(dry.x, dry.y - 1));
	// The direct step north is refused; the alternatives score the swamp
	// worse than the dry tiles beside it.
	w.party().step_follower(&w.follower(1), &w.avatar(), 0, Tile_pos(dry.x, dry.y - 1, 0), false);
	EXPECT_EQ(w.follower(1).get_tile_pos(), Tile_pos(dry.x + 1, dry.y - 1, 0));
	// From inside the swamp a swamp tile may be taken.
	const Tile_pos wet(dry.x + 1, dry.y + 2, 0);
	w.follower(2).move(wet.x, wet.y, 0);
	w.party().step_follower(&w.follower(2), &w.avatar(), 6, Tile_pos(wet.x - 1, wet.y, 0), false);
	EXPECT_EQ(w.follower(2).get_tile_pos(), Tile_pos(wet.x - 1, wet.y, 0));
}

TEST(SingleFile, TriggersSetTheCountersAndSingleFileWearsOffAfterFourSteps) {
	// The leader walks north four steps and then west; each picture holds
	// its trigger at the top, within reach of the fourth step only (and of
	// the next two westward for the door and the swamp).
	const std::vector<std::string> below = {
	    ".............", ".............", ".............", ".......@.....",
	    ".......1.....", ".............", ".............",
	};
	// Room to walk on westward.
	const auto picture = [&](std::vector<std::string> top) {
		top.insert(top.end(), below.begin(), below.end());
		for (std::string& row : top) {
			row.insert(0, 6, '.');
		}
		return top;
	};
	struct Case {
		const char* what;
		std::vector<std::string> picture;
		std::vector<int> moves;
		std::vector<int> left;  // single-file steps after each move; empty: see below
		std::vector<int> doors; // door countdown after each move
	};
	const std::vector<int> walk = {0, 0, 0, 0, 6, 6, 6, 6, 6, 6, 6};
	const Case cases[] = {
	    {"a door", picture({"########===##", ".............", ".............", "............."}), walk,
	     {0, 0, 0, 4, 4, 4, 3, 2, 1, 0, 0}, {0, 0, 0, 4, 4, 4, 3, 2, 1, 0, 0}},
	    {"a swamp", picture({"........~....", ".............", ".............", "............."}),
	     {0, 0, 0, 0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, {}, std::vector<int>(15, 0)},
	    {"a passage", picture({".............", ".............", ".............", "...#.......#."}), {0, 0, 0, 0, 6, 6, 6}, {}, std::vector<int>(7, 0)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Party_world w(c.picture, 100, 97);
		std::vector<int> left;
		std::vector<int> doors;
		for (const int dir : c.moves) {
			ASSERT_TRUE(w.leader_step(dir));
			left.push_back(w.party().get_single_file_steps());
			doors.push_back(door_countdown());
		}
		EXPECT_EQ(doors, c.doors);
		if (!c.left.empty()) {
			EXPECT_EQ(left, c.left);
			continue;
		}
		// The trigger comes with the fourth move; the count runs down from
		// the last move that met one.
		ASSERT_EQ(left[3], 4);
		EXPECT_EQ(std::vector<int>(left.begin(), left.begin() + 3), std::vector<int>(3, 0));
		const auto last = std::find(left.rbegin(), left.rend(), 4);
		ASSERT_GE(last - left.rbegin(), 3);
		EXPECT_EQ(std::vector<int>(last.base(), last.base() + 3), (std::vector<int>{3, 2, 1}));
	}
}

TEST(SingleFile, AfterADoorTheFollowersFormAChainThenRanksThenSpots) {
	std::vector<std::string> rows(14, std::string(9, '.'));
	rows.push_back("##d######");
	for (const char* row : {"..@......", "..1......", "..2......", "..3......", "........."}) {
		rows.emplace_back(row);
	}
	Party_world w(rows);
	// Through the open door: on the door step each takes the tile the one
	// before it left.
	std::vector<Tile_pos> before;
	for (int n = 1; n <= 3; ++n) {
		before.push_back(w.follower(n).get_tile_pos());
	}
	const Tile_pos leader_before = w.avatar().get_tile_pos();
	ASSERT_TRUE(w.leader_step(0));
	EXPECT_EQ(door_countdown(), 4);
	EXPECT_EQ(w.follower(1).get_tile_pos(), leader_before);
	EXPECT_EQ(w.follower(2).get_tile_pos(), before[0]);
	EXPECT_EQ(w.follower(3).get_tile_pos(), before[1]);
	// On north, away from the door: the chain lasts while the door is near
	// the last follower, ranks follow, then the spots.
	std::vector<int> doors;
	std::vector<int> left;
	for (int step = 0; step < 13; ++step) {
		ASSERT_TRUE(w.leader_step(0));
		doors.push_back(door_countdown());
		left.push_back(w.party().get_single_file_steps());
		// In the chain nobody leaves the leader's column.
		if (door_countdown() > 0) {
			for (int n = 1; n <= 3; ++n) {
				EXPECT_EQ(w.follower(n).get_tile_pos().x, leader_before.x) << "step " << step << " f" << n;
			}
		}
	}
	const auto zero = std::find(doors.begin(), doors.end(), 0);
	ASSERT_NE(zero, doors.end());
	const size_t i = static_cast<size_t>(zero - doors.begin());
	ASSERT_GE(i, 3u);
	EXPECT_EQ(std::vector<int>(doors.begin() + static_cast<long>(i) - 3, doors.begin() + static_cast<long>(i)),
	          (std::vector<int>{3, 2, 1}));
	EXPECT_EQ(left[i], 0);
	EXPECT_EQ(left.back(), 0);
	EXPECT_GE(leader_trail().size(), 2u);
}

TEST(SingleFile, EightFollowersAllWalkInSingleFileButOnlySevenHaveSpots) {
	std::vector<std::string> rows(14, std::string(5, '.'));
	for (auto& row : rows) {
		row[0] = '#';
		row[4] = '#';
	}
	rows[3][2] = '@';
	for (int n = 1; n <= 8; ++n) {
		rows[static_cast<size_t>(3 + n)][2] = static_cast<char>('0' + n);
	}
	Party_world w(rows);
	std::vector<Tile_pos> before;
	for (int n = 1; n <= 8; ++n) {
		before.push_back(w.follower(n).get_tile_pos());
	}
	ASSERT_TRUE(w.leader_step(0));
	EXPECT_EQ(w.party().get_single_file_steps(), 4);
	for (int n = 1; n <= 8; ++n) {
		EXPECT_NE(w.follower(n).get_tile_pos(), before[static_cast<size_t>(n - 1)]) << n;
	}
	EXPECT_EQ(w.party().formation_followers(&w.avatar()).size(), 7u);
	Tile_pos spot;
	EXPECT_TRUE(w.party().formation_spot_for(&w.follower(7), spot));
	EXPECT_FALSE(w.party().formation_spot_for(&w.follower(8), spot));
}
