// Resting: who stands on a bed, whether a seat is free, sitting down,
// sleeping in a bed or on the floor and getting up, and eating at a table
// and at an inn.
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "actors/party_roster.h"
#include "actors/npc_proximity.h"
#include "files/random.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "schedules/rest_schedules.h"
#include "shapes/message_table.h"
#include "support/town_world.h"
#include "usecode/usecode_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using test_support::open_ground;
using test_support::Town_world;
namespace ts = test_support::town_shape;
namespace ws = test_support::world_shape;

namespace {

// Furniture and residents are placed in a small Town_world, an action or schedule is started, and
// the resulting tiles, frames, flags and queued scripts are compared with what is expected. Some
// tests let the town run in steps of 100 until a pose shows; others call now_what() themselves to
// move a schedule on one state at a time. A frame number is a facing, one of the constants here,
// plus a pose in the low four bits: 10 seated, 11 sitting down, 13 lying. Random::Forced_draws
// fixes random results, so its numbers must stand in the order the code draws them. game_type is
// shared by the whole program, so tests that set it keep the old value to restore.
constexpr int north = 0;
constexpr int rest_schedules_east = 48;
constexpr int south = 16;
constexpr int west = 32;

// Masking with 15 drops the facing and leaves the pose: a sitter facing east has frame 48 + 10 =
// 58, and 58 & 15 is 10.
int pose(const Actor& a) {
	return a.get_framenum() & 15;
}

// Runs the town until the NPC lies or stands seated, or the time is up.
void run_until_pose(Town_world& town, const Actor& npc, int wanted, uint64_t most = 20000) {
	// The pose is looked at before each step, so an NPC already in it costs no time. Running out
	// of time is not reported; callers must check the pose, frame or state themselves afterwards.
	for (uint64_t t = 0; t < most && pose(npc) != wanted; t += 100) {
		town.run(100);
	}
}

TEST(Furniture, ABedIsTakenByAnotherActorOnItsFootprintAtItsFloorBand) {
	struct Case {
		const char* name;
		// dx and dy are tiles of the picture, handed to town.at(), not distances from the bed.
		int dx;
		int dy;
		int lift;
		bool is_the_asker;
		bool taken;
	};
	// The bed's corner is (10, 5): it covers x 9-10 and y 3-5.
	const std::vector<Case> cases = {
	    {"on it", 9, 4, 1, false, true},
	    {"on its corner", 10, 5, 0, false, true},
	    {"the asker on it", 9, 4, 1, true, false},
	    {"beside it", 11, 4, 0, false, false},
	    {"above its floor band", 9, 4, 5, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(20, 10));
		auto bed = town.furniture(ts::bed, town.at(10, 5));
		auto asker = town.resident(3, "asker", town.at(2, 2));
		auto other = town.resident(4, "other", town.at(2, 8));
		// Just one of the two is moved and the other stays well off the bed. With the asker on it,
		// the expected false therefore shows that an actor does not block its own bed.
		Actor& on = c.is_the_asker ? static_cast<Actor&>(*asker) : *other;
		on.move(town.at(c.dx, c.dy).x, town.at(c.dx, c.dy).y, c.lift);
		EXPECT_EQ(bed->footprint_taken_by_other(asker.get()), c.taken);
	}
}

TEST(Furniture, ASeatIsBlockedByASitterOrByWhatTheActorCannotStandIn) {
	struct Case {
		const char* name;
		// Both pose 10 and pose 11 count as taking the seat, so a chair is already blocked while
		// someone is still sitting down.
		int sitter_frame; // -1: no one else there
		bool wall;
		bool asker_there;
		bool blocked;
	};
	const std::vector<Case> cases = {
	    {"free", -1, false, false, false},
	    {"someone seated there", rest_schedules_east + 10, false, false, true},
	    {"someone sitting down there", west + 11, false, false, true},
	    {"the asker stands there", -1, false, true, false},
	    {"a wall", -1, true, false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::string> picture = open_ground(20, 10);
		if (c.wall) {
			// The picture is indexed by row and then column, so this puts the wall at x 11, y 5,
			// which is the seat tile itself.
			picture[5][11] = '#';
		}
		Town_world town(picture);
		// Facing east: the seat is the tile east of the chair.
		auto chair = town.furniture(ts::chair, town.at(10, 5), 1);
		auto asker = town.resident(3, "asker", town.at(2, 2));
		if (c.sitter_frame >= 0) {
			// The local pointer ends with this block, so the expectations below rely on the world
			// keeping the resident alive.
			auto sitter = town.resident(4, "sitter", town.at(11, 5));
			sitter->change_frame(c.sitter_frame);
		}
		if (c.asker_there) {
			asker->move(town.at(11, 5).x, town.at(11, 5).y, 0);
		}
		// The same question is asked by seat tile and, on the next line, through the chair. Both
		// must agree, which also pins down that frame 1 puts the seat one tile to the east.
		EXPECT_EQ(Tile_pos::seat_blocked(town.at(11, 5), asker.get()), c.blocked);
		EXPECT_EQ(chair->front_tile_blocked(asker.get()), c.blocked);
	}
}

TEST(Sitting, AnNpcWalksToTheSeatInFrontOfTheChairAndSitsFacingItsWay) {
	struct Case {
		int side; // of the dining table: north, east, south, west
		int facing;
	};
	// The sitter faces the table, so the facing is opposite to the side: at the north chair it
	// looks south, frame 16 + 10 = 26, and at the east chair west, frame 32 + 10 = 42.
	for (const Case& c : {Case{0, south}, Case{1, west}, Case{2, north}, Case{3, rest_schedules_east}}) {
		SCOPED_TRACE(c.side);
		Town_world town(open_ground(30, 16));
		const auto dining = town.dining_table(town.at(14, 8));
		auto npc = town.resident(3, "sitter", town.at(3, 14));
		Game_object* chosen = nullptr;
		Game_object* chair = dining.chairs[static_cast<size_t>(c.side)].get();
		// A true result means that the walk has been set up, not that the NPC is seated; the pose
		// comes only as the town runs. The chair taken is handed back through the last argument.
		ASSERT_TRUE(Actor::sit_down_on(npc.get(), chair, 0, chosen));
		EXPECT_EQ(chosen, chair);
		run_until_pose(town, *npc, 10);
		EXPECT_EQ(npc->get_tile_pos(), dining.seats[static_cast<size_t>(c.side)]);
		EXPECT_EQ(npc->get_framenum(), c.facing + 10);
		// The seat is now taken for another.
		auto other = town.resident(4, "other", town.at(3, 1));
		EXPECT_FALSE(Actor::sit_down_on(other.get(), chair, 0, chosen));
	}
}

TEST(Sitting, WithoutAChairTheNearestFreeReachableOneIsTaken) {
	Town_world town(open_ground(30, 16));
	const auto dining = town.dining_table(town.at(14, 8));
	auto npc = town.resident(3, "sitter", town.at(13, 14));
	// The south chair is nearest, but someone sits there.
	auto sitter = town.resident(4, "sitter", dining.seats[2]);
	// Setting the frame is enough to make this resident count as seated; no sitting action has to
	// run.
	sitter->change_frame(north + 10);
	Game_object* chosen = nullptr;
	ASSERT_TRUE(Actor::sit_down_on(npc.get(), nullptr, 0, chosen));
	// The east and west chairs are both accepted, so the test does not depend on how a near tie is
	// settled. The north chair, on the far side of the table, would be a failure.
	EXPECT_TRUE(chosen == dining.chairs[1].get() || chosen == dining.chairs[3].get());
}

TEST(Sitting, WithNoChairFreeWithinReachNothingHappens) {
	Town_world town(open_ground(30, 16));
	auto lonely = town.resident(3, "lonely", town.at(3, 3));
	Game_object* chosen = nullptr;
	// The town holds no chair at all. The refusal must leave the NPC without an action and the
	// output pointer as it was.
	EXPECT_FALSE(Actor::sit_down_on(lonely.get(), nullptr, 0, chosen));
	EXPECT_EQ(lonely->get_action(), nullptr);
	EXPECT_EQ(chosen, nullptr);
}

TEST(Sitting, AChairMovedDuringTheWalkEndsTheSitting) {
	Town_world town(open_ground(30, 16));
	const auto dining = town.dining_table(town.at(14, 8));
	auto npc = town.resident(3, "sitter", town.at(3, 14));
	Game_object* chosen = nullptr;
	ASSERT_TRUE(Actor::sit_down_on(npc.get(), dining.chairs[2].get(), 0, chosen));
	// The chair goes after the action has been set up but before any time has run, so the NPC sets
	// out for a seat that is no longer there.
	dining.chairs[2]->move(town.at(20, 14).x, town.at(20, 14).y, 0);
	town.run(15000);
	// Poses 10 and 11 are both ruled out: the NPC must not be seated, nor be left halfway down.
	EXPECT_NE(pose(*npc), 10);
	EXPECT_NE(pose(*npc), 11);
}

TEST(Sitting, ASitterWhoseChairMovedComplainsWithOneOfItsFiveRemarks) {
	const int64_t had = Message_table::message_count();
	std::vector<std::string> saved;
	for (uint32_t m = 256; m <= 260; ++m) {
		// The old texts are kept before they are overwritten. A number beyond the end of the table
		// has no text to read, so an empty string stands in for it.
		saved.emplace_back(m < had ? Message_table::message_text(m) : "");
		Message_table::set_message(m, "complaint " + std::to_string(m));
	}
	{
		Town_world town(open_ground(30, 16));
		const auto dining = town.dining_table(town.at(14, 8));
		auto npc = town.resident(3, "sitter", town.at(3, 14));
		Game_object* chosen = nullptr;
		ASSERT_TRUE(Actor::sit_down_on(npc.get(), dining.chairs[2].get(), 0, chosen));
		dining.chairs[2]->move(town.at(20, 14).x, town.at(20, 14).y, 0);
		std::vector<std::string> said;
		// A remark stays on screen over several steps. Remembering the address of each text counts
		// it once instead of once per step.
		std::set<const void*> seen;
		for (int t = 0; t < 15000; t += 100) {
			town.run(100);
			for (const auto& text : town.window().get_effects()->get_texts()) {
				if (text->get_item() == npc.get() && seen.insert(text.get()).second) {
					said.push_back(text->get_text());
				}
			}
		}
		ASSERT_EQ(said.size(), 1u);
		// rfind() with position 0 can match only at the very start, so this tests for a prefix
		// without searching the rest of the string.
		EXPECT_EQ(said.front().rfind("complaint 2", 0), 0u) << said.front();
		// "complaint " is ten characters long, so substr(10) leaves the number: "complaint 258"
		// gives 258.
		const int num = std::stoi(said.front().substr(10));
		EXPECT_GE(num, 256);
		EXPECT_LE(num, 260);
	}
	if (had <= 256) {
		Message_table::clear();
	} else {
		for (uint32_t m = 256; m <= 260; ++m) {
			// saved[0] belongs to message 256, so message 258 gets its text back from saved[2].
			Message_table::set_message(m, saved[m - 256]);
		}
	}
}

TEST(Sitting, TheSitScheduleSitsOnceAndRetriesLaterWithoutAChair) {
	Town_world town(open_ground(30, 16));
	const auto dining = town.dining_table(town.at(14, 8));
	auto npc = town.resident(3, "sitter", town.at(13, 14));
	npc->change_schedule(16);
	run_until_pose(town, *npc, 10);
	// A dynamic_cast to a reference throws if the type does not fit, so this line also proves that
	// schedule number 16 is a Sit_schedule.
	auto& sit = dynamic_cast<Sit_schedule&>(*npc->get_schedule());
	EXPECT_TRUE(sit.has_sat());
	ASSERT_NE(sit.get_chair(), nullptr);
	EXPECT_EQ(npc->get_tile_pos(), dining.seats[2]);
	// The pose can show while the sitting action is still winding up. The extra time lets it
	// finish before the action is expected to be gone.
	town.run(1000);
	EXPECT_EQ(npc->get_action(), nullptr);
	// Seated by its chair, the schedule leaves it there.
	sit.now_what();
	EXPECT_EQ(npc->get_action(), nullptr);
}

TEST(Sitting, WithoutAChairTheSitScheduleTriesAgainLater) {
	Town_world town(open_ground(20, 10));
	auto standing = town.resident(3, "standing", town.at(3, 3));
	// The schedule is built by hand and not installed on the NPC, so nothing but the direct
	// now_what() call drives it.
	Sit_schedule none(standing.get(), nullptr);
	none.now_what();
	EXPECT_FALSE(none.has_sat());
	// Being in the queue is the sign of the later try: the NPC has no action now but will be
	// called again.
	EXPECT_TRUE(standing->in_queue());
	EXPECT_EQ(standing->get_action(), nullptr);
}

// The vehicle's start: function 1588 counts its runs in static 0 and keeps
// its event in static 1; as an object's function its item is its argument.
constexpr const char* barge_start_program = R"(
function 0x634
  args 1
  code
    push static 0
    pushi 1
    add
    pop static 0
    push eventid
    pop static 1
    ret
end
)";

TEST(Sitting, APartySeatedOnABargeStartsItOnceThroughFunction1588) {
	struct Case {
		const char* name;
		bool barge_seat; // the sitter's chair is a barge part of kind 2
		bool barge;      // a barge object lies near
		bool avatar_seated;
		bool in_party;
		int runs;
	};
	const std::vector<Case> cases = {
	    {"the whole party seated on a barge", true, true, true, true, 1},
	    {"an ordinary chair", false, true, true, true, 0},
	    {"no barge near the seats", true, false, true, true, 0},
	    {"the Avatar still standing", true, true, false, true, 0},
	    {"a sitter outside the party", true, true, true, false, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 16), test_support::resting_shapes());
		test_support::add_resting_records(town);
		test_support::Town_usecode usecode(town, barge_start_program);
		auto seat = town.furniture(c.barge_seat ? ts::chair_other : ts::chair, town.at(10, 8), 2);
		// The Avatar's own seat is a barge part in every case. Only the sitter's chair varies, so
		// the ordinary-chair row fails to start the vehicle because of the sitter alone.
		town.furniture(ts::chair_other, town.at(14, 8), 2);
		if (c.barge) {
			town.furniture(ts::barge, town.at(18, 12));
		}
		auto avatar = town.avatar(town.at(14, 9));
		// Frame 26 is seated facing south, and frame 16 is standing with the same facing.
		avatar->change_frame(south + (c.avatar_seated ? 10 : 0));
		auto sitter = town.resident(3, "sitter", town.at(10, 9));
		sitter->change_frame(south + 10);
		if (c.in_party) {
			ASSERT_TRUE(town.window().get_party_roster().add_member(sitter.get()));
		}
		Sit_schedule sit(sitter.get(), seat.get());
		sit.now_what();
		// max() turns a negative reading of the counter into 0, so a function that has not yet run
		// compares as no runs.
		EXPECT_EQ(std::max(usecode.static_of(0x634, 0), 0), c.runs);
		if (c.runs > 0) {
			EXPECT_EQ(usecode.static_of(0x634, 1), 1) << "run as a double-click";
		}
		// Asked once for the schedule: a later look, with everyone seated,
		// starts nothing more.
		avatar->change_frame(south + 10);
		// This matters most in the row with the standing Avatar: everybody is seated only now, yet
		// the count must stay 0, because the first call used up the schedule's one attempt.
		sit.now_what();
		EXPECT_EQ(std::max(usecode.static_of(0x634, 0), 0), c.runs);
		EXPECT_EQ(sitter->get_action(), nullptr) << "the seated sitter stays";
		town.window().get_party_roster().remove_member(sitter.get());
	}
}

