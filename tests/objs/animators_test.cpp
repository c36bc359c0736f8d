// Animated objects step their frames, wiggle and sound while they are on
// screen, and stop as soon as they leave it.
#include "actors/actor.h"
#include "actors/npc_timers.h"
#include "files/data_source.h"
#include "files/random.h"
#include "files/ticks.h"
#include "objs/animators.h"
#include "objs/field_object.h"
#include "objs/object_factory.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/animation_info.h"
#include "support/world_shapes.h"
#include "usecode/usecode_script.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace ws = test_support::world_shape;
using test_support::World;
using test_support::World_shape;

namespace {
constexpr int torch = 80;     // animated, 16 frames
constexpr int wobbler = 81;   // animated, one frame
constexpr int fountain = 82;  // sounds only: not animated
constexpr int fire_shape = 83; // an animated field

// One World_shape is reused and copied into the list, so a field set for one shape carries over to
// the next until it is set again: the wobbler is animated because the torch was, and the fountain
// has to switch that off.
std::vector<World_shape> animated_shapes() {
	std::vector<World_shape> shapes = test_support::standard_world_shapes();
	World_shape s;
	s.shape = torch;
	s.animated = true;
	s.frames = 16;
	shapes.push_back(s);
	s.shape = wobbler;
	s.frames = 1;
	shapes.push_back(s);
	s.shape = fountain;
	s.animated = false;
	s.frames = 4;
	shapes.push_back(s);
	s.shape = fire_shape;
	s.animated = true;
	s.frames = 4;
	shapes.push_back(s);
	return shapes;
}

// Tests fill this by position, so the field order matters: {3, 8, 1, 100, 3} is type 3, eight
// frames, delay 1, freeze chance 100, recycle 3. The default chance of 100 keeps random rests out
// of tests that expect an exact sequence.
struct Record {
	int type;
	int frame_count;
	int frame_delay;
	int freeze_chance = 100;
	int recycle = 0;
	int sfx_delay = 0;
};

// The clock is declared before the world, so it is in place when the world is built and outlives
// it. The tests move time through run_for, starting from 100000, a multiple of 100.
struct Animators : testing::Test {
	Ticks::Manual_clock clock{100000};
	World world{animated_shapes()};

	// A fixed seed makes the random rests and wiggles repeatable from run to run.
	Animators() { Random::seed(11); }

	// The record belongs to the shape and not to one object, so objects of the same shape share
	// it. Tests set it before they make the object.
	void set_record(int shape, const Record& r) {
		auto info = std::make_unique<Animation_info>();
		info->type = r.type;
		info->frame_count = r.frame_count;
		info->frame_delay = r.frame_delay;
		info->freeze_chance = r.freeze_chance;
		info->recycle = r.recycle;
		info->sfx_delay = r.sfx_delay;
		world.library().get_or_create_info(shape).set_animation_info(std::move(info));
	}

	// Runs the queue through each 100 ms boundary up to ms from now.
	void run_for(uint64_t ms) {
		// Activates at the boundaries and at the end, not at due times in between. From 100020,
		// run_for(100) activates at 100100 and 100120. From 100000, run_for(120) does so at the
		// same two times, so an entry due at 100020 fires 80 ms late.
		const uint64_t end = clock.now() + ms;
		while (clock.now() < end) {
			const uint64_t next = std::min(end, clock.now() / 100 * 100 + 100);
			clock.advance(next - clock.now());
			world.window().get_tqueue()->activate(clock.now());
		}
	}

	// The frames an object shows over its next n steps, one step per 100 ms
	// of a record with delay 1.
	std::vector<int> frames_over(Game_object& obj, int n, int step_ms = 100) {
		std::vector<int> seen;
		for (int i = 0; i < n; ++i) {
			run_for(static_cast<uint64_t>(step_ms));
			// Sampled after the wait, so the frame on show at the call itself is not in the
			// result.
			seen.push_back(obj.get_framenum());
		}
		return seen;
	}

