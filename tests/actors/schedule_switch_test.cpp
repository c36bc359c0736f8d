// Switching schedules by number, the walk to a new schedule's place, and
// rebuilding a schedule.
#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "actors/path_walk.h"
#include "game/gamewin.h"
#include "schedules/activity_schedules.h"
#include "schedules/combat_schedule.h"
#include "schedules/loiter_schedule.h"
#include "schedules/walk_to_schedule.h"
#include "support/actor_fixtures.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

namespace gear = test_support::gear;
using test_support::Actor_world;
using test_support::Counting_action;
using test_support::Recording_schedule;

namespace {
// A schedule that tells what the actor told it and when it went, into the
// test's own variables, which outlive it.
class Watched_schedule : public Recording_schedule {
public:
	// Either pointer may be null, and then that event goes unrecorded. The NPC belongs to the
	// fixture and is destroyed after a test body's locals, so a test that passes addresses here
	// must have this schedule replaced before it returns.
	Watched_schedule(Actor* n, bool* gone, std::vector<int>* heard, bool working)
	    : Recording_schedule(n), gone(gone), heard(heard), working(working) {}
	~Watched_schedule() override {
		if (gone != nullptr) {
			*gone = true;
		}
	}
	// Appends instead of overwriting, so comparing the list with a one-element vector proves both
	// the number and that it was told once.
	void ending(int type) override {
		if (heard != nullptr) {
			heard->push_back(type);
		}
	}
	// The answer is fixed at construction, so a test decides beforehand whether the actor finds
	// this schedule busy.
	bool keeps_working() override { return working; }

private:
	bool* gone;
	std::vector<int>* heard;
	bool working;
};

// Gives each test a fresh world with one NPC, a pack it carries and a loose sword. The tests
// switch the NPC's schedule and then look at what it holds, where it stands and which schedule
// object it ended up with.
class Switching : public testing::Test {
protected:
	// Superchunk 0 is marked as read before the NPC is placed at (50, 50), which lies inside it,
	// so by default a switch treats the NPC as awake. The sword is made last and given to nobody:
	// a test that needs it puts it in the hand or the pack itself.
	Switching() {
		rules.readies(gear::sword, 3);
		rules.weapon(gear::sword, 6, 1);
		gwin().get_map()->read_superchunk(0);
		npc = rules.npc(50, 50);
		npc->set_npc_num(7);
		npc->set_property_value(Actor::strength, 20);
		pack = rules.bag();
		EXPECT_TRUE(npc->add_readied(pack.get(), 1, true, true));
		sword = rules.item(gear::sword);
	}
	Game_window& gwin() { return rules.window(); }
	// Returns the base type because change_schedule takes the address of a
	// std::unique_ptr<Schedule>. A test that wants the counters casts the raw pointer back before
	// handing the holder over.
	std::unique_ptr<Schedule> watched(bool* gone = nullptr, std::vector<int>* heard = nullptr, bool working = false) {
		return std::make_unique<Watched_schedule>(npc.get(), gone, heard, working);
	}