// Sleeping.

struct Bed_case {
	const char* name;
	int game;
	int shape;
	int frame;
	int lying_frame;  // the sleeper's
	int bed_frame;    // the bed's afterwards
	bool under;       // lies at the bed's lift (under the spread)
};

// Whether the sleeper lies under the spread depends on the bed's frame and the game. In Black
// Gate, frame 5 turns into 6 and the sleeper lies at lift 0, while frame 2 has no spread and puts
// him on top at lift 1. In Serpent Isle the spread frames begin later: 5 still leaves him on top,
// 9 becomes 10, and 21, the last one, neither changes nor covers him.
TEST(Sleeping, TheSleeperLiesInTheBedByItsShapeAndSpreadFrame) {
	const std::vector<Bed_case> cases = {
	    {"Black Gate, odd spread frame", BLACK_GATE, ts::bed, 5, west + 13, 6, true},
	    {"Black Gate, even spread frame", BLACK_GATE, ts::bed, 8, west + 13, 8, true},
	    {"Black Gate, below the spread", BLACK_GATE, ts::bed, 2, west + 13, 2, false},
	    {"Black Gate's own bed", BLACK_GATE, ts::bg_bed, 4, west + 13, 4, true},
	    {"the other bed lies north", BLACK_GATE, ts::bed_wide, 10, north + 13, 10, true},
	    {"Serpent Isle, below its spread", SERPENT_ISLE, ts::bed, 5, west + 13, 5, false},
	    {"Serpent Isle, odd spread frame", SERPENT_ISLE, ts::bed, 9, west + 13, 10, true},
	    {"Serpent Isle, last spread frame odd", SERPENT_ISLE, ts::bed, 21, west + 13, 21, false},
	};
	for (const Bed_case& c : cases) {
		SCOPED_TRACE(c.name);
		const Orvan_Game saved = game_type;
		game_type = static_cast<Orvan_Game>(c.game);
		{
			// The game is set before the town is built, and the inner block takes the town down
			// again before the old game returns. No schedule of this case thus runs under the
			// wrong rules.
			Town_world town(open_ground(24, 12), c.game);
			auto bed = town.furniture(c.shape, town.at(12, 6), c.frame);
			auto npc = town.resident(3, "sleeper", town.at(4, 5));
			npc->change_schedule(Actor::sleep_schedule);
			run_until_pose(town, *npc, 13);
			auto& sleep = dynamic_cast<Sleep_schedule&>(*npc->get_schedule());
			// State 2 is reached once the sleeper lies down; on the way to the bed the state is 1.
			EXPECT_EQ(sleep.get_state(), 2);
			EXPECT_EQ(sleep.get_bed(), bed.get());
			EXPECT_EQ(npc->get_framenum(), c.lying_frame);
			EXPECT_EQ(bed->get_framenum(), c.bed_frame);
			EXPECT_TRUE(npc->get_flag(Ireg_game_object::asleep));
			// The tile and the height are compared apart, because the height depends on the spread
			// and the tile does not.
			const Tile_pos at = npc->get_tile_pos();
			// A person four high lies with no offset.
			EXPECT_EQ(Tile_pos(at.x, at.y, 0), town.at(12, 6));
			EXPECT_EQ(at.z, c.under ? 0 : 1);
			EXPECT_LE(bed->distance_to_tile(sleep.get_floorloc()), 3);
		}
		game_type = saved;
	}
}

