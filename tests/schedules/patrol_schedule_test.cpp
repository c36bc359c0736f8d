// The guards' rounds: the order the markers are visited in, each marker's
// command, the stay and seek bits in both games, pacing, sitting,
// hammering, and the look-out for foes.
#include "actors/actor_action.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/random.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "schedules/patrol_schedule.h"
#include "support/town_world.h"
#include "usecode/usecode_script.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using test_support::open_ground;
using test_support::Town_world;
namespace ts = test_support::town_shape;

namespace {

// Frames are a facing plus a pose in the low four bits; 48 is the facing east, so pose 3 to the
// east is 51.
constexpr int patrol_schedule_east = 48;

// The waits in these tests are multiples of this delay, so they hold whatever the window's speed
// is.
int std_delay(Town_world& town) { return town.window().get_std_delay(); }

// The guard's next step as (step delay, ms until it is due).
std::pair<int, int> patrol_schedule_next_step(Town_world& town, const Actor& npc) {
	return {npc.get_frame_time(), town.window().get_tqueue()->get_remaining(&npc, town.clock.now())};
}

// The codes of the script queued for the NPC, as plain numbers, or an empty list when it has none.
std::vector<int> script_of(const Actor& npc) {
	std::vector<int> code;
	if (const Usecode_script* s = Usecode_script::find_for_object(&npc)) {
		for (const Uc_value& v : s->get_code().get_elements()) {
			code.push_back(v.to_int());
		}
	}
	return code;
}

// A guard on its round, as its own schedule.
struct Patrol_bench {
	explicit Patrol_bench(int game = BLACK_GATE, const std::vector<std::string>& picture = open_ground(40, 20))
	    : town(picture, game) {
		// The highest path number is shared by the patrols, so it is reset before each bench to
		// keep one test's markers from reaching the next.
		Patrol_schedule::reset_max_pathnum();
		guard = town.resident(3, "guard", town.at(5, 5));
		guard->change_frame(patrol_schedule_east);
		guard->set_schedule_type(29);
		auto owned = std::make_unique<Patrol_schedule>(guard.get());
		// The plain pointer is taken before ownership passes to the guard. It is good only until
		// the guard gets another schedule, so tests that end the patrol must look at the guard
		// from then on.
		patrol = owned.get();
		guard->set_schedule(std::move(owned));
	}
	// The role belongs to a session shared by the whole program; without this a test that plays
	// the guest would leave its role to the tests after it.
	~Patrol_bench() { friend_session().set_role(0); }

	// From the start the guard heads for marker 0, which lies a tile away:
	// it stands at that marker, about to carry out its command.
	void to_first_marker() {
		Random::Forced_draws walk{0};
		patrol->now_what();
		ASSERT_EQ(patrol->get_state(), Patrol_schedule::at_marker);
		ASSERT_EQ(patrol->get_pathnum(), 0);
	}

