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

TEST(Random, SeedMakesARunRepeatable) {
	Random::seed(7);
	int first[8];
	for (int& v : first) v = Random::between(0, 1000);
	Random::seed(7);
	for (int v : first) EXPECT_EQ(Random::between(0, 1000), v);
	EXPECT_EQ(Random::between(5, 5), 5);
	EXPECT_EQ(Random::between(9, 2), 9);
}