// The shift applies to both axes: a short person in the bed at (12, 6) lies at (10, 4). Height
// alone does not decide it: the short beast gets no shift, and one shape lies flat in Serpent Isle
// but is shifted in Black Gate.
TEST(Sleeping, ShortSleepersLieOffsetIntoTheBedUnlessTheyLieFlat) {
	struct Case {
		const char* name;
		int game;
		int shape;
		int offset; // on both axes, from the bed's tile
	};
	const std::vector<Case> cases = {
	    {"a person four high", BLACK_GATE, ws::person, 0},
	    {"a short person", BLACK_GATE, ts::short_person, -2},
	    {"a short beast, not intelligent", BLACK_GATE, ts::short_beast, 0},
	    {"Serpent Isle's flat sleeper", SERPENT_ISLE, ts::si_flat_sleeper, 0},
	    {"the same shape in Black Gate", BLACK_GATE, ts::si_flat_sleeper, -2},
	    {"a short person in Serpent Isle", SERPENT_ISLE, ts::short_person, -2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Orvan_Game saved = game_type;
		game_type = static_cast<Orvan_Game>(c.game);
		{
			Town_world town(open_ground(24, 12), test_support::resting_shapes(), c.game);
			test_support::add_resting_records(town);
			// Under the spread in both games.
			auto bed = town.furniture(ts::bed, town.at(12, 6), 8);
			auto npc = town.resident(3, "sleeper", town.at(4, 5));
			// The shape must be set before the sleeper lies down, since it decides the shift.
			npc->set_shape(c.shape);
			npc->change_schedule(Actor::sleep_schedule);
			run_until_pose(town, *npc, 13);
			ASSERT_EQ(dynamic_cast<Sleep_schedule&>(*npc->get_schedule()).get_state(), 2);
			// The height is 0 in every row because bed frame 8 covers the sleeper in both games.
			EXPECT_EQ(npc->get_tile_pos(), town.at(12 + c.offset, 6 + c.offset, 0));
		}
		game_type = saved;
	}
}

TEST(Sleeping, TheNearestFreeBedInAClearLineIsChosen) {
	const Orvan_Game saved = game_type;
	game_type = BLACK_GATE;
	{
		std::vector<std::string> picture = open_ground(30, 12);
		for (int y = 0; y < 12; ++y) {
			// The wall runs through all twelve rows, so there is no clear line from the sleeper to
			// the bed at (23, 6), nor any way round.
			picture[static_cast<size_t>(y)][20] = '#'; // the far room
		}
		Town_world town(picture);
		auto taken = town.furniture(ts::bed, town.at(8, 6), 4);
		auto free_bed = town.furniture(ts::bed, town.at(14, 6), 4);
		auto behind_wall = town.furniture(ts::bed, town.at(23, 6), 4);
		// From (9, 9) the bed at (8, 6) is the nearest, but the occupant at (7, 5) is on its
		// footprint. Ending up in the bed at (14, 6) shows that the taken one was passed over.
		auto npc = town.resident(3, "sleeper", town.at(9, 9));
		auto occupant = town.resident(4, "occupant", town.at(7, 5));
		npc->change_schedule(Actor::sleep_schedule);
		run_until_pose(town, *npc, 13);
		EXPECT_EQ(dynamic_cast<Sleep_schedule&>(*npc->get_schedule()).get_bed(), free_bed.get());
	}
	game_type = saved;
}

TEST(Sleeping, WithoutABedTheNpcSleepsOnTheFloorFacingWest) {
	Town_world town(open_ground(20, 10));
	auto npc = town.resident(3, "sleeper", town.at(5, 5));
	npc->change_schedule(Actor::sleep_schedule);
	run_until_pose(town, *npc, 13);
	EXPECT_EQ(npc->get_framenum(), west + 13);
	EXPECT_TRUE(npc->get_flag(Ireg_game_object::asleep));
	EXPECT_LE(npc->get_tile_pos().distance(town.at(5, 5)), 3);
	EXPECT_EQ(dynamic_cast<Sleep_schedule&>(*npc->get_schedule()).get_bed(), nullptr);
}

TEST(Sleeping, ABedSomeoneLiesInMeanwhileIsGivenUp) {
	const Orvan_Game saved = game_type;
	game_type = BLACK_GATE;
	{
		Town_world town(open_ground(24, 12));
		auto bed = town.furniture(ts::bed, town.at(12, 6), 4);
		auto npc = town.resident(3, "sleeper", town.at(2, 5));
		npc->change_schedule(Actor::sleep_schedule);
		auto& sleep = dynamic_cast<Sleep_schedule&>(*npc->get_schedule());
		// No time has run yet: changing the schedule is enough to choose the bed and enter state
		// 1.
		ASSERT_EQ(sleep.get_state(), 1);
		ASSERT_EQ(sleep.get_bed(), bed.get());
		// The bed covers x 11-12 and y 4-6, so (11, 5) is on it. The intruder arrives after the
		// choice but before the sleeper, and the next now_what() has to notice.
		auto intruder = town.resident(4, "intruder", town.at(11, 5));
		sleep.now_what();
		EXPECT_EQ(sleep.get_bed(), nullptr);
		// The only bed is taken: the floor it is.
		run_until_pose(town, *npc, 13);
		EXPECT_EQ(npc->get_framenum(), west + 13);
		// Lying facing west would look the same in the bed, so the distance is what shows that the
		// NPC went elsewhere.
		EXPECT_GT(npc->get_tile_pos().distance(town.at(12, 6)), 2);
	}
	game_type = saved;
}

// Each test starts with the NPC asleep under the spread of a bed with frame 8. The game is set
// before the sleep schedule starts, because the meaning of the bed's frames depends on it. The
// constructor does not verify that the sleeper got there in time, so a test that relies on it
// should look at the pose first.
class Waking : public testing::Test {
protected:
	Waking() : town(open_ground(24, 12)) {
		saved = game_type;
		game_type = BLACK_GATE;
		bed = town.furniture(ts::bed, town.at(12, 6), 8);
		npc = town.resident(3, "sleeper", town.at(4, 5));
		npc->change_schedule(Actor::sleep_schedule);
		run_until_pose(town, *npc, 13);
	}
	~Waking() override { game_type = saved; }
	// The scripts queued for the object.
	static int scripts_for(const Game_object* obj) {
		int n = 0;
		// The search starts without a previous script and then goes on from the last one found
		// until it returns null, so several scripts on one object are all counted.
		for (Usecode_script* s = Usecode_script::find_for_object(obj); s != nullptr;
		     s = Usecode_script::find_for_object(obj, s)) {
			++n;
		}
		return n;
	}

	Orvan_Game saved;
	// Members are destroyed in reverse order, so the town must stay declared before the bed and
	// the NPC: their pointers are let go while the world still exists.
	Town_world town;
	Game_object_shared bed;
	std::shared_ptr<Npc_actor> npc;
};

TEST_F(Waking, GettingUpDrawsBackTheSpreadAndRises) {
	ASSERT_EQ(pose(*npc), 13);
	npc->change_schedule(16); // no chair to go to
	EXPECT_FALSE(npc->get_flag(Ireg_game_object::asleep));
	EXPECT_EQ(npc->get_lift(), 0);
	EXPECT_GT(npc->get_tile_pos().distance(town.at(12, 6)), 0);
	// Flag, height and tile change at once, but the frames do not: one script on the bed and one
	// on the NPC play them over time. That is why the bed shows frame 7 and the NPC stands only
	// after the town has run.
	EXPECT_EQ(scripts_for(bed.get()), 1);
	EXPECT_EQ(scripts_for(npc.get()), 1);
	town.run(2000);
	EXPECT_EQ(bed->get_framenum(), 7);
	EXPECT_EQ(pose(*npc), 0);
}

TEST_F(Waking, AFightOrTheWakeUpMarkGetsUpAtOnce) {
	// The mark is a static flag that ending() uses up. With it set, schedule 16, which queues two
	// scripts in the test above, queues none, and the bed keeps frame 8 because nothing draws back
	// the spread.
	Npc_proximity_handler::woken_by_proximity = true;
	npc->get_schedule()->ending(16);
	EXPECT_FALSE(Npc_proximity_handler::woken_by_proximity);
	EXPECT_EQ(scripts_for(bed.get()), 0);
	EXPECT_EQ(scripts_for(npc.get()), 0);
	EXPECT_EQ(pose(*npc), 0);
	EXPECT_EQ(bed->get_framenum(), 8);
}

TEST_F(Waking, ChangingToCombatStandsUpWithoutTheRisingFrames) {
	// Here the new schedule alone decides: the wake-up mark is not set, and still no script is
	// queued.
	npc->get_schedule()->ending(Actor::combat_schedule);
	EXPECT_EQ(scripts_for(bed.get()), 0);
	EXPECT_EQ(scripts_for(npc.get()), 0);
	EXPECT_EQ(pose(*npc), 0);
}

TEST_F(Waking, WaitingOrSleepingOnLeavesTheSleeperLying) {
	// Both types are tried on the same sleeper, so the second round also depends on the first
	// having left it lying.
	for (const int type : {Actor::sleep_schedule, Actor::wait_schedule}) {
		npc->get_schedule()->ending(type);
		EXPECT_EQ(pose(*npc), 13);
		EXPECT_TRUE(npc->get_flag(Ireg_game_object::asleep));
	}
}

// Eating.

TEST(Eating, TheTableWithAChairNearOnTheFloorBandIsFound) {
	Town_world town(open_ground(40, 16));
	auto bare = town.furniture(ts::table, town.at(6, 6)); // no chair near
	auto npc = town.resident(3, "diner", town.at(10, 12));
	Eat_schedule eat(npc.get());
	EXPECT_EQ(eat.find_table(), nullptr);
	const auto dining = town.dining_table(town.at(20, 6), ts::table_round);
	EXPECT_EQ(eat.find_table(), dining.table.get());
	// Shapes are looked for in their order: 971 before 890.
	const auto first = town.dining_table(town.at(30, 6), ts::table);
	// The diner stands at (10, 12), so the round table at (20, 6) is the nearer one. Finding the
	// other shows that shape order outranks distance.
	EXPECT_EQ(eat.find_table(), first.table.get());
}

TEST(Eating, APlateIsSetOnTheTableBeforeTheDiner) {
	struct Case {
		const char* name;
		int dx;
		int dy;
		int plate_dx; // -1: none
		int plate_dy;
	};
	// The table's corner is (14, 8): it covers x 12-14, y 7-8.
	const std::vector<Case> cases = {
	    {"south", 13, 9, 13, 8},
	    {"north", 13, 6, 13, 7},
	    {"east", 15, 8, 14, 8},
	    {"west", 11, 7, 12, 7},
	    {"south-east corner", 16, 10, 16, 8}, // off the table: none
	    {"too far", 13, 13, -1, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 16));
		auto table = town.furniture(ts::table, town.at(14, 8));
		auto npc = town.resident(3, "diner", town.at(c.dx, c.dy));
		Eat_schedule eat(npc.get());
		Random::Forced_draws draws{1};
		Game_object* plate = eat.set_plate(table.get());
		// Two kinds of row expect no plate: -1 for a diner too far away, and 16 for the corner,
		// which lies beyond the table's last column, 14.
		if (c.plate_dx < 0 || c.plate_dx > 14) {
			EXPECT_EQ(plate, nullptr);
			continue;
		}
		ASSERT_NE(plate, nullptr);
		// The plate lands on the table tile closest to the diner, at height 2, the table top: a
		// diner at (15, 8) gets it at (14, 8).
		EXPECT_EQ(plate->get_tile_pos(), town.at(c.plate_dx, c.plate_dy, 2));
		EXPECT_EQ(plate->get_framenum(), 5);
		EXPECT_TRUE(plate->get_flag(Ireg_game_object::is_temporary));
	}
}

