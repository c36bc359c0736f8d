#include "actors/actor.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/paint_box.h"
#include "game/gamewin.h"
#include "world/world_map.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
struct Placed {
	int shape, x, y, z;
};

struct Compare_case {
	const char* what;
	Placed a, b;
	int a_then_b; // Paint_box compare of a's box with b
	int b_then_a;
};

// Both boxes get the same screen rectangle, so that the comparison of the
// boxes alone decides.
int compare_on_one_area(const Game_object& a, const Game_object& b, Game_window::Rect area = {0, 0, 10, 10}) {
	return Paint_box::compare(Paint_box(a, area), Paint_box(b, area));
}
} // namespace

TEST(PaintBox, RangesOfAFlatObjectLieBelowItsLift) {
	World world;
	auto rug = world.place(ws::rug, 10, 10, 0);
	const Paint_box box(*rug);
	EXPECT_EQ(box.z_bottom, -1);
	EXPECT_EQ(box.z_top, -1);
	EXPECT_EQ(box.x_left, 9);
	EXPECT_EQ(box.y_far, 9);
	auto pillar = world.place(ws::pillar, 20, 20, 2);
	const Paint_box p(*pillar);
	EXPECT_EQ(p.z_bottom, 2);
	EXPECT_EQ(p.z_top, 4);
	EXPECT_EQ(p.area.w, 8 + 12);
}

TEST(PaintBox, ComparisonRules) {
	World world;
	const Compare_case cases[] = {
	    {"south of the other", {ws::block, 10, 10, 0}, {ws::block, 10, 11, 0}, -1, 1},
	    {"flat under a non-flat", {ws::rug, 10, 10, 1}, {ws::block, 10, 10, 0}, -1, 1},
	    {"3 high on 1 high", {ws::pillar, 20, 20, 0}, {ws::block, 20, 20, 0}, 1, 1},
	    {"2 high on 1 high", {ws::tall, 20, 20, 0}, {ws::block, 20, 20, 0}, -1, 1},
	    {"a storey lower though in front", {ws::block, 11, 11, 4}, {ws::block, 10, 10, 5}, -1, 0},
	    {"the same storey", {ws::block, 11, 11, 3}, {ws::block, 10, 10, 4}, 0, 0},
	    {"beside an occluding slab above", {ws::block, 12, 10, 0}, {ws::slab, 10, 10, 5}, -1, 1},
	    {"beside a pillar above", {ws::block, 12, 10, 0}, {ws::pillar, 10, 10, 5}, 0, 0},
	    {"only the lifts meet, crosswise", {ws::block, 12, 8, 0}, {ws::block, 10, 10, 0}, 0, 0},
	    {"east and south on one lift", {ws::block, 12, 12, 0}, {ws::block, 10, 10, 0}, 1, -1},
	};
	for (const Compare_case& c : cases) {
		auto a = world.place(c.a.shape, c.a.x, c.a.y, c.a.z);
		auto b = world.place(c.b.shape, c.b.x, c.b.y, c.b.z);
		EXPECT_EQ(compare_on_one_area(*a, *b), c.a_then_b) << c.what;
		EXPECT_EQ(compare_on_one_area(*b, *a), c.b_then_a) << c.what;
		a->remove_self();
		b->remove_self();
	}
}

TEST(PaintBox, TheSameSpaceIsOrderedByPictureSize) {
	World world;
	auto a = world.place(ws::block, 30, 30, 0);
	auto b = world.place(ws::block, 30, 30, 0);
	EXPECT_EQ(Paint_box::compare(Paint_box(*a, {0, 0, 5, 5}), Paint_box(*b, {0, 0, 10, 10})), -1);
	EXPECT_EQ(Paint_box::compare(Paint_box(*a, {0, 0, 10, 10}), Paint_box(*b, {0, 0, 5, 5})), 1);
	EXPECT_EQ(Paint_box::compare(Paint_box(*a, {0, 0, 5, 10}), Paint_box(*b, {0, 0, 10, 5})), 0);
}

TEST(PaintBox, ObjectsWhosePicturesDoNotMeetHaveNoOrder) {
	World world;
	auto a = world.place(ws::block, 10, 10, 0);
	auto far = world.place(ws::block, 20, 20, 0);
	EXPECT_EQ(Paint_box(*a).compare(*far), 0);
	EXPECT_EQ(Paint_box::compare(Paint_box(*a, {0, 0, 5, 5}), Paint_box(*far, {5, 0, 5, 5})), 0);
	EXPECT_EQ(Game_object::compare_paint_order(*a, *far), -1);
	auto near = world.place(ws::block, 10, 11, 0);
	EXPECT_EQ(Game_object::compare_paint_order(*a, *near), 1);  // a before near
	EXPECT_EQ(Game_object::compare_paint_order(*near, *a), 0);  // near after a
}

