// The NPC timers on a hand-stepped clock: each kind's start, requeues and
// ending, replacement, the worn items, the far-away sleeper, hunger by the
// game minute, bleeding, and what an actor leaves behind when it goes.
#include "actors/npc_actor.h"
#include "actors/npc_timers.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "support/actor_fixtures.h"
#include "usecode/usecode_script.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::Actor_world;

namespace {

// Shape numbers of the two rings that the worn-item cases put on a wearer; in that table a shape
// of -1 stands for nothing worn.
constexpr int invisibility_ring = 296;
constexpr int protection_ring = 297;

// Walks a cursor over the entries queued for one object and counts the steps. The cursor
// overwrites found and udata at each step, and neither is read here. A result of 1 for a running
// timer shows that it was not queued twice.
int entries_of(const Timer_queue& queue, const Time_sensitive* obj) {
	Timer_queue_cursor cursor(queue, obj);
	Time_sensitive* found = nullptr;
	uintptr_t udata = 0;
	int n = 0;
	while (cursor.next(found, udata)) {
		++n;
	}
	return n;
}

// The clock moves when a test steps it, and a timer gets its turn when the queue is activated at
// the new time. Tests start a timer through an actor's flag or through its timer set, step the
// clock, then compare the flag, the set and the queue. Times are in milliseconds, mostly written
// as a starting time plus a duration.
class Timers : public testing::Test {
protected:
	static constexpr uint64_t start = 10000;

	// Health and strength of 30 leave room for poison damage, and the actor is made not dormant
	// because dormancy ends bleeding, as the bleeding test shows.
	Timers() : clock(start) {
		npc = rules.npc(300, 300);
		npc->set_property_value(Actor::health, 30);
		npc->set_property_value(Actor::strength, 30);
		npc->set_dormant(false);
	}
	// This body runs before the members are destroyed, so the scripts are dropped while the actors
	// and the world still exist.
	~Timers() override { Usecode_script::clear_all(); }

	Timer_queue& queue() { return *rules.window().get_tqueue(); }
	// Runs the queue in steps of 100 ms until the time.
	void run_until(uint64_t t) {
		// The clock moves first and the queue runs after it, so nothing is activated at the time
		// of the call itself. If t has already been reached, the loop does nothing.
		while (clock.now() < t) {
			clock.advance(100);
			queue().activate(clock.now());
		}
	}
	// Runs until the condition holds; the time it first held, 0 when it did
	// not by the limit.
	template <class F>
	uint64_t run_until_true(uint64_t limit, F holds) {
		// The condition is tested after a step, not before the first one. A limit of start + 80001
		// still allows a step from start + 80000, so the last test of the condition is at start +
		// 80100.
		while (clock.now() < limit) {
			clock.advance(100);
			queue().activate(clock.now());
			if (holds()) {
				return clock.now();
			}
		}
		// Zero lies below any expected end time, so a lower bound on the result also fails when
		// the wait runs out.
		return 0;
	}
	// The pointer is dereferenced unchecked, so a test must have started a timer on npc before it
	// calls this.
	const Npc_timer_set& timers() { return *npc->find_timers(); }
	// The entries of the queue that are NPC timers.
	int queued_timers() {
		// Counts entries, not distinct timers: a timer queued twice would count twice. Entries for
		// actors and other targets fail the cast and add nothing.
		int n = 0;
		for (const auto& [key, entry] : queue()) {
			n += dynamic_cast<const Npc_timer*>(entry.target()) != nullptr ? 1 : 0;
		}
		return n;
	}