	// Declared first so that it is destroyed last: members go in reverse order, and the NPC, pack
	// and sword are let go while the world still exists.
	Actor_world rules;
	std::shared_ptr<Npc_actor> npc;
	std::shared_ptr<Container_game_object> pack;
	Game_object_shared sword;
};

// tool: the schedule's own tool takes the hand (what it held is gone).
enum class Hands { kept, stowed, armed, tool };

// One row of the table: the number given to change_schedule, and what must be true afterwards when
// the sword starts in the hand and again when it starts in the pack.
struct Kind_case {
	int number;
	const std::type_info* kind; // null: no schedule object
	int radius;                 // of a loiter kind; -1 otherwise
	Hands hands;
};

// Each number is switched to twice. The first switch starts with the sword in the hand, which
// tells stowing from leaving alone; the second starts with it in the pack, which tells arming from
// leaving alone. One pass could not separate kept from armed, since both end the first one with
// the sword still in the hand.
TEST_F(Switching, EachNumberGetsItsKindAndTheHandsItAsksFor) {
	const std::vector<Kind_case> cases = {
	    {0, &typeid(Combat_schedule), -1, Hands::armed}, // the fight readies the best weapon itself
	    {1, &typeid(Pace_schedule), -1, Hands::armed},
	    {2, &typeid(Pace_schedule), -1, Hands::armed},
	    {3, &typeid(Talk_schedule), -1, Hands::kept},
	    {4, &typeid(Dance_schedule), 4, Hands::stowed},
	    {5, &typeid(Eat_schedule), 8, Hands::stowed},
	    {6, &typeid(Farmer_schedule), 12, Hands::tool},
	    {7, &typeid(Loiter_schedule), 3, Hands::stowed},
	    {8, &typeid(Miner_schedule), 12, Hands::tool},
	    {9, &typeid(Hound_schedule), -1, Hands::armed},
	    {10, nullptr, -1, Hands::kept},
	    {11, &typeid(Loiter_schedule), 12, Hands::kept},
	    {12, &typeid(Wander_schedule), 128, Hands::kept},
	    {13, &typeid(Forge_schedule), -1, Hands::kept},
	    {14, &typeid(Sleep_schedule), -1, Hands::stowed},
	    {15, &typeid(Wait_schedule), -1, Hands::kept},
	    {16, &typeid(Sit_schedule), -1, Hands::stowed},
	    {17, &typeid(Graze_schedule), 12, Hands::kept},
	    {18, &typeid(Bake_schedule), -1, Hands::kept},
	    {19, &typeid(Sew_schedule), -1, Hands::kept},
	    {20, &typeid(Shy_schedule), -1, Hands::stowed},
	    {21, &typeid(Lab_schedule), -1, Hands::kept},
	    {22, &typeid(Thief_schedule), -1, Hands::stowed},
	    {23, &typeid(Waiter_schedule), -1, Hands::stowed},
	    {24, nullptr, -1, Hands::kept},
	    {25, &typeid(Kid_games_schedule), 10, Hands::stowed},
	    {26, &typeid(Eat_at_inn_schedule), -1, Hands::stowed},
	    {27, &typeid(Duel_schedule), -1, Hands::kept},
	    {28, &typeid(Preach_schedule), -1, Hands::armed},
	    {29, &typeid(Patrol_schedule), -1, Hands::armed},
	    {30, &typeid(Desk_schedule), -1, Hands::stowed},
	    {31, &typeid(Follow_avatar_schedule), -1, Hands::kept},
	    {33, nullptr, -1, Hands::kept}, // street errands come only ready-made
	    {34, &typeid(Arrest_avatar_schedule), -1, Hands::kept},
	    {35, nullptr, -1, Hands::kept},
	    {127, nullptr, -1, Hands::kept},
	};
	// A lectern near, or the preacher would give up preaching at once.
	Game_object_shared lectern = rules.item(697, 5);
	// Four tiles east of the NPC at (50, 50). It stays there for the whole table, not just for the
	// preaching row.
	lectern->move(54, 50, 0);
	for (const Kind_case& c : cases) {
		SCOPED_TRACE(c.number);
		// The last case's schedule goes without its ending (a waiter's
		// takes away what its hands hold).
		npc->set_schedule(nullptr);
		// In the hand: only stowing puts it away.
		ASSERT_TRUE(npc->add_readied(sword.get(), Actor::lhand, true, true));
		npc->change_schedule(c.number);
		// Both sides are truth values: the sword must still be in the hand for kept and armed, and
		// must have left it for stowed and tool.
		EXPECT_EQ(npc->object_in_spot(Actor::lhand) == sword.get(), c.hands != Hands::stowed && c.hands != Hands::tool);
		EXPECT_EQ(npc->get_schedule_type(), c.number);
		Schedule* made = npc->get_schedule();
		// Covers the rows with a null kind, which must leave no schedule object. For the others it
		// stops the test before a null pointer is dereferenced below.
		ASSERT_EQ(made != nullptr, c.kind != nullptr);
		if (made != nullptr) {
			// Compares the exact dynamic type, so a class merely derived from the expected one
			// would not pass. Loiter_schedule is a base of several kinds here, and a dynamic_cast
			// alone could not tell them apart.
			EXPECT_EQ(typeid(*made), *c.kind);
			if (c.radius >= 0) {
				// The cast to a reference throws if the kind is not a loiter kind, so a radius of
				// 0 or more in the table also claims that base class.
				EXPECT_EQ(dynamic_cast<Loiter_schedule&>(*made).get_radius(), c.radius);
			}
		}
		if (c.hands == Hands::tool) {
			const Game_object* tool = npc->object_in_spot(Actor::lhand);
			ASSERT_NE(tool, nullptr);
			EXPECT_EQ(tool->get_shapenum(), c.number == 6 ? 618 : 624);
			// Nobody owns the sword once the tool has taken its hand; it was not moved to the
			// pack. The fixture's shared handle keeps the object alive for the next row.
			EXPECT_EQ(sword->get_owner(), nullptr);
			// The tool goes with the work.
			npc->change_schedule(11);
			EXPECT_EQ(npc->object_in_spot(Actor::lhand), nullptr);
			// The pack pass is skipped for tool rows. The hand is already empty and the sword
			// already unowned, which is the state the next row needs.
			continue;
		}
		// In the pack: only arming readies it.
		npc->remove(sword.get());
		// The hand is empty at this point, so if the sword turns up there after the next switch,
		// the switch itself took it out of the pack.
		ASSERT_TRUE(pack->add(sword.get(), true));
		npc->change_schedule(c.number);
		EXPECT_EQ(npc->object_in_spot(Actor::lhand) == sword.get(), c.hands == Hands::armed);
		// The sword is now in the hand or in the pack depending on the row, so it is removed
		// through whichever owner it has. The next row can only ready it if it starts out unowned.
		sword->get_owner()->remove(sword.get());
	}
	// Numbers 1 and 2 share a class, and so do the tool kinds' base, so the type check in the
	// table cannot catch a swapped direction or tool. These checks look at what each schedule was
	// built with.
	npc->change_schedule(1);
	EXPECT_TRUE(dynamic_cast<Pace_schedule&>(*npc->get_schedule()).is_horizontal());
	npc->change_schedule(2);
	EXPECT_FALSE(dynamic_cast<Pace_schedule&>(*npc->get_schedule()).is_horizontal());
	npc->change_schedule(6);
	EXPECT_EQ(dynamic_cast<Tool_schedule&>(*npc->get_schedule()).get_tool_shape(), 618);
	npc->change_schedule(8);
	EXPECT_EQ(dynamic_cast<Tool_schedule&>(*npc->get_schedule()).get_tool_shape(), 624);
	npc->change_schedule(16);
	EXPECT_EQ(dynamic_cast<Sit_schedule&>(*npc->get_schedule()).get_chair(), nullptr);
}

// Whether sleep stows the weapon depends on who sleeps, not on the schedule number. NPC 7 outside
// the party stows it, the same NPC in the party keeps it, and number 0 keeps it even without the
// party flag.
TEST_F(Switching, ThePartyAndTheAvatarSleepWithTheirWeaponsInHand) {
	struct Sleeper {
		int number;
		bool in_party;
		bool stows;
	};
	for (const Sleeper& c : {Sleeper{7, false, true}, Sleeper{7, true, false}, Sleeper{0, false, false}}) {
		// Folds both inputs into one number for the trace: 70, 71 and 0 for the three rows.
		SCOPED_TRACE(c.number * 10 + c.in_party);
		npc->set_npc_num(c.number);
		npc->put_flag_bit(Ireg_game_object::in_party, c.in_party);
		ASSERT_TRUE(npc->add_readied(sword.get(), Actor::lhand, true, true));
		npc->change_schedule(Actor::sleep_schedule);
		EXPECT_EQ(npc->object_in_spot(Actor::lhand) == sword.get(), !c.stows);
		// Stowed or still in hand, the sword has an owner here, and it must be free before the
		// next round readies it again.
		sword->get_owner()->remove(sword.get());
	}
}

TEST_F(Switching, AReadyMadeScheduleReplacesTheOldOneWhichHearsTheNewNumberFirst) {
	bool first_gone = false;
	std::vector<int> first_heard;
	std::unique_ptr<Schedule> holder = watched(&first_gone, &first_heard);
	// Taken before the switch, because change_schedule empties the holder. The pointer is good
	// only while the NPC keeps this schedule.
	auto* first = static_cast<Watched_schedule*>(holder.get());
	npc->change_schedule(11, &holder);
	ASSERT_EQ(npc->get_schedule(), first);
	EXPECT_EQ(holder, nullptr);
	// Exactly one call: the switch itself asks the new schedule what to do, without waiting for a
	// later turn.
	EXPECT_EQ(first->now_whats, 1);
	// A street errand comes only ready-made; the schedule before it hears
	// its number and goes.
	bool errand_gone = false;
	std::vector<int> errand_heard;
	std::unique_ptr<Schedule> errand = watched(&errand_gone, &errand_heard);
	const Schedule* errand_ptr = errand.get();
	npc->change_schedule(33, &errand);
	// From here on the first schedule no longer exists, so only the test's own variables can tell
	// what it heard.
	EXPECT_TRUE(first_gone);
	EXPECT_EQ(first_heard, std::vector<int>{33});
	EXPECT_EQ(npc->get_schedule(), errand_ptr);
	EXPECT_EQ(npc->get_schedule_type(), 33);
	// With no walk under way the next schedule reads 255 and its place is the origin. The walking
	// test shows the other state, where the awaited number stands here until arrival.
	EXPECT_EQ(npc->get_next_schedule(), 255);
	EXPECT_EQ(npc->get_next_schedule_loc(), Tile_pos(0, 0, 0));
	// Without a holder the table decides.
	npc->change_schedule(15);
	EXPECT_TRUE(errand_gone);
	// The errand heard 15 and not its own number 33: a schedule is told what comes after it.
	EXPECT_EQ(errand_heard, std::vector<int>{15});
	EXPECT_EQ(typeid(*npc->get_schedule()), typeid(Wait_schedule));
}

// A walk needs a destination, which a bare number cannot give. The NPC starts with a real schedule
// so that the null pointer at the end shows the old one was dropped, while the refused number is
// still recorded as its type.
TEST_F(Switching, WalkToIsRefusedAsANumberAndLeavesNoSchedule) {
	npc->change_schedule(11);
	testing::internal::CaptureStderr();
	npc->change_schedule(Actor::walk_to_schedule);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Attempted to set a \"walk to schedule\" activity for NPC 7\n");
	EXPECT_EQ(npc->get_schedule_type(), Actor::walk_to_schedule);
	EXPECT_EQ(npc->get_schedule(), nullptr);
}