	Town_world town;
	std::shared_ptr<Npc_actor> guard;
	Patrol_schedule* patrol;
};

// The path numbers the guard stood at, one per arrival, until n were seen.
std::vector<int> visits(Patrol_bench& b, size_t n) {
	std::vector<int> seen;
	if (b.patrol->get_state() == Patrol_schedule::looking) {
		b.patrol->now_what();
	}
	int last_state = b.patrol->get_state();
	for (int i = 0; i < 4000 && seen.size() < n; ++i) {
		b.town.run(25);
		const int state = b.patrol->get_state();
		if (state == Patrol_schedule::to_next && last_state == Patrol_schedule::at_marker) {
			seen.push_back(b.patrol->get_pathnum());
		}
		last_state = state;
	}
	return seen;
}

TEST(Patrol, TheRouteGoesUpAndDownTheMarkersNear) {
	struct Case {
		const char* name;
		std::vector<int> markers; // laid 3 tiles apart eastward
		std::vector<int> order;
	};
	// The route turns where the next number is not found: with 0, 1 and 3 laid the guard looks for
	// 2, turns at 1 and does not get to 3. With all eight laid it turns at 7, the highest number.
	const std::vector<Case> cases = {
	    {"three markers", {0, 1, 2}, {0, 1, 2, 1, 0, 1, 2}},
	    {"marker 2 missing", {0, 1, 3}, {0, 1, 0, 1, 0}},
	    {"up to the highest number", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7, 6, 5}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Patrol_bench b;
		for (size_t i = 0; i < c.markers.size(); ++i) {
			b.town.marker(c.markers[i], b.town.at(6 + 3 * static_cast<int>(i), 5));
		}
		EXPECT_EQ(visits(b, c.order.size()), c.order);
	}
}

TEST(Patrol, TheHighestMarkerTurnsTheRouteWithoutLookingFurther) {
	Patrol_bench b;
	EXPECT_EQ(Patrol_schedule::get_max_pathnum(), 7);
	for (int n = 0; n < 8; ++n) {
		b.town.marker(n, b.town.at(6 + 2 * n, 5));
	}
	b.patrol->now_what();
	// Stops as soon as 7 is chosen as the next marker, while the guard is still walking toward it.
	for (int i = 0; i < 4000 && b.patrol->get_pathnum() != 7; ++i) {
		b.town.run(25);
	}
	ASSERT_EQ(b.patrol->get_pathnum(), 7);
	EXPECT_EQ(b.patrol->get_dir(), -1); // before the guard even reached it
}

TEST(Patrol, AMarkerThatLeftTheWorldIsLookedUpAgain) {
	Patrol_bench b;
	auto first = b.town.marker(0, b.town.at(6, 5));
	b.to_first_marker();
	EXPECT_EQ(b.patrol->cached_marker(0), first.get());
	// Its part of the world goes; another marker 0 lies close by.
	first->remove_self();
	// The test still holds the marker, so the object itself lives on. It is leaving the world that
	// makes the cache give null.
	EXPECT_EQ(b.patrol->cached_marker(0), nullptr);
	auto second = b.town.marker(0, b.town.at(5, 7));
	b.town.marker(1, b.town.at(9, 5));
	// The walk to the gone one ends where it lay; then on to 1 and back to
	// the other 0.
	const std::vector<int> order = visits(b, 3);
	EXPECT_EQ(order, (std::vector<int>{0, 1, 0}));
	EXPECT_EQ(b.patrol->cached_marker(0), second.get());
}

TEST(Patrol, EachCommandQueuesItsScriptAndWaitsItsMultiple) {
	struct Case {
		const char* name;
		int command;
		std::vector<int> draws;
		// The script holds the codes expected in the guard's queue, and m the wait before its next
		// step in standard delays: the pause has m 5, so the next step is due after five of them.
		std::vector<int> script;
		int m;
	};
	const int u = 0x432; // the guard's usecode
	const std::vector<Case> cases = {
	    {"nothing", 0, {}, {97}, 2},
	    {"restart", 1, {}, {97}, 2},
	    {"pause", 2, {}, {97, 39, 3}, 5},
	    {"sit without a chair", 3, {}, {97}, 2},
	    {"gesture", 4, {}, {97, 39, 2, 108, 39, 4, 109, 39, 20, 108, 39, 4, 97}, 36},
	    {"gesture too", 5, {}, {97, 39, 2, 108, 39, 4, 109, 39, 20, 108, 39, 4, 97}, 36},
	    {"look right first", 7, {}, {97, 39, 2, 89, 4, 39, 2, 89, 6}, 8},
	    {"look left first", 8, {}, {97, 39, 2, 89, 0, 39, 2, 89, 6}, 8},
	    {"reverse, even draw", 11, {2}, {97}, 2},
	    {"street work, none to do", 14, {}, {97, 39, 2}, 4},
	    {"usecode", 15, {}, {97, 35, 128, u, 0}, 3},
	    {"raise twice", 16, {}, {97, 39, 2, 108, 39, 2}, 8},
	    {"raise once", 17, {}, {97, 108, 39, 2, 97}, 8},
	    {"unused 18", 18, {}, {97}, 2},
	    {"ready a weapon", 20, {}, {97}, 2},
	    {"stow the hands", 21, {}, {97}, 2},
	    {"swing, bare hands", 22, {}, {97}, 5},
	    {"restart, odd draw", 25, {1}, {97}, 2},
	    {"unused 31", 31, {}, {97}, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Patrol_bench b;
		b.guard->set_usecode_function(u, "");
		b.town.marker(0, b.town.at(6, 5), c.command);
		b.to_first_marker();
		// Made after to_first_marker(), so that the walk cannot use up what is meant for the
		// command. Commands without a draw of their own get an empty list.
		Random::Forced_draws draws{};
		for (const int v : c.draws) {
			draws.push(v);
		}
		b.patrol->now_what();
		EXPECT_EQ(draws.left(), 0u);
		EXPECT_EQ(script_of(*b.guard), c.script);
		const int d = std_delay(b.town);
		// The step delay stays at one standard delay whatever the command; what the command
		// stretches is the time until the next step. A gesture, for example, is due after 36
		// delays.
		EXPECT_EQ(patrol_schedule_next_step(b.town, *b.guard), std::make_pair(d, c.m * d));
		EXPECT_EQ(b.patrol->get_state(), Patrol_schedule::to_next);
	}
}

TEST(Patrol, TheRouteCommandsTurnSkipAndRestartIt) {
	struct Case {
		const char* name;
		int command;
		// The draw that decides the command, or -1 for a command that takes none.
		int draw;
		int pathnum;
		int dir;
	};
	// The next marker is the path number plus the direction. Restart therefore sets -1 and 1,
	// which leads to marker 0, and a skip moves the number from 0 to 1, so that 2 comes next.
	// Commands 11 and 12 act on an odd draw, but 25 acts on an even one.
	const std::vector<Case> cases = {
	    {"restart", 1, -1, -1, 1},
	    {"reverse on an odd draw", 11, 3, 0, -1},
	    {"no reverse on an even one", 11, 4, 0, 1},
	    {"skip on an odd draw", 12, 1, 1, 1},
	    {"no skip on an even one", 12, 0, 0, 1},
	    {"restart on an even draw", 25, 2, -1, 1},
	    {"no restart on an odd one", 25, 5, 0, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Patrol_bench b;
		b.town.marker(0, b.town.at(6, 5), c.command);
		b.to_first_marker();
		Random::Forced_draws draws{};
		if (c.draw >= 0) {
			draws.push(c.draw);
		}
		b.patrol->now_what();
		EXPECT_EQ(b.patrol->get_pathnum(), c.pathnum);
		EXPECT_EQ(b.patrol->get_dir(), c.dir);
	}
}

TEST(Patrol, AGuestRunsNoUsecodeAtAMarker) {
	Patrol_bench b;
	friend_session().set_role(2);
	b.town.marker(0, b.town.at(6, 5), 15);
	b.to_first_marker();
	b.patrol->now_what();
	// The script stops short of the call to the usecode function, and the wait is two delays,
	// where a marker with this command otherwise gives three.
	EXPECT_EQ(script_of(*b.guard), (std::vector<int>{97, 35}));
	const int d = std_delay(b.town);
	EXPECT_EQ(patrol_schedule_next_step(b.town, *b.guard), std::make_pair(d, 2 * d));
}

TEST(Patrol, TheSitterOfSerpentIsleAlsoRunsItsOwnFunction) {
	Patrol_bench b(SERPENT_ISLE);
	b.guard->set_usecode_function(0x500, "");
	// The NPC number picks out the sitter. Its script calls function 1583 first and then the
	// guard's own, 0x500.
	b.guard->set_npc_id(31);
	b.town.marker(0, b.town.at(6, 5), 15);
	b.to_first_marker();
	b.patrol->now_what();
	EXPECT_EQ(script_of(*b.guard), (std::vector<int>{97, 35, 128, 1583, 2, 128, 0x500, 0}));
}

TEST(Patrol, TheSwingShowsTheAttackPosesThenStandsAgain) {
	Patrol_bench b;
	b.town.marker(0, b.town.at(6, 5), 23);
	b.to_first_marker();
	b.patrol->now_what();
	// Bare-handed, one hand: poses 3, 5 and 6, then 3 and the standing frame.
	const std::vector<int> shown = {patrol_schedule_east + 3, patrol_schedule_east + 5, patrol_schedule_east + 6, patrol_schedule_east + 3, patrol_schedule_east};
	std::vector<int> seen;
	for (int i = 0; i < 200 && seen.size() < shown.size(); ++i) {
		const int before = b.guard->get_framenum();
		b.town.run(25);
		// The first pose may already be showing before the loop starts, and then no change of
		// frame would reveal it; the second half of the condition notes it once. After that only
		// changes count, so the second pose 3 is seen as the change from 6.
		if (b.guard->get_framenum() != before || (seen.empty() && b.guard->get_framenum() == patrol_schedule_east + 3)) {
			seen.push_back(b.guard->get_framenum());
		}
	}
	EXPECT_EQ(seen, shown);
}

TEST(Patrol, StayHoldsASerpentIsleGuardAtItsMarkerButNotABlackGateOne) {
	struct Case {
		int game;
		bool stays;
	};
	for (const Case& c : {Case{BLACK_GATE, false}, Case{SERPENT_ISLE, true}}) {
		SCOPED_TRACE(c.game);
		Patrol_bench b(c.game);
		// The last argument is the stay bit. It is read in Serpent Isle alone, so the Black Gate
		// guard goes on to marker 1 within the five seconds.
		b.town.marker(0, b.town.at(6, 5), 0, false, true);
		b.town.marker(1, b.town.at(9, 5));
		b.to_first_marker();
		b.patrol->now_what();
		EXPECT_EQ(b.patrol->get_stay(), c.stays);
		b.town.run(5000);
		if (c.stays) {
			EXPECT_EQ(b.patrol->get_pathnum(), 0);
			EXPECT_EQ(b.guard->get_tile_pos(), b.town.at(6, 5));
		} else {
			EXPECT_NE(b.patrol->get_pathnum(), 0);
		}
	}
}

TEST(Patrol, WithoutMarkersABlackGateGuardWandersWatchfullyAndASerpentIsleOneGoesOnItsList) {
	{
		Patrol_bench b(BLACK_GATE);
		Random::Forced_draws draws{100};
		b.patrol->now_what();
		EXPECT_EQ(b.patrol->get_state(), Patrol_schedule::wandering);
		EXPECT_TRUE(b.patrol->get_seek());
		// The drawn 100 ms are added to the step delay, giving two standard delays and 100, while
		// the first step is due at once.
		const int d = std_delay(b.town);
		EXPECT_EQ(patrol_schedule_next_step(b.town, *b.guard), std::make_pair(2 * d + 100, 0));
	}
	struct Case {
		const char* name;
		int listed; // the type listed for the hour, -1 none
		int expected;
	};
	// Loitering, type 11, is the way out when the list gives nothing, and also when it gives
	// patrol itself, which would only bring the guard back to a round without markers.
	for (const Case& c : {Case{"its listed activity", 7, 7}, Case{"none listed", -1, 11}, Case{"patrol listed", 29, 11}}) {
		SCOPED_TRACE(c.name);
		Patrol_bench b(SERPENT_ISLE);
		std::vector<Schedule_entry> list;
		if (c.listed >= 0) {
			list.push_back(test_support::town_entry(4, c.listed, b.town.at(5, 5)));
		}
		b.guard->set_schedule_list(list);
		b.patrol->now_what(); // the patrol is gone after this
		EXPECT_EQ(b.guard->get_schedule_type(), c.expected);
	}
}

TEST(Patrol, ThePacerCountsItsArrivalsOnTheMarkerAndEndsAtTheSeventh) {
	// A wall two tiles west and one three tiles east of the marker.
	std::vector<std::string> picture = open_ground(40, 20);
	// With walls in columns 4 and 9 and the marker in column 6, the guard can pace from column 5
	// to column 8, which is -1 to +2 from the marker.
	picture[5][4] = '#';
	picture[5][9] = '#';
	Patrol_bench b(BLACK_GATE, picture);
	b.town.marker(0, b.town.at(6, 5), 9);
	// Gives the round somewhere to go once the pacing is over.
	b.town.marker(1, b.town.at(6, 9));
	b.to_first_marker();
	b.patrol->now_what();
	ASSERT_EQ(b.patrol->get_state(), Patrol_schedule::pacing);
	EXPECT_TRUE(b.patrol->get_which());
	// The count starts at -1 and goes up by one at each arrival on the marker, so the seventh
	// brings it to 6 and ends the pacing.
	EXPECT_EQ(b.patrol->get_count(), -1);
	int most = -1;
	int east_most = 0;
	int west_most = 0;
	for (int i = 0; i < 4000 && b.patrol->get_state() == Patrol_schedule::pacing; ++i) {
		b.town.run(25);
		most = std::max(most, b.patrol->get_count());
		const int dx = wrapped_delta(b.guard->get_tile_pos().x, b.town.at(6, 5).x);
		east_most = std::max(east_most, dx);
		west_most = std::min(west_most, dx);
		EXPECT_EQ(b.guard->get_tile_pos().y, b.town.at(6, 5).y);
	}
	EXPECT_EQ(b.patrol->get_state(), Patrol_schedule::to_next);
	// Seven counted arrivals from -1; the last one ended the pacing.
	EXPECT_EQ(most, 6);
	EXPECT_EQ(b.patrol->get_count(), 6);
	EXPECT_EQ(east_most, 2);
	EXPECT_EQ(west_most, -1);
}

TEST(Patrol, TheHammerIsMadeHeldAndStruckThenTakenAwayWhenThePatrolEnds) {
	Patrol_bench b;
	b.town.marker(0, b.town.at(6, 5), 13);
	b.to_first_marker();
	b.patrol->now_what();
	ASSERT_EQ(b.patrol->get_state(), Patrol_schedule::hammering);
	Game_object* hammer = b.patrol->get_hammer();
	ASSERT_NE(hammer, nullptr);
	EXPECT_EQ(hammer->get_owner(), b.guard.get()); // made in the pack
	// The blows: r = 1 strikes three times.
	Random::Forced_draws r{1};
	b.patrol->now_what();
	EXPECT_EQ(b.guard->object_in_spot(Actor::lhand), hammer);
	const std::vector<int> expected = {39, 2, 100, 39, 2, 101, 39, 2, 88, 45, 112, 39, 2, 11, -13, 2, 39, 2, 100, 39, 2, 97};
	EXPECT_EQ(script_of(*b.guard), expected);
	const int d = std_delay(b.town);
	EXPECT_EQ(patrol_schedule_next_step(b.town, *b.guard), std::make_pair(d, 39 * d));
	// Taken while the hammer still exists, since the plain pointer may not be used after the
	// patrol ends. An expired handle shows that the hammer was destroyed and not just put down or
	// packed away.
	const Game_object_weak held = hammer->weak_from_this();
	b.guard->change_schedule(11);
	EXPECT_TRUE(held.expired());
	EXPECT_EQ(b.guard->object_in_spot(Actor::lhand), nullptr);
}

TEST(Patrol, AGoneHammerSendsTheGuardBackToItsMarker) {
	Patrol_bench b;
	b.town.marker(0, b.town.at(6, 5), 13);
	b.to_first_marker();
	b.patrol->now_what();
	b.patrol->get_hammer()->remove_self();
	// Back in at_marker, the guard will carry out the marker's command again on its next step, and
	// so can get a new hammer.
	b.patrol->now_what();
	EXPECT_EQ(b.patrol->get_state(), Patrol_schedule::at_marker);
}

TEST(Patrol, TheGuardSitsAtItsMarkerTurnsThePropAndGetsUp) {
	Patrol_bench b;
	auto chair = b.town.furniture(ts::chair, b.town.at(9, 5), 3); // facing west
	auto prop = b.town.furniture(ts::patrol_prop, b.town.at(7, 6), 4);
	b.town.marker(0, b.town.at(6, 5), 24);
	b.town.marker(1, b.town.at(6, 8));
	b.to_first_marker();
	b.patrol->now_what();
	ASSERT_EQ(b.patrol->get_state(), Patrol_schedule::seated);
	EXPECT_EQ(b.patrol->get_prop(), prop.get());
	// The seated state is set when the guard sets out for the chair, so the loop waits for the
	// sitting pose, 10, before going on.
	for (int i = 0; i < 400 && (b.guard->get_framenum() & 15) != 10; ++i) {
		b.town.run(25);
	}
	ASSERT_EQ(b.guard->get_framenum() & 15, 10);
	b.guard->assign_action(nullptr);
	b.patrol->now_what();
	// The prop's frames go in groups of three. Sitting takes the frame down to the first of its
	// group, 4 - 1 = 3, and getting up sets the second one, 3 + 1 = 4, which is where this prop
	// began.
	EXPECT_EQ(prop->get_framenum(), 3); // 4 - 4 mod 3
	EXPECT_EQ(b.patrol->get_state(), Patrol_schedule::getting_up);
	b.patrol->now_what();
	EXPECT_EQ(prop->get_framenum(), 4); // 3 div 3 x 3 + 1
	EXPECT_EQ(b.patrol->get_prop(), nullptr);
	EXPECT_EQ(script_of(*b.guard), (std::vector<int>{39, 2, 108, 39, 2, 97}));
	EXPECT_EQ(b.patrol->get_state(), Patrol_schedule::to_next);
}

TEST(Patrol, AWatchfulGuardAttacksAHostileThatComesIntoSight) {
	Patrol_bench b;
	b.guard->set_alignment(Actor::friendly);
	b.town.marker(0, b.town.at(6, 5), 0, true);
	b.town.marker(1, b.town.at(12, 5), 0, true);
	b.to_first_marker();
	b.patrol->now_what();
	EXPECT_TRUE(b.patrol->get_seek());
	// A while without a foe, to show that watching by itself does not end the patrol.
	b.town.run(300);
	EXPECT_EQ(b.guard->get_schedule_type(), 29);
	auto foe = b.town.resident(5, "brigand", b.town.at(20, 5));
	foe->set_alignment(Actor::hostile);
	// Ends when the guard's schedule changes. The patrol is replaced by then, so the checks below
	// go through the guard and not through the bench's pointer.
	for (int i = 0; i < 200 && b.guard->get_schedule_type() == 29; ++i) {
		b.town.run(25);
	}
	EXPECT_EQ(b.guard->get_schedule_type(), Actor::combat_schedule);
	EXPECT_EQ(b.guard->get_target(), foe.get());
}

TEST(Seek_foes, OnlyALivingAwakeVisibleHostileInSightIsTaken) {
	struct Case {
		const char* name;
		int alignment;
		int flag; // set on the other, -1 none
		bool wall;
		bool attacks;
	};
	// The refused cases each differ from the first in one thing, so a failure names the condition
	// that was not kept.
	const std::vector<Case> cases = {
	    {"a hostile", Actor::hostile, -1, false, true},
	    {"a friend", Actor::friendly, -1, false, false},
	    {"a dead hostile", Actor::hostile, Ireg_game_object::dead, false, false},
	    {"an asleep hostile", Actor::hostile, Ireg_game_object::asleep, false, false},
	    {"an invisible hostile", Actor::hostile, Ireg_game_object::invisible, false, false},
	    {"a hostile behind a wall", Actor::hostile, -1, true, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Town_world town(open_ground(40, 12));
		auto npc = town.resident(3, "watcher", town.at(5, 5));
		npc->set_alignment(Actor::friendly);
		auto other = town.resident(4, "other", town.at(15, 5));
		other->set_alignment(c.alignment);
		if (c.flag >= 0) {
			other->set_flag(c.flag);
		}
		if (c.wall) {
			// The pillars fill column 10 over the full height of the map, between the watcher in
			// column 5 and the other in column 15, so there is no line of sight around them.
			for (int dy = 0; dy < 12; ++dy) {
				town.grid().world().place(test_support::world_shape::pillar, town.at(10, dy).x, town.at(10, dy).y);
			}
		}
		npc->change_schedule(Actor::loiter_schedule);
		// Called from a loiter schedule, as the look-out is not bound to patrols. When it finds a
		// foe it puts the NPC into combat, so the schedule type is read afresh afterwards.
		const bool fought = npc->get_schedule()->seek_foes();
		EXPECT_EQ(fought, c.attacks);
		EXPECT_EQ(npc->get_schedule_type() == Actor::combat_schedule, c.attacks);
		if (c.attacks) {
			EXPECT_EQ(npc->get_target(), other.get());
		}
	}
}

} // namespace