	// Declared ahead of the world and the actor, so the clock is set before they are built and
	// outlives them.
	Ticks::Manual_clock clock;
	Actor_world rules;
	std::shared_ptr<Npc_actor> npc;
};

TEST_F(Timers, PoisonHurtsUntilItsTimeIsUp) {
	Random::Forced_draws draws{0}; // the shortest poisoning: 60 s
	npc->set_flag(Actor::poisoned);
	const Npc_poison_timer* poison = timers().get_poison();
	ASSERT_NE(poison, nullptr);
	EXPECT_EQ(poison->get_end_time(), start + 60000);
	// The first tick is due 5 s after the start, well before the end time.
	EXPECT_EQ(queue().get_remaining(poison, start), 5000);
	run_until(start + 59900);
	EXPECT_TRUE(npc->get_flag(Actor::poisoned));
	// The bound is 30 - 12 = 18, so poison may take at most 12 points in this time and the actor
	// is still alive to be cured.
	EXPECT_GE(npc->property_value(Actor::health), 30 - 2 * 6);
	// The last tick may come up to 20 s after the end.
	const uint64_t cured = run_until_true(start + 80001, [this] { return !npc->get_flag(Actor::poisoned); });
	EXPECT_NE(cured, 0u);
	EXPECT_FALSE(timers().poison_running());
	EXPECT_EQ(entries_of(queue(), poison), 0);
}

TEST_F(Timers, ASecondStartReplacesTheFirst) {
	{
		// With a draw of 0 this first poisoning would end at start + 60000.
		Random::Forced_draws draws{0};
		npc->get_timers().start_poison();
	}
	const size_t queued = queue().size();
	// The clock jumps without running the queue, so the first timer's entry is still waiting when
	// the second start has to replace it.
	clock.advance(30000);
	{
		Random::Forced_draws draws{119999};
		npc->set_flag(Actor::poisoned);
	}
	// An unchanged size shows that the old entry went when the new one came.
	EXPECT_EQ(queue().size(), queued);
	const Npc_poison_timer* second = timers().get_poison();
	// The new end counts from the second start: 10000 + 30000 + 60000 + 119999 = 219999, against
	// 70000 for the first.
	EXPECT_EQ(second->get_end_time(), start + 30000 + 60000 + 119999);
	// Long past the first one's end it still poisons.
	run_until(start + 30000 + 150000);
	EXPECT_TRUE(npc->get_flag(Actor::poisoned));
	EXPECT_TRUE(timers().poison_running());

	// A flag timer started again gets a fresh 60 to 120 s.
	npc->set_flag(Actor::charmed);
	clock.advance(50000);
	npc->set_flag(Actor::charmed);
	const uint64_t end = timers().get_flag_timer(Actor::charmed)->get_end_time();
	EXPECT_GE(end, clock.now() + 60000);
	EXPECT_LT(end, clock.now() + 120000);
	// The restart must not leave the earlier entry beside the new one.
	EXPECT_EQ(entries_of(queue(), timers().get_flag_timer(Actor::charmed)), 1);
}

TEST_F(Timers, FlagTimersClearTheirFlagWithItsSideEffects) {
	for (const int flag : {int{Actor::charmed}, int{Actor::cursed}, int{Actor::paralyzed}, int{Actor::boosted}}) {
		SCOPED_TRACE(flag);
		const uint64_t from = clock.now();
		npc->set_flag(flag);
		const uint64_t end = timers().get_flag_timer(flag)->get_end_time();
		EXPECT_GE(end, from + 60000);
		EXPECT_LT(end, from + 120000);
		// A duration stays below 120000 and a tick comes at most 10000 later, so a limit of 130001
		// covers the slowest ending.
		const uint64_t ended = run_until_true(from + 130001, [&] { return !npc->get_flag(flag); });
		EXPECT_GE(ended, end);
		// The flag goes at the first tick at or after the end time, which may lag it by one gap
		// between ticks.
		EXPECT_LE(ended, end + 10000);
		EXPECT_FALSE(timers().flag_timer_running(flag));
	}
	// Cleared by other means: gone from the queue at its next tick, having
	// cleared the flag once more (a charm's end copies the alignment).
	npc->set_flag(Actor::charmed);
	run_until(clock.now() + 1000);
	// Drops the bit while the timer is still queued, so its next tick finds the flag already gone.
	npc->put_flag_bit(Actor::charmed, false);
	npc->set_alignment(Actor::hostile);
	// The two alignments are made to differ so that the copy shows: saved goes from friendly to
	// hostile only if the charm's ending runs.
	npc->set_saved_alignment(Actor::friendly);
	const uint64_t from = clock.now();
	const uint64_t ended = run_until_true(from + 20000, [this] { return !timers().flag_timer_running(Actor::charmed); });
	EXPECT_NE(ended, 0u);
	EXPECT_LE(ended, from + 10000);
	EXPECT_EQ(npc->get_saved_alignment(), Actor::hostile);
}

TEST_F(Timers, SleepEndsAwakeAndStandingUnlessInBed) {
	{
		Random::Forced_draws draws{0}; // 5 s
		npc->set_flag(Actor::asleep);
	}
	ASSERT_TRUE(timers().sleep_running());
	run_until(start + 4900);
	EXPECT_TRUE(npc->get_flag(Actor::asleep));
	const uint64_t woken = run_until_true(start + 20000, [this] { return !npc->get_flag(Actor::asleep); });
	EXPECT_GE(woken, start + 5000);
	// The allowance is twelve and a half standard delays in whole numbers; a delay of 100 would
	// give 2500 / 2 = 1250 ms.
	EXPECT_LE(woken, start + 5000 + rules.window().get_std_delay() * 25 / 2);
	// The low four bits of the frame number hold the pose, and 0 is standing.
	EXPECT_EQ(npc->get_framenum() & 0xf, 0);
	EXPECT_FALSE(timers().sleep_running());

	// In its sleep schedule the timer ends and the sleeper sleeps on.
	auto in_bed = rules.npc(320, 320);
	in_bed->set_schedule_type(Actor::sleep_schedule);
	in_bed->set_property_value(Actor::health, 10);
	in_bed->set_flag(Actor::asleep);
	ASSERT_TRUE(in_bed->find_timers()->sleep_running());
	// Sleep lasts at most 10000 ms with a gap of up to 1250 between ticks, so 12000 is past the
	// latest ending.
	run_until(clock.now() + 12000);
	EXPECT_TRUE(in_bed->get_flag(Actor::asleep));
	EXPECT_FALSE(in_bed->find_timers()->sleep_running());
}

TEST_F(Timers, AFarAwaySleeperIsHealedAtOnceAPartyMemberOnlyMends) {
	npc->set_property_value(Actor::health, 0);
	npc->set_property_value(Actor::strength, 15);
	npc->set_property_value(Actor::magic, 7);
	npc->set_property_value(Actor::mana, 0);
	// A precondition of the healing below: if the map were already read, the test would stop here
	// rather than fail on the health values.
	ASSERT_FALSE(rules.window().get_map()->is_superchunk_read(0));
	npc->set_flag(Actor::asleep);
	// One step is enough: health rises from 0 to the strength of 15 and mana from 0 to the magic
	// of 7, long before the shortest sleep is over.
	run_until(clock.now() + 100);
	EXPECT_EQ(npc->property_value(Actor::health), 15);
	EXPECT_EQ(npc->property_value(Actor::mana), 7);

	auto member = rules.npc(310, 310);
	member->put_flag_bit(Actor::in_party, true);
	member->set_property_value(Actor::health, 0);
	member->set_property_value(Actor::strength, 15);
	{
		// One in six: not this time.
		Random::Forced_draws draws{0, 1};
		member->set_flag(Actor::asleep);
		run_until(clock.now() + 100);
	}
	EXPECT_EQ(member->property_value(Actor::health), 0);
	// Still out cold: it sleeps on past its time.
	run_until(clock.now() + 1000);
	EXPECT_TRUE(member->find_timers()->sleep_running() || member->property_value(Actor::health) > 0);
}

TEST_F(Timers, WornRingsKeepInvisibilityAndProtectionOn) {
	// One wearer per case. Where kept is true the timer ends at its first tick and leaves the flag
	// on; otherwise it runs its time and clears the flag.
	struct Case {
		const char* name;
		int flag;
		int shape;
		int spot;
		int frame;
		bool kept;
	};
	// Invisibility holds with its ring in spot 4 or 7, while protection needs its own ring in spot
	// 7 and in frame 0. The other rows each break one of those conditions.
	const std::vector<Case> cases{
	    {"invisibility ring in spot 4", Actor::invisible, invisibility_ring, 4, 0, true},
	    {"invisibility ring in spot 7", Actor::invisible, invisibility_ring, 7, 0, true},
	    {"protection ring in spot 7", Actor::protection, protection_ring, 7, 0, true},
	    {"protection ring in frame 1", Actor::protection, protection_ring, 7, 1, false},
	    {"protection ring in spot 6", Actor::protection, protection_ring, 6, 0, false},
	    {"the other ring", Actor::protection, invisibility_ring, 4, 0, false},
	    {"no ring", Actor::invisible, -1, 4, 0, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto wearer = rules.npc(330, 330);
		Game_object_shared ring;
		if (c.shape >= 0) {
			ring = rules.item(c.shape, c.frame);
			ASSERT_TRUE(wearer->add_readied(ring.get(), c.spot, true, true));
		}
		const uint64_t from = clock.now();
		wearer->set_flag(c.flag);
		const Npc_timer_set& set = *wearer->find_timers();
		// Picks the timer that belongs to the case's flag, so one body serves both kinds.
		const auto running = [&] {
			return c.flag == Actor::invisible ? set.invisibility_running() : set.protection_running();
		};
		ASSERT_TRUE(running());
		run_until(from + 100);
		// The first tick has come by now: a worn ring has ended the timer, and without one it is
		// still running.
		EXPECT_EQ(running(), !c.kept);
		if (c.kept) {
			EXPECT_TRUE(wearer->get_flag(c.flag));
			continue;
		}
		const uint64_t off = run_until_true(from + 90000, [&] { return !wearer->get_flag(c.flag); });
		EXPECT_GE(off, from + 60000);
		// The duration is at most 80000 and the last tick may be 2000 late; the wait above runs
		// longer, so a late ending fails on this bound.
		EXPECT_LE(off, from + 80000 + 2000);
		EXPECT_FALSE(running());
		wearer->remove_self();
	}
}

TEST_F(Timers, HungerHurtsAtMostOncePerGameMinute) {
	// Hunger needs a party member with little food; both are set before the timer starts because
	// losing either one ends it.
	npc->put_flag_bit(Actor::in_party, true);
	npc->set_property_value(Actor::food_level, 0);
	npc->set_property_value(Actor::health, 5);
	npc->get_timers().start_hunger();
	const Npc_hunger_timer* hunger = timers().get_hunger();
	ASSERT_NE(hunger, nullptr);
	EXPECT_EQ(queue().get_remaining(hunger, start), 5000);
	{
		// Within the same game minute nothing happens, however often it runs.
		Random::Forced_draws draws{0, 0, 0, 0, 0, 0};
		run_until(start + 30000);
		EXPECT_EQ(npc->property_value(Actor::health), 5);
		// All six draws left means that no roll was made, which is stricter than unchanged health.
		EXPECT_EQ(draws.left(), 6u);
	}
	// A new minute: one remark roll and one damage roll, then quiet again.
	Game_clock& game_clock = *rules.window().get_clock();
	// Stepping the test's clock did not bring a new game minute, so the minute is moved on by
	// hand.
	game_clock.set_time(game_clock.get_day(), game_clock.get_hour(), game_clock.get_minute() + 1, 0);
	{
		Random::Forced_draws draws{0, 0, 0, 0};
		// At 5 s between ticks the timer runs several times here, yet health drops once, from 5 to
		// 4.
		run_until(clock.now() + 20000);
		EXPECT_EQ(npc->property_value(Actor::health), 4);
	}
	{
		Random::Forced_draws draws{0, 0, 0, 0};
		run_until(clock.now() + 20000);
		EXPECT_EQ(npc->property_value(Actor::health), 4);
		EXPECT_EQ(draws.left(), 4u);
	}
	// Fed above 9, or out of the party: the timer ends.
	npc->set_property_value(Actor::food_level, 10);
	run_until(clock.now() + 5000);
	EXPECT_FALSE(timers().hunger_running());
	EXPECT_EQ(entries_of(queue(), hunger), 0);
	// Food of 3 would keep the timer going, so the ending below can come only from leaving the
	// party.
	npc->set_property_value(Actor::food_level, 3);
	npc->get_timers().start_hunger();
	npc->put_flag_bit(Actor::in_party, false);
	run_until(clock.now() + 5000);
	EXPECT_FALSE(timers().hunger_running());
}

TEST_F(Timers, BleedingSplattersUntilDormantOrHealed) {
	npc->set_type_flag(Actor::tf_bleeding);
	ASSERT_TRUE(timers().bleeding_running());
	Game_object_vector stains;
	// The search starts from the bleeder's own tile, before the clock has moved.
	Game_object::search_nearby_at(stains, npc->get_tile_pos(), test_support::gear::stain, 2, 128);
	EXPECT_EQ(stains.size(), 1u); // at once
	run_until(start + 6000);
	EXPECT_TRUE(npc->get_type_flag(Actor::tf_bleeding));
	EXPECT_TRUE(timers().bleeding_running());
	npc->set_dormant(true);
	// Bleeding ticks are at most 1000 ms apart, so the next one has seen the dormant actor by
	// then.
	run_until(clock.now() + 1000);
	EXPECT_FALSE(npc->get_type_flag(Actor::tf_bleeding));
	EXPECT_FALSE(timers().bleeding_running());

	// Its time up, it stops as well.
	npc->set_dormant(false);
	npc->set_type_flag(Actor::tf_bleeding);
	const uint64_t from = clock.now();
	const uint64_t end = timers().get_bleeding()->get_end_time();
	EXPECT_GE(end, from + 60000);
	EXPECT_LT(end, from + 180000);
	const uint64_t stopped = run_until_true(from + 190000, [this] { return !npc->get_type_flag(Actor::tf_bleeding); });
	EXPECT_GE(stopped, end);
	EXPECT_LE(stopped, end + 1000);
}

TEST_F(Timers, AnActorThatGoesLeavesNoTimerQueued) {
	auto doomed = rules.npc(340, 340);
	doomed->set_property_value(Actor::health, 20);
	doomed->put_flag_bit(Actor::in_party, true);
	doomed->set_property_value(Actor::food_level, 0);
	// Taken once the actor exists, so that later growth comes from its timers and whatever else
	// the flags queue.
	const size_t before = queue().size();
	for (const int flag : {int{Actor::invisible}, int{Actor::asleep}, int{Actor::charmed}, int{Actor::cursed},
	                       int{Actor::paralyzed}, int{Actor::poisoned}, int{Actor::protection}, int{Actor::boosted}}) {
		doomed->set_flag(flag);
	}
	doomed->set_type_flag(Actor::tf_bleeding);
	doomed->get_timers().start_hunger();
	const Npc_timer_set& set = *doomed->find_timers();
	// Eight flags, the bleeding and the hunger make ten timers.
	EXPECT_EQ(set.count(), 10);
	// Collecting the pointers in a set shows that the getters give ten different timers; two
	// getters sharing one would leave nine.
	std::set<const Time_sensitive*> held{set.get_hunger(), set.get_poison(), set.get_sleep(),
	                                     set.get_invisibility(), set.get_protection(), set.get_bleeding()};
	for (const int flag : {2, 3, 7, 12}) {
		held.insert(set.get_flag_timer(flag));
	}
	EXPECT_EQ(held.size(), 10u);
	// Some of them have run and requeued themselves.
	run_until(clock.now() + 1000);
	// Scripts have queue entries of their own, which would blur the counts taken next.
	Usecode_script::clear_all();
	const size_t with_timers = queue().size();
	EXPECT_GE(with_timers, before + 10);
	EXPECT_EQ(queued_timers(), 10);
	// The actor may be queued itself, and those entries go along with it, so they are counted
	// apart from the timers.
	const auto own = static_cast<size_t>(entries_of(queue(), doomed.get()));
	const std::weak_ptr<Npc_actor> gone = doomed;
	doomed->remove_self();
	// Drops the test's own reference, after which the weak pointer must be expired. The set
	// reference above belongs to the actor and must not be used from here on.
	doomed.reset();
	ASSERT_TRUE(gone.expired());
	EXPECT_EQ(queue().size(), with_timers - 10 - own);
	EXPECT_EQ(queued_timers(), 0);
	// The queue runs on without them.
	run_until(clock.now() + 200000);
}

TEST_F(Timers, EveryConditionWearsOffInItsWindowAndNoTimerIsLeft) {
	auto foe = rules.npc(302, 300);
	npc->set_alignment(Actor::hostile);
	npc->set_saved_alignment(Actor::hostile);
	for (const int flag : {int{Actor::poisoned}, int{Actor::charmed}, int{Actor::cursed}, int{Actor::asleep}}) {
		npc->set_flag(flag);
	}
	npc->set_type_flag(Actor::tf_bleeding);
	// Charmed, it turns friendly; the charm's end keeps what it is then.
	npc->set_alignment(Actor::friendly);
	const Npc_timer_set& set = timers();
	ASSERT_EQ(set.count(), 5);
	EXPECT_EQ(queued_timers(), 5);
	// The bounds count from start. A zero in at means not cleared yet, and a condition that stays
	// on keeps it and so fails the lower bound.
	struct Window {
		const char* name;
		std::function<bool()> cleared;
		uint64_t first;
		uint64_t last;  // the longest duration and the longest gap between ticks
		uint64_t at = 0;
	};
	std::vector<Window> windows{
	    {"poison", [this] { return !npc->get_flag(Actor::poisoned); }, 60000, 180000 + 20000},
	    {"charm", [this] { return !npc->get_flag(Actor::charmed); }, 60000, 120000 + 10000},
	    {"curse", [this] { return !npc->get_flag(Actor::cursed); }, 60000, 120000 + 10000},
	    {"sleep", [this] { return !npc->get_flag(Actor::asleep); }, 5000, 10000 + 1250},
	    {"bleeding", [this] { return !npc->get_type_flag(Actor::tf_bleeding); }, 60000, 180000 + 1000},
	};
	// The latest window closes at 200000, for poison, so 210000 covers them all.
	while (clock.now() < start + 210000) {
		clock.advance(100);
		queue().activate(clock.now());
		// Steps of 100 from 10000 land on this time exactly, so the foe takes its target once,
		// while the charm is still running.
		if (clock.now() == start + 1000) {
			foe->set_target(npc.get());
		}
		for (Window& w : windows) {
			// The test for zero keeps the first time at which the condition was seen gone.
			if (w.at == 0 && w.cleared()) {
				w.at = clock.now() - start;
			}
		}
	}
	for (const Window& w : windows) {
		SCOPED_TRACE(w.name);
		EXPECT_GE(w.at, w.first);
		EXPECT_LE(w.at, w.last);
	}
	// What the ends did: awake and standing, the charm's alignment kept and
	// its foes gone.
	EXPECT_NE(npc->get_framenum() & 0xf, 13);
	EXPECT_EQ(npc->get_saved_alignment(), Actor::friendly);
	EXPECT_EQ(foe->get_target(), nullptr);
	EXPECT_EQ(set.count(), 0);
	EXPECT_EQ(queued_timers(), 0);
}

TEST_F(Timers, ASetNeedsAnActorHeldByASharedOwner) {
	// This actor is a plain local with no shared_ptr owning it, so asking it for a shared
	// reference throws std::bad_weak_ptr.
	Npc_actor loose(ws::person, 0);
	EXPECT_THROW(Npc_timer_set set(&loose), std::bad_weak_ptr);
}

} // namespace
