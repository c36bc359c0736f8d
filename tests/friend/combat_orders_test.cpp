// The companions' common order in a fight, the fight clock and the sweeps
// that send idle companions back into it.
#include "friend/notices.h"
#include "friend/combat_hooks.h"
#include "friend/combat_orders.h"
#include "friend/friend_play.h"
#include "friend/party_hold.h"
#include "friend/player_orders.h"

#include "actors/actor.h"
#include "actors/npc_actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "shapes/message_table.h"
#include "support/party_world.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

using test_support::Party_world;

namespace {

// The Avatar '@', two companions, foes at 'a' .. 'd'.
const std::vector<std::string> field = {
    "....................",
    "....................",
    "..@.1...............",
    "....2...............",
    "....................",
    "..........a.........",
    "...............b....",
    "....................",
    "....................",
    "...................c",
};

class Combat_orders : public ::testing::Test {
protected:
	// The orders, hold, options, notices and messages are reached through free functions and
	// outlive a test, so they are reset before each test here. Most are reset again in TearDown,
	// so that tests of other fixtures do not inherit them.
	void SetUp() override {
		reset_combat_orders();
		reset_party_hold();
		combat_options() = Combat_options{};
		friend_notices().clear();
		// Each text repeats its own number, so a check on a notice tells which message was chosen.
		for (const int n : {6156, 6157, 6208, 6210, 6212, 6214, 6215, 6219, 6220, 6221}) {
			Message_table::set_message(static_cast<uint32_t>(n), "text " + std::to_string(n));
		}
		// These patterns go to slots 6209 and 6211, the two numbers the loop above leaves out. The
		// %s takes the target's name, so an attack order on foe b reads "attack foe b".
		Message_table::set_message(7233 - 1024, "attack %s");
		Message_table::set_message(7235 - 1024, "guard %s");
		for (int i = 1; i <= 2; ++i) {
			w.follower(i).set_alignment(Actor::friendly);
		}
		w.window().set_in_combat(true);
		// The foes must be added in letter order, because foe() finds them by their distance from
		// 'a': foe('c') is foes[2].
		for (const char c : {'a', 'b', 'c'}) {
			auto foe = w.grid.add_npc(w.grid.mark(c));
			foe->set_alignment(Actor::hostile);
			foe->assign_name(std::string("foe ") + c);
			foes.push_back(foe);
		}
	}
	void TearDown() override {
		reset_combat_orders();
		reset_party_hold();
		combat_options() = Combat_options{};
		Message_table::clear();
	}
	// One frame of the main loop, ms after the last.
	void frame(uint64_t ms) {
		// The clock moves first, so that the update sees a frame of exactly this length.
		clock.advance(ms);
		companion_fight_update();
	}
	Npc_actor& f(int n) { return w.follower(n); }
	Actor& foe(char c) { return *foes[static_cast<size_t>(c - 'a')]; }