TEST_F(Switching, AnNpcInAnUnreadSuperchunkTurnsDormantAndIsNotAskedWhatToDo) {
	struct Place_case {
		int x;
		bool read;
	};
	// Superchunk 0 is read; superchunk 5 (x 1280 .. 1535) is not.
	for (const Place_case& c : {Place_case{50, true}, Place_case{1300, false}}) {
		SCOPED_TRACE(c.x);
		npc->move(c.x, 50, 0);
		// The flag is set to agree with the place before the switch, so the check afterwards shows
		// that the switch leaves it that way in both cases.
		npc->set_dormant(!c.read);
		std::unique_ptr<Schedule> holder = watched();
		auto* seen = static_cast<Watched_schedule*>(holder.get());
		npc->change_schedule(11, &holder);
		EXPECT_EQ(npc->is_dormant(), !c.read);
		// The two counters are opposites: an awake NPC's schedule is asked for its next step, a
		// dormant one's is only told of the dormancy.
		EXPECT_EQ(seen->now_whats, c.read ? 1 : 0);
		EXPECT_EQ(seen->dormants, c.read ? 0 : 1);
	}
}

TEST_F(Switching, AScriptedIfElseWalkUnderWaySurvivesTheSwitchAndOtherActionsStop) {
	// No path leads anywhere in this world: the walk starts out done, until
	// usecode gives it a way to fail, which puts it under way again.
	for (const bool under_way : {true, false}) {
		SCOPED_TRACE(under_way);
		// A nonzero frame time makes a stop visible, because stopping sets it to 0 while a
		// surviving walk leaves it at 100.
		npc->set_frame_time(100);
		auto* walk = new If_else_path_actor_action(npc.get(), Tile_pos(60, 50, 0), nullptr);
		ASSERT_TRUE(walk->is_done());
		if (under_way) {
			// The failure action is the only difference between the two rounds. With it the walk
			// counts as unfinished and is kept; without it the walk is done and is stopped like
			// other actions.
			walk->set_failure_action(new Null_action);
		}
		npc->assign_action(walk);
		// Waiting gives the actor nothing new to do.
		npc->change_schedule(Actor::wait_schedule);
		EXPECT_EQ(npc->get_action() == walk, under_way);
		EXPECT_EQ(npc->get_frame_time(), under_way ? 100 : 0);
		// Clears the surviving walk so that the second round does not start with it.
		npc->assign_action(nullptr);
	}
	auto* counting = new Counting_action({100});
	npc->assign_action(counting);
	npc->set_frame_time(100);
	// A reference to the actor's own list, not a copy, so it shows what the following switch adds.
	const std::vector<std::unique_ptr<Actor_action>>& retired = npc->get_retired_actions();
	npc->change_schedule(Actor::wait_schedule);
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_EQ(npc->get_frame_time(), 0);
	ASSERT_FALSE(retired.empty());
	// The stopped action is kept in the retired list instead of being destroyed at once, which is
	// why its stop counter can still be read through the raw pointer.
	EXPECT_EQ(retired.back().get(), counting);
	EXPECT_EQ(counting->stops, 1);
}