TEST(PaintOrder, PlacingLinksBothSetsAndRemovingClearsThem) {
	World world;
	auto a = world.place(ws::block, 10, 10, 0);
	auto b = world.place(ws::block, 10, 11, 0);
	EXPECT_EQ(b->get_dependencies().count(a.get()), 1u);
	EXPECT_EQ(a->get_dependors().count(b.get()), 1u);
	auto c = world.place(ws::block, 9, 10, 0); // west of a, painted before it
	EXPECT_EQ(a->get_dependencies().count(c.get()), 1u);
	EXPECT_EQ(c->get_dependors().count(a.get()), 1u);
	a->remove_self();
	EXPECT_TRUE(a->get_dependencies().empty());
	EXPECT_TRUE(a->get_dependors().empty());
	EXPECT_EQ(b->get_dependencies().count(a.get()), 0u);
	EXPECT_EQ(c->get_dependors().count(a.get()), 0u);
}

TEST(PaintOrder, FlatGroundIsNeverOrdered) {
	World world;
	auto rug = world.place(ws::rug, 10, 10, 0);
	auto block = world.place(ws::block, 10, 10, 0);
	EXPECT_TRUE(rug->get_dependors().empty());
	EXPECT_TRUE(block->get_dependencies().empty());
}

TEST(PaintOrder, OrderReachesIntoTheChunksAFootprintCovers) {
	World world;
	// A wall in chunk (1, 1) whose footprint reaches into (0, 0), (1, 0) and
	// (0, 1): a block in each of those is ordered against it.
	auto nw = world.place(ws::block, 15, 15, 0);
	auto n = world.place(ws::block, 16, 15, 0);
	auto w = world.place(ws::block, 15, 16, 0);
	auto wall = world.place(ws::wall, 17, 17, 0);
	for (const auto& obj : {nw, n, w}) {
		EXPECT_EQ(wall->get_dependencies().count(obj.get()), 1u) << obj->get_tile_pos().x << "," << obj->get_tile_pos().y;
	}
	// And later objects of those chunks are ordered against the wall through
	// the neighbour counters.
	auto later = world.place(ws::block, 14, 14, 0);
	EXPECT_EQ(wall->get_dependencies().count(later.get()), 1u);
	EXPECT_EQ(later->get_dependors().count(wall.get()), 1u);
}

TEST(PaintOrder, ABedIsPaintedOverItsSleeper) {
	struct Case {
		int game, bed_frame;
		bool over;
	};
	const Case cases[] = {
	    {BLACK_GATE, 4, true},    {BLACK_GATE, 16, true},    {BLACK_GATE, 5, false}, {BLACK_GATE, 18, false},
	    {BLACK_GATE, 2, false},   {SERPENT_ISLE, 8, true},   {SERPENT_ISLE, 20, true}, {SERPENT_ISLE, 4, false},
	    {SERPENT_ISLE, 7, false},
	};
	for (const Case& c : cases) {
		World world(test_support::standard_world_shapes(), c.game);
		auto bed = world.place(ws::bed, 20, 20, 0, c.bed_frame);
		// South of the bed: without the rule the sleeper is painted after it.
		auto sleeper = world.place<Actor>(ws::person, 20, 21, 0, 13);
		EXPECT_EQ(bed->get_dependencies().count(sleeper.get()), c.over ? 1u : 0u) << c.game << " " << c.bed_frame;
		EXPECT_EQ(sleeper->get_dependencies().count(bed.get()), c.over ? 0u : 1u) << c.game << " " << c.bed_frame;
	}
}

TEST(PaintOrder, ABedOnAnotherLiftOrAStandingActorTakesNoRule) {
	World world;
	auto bed = world.place(ws::bed, 20, 20, 1, 4);
	auto sleeper = world.place<Actor>(ws::person, 20, 21, 0, 13);
	EXPECT_EQ(bed->get_dependencies().count(sleeper.get()), 0u);
	auto bed2 = world.place(ws::bed, 40, 20, 0, 4);
	auto standing = world.place<Actor>(ws::person, 40, 21, 0, 0);
	EXPECT_EQ(standing->get_dependencies().count(bed2.get()), 1u);
}