	// Declared before the world so that the manual clock is in place while the world is built and
	// is destroyed after it.
	Ticks::Manual_clock clock{100000};
	// The field's corner lies at (100, 100). That puts the Avatar at (102, 102), f1 at (104, 102),
	// f2 at (104, 103), foe a at (110, 105), b at (115, 106) and c at (119, 109).
	Party_world w{field, 100, 100};
	std::vector<std::shared_ptr<Npc_actor>> foes;
};

// A frame of 250 ms still counts in full, while one of 251 ms counts as nothing rather than being
// cut to 250. The last row shows that a paused frame still moves the starting point: 40 ms are
// counted after it, not 140.
TEST_F(Combat_orders, FightClockCountsOnlyShortUnpausedFrames) {
	struct Step {
		uint64_t ms;
		bool paused;
		uint32_t counted;
	};
	// The first frame comes 100000 ms after the tick count 0 it starts from.
	const std::vector<Step> steps = {
	    {0, false, 0}, {16, false, 16}, {250, false, 250}, {251, false, 0}, {100, true, 0}, {40, false, 40},
	};
	for (const Step& s : steps) {
		if (s.paused) {
			w.window().get_tqueue()->pause(clock.now());
		}
		const uint32_t before = fight_clock();
		frame(s.ms);
		EXPECT_EQ(fight_clock() - before, s.counted) << "frame of " << s.ms << " ms";
		if (s.paused) {
			w.window().get_tqueue()->resume(clock.now());
		}
	}
}

TEST_F(Combat_orders, OrderEndsSilentlyWhenSwitchedOffOrOutOfCombat) {
	struct Case {
		bool orders_on;
		bool combat;
	};
	// Each case turns off one condition and leaves the other on, so either alone must end the
	// order.
	for (const Case c : {Case{false, true}, Case{true, false}}) {
		set_companion_order(guard_order, &f(2));
		ASSERT_EQ(combat_order(), guard_order);
		combat_options().orders = c.orders_on;
		w.window().set_in_combat(c.combat);
		frame(16);
		EXPECT_EQ(combat_order(), no_order);
		EXPECT_EQ(order_target(), nullptr);
		// The list is not cleared between the cases, so this also shows that set_companion_order
		// itself posts nothing. The announcements come with apply_combat_order_choice.
		EXPECT_TRUE(friend_notices().empty());
		combat_options().orders = true;
		w.window().set_in_combat(true);
	}
}

TEST_F(Combat_orders, LostTargetEndsTheOrderWithItsNotice) {
	set_companion_order(attack_order, &foe('a'));
	frame(16);
	EXPECT_EQ(combat_order(), attack_order);
	// The flag alone must end the order: the foe still stands on its tile. The frame before it
	// shows that a living target keeps the order going.
	foe('a').set_flag(Ireg_game_object::dead);
	frame(16);
	EXPECT_EQ(combat_order(), no_order);
	ASSERT_EQ(friend_notices().size(), 1u);
	EXPECT_EQ(friend_notices()[0], "text 6219");

	set_companion_order(guard_order, &f(1));
	Game_object_shared kept;
	// Here the target is taken out of the world without being marked dead, which must end a guard
	// order too, with a notice of its own.
	f(1).remove_self(&kept);
	frame(16);
	EXPECT_EQ(combat_order(), no_order);
	ASSERT_EQ(friend_notices().size(), 2u);
	EXPECT_EQ(friend_notices()[1], "text 6220");
}

TEST_F(Combat_orders, AttackOrderTurnsEveryCompanionOnTheFoe) {
	f(1).set_schedule_type(Actor::combat_schedule);
	f(2).set_schedule_type(Actor::combat_schedule);
	set_companion_order(attack_order, &foe('b'));
	// The order sets the target at once; no frame has run yet.
	EXPECT_EQ(f(1).get_target(), &foe('b'));
	// The result tells what the order did with the turn: 0 leaves it to the schedule, 1 means the
	// companion waits or walks, and 2 means it was given a new target.
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 0) << "already on it";
	f(1).set_attack_target(&foe('a'), false);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 2);
	EXPECT_EQ(f(1).get_target(), &foe('b'));
	// The Avatar is nobody's ordered companion.
	w.avatar().set_schedule_type(Actor::combat_schedule);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&w.avatar(), false), 0);
	EXPECT_EQ(combat_order_status_text(), "attack foe b");
}