// The states are walked in the order 1 to 6 with no plate, then 2, 3, 1, 4, 5, 0, 0, 7 and 6 for a
// full meal. The schedule is not installed on the NPC, so each step comes from a direct now_what()
// call.
TEST(Eating, EveryStateLeadsOnAsItShould) {
	Town_world town(open_ground(30, 16));
	const auto dining = town.dining_table(town.at(14, 8));
	auto npc = town.resident(3, "diner", dining.seats[2]);
	Eat_schedule eat(npc.get());
	// 1: no plate near: idle.
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 6);
	// 2: the table is found; the diner, by it already, walks nowhere far.
	eat.set_state(2);
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 3);
	EXPECT_EQ(eat.get_table(), dining.table.get());
	// Dropping the walk and putting the diner back at the seat replaces running the town, which
	// keeps the next state's starting point fixed.
	npc->assign_action(nullptr);
	npc->move(dining.seats[2].x, dining.seats[2].y, 0);
	// 3: a plate is set on the table.
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 1);
	ASSERT_NE(eat.get_plate(), nullptr);
	EXPECT_TRUE(eat.made_plate());
	// The test's own reference keeps the plate object alive after state 7 removes it, so that its
	// owner and chunk can still be read.
	Game_object_shared plate = eat.get_plate()->shared_from_this();
	// 1: the plate on the table is found (it stands within a tile).
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 4);
	// 4: food on the plate.
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 5);
	Game_object_vector food;
	// Distance 0 limits the search to the plate's own tile, and the lift one above the plate shows
	// that the food is on it, not beside it.
	plate->search_nearby(food, ts::food, 0, 0);
	ASSERT_EQ(food.size(), 1u);
	EXPECT_EQ(food[0]->get_lift(), plate->get_lift() + 1);
	// 5: seated already: eating.
	npc->change_frame(north + 10);
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 0);
	// 0: a bite that takes the food (1 in 5).
	{
		// The draws are the start delay and then the chance of taking the food, where 0 means
		// taken; any other value would leave the food and change the next state.
		Random::Forced_draws draws{0, 0};
		eat.now_what();
	}
	EXPECT_TRUE(eat.has_eaten());
	EXPECT_EQ(eat.get_state(), 0);
	// 0 again: nothing left: done.
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 7);
	// 7: the plate it made goes; having eaten, it idles.
	eat.now_what();
	EXPECT_EQ(eat.get_state(), 6);
	EXPECT_EQ(plate->get_owner(), nullptr);
	EXPECT_EQ(plate->get_chunk(), nullptr);
	EXPECT_FALSE(eat.made_plate());
}