TEST_F(Switching, ANewPlaceNearbyIsTakenUpAtOnceAndAFarOneIsWalkedTo) {
	gwin().set_view_size(320, 200);
	// The view is 40 by 25 tiles, and the watched area reaches 6 tiles beyond it. Scrolled to 30,
	// that covers x from 24 up to 75, so the NPC at 50 and the place at 70 are both in sight and
	// the walk has to be made on foot.
	gwin().set_scroll(30, 30);
	// 10 tiles: the schedule starts at once.
	npc->set_schedule_and_place(7, Tile_pos(60, 50, 0), 0);
	EXPECT_EQ(npc->get_schedule_type(), 7);
	EXPECT_EQ(npc->get_schedule_loc(), Tile_pos(60, 50, 0));
	// The place is recorded but the NPC is not moved to it; getting there is left to the schedule.
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(50, 50, 0));
	// 20 tiles: a walk there first, the real schedule waiting.
	testing::internal::CaptureStdout();
	npc->set_schedule_and_place(7, Tile_pos(70, 50, 0), 0);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Finding path to schedule for \n");
	// While it walks, the current type is the walk and the real number is parked as the next
	// schedule. Code that asks only for the current type would not see 7 here.
	EXPECT_EQ(npc->get_schedule_type(), Actor::walk_to_schedule);
	EXPECT_EQ(npc->get_next_schedule(), 7);
	EXPECT_EQ(npc->get_next_schedule_loc(), Tile_pos(70, 50, 0));
	auto* walk_to = dynamic_cast<Walk_to_schedule*>(npc->get_schedule());
	ASSERT_NE(walk_to, nullptr);
	EXPECT_EQ(walk_to->get_dest(), Tile_pos(70, 50, 0));
	EXPECT_EQ(walk_to->get_new_schedule(), 7);
	ASSERT_NE(npc->get_action(), nullptr);
	EXPECT_EQ(npc->destination_tile(), Tile_pos(70, 50, 0));
	// Arriving within 4 tiles switches to the schedule waited for.
	npc->move(67, 50, 0);
	// At x 67 the NPC is 3 tiles from its place at 70. This call replaces the walk with the
	// awaited schedule, so walk_to must not be used after it.
	walk_to->now_what();
	EXPECT_EQ(npc->get_schedule_type(), 7);
	EXPECT_EQ(typeid(*npc->get_schedule()), typeid(Loiter_schedule));
	EXPECT_EQ(npc->get_next_schedule(), 255);
}

