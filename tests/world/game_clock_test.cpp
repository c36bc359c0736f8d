#include "files/archive_registry.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "shapes/palette.h"
#include "shapes/palette_blend.h"
#include "support/palette_fixtures.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "world_test_actors.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
// Palette n of the fixture is flat, every component 4n + 2, so that what is
// shown tells which palette, or which step between two, it is.
int value(int n) {
	return 4 * n + 2;
}

// Step s of n between palettes a and b, as a blend works it out.
int between(int a, int b, int s, int n) {
	return value(a) + s * (value(b) - value(a)) / n;
}

struct Clock : testing::Test {
	test_support::Temp_dir dir;
	Ticks::Manual_clock ticks{0};
	// Held as objects are, so that its conditions can start their timers.
	std::shared_ptr<Recording_actor> avatar;
	std::unique_ptr<Game_window> gwin;

	void SetUp() override {
		Path_aliases::set_alias("<STATIC>", dir.str() + "/static");
		Path_aliases::set_alias("<PATCH>", dir.str() + "/patch");
		std::vector<test_support::Bytes> palettes;
		for (int n = 0; n <= 12; n++) {
			palettes.emplace_back(768, static_cast<uint8_t>(value(n)));
		}
		test_support::write_palette_archives(dir, palettes);
		new_world();
	}
	void TearDown() override {
		gwin.reset();
		avatar.reset();
		cheat = Cheat_state{};
		U7file_registry::clear();
	}
	// A fresh window with its clock at 6:00 of day 0 and a visible Avatar.
	void new_world(bool with_avatar = true) {
		gwin.reset();
		avatar.reset();
		gwin = std::make_unique<Game_window>();
		if (with_avatar) {
			avatar = Game_object::create<Recording_actor>();
			avatar->clock = gwin->get_clock();
			gwin->set_main_actor(avatar.get());
		}
	}
	Game_clock& clock() { return *gwin->get_clock(); }
	uintptr_t window_data() const { return reinterpret_cast<uintptr_t>(gwin.get()); }
	int number() const { return gwin->get_pal()->get_palette_number(); }
	// The first component of what the world shows.
	int shown() {
		const Screen_palette* pal = clock().get_current_palette();
		return (pal != nullptr ? pal : gwin->get_pal())->get_colours()[0];
	}
	bool still() { return !clock().is_fading() && clock().get_transition() == nullptr; }
	// Lets a real-time fade and a quick blend run out.
	void settle() {
		for (int round = 0; round < 3; round++) {
			if (clock().is_fading()) {
				ticks.advance(600);
				clock().fade_palette_step();
			} else if (clock().get_transition() != nullptr) {
				clock().set_time(clock().get_day(), clock().get_hour(), clock().get_minute() + 1, clock().get_tick());
			}
		}
	}
	// One clock step through the queue, a frame delay after the last.
	void step(int count = 1) {
		for (int i = 0; i < count; i++) {
			gwin->get_tqueue()->activate(ticks.now());
			ticks.advance(static_cast<uint64_t>(gwin->get_frame_delay()));
		}
	}
	void start_clock() { gwin->get_tqueue()->add(ticks.now(), &clock(), window_data()); }
};
} // namespace