TEST(Eating, IdlingGoesBackToTheTableOrThePlateByItsDrawsUntilTheDinerHasEaten) {
	struct Case {
		const char* name;
		int table_draw; // 1 in 3: back to the table
		int plate_draw; // else 1 in 2: look for the plate again
		bool ate;
		int next;
	};
	// The table draw comes first and wins on 0; otherwise a plate draw of 0 leads to state 1. The
	// last row forces the table draw to 0 as well, yet stays in state 6, since having eaten
	// overrides both draws.
	const std::vector<Case> cases = {
	    {"to the table", 0, 0, false, 2},
	    {"to the plate", 1, 0, false, 1},
	    {"on idling", 2, 1, false, 6},
	    {"having eaten", 0, 0, true, 6},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(30, 16));
		const auto dining = town.dining_table(town.at(14, 8));
		auto npc = town.resident(3, "diner", dining.seats[2]);
		npc->set_schedule_type(5);
		// The NPC's own: the idle state looks whether its loitering left it.
		auto own = std::make_unique<Eat_schedule>(npc.get());
		// The reference is taken before the pointer is moved into the NPC. Moving a unique_ptr
		// leaves the object where it is, so the reference stays valid.
		Eat_schedule& eat = *own;
		npc->set_schedule(std::move(own));
		if (c.ate) {
			town.furniture(ts::food, town.at(14, 10), 3);
			eat.set_state(0);
			// The start delay, the 1 in 5 of taking the food away, the remark.
			Random::Forced_draws draws{0, 1, 1, 0, 0};
			eat.now_what();
			ASSERT_TRUE(eat.has_eaten());
		}
		eat.set_state(6);
		// Any action left from the setup is dropped so that the idle state starts with the diner
		// free.
		npc->assign_action(nullptr);
		{
			// The start delay, no errand, the loitering walk (x, y, its
			// delay), then the idle state's own draws.
			Random::Forced_draws draws{0, 1, 0, 0, 0, c.table_draw, c.plate_draw};
			eat.now_what();
		}
		EXPECT_EQ(eat.get_state(), c.next);
	}
}