TEST(PaintOrder, ALyingActorGoesUnderAStandingOne) {
	World world;
	auto standing = world.place<Actor>(ws::person, 30, 30, 0, 0);
	auto lying = world.place<Actor>(ws::person, 30, 31, 0, 13); // south: would be painted after
	EXPECT_EQ(standing->get_dependencies().count(lying.get()), 1u);
	EXPECT_EQ(lying->get_dependencies().count(standing.get()), 0u);
	auto lying2 = world.place<Actor>(ws::person, 50, 30, 0, 13);
	auto standing2 = world.place<Actor>(ws::person, 50, 29, 0, 0); // north: would be painted before
	EXPECT_EQ(standing2->get_dependencies().count(lying2.get()), 1u);
	// Two standing actors keep the plain order.
	auto a = world.place<Actor>(ws::person, 70, 30, 0, 0);
	auto b = world.place<Actor>(ws::person, 70, 29, 0, 0);
	EXPECT_EQ(a->get_dependencies().count(b.get()), 1u);
}

TEST(PaintOrder, SerpentIsleBreaksTiesOfShape209) {
	struct Case {
		int game, other_frame;
		bool ordered;
	};
	for (const Case c : {Case{SERPENT_ISLE, 17, true}, Case{SERPENT_ISLE, 3, false}, Case{BLACK_GATE, 17, false}}) {
		World world(test_support::standard_world_shapes(), c.game);
		auto first = world.place(ws::si_tiebreak, 40, 40, 0, c.other_frame);
		auto second = world.place(ws::si_tiebreak, 40, 40, 0, 2);
		EXPECT_EQ(second->get_dependencies().count(first.get()), c.ordered ? 1u : 0u) << c.game << " " << c.other_frame;
		EXPECT_EQ(first->get_dependencies().count(second.get()), 0u);
	}
}

TEST(PaintOrder, RidersOfAFlyingBargeAreOrderedByItsLift) {
	World world;
	auto barge = world.place<Barge_object>(ws::barge, 60, 60, 2);
	auto rider = world.place(ws::block, 50, 50, 2);
	// A barge set moving gathers what stands on its footprint; this rider
	// stands elsewhere and is added afterwards.
	world.window().set_moving_barge(barge.get());
	barge->add(rider.get());
	// Pictures 21 pixels apart: only the barge's widened picture meets it.
	auto low = world.place(ws::block, 52, 50, 0);
	EXPECT_EQ(low->get_dependencies().count(rider.get()), 0u);
	EXPECT_EQ(low->get_dependors().count(rider.get()), 1u); // painted before the rider
	auto tall = world.place(ws::pillar, 52, 51, 3);          // top above the barge
	EXPECT_EQ(tall->get_dependencies().count(rider.get()), 1u);
	// A rider placed after them is ordered as the new object.
	auto second = Game_object::create<Ireg_game_object>(ws::block, 0, 0, 0);
	barge->add(second.get());
	second->move(50, 51, 2);
	EXPECT_EQ(second->get_dependencies().count(low.get()), 1u);
	// With the barge on the ground no such rule applies.
	barge->move(60, 60, 0);
	auto grounded = world.place(ws::block, 52, 52, 0);
	EXPECT_EQ(grounded->get_dependors().count(rider.get()), 0u);
	EXPECT_EQ(grounded->get_dependencies().count(rider.get()), 0u);
	world.window().set_moving_barge(nullptr);
}

// A chunk that goes takes the links among its own objects with it, and its
// neighbours' objects keep no link to any of them.
TEST(PaintOrder, AChunkThatGoesLeavesNoLinkInItsNeighbours) {
	World world;
	World_map* map = world.window().get_map();
	std::vector<Game_object*> gone;
	for (int y = 10; y < 13; ++y) {
		gone.push_back(world.place(ws::block, 15, y, 0).get()); // chunk (0, 0), its east edge
	}
	auto east = world.place(ws::block, 16, 11, 0); // chunk (1, 0)
	auto also_east = world.place(ws::block, 17, 11, 0);
	size_t across = 0;
	for (Game_object* obj : gone) {
		across += east->get_dependencies().count(obj) + east->get_dependors().count(obj);
	}
	ASSERT_GT(across, 0u) << "the fixture links nothing across the chunks' edge";
	ASSERT_EQ(east->get_dependencies().count(also_east.get()) + east->get_dependors().count(also_east.get()), 1u);
	map->make_chunk(0, 0);
	// Reading the sets reads every object they name: a freed one is caught.
	for (const Game_object* obj : {east.get(), also_east.get()}) {
		for (const Game_object* other : obj->get_dependencies()) {
			EXPECT_EQ(other->get_chunk(), map->get_chunk(1, 0));
		}
		for (const Game_object* other : obj->get_dependors()) {
			EXPECT_EQ(other->get_chunk(), map->get_chunk(1, 0));
		}
	}
	EXPECT_EQ(east->get_dependencies().count(also_east.get()) + east->get_dependors().count(also_east.get()), 1u);
}