	// The object is placed but not painted, so its animator is still idle. The returned pointer
	// keeps it alive even after remove_self.
	std::shared_ptr<Animated_ireg_object> torch_at(int x, int y, int frame = 0) {
		auto obj = Game_object::create<Animated_ireg_object>(torch, frame, 0, 0, 0);
		obj->move(x, y, 0);
		return obj;
	}
};

} // namespace

// A count of 4 splits the sixteen frames into groups of four, so frame 6 loops through 4 to 7.
// Eight frames with recycle 3 run to 7 and go back to 8 - 3 = 5. Frame 19 lies past the sixteen
// frames and stays put. A count of -1 takes the whole shape, so 15 wraps to 0.
TEST_F(Animators, FramesStepByTheRecordType) {
	const struct {
		const char* what;
		Record record;
		int start_frame;
		std::vector<int> expect;
	} cases[] = {
	    {"looping over four frames", {3, 4, 1}, 0, {1, 2, 3, 0, 1, 2}},
	    {"looping of eight frames with the last three recycled", {3, 8, 1, 100, 3}, 0,
	     {1, 2, 3, 4, 5, 6, 7, 5, 6, 7, 5}},
	    {"looping from the range of the object's frame", {3, 4, 1}, 6, {7, 4, 5, 6}},
	    {"played once, resting on the last frame", {2, 4, 1}, 0, {1, 2, 3, 3, 3}},
	    {"a freeze chance of 0 rests on the first frame", {3, 4, 1, 0}, 0, {0, 0, 0}},
	    {"a frame delay of 0 counts as 1", {3, 4, 0}, 0, {1, 2, 3, 0}},
	    {"a record of no frames leaves the frame alone", {3, 0, 1}, 2, {2, 2, 2}},
	    {"a frame beyond the shape has no range", {3, 4, 1}, 19, {19, 19}},
	    {"every frame of the shape", {3, -1, 1}, 14, {15, 0, 1}},
	};
	for (const auto& c : cases) {
		set_record(torch, c.record);
		auto obj = torch_at(10, 10, c.start_frame);
		obj->paint();
		EXPECT_TRUE(obj->get_animator()->is_animating()) << c.what;
		// A delay of one steps on every tick, the first 20 ms after the paint.
		run_for(20);
		// The step at 20 ms gives the first expected frame, so frames_over supplies one fewer than
		// the list holds.
		std::vector<int> seen{obj->get_framenum()};
		for (int f : frames_over(*obj, static_cast<int>(c.expect.size()) - 1)) {
			seen.push_back(f);
		}
		EXPECT_EQ(seen, c.expect) << c.what;
		obj->remove_self();
	}
}