TEST_F(Combat_orders, GuardOrder) {
	f(1).set_schedule_type(Actor::combat_schedule);
	f(2).set_schedule_type(Actor::combat_schedule);
	// Guarding itself: its own turns are the schedule's.
	set_companion_order(guard_order, &f(1));
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 0);

	// Nobody attacks the Avatar and no foe is within 5 tiles of it: f1 (2
	// tiles away) stands and waits.
	set_companion_order(guard_order, &w.avatar());
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 1);
	EXPECT_EQ(f(1).get_target(), nullptr);
	EXPECT_EQ(f(1).get_frame_time(), 200) << "waiting steps begun";
	// Waiting leaves f1 in the time queue with 400 ms to go, twice its frame time of 200.
	EXPECT_EQ(w.window().get_tqueue()->get_remaining(&f(1), clock.now()), 400);

	// A foe that attacks the guarded member is taken on.
	foe('b').set_attack_target(&w.avatar(), false);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 2);
	EXPECT_EQ(f(1).get_target(), &foe('b'));
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 0) << "its target already";
	foe('b').set_attack_target(nullptr, false);

	// Guarding a member 4 tiles away with no foe near it: the companion
	// walks to it; a foe within 5 tiles of the member is taken on.
	const Tile_pos from = f(1).get_tile_pos();
	// f2 now stands at (108, 103). Foe a has to be moved off because its starting tile (110, 105)
	// is only 2 tiles from there; b, 7 tiles away, can stay.
	f(2).move(from.x + 4, from.y + 1, 0);
	foe('a').move(from.x + 15, from.y + 15, 0);
	set_companion_order(guard_order, &f(2));
	// Clears whatever the earlier turns began, so that an action found below can only be the walk
	// to f2.
	f(1).stop_action();
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 1);
	ASSERT_NE(f(1).get_action(), nullptr) << "on its way";
	f(1).stop_action();
	foe('a').move(from.x + 6, from.y + 3, 0);
	EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), 2);
	EXPECT_EQ(f(1).get_target(), &foe('a'));
}

TEST_F(Combat_orders, StayOrderAttacksNearOrWalksBack) {
	f(1).set_schedule_type(Actor::combat_schedule);
	set_companion_order(stay_order, nullptr);
	struct Case {
		int avatar_distance;
		int result;
	};
	const Tile_pos at = f(1).get_tile_pos();
	// The foe is next to f1 in both cases, so only the distance to the Avatar decides: at 3 tiles
	// f1 attacks, at 4 it goes back even with a foe beside it.
	for (const Case c : {Case{3, 2}, Case{4, 1}}) {
		f(1).set_attack_target(nullptr, false);
		f(1).stop_action();
		// A foe beside the companion, the Avatar c tiles west of it.
		w.avatar().move(at.x - c.avatar_distance, at.y, 0);
		foe('a').move(at.x + 1, at.y, 0);
		EXPECT_EQ(combat_hooks::companion_combat_ai(&f(1), false), c.result) << c.avatar_distance;
		if (c.result == 2) {
			EXPECT_EQ(f(1).get_target(), &foe('a'));
		} else {
			EXPECT_EQ(f(1).get_target(), nullptr);
			EXPECT_NE(f(1).get_action(), nullptr) << "walking back";
		}
	}
}

TEST_F(Combat_orders, MenuEntriesAndTheHold) {
	apply_combat_order_choice(1, &foe('a'));
	EXPECT_EQ(combat_order(), attack_order);
	EXPECT_EQ(friend_notices().back(), "attack foe a");
	// A party member is no foe: the order stays.
	apply_combat_order_choice(1, &f(2));
	EXPECT_EQ(friend_notices().back(), "text 6208");
	EXPECT_EQ(order_target(), &foe('a'));
	// A cancelled pick changes nothing and tells nothing.
	const size_t told = friend_notices().size();
	apply_combat_order_choice(2, nullptr);
	EXPECT_EQ(friend_notices().size(), told);
	// Guarding takes only the party's own side: a foe is refused with 6210, and the attack order
	// given earlier stays in force.
	apply_combat_order_choice(2, &foe('b'));
	EXPECT_EQ(friend_notices().back(), "text 6210");
	EXPECT_EQ(combat_order(), attack_order);

	// Entry 4 ends the order and holds; any order ends the hold again.
	apply_combat_order_choice(4, nullptr);
	EXPECT_EQ(combat_order(), no_order);
	EXPECT_TRUE(party_holds_position());
	EXPECT_EQ(f(1).get_schedule_type(), Actor::wait_schedule);
	EXPECT_EQ(combat_order_status_text(), "text 6156");
	apply_combat_order_choice(3, nullptr);
	EXPECT_FALSE(party_holds_position());
	EXPECT_EQ(combat_order(), stay_order);
	// The hold had put f1 on the wait schedule. Because the fight is still on, its release leads
	// to the combat schedule.
	EXPECT_EQ(f(1).get_schedule_type(), Actor::combat_schedule) << "released into the fight";
	apply_combat_order_choice(4, nullptr);
	// The first of these two calls ends the stay order and starts a hold, the second lifts it.
	// With neither left, the status falls back to 6212.
	apply_combat_order_choice(4, nullptr);
	EXPECT_FALSE(party_holds_position()) << "entry 4 flips the hold";
	EXPECT_EQ(combat_order_status_text(), "text 6212");
}

