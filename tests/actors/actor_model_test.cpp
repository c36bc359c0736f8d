/*
 * Exercises actors without a running game: stepping by timer, the handover of actions, schedules
 * chosen by time of day, movement and leaving the map, and the saved form of a dead body. A
 * hand-driven clock starts at 10000, so due times are checked as 10000 plus a delay. Some tests
 * call on_timer directly and then read what was put back in the queue, while others let the queue
 * make the call through activate. Recording schedules and counting actions stand at the ends of
 * that path and show who was asked, how often, and when an action was freed.
 */
#include "actors/actor_action.h"
#include "actors/dead_body.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/data_source.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "support/actor_fixtures.h"
#include "tools/cheat.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;
using test_support::Counting_action;
using test_support::Recording_schedule;

namespace {

// Members are destroyed in reverse order of declaration, so the world goes first, while the clock
// and the counter that its actors' actions may still touch are alive. Keep rules as the last
// member.
class ActorModel : public testing::Test {
protected:
	ActorModel() : clock(10000) {}
	// The cheat settings are global, so a test that fails halfway must not leave map editing on
	// for the next one.
	~ActorModel() override { cheat.map_edit_mode = false; }

	Timer_queue& queue() { return *rules.window().get_tqueue(); }
	int std_delay() { return rules.window().get_std_delay(); }
	// The due time of the actor's first entry; -1 when it is not queued.
	int64_t due(const Actor& actor) {
		// The queue answers with the time left; adding the current time turns it into an absolute
		// time that stays comparable while the clock moves. With 300 left at 10000 the result is
		// 10300.
		const int left = queue().get_remaining(&actor, clock.now());
		return left < 0 ? -1 : static_cast<int64_t>(clock.now()) + left;
	}
	// The actor takes ownership; the returned pointer is for reading the counters and is good only
	// while the actor keeps this schedule.
	Recording_schedule* give_schedule(Actor& actor) {
		auto s = std::make_unique<Recording_schedule>(&actor);
		Recording_schedule* raw = s.get();
		actor.set_schedule(std::move(s));
		return raw;
	}