// From 6:00 to 6:00 of the next day through the queue, at the default five
// frames a second: every hour's events and the palette each hour chooses.
TEST_F(Clock, ADayOfHourlyEventsAndPaletteChoices) {
	avatar->set_flag(37);
	clock().set_light_level(0); // as the window's first paint does
	ASSERT_EQ(number(), 0);
	start_clock();

	struct Seen {
		int day;
		int hour;
		int number;
		bool blending;
		int shown;
		uint64_t at;
	};
	std::vector<Seen> hours;
	std::map<int, int> half_hour;
	int last_hour = clock().get_hour();
	for (int i = 0; i < 24 * 60 * Game_clock::ticks_per_minute; i++) {
		const uint64_t now = ticks.now();
		step();
		if (clock().get_hour() != last_hour) {
			last_hour = clock().get_hour();
			hours.push_back({clock().get_day(), last_hour, number(), clock().get_transition() != nullptr, shown(), now});
		}
		if (clock().get_minute() == 30 && clock().get_tick() == 0) {
			half_hour[clock().get_hour()] = shown();
		}
	}
	EXPECT_EQ(clock().get_day(), 1);
	EXPECT_EQ(clock().get_hour(), 6);
	EXPECT_EQ(clock().get_minute(), 0);
	EXPECT_EQ(clock().get_tick(), 0);

	// How each hour looks when it begins: shown at once (a palette number), or
	// blended over the hour from the palette it shows first.
	struct Expected {
		int hour;
		bool blending;
		int palette; // the screen palette when shown at once; the blend's start
	};
	const Expected expected[] = {
		{7, false, 0},  {8, false, 0},  {9, false, 0},  {10, false, 0}, {11, false, 0}, {12, false, 0},
		{13, false, 0}, {14, false, 0}, {15, false, 0}, {16, false, 0}, {17, false, 0}, {18, false, 0},
		{19, true, 0},  {20, true, 1},  {21, false, 2}, {22, false, 2}, {23, false, 2}, {0, false, 2},
		{1, false, 2},  {2, false, 2},  {3, false, 2},  {4, true, 2},   {5, true, 1},   {6, false, 0},
	};
	ASSERT_EQ(hours.size(), std::size(expected));
	for (size_t i = 0; i < hours.size(); i++) {
		const Seen& seen = hours[i];
		const Expected& want = expected[i];
		SCOPED_TRACE("hour " + std::to_string(want.hour));
		EXPECT_EQ(seen.hour, want.hour);
		EXPECT_EQ(seen.day, want.hour >= 7 ? 0 : 1);
		EXPECT_EQ(seen.blending, want.blending);
		EXPECT_EQ(seen.shown, value(want.palette));
		if (!want.blending) {
			EXPECT_EQ(seen.number, want.palette);
		}
		// 1500 ticks of 200 ms: five real minutes a game hour.
		if (i > 0) {
			EXPECT_EQ(seen.at - hours[i - 1].at, 300000u);
		}
	}
	// Halfway through each hour-long blend, halfway between its palettes.
	EXPECT_EQ(half_hour[19], between(0, 1, 30, 60));
	EXPECT_EQ(half_hour[20], between(1, 2, 30, 60));
	EXPECT_EQ(half_hour[4], between(2, 1, 30, 60));
	EXPECT_EQ(half_hour[5], between(1, 0, 30, 60));
	EXPECT_EQ(half_hour[12], value(0));
	EXPECT_EQ(half_hour[0], value(2));

	// The party's hunger at every new hour, its cold at every new minute.
	std::vector<std::pair<int, int>> food;
	for (int h = 7; h < 24; h++) {
		food.emplace_back(0, h);
	}
	for (int h = 0; h <= 6; h++) {
		food.emplace_back(1, h);
	}
	EXPECT_EQ(avatar->food_times, food);
	EXPECT_EQ(avatar->temperature_steps, 24 * 60);
	EXPECT_EQ(avatar->freezing_steps, 24 * 60);
}

