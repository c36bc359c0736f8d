#include "files/random.h"
#include "files/ticks.h"

#include <gtest/gtest.h>

TEST(Ticks, ManualClockReplacesAndRestoresTheSource) {
	{
		Ticks::Manual_clock clock(1000);
		EXPECT_EQ(Ticks::now_ms(), 1000u);
		clock.advance(250);
		EXPECT_EQ(Ticks::now_ms(), 1250u);
	}
	// Back on SDL's ticks, which start near zero for a process that never slept long.
	EXPECT_LT(Ticks::now_ms(), 1000u * 3600);
}

TEST(Ticks, SleepingUnderAManualClockMovesItOnAtOnce) {
	Ticks::Manual_clock clock(500);
	Ticks::sleep_ms(600);
	EXPECT_EQ(Ticks::now_ms(), 1100u);
	Ticks::sleep_ms(0);
	EXPECT_EQ(clock.now(), 1100u);
	// Another source installed over it takes the sleep back to real time.
	Ticks::set_source([] { return uint64_t{42}; });
	Ticks::sleep_ms(1);
	EXPECT_EQ(Ticks::now_ms(), 42u);
	EXPECT_EQ(clock.now(), 1100u);
}

TEST(Random, SeedMakesARunRepeatable) {
	Random::seed(7);
	int first[8];
	for (int& v : first) v = Random::between(0, 1000);
	Random::seed(7);
	for (int v : first) EXPECT_EQ(Random::between(0, 1000), v);
	EXPECT_EQ(Random::between(5, 5), 5);
	EXPECT_EQ(Random::between(9, 2), 9);
}

TEST(Random, BelowStaysInItsRangeAndForcedDrawsComeFirst) {
	for (int i = 0; i < 50; i++) {
		const int r = Random::below(4);
		EXPECT_TRUE(r >= 0 && r < 4) << r;
	}
	EXPECT_EQ(Random::below(0), 0);
	EXPECT_EQ(Random::below(-3), 0);
	{
		Random::Forced_draws draws{3, 17};
		// A range of one value draws nothing and leaves the forced values.
		EXPECT_EQ(Random::below(1), 0);
		EXPECT_EQ(Random::between(6, 6), 6);
		EXPECT_EQ(Random::below(4), 3);
		EXPECT_EQ(Random::between(0, 20), 17);
		EXPECT_EQ(draws.left(), 0u);
		Random::seed(11);
		const int drawn = Random::below(1000);
		Random::seed(11);
		EXPECT_EQ(Random::below(1000), drawn);
	}
	// Once the hook is gone the engine draws again.
	Random::seed(5);
	const int first = Random::between(0, 1000);
	Random::seed(5);
	EXPECT_EQ(Random::between(0, 1000), first);
}
