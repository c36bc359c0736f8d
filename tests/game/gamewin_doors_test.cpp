// The doors the party opens stay open until the whole party is through,
// and a follower held back by a door is helped on.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "support/grid_world.h"
#include "support/party_fixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using test_support::Grid_party;
using test_support::Grid_world;
using test_support::Toggle_door;

namespace {
// Friend Mode's role (0 off, 1 host) for one case.
struct Session_role {
	explicit Session_role(int role) { friend_session().set_role(role); }
	// The destructor goes back to 0, not to whatever role was set before, so an inner Session_role
	// would end an outer one's role early.
	~Session_role() { friend_session().set_role(0); }
	// A copy would set the role to 0 when it died, while the case using the original was still
	// running.
	Session_role(const Session_role&) = delete;
	Session_role& operator=(const Session_role&) = delete;
};

// Two rooms and a third beyond, parted by the doors D (x 106) and E (x 110);
// the Avatar and two members in the west room.
struct Door_world {
	// The picture's top left corner lands on (100, 100), so D in column 6, rows 2 to 4, covers
	// (106, 102) to (106, 104).
	Door_world() : party(grid) {
		grid.lay(
		    {
		        "###############",
		        "#.....#...#...#",
		        "#.....D...E...#",
		        "#.....D...E...#",
		        "#.....D...E...#",
		        "#.....#...#...#",
		        "###############",
		    },
		    100, 100);
		grid.window().set_view_size(320, 200);
		grid.window().set_scroll(90, 90);
		// The quality of 5 is a marker: the closing test checks that the door still has it after
		// being used at quality 0.
		door = test_support::place_toggle_door(grid, 'D', 5);
		second_door = test_support::place_toggle_door(grid, 'E');
		avatar = party.avatar(Tile_pos(103, 103, 0));
		iolo = party.member(Tile_pos(102, 102, 0), "Iolo");
		shamino = party.member(Tile_pos(102, 104, 0), "Shamino");
	}
	Game_window& gwin() { return grid.window(); }
	// The actor opens the door D from where it stands, as its walk does.
	void open_for(Actor& actor) {
		// This is the door's first use. A failed ASSERT below leaves only this helper, and the
		// calling test runs on without a record.
		door->activate(1);
		ASSERT_TRUE(gwin().note_party_passage(&actor, door.get(), actor.get_tile_pos()));
	}
	// Runs one update and counts the records left. A count of 0 does not by itself mean the door
	// was closed: a record can also be dropped with its door left open, so the tests check
	// is_open() separately.
	size_t records_after_update() {
		gwin().update_guest_doors();
		return gwin().get_door_records().size();
	}