TEST_F(Combat_orders, SweepFinishesOnlyWhenEveryFoeSleeps) {
	f(1).set_schedule_type(Actor::combat_schedule);
	f(2).set_schedule_type(Actor::combat_schedule);
	foe('a').set_flag(Ireg_game_object::asleep);
	// This frame makes the first sweep, which also starts the one second wait for the next. Foe a
	// is asleep and nearest, yet it is left alone while others are awake.
	frame(16);
	EXPECT_EQ(f(1).get_target(), nullptr) << "foe b is awake";
	foe('b').set_flag(Ireg_game_object::asleep);
	foe('c').set_flag(Ireg_game_object::asleep);
	// Frames of 500 ms are too long for the fight clock to count, so the sweep must be timed by
	// the real tick count. The second one lands exactly 1000 ms after the first sweep.
	frame(500);
	EXPECT_EQ(f(1).get_target(), nullptr) << "one sweep a second";
	frame(500);
	EXPECT_EQ(f(1).get_target(), &foe('a')) << "the nearest";
	EXPECT_EQ(f(2).get_target(), &foe('a'));
}

TEST_F(Combat_orders, SweepDeadlineHoldsAcrossTheTickWrap) {
	f(1).set_schedule_type(Actor::combat_schedule);
	foe('a').set_flag(Ireg_game_object::asleep);
	foe('b').set_flag(Ireg_game_object::asleep);
	foe('c').set_flag(Ireg_game_object::asleep);
	// This is 512 ms before the 32-bit count wraps, so the next sweep is due at tick 488. A plain
	// "now >= due" would already hold 200 ms later and sweep far too early.
	clock.set(0xFFFFFE00u);
	companion_fight_update(); // sweeps: the next is due 1000 ms on, across the wrap
	EXPECT_EQ(f(1).get_target(), &foe('a'));
	// With the target cleared, only another sweep can bring it back.
	f(1).set_attack_target(nullptr, false);
	frame(200);
	EXPECT_EQ(f(1).get_target(), nullptr) << "not due yet";
	for (int i = 0; i < 5; ++i) {
		frame(200);
	}
	EXPECT_EQ(f(1).get_target(), &foe('a')) << "due after the wrap";
}

TEST_F(Combat_orders, BackInTheFightNeedsAClearLine) {
	// No schedule was set by this test: the sweep itself puts both companions into the fight.
	frame(16);
	EXPECT_EQ(f(1).get_schedule_type(), Actor::combat_schedule);
	EXPECT_EQ(f(2).get_schedule_type(), Actor::combat_schedule);
	w.window().set_in_combat(false);
	f(1).set_schedule_type(Actor::follow_avatar_schedule);
	// After 1000 ms a sweep would be due again, so it is the end of combat and not the timing that
	// leaves f1 following.
	frame(1000);
	EXPECT_EQ(f(1).get_schedule_type(), Actor::follow_avatar_schedule) << "out of combat";
}

TEST_F(Combat_orders, OrdersActiveAndTheOrderKey) {
	EXPECT_TRUE(combat_orders_active());
	combat_options().orders = false;
	EXPECT_FALSE(combat_orders_active());
	combat_options().orders = true;
	w.window().set_in_combat(false);
	EXPECT_FALSE(combat_orders_active());
	// A press outside combat is dropped: the next frame opens nothing.
	press_combat_order();
	frame(16);
	w.window().set_in_combat(true);
	frame(16);
	EXPECT_EQ(combat_order(), no_order);
}

} // namespace
