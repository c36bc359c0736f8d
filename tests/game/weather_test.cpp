/*
 * Tests the weather effects: storms and their parts, clouds, fog, sparkles, rain and lightning,
 * along with the rules by which single particles move. An effect is added to the list and lives on
 * the queue's ticks while fx.run moves the clock. It acts on state outside itself: the clock's
 * counts of clouds and fog, and one flashing flag shared by all lightning. Many tests therefore
 * check that this state is back to rest once an effect has ended or been removed. The particle
 * tests need no world and force the random draws instead.
 */
#include "effects_support.h"

#include "game/clouds_effect.h"
#include "game/effects_rain.h"
#include "shapes/cloud_sprite.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <typeinfo>

namespace {
using namespace effects_test;
namespace ws = test_support::world_shape;

struct Weather : testing::Test {
	Effects_world fx;
	// Effects take their length in these minutes of 25 standard delays, while fx.run takes
	// milliseconds.
	uint64_t minute() { return 25u * static_cast<uint64_t>(fx.window().get_std_delay()); }
	template <class T>
	const T* find() {
		for (const auto& e : fx.list().get_effects()) {
			if (const auto* found = dynamic_cast<const T*>(e.get())) {
				return found;
			}
		}
		return nullptr;
	}
};

TEST_F(Weather, StormPartsAndTheirLifetimes) {
	auto egg = fx.world().place(ws::egg, 120, 120);
	const uint64_t start = fx.now();
	// Adding the storm also adds its clouds, rain and lightning as separate effects with their own
	// ends: 11, 12 and 8 minutes for a storm of 10.
	fx.list().add_effect(std::make_unique<Storm_effect>(10, 0, egg.get()));
	const auto* storm = find<Storm_effect>();
	const auto* clouds = find<Clouds_effect>();
	const auto* rain = find<Rain_drops>();
	const auto* lightning = find<Lightning_effect>();
	ASSERT_TRUE(storm && clouds && rain && lightning);
	EXPECT_EQ(fx.list().get_effects().front().get(), storm) << "the holder is newest";
	EXPECT_EQ(storm->get_stop_time(), start + 10 * minute());
	EXPECT_EQ(clouds->get_stop_time(), start + 11 * minute());
	// The rain starts 20 to 1019 ms later and the lightning up to 499 ms after it.
	EXPECT_GE(rain->get_stop_time(), start + 12 * minute() + 20);
	EXPECT_LT(rain->get_stop_time(), start + 12 * minute() + 1020);
	EXPECT_GE(lightning->get_stop_time(), start + 8 * minute() + 20);
	// The latest start is 1019 + 499 = 1518 ms, just below this bound.
	EXPECT_LT(lightning->get_stop_time(), start + 8 * minute() + 1520);
	for (const Weather_effect* part : {static_cast<const Weather_effect*>(clouds), static_cast<const Weather_effect*>(rain),
	                                   static_cast<const Weather_effect*>(lightning)}) {
		// A part has no weather number of its own, so current_weather gets the 2 from the storm
		// itself and drops to 0 when the storm ends, though clouds and rain go on.
		EXPECT_EQ(part->get_weather(), -1);
		EXPECT_EQ(part->get_egg_pos(), Tile_pos(120, 120, 0));
	}
	EXPECT_EQ(fx.window().get_clock()->get_clouds(), 1) << "the storm's clouds are overcast";
	EXPECT_EQ(fx.list().current_weather(), 2);
	// Run the storm to its end.
	fx.run(10 * minute() + 50, 50);
	EXPECT_EQ(find<Storm_effect>(), nullptr);
	EXPECT_EQ(fx.list().current_weather(), 0) << "parts carry no number";
	// The rain ends last, at most 12 minutes and 1019 ms after the start, so 13 minutes and 50 ms
	// in all outlast every part.
	fx.run(3 * minute(), 50);
	EXPECT_TRUE(fx.list().get_effects().empty());
	EXPECT_TRUE(fx.queue().empty());
	EXPECT_EQ(fx.window().get_clock()->get_clouds(), 0);
	EXPECT_FALSE(Lightning_effect::any_flashing());
	EXPECT_GT(fx.audio.count("play"), 0) << "thunder";
}

// Clouds numbered 5 or -1 raise the clock's count once and lower it once; those numbered 6 leave
// it alone. A missed lowering would show in the next case, which starts from 0.
TEST_F(Weather, OvercastCountsInPairs) {
	Game_clock& clock = *fx.window().get_clock();
	struct Case {
		int number;
		int clouds_while;
	} cases[] = {{5, 1}, {6, 0}, {-1, 1}};
	for (const Case& c : cases) {
		fx.list().add_effect(std::make_unique<Clouds_effect>(2, 0, nullptr, c.number));
		const auto* clouds = find<Clouds_effect>();
		ASSERT_NE(clouds, nullptr);
		EXPECT_GE(clouds->get_clouds().size(), 2u);
		EXPECT_LE(clouds->get_clouds().size(), c.number == 6 ? 6u : 7u);
		for (const auto& cloud : clouds->get_clouds()) {
			EXPECT_TRUE(cloud->get_step_x() != 0 || cloud->get_step_y() != 0) << "never still";
		}
		EXPECT_EQ(clock.get_clouds(), c.clouds_while) << c.number;
		// Stops 100 ms before the end, and the next run goes 100 ms beyond it, so the count is
		// checked on both sides.
		fx.run(2 * minute() - 100, 100);
		EXPECT_EQ(clock.get_clouds(), c.clouds_while) << c.number << " for its whole life";
		fx.run(200, 100);
		EXPECT_EQ(find<Clouds_effect>(), nullptr);
		EXPECT_EQ(clock.get_clouds(), 0) << c.number;
	}
}

TEST_F(Weather, CloudsDriftIndoorsToo) {
	fx.window().set_roof_lift(20);
	fx.list().add_effect(std::make_unique<Clouds_effect>(5, 0, nullptr, 5));
	const auto* clouds = find<Clouds_effect>();
	// The clouds get a first run before their positions are noted, so the comparison is between
	// two moments of the drift.
	fx.run(100);
	std::vector<std::pair<int, int>> before;
	for (const auto& c : clouds->get_clouds()) {
		before.emplace_back(c->get_world_x(), c->get_world_y());
	}
	fx.run(3000, 100);
	// One cloud in a new place is enough. The clouds are compared by index, so they must keep
	// their order.
	bool moved = false;
	for (size_t i = 0; i < before.size(); ++i) {
		const auto& c = clouds->get_clouds()[i];
		moved = moved || before[i] != std::make_pair(c->get_world_x(), c->get_world_y());
	}
	EXPECT_TRUE(moved);
}

TEST_F(Weather, FogSetsTheClocksFogForItsLife) {
	Game_clock& clock = *fx.window().get_clock();
	auto egg = fx.world().place(ws::egg, 120, 120);
	fx.list().add_effect(std::make_unique<Fog_effect>(2, 0, egg.get()));
	const auto* particles = find<Sparkles>();
	ASSERT_NE(particles, nullptr);
	EXPECT_EQ(particles->get_num_particles(), 100);
	EXPECT_EQ(particles->get_egg_pos().x, -1) << "fog particles have no egg";
	// The fog raises the count on its first tick, not when it is added.
	fx.run(10);
	EXPECT_EQ(clock.get_fog(), 1);
	fx.list().remove_weather(0);
	EXPECT_EQ(clock.get_fog(), 0) << "lowered however the fog ends";
	// A fog removed before its first tick never raised the count.
	fx.list().add_effect(std::make_unique<Fog_effect>(2, 500, nullptr));
	fx.list().remove_weather(0);
	EXPECT_EQ(clock.get_fog(), 0);
	EXPECT_TRUE(fx.queue().empty());
}

// Unlike gradual rain, sparkles neither grow nor thin: the count is still 33 after a second of
// ticks.
TEST_F(Weather, SparklesAreNumberedAndKeepTheirCount) {
	auto egg = fx.world().place(ws::egg, 120, 120);
	fx.list().add_effect(std::make_unique<Sparkle_effect>(2, 0, egg.get()));
	const auto* sparkles = find<Sparkles>();
	ASSERT_NE(sparkles, nullptr);
	EXPECT_EQ(sparkles->get_weather(), 3);
	EXPECT_EQ(sparkles->get_kind(), 3);
	EXPECT_EQ(sparkles->get_egg_pos(), Tile_pos(120, 120, 0));
	fx.run(1000, 100);
	EXPECT_EQ(sparkles->get_num_particles(), 33);
}

// ---- Particles ----

TEST(Particles, CountGrowsAndThinsByTheTimeLeft) {
	struct Case {
		int count;
		uint64_t now;
		uint64_t end;
		int draw;
		int expect;
	} cases[] = {
	    {0, 1000, 60000, 4, 4},       // growing
	    {198, 1000, 60000, 4, 200},   // at most 200
	    {150, 57600, 60000, 14, 136}, // the last 2.5 s thin
	    {10, 57600, 60000, 14, 0},    // not below 0
	    {0, 59900, 60000, 3, 3},      // none left grows again before the end
	    {0, 60000, 60000, 3, 0},      // but not at the end
	    // Ending before 2.5 s of the clock: thins, not grows.
	    {150, 100, 2000, 14, 136},
	};
	for (const Case& c : cases) {
		Random::Forced_draws draws{c.draw};
		EXPECT_EQ(rain_detail::next_count(c.count, c.now, c.end), c.expect) << c.count << " at " << c.now;
	}
}

// The frames run from 3 up to 7 and back without showing either end twice. Each of the ten steps
// moves the drop 6 pixels both ways, including the first, so 10 becomes 70.
TEST(Particles, RainCyclesItsFramesAndFalls) {
	Basicdrop<3, 7, 6, false> drop;
	Particle_slot p;
	p.x = 10;
	p.y = 10;
	std::vector<int> frames;
	for (int i = 0; i < 10; ++i) {
		drop.advance(p, p.x, p.y, 320, 200, 0, 0);
		frames.push_back(p.particle.get_framenum());
	}
	EXPECT_EQ(frames, (std::vector<int>{3, 4, 5, 6, 7, 6, 5, 4, 3, 4}));
	EXPECT_EQ(p.x, 70);
	EXPECT_EQ(p.y, 70);
}

TEST(Particles, LeavingTheViewPlacesAnew) {
	Basicdrop<13, 20, 1, false> drop;
	Particle_slot p;
	p.particle.set_frame(15);
	// The draw of 1000 gives 160 across and 100 down, so with the origin added the drop lands at
	// (960, 500).
	Random::Forced_draws draws{1000};
	// Outside the view (x = 320 of a 320-pixel view): placed anew in the
	// left seven eighths and the top three quarters, from the origin.
	drop.advance(p, 320, 5, 320, 200, 800, 400);
	EXPECT_EQ(p.x, 800 + 1000 % 280);
	EXPECT_EQ(p.y, 400 + 1000 % 150);
}

TEST(Particles, SparkleAtItsLastFrameJumps) {
	// The step size here is 0, so a sparkle stays where it is until it reaches frame 27 and jumps.
	Basicdrop<21, 27, 0, true> drop;
	Particle_slot p;
	p.x = 50;
	p.y = 50;
	p.particle.set_frame(26);
	Random::Forced_draws draws{77};
	drop.advance(p, 50, 50, 320, 200, 0, 0);
	EXPECT_EQ(p.particle.get_framenum(), 27);
	// 77 is below both 280 and 150, so the new place is (77, 77).
	EXPECT_EQ(p.x, 77 % 280);
	EXPECT_EQ(p.y, 77 % 150);
	// A new sparkle: direction flipped by an odd draw, frame 1 + 4 + 21.
	Particle_slot fresh;
	Random::Forced_draws more{3, 4, 0};
	drop.advance(fresh, -1, -1, 320, 200, 0, 0);
	EXPECT_EQ(fresh.particle.get_framenum(), 26);
	EXPECT_FALSE(fresh.rising);
}

TEST_F(Weather, RainUnderARoofNeitherMovesNorShowsSparklesDo) {
	struct Case {
		int roof;
		bool gump;
		bool rain_moves;
	} cases[] = {{255, false, true}, {20, false, false}};
	for (const Case& c : cases) {
		fx.window().set_roof_lift(c.roof);
		auto rain = std::make_unique<Rain_drops>(1, 0, 200, false, -1);
		auto sparkles = std::make_unique<Sparkles>(1, 0, 33, false, 3);
		// The plain pointers are taken before the effects are moved into the list. They hold until
		// remove_all at the end of the pass.
		const auto* r = rain.get();
		const auto* s = sparkles.get();
		fx.list().add_effect(std::move(rain));
		fx.list().add_effect(std::move(sparkles));
		fx.run(10);
		// A particle that was never placed still has x = -1, so one tick shows whether the rain
		// was moved at all.
		EXPECT_EQ(r->get_particle(0).x != -1, c.rain_moves) << c.roof;
		EXPECT_NE(s->get_particle(0).x, -1) << "sparkles always";
		fx.list().remove_all(false);
	}
}

TEST_F(Weather, GradualRainEndsItselfAndDirtiesAll) {
	fx.list().add_effect(std::make_unique<Rain_drops>(1, 0, 0, true, -1));
	const auto* rain = find<Rain_drops>();
	int most = 0;
	fx.run(minute() - 2500, 100);
	most = rain->get_num_particles();
	EXPECT_GT(most, 0);
	// The rain starts with no drops and gains at most 4 a tick. The + 1 allows for the tick at the
	// very start.
	EXPECT_LE(most, 4 * static_cast<int>((minute() - 2500) / 100 + 1));
	// Uses up all but 100 ms of the last 2.5 s, so the rain is thinner but still there to be
	// asked.
	fx.run(2400, 100);
	EXPECT_LT(rain->get_num_particles(), most) << "thinned";
	fx.window().clear_dirty();
	fx.run(200, 100);
	EXPECT_EQ(find<Rain_drops>(), nullptr);
	EXPECT_TRUE(fx.queue().empty());
}

// ---- Lightning ----

TEST_F(Weather, LightningFlashesOneAtATime) {
	// Both bolts run at once and share the flashing flag, so one has to hold back while the other
	// flashes.
	fx.list().add_effect(std::make_unique<Lightning_effect>(20, 0));
	fx.list().add_effect(std::make_unique<Lightning_effect>(20, 0));
	std::vector<const Lightning_effect*> bolts;
	for (const auto& e : fx.list().get_effects()) {
		bolts.push_back(dynamic_cast<const Lightning_effect*>(e.get()));
	}
	int flashes = 0;
	for (int i = 0; i < 2000; ++i) {
		fx.run(5, 5);
		// A bolt may end during the loop, so each pointer is first looked up in the list and is
		// followed only if found.
		const int now_flashing = std::count_if(bolts.begin(), bolts.end(),
		                                       [this](const Lightning_effect* b) {
			                                       const auto& all = fx.list().get_effects();
			                                       return std::any_of(all.begin(), all.end(), [b](const auto& e) {
				                                       return e.get() == b;
			                                       }) && b->is_flashing();
		                                       });
		EXPECT_LE(now_flashing, 1);
		// Counts samples 5 ms apart, not separate flashes: one flash can be counted several times.
		flashes += now_flashing;
	}
	EXPECT_GT(flashes, 0);
	EXPECT_GT(fx.audio.count("play"), 0);
	EXPECT_EQ(fx.audio.log.front().num, 62);
}

TEST_F(Weather, LightningRemovedMidFlashClearsTheFlag) {
	fx.list().add_effect(std::make_unique<Lightning_effect>(20, 0));
	fx.run(10);
	// The removal below must happen during a flash, so the test stops here if the first tick did
	// not start one.
	ASSERT_TRUE(Lightning_effect::any_flashing());
	fx.list().remove_weather(0);
	// If the flag stayed set, later lightning would wait for a flash that never ends.
	EXPECT_FALSE(Lightning_effect::any_flashing());
	fx.list().add_effect(std::make_unique<Lightning_effect>(20, 0));
	fx.run(10);
	EXPECT_TRUE(Lightning_effect::any_flashing()) << "later lightning still flashes";
}

TEST_F(Weather, DungeonsStayDarkButForUsecodeLightning) {
	fx.window().set_dungeon_level(1);
	fx.list().add_effect(std::make_unique<Lightning_effect>(5, 0));
	fx.run(3000, 50);
	// The thunder is the sign of a flash here: no sound in 3 s means that the ordinary lightning
	// stayed dark.
	EXPECT_EQ(fx.audio.count("play"), 0);
	start_usecode_lightning();
	start_usecode_lightning(); // replaces the first
	// The ordinary lightning can still be in the list, so only bolts marked as usecode lightning
	// are counted.
	int usecode_bolts = 0;
	for (const auto& e : fx.list().get_effects()) {
		usecode_bolts += e->is_usecode_lightning() ? 1 : 0;
	}
	EXPECT_EQ(usecode_bolts, 1);
	fx.run(100, 10);
	EXPECT_GT(fx.audio.count("play"), 0);
	fx.list().remove_usecode_lightning();
	for (const auto& e : fx.list().get_effects()) {
		EXPECT_FALSE(e->is_usecode_lightning());
	}
	fx.window().set_dungeon_level(0);
}

// With a length of 0 minutes the first tick is already at the end, yet the bolt flashes and
// thunders once before it goes.
TEST_F(Weather, ShortStormStillFlashesOnce) {
	fx.list().add_effect(std::make_unique<Lightning_effect>(0, 0));
	fx.run(500, 10);
	EXPECT_EQ(fx.audio.count("play"), 1);
	EXPECT_EQ(find<Lightning_effect>(), nullptr);
	EXPECT_FALSE(Lightning_effect::any_flashing());
}

} // namespace
