/*
 * Pins down the tile arithmetic of a world that wraps after 3072 tiles: distances, rectangles over
 * the seam, and the rules that turn a difference into 4, 8 or 16 directions. The tables sit right
 * on the thresholds, so a change by one in a comparison shows up. Direction functions take dy
 * before dx, and a positive dy means north.
 */
#include "objs/directions.h"
#include "objs/tile_pos.h"

#include <gtest/gtest.h>

TEST(TilePos, AxisDistancesGoTheShortWayRound) {
	struct Case {
		int a, b, distance;
	};
	// The longest distance is half the world, 1536. From 10 to 3060 is 3050 tiles straight on but
	// 3072 - 3050 = 22 round the seam.
	const Case cases[] = {
	    {3071, 0, 1}, {0, 3071, 1}, {0, 1536, 1536}, {1536, 0, 1536}, {0, 1535, 1535}, {10, 3060, 22}, {5, 5, 0},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(axis_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
	}
}

TEST(TilePos, DistanceIsTheLargestOfTheLiftAndTheAxes) {
	// On x the way is 3072 - 3070 + 2 = 4, on y it is 1, and the larger one counts.
	EXPECT_EQ(Tile_pos(3070, 5, 0).distance(Tile_pos(2, 6, 0)), 4);
	EXPECT_EQ(Tile_pos(10, 10, 0).distance(Tile_pos(11, 10, 7)), 7);
	EXPECT_EQ(Tile_pos(10, 10, 0).distance_2d(Tile_pos(11, 10, 7)), 1);
	EXPECT_EQ(Tile_pos(100, 3071, 2).distance(Tile_pos(100, 0, 2)), 1);
}

TEST(TilePos, RectanglesWrapAtTheWorldsEdge) {
	const Tile_rect seam{3070, 3070, 4, 4}; // 3070, 3071, 0, 1 on both axes
	struct Case {
		int x, y;
		bool inside;
	};
	const Case cases[] = {
	    {3070, 3070, true}, {3071, 0, true}, {0, 1, true}, {1, 1, true}, {2, 1, false}, {3069, 0, false}, {1, 2, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(seam.has_world_point(c.x, c.y), c.inside) << c.x << "," << c.y;
	}
	EXPECT_TRUE(seam.intersects(Tile_rect{1, 1, 1, 1}));
	// Asked from the other side as well, since the test must hold whichever rectangle wraps. The
	// extra parentheses keep the macro from splitting the braces at their commas.
	EXPECT_TRUE((Tile_rect{0, 0, 2, 2}.intersects(seam)));
	EXPECT_FALSE(seam.intersects(Tile_rect{2, 2, 5, 5}));
	// A rectangle without width holds no tile, not even its own corner.
	EXPECT_FALSE((Tile_rect{0, 0, 0, 5}.has_world_point(0, 0)));
}

TEST(Directions, PlainSlopeThresholds) {
	struct Case {
		int dy, dx, dir;
	};
	// With dx at 1024, dy is the slope in 1024ths. Up to 424 (about 22.5 degrees) counts as level,
	// up to 2472 (about 67.5 degrees) as diagonal, and beyond that as vertical. No difference at
	// all gives south.
	const Case cases[] = {
	    {0, 0, south},     {5, 0, north},      {-5, 0, south},     {424, 1024, east},    {425, 1024, northeast},
	    {2472, 1024, northeast}, {2473, 1024, north}, {-424, 1024, east}, {-425, 1024, southeast}, {-2473, 1024, south},
	    {424, -1024, west}, {425, -1024, northwest}, {-425, -1024, southwest}, {-2473, -1024, south},
	    {2473, -1024, north},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(direction_of_delta_plain(c.dy, c.dx), c.dir) << c.dy << "," << c.dx;
	}
}

TEST(Directions, FoldedDeltasUseTheTrueWrappedDifference) {
	// dx 3000 is 72 tiles west.
	EXPECT_EQ(fold_world_delta(3000), -72);
	// -3000 + 3072 = 72, while 1535 lies under half the world and stays as it is.
	EXPECT_EQ(fold_world_delta(-3000), 72);
	EXPECT_EQ(fold_world_delta(1535), 1535);
	EXPECT_EQ(direction_of_delta(0, 3000), west);
	EXPECT_EQ(direction_of_delta(0, -3000), east);
	// 10 north and 3000 east is 10 north and 72 west: west, not north-east.
	EXPECT_EQ(direction_of_delta(10, 3000), west);
	EXPECT_EQ(direction_of_delta(-3000, 0), north);
	EXPECT_EQ(direction4_of_delta(3000, 0), south);
	EXPECT_EQ(direction16_of_delta(0, 3000), 12);
}

TEST(Directions, FourWayRule) {
	struct Case {
		int dy, dx, dir;
	};
	// The y axis wins only when its difference is strictly larger. Ties go to x, where 0 counts as
	// east.
	const Case cases[] = {
	    {5, 4, north}, {-5, 4, south}, {4, 4, east}, {-4, -4, west}, {0, 0, east}, {0, -1, west}, {3, -2, north},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(direction4_of_delta(c.dy, c.dx), c.dir) << c.dy << "," << c.dx;
	}
}

TEST(Directions, SixteenWayThresholds) {
	struct Case {
		int dy, dx, dir;
	};
	// With dx 256, u = |dy x 1024 / dx| is 4 dy: the thresholds fall at dy
	// 1287 (u 5148), 384 (1536), 383 (1532), 171 (684), 170 (680), 51 (204).
	const Case cases[] = {
	    {5, 0, 0},        {0, 0, 8},        {-3, 0, 8},       {1287, 256, 0},   {1286, 256, 1},  {384, 256, 1},
	    {383, 256, 2},    {171, 256, 2},    {170, 256, 3},    {51, 256, 3},     {50, 256, 4},    {0, 256, 4},
	    {50, -256, 12},   {1287, -256, 0},  {1286, -256, 15}, {-1287, 256, 8},  {-50, 256, 4},   {-383, 256, 6},
	    {-383, -256, 10}, {-1286, -256, 9},
	};
	// The steps run clockwise from north at 0, and the other quarters mirror the first: step 1
	// becomes 15 in the north-west, 9 in the south-west, and step 2 becomes 6 in the south-east.
	for (const Case& c : cases) {
		EXPECT_EQ(direction16_of_delta(c.dy, c.dx), c.dir) << c.dy << "," << c.dx;
	}
}

TEST(Directions, AvoidingTheReverseTurnsAside) {
	// Eight-way directions that differ by 4 are opposites. Just in that case the second argument
	// is replaced by a turn to the side; otherwise it comes back unchanged, as with 2 and 3.
	EXPECT_EQ(avoid_reverse_direction(0, 4), east);
	EXPECT_EQ(avoid_reverse_direction(2, 6), south);
	EXPECT_EQ(avoid_reverse_direction(6, 2), south);
	EXPECT_EQ(avoid_reverse_direction(1, 5), east);
	EXPECT_EQ(avoid_reverse_direction(2, 3), 3);
	EXPECT_EQ(avoid_reverse_direction(7, 7), 7);
}
