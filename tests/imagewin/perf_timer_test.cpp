/*
 * Checks the frame timers with a clock that the test moves by hand, so that totals are exact. A
 * timer is linked into an idle or a running list; starting or stopping moves it to the front of
 * the other one, and a Perf_zone does both through its scope. Lists, clock and mode are static, so
 * timers made by one test are still there in the next, and the fixture resets the state around
 * each test.
 */
#include "imagewin/perf_timer.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {
// Fixes the clock and the overlay mode for one test.
class PerfTimer : public ::testing::Test {
protected:
	void SetUp() override {
		Perf_timer::set_clock([this] { return now; });
		Perf_timer::set_overlay_mode(2);
		// Comes after the clock and mode are set, and clears the totals and used marks of timers
		// left by earlier tests.
		Perf_timer::new_cycle(nullptr);
	}
	void TearDown() override {
		Perf_timer::set_overlay_mode(0);
		// The clock function captures this fixture, which is about to be destroyed, so it must not
		// stay installed.
		Perf_timer::set_clock(nullptr);
	}
	void advance_ms(int64_t ms) { now += ms * 1000000; }

	int64_t now = 1000000000;
};

TEST_F(PerfTimer, InnerStepsAreNotCountedInOuterOnes) {
	Perf_timer* outer = Perf_timer::find_or_create("outer", "", false);
	Perf_timer* inner = Perf_timer::find_or_create("inner", " part", false);
	EXPECT_EQ(inner->name, "inner part");
	{
		Perf_zone a("outer");
		advance_ms(4);
		{
			Perf_zone b("inner", " part");
			advance_ms(3);
		}
		advance_ms(3);
	}
	EXPECT_EQ(inner->total / 1000, 3000);
	// Totals are in nanoseconds. The outer zone spans 10 ms, and the inner 3 ms are left out: 4 +
	// 3 = 7.
	EXPECT_EQ(outer->total / 1000, 7000);
	EXPECT_EQ(Perf_timer::running_list(), nullptr);
}

TEST_F(PerfTimer, ListsKeepTheMostRecentFirst) {
	Perf_timer* a = Perf_timer::find_or_create("lists a", "", false);
	Perf_timer* b = Perf_timer::find_or_create("lists b", "", false);
	EXPECT_EQ(Perf_timer::idle_list(), b);
	Perf_timer::start_timer(a);
	Perf_timer::start_timer(b);
	EXPECT_EQ(Perf_timer::running_list(), b);
	EXPECT_EQ(b->next, a);
	// A running timer is not found: asking again makes a second one.
	Perf_timer* again = Perf_timer::find_or_create("lists a", "", false);
	EXPECT_NE(again, a);
	Perf_timer::stop(a);
	EXPECT_EQ(Perf_timer::running_list(), b);
	EXPECT_EQ(Perf_timer::idle_list(), a);
	Perf_timer::stop(b);
	EXPECT_EQ(Perf_timer::idle_list(), b);
	EXPECT_EQ(b->next, a);
	EXPECT_EQ(a->prev, b);
}

TEST_F(PerfTimer, SkipUsedGivesEachUseItsOwnTimer) {
	for (int i = 0; i < 2; ++i) {
		// With the skip-used flag the second pass cannot take the first pass's timer again, so
		// there are two totals of 1 ms and not one of 2 ms.
		Perf_zone zone("Composite_Layer:", "menu", true);
		advance_ms(1);
	}
	int count = 0;
	for (Perf_timer* t = Perf_timer::idle_list(); t; t = t->next) {
		if (t->name == "Composite_Layer:menu" && t->used) {
			++count;
			EXPECT_EQ(t->total, 1000000);
		}
	}
	EXPECT_EQ(count, 2);
}

TEST_F(PerfTimer, AZoneLeftByAnExceptionStillStops) {
	Perf_timer* t = Perf_timer::find_or_create("throwing", "", false);
	try {
		Perf_zone zone("throwing");
		advance_ms(2);
		throw std::runtime_error("step failed");
	} catch (const std::runtime_error&) {
	}
	EXPECT_EQ(t->total, 2000000);
	EXPECT_EQ(Perf_timer::running_list(), nullptr);
}

TEST_F(PerfTimer, SwitchedOffEveryRequestGetsTheIdleDummy) {
	Perf_timer::set_overlay_mode(0);
	Perf_timer* d1 = Perf_timer::find_or_create("x", "", false);
	Perf_timer* d2 = Perf_timer::find_or_create("y", "", false);
	EXPECT_EQ(d1, d2);
	EXPECT_TRUE(d1->name.empty());
	Perf_timer::start_timer(d1);
	EXPECT_EQ(Perf_timer::running_list(), nullptr);
	// A zone opened while off and closed after switching on must leave the
	// lists alone.
	{
		Perf_zone zone("z");
		Perf_timer::set_overlay_mode(2);
	}
	EXPECT_EQ(Perf_timer::running_list(), nullptr);
	for (Perf_timer* t = Perf_timer::idle_list(); t; t = t->next) {
		EXPECT_NE(t, d1);
	}
}

TEST_F(PerfTimer, SwitchingOffStopsRunningTimers) {
	Perf_timer* t = Perf_timer::find_or_create("abandoned", "", false);
	Perf_timer::start_timer(t);
	Perf_timer::set_overlay_mode(0);
	EXPECT_EQ(Perf_timer::running_list(), nullptr);
	Perf_timer::set_overlay_mode(2);
	// Only idle timers are found, so getting the same one back shows that switching off returned
	// it to the idle list.
	EXPECT_EQ(Perf_timer::find_or_create("abandoned", "", false), t);
}

TEST_F(PerfTimer, NewCycleClearsTotalsAndStartsTheFrameTimer) {
	Perf_timer* frame = Perf_timer::find_or_create("Frame", "", false);
	{
		Perf_zone zone("cycle step");
		advance_ms(5);
	}
	// The frame timer is started after the reset, so it alone is marked as used and the 5 ms above
	// are gone.
	Perf_timer::new_cycle(frame);
	for (Perf_timer* t = Perf_timer::idle_list(); t; t = t->next) {
		if (t != frame) {
			EXPECT_FALSE(t->used) << t->name;
			EXPECT_EQ(t->total, 0) << t->name;
		}
	}
	EXPECT_TRUE(frame->used);
	advance_ms(16);
	Perf_timer::stop(frame);
	EXPECT_EQ(frame->total, 16000000);
	EXPECT_EQ(Perf_timer::idle_list(), frame);
	EXPECT_EQ(Perf_timer::running_list(), nullptr);
}

TEST(PerfTimerMode, CyclesThroughThreeModes) {
	Perf_timer::set_overlay_mode(0);
	Perf_timer::cycle_overlay_mode();
	EXPECT_EQ(Perf_timer::overlay_mode(), 1);
	Perf_timer::cycle_overlay_mode();
	EXPECT_EQ(Perf_timer::overlay_mode(), 2);
	Perf_timer::cycle_overlay_mode();
	EXPECT_EQ(Perf_timer::overlay_mode(), 0);
}
} // namespace