	// Members are built in this order and destroyed in reverse: the clock comes before the grid
	// and outlives it, and the party needs the grid already built. Times in the tests count from
	// 10000.
	Ticks::Manual_clock clock{10000};
	Grid_world grid;
	Grid_party party;
	std::shared_ptr<Toggle_door> door;
	std::shared_ptr<Toggle_door> second_door;
	std::shared_ptr<Actor> avatar;
	std::shared_ptr<Npc_actor> iolo;
	std::shared_ptr<Npc_actor> shamino;
};

// The moves add up, each one starting from where the last left the party, so only the final one
// has all three east of x 106 with nobody in the doorway.
TEST(PartyDoors, TheDoorClosesOnceTheLastMemberHasCrossedAndTheDoorwayIsEmpty) {
	Door_world w;
	w.open_for(*w.avatar);
	ASSERT_TRUE(w.door->is_open());
	EXPECT_EQ(w.records_after_update(), 1u);
	struct Move {
		Actor* who;
		Tile_pos to;
		bool closes;
	};
	// Parked at x 110, away from D's doorway, so that the stranger has no part in the earlier
	// moves.
	auto stranger = w.party.stranger(Tile_pos(110, 101, 0), "Finn");
	const std::vector<Move> moves = {
	    {w.avatar.get(), Tile_pos(108, 103, 0), false},  // the others are still coming
	    {w.iolo.get(), Tile_pos(108, 102, 0), false},    // Shamino still is
	    {w.shamino.get(), Tile_pos(106, 104, 0), false}, // in the doorway, not across
	    {w.shamino.get(), Tile_pos(108, 104, 0), true},  // all through
	};
	for (const Move& m : moves) {
		SCOPED_TRACE(m.who->get_name());
		m.who->move(m.to.x, m.to.y, m.to.z);
		if (m.closes) {
			// Someone else standing in the doorway holds the door.
			stranger->move(106, 104, 0);
			EXPECT_EQ(w.records_after_update(), 1u);
			EXPECT_TRUE(w.door->is_open());
			stranger->move(110, 101, 0);
		}
		EXPECT_EQ(w.records_after_update(), m.closes ? 0u : 1u);
		EXPECT_EQ(w.door->is_open(), !m.closes);
	}
	// Closed as the Avatar would close it: unlocked for the use, its own
	// quality kept.
	EXPECT_EQ(w.door->uses, 2);
	EXPECT_EQ(w.door->qualities.back(), 0);
	EXPECT_EQ(w.door->get_quality(), 5);
}

// The limit is 8 tiles from the door: at x 98 the Avatar is 106 - 98 = 8 away and the record
// stays, at 97 it is 9 away and the record goes. Iolo and Shamino still stand near the door, yet
// they do not keep the record alive once its opener has left.
TEST(PartyDoors, AnOpenerThatTurnsBackLeavesTheDoorOpenOnceItIsFarEnough) {
	struct Case {
		int x;
		bool kept;
	};
	// The open door stands at (106, 104).
	for (const Case& c : {Case{99, true}, Case{98, true}, Case{97, false}}) {
		SCOPED_TRACE(c.x);
		Door_world w;
		w.open_for(*w.avatar);
		w.avatar->move(c.x, 103, 0);
		EXPECT_EQ(w.records_after_update(), c.kept ? 1u : 0u);
		EXPECT_TRUE(w.door->is_open());
		EXPECT_EQ(w.door->uses, 1);
	}
}

// The Avatar and Iolo are already across, so Shamino alone decides. The reach is measured from the
// door and not from the Avatar: x 94 is 106 - 94 = 12 tiles off and holds it, x 93 is 13 off and
// does not. When nobody holds the door, the update closes it as well as dropping the record.
TEST(PartyDoors, OnlyMembersThatCanComeHoldTheDoorOpen) {
	struct Case {
		const char* what;
		int flag;         // put on Shamino; -1 none
		Tile_pos shamino; // where Shamino stays, on the near side
		bool removed;
		bool held;
	};
	const std::vector<Case> cases = {
	    {"awake and near", -1, Tile_pos(102, 104, 0), false, true},
	    {"asleep", Ireg_game_object::asleep, Tile_pos(102, 104, 0), false, false},
	    {"dead", Ireg_game_object::dead, Tile_pos(102, 104, 0), false, false},
	    {"paralysed", Ireg_game_object::paralyzed, Tile_pos(102, 104, 0), false, false},
	    {"off the map", -1, Tile_pos(102, 104, 0), true, false},
	    {"more than 12 tiles off", -1, Tile_pos(93, 104, 0), false, false},
	    {"12 tiles off", -1, Tile_pos(94, 104, 0), false, true},
	    {"5 lifts below", -1, Tile_pos(102, 104, 5), false, false},
	    {"4 lifts below", -1, Tile_pos(102, 104, 4), false, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// A fresh world for each case, so that a flag, a removal or a closed door does not carry
		// over to the next.
		Door_world w;
		w.open_for(*w.avatar);
		w.avatar->move(108, 103, 0);
		w.iolo->move(108, 102, 0);
		w.shamino->move(c.shamino.x, c.shamino.y, c.shamino.z);
		if (c.flag >= 0) {
			w.shamino->put_flag_bit(c.flag, true);
		}
		if (c.removed) {
			w.shamino->remove_self();
		}
		EXPECT_EQ(w.records_after_update(), c.held ? 1u : 0u);
		EXPECT_EQ(w.door->is_open(), c.held);
	}
}

// Iolo and Shamino never cross, so only time can end this record. Noted at 10000, it is still
// there at 40000 and gone at 40001.
TEST(PartyDoors, ARecordEndsAfterThirtySecondsWithoutClosingItsDoor) {
	Door_world w;
	w.open_for(*w.avatar);
	w.avatar->move(108, 103, 0);
	w.clock.advance(30000);
	EXPECT_EQ(w.records_after_update(), 1u);
	w.clock.advance(1);
	EXPECT_EQ(w.records_after_update(), 0u);
	EXPECT_TRUE(w.door->is_open());
}

TEST(PartyDoors, TheSameDoorPassedAgainRenewsItsRecordInPlace) {
	Door_world w;
	w.open_for(*w.avatar);
	// The position passed in is what counts for the passage: the Avatar itself still stands at
	// (103, 103).
	ASSERT_TRUE(w.gwin().note_party_passage(w.avatar.get(), w.second_door.get(), Tile_pos(108, 103, 0)));
	ASSERT_EQ(w.gwin().get_door_records().size(), 2u);
	w.clock.advance(1000);
	w.iolo->move(105, 102, 0);
	ASSERT_TRUE(w.gwin().note_party_passage(w.iolo.get(), w.door.get(), w.iolo->get_tile_pos()));
	const auto& records = w.gwin().get_door_records();
	ASSERT_EQ(records.size(), 2u);
	// Iolo replaces the Avatar in the first entry instead of being added at the end. The time is
	// 10000 + 1000, and the side is -1 because x 105 is west of the door at 106.
	EXPECT_EQ(records[0].actor.lock().get(), w.iolo.get());
	EXPECT_EQ(records[0].time, 11000u);
	EXPECT_EQ(records[0].side, -1);
	EXPECT_EQ(records[1].door.lock().get(), w.second_door.get());
	// From within the door's span nothing is recorded; strangers and null
	// doors are not the window's.
	w.gwin().record_door_passage(w.iolo.get(), w.door.get(), Tile_pos(106, 103, 0));
	EXPECT_EQ(records[0].time, 11000u);
	auto stranger = w.party.stranger(Tile_pos(104, 101, 0), "Finn");
	EXPECT_FALSE(w.gwin().note_party_passage(stranger.get(), w.door.get(), stranger->get_tile_pos()));
	EXPECT_FALSE(w.gwin().note_party_passage(w.iolo.get(), nullptr, w.iolo->get_tile_pos()));
	EXPECT_FALSE(w.gwin().note_party_passage(nullptr, w.door.get(), w.iolo->get_tile_pos()));
	EXPECT_EQ(records.size(), 2u);
}

// The first update starts the wait, and the rescue comes 2500 ms later, not at 2499. It needs a
// follower at least 3 tiles from the leader and a door near it: from x 104 the leader at 107 is 3
// off and the door 2 off, while from 103 the door is already 3 off and stays shut.
TEST(FollowerRescue, AFollowerShutInBehindTheLeadersDoorGetsItOpened) {
	struct Case {
		const char* what;
		int member_x;
		int leader_x;
		int schedule;
		bool opens;
	};
	const std::vector<Case> cases = {
	    {"3 tiles off across the door", 104, 107, Actor::follow_avatar_schedule, true},
	    {"2 tiles off", 105, 107, Actor::follow_avatar_schedule, false},
	    {"not following", 104, 107, Actor::wait_schedule, false},
	    {"the door 3 tiles off", 103, 107, Actor::follow_avatar_schedule, false},
	};
	// The rescue runs in single play as well; only a host tells of it.
	for (const int role : {0, 1}) {
		for (const Case& c : cases) {
			SCOPED_TRACE(c.what);
			SCOPED_TRACE(role);
			Session_role session(role);
			Door_world w;
			// With Shamino gone, Iolo is the only follower that can be rescued or hold the door
			// open.
			w.shamino->remove_self();
			w.avatar->move(c.leader_x, 103, 0);
			w.iolo->move(c.member_x, 103, 0);
			w.iolo->set_schedule_type(c.schedule);
			testing::internal::CaptureStdout();
			w.gwin().update_guest_doors();
			w.clock.advance(2499);
			w.gwin().update_guest_doors();
			EXPECT_FALSE(w.door->is_open());
			w.clock.advance(1);
			w.gwin().update_guest_doors();
			EXPECT_EQ(testing::internal::GetCapturedStdout(),
			          c.opens && role != 0 ? "Friend Mode: opening a door for Iolo, shut in\n" : "");
			EXPECT_EQ(w.door->is_open(), c.opens);
			// An ASSERT, since the first record is read below.
			ASSERT_EQ(w.gwin().get_door_records().size(), c.opens ? 1u : 0u);
			if (c.opens) {
				// The door closes again behind it once it is through.
				EXPECT_EQ(w.gwin().get_door_records()[0].actor.lock().get(), w.iolo.get());
				w.iolo->move(108, 102, 0);
				w.gwin().update_guest_doors();
				EXPECT_FALSE(w.door->is_open());
			}
		}
	}
}

// The full 2500 ms pass, but Iolo has gone from 110 - 103 = 7 tiles away to 6. The wait therefore
// starts again at 12500 with the new distance, and D stays shut although it is now only 2 tiles
// from Iolo.
TEST(FollowerRescue, AFollowerThatCameCloserIsLeftToCatchUp) {
	Door_world w;
	w.avatar->move(110, 103, 0);
	w.iolo->move(103, 103, 0);
	w.shamino->remove_self();
	w.gwin().update_guest_doors();
	w.clock.advance(2500);
	w.iolo->move(104, 103, 0);
	w.gwin().update_guest_doors();
	const auto& stuck = w.gwin().get_stuck_records();
	ASSERT_EQ(stuck.size(), 1u);
	EXPECT_EQ(stuck[0].npc_number, w.iolo->get_npc_num());
	EXPECT_EQ(stuck[0].distance, 6);
	EXPECT_EQ(stuck[0].time, 12500u);
	EXPECT_FALSE(w.door->is_open());
}

TEST(FollowerRescue, AFollowerBesideAnOpenDoorWalksRoundItOrIsSetDownByTheLeader) {
	struct Case {
		const char* what;
		std::vector<std::string> picture;
		// Expected only when hosting; in single play the same help is given without a word.
		const char* line;
		// True when the follower is set down near the leader at once, false when it is only
		// started on a walk.
		bool moved;
	};
	const std::vector<Case> cases = {
	    {"a way round",
	     {
	         "##########",
	         "#...M....#",
	         "#...d....#",
	         "#........#",
	         "#.......L#",
	         "##########",
	     },
	     "Friend Mode: Iolo walks round an open door\n",
	     false},
	    {"walled in",
	     {
	         "##########",
	         "#M..#....#",
	         "#.d.#....#",
	         "#...#..L.#",
	         "##########",
	     },
	     "Friend Mode: Iolo was boxed in by an open door\n",
	     true},
	};
	for (const int role : {0, 1}) {
		for (const Case& c : cases) {
			SCOPED_TRACE(c.what);
			SCOPED_TRACE(role);
			Session_role session(role);
			Ticks::Manual_clock clock(10000);
			Grid_world grid;
			grid.lay(c.picture, 100, 100);
			grid.window().set_view_size(320, 200);
			grid.window().set_scroll(90, 90);
			Grid_party party(grid);
			auto avatar = party.avatar(grid.mark('L'));
			const Tile_pos start = grid.mark('M');
			auto iolo = party.member(start, "Iolo");
			testing::internal::CaptureStdout();
			grid.window().update_guest_doors();
			clock.advance(2500);
			grid.window().update_guest_doors();
			EXPECT_EQ(testing::internal::GetCapturedStdout(), role != 0 ? c.line : "");
			if (c.moved) {
				// Iolo starts at (101, 101) and the Avatar stands at (107, 103), 6 tiles apart in
				// x, so this cannot hold unless Iolo was moved.
				EXPECT_LE(iolo->get_tile_pos().distance_2d(avatar->get_tile_pos()), 3);
			} else {
				// The update only gives Iolo the walk; no step has been taken yet, so the action
				// and its frame time are the evidence.
				EXPECT_EQ(iolo->get_tile_pos(), start);
				ASSERT_NE(iolo->get_action(), nullptr);
				EXPECT_EQ(iolo->get_frame_time(), 125);
			}
		}
	}
}
} // namespace