TEST_F(Switching, AScheduleThatKeepsWorkingIsLeftAloneNearItsPlace) {
	gwin().set_view_size(320, 200);
	gwin().set_scroll(30, 30);
	struct Case {
		int x;
		bool kept;
	};
	// Places 10 and 16 tiles away leave the working schedule alone, and 20 tiles is far enough to
	// replace it with a walk. The second distance lies beyond the 10 tiles that the neighbouring
	// test uses for a schedule that is not working.
	for (const Case& c : {Case{60, true}, Case{66, true}, Case{70, false}}) {
		SCOPED_TRACE(c.x);
		npc->move(50, 50, 0);
		std::unique_ptr<Schedule> holder = watched(nullptr, nullptr, true);
		Schedule* working = holder.get();
		// The same number 23 is asked for again below, so the object's address is what shows
		// whether it was kept or rebuilt.
		npc->change_schedule(23, &holder);
		testing::internal::CaptureStdout();
		npc->set_schedule_and_place(23, Tile_pos(c.x, 50, 0), 0);
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(npc->get_schedule() == working, c.kept);
		EXPECT_EQ(npc->get_schedule_type(), c.kept ? 23 : Actor::walk_to_schedule);
	}
}

TEST_F(Switching, AWalkWhoseEndsAreBothOutOfSightEndsByMovingTheNpc) {
	gwin().set_view_size(320, 200);
	// Scrolled to the corner so that both the start at (150, 150) and the end at (180, 150) lie
	// far outside the watched area. If either were in sight, the jump would be visible.
	gwin().set_scroll(0, 0);
	// The watched area is the view grown by 6 tiles: x and y below 46 and 31.
	npc->move(150, 150, 0);
	npc->change_frame(16 + 1);
	testing::internal::CaptureStdout();
	npc->set_schedule_and_place(7, Tile_pos(180, 150, 0), 0);
	// No output means that no path was looked for, unlike the walk in sight, which announces its
	// search.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(npc->get_schedule_type(), Actor::walk_to_schedule);
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(150, 150, 0));
	// Its next step moves it there, standing as it faced.
	npc->get_schedule()->now_what();
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(180, 150, 0));
	// Frame 17 was 16 plus a pose of 1. The move drops the pose and keeps the 16, which carries
	// the facing.
	EXPECT_EQ(npc->get_framenum(), 16);
	EXPECT_EQ(npc->get_schedule_type(), 7);
}