TEST_F(Animators, ADelayOfTwoStepsEveryTwoHundredMs) {
	set_record(torch, {3, 4, 2});
	auto obj = torch_at(10, 10);
	obj->paint();
	run_for(20);
	// With delay 2 the wake at 20 ms shows no new frame yet: had it stepped to 1, the first sample
	// at 220 ms would read 2. Samples 200 ms apart then see one step apiece.
	EXPECT_EQ(frames_over(*obj, 4, 200), (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(Animators, FreezeChanceRestsOnTheFirstFrame) {
	// With two frames, a step from frame 1 leads back to 0. The torch therefore starts about 1 /
	// 1.3 of the steps on frame 0, some 308 of 400.
	set_record(torch, {3, 2, 1, 30});
	auto obj = torch_at(10, 10);
	obj->paint();
	run_for(20);
	// From frame 0 the step goes on with chance 30%, else rests.
	int rests = 0;
	int from_first = 0;
	for (int i = 0; i < 400; ++i) {
		// Read before the step, since the chance depends on the frame the step starts from.
		const bool at_first = obj->get_framenum() == 0;
		run_for(100);
		if (at_first) {
			++from_first;
			rests += obj->get_framenum() == 0 ? 1 : 0;
		} else {
			EXPECT_EQ(obj->get_framenum(), 0) << "frame 1 always goes on";
		}
	}
	ASSERT_GT(from_first, 100);
	// With some 300 samples the ratio has a standard deviation of about 0.026, so a margin of 0.1
	// absorbs chance and still tells a 30% chance to go on from a 30% chance to rest.
	EXPECT_NEAR(static_cast<double>(rests) / from_first, 0.7, 0.1);
}

TEST_F(Animators, TimeSynchronisedAndHourlyShapes) {
	set_record(torch, {0, 4, 1});
	auto a = torch_at(10, 10, 1);
	auto b = torch_at(12, 10, 1);
	auto c = torch_at(14, 10, 2);
	for (auto* obj : {a.get(), b.get(), c.get()}) {
		obj->paint();
	}
	run_for(20);
	for (int i = 0; i < 6; ++i) {
		run_for(100);
		EXPECT_EQ(a->get_framenum(), b->get_framenum());
		// The start frame acts as an offset into a shared cycle: when a shows 3, c has wrapped to
		// (3 + 1) % 4 = 0.
		EXPECT_EQ(c->get_framenum(), (a->get_framenum() + 1) % 4) << "started a frame apart, stays apart";
	}
	for (auto* obj : {a.get(), b.get(), c.get()}) {
		obj->remove_self();
	}
	// A new record while their animators still tick.
	set_record(torch, {0, 4, 1});
	// The three pointers still own the removed objects, so their animators exist while the shape's
	// record is replaced. Running the queue has to get through that.
	run_for(200);
	a.reset();
	b.reset();
	c.reset();

	// An hourly twelve-frame clock shows the hour, whatever its first frame.
	set_record(torch, {1, 12, 1});
	Game_clock* game_clock = world.window().get_clock();
	ASSERT_NE(game_clock, nullptr);
	auto dial = torch_at(10, 10, 3);
	dial->paint();
	run_for(120);
	// The twelve frames go round twice a day: at hour 18 the dial shows 18 % 12 = 6. Start frame 3
	// adds no offset, unlike the synchronised type above.
	EXPECT_EQ(dial->get_framenum(), game_clock->get_hour() % 12);
}

TEST_F(Animators, OffScreenTheyStopAndAPaintStartsThemAgain) {
	set_record(torch, {3, 4, 1});
	auto obj = torch_at(10, 10);
	Timer_queue& queue = *world.window().get_tqueue();
	EXPECT_FALSE(obj->get_animator()->is_animating()) << "made idle";
	EXPECT_FALSE(obj->get_animator()->in_queue());
	obj->paint();
	EXPECT_EQ(queue.get_remaining(obj->get_animator(), clock.now()), 20);
	run_for(120);
	// The wake was due at 20 ms, but run_for first activates at 100 ms, so one late step has been
	// taken and the frame is 1, not 2.
	EXPECT_EQ(obj->get_framenum(), 1);
	world.window().set_scroll(1000, 1000);
	// The queue has to run after the scroll, so that the animator's next wake finds it off screen.
	run_for(100);
	EXPECT_FALSE(obj->get_animator()->is_animating());
	EXPECT_FALSE(obj->get_animator()->in_queue());
	// Taken after the stop, so it does not matter whether the last wake still stepped the frame.
	const int stopped_at = obj->get_framenum();
	run_for(500);
	EXPECT_EQ(obj->get_framenum(), stopped_at);
	world.window().set_scroll(0, 0);
	obj->paint();
	EXPECT_TRUE(obj->get_animator()->is_animating());
	run_for(120);
	// In 120 ms the animator takes one or two steps of a four-frame loop, too few to come round to
	// the same frame.
	EXPECT_NE(obj->get_framenum(), stopped_at);
	// Going with its object, the animator leaves the queue.
	const size_t before = queue.size();
	obj->remove_self();
	// This was the last pointer to the removed object, so the object is destroyed here and its one
	// queue entry must go with it.
	obj.reset();
	EXPECT_EQ(queue.size(), before - 1);
}

TEST_F(Animators, OneFrameShapesWiggleAroundTheirHomeTile) {
	auto obj = Game_object::create<Animated_ireg_object>(wobbler, 0, 0, 0, 0);
	obj->move(20, 10, 2);
	ASSERT_NE(dynamic_cast<Wiggle_animator*>(obj->get_animator()), nullptr);
	obj->paint();
	run_for(20);
	bool moved = false;
	for (int i = 0; i < 30; ++i) {
		run_for(100);
		const Tile_pos t = obj->get_tile_pos();
		// The wiggle reaches up to two tiles past home in x and y, does not go below it, and
		// leaves the lift alone.
		EXPECT_GE(t.x, 20);
		EXPECT_LE(t.x, 22);
		EXPECT_GE(t.y, 10);
		EXPECT_LE(t.y, 12);
		EXPECT_EQ(t.z, 2);
		moved = moved || t.x != 20 || t.y != 10;
		EXPECT_EQ(obj->get_original_tile_pos(), (Tile_pos{20, 10, 2}));
	}
	EXPECT_TRUE(moved);
	// Its record keeps the home tile, wherever it jiggled to.
	while (obj->get_tile_pos() == Tile_pos{20, 10, 2}) {
		// Waits until the object is away from home, as a record written at home would pass
		// whichever tile was saved.
		run_for(100);
	}
	std::ostringstream bytes;
	OStreamDataSource out(&bytes);
	obj->write_ireg(out);
	const std::string record = bytes.str();
	ASSERT_GE(record.size(), 3u);
	EXPECT_EQ(static_cast<uint8_t>(record[1]), 20);
	EXPECT_EQ(static_cast<uint8_t>(record[2]), 10);
}

TEST_F(Animators, AWiggleOnTheWorldsLastTilesWrapsAndKeepsItsHome) {
	// The world is 3072 tiles across, so 3070 + 2 wraps to 0. The homes try the x seam, the y
	// seam, and then both at once.
	const Tile_pos homes[] = {{3070, 40, 0}, {40, 3070, 0}, {3071, 3071, 1}};
	for (const Tile_pos& home : homes) {
		SCOPED_TRACE(std::to_string(home.x) + "," + std::to_string(home.y));
		// Puts home ten tiles into the view, because an animator off screen would stop.
		world.window().set_scroll(wrap_tile(home.x - 10), wrap_tile(home.y - 10));
		auto obj = Game_object::create<Animated_ireg_object>(wobbler, 0, 0, 0, 0);
		obj->move(home.x, home.y, home.z);
		obj->paint();
		run_for(20);
		bool crossed = false;
		for (int i = 0; i < 40; ++i) {
			run_for(100);
			const Tile_pos t = obj->get_tile_pos();
			// The wrapped difference measures across the seam: from home 3070, tile 0 gives
			// wrap_tile(-3070) = 2, where a plain range check would fail.
			EXPECT_LE(wrap_tile(t.x - home.x), 2) << t.x;
			EXPECT_LE(wrap_tile(t.y - home.y), 2) << t.y;
			// A wiggle does not go below home by itself, so a smaller coordinate shows that it
			// wrapped.
			crossed = crossed || t.x < home.x || t.y < home.y;
			ASSERT_EQ(obj->get_original_tile_pos(), home);
		}
		EXPECT_TRUE(crossed) << "it never stepped over the seam";
		std::ostringstream bytes;
		OStreamDataSource out(&bytes);
		obj->write_ireg(out);
		const std::string record = bytes.str();
		ASSERT_GE(record.size(), 3u);
		// The byte holds the tile within its block of 256: 3070 % 256 = 254. A wrapped tile saved
		// by mistake, such as 0, would differ.
		EXPECT_EQ(static_cast<uint8_t>(record[1]), home.x % 256);
		EXPECT_EQ(static_cast<uint8_t>(record[2]), home.y % 256);
		obj->remove_self();
	}
}

TEST_F(Animators, FactoriesGiveAnimatedShapesTheirAnimators) {
	const struct {
		int shape;
		int frames;
		bool frame_animator;
		bool wiggle;
	} cases[] = {{torch, 16, true, false}, {wobbler, 1, false, true}};
	for (const auto& c : cases) {
		auto movable = make_movable_object(c.shape, 0);
		auto* animated = dynamic_cast<Animated_ireg_object*>(movable.get());
		ASSERT_NE(animated, nullptr) << c.shape;
		EXPECT_EQ(dynamic_cast<Frame_animator*>(animated->get_animator()) != nullptr, c.frame_animator);
		EXPECT_EQ(dynamic_cast<Wiggle_animator*>(animated->get_animator()) != nullptr, c.wiggle);
		// For fixed objects the test checks the class, not which animator it holds.
		auto fixed = make_fixed_object(c.shape, 0, 1, 1, 0);
		EXPECT_NE(dynamic_cast<Animated_ifix_object*>(fixed.get()), nullptr) << c.shape;
	}
	EXPECT_EQ(dynamic_cast<Animated_ireg_object*>(make_movable_object(ws::stone, 0).get()), nullptr);
	EXPECT_EQ(dynamic_cast<Animated_ifix_object*>(make_fixed_object(ws::stone, 0, 1, 1, 0).get()), nullptr);
	// A shape that only sounds gets a sound animator.
	auto sounding = Game_object::create<Animated_ireg_object>(fountain, 0, 0, 0, 0);
	EXPECT_NE(dynamic_cast<Sfx_animator*>(sounding->get_animator()), nullptr);
}

TEST_F(Animators, AFireFieldBurnsWhoStaysInIt) {
	set_record(fire_shape, {3, 4, 1});
	auto avatar = world.place<Actor>(ws::person, 20, 20);
	world.window().set_main_actor(avatar.get());
	avatar->set_property_value(3, 60);
	auto fire = Game_object::create<Field_object>(fire_shape, 0, 0, 0, 0, Field_object::field_fire);
	fire->move(20, 20, 0);
	auto* animator = dynamic_cast<Field_frame_animator*>(fire->get_animator());
	ASSERT_NE(animator, nullptr);
	EXPECT_TRUE(animator->is_activated());
	fire->paint();
	run_for(5020);
	EXPECT_LT(avatar->property_value(3), 60) << "about once a second";
	EXPECT_TRUE(animator->is_activated());
	// Nobody in it: the next check leaves the animator inactive.
	avatar->move(30, 20, 0);
	// Read after the move but before time runs on, so it is the health with which the avatar left
	// the fire.
	const int health = avatar->property_value(3);
	run_for(5000);
	EXPECT_FALSE(animator->is_activated());
	EXPECT_EQ(avatar->property_value(3), health);
	// The window was given a raw pointer, so it is cleared before the local pointer to the actor
	// goes.
	world.window().set_main_actor(nullptr);
}

TEST_F(Animators, ASleepFieldThatGoesDuringItsTickStopsItsAnimator) {
	set_record(fire_shape, {3, 4, 1});
	auto avatar = world.place<Actor>(ws::person, 20, 20);
	world.window().set_main_actor(avatar.get());
	auto sleep = Game_object::create<Field_object>(fire_shape, 0, 0, 0, 0, Field_object::field_sleep);
	sleep->move(20, 20, 0);
	// Counted before the paint that starts the animator, so this is the size the queue must come
	// back to.
	const size_t queued_before = world.window().get_tqueue()->size();
	sleep->paint();
	const std::weak_ptr<Game_object> weak = sleep;
	// Drops the test's own reference, so the weak pointer expires once the world lets go of the
	// field, even in the middle of its tick.
	sleep.reset();
	for (int i = 0; i < 600 && !weak.expired(); ++i) {
		run_for(100);
	}
	EXPECT_TRUE(weak.expired());
	EXPECT_TRUE(avatar->get_flag(Ireg_game_object::asleep));
	// The sleeper's own sleep timer and lying-down script are its, not the field's.
	size_t sleepers = 0;
	for (const auto& [key, entry] : *world.window().get_tqueue()) {
		const Time_sensitive* target = entry.target();
		sleepers += dynamic_cast<const Npc_timer*>(target) != nullptr || dynamic_cast<const Usecode_script*>(target) != nullptr;
	}
	EXPECT_EQ(world.window().get_tqueue()->size() - sleepers, queued_before) << "nothing of the field is left queued";
	world.window().set_main_actor(nullptr);
}
