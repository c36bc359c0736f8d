// Where sounds are heard, the hourly chime, and sounds that follow objects.
#include "actors/actor.h"
#include "files/ticks.h"
#include "objs/object_sfx.h"
#include "support/world_shapes.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

namespace ws = test_support::world_shape;
using test_support::World;

namespace {
struct Sounds : testing::Test {
	Ticks::Manual_clock clock{50000};
	World world;
	std::shared_ptr<Actor> camera = world.place<Actor>(ws::person, 20, 12);

	Sounds() { world.window().set_camera_actor(camera.get()); }
	~Sounds() override { world.window().set_camera_actor(nullptr); }

	void run_for(uint64_t ms) {
		clock.advance(ms);
		world.window().get_tqueue()->activate(clock.now());
	}
};
} // namespace

TEST_F(Sounds, TheHearingRangeIsMeasuredFromTheViewCentre) {
	// A 320 x 200 view at (0, 0) has its centre at tile (20, 12).
	const struct {
		const char* what;
		int camera_lift;
		Tile_pos pos;
		bool heard;
	} cases[] = {
	    {"20 tiles east", 0, {40, 12, 0}, true},
	    {"25 tiles east", 0, {45, 12, 0}, false},
	    {"23 tiles south-east, 2 lifts up", 0, {43, 35, 2}, false},
	    {"16 tiles south-east", 0, {36, 28, 0}, true},
	    {"22 tiles east at the camera's lift", 4, {42, 12, 4}, true},
	    {"22 tiles east, 4 lifts below the camera", 4, {42, 12, 0}, false},
	};
	for (const auto& c : cases) {
		camera->move(20, 12, c.camera_lift);
		EXPECT_EQ(in_hearing_range(c.pos), c.heard) << c.what;
	}
	// Scrolling moves the centre.
	camera->move(20, 12, 0);
	world.window().set_scroll(100, 0);
	EXPECT_FALSE(in_hearing_range(Tile_pos{40, 12, 0}));
	EXPECT_TRUE(in_hearing_range(Tile_pos{120, 12, 0}));
	// The distance is taken the short way across the world's edge.
	world.window().set_scroll(3060, 0);
	EXPECT_TRUE(in_hearing_range(Tile_pos{10, 12, 0}));
	EXPECT_FALSE(in_hearing_range(Tile_pos{3040, 12, 0}));
}

TEST_F(Sounds, TheChimeStrikesTheHour) {
	const struct {
		int hour;
		int repeats;
	} cases[] = {{1, 0}, {3, 2}, {15, 2}, {0, 11}, {12, 11}, {11, 10}, {23, 10}};
	for (const auto& c : cases) {
		EXPECT_EQ(Animator_sound::chime_repeats(c.hour), c.repeats) << c.hour;
	}
}

TEST_F(Sounds, AFollowingSoundLivesWhileItIsQueued) {
	auto stone = world.place(ws::stone, 22, 12);
	Timer_queue& queue = *world.window().get_tqueue();
	const size_t idle = queue.size();
	// Delayed: nothing happens until the delay is over.
	Object_sfx::play(stone.get(), 7, 500);
	EXPECT_EQ(Object_sfx::count_live(), 1);
	EXPECT_EQ(queue.size(), idle + 1);
	run_for(499);
	EXPECT_EQ(Object_sfx::count_live(), 1);
	// Without sound effects nothing starts, and the sound ends.
	run_for(1);
	EXPECT_EQ(Object_sfx::count_live(), 0);
	EXPECT_EQ(queue.size(), idle);

	// Out of hearing it goes at its first tick.
	auto far = world.place(ws::stone, 300, 300);
	Object_sfx::play(far.get(), 7, 0);
	EXPECT_EQ(Object_sfx::count_live(), 1);
	run_for(100);
	EXPECT_EQ(Object_sfx::count_live(), 0);

	// Clearing the queue frees what is queued.
	Object_sfx::play(stone.get(), 7, 300);
	queue.clear();
	EXPECT_EQ(Object_sfx::count_live(), 0);
	EXPECT_EQ(queue.size(), 0u);
	Object_sfx::play(nullptr, 7, 0);
	EXPECT_EQ(Object_sfx::count_live(), 0);
}