TEST(Eating, TheEndingClearsTheFoodAndThePlateItMade) {
	Town_world town(open_ground(30, 16));
	const auto dining = town.dining_table(town.at(14, 8));
	auto npc = town.resident(3, "diner", dining.seats[2]);
	npc->change_schedule(5);
	auto& eat = dynamic_cast<Eat_schedule&>(*npc->get_schedule());
	eat.set_state(2);
	// Two calls are needed to get a plate: state 2 finds the table and starts the walk, and state
	// 3, below, sets the plate.
	eat.now_what();
	npc->assign_action(nullptr);
	npc->move(dining.seats[2].x, dining.seats[2].y, 0);
	eat.now_what();
	ASSERT_NE(eat.get_plate(), nullptr);
	// Weak references keep the test itself from holding the plate or the crumbs, so an expired one
	// shows that the world has let go. The crumbs' local pointer is reset for the same reason.
	const Game_object_weak plate = eat.get_plate()->weak_from_this();
	auto crumbs = town.furniture(ts::food, town.at(13, 10), 3);
	const Game_object_weak crumbs_ref = crumbs;
	crumbs.reset();
	npc->change_schedule(Actor::loiter_schedule);
	EXPECT_TRUE(plate.expired());
	// Either outcome counts as cleared: the object is gone, or something still refers to it but it
	// no longer lies in the world.
	EXPECT_TRUE(crumbs_ref.expired() || crumbs_ref.lock()->get_chunk() == nullptr);
}

TEST(Eating, ADinerAtTheInnSitsAndEatsWhatIsBrought) {
	Town_world town(open_ground(30, 16));
	const auto dining = town.dining_table(town.at(14, 8));
	auto npc = town.resident(3, "diner", town.at(13, 13));
	npc->change_schedule(26);
	run_until_pose(town, *npc, 10);
	auto& inn = dynamic_cast<Eat_at_inn_schedule&>(*npc->get_schedule());
	// The pose can show before the schedule has noticed it, so one more call lets it record that
	// the diner sat.
	inn.now_what();
	EXPECT_TRUE(inn.has_sat());
	// The south seat is at the diner's table edge, and height 2 puts the meal on the table top
	// rather than on the floor.
	auto meal = town.furniture(ts::food, town.at(13, 8, 2), 1);
	const Game_object_weak meal_ref = meal;
	meal.reset();
	{
		// Chance 1 in 5 taken: the draw 0 takes it.
		Random::Forced_draws draws{0, 1};
		inn.now_what();
	}
	EXPECT_TRUE(meal_ref.expired() || meal_ref.lock()->get_chunk() == nullptr);
}

} // namespace