	Ticks::Manual_clock clock;
	// Counts the living test actions; outlives the world, whose actors may
	// still hold some.
	int alive = 0;
	Actor_world rules;
};

TEST_F(ActorModel, ANewActorStartsFromItsInitialValues) {
	// The arguments are the name, the shape, the NPC number and the usecode number. In the checks
	// below, -1 stands for "none" in most of the number fields.
	Npc_actor npc("Iolo", ws::person, 7, 0x407);
	EXPECT_EQ(npc.get_npc_num(), 7);
	EXPECT_EQ(npc.get_alt_npc_num(), 7);
	EXPECT_EQ(npc.get_schedule_type(), 11);
	EXPECT_TRUE(npc.is_dormant());
	EXPECT_FALSE(npc.in_queue());
	EXPECT_EQ(npc.get_action(), nullptr);
	EXPECT_EQ(npc.get_schedule(), nullptr);
	EXPECT_EQ(npc.get_party_index(), -1);
	EXPECT_EQ(npc.get_skin_color(), -1);
	EXPECT_EQ(npc.get_saved_shape(), -1);
	EXPECT_EQ(npc.get_casting_shape(), -1);
	EXPECT_EQ(npc.get_strike_tile(), Tile_pos(-1, -1, 0));
	EXPECT_EQ(npc.get_strike_weapon(), -1);
	EXPECT_EQ(npc.get_oppressor(), -1);
	EXPECT_EQ(npc.get_restarted_schedule(), -1);
	// Compared by address: the new actor points at the shared frame set and has no copy of its
	// own.
	EXPECT_EQ(npc.get_walk_frames(), &five_frame_set());
	EXPECT_EQ(npc.get_usecode_id(), 0x407);
	EXPECT_FALSE(npc.is_nearby());
	EXPECT_TRUE(npc.schedule_list()->empty());
	// The row holds five frames that start from 48 and return to it between the two others, 49 and
	// 50.
	EXPECT_EQ(five_frame_set()[1].frames, (std::vector<uint8_t>{48, 49, 48, 50, 48}));
}

TEST_F(ActorModel, TheActionHolderRetiresReplacedActionsUntilTheNextTimerCall) {
	auto npc = rules.npc(100, 100);
	auto* first = new Counting_action({100}, 0, &alive);
	npc->assign_action(first);
	npc->set_frame_time(50);
	// Giving the actor the action it already holds is not a replacement. The action must not be
	// retired, since it would then be freed while still in use, and the step delay of 50 survives.
	npc->assign_action(first);
	EXPECT_EQ(npc->get_action(), first);
	EXPECT_EQ(npc->get_frame_time(), 50);
	EXPECT_TRUE(npc->get_retired_actions().empty());

	// The replaced action is moved to the retired list instead of being deleted, because a
	// replacement can happen while the old action's own step is still on the call stack.
	npc->assign_action(new Counting_action({100}, 0, &alive));
	EXPECT_EQ(alive, 2);
	ASSERT_EQ(npc->get_retired_actions().size(), 1u);
	EXPECT_EQ(npc->get_retired_actions()[0].get(), first);

	// Null retires the second action as well and zeroes the step delay. Both actions stay alive,
	// so the count remains 2.
	npc->assign_action(nullptr);
	EXPECT_EQ(npc->get_frame_time(), 0);
	EXPECT_EQ(alive, 2);
	// The timer call is the point at which retired actions are freed: the count drops from 2 to 0.
	npc->on_timer(clock.now(), 0);
	EXPECT_EQ(alive, 0);

	// Null clears the step delay even without an action.
	npc->set_frame_time(80);
	npc->assign_action(nullptr);
	EXPECT_EQ(npc->get_frame_time(), 0);
}

TEST_F(ActorModel, StoppingTellsTheActionAndKeepsIt) {
	auto npc = rules.npc(100, 100);
	auto* action = new Counting_action({100});
	npc->assign_action(action);
	npc->set_frame_time(100);
	// Stopping differs from assigning null: the action is told once and remains the actor's
	// action, and just the step delay goes to 0.
	npc->stop_action();
	EXPECT_EQ(action->stops, 1);
	EXPECT_EQ(npc->get_action(), action);
	EXPECT_EQ(npc->get_frame_time(), 0);
}

TEST_F(ActorModel, BeginSteppingQueuesOnceUnlessAStartDelayMovesIt) {
	auto npc = rules.npc(100, 100);
	// The first number is the delay between steps, the second the wait before the first step. No
	// wait makes the entry due at once, at 10000.
	npc->begin_stepping(120, 0);
	EXPECT_FALSE(npc->is_dormant());
	EXPECT_EQ(npc->get_frame_time(), 120);
	EXPECT_EQ(due(*npc), 10000);
	// With a start delay of 0 an actor that is already queued keeps its entry, so repeated calls
	// cannot pile up entries and step it twice as often.
	npc->begin_stepping(90, 0);
	EXPECT_EQ(npc->get_queue_count(), 1);
	EXPECT_EQ(due(*npc), 10000);
	// A start delay above 0 moves the existing entry to 10000 + 300 and still leaves one entry.
	npc->begin_stepping(90, 300);
	EXPECT_EQ(npc->get_queue_count(), 1);
	EXPECT_EQ(due(*npc), 10300);
	// The standard variant also moves the entry, this time to one standard delay from now.
	npc->begin_stepping_std();
	EXPECT_EQ(due(*npc), 10000 + std_delay());
}

// Each branch of an NPC's step: what it requeues and whom it asks.
TEST_F(ActorModel, EachBranchOfTheNpcStep) {
	// A row prepares the actor, then states the delay at which the step requeues it and how often
	// the schedule was asked through each of its two calls.
	struct Case {
		const char* name;
		std::function<void(Npc_actor&)> setup;
		int64_t due_after; // -1: not requeued
		int now_whats;
		int dormants;
	};
	// The schedule is asked in two rows, once as awake and once as dormant, and in both the step
	// itself requeues nothing: the next entry is left to the schedule. The rows that hold the
	// actor back ask nobody and try again after 200.
	const std::vector<Case> cases{
	    {"paralysed", [](Npc_actor& n) { n.set_flag(Ireg_game_object::paralyzed); }, 200, 0, 0},
	    {"dead", [](Npc_actor& n) { n.set_flag(Ireg_game_object::dead); }, 200, 0, 0},
	    {"no health", [](Npc_actor& n) { n.set_property_value(Actor::health, 0); }, 200, 0, 0},
	    {"asleep off the sleep schedule", [](Npc_actor& n) { n.set_flag(Ireg_game_object::asleep); }, 200, 0, 0},
	    {"asleep on the sleep schedule",
	     [](Npc_actor& n) {
		     n.set_flag(Ireg_game_object::asleep);
		     // The sleep schedule makes no difference to the step: a sleeping actor waits 200 on
		     // it as well as off it.
		     n.set_schedule_type(Actor::sleep_schedule);
	     },
	     200, 0, 0},
	    {"held by usecode", [](Npc_actor& n) { n.set_flag(Actor::bg_dont_move); }, 200, 0, 0},
	    {"awake with a schedule", [](Npc_actor& n) { n.set_dormant(false); }, -1, 1, 0},
	    {"dormant with a schedule", [](Npc_actor&) {}, -1, 0, 1},
	    {"map editing", [](Npc_actor&) { cheat.map_edit_mode = true; }, 200, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto npc = rules.npc(100, 100);
		// Set before the row's setup runs, so that the row without health can take it away again
		// and the others do not fall into that branch.
		npc->set_property_value(Actor::health, 10);
		Recording_schedule* schedule = give_schedule(*npc);
		c.setup(*npc);
		npc->on_timer(clock.now(), 0);
		// Switched off before the checks because it is global; the following row would otherwise
		// start in map editing.
		cheat.map_edit_mode = false;
		EXPECT_EQ(due(*npc), c.due_after < 0 ? -1 : 10000 + c.due_after);
		EXPECT_EQ(schedule->now_whats, c.now_whats);
		EXPECT_EQ(schedule->dormants, c.dormants);
		npc->remove_self();
	}
}

TEST_F(ActorModel, AnNpcOnAnotherMapStopsActingAndLeavesTheQueue) {
	// The second map has to exist before the actor is placed on it; the last argument of place
	// below is its number.
	rules.window().get_or_create_map(1);
	auto npc = rules.world().place<Npc_actor>(ws::person, 100, 100, 0, 0, 1);
	npc->set_property_value(Actor::health, 10);
	Recording_schedule* schedule = give_schedule(*npc);
	npc->assign_action(new Counting_action({100}));
	// Made awake first, so that the dormancy seen after the step comes from the step and not from
	// the initial state.
	npc->set_dormant(false);
	npc->on_timer(clock.now(), 0);
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_TRUE(npc->is_dormant());
	// The schedule hears of it through its dormant call, and with no entry left in the queue the
	// actor takes no further steps by itself.
	EXPECT_EQ(schedule->dormants, 1);
	EXPECT_EQ(due(*npc), -1);
}

TEST_F(ActorModel, AFinishedActionLeavesItsSpeedAsTheStepDelay) {
	struct Case {
		int speed;
		int64_t expected;
	};
	// A speed of 0 falls back to a delay of 200; a speed of 75 is used as it is.
	for (const Case& c : {Case{0, 200}, Case{75, 75}}) {
		SCOPED_TRACE(c.speed);
		auto npc = rules.npc(100, 100);
		npc->set_property_value(Actor::health, 10);
		// The list holds one delay, so the first step returns 40 and the second reports the end.
		npc->assign_action(new Counting_action({40}, c.speed));
		npc->on_timer(clock.now(), 0);
		EXPECT_EQ(due(*npc), 10040);
		EXPECT_NE(npc->get_action(), nullptr);
		// on_timer is called by hand, so the queue has not taken the entry out as activate would.
		// Removing it makes sure that due reads what the second call adds and not the old entry at
		// 10040.
		queue().remove(npc.get());
		npc->on_timer(clock.now(), 0);
		EXPECT_EQ(npc->get_action(), nullptr);
		// Not walking any more; the delay went to the queue.
		EXPECT_EQ(npc->get_frame_time(), 0);
		EXPECT_EQ(due(*npc), 10000 + c.expected);
		npc->remove_self();
	}
}

TEST_F(ActorModel, TimeStopHoldsActionsOfNpcsOutsideTheParty) {
	auto npc = rules.npc(100, 100);
	npc->set_property_value(Actor::health, 10);
	auto* action = new Counting_action({40});
	npc->assign_action(action);
	// The step is put off by the length of the stop, to 10000 + 500, and the action is not stepped
	// in the meantime.
	rules.window().set_time_stop(500);
	npc->on_timer(clock.now(), 0);
	EXPECT_EQ(action->steps, 0);
	EXPECT_EQ(due(*npc), 10500);
	rules.window().set_time_stop(0);
}

// An action whose step steps a member, as sequences and groups do: the
// member may give the actor a new action, which retires the container
// while its step still runs.
class Container_action : public Actor_action {
public:
	// Takes ownership of the member, so freeing the container frees the member too.
	explicit Container_action(Actor_action* m) : member(m) {}
	int step(Actor* actor) override {
		bool changed = false;
		// step_checked reports through changed whether the member's step gave the actor another
		// action. After that the container is already retired and survives merely until the
		// actor's next timer call.
		const int delay = Actor_action::step_checked(member.get(), actor, changed);
		if (changed) {
			// Nothing more is done for the actor here. The 0 means that this container has ended,
			// and the caller must not take it as the end of the newly assigned action.
			return 0;
		}
		++own_steps;
		return delay;
	}
	std::unique_ptr<Actor_action> member;
	int own_steps = 0;
};

TEST_F(ActorModel, AMemberStepThatReplacesTheActionKeepsTheNewOneAndFreesTheOldLater) {
	auto npc = rules.npc(100, 100);
	npc->set_property_value(Actor::health, 10);
	// The member and the replacement are counted in alive, the container is not, so the count of 2
	// below is made up of these two.
	auto* member = new Counting_action({100}, 0, &alive);
	auto* replacement = new Counting_action({30, 30}, 0, &alive);
	// The lambda holds a plain pointer; ownership passes to the actor when the member's step
	// assigns it.
	member->during_step = [replacement](Actor* actor) { actor->assign_action(replacement); };
	npc->assign_action(new Container_action(member));
	npc->on_timer(clock.now(), 0);
	// The old action ended; the new one was not dropped as finished.
	EXPECT_EQ(npc->get_action(), replacement);
	EXPECT_EQ(npc->get_retired_actions().size(), 1u);
	EXPECT_EQ(alive, 2);
	// The ended container leaves the standard delay; the replacement has not been stepped yet, so
	// its own delay of 30 plays no part.
	EXPECT_EQ(due(*npc), 10000 + std_delay());
	// The next step frees the old container and steps the new action.
	queue().remove(npc.get());
	// Retired actions go first, taking the member with the container, so the count falls to 1. The
	// replacement then makes its first step and asks for 30.
	npc->on_timer(clock.now(), 0);
	EXPECT_TRUE(npc->get_retired_actions().empty());
	EXPECT_EQ(alive, 1);
	EXPECT_EQ(replacement->steps, 1);
	EXPECT_EQ(due(*npc), 10030);
}

TEST_F(ActorModel, TheStepTimerRunsAnActionThroughTheQueue) {
	auto npc = rules.npc(100, 100);
	npc->set_property_value(Actor::health, 10);
	auto* action = new Counting_action({50, 50});
	// Counted outside the action, because the action is gone when the loop ends and its own
	// counter can no longer be read.
	int action_steps = 0;
	action->during_step = [&action_steps](Actor*) { ++action_steps; };
	npc->assign_action(action);
	npc->begin_stepping(50, 0);
	// Steps fall at 10000, 10050 and 10100. The first two return 50; the third finds no delay left
	// and ends the action.
	for (int i = 0; i < 3; i++) {
		queue().activate(clock.now());
		clock.advance(50);
	}
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_EQ(action_steps, 3);
	// The clock stands at 10150 after the loop, but the last step ran at 10100, and the standard
	// delay counts from there; hence the 50 taken off.
	EXPECT_EQ(due(*npc), 10150 + std_delay() - 50);
}

TEST_F(ActorModel, TheAvatarStepAsksItsScheduleOrWaitsWhileHeld) {
	auto avatar = Game_object::create<Main_actor>("Avatar", ws::person);
	avatar->move(100, 100, 0);
	Recording_schedule* schedule = give_schedule(*avatar);
	avatar->on_timer(clock.now(), 0);
	// As with other actors, a schedule that was asked is responsible for the next entry, so none
	// is made here.
	EXPECT_EQ(schedule->now_whats, 1);
	EXPECT_EQ(due(*avatar), -1);
	avatar->set_flag(Ireg_game_object::paralyzed);
	avatar->on_timer(clock.now(), 0);
	EXPECT_EQ(schedule->now_whats, 1);
	// While held, the Avatar does not ask the schedule but looks again after the standard delay.
	EXPECT_EQ(due(*avatar), 10000 + std_delay());
}

TEST_F(ActorModel, ThePeriodOfTheDayChoosesTheClosestPrecedingEntry) {
	struct Case {
		std::vector<int> times;
		// The period counts modulo 8, also when negative: -6 is period 2.
		int period;
		int expected; // -1: none
	};
	// The search runs backwards from the period and wraps from 0 to 7. For times 3 and 5 at period
	// 2 it passes 1, 0, 7 and 6 and finds 5. INT_MIN counts as 0, INT_MIN + 1 as 1 and INT_MAX as
	// 7, so the reduction must not overflow.
	const std::vector<Case> cases{
	    {{0, 1, 5}, 2, 1}, {{3, 5}, 2, 5}, {{4}, 4, 4}, {{6, 6}, 7, 6}, {{}, 3, -1}, {{1, 7}, 0, 7},
	    // Any period counts by its place in the eight, the extremes too.
	    {{1, 7}, INT_MIN, 7}, {{1, 7}, INT_MIN + 1, 1}, {{0, 6}, INT_MAX, 6}, {{0, 1, 5}, -6, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.period);
		Npc_actor npc(ws::person);
		std::vector<Schedule_entry> list;
		for (const int t : c.times) {
			Schedule_entry e;
			e.time = static_cast<uint8_t>(t);
			e.type = static_cast<uint8_t>(10 + list.size());
			list.push_back(e);
		}
		npc.set_schedule_list(list);
		const Schedule_entry* found = npc.schedule_entry_for_period(c.period);
		EXPECT_EQ(found != nullptr ? found->time : -1, c.expected);
		// True for the row with two entries at 6, where the time alone cannot tell which one was
		// found; the address can.
		if (c.times.size() == 2 && c.times[0] == c.times[1]) {
			EXPECT_EQ(found, &(*npc.schedule_list())[0]); // the first of a tie
		}
	}
	// None for a party member or the dead.
	Npc_actor member(ws::person);
	std::vector<Schedule_entry> one(1);
	member.set_schedule_list(one);
	member.set_party_index(0);
	EXPECT_EQ(member.schedule_entry_for_period(0), nullptr);
	// Taken out of the party again, so that the next null is due to the dead flag alone.
	member.set_party_index(-1);
	member.set_flag(Ireg_game_object::dead);
	EXPECT_EQ(member.schedule_entry_for_period(0), nullptr);
}

TEST_F(ActorModel, UpdatingTheScheduleAppliesAnExactPeriodEvenWhenUnchanged) {
	Npc_actor npc(ws::person);
	std::vector<Schedule_entry> list(2);
	list[0] = {.time = 2, .type = 14, .x = 10, .y = 20, .z = 0};
	list[1] = {.time = 5, .type = 20, .x = 30, .y = 40, .z = 1};
	npc.set_schedule_list(list);
	npc.update_schedule(5);
	EXPECT_EQ(npc.get_schedule_type(), 20);
	EXPECT_EQ(npc.get_schedule_loc(), Tile_pos(30, 40, 1));
	// A preceding entry equal to the current schedule changes nothing.
	npc.set_schedule_type(20);
	npc.set_restarted_schedule(20);
	// Period 6 has no entry of its own, so the one for 5 counts as preceding. Its type is already
	// current, and just the restarted mark is cleared.
	npc.update_schedule(6);
	EXPECT_EQ(npc.get_restarted_schedule(), -1);
	EXPECT_EQ(npc.get_schedule_type(), 20);
	// A preceding entry that differs is applied.
	npc.set_schedule_type(3);
	npc.update_schedule(6);
	EXPECT_EQ(npc.get_schedule_type(), 20);
	// The exact period again, the restarted mark cleared.
	npc.set_restarted_schedule(20);
	npc.update_schedule(5);
	EXPECT_EQ(npc.get_restarted_schedule(), -1);
	npc.remove_schedule_at(5);
	EXPECT_EQ(npc.schedule_list()->size(), 1u);
	// Removing a period that has no entry is harmless and leaves the list alone.
	npc.remove_schedule_at(5);
	EXPECT_EQ(npc.schedule_list()->size(), 1u);
}

TEST_F(ActorModel, ADeadNpcMovesOnlyWithinReachOfTheAvatarAcrossTheSeam) {
	auto avatar = rules.make_avatar();
	avatar->move(3000, 100, 0);
	struct Case {
		int x;
		bool moves;
	};
	// 3000 + 256 wraps to 184.
	for (const Case& c : {Case{184, true}, Case{185, false}, Case{2744, true}, Case{2743, false}}) {
		SCOPED_TRACE(c.x);
		auto body = rules.npc(3000, 101);
		// Set after the placing, so the limit applies to the move below and not to putting the
		// body on the map.
		body->set_flag(Ireg_game_object::dead);
		body->move(c.x, 101, 0);
		// A refused move leaves the body where it was, at 3000.
		EXPECT_EQ(body->get_tile_pos().x, c.moves ? c.x : 3000);
		body->remove_self();
	}
}

TEST_F(ActorModel, AnNpcPlacedFromNowhereSleepsUntilPainted) {
	auto npc = rules.npc(100, 100);
	EXPECT_TRUE(npc->is_dormant());
	npc->mark_nearby();
	// No schedule: nothing to wake for, but it is watched.
	EXPECT_TRUE(npc->is_dormant());
	EXPECT_TRUE(npc->is_nearby());
	give_schedule(*npc);
	npc->mark_nearby();
	EXPECT_FALSE(npc->is_dormant());
	// Waking also queues the actor, 500 after the current time.
	EXPECT_EQ(due(*npc), 10500);

	// A member following in formation stays as it is.
	auto follower = rules.npc(102, 100);
	give_schedule(*follower);
	follower->set_schedule_type(Actor::follow_avatar_schedule);
	follower->mark_nearby();
	EXPECT_TRUE(follower->is_dormant());
	// With formation walking off, the same schedule no longer exempts the follower, and being
	// painted wakes it like others.
	rules.window().set_walk_in_formation(false);
	follower->mark_nearby();
	EXPECT_FALSE(follower->is_dormant());
}

TEST_F(ActorModel, LeavingTheMapKeepsTheBelongingsAndFreesTheNumber) {
	auto npc = rules.npc(100, 100);
	npc->set_npc_num(5);
	auto pack = rules.bag();
	ASSERT_TRUE(npc->add_readied(pack.get(), 1, true, true));
	npc->assign_action(new Counting_action({10}));
	npc->begin_stepping(10, 0);
	npc->set_nearby(true);
	// The local shared pointer keeps the actor alive after this, so its state can still be read.
	// What ties it to the map and the timer is dropped; what it wears is not.
	npc->remove_self();
	EXPECT_EQ(npc->get_chunk(), nullptr);
	EXPECT_TRUE(npc->is_unused());
	EXPECT_FALSE(npc->in_queue());
	EXPECT_FALSE(npc->is_nearby());
	EXPECT_EQ(npc->get_action(), nullptr);
	EXPECT_EQ(npc->object_in_spot(1), pack.get());

	// A keeper takes it; then the slot stays used. Placing it again clears
	// the mark.
	npc->move(100, 100, 0);
	EXPECT_FALSE(npc->is_unused());
	Game_object_shared keeper;
	npc->remove_self(&keeper);
	EXPECT_EQ(keeper.get(), npc.get());
	EXPECT_FALSE(npc->is_unused());
}

TEST_F(ActorModel, NamesUsecodeAndFlagBits) {
	auto npc = rules.npc(100, 100);
	EXPECT_EQ(npc->display_name(), npc->Game_object::get_name());
	npc->assign_name("Dupre");
	// The own name shows only while object flag 28 lets it.
	EXPECT_EQ(npc->get_name(), npc->Game_object::get_name());
	npc->set_flag(28);
	EXPECT_EQ(npc->get_name(), "Dupre");
	npc->assign_name("");
	EXPECT_EQ(npc->get_name(), npc->Game_object::get_name());
	npc->assign_name("Dupre");
	EXPECT_EQ(npc->get_usecode_id(), npc->Game_object::get_usecode_id());
	EXPECT_TRUE(npc->set_usecode_function(0x500, "Dupre_talk"));
	EXPECT_EQ(npc->get_usecode_id(), 0x500);
	EXPECT_TRUE(npc->is_usecode_assigned());
	EXPECT_EQ(npc->get_usecode_name(), "Dupre_talk");
	// A negative number takes the assignment away, and the name passed with it is not kept; the
	// number then comes from the base class again.
	EXPECT_TRUE(npc->set_usecode_function(-3, "x"));
	EXPECT_FALSE(npc->is_usecode_assigned());
	EXPECT_EQ(npc->get_usecode_name(), "");
	EXPECT_EQ(npc->get_usecode_id(), npc->Game_object::get_usecode_id());

	npc->put_flag_bit(Ireg_game_object::asleep, true);
	EXPECT_TRUE(npc->get_flag(Ireg_game_object::asleep));
	npc->put_flag_bit(Ireg_game_object::asleep, false);
	EXPECT_FALSE(npc->get_flag(Ireg_game_object::asleep));
	// The generic bit setter leaves polymorph unset, unlike asleep above, which it sets and
	// clears.
	npc->put_flag_bit(Actor::polymorph, true);
	EXPECT_FALSE(npc->get_flag(Actor::polymorph));
}

TEST_F(ActorModel, TheObjectInADirectionIsTheFirstBesideTheGroundRectangle) {
	auto npc = rules.npc(200, 200);
	auto north = rules.world().place(ws::block, 200, 199);
	auto south_east = rules.world().place(ws::block, 201, 201);
	// Directions are eighths of a turn, clockwise from north: 0 is north, 3 south-east and 6 west,
	// where nothing stands.
	EXPECT_EQ(Actor::find_object_in_direction(npc.get(), 0), north.get());
	EXPECT_EQ(Actor::find_object_in_direction(npc.get(), 3), south_east.get());
	EXPECT_EQ(Actor::find_object_in_direction(npc.get(), 6), nullptr);
	// Across the seam: west of tile 0 is tile 3071.
	auto edge = rules.npc(0, 50);
	auto beyond = rules.world().place(ws::block, 3071, 50);
	EXPECT_EQ(Actor::find_object_in_direction(edge.get(), 6), beyond.get());
}

TEST_F(ActorModel, TheAvatarMakesCachesAroundItsNewChunk) {
	auto avatar = Game_object::create<Main_actor>("Avatar", ws::person);
	rules.window().set_main_actor(avatar.get());
	World_map* map = rules.window().get_map();
	// A chunk is 16 tiles wide, so tile 83 lies in chunk 5, and the caches cover chunks 4 to 6
	// both ways.
	avatar->move(5 * 16 + 3, 5 * 16 + 3, 0);
	for (int cy = 4; cy <= 6; cy++) {
		for (int cx = 4; cx <= 6; cx++) {
			EXPECT_NE(map->get_chunk(cx, cy)->get_cache(), nullptr) << cx << "," << cy;
		}
	}
	// One chunk east: the new column only.
	EXPECT_EQ(map->get_chunk(7, 5)->get_cache(), nullptr);
	avatar->move(6 * 16 + 3, 5 * 16 + 3, 0);
	for (int cy = 4; cy <= 6; cy++) {
		EXPECT_NE(map->get_chunk(7, cy)->get_cache(), nullptr);
	}
	EXPECT_EQ(map->get_chunk(8, 5)->get_cache(), nullptr);
	// At the map's corner nothing outside is visited.
	avatar->move(3, 3, 0);
	EXPECT_NE(map->get_chunk(0, 0)->get_cache(), nullptr);
	EXPECT_EQ(rules.window().get_roof_lift(), 255);
	// The window holds a plain pointer to an actor that dies with this function, so it is cleared
	// first.
	rules.window().set_main_actor(nullptr);
}

TEST_F(ActorModel, AnActorThatGoesLeavesNoQueueEntry) {
	const size_t before = queue().size();
	{
		auto npc = rules.npc(100, 100);
		npc->begin_stepping(10, 0);
		npc->begin_stepping(10, 40);
		EXPECT_EQ(queue().size(), before + 1);
		npc->remove_self();
	}
	{
		auto npc = Game_object::create<Npc_actor>(ws::person);
		npc->begin_stepping(10, 0);
		// Never placed on a map, this actor has no removal to clean up after it; its destruction
		// has to take the entry out.
		EXPECT_EQ(queue().size(), before + 1);
	}
	EXPECT_EQ(queue().size(), before);
	// Runs what is due within the next 1000, where an entry left behind would call into a
	// destroyed actor.
	queue().activate(clock.now() + 1000);
}

TEST_F(ActorModel, TheDeadBodyRecordByteByByte) {
	// After shape and frame come the tile, 5 and 6, the lift, 2, and the NPC number, 300, which
	// needs two bytes in the record.
	auto body = Game_object::create<Dead_body>(ws::bag, 3, 5, 6, 2, 300);
	body->set_quality(0x1234);
	body->set_flag(0);
	body->set_flag(11);
	body->set_flag(Ireg_game_object::is_temporary);
	auto content = rules.item(test_support::gear::ring);
	ASSERT_TRUE(body->add(content.get(), true));
	std::ostringstream text;
	{
		// The sink ends with this block, before the text is read.
		OStreamDataSource sink(&text);
		body->write_ireg(sink);
	}
	const std::string out = text.str();
	// The header: length 13, tile x and y, shape and frame; the body's own
	// bytes follow.
	ASSERT_GE(out.size(), 14u);
	EXPECT_EQ(out[0], 13);
	// Skips the length byte, the two tile bytes and the two bytes of shape and frame. The
	// comparison needs unsigned bytes, as values above 127 could turn negative in a plain char.
	const auto* record = reinterpret_cast<const unsigned char*>(out.data()) + 5;
	// The body's record opens with the shape of the ring inside it, low byte first.
	EXPECT_EQ(record[0], test_support::gear::ring & 0xff);
	EXPECT_EQ(record[1], test_support::gear::ring >> 8);
	EXPECT_EQ(record[2], 3);    // 2 + temporary
	EXPECT_EQ(record[3], 0x34); // quality, low byte
	EXPECT_EQ(record[4], 300 & 0xff);
	EXPECT_EQ(record[5], 300 >> 8);
	EXPECT_EQ(record[6], 0x20); // lift 2, nibbles swapped
	// Flag 0 gives bit 0 and flag 11 gives bit 3, together 0x01 + 0x08.
	EXPECT_EQ(record[8], 0x09); // flags 0 and 11
	EXPECT_EQ(out.back(), 1);   // the end of the contents
	EXPECT_EQ(body->get_body_npc_num(), 300);
	// The size covers the whole output, with the length byte, the contents and their end mark.
	EXPECT_EQ(body->ireg_size(), static_cast<int>(out.size()));
}

} // namespace