// The palette chosen for an hour, a place, the Avatar's looks, light and
// weather, once any fade or quick blend has run out.
TEST_F(Clock, PaletteChoicesByHourDungeonLooksLightAndWeather) {
	struct Case {
		const char* name;
		int hour;
		int dungeon = 0;
		bool invisible = false;
		bool infravision = false;
		bool cheat_infravision = false;
		bool ambient = false;
		bool spell = false;
		int light = 0;
		bool clouds = false;
		bool fog = false;
		bool no_avatar = false;
		int palette = 0;
	};
	const Case cases[] = {
		{.name = "noon", .hour = 12, .palette = 0},
		{.name = "dawn's first hour of day", .hour = 6, .palette = 0},
		{.name = "midnight", .hour = 0, .palette = 2},
		{.name = "late evening", .hour = 23, .palette = 2},
		{.name = "infravision at night", .hour = 23, .infravision = true, .palette = 0},
		{.name = "the cheat's infravision at night", .hour = 2, .cheat_infravision = true, .palette = 0},
		{.name = "invisible at noon", .hour = 12, .invisible = true, .palette = 3},
		{.name = "invisible with infravision", .hour = 23, .invisible = true, .infravision = true, .palette = 3},
		{.name = "dungeon at noon", .hour = 12, .dungeon = 1, .palette = 2},
		{.name = "dungeon with a torch", .hour = 12, .dungeon = 3, .light = 300, .palette = 11},
		{.name = "dungeon under a light spell", .hour = 12, .dungeon = 1, .spell = true, .palette = 6},
		{.name = "dim light at night", .hour = 23, .light = 100, .palette = 7},
		{.name = "light 223 at night", .hour = 23, .light = 223, .palette = 7},
		{.name = "light 224 at night", .hour = 23, .light = 224, .palette = 11},
		{.name = "light 639 at night", .hour = 1, .light = 639, .palette = 11},
		{.name = "light 640 at night", .hour = 1, .light = 640, .palette = 12},
		{.name = "light by day", .hour = 12, .light = 700, .palette = 0},
		{.name = "light spell at night", .hour = 23, .spell = true, .palette = 6},
		{.name = "light spell by day", .hour = 12, .spell = true, .palette = 0},
		{.name = "ambient light at night", .hour = 23, .ambient = true, .palette = 6},
		{.name = "ambient light by day", .hour = 12, .ambient = true, .palette = 0},
		{.name = "clouds at noon", .hour = 12, .clouds = true, .palette = 4},
		{.name = "clouds under ambient light", .hour = 12, .ambient = true, .clouds = true, .palette = 4},
		{.name = "fog at noon", .hour = 12, .fog = true, .palette = 5},
		{.name = "fog and clouds", .hour = 14, .clouds = true, .fog = true, .palette = 5},
		{.name = "fog at night is not counted", .hour = 22, .fog = true, .palette = 2},
		{.name = "clouds at night", .hour = 23, .clouds = true, .palette = 2},
		{.name = "light and clouds at night", .hour = 23, .light = 100, .clouds = true, .palette = 7},
		{.name = "no Avatar at night", .hour = 23, .no_avatar = true, .palette = 2},
		{.name = "no Avatar, infravision", .hour = 23, .infravision = true, .no_avatar = true, .palette = 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		new_world(!c.no_avatar);
		if (c.invisible) {
			avatar->set_flag(0);
		}
		gwin->set_dungeon_level(c.dungeon);
		gwin->set_infravision(c.infravision ? 1 : 0);
		cheat.infravision = c.cheat_infravision;
		gwin->set_ambient_light(c.ambient);
		gwin->set_special_light(c.spell ? 1000 : 0);
		clock().set_time(0, c.hour, 0, 0);
		if (c.clouds) {
			clock().clouds_changed(true);
		}
		if (c.fog) {
			clock().fog_changed(true);
		}
		clock().set_light_level(c.light);
		settle();
		EXPECT_TRUE(still());
		EXPECT_EQ(number(), c.palette);
		EXPECT_EQ(shown(), value(c.palette));
	}
}

TEST_F(Clock, DaylightAndLooksShowAtOnce) {
	clock().set_light_level(0);
	clock().set_time(0, 12, 0, 0);
	EXPECT_TRUE(still());
	EXPECT_EQ(number(), 0);

	// The first choice at night fades; infravision cuts it short and shows day.
	new_world();
	clock().set_time(0, 23, 0, 0);
	EXPECT_TRUE(clock().is_fading());
	EXPECT_EQ(clock().get_fade_target(), 2);
	gwin->set_infravision(1);
	clock().refresh_palette();
	EXPECT_TRUE(still());
	EXPECT_EQ(number(), 0);
	EXPECT_EQ(shown(), value(0));

	avatar->set_flag(0);
	clock().refresh_palette();
	EXPECT_TRUE(still());
	EXPECT_EQ(number(), 3);
}

TEST_F(Clock, EnteringADungeonFadesInThirtyStepsOverSixHundredMs) {
	clock().set_time(0, 12, 0, 0);
	clock().set_light_level(0);
	ASSERT_TRUE(still());
	gwin->set_dungeon_level(2);
	clock().set_light_level(0); // the paint reports the new dungeon level
	ASSERT_TRUE(clock().is_fading());
	EXPECT_EQ(clock().get_fade_target(), 2);
	EXPECT_EQ(shown(), value(0));
	const struct {
		uint64_t at;
		int shown;
	} steps[] = {{20, between(0, 2, 1, 30)}, {300, between(0, 2, 15, 30)}, {599, between(0, 2, 29, 30)}};
	for (const auto& s : steps) {
		ticks.set(s.at);
		clock().fade_palette_step();
		EXPECT_EQ(shown(), s.shown) << s.at;
		EXPECT_EQ(number(), 0) << s.at;
	}
	ticks.set(600);
	clock().fade_palette_step();
	EXPECT_TRUE(still());
	EXPECT_EQ(clock().get_current_palette(), nullptr);
	EXPECT_EQ(number(), 2);

	// A torch lit halfway through a new fade turns it toward the torch's
	// palette, from where the first one had got to.
	gwin->set_dungeon_level(0);
	clock().set_time(0, 23, 0, 0);
	clock().set_light_level(0);
	settle();
	ASSERT_EQ(number(), 2);
	gwin->set_dungeon_level(1);
	clock().set_light_level(0);
	EXPECT_FALSE(clock().is_fading()); // already showing 2
	ticks.set(10000);
	clock().set_light_level(700);
	ASSERT_TRUE(clock().is_fading());
	ticks.set(10300);
	clock().fade_palette_step();
	const int halfway = shown();
	EXPECT_EQ(halfway, between(2, 12, 15, 30));
	clock().set_light_level(100);
	EXPECT_EQ(clock().get_fade_target(), 7);
	EXPECT_EQ(shown(), halfway);
	ticks.set(10900);
	clock().fade_palette_step();
	EXPECT_EQ(number(), 7);
}

TEST_F(Clock, WeatherBlendsInTwentyTicks) {
	clock().set_time(0, 12, 0, 0);
	clock().set_light_level(0);
	clock().clouds_changed(true);
	ASSERT_NE(clock().get_transition(), nullptr);
	EXPECT_EQ(shown(), value(0));
	clock().set_time(0, 12, 0, 10);
	EXPECT_EQ(shown(), between(0, 4, 10, 20));
	clock().set_time(0, 12, 0, 20);
	EXPECT_TRUE(still());
	EXPECT_EQ(number(), 4);

	clock().clouds_changed(false);
	ASSERT_NE(clock().get_transition(), nullptr);
	clock().set_time(0, 12, 1, 0);
	EXPECT_EQ(number(), 4); // 5 of the 20 ticks
	clock().set_time(0, 12, 2, 0);
	EXPECT_TRUE(still());
	EXPECT_EQ(number(), 0);
	EXPECT_EQ(clock().get_clouds(), 0);
	// More ends than starts leave no debt that would hide the next clouds.
	clock().clouds_changed(false);
	EXPECT_EQ(clock().get_clouds(), 0);
	clock().clouds_changed(true);
	EXPECT_EQ(clock().get_clouds(), 1);

	// A faded refresh always takes the quick blend.
	settle();
	clock().refresh_palette_faded();
	EXPECT_NE(clock().get_transition(), nullptr);
}

TEST_F(Clock, FogCountsOnlyFromSixToTwentyAndNeverBelowNone) {
	const struct {
		int hour;
		bool on;
		int fog;
	} steps[] = {{22, true, 0}, {12, true, 1}, {20, true, 2}, {21, false, 0}, {6, false, 0},
	             {7, true, 1},  {3, true, 0}, {8, false, 0}, {8, true, 1}};
	for (const auto& s : steps) {
		clock().set_time(0, s.hour, 0, 0);
		clock().fog_changed(s.on);
		EXPECT_EQ(clock().get_fog(), s.fog) << s.hour << (s.on ? " on" : " off");
	}
}

TEST_F(Clock, AFixedScreenPaletteStopsFadesAndBlends) {
	clock().set_time(0, 12, 0, 0);
	gwin->set_dungeon_level(1);
	clock().set_light_level(0);
	ASSERT_TRUE(clock().is_fading());
	gwin->get_pal()->fade_out(0);
	clock().fade_palette_step();
	EXPECT_TRUE(still());
	EXPECT_NE(number(), 2); // ended without applying

	// Choices are recorded at once and nothing blends.
	clock().clouds_changed(true);
	EXPECT_TRUE(still());
	EXPECT_EQ(number(), 2);
}

TEST_F(Clock, AdvancingTimeRoundsToQuarterHours) {
	const struct {
		int hour, minute, minutes;
		int day, to_hour, to_minute;
	} cases[] = {
		{6, 0, 7, 1, 6, 0},       {6, 0, 8, 1, 6, 15},    {6, 10, 60, 1, 7, 10}, {23, 50, 22, 2, 0, 5},
		{6, 0, 48 * 60, 3, 6, 0}, {6, 0, -8, 1, 5, 45}, {0, 5, -15, 0, 23, 50},
	};
	for (const auto& c : cases) {
		new_world();
		clock().set_time(1, c.hour, c.minute, 12);
		clock().advance_time(c.minutes);
		EXPECT_EQ(clock().get_tick(), 0);
		EXPECT_EQ(clock().get_day(), c.day) << c.minutes;
		EXPECT_EQ(clock().get_hour(), c.to_hour) << c.minutes;
		EXPECT_EQ(clock().get_minute(), c.to_minute) << c.minutes;
	}
	// The new hour's palette is chosen.
	new_world();
	clock().set_light_level(0);
	clock().advance_time(17 * 60);
	EXPECT_EQ(clock().get_hour(), 23);
	EXPECT_TRUE(still());
	EXPECT_EQ(number(), 2);
}

TEST_F(Clock, SkippingToTheNextPeriodFeedsTheParty) {
	const struct {
		int hour, minute;
		int day, to_hour;
	} cases[] = {{23, 40, 1, 0}, {2, 10, 0, 3}, {3, 0, 0, 6}, {20, 59, 0, 21}};
	for (const auto& c : cases) {
		new_world();
		clock().set_time(0, c.hour, c.minute, 7);
		clock().skip_to_next_period();
		EXPECT_EQ(clock().get_day(), c.day);
		EXPECT_EQ(clock().get_hour(), c.to_hour);
		EXPECT_EQ(clock().get_minute(), 0);
		EXPECT_EQ(clock().get_tick(), 0);
		EXPECT_EQ(avatar->food_times, (std::vector<std::pair<int, int>>{{c.day, c.to_hour}}));
	}
}

TEST_F(Clock, SetTimeWrapsEachFieldIntoItsRange) {
	const struct {
		int hour, minute, tick;
		int to_hour, to_minute, to_tick;
	} cases[] = {{25, 61, 26, 1, 1, 1}, {-1, -1, -1, 23, 59, 24}, {23, 59, 24, 23, 59, 24}};
	for (const auto& c : cases) {
		clock().set_time(4, c.hour, c.minute, c.tick);
		EXPECT_EQ(clock().get_day(), 4);
		EXPECT_EQ(clock().get_hour(), c.to_hour);
		EXPECT_EQ(clock().get_minute(), c.to_minute);
		EXPECT_EQ(clock().get_tick(), c.to_tick);
	}
}

TEST_F(Clock, WhatHoldsTheClockStill) {
	start_clock();
	step(3);
	EXPECT_EQ(clock().get_tick(), 3);

	clock().set_time_rate(5);
	step();
	EXPECT_EQ(clock().get_tick(), 8);
	clock().set_time_rate(0);
	EXPECT_EQ(clock().get_time_rate(), 1);

	// Held time (a Friend Mode guest), stopped time and map-edit mode: the
	// clock keeps its place on the queue but does not advance.
	clock().set_time_held(true);
	step(10);
	EXPECT_EQ(clock().get_tick(), 8);
	EXPECT_TRUE(clock().in_queue());
	clock().set_time_held(false);

	gwin->set_time_stop(1000);
	step(5);
	EXPECT_EQ(clock().get_tick(), 8);
	step(1);
	EXPECT_EQ(clock().get_tick(), 9);

	cheat.map_edit_mode = true;
	clock().on_timer(ticks.now(), window_data());
	EXPECT_EQ(clock().get_tick(), 9);
	cheat.map_edit_mode = false;
	clock().on_timer(ticks.now(), window_data());
	EXPECT_EQ(clock().get_tick(), 10);
}

TEST_F(Clock, TheClockComesBackOneFrameDelayLater) {
	const struct {
		int fps;
		int delay;
	} cases[] = {{5, 200}, {10, 100}, {0, 200}, {-3, 200}, {3, 333}, {5000, 1}};
	for (const auto& c : cases) {
		gwin->set_fps(c.fps);
		EXPECT_EQ(gwin->get_frame_delay(), c.delay) << c.fps;
		Timer_queue& queue = *gwin->get_tqueue();
		queue.clear();
		queue.add(ticks.now(), &clock(), window_data());
		queue.activate(ticks.now());
		EXPECT_EQ(queue.get_remaining(&clock(), ticks.now()), c.delay) << c.fps;
	}
}

TEST_F(Clock, DestroyingTheClockTakesItOffItsQueue) {
	Timer_queue queue;
	{
		Game_clock standalone(&queue);
		queue.add(10, &standalone);
		queue.add(20, &standalone);
	}
	EXPECT_TRUE(queue.empty());
	EXPECT_EQ(clock().get_current_palette(), nullptr);
}
