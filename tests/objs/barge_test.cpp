// Barges gather what stands on them, step, turn and travel with it.
#include "files/ticks.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/egg_object.h"
#include "support/world_shapes.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
struct Barges : testing::Test {
	Ticks::Manual_clock clock{20000};
	World world;
	std::shared_ptr<Barge_object> barge = Game_object::create<Barge_object>(ws::barge, 0, 0, 0, 0, 8, 16, 0);

	Barges() { barge->move(100, 200, 0); }
	~Barges() override { world.window().set_moving_barge(nullptr); }

	bool rides(const Game_object_shared& obj) const { return barge->has_object(obj.get()); }
};
} // namespace

TEST_F(Barges, GatherWhatStandsOnTheFootprint) {
	EXPECT_EQ(barge->ground_rect(), (Tile_rect{93, 185, 8, 16}));
	EXPECT_EQ(barge->get_center(), (Tile_pos{96, 192, 0}));
	auto on_deck = world.place(ws::stone, 95, 190, 0);
	auto corner = world.place(ws::stone, 93, 185, 0);
	auto four_up = world.place(ws::stone, 97, 195, 4);
	auto five_up = world.place(ws::stone, 97, 196, 5);
	auto beside = world.place(ws::stone, 101, 190, 0);
	auto egg = Game_object::create<Egg_object>(ws::egg, 0, 0, 0, 0, 0x10u | 1u, 100, 0, 0);
	egg->move(96, 191, 0);
	barge->collect_riders();
	EXPECT_TRUE(barge->is_gathered());
	EXPECT_TRUE(rides(on_deck));
	EXPECT_TRUE(rides(corner));
	EXPECT_TRUE(rides(four_up));
	EXPECT_FALSE(rides(five_up));
	EXPECT_FALSE(rides(beside));
	EXPECT_FALSE(barge->has_object(egg.get()));
	EXPECT_FALSE(barge->has_object(barge.get()));
	EXPECT_EQ(barge->get_on_water(), 0);
	// Nothing dropped on it becomes its content.
	auto loose = world.place(ws::stone, 96, 196, 0);
	EXPECT_FALSE(barge->accept_dropped(loose.get()));
}

TEST_F(Barges, StepsCarryTheRiders) {
	auto on_deck = world.place(ws::stone, 95, 190, 0);
	ASSERT_TRUE(barge->step(Tile_pos{101, 200, 0}, -1));
	EXPECT_EQ(barge->get_tile_pos(), (Tile_pos{101, 200, 0}));
	EXPECT_EQ(on_deck->get_tile_pos(), (Tile_pos{96, 190, 0}));
	EXPECT_EQ(barge->get_center(), (Tile_pos{97, 192, 0}));
	// A wall across the strip it would enter.
	world.place(ws::wall, 104, 195, 0);
	EXPECT_FALSE(barge->step(Tile_pos{102, 200, 0}, -1));
	EXPECT_EQ(barge->get_tile_pos(), (Tile_pos{101, 200, 0}));
	EXPECT_EQ(on_deck->get_tile_pos(), (Tile_pos{96, 190, 0}));
	// A rider taken into a bag since the gathering stays in it.
	auto bag = world.place<Container_game_object>(ws::bag, 60, 60);
	on_deck->remove_self();
	bag->add(on_deck.get(), true);
	ASSERT_TRUE(barge->step(Tile_pos{101, 199, 0}, -1));
	EXPECT_EQ(on_deck->get_owner(), bag.get());
	EXPECT_FALSE(rides(on_deck));
}

TEST_F(Barges, TurnByQuarterTurns) {
	auto north = world.place(ws::stone, 96, 187, 0);
	// In turn, each from where the one before left it: the same heading and
	// 1 change nothing, east turns right, west from east turns around, south
	// from west turns left, north from south turns around.
	const struct {
		int to;
		int dir;
		int xtiles;
	} cases[] = {{0, 0, 8}, {1, 0, 8}, {2, 1, 16}, {6, 3, 16}, {4, 2, 8}, {0, 0, 8}};
	for (const auto& c : cases) {
		barge->turn_to(c.to);
		EXPECT_EQ(barge->get_dir(), c.dir) << c.to;
		EXPECT_EQ(barge->get_xtiles(), c.xtiles) << c.to;
		EXPECT_EQ(barge->get_center(), (Tile_pos{96, 192, 0})) << "turns about the centre";
	}
	// Facing east, the rider two tiles from the bow stands two tiles from
	// the east edge.
	barge->turn_right();
	EXPECT_EQ(barge->get_dir(), 1);
	EXPECT_EQ(barge->get_ytiles(), 8);
	EXPECT_EQ(north->get_tile_pos(), (Tile_pos{102, 192, 0}));
}

TEST_F(Barges, AQuarterTurnNeedsTheSpaceItSweeps) {
	world.place(ws::wall, 106, 195, 0);
	EXPECT_FALSE(barge->turn_right());
	EXPECT_EQ(barge->get_dir(), 0);
	EXPECT_EQ(barge->get_tile_pos(), (Tile_pos{100, 200, 0}));
	EXPECT_TRUE(barge->turn_around()) << "turning around tests nothing";
	EXPECT_EQ(barge->get_dir(), 2);
}

TEST_F(Barges, TravelOneStepFirstThenTwoAnEvent) {
	barge->turn_right();
	const Tile_pos start = barge->get_tile_pos();
	world.window().set_moving_barge(barge.get());
	barge->head_for(Tile_pos{start.x + 20, start.y, 0}, 100);
	EXPECT_EQ(barge->get_dir(), 1) << "ahead already";
	Timer_queue& queue = *world.window().get_tqueue();
	queue.activate(clock.now());
	EXPECT_EQ(barge->get_tile_pos().x, start.x + 1);
	clock.advance(100);
	queue.activate(clock.now());
	EXPECT_EQ(barge->get_tile_pos().x, start.x + 3);
	// Not the moving barge: the journey pauses.
	world.window().set_moving_barge(nullptr);
	clock.advance(100);
	queue.activate(clock.now());
	EXPECT_EQ(barge->get_tile_pos().x, start.x + 3);
}

TEST_F(Barges, LandOnlyOnOpenGround) {
	EXPECT_TRUE(barge->can_land());
	barge->move(100, 200, 2);
	EXPECT_TRUE(barge->can_land());
	world.place(ws::stone, 96, 190, 0);
	EXPECT_FALSE(barge->can_land());
}

TEST_F(Barges, ADestroyedBargeLeavesTheQueue) {
	Timer_queue& queue = *world.window().get_tqueue();
	const size_t idle = queue.size();
	world.window().set_moving_barge(barge.get());
	barge->head_for(Tile_pos{110, 200, 0}, 100);
	EXPECT_EQ(queue.size(), idle + 1);
	barge->remove_self();
	barge.reset();
	EXPECT_EQ(queue.size(), idle);
	EXPECT_EQ(world.window().get_moving_barge(), nullptr);
	clock.advance(200);
	queue.activate(clock.now());
}