TEST_F(Switching, APlaceWhereNothingIsReadIsReachedAtOnce) {
	// Neither the NPC's superchunk (5) nor the place's (6) is read.
	npc->move(1300, 50, 0);
	npc->set_schedule_and_place(11, Tile_pos(1600, 60, 0), 0);
	// The NPC is moved within the call itself: 300 tiles are covered with no walk schedule in
	// between, and the type is 11 right away.
	EXPECT_EQ(npc->get_tile_pos(), Tile_pos(1600, 60, 0));
	EXPECT_EQ(npc->get_schedule_type(), 11);
	EXPECT_TRUE(npc->is_dormant());
}

TEST_F(Switching, RestartingRebuildsTheScheduleButNotAWalkToAPlace) {
	bool gone = false;
	std::vector<int> heard;
	std::unique_ptr<Schedule> holder = watched(&gone, &heard);
	npc->change_schedule(11, &holder);
	npc->restart_schedule();
	EXPECT_TRUE(gone);
	// Restarting goes through an ordinary switch to the same number, so the old schedule hears 11.
	// The replacement comes from the table, not from the ready-made object, and is therefore a
	// plain loiter.
	EXPECT_EQ(heard, std::vector<int>{11});
	EXPECT_EQ(typeid(*npc->get_schedule()), typeid(Loiter_schedule));
	gwin().set_view_size(320, 200);
	gwin().set_scroll(30, 30);
	testing::internal::CaptureStdout();
	npc->set_schedule_and_place(7, Tile_pos(70, 50, 0), 0);
	testing::internal::GetCapturedStdout();
	const Schedule* walking = npc->get_schedule();
	npc->restart_schedule();
	// A walk cannot be rebuilt from its number alone, so restarting leaves the same object in
	// place and its destination is not lost.
	EXPECT_EQ(npc->get_schedule(), walking);
	EXPECT_EQ(npc->get_schedule_type(), Actor::walk_to_schedule);
}
} // namespace
