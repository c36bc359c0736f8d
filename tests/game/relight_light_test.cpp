#include "game/gamewin.h"
#include "game/relight.h"
#include "game/relight_kept.h"
#include "game/relight_vectors.h"
#include "game/row_pool.h"
#include "support/relight_fixtures.h"
#include "support/world_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {
using Relight::Lamp;
using test_support::plane_block;

struct View {
	int x, y, w, h;
};

struct Rgb {
	float r, g, b;
};

// A clear lighting area of w x h from (0, 0), no roof, no lamps, the normal
// view and a clear sky.
Relight::Scene& relight_light_area(int w, int h) {
	test_support::clear_lighting_area(0, 0, w, h);
	Relight::Scene& s = Relight::scene();
	s.under_roof = false;
	s.roof_height = 0;
	Relight::lamps().clear();
	Relight::set_overcast_level(0);
	while (Relight::debug_view() != 0) {
		Relight::next_debug_view();
	}
	return s;
}

Relight_settings relight_light_lit(bool colour, bool soft = false, int night_edges = 0) {
	Relight_settings s;
	s.enabled = true;
	s.colour = colour;
	s.shadows = soft;
	s.night_edges = night_edges;
	return s;
}

void use(const Relight_settings& s) {
	Relight::settings() = s;
}

Rgb light_at(const View& v, int x, int y, const std::vector<float>& buffer = Relight::light_buffer()) {
	const size_t i = (static_cast<size_t>(y - v.y) * static_cast<size_t>(v.w) + static_cast<size_t>(x - v.x)) * 3;
	return {buffer[i], buffer[i + 1], buffer[i + 2]};
}

uint8_t mask_at(const View& v, int x, int y) {
	return Relight::sun_shadow_mask()[static_cast<size_t>(y - v.y) * static_cast<size_t>(v.w) +
	                                  static_cast<size_t>(x - v.x)];
}

void expect_rgb(const Rgb& got, const Rgb& want, const std::string& what) {
	EXPECT_NEAR(got.r, want.r, 1e-4) << what;
	EXPECT_NEAR(got.g, want.g, 1e-4) << what;
	EXPECT_NEAR(got.b, want.b, 1e-4) << what;
}

// No occlusion sample of the pixel rises above it.
bool open_around(const Relight::Scene& s, int x, int y) {
	for (int r : {3, 7}) {
		for (int dy = -1; dy <= 1; ++dy) {
			for (int dx = -1; dx <= 1; ++dx) {
				const int qx = x + r * dx;
				const int qy = y + r * dy;
				if (s.inside(qx, qy) && s.heights[s.index(qx, qy)] > s.heights[s.index(x, y)]) {
					return false;
				}
			}
		}
	}
	return true;
}

void relight_light_cover(int x0, int y0, int w, int h) {
	test_support::plane_roof(x0, y0, w, h);
}

Lamp relight_light_lamp(float x, float y, float z, float radius, float intensity) {
	return test_support::lamp_at(x, y, z, radius, intensity);
}

float lerp(float a, float b, float t) {
	return a + (b - a) * t;
}

// The warm tint of a clear sky for the sun at height s.
Rgb warm(float s) {
	const float e = std::clamp(2 * s, 0.0f, 1.0f);
	return {lerp(1.12f, 1.03f, e), lerp(0.92f, 1.00f, e), lerp(0.72f, 0.95f, e)};
}

constexpr Rgb shade_tint{0.92f, 0.97f, 1.10f};

// How many pixels of the whole view, whose light is all, are lit otherwise
// in a view span columns wide (pushed inside the whole view at its sides)
// and as high as it, around each column in turn.
int differ_in_narrow_views(const View& whole, const std::vector<float>& all, float hour, int span) {
	int differ = 0;
	for (int x = whole.x; x < whole.x + whole.w; ++x) {
		const View narrow{std::clamp(x - span / 2, whole.x, whole.x + whole.w - span), whole.y, span, whole.h};
		Relight::compute_light(nullptr, narrow.x, narrow.y, narrow.w, narrow.h, hour);
		for (int y = whole.y; y < whole.y + whole.h; ++y) {
			const Rgb alone = light_at(narrow, x, y);
			const Rgb in_view = light_at(whole, x, y, all);
			differ += std::memcmp(&alone, &in_view, sizeof alone) != 0 ? 1 : 0;
		}
	}
	return differ;
}
} // namespace

TEST(RelightLight, SunTermsByHour) {
	// Medium strength and soft sunlight under a clear sky: shade 0.30 and a
	// sun boost of 1.12 once the sun stands above 14.5 degrees (7:00 on).
	struct Case {
		float hour;
		bool colour;
		Rgb sunlit;
		Rgb shaded;
	};
	const float s7 = std::sin(std::numbers::pi_v<float> / 12);
	const Rgb w7 = warm(s7);
	const Rgb w12 = warm(1);
	const Case cases[] = {
	    {6.0f, false, {1, 1, 1}, {1, 1, 1}},
	    {7.0f, false, {1.12f, 1.12f, 1.12f}, {0.7f, 0.7f, 0.7f}},
	    {7.0f, true, {w7.r * 1.12f, w7.g * 1.12f, w7.b * 1.12f}, {0.92f * 0.7f, 0.97f * 0.7f, 1.10f * 0.7f}},
	    {12.0f, false, {1.12f, 1.12f, 1.12f}, {0.7f, 0.7f, 0.7f}},
	    {12.0f, true, {w12.r * 1.12f, w12.g * 1.12f, w12.b * 1.12f}, {0.92f * 0.7f, 0.97f * 0.7f, 1.10f * 0.7f}},
	};
	for (const Case& c : cases) {
		Relight::Scene& s = relight_light_area(160, 160);
		plane_block(50, 50, 20, 20, 60);
		use(relight_light_lit(c.colour));
		const View v{0, 0, 160, 160};
		Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, c.hour);
		const std::string what = std::to_string(c.hour) + (c.colour ? " colour" : " palette");
		int sunlit = 0;
		int shaded = 0;
		for (int y = 0; y < v.h; ++y) {
			for (int x = 0; x < v.w; ++x) {
				if (s.heights[s.index(x, y)] != 0 || !open_around(s, x, y)) {
					continue;
				}
				const bool dark = mask_at(v, x, y) != 0;
				(dark ? shaded : sunlit) += 1;
				expect_rgb(light_at(v, x, y), dark ? c.shaded : c.sunlit, what + " at " + std::to_string(x) + "," +
				                                                           std::to_string(y));
				if (HasFailure()) {
					return;
				}
			}
		}
		EXPECT_GT(sunlit, 0) << what;
		if (c.hour == 6.0f) {
			EXPECT_EQ(shaded, 0) << "a sun on the horizon casts nothing";
		} else {
			EXPECT_GT(shaded, 0) << what;
		}
		if (c.hour == 12.0f) {
			// The noon sun stands toward -y: shadows fall toward +y.
			EXPECT_EQ(mask_at(v, 66, 78), 1);
			EXPECT_EQ(mask_at(v, 60, 40), 0);
		}
	}
}

TEST(RelightLight, OcclusionBesideAWall) {
	// A one-pixel wall at column 33; at 6:00 the light is occlusion alone.
	struct Case {
		int px;
		int height;
		int base;
		int strength;
		float overcast;
		float total; // of the 16 samples
	};
	const Case cases[] = {
	    {30, 20, 0, 1, 0, 3},         // radius 3: three samples reach the wall, each counts 1
	    {30, 8, 0, 1, 0, 2},          // (8 - 5) / 4.5 each
	    {30, 5, 0, 1, 0, 0},          // a rise of 5 is no wall
	    {30, 40, 20, 1, 0, 0},        // a wall standing on a higher level
	    {26, 20, 0, 1, 0, 3},         // radius 7: min(1, 15 / 10.5)
	    {26, 12, 0, 1, 0, 3 * 7.0f / 10.5f},
	    {30, 20, 0, 2, 0, 3},         // high strength
	    {30, 20, 0, 0, 1, 3},         // low strength under fog
	};
	for (const Case& c : cases) {
		Relight::Scene& s = relight_light_area(64, 64);
		for (int y = 0; y < 64; ++y) {
			const size_t i = s.index(33, y);
			s.heights[i] = static_cast<uint8_t>(c.height);
			s.bases[i] = static_cast<uint8_t>(c.base);
		}
		Relight::set_overcast_level(c.overcast);
		Relight_settings set = relight_light_lit(false);
		set.strength = c.strength;
		use(set);
		const View v{0, 0, 64, 64};
		Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, 6.0f);
		const float o = std::array{0.18f, 0.30f, 0.45f}[static_cast<size_t>(c.strength)];
		const float z = c.overcast * c.overcast * (3 - 2 * c.overcast);
		const float strength = (0.5f * o + 0.15f) * (1 - 0.5f * z);
		const float ao = 1 - c.total * strength / 16;
		const std::string what = std::to_string(c.px) + " h" + std::to_string(c.height) + " b" + std::to_string(c.base);
		expect_rgb(light_at(v, c.px, 32), {ao, ao, ao}, what);
	}
}

TEST(RelightLight, DungeonAndFullOvercastLeaveOnlyOcclusion) {
	test_support::World world;
	Game_window& gwin = world.window();
	struct Case {
		bool dungeon;
		float overcast;
	};
	for (const Case c : {Case{true, 0}, Case{false, 1}}) {
		Relight::Scene& s = relight_light_area(160, 160);
		plane_block(50, 50, 20, 20, 60);
		relight_light_cover(100, 100, 40, 40);
		gwin.set_dungeon_level(c.dungeon ? 1 : 0);
		Relight::set_overcast_level(c.overcast);
		use(relight_light_lit(true, true));
		const View v{0, 0, 160, 160};
		Relight::compute_light(&gwin, v.x, v.y, v.w, v.h, 12.0f);
		if (c.dungeon) {
			EXPECT_EQ(std::count(Relight::sun_shadow_mask().begin(), Relight::sun_shadow_mask().end(), 1), 0);
		}
		for (int y = 0; y < v.h; ++y) {
			for (int x = 0; x < v.w; ++x) {
				if (s.heights[s.index(x, y)] == 0 && open_around(s, x, y)) {
					expect_rgb(light_at(v, x, y), {1, 1, 1}, std::to_string(x) + "," + std::to_string(y));
				}
				if (HasFailure()) {
					return;
				}
			}
		}
	}
	gwin.set_dungeon_level(0);
}

TEST(RelightLight, HardAndSoftShadowShares) {
	for (const bool soft : {false, true}) {
		Relight::Scene& s = relight_light_area(160, 160);
		plane_block(50, 50, 20, 20, 60);
		use(relight_light_lit(false, soft));
		const View v{0, 0, 160, 160};
		Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, 12.0f);
		std::set<int> shares;
		for (int y = 0; y < v.h; ++y) {
			for (int x = 0; x < v.w; ++x) {
				if (s.heights[s.index(x, y)] != 0 || !open_around(s, x, y)) {
					continue;
				}
				int set = 0;
				const int r = soft ? 2 : 0;
				for (int dy = -r; dy <= r; ++dy) {
					for (int dx = -r; dx <= r; ++dx) {
						set += mask_at(v, std::clamp(x + dx, 0, v.w - 1), std::clamp(y + dy, 0, v.h - 1));
					}
				}
				const float share = static_cast<float>(set) / static_cast<float>((2 * r + 1) * (2 * r + 1));
				shares.insert(set);
				const float want = 1.12f * (1 - share) + share * 0.7f;
				expect_rgb(light_at(v, x, y), {want, want, want}, std::to_string(x) + "," + std::to_string(y));
				if (HasFailure()) {
					return;
				}
			}
		}
		if (soft) {
			EXPECT_GT(shares.size(), 5u) << "soft shadows step through the 5 x 5 box";
		} else {
			EXPECT_EQ(shares, (std::set<int>{0, 1}));
		}
	}
}

TEST(RelightLight, RoomsWithAndWithoutDaylight) {
	// A room [21, 69) under a roof over [20, 70), walled all round.
	struct Case {
		const char* name;
		bool door;
		int window_x; // inner point of a window lamp; -1000: none
		bool daylit;
	};
	const Case cases[] = {
	    {"shut", false, -1000, false},
	    {"door", true, -1000, true},
	    {"window inside", false, 40, true},
	    {"window 6 away", false, 15, true},
	    {"window 7 away", false, 14, false},
	};
	// Areas of whole groups of sixteen pixels a row and of a few more.
	for (const int width : {96, 101}) {
		for (const Case& c : cases) {
			Relight::Scene& s = relight_light_area(width, 96);
			relight_light_cover(20, 20, 50, 50);
			for (int i = 20; i < 70; ++i) {
				for (const auto& [x, y] : {std::pair{20, i}, std::pair{69, i}, std::pair{i, 20}, std::pair{i, 69}}) {
					s.heights[s.index(x, y)] = 40;
				}
			}
			if (c.door) {
				for (int y = 40; y < 44; ++y) {
					s.heights[s.index(20, y)] = 0;
				}
			}
			if (c.window_x != -1000) {
				Lamp w = relight_light_lamp(0, 0, 0, 64, 0.8f);
				w.window = true;
				w.inner_x = c.window_x;
				w.inner_y = 30;
				Relight::lamps().push_back(w);
			}
			const View v{0, 0, width, 96};
			Relight::daylit_room_mask(v.x, v.y, v.w, v.h);
			const auto daylit = [&](int x, int y) {
				return Relight::daylit_rooms()[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
			};
			EXPECT_EQ(daylit(45, 45), c.daylit ? 1 : 0) << c.name;
			EXPECT_EQ(daylit(69, 45), c.daylit ? 1 : 0) << c.name << ": the wall joins its room";
			EXPECT_EQ(daylit(10, 10), 0) << c.name << ": open ground is no room";

			Relight::lamps().clear();
			if (c.window_x != -1000) {
				Lamp w = relight_light_lamp(0, 0, 0, 0, 0); // lights nothing, still opens the room
				w.window = true;
				w.inner_x = c.window_x;
				w.inner_y = 30;
				Relight::lamps().push_back(w);
			}
			use(relight_light_lit(false));
			Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, 12.0f);
			// Noon, medium: indoor darkness 0.32, a daylit room only 0.06.
			const float want = c.daylit ? 0.94f : 0.68f;
			expect_rgb(light_at(v, 45, 45), {want, want, want}, c.name);
		}
	}
}

TEST(RelightLight, WhatTheLightKeepsFollowsEveryEditOfTheScene) {
	// Two walled rooms under roofs: one in the view with a door, one mostly
	// beyond the view's left edge and shut; a tower between them whose
	// shadow moves with the hour, a block just above the view and an actor
	// in a gap of the shut room's wall. Each edit comes after a frame that filled
	// what the light keeps; the next frame must equal one made afresh.
	struct Edit {
		const char* name;
		std::function<void(Relight::Scene&, View&, float&)> apply;
	};
	const auto at = [](Relight::Scene& s, int x, int y) { return s.index(x, y); };
	const Edit edits[] = {
	    {"a height within the samples' reach beside the view",
	     [&](Relight::Scene& s, View&, float&) { s.heights[at(s, 37, 60)] = 60; }},
	    {"bases above the view", [&](Relight::Scene& s, View&, float&) {
		     for (int x = 100; x < 106; ++x) {
			     s.bases[at(s, x, 23)] = 60;
		     }
	     }},
	    {"a door opened beyond the view", [&](Relight::Scene& s, View&, float&) {
		     for (int y = 60; y < 64; ++y) {
			     s.heights[at(s, 5, y)] = 0;
		     }
	     }},
	    {"a roof lifted beyond the view", [&](Relight::Scene& s, View&, float&) {
		     for (int x = 10; x < 13; ++x) {
			     s.roofs[at(s, x, 70)] = 0;
		     }
	     }},
	    {"the actor in the wall's gap stands lower",
	     [&](Relight::Scene& s, View&, float&) { s.ground_save[at(s, 5, 61)] = 0; }},
	    {"the actor in the wall's gap walks off",
	     [&](Relight::Scene& s, View&, float&) { s.actors[at(s, 5, 61)] = 0; }},
	    {"the roof height", [&](Relight::Scene& s, View&, float&) { s.roof_height = 40; }},
	    {"a window's inner point moved into the shut room",
	     [&](Relight::Scene&, View&, float&) { Relight::lamps()[0].inner_x = 20; }},
	    {"the view a pixel to the right", [&](Relight::Scene&, View& v, float&) { ++v.x; }},
	    {"the hour", [&](Relight::Scene&, View&, float& hour) { hour = 8.5f; }},
	};
	for (const bool wide : {true, false}) {
		Relight::use_wide_vectors(wide);
		for (const Edit& edit : edits) {
			Relight::Scene& s = relight_light_area(200, 150);
			s.under_roof = true;
			const auto walls = [&](int x0, int y0, int x1, int y1) {
				relight_light_cover(x0, y0, x1 - x0, y1 - y0);
				for (int x = x0; x < x1; ++x) {
					s.heights[at(s, x, y0)] = s.heights[at(s, x, y1 - 1)] = 40;
				}
				for (int y = y0; y < y1; ++y) {
					s.heights[at(s, x0, y)] = s.heights[at(s, x1 - 1, y)] = 40;
				}
			};
			walls(60, 50, 140, 110);
			for (int y = 70; y < 75; ++y) {
				s.heights[at(s, 60, y)] = 0;
			}
			walls(5, 40, 50, 100);
			// A gap in the shut room's wall where an actor stands on ground
			// as high as the wall.
			s.heights[at(s, 5, 61)] = 0;
			s.actors[at(s, 5, 61)] = 1;
			s.ground_save[at(s, 5, 61)] = 40;
			plane_block(52, 66, 6, 12, 100);
			plane_block(100, 20, 6, 6, 50);
			Lamp window = relight_light_lamp(0, 0, 0, 0, 0);
			window.window = true;
			window.inner_x = 180;
			window.inner_y = 70;
			Relight::lamps().push_back(window);
			use(relight_light_lit(true, true));
			View v{40, 30, 120, 90};
			float hour = 12.0f;
			Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, hour);
			const std::vector<float> before = Relight::light_buffer();
			const std::vector<uint8_t> daylit_before = Relight::daylit_rooms();
			edit.apply(s, v, hour);
			Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, hour);
			const std::vector<float> kept = Relight::light_buffer();
			const std::vector<uint8_t> daylit_kept = Relight::daylit_rooms();
			Relight::forget_kept_light();
			Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, hour);
			const std::string what = std::string(edit.name) + (wide ? "" : ", narrow");
			ASSERT_EQ(kept.size(), Relight::light_buffer().size()) << what;
			EXPECT_EQ(std::memcmp(kept.data(), Relight::light_buffer().data(), kept.size() * sizeof(float)), 0) << what;
			EXPECT_EQ(daylit_kept, Relight::daylit_rooms()) << what;
			EXPECT_TRUE(before != Relight::light_buffer() || daylit_before != Relight::daylit_rooms())
			    << what << ": the edit changes the frame";
		}
	}
	Relight::use_wide_vectors(true);
}

TEST(RelightLight, AnEmptyAreaHasNoRooms) {
	Relight::set_lighting_area(0, 0, 0, 0);
	Relight::find_daylit_rooms();
	Relight::daylit_room_mask(0, 0, 4, 4);
	EXPECT_EQ(Relight::daylit_rooms(), std::vector<uint8_t>(16, 0));
}

TEST(RelightLight, DaylightSpillsThroughTheOpenSide) {
	// Covered floor left of column 100, open floor right of it.
	Relight::Scene& s = relight_light_area(160, 64);
	relight_light_cover(0, 0, 100, 64);
	s.under_roof = true;
	use(relight_light_lit(false));
	const View v{0, 0, 160, 64};
	Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, 12.0f);
	for (int j : {1, 10, 40, 55, 56, 60}) {
		const int d = 3 * j;
		float want = 0.94f;
		if (d < 168) {
			const float f = 1 - static_cast<float>(d) / 168;
			want += (1.12f - want) * 0.75f * f * f;
		}
		expect_rgb(light_at(v, 100 - j, 32), {want, want, want}, "distance " + std::to_string(d));
	}
	expect_rgb(light_at(v, 130, 32), {1.12f, 1.12f, 1.12f}, "open ground");
}

TEST(RelightLight, WindowLightFromTheSun) {
	// Open floor above row 8, covered below; the noon sun shines down
	// through the opening onto the floor up to 26 pixels of ray height.
	for (const bool wall : {false, true}) {
		Relight::Scene& s = relight_light_area(160, 128);
		relight_light_cover(0, 8, 160, 120);
		if (wall) {
			plane_block(0, 15, 160, 4, 60);
		}
		s.under_roof = true;
		use(relight_light_lit(false));
		const View v{0, 0, 160, 128};
		Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, 12.0f);
		float want = 0.68f; // behind the wall: a shut room
		if (!wall) {
			const float f = 1 - 63.0f / 168;
			want = 0.94f + (1.12f - 0.94f) * 0.75f * f * f;
			want += (1.08f * 1.12f - want) * 0.9f;
		}
		expect_rgb(light_at(v, 80, 28), {want, want, want}, wall ? "wall" : "no wall");
		const float deep = wall ? 0.68f : 0.94f; // no ray and no spill reaches it
		expect_rgb(light_at(v, 80, 100), {deep, deep, deep}, wall ? "deep, wall" : "deep");
	}
}

TEST(RelightLight, AWindowsLightIsTheSameInANarrowView) {
	// Sun rays through openings in a roof over floor and walls of every
	// height, nothing casting a sun shadow and no open floor (the openings
	// stand higher than any floor): a pixel's light then depends on the view
	// only through where it lies, and with soft shadows through the view's
	// edges within the box around it. A view one column wide (five with
	// soft shadows, a pixel in its middle) has its rays go one at a time, the
	// whole view sixteen together, their samples leaving the area on each
	// side and at the top.
	struct Case {
		const char* name;
		float hour;
		int roof_height;
		bool soft;
	};
	const Case cases[] = {
	    {"morning", 7.5f, 0, false},
	    {"morning, soft", 7.5f, 0, true},
	    {"noon, a raised roof, soft", 12.0f, 40, true},
	    {"afternoon", 16.5f, 8, false},
	    {"the sun straight up the rows, soft", 9.0f, 0, true},
	    {"a roof near the top", 7.5f, 232, false},
	    // Hours at which rounding gives one step of the rays a wall rise one
	    // greater from some floor heights than from the others.
	    {"afternoon, parted by rounding", 16.797f, 0, false},
	    {"morning, parted by rounding, soft", 8.382f, 8, true},
	};
	const View whole{0, 0, 70, 60};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Relight::Scene& s = relight_light_area(whole.w, whole.h);
		s.under_roof = true;
		s.roof_height = c.roof_height;
		const int floor_top = c.roof_height + 8;
		const int lowest_floor = std::max(0, floor_top - 8);
		uint32_t seed = 77;
		auto next = [&](int n) {
			seed = seed * 1664525u + 1013904223u;
			return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
		};
		for (size_t i = 0; i < s.heights.size(); ++i) {
			// Mostly floor, some walls; openings one pixel or a few wide.
			const bool opening = next(9) == 0 || (i / 3 % 23 == 0 && i / static_cast<size_t>(whole.w) % 5 == 0);
			const int height = opening ? floor_top + 1 + next(12)
			                           : (next(10) == 0 ? floor_top + 1 + next(60)
			                                            : lowest_floor + next(floor_top + 1 - lowest_floor));
			s.heights[i] = static_cast<uint8_t>(std::min(height, 255));
			s.roofs[i] = opening ? 0 : 1;
			s.faces[i] = static_cast<uint8_t>(next(3));
		}
		use(relight_light_lit(false, c.soft));
		Relight::compute_light(nullptr, whole.x, whole.y, whole.w, whole.h, c.hour);
		const std::vector<float> all = Relight::light_buffer();
		// Out from under the roof no ray is cast, and nothing else changes:
		// the rays light some pixels and not all.
		s.under_roof = false;
		Relight::compute_light(nullptr, whole.x, whole.y, whole.w, whole.h, c.hour);
		const std::vector<float> unrayed = Relight::light_buffer();
		s.under_roof = true;
		int rayed = 0;
		int shut = 0;
		for (size_t i = 0; i < all.size(); i += 3) {
			if (s.roofs[i / 3] != 0 && s.heights[i / 3] <= floor_top) {
				(all[i] != unrayed[i] ? rayed : shut) += 1;
			}
		}
		EXPECT_GT(rayed, 40);
		EXPECT_GT(shut, 40);
		EXPECT_EQ(differ_in_narrow_views(whole, all, c.hour, c.soft ? 5 : 1), 0);
	}
}

TEST(RelightLight, NightEdges) {
	test_support::World world;
	Game_window& gwin = world.window();
	gwin.set_view_size(320, 200);
	struct Case {
		float hour;
		int edges;
		bool dungeon;
		float q;
	};
	const Case cases[] = {
	    {0.0f, 1, false, 0.35f}, {0.0f, 2, false, 0.55f}, {0.0f, 0, false, 0},
	    {12.0f, 1, false, 0},    {12.0f, 1, true, 0.7f * 0.35f},
	};
	for (const Case& c : cases) {
		relight_light_area(320, 200);
		gwin.set_dungeon_level(c.dungeon ? 1 : 0);
		use(relight_light_lit(false, false, c.edges));
		const View v{0, 0, 320, 200};
		Relight::compute_light(&gwin, v.x, v.y, v.w, v.h, c.hour);
		const float day = c.hour == 12.0f && !c.dungeon ? 1.12f : 1.0f;
		const std::string what = std::to_string(c.hour) + " " + std::to_string(c.edges);
		expect_rgb(light_at(v, 160, 100), {day, day, day}, what + " middle");
		const float corner = day * (1 - c.q);
		expect_rgb(light_at(v, 0, 0), {corner, corner, corner}, what + " corner");
		const float r = (1 - 0.45f) / 0.95f;
		const float side = day * (1 - r * r * (3 - 2 * r) * c.q);
		expect_rgb(light_at(v, 0, 100), {side, side, side}, what + " side");
	}
	gwin.set_dungeon_level(0);
}

TEST(RelightLamps, StrengthByTimeAndCover) {
	// The lamp stands 5 above the floor, its ground point 50 to the right of
	// the lit pixel (50, 50): 0.9 (1 - 50.25 / 100)^2 before side shading.
	const float len = std::sqrt(50.0f * 50 + 25);
	const float fall = (1 - len / 100) * (1 - len / 100);
	const float side = 0.4f + 0.6f * 5 / len;
	struct Case {
		const char* name;
		float s;
		bool up;
		bool covered;
		bool window;
		bool glow;
		bool unconditional;
		float v;
	};
	const Case cases[] = {
	    {"night, open", -1, false, false, false, false, false, 1},
	    {"noon, open", 1, true, false, false, false, false, 0},
	    {"noon, covered", 1, true, true, false, false, false, 0.5f},
	    {"night, covered", -1, false, true, false, false, false, 1},
	    {"dusk, open", 0.125f, true, false, false, false, false, 0.5f},
	    {"low sun not up", 0.04f, false, false, false, false, false, 1},
	    {"glow at noon", 1, true, false, false, true, false, 0.4f},
	    {"unconditional glow at noon", 1, true, false, false, true, true, 0},
	    {"window at noon, covered", 1, true, true, true, false, false, 1},
	    {"window at noon, open", 1, true, false, true, false, false, 0},
	    {"window at night, covered", -1, false, true, true, false, false, 0},
	    {"glowing window, open", 1, true, false, true, true, false, 0.4f},
	};
	for (const Case& c : cases) {
		relight_light_area(200, 100);
		if (c.covered) {
			relight_light_cover(0, 0, 200, 100);
		}
		Lamp l = relight_light_lamp(100, 50, 5, 100, 1);
		l.window = c.window;
		l.glow = c.glow;
		l.unconditional = c.unconditional;
		Relight::lamps().push_back(l);
		use(relight_light_lit(true));
		std::vector<float> target(200 * 100 * 3, 0.0f);
		Relight::add_lamps(nullptr, 0, 0, 200, 100, c.s, c.up, true, target);
		Rgb colour{1.00f, 0.72f, 0.42f};
		if (c.window) {
			colour = {1.05f, 0.98f, 0.88f};
		} else if (c.glow) {
			colour = {0.45f, 0.70f, 1.30f};
		}
		const float h = c.v * 0.9f * fall * (c.glow ? 1 : side);
		expect_rgb(light_at({0, 0, 200, 100}, 50, 50, target), {h * colour.r, h * colour.g, h * colour.b}, c.name);
	}
}

TEST(RelightLamps, ColoursAndSideShading) {
	struct Case {
		bool colour;
		bool window;
		bool glow;
		bool white;
		Rgb rgb;
	};
	const Case colours[] = {
	    {true, true, false, false, {1.05f, 0.98f, 0.88f}},  {false, true, false, false, {1.05f, 1, 1}},
	    {true, false, true, true, {0.45f, 0.70f, 1.30f}},   {false, false, true, true, {0.85f, 0.92f, 1}},
	    {false, false, true, false, {1, 1, 1}},             {true, false, false, true, {0.85f, 0.92f, 1}},
	    {false, false, false, true, {0.85f, 0.92f, 1}},     {false, false, false, false, {1, 1, 1}},
	};
	const View v{0, 0, 200, 100};
	for (const Case& c : colours) {
		relight_light_area(200, 100);
		relight_light_cover(0, 0, 200, 100); // windows light covered floor only
		Lamp l = relight_light_lamp(50, 50, 0, 40, 1);
		l.flat = true;
		l.window = c.window;
		l.glow = c.glow;
		l.white = c.white;
		Relight::lamps().push_back(l);
		use(relight_light_lit(c.colour));
		std::vector<float> target(200 * 100 * 3, 0.0f);
		Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, c.colour, target);
		const float v_strength = c.window ? 0.0f : 1.0f;
		const float h = std::max(v_strength, c.glow ? 0.4f : 0.0f) * 0.9f * 0.75f * 0.75f; // 10 of 40 away
		const Rgb got = light_at(v, 60, 50, target);
		expect_rgb(got, {h * c.rgb.r, h * c.rgb.g, h * c.rgb.b},
		           std::string(c.colour ? "colour" : "palette") + (c.window ? " window" : "") + (c.glow ? " glow" : "") +
		               (c.white ? " white" : ""));
	}

	// Side shading by the face the light falls on.
	const float len = std::sqrt(50.0f * 50 + 25);
	struct Face {
		int face;
		int height;
		float factor;
	};
	const Face faces[] = {
	    {0, 0, 0.4f + 0.6f * 5 / len},
	    {1, 0, 0.4f + 0.6f * 50 / len},
	    {2, 0, 0.4f},
	};
	for (const Face& f : faces) {
		Relight::Scene& s = relight_light_area(200, 100);
		s.faces[s.index(50, 50)] = static_cast<uint8_t>(f.face);
		Relight::lamps().push_back(relight_light_lamp(100, 50, 5, 100, 1));
		use(relight_light_lit(false));
		std::vector<float> target(200 * 100 * 3, 0.0f);
		Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, false, target);
		const float h = 0.9f * (1 - len / 100) * (1 - len / 100) * f.factor;
		expect_rgb(light_at(v, 50, 50, target), {h, h, h}, "face " + std::to_string(f.face));
	}
	// A pixel more than 4 above the lamp takes 0.45 and is never shadowed.
	Relight::Scene& s = relight_light_area(200, 100);
	s.heights[s.index(50, 50)] = 20;
	Relight::lamps().push_back(relight_light_lamp(100, 50, 5, 100, 1));
	std::vector<float> target(200 * 100 * 3, 0.0f);
	Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, false, target);
	const float high = std::sqrt(30.0f * 30 + 20 * 20 + 15 * 15);
	const float h = 0.9f * (1 - high / 100) * (1 - high / 100) * 0.45f;
	expect_rgb(light_at(v, 50, 50, target), {h, h, h}, "above the lamp");
}

TEST(RelightLamps, ReachOverRaisedSurfaces) {
	// A lamp 200 high with a reach of 40 stands over the middle of a
	// 200-high platform drawn 200 up and left of the lamp's ground point
	// (300, 250): the platform's pixels whose ground points lie within 40 of
	// it are lit, those further out and the ground under the lamp are not.
	relight_light_area(400, 300);
	plane_block(60, 10, 100, 86, 200);
	Lamp l = relight_light_lamp(300, 250, 200, 40, 1);
	l.soft_falloff = true;
	Relight::lamps().push_back(l);
	use(relight_light_lit(true));
	const View v{0, 0, 400, 300};
	std::vector<float> target(400 * 300 * 3, 0.0f);
	Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, true, target);
	const struct {
		int x, y;
		bool lit;
	} cases[] = {{100, 50, true}, {138, 50, true}, {141, 50, false}, {62, 50, true},  {59, 50, false},
	             {100, 88, true}, {100, 91, false}, {100, 12, true}, {300, 250, false}, {280, 230, false}};
	for (const auto& c : cases) {
		const Rgb got = light_at(v, c.x, c.y, target);
		if (c.lit) {
			EXPECT_GT(got.r, 0.01f) << c.x << ", " << c.y;
		} else {
			EXPECT_EQ(got.r, 0.0f) << c.x << ", " << c.y;
		}
	}
	// Straight under the lamp: full strength, face shading of a top lit
	// from its own level (cosine 0).
	const float h = 0.9f * 0.75f * 0.4f;
	expect_rgb(light_at(v, 100, 50, target), {h * 1.00f, h * 0.72f, h * 0.42f}, "under the lamp");
}

TEST(RelightLamps, FlatGlowDiscsIgnoreWalls) {
	relight_light_area(200, 100);
	plane_block(104, 0, 6, 100, 120);
	Lamp l = relight_light_lamp(100, 50, 0, 30, 1);
	l.flat = true;
	l.glow = true;
	Relight::lamps().push_back(l);
	use(relight_light_lit(true));
	const View v{0, 0, 200, 100};
	std::vector<float> target(200 * 100 * 3, 0.0f);
	Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, true, target);
	for (const auto& [x, dist] : {std::pair{110, 10.0f}, std::pair{90, 10.0f}, std::pair{106, 6.0f}, std::pair{75, 25.0f}}) {
		const float f = 1 - dist / 30;
		const float h = 0.9f * f * f;
		expect_rgb(light_at(v, x, 50, target), {0.45f * h, 0.70f * h, 1.30f * h}, std::to_string(x));
	}
	expect_rgb(light_at(v, 130, 50, target), {0, 0, 0}, "the disc's rim");
}

TEST(RelightLamps, BuriedLampsAreDropped) {
	struct Case {
		int cover_height;
		bool flat;
		bool unconditional;
		bool lit;
	};
	const Case cases[] = {
	    {30, false, false, false}, // a table top 30 high over a lamp 10 high
	    {22, false, false, true},  // 12 above is not yet covered
	    {30, false, true, true},   // unconditional lamps are never buried
	    {30, true, false, true},   // a flat lamp tests its burial height (20)
	    {33, true, false, false},
	};
	for (const Case& c : cases) {
		Relight::Scene& s = relight_light_area(200, 100);
		s.heights[s.index(90, 40)] = static_cast<uint8_t>(c.cover_height); // the lamp's ground point
		Lamp l = relight_light_lamp(100, 50, 10, 60, 1);
		l.flat = c.flat;
		l.burial_z = 20;
		l.unconditional = c.unconditional;
		Relight::lamps().push_back(l);
		use(relight_light_lit(false));
		std::vector<float> target(200 * 100 * 3, 0.0f);
		Relight::add_lamps(nullptr, 0, 0, 200, 100, -1, false, false, target);
		const bool any = std::any_of(target.begin(), target.end(), [](float f) { return f > 0; });
		EXPECT_EQ(any, c.lit) << c.cover_height << " " << c.flat << " " << c.unconditional;
	}
}

TEST(RelightLamps, ShadowsHardAndSoftWithTheFloor) {
	// A wall over columns 70 .. 74 between the lamp at x 100 and the left.
	const View v{0, 0, 200, 100};
	for (const bool soft : {false, true}) {
		relight_light_area(200, 100);
		plane_block(70, 0, 5, 100, 60);
		Relight::lamps().push_back(relight_light_lamp(100, 50, 10, 100, 1));
		use(relight_light_lit(false, soft));
		std::vector<float> target(200 * 100 * 3, 0.25f);
		Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, false, target);
		std::vector<float> open(200 * 100 * 3, 0.25f);
		relight_light_area(200, 100);
		Relight::lamps().push_back(relight_light_lamp(100, 50, 10, 100, 1));
		Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, false, open);
		const std::string what = soft ? "soft" : "hard";
		EXPECT_FLOAT_EQ(light_at(v, 40, 50, target).r, 0.25f) << what << ": deep in the shadow";
		EXPECT_GT(light_at(v, 40, 50, open).r, 0.3f);
		EXPECT_FLOAT_EQ(light_at(v, 90, 50, target).r, light_at(v, 90, 50, open).r) << what << ": in the open";
		const float edge = light_at(v, 69, 50, target).r;
		if (soft) {
			EXPECT_GT(edge, 0.25f + 1e-3f) << "the shadow's edge keeps part of the light";
			EXPECT_LT(edge, light_at(v, 69, 50, open).r - 1e-3f);
		} else {
			EXPECT_FLOAT_EQ(edge, 0.25f);
		}
	}
}

namespace {
// A town with roofs, lamps of every kind and an indoor camera.
void busy_scene(int w, int h) {
	Relight::Scene& s = relight_light_area(w, h);
	test_support::plane_town(777);
	relight_light_cover(w / 4, h / 4, w / 3, h / 3);
	s.under_roof = true;
	s.roof_height = 8;
	test_support::scatter_lamps(24, w, h, 99);
}
} // namespace

TEST(RelightLightThreads, PoolEqualsOneThread) {
	Row_pool& pool = Relight::row_pool();
	struct Case {
		float hour;
		bool colour;
		bool soft;
	};
	const Case cases[] = {{12.0f, true, true}, {12.0f, false, false}, {18.4f, true, false},
	                      {18.4f, false, true}, {22.0f, true, true},  {6.5f, false, true}};
	const View v{20, 10, 280, 180};
	std::array<uint8_t, 768> palette{};
	for (size_t i = 0; i < palette.size(); ++i) {
		palette[i] = static_cast<uint8_t>((i * 37) % 64);
	}
	Relight::use_palette(palette.data());
	for (const Case& c : cases) {
		busy_scene(320, 200);
		use(relight_light_lit(c.colour, c.soft, 2));
		std::vector<std::vector<float>> results;
		std::vector<std::vector<uint8_t>> frames;
		for (const bool single : {true, false}) {
			pool.set_single(single);
			Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, c.hour);
			results.push_back(Relight::light_buffer());
			results.push_back(c.colour ? Relight::lamp_light_buffer() : std::vector<float>{});
			std::vector<uint8_t> frame(320 * 200);
			for (size_t i = 0; i < frame.size(); ++i) {
				frame[i] = static_cast<uint8_t>(i * 7);
			}
			Relight::present(nullptr, v.x, v.y, v.w, v.h, frame.data(), 320, c.colour);
			frames.push_back(frame);
			if (c.colour) {
				const std::vector<uint32_t>& li = Relight::light_image();
				const std::vector<uint32_t>& la = Relight::lamp_image();
				frames.emplace_back(reinterpret_cast<const uint8_t*>(li.data()),
				                    reinterpret_cast<const uint8_t*>(li.data() + li.size()));
				frames.emplace_back(reinterpret_cast<const uint8_t*>(la.data()),
				                    reinterpret_cast<const uint8_t*>(la.data() + la.size()));
			}
		}
		pool.set_single(false);
		const std::string what = std::to_string(c.hour) + (c.colour ? " colour" : " palette");
		ASSERT_EQ(results[0].size(), results[2].size());
		EXPECT_EQ(std::memcmp(results[0].data(), results[2].data(), results[0].size() * sizeof(float)), 0) << what;
		EXPECT_EQ(results[1].size(), results[3].size());
		if (!results[1].empty()) {
			EXPECT_EQ(std::memcmp(results[1].data(), results[3].data(), results[1].size() * sizeof(float)), 0) << what;
		}
		const size_t half = frames.size() / 2;
		for (size_t i = 0; i < half; ++i) {
			EXPECT_EQ(frames[i], frames[half + i]) << what << " frame " << i;
		}
	}
}

namespace {
// Planes of every height and base byte: runs of 0 and of 255 among noise,
// the same for the same seed.
void relight_light_noise(int w, int h, uint32_t seed) {
	Relight::Scene& s = relight_light_area(w, h);
	auto next = [&] {
		seed = seed * 1664525u + 1013904223u;
		return static_cast<uint8_t>(seed >> 24);
	};
	for (size_t i = 0; i < s.heights.size(); ++i) {
		const size_t run = i / 37 % 5;
		const uint8_t v = run == 0 ? 0 : run == 1 ? 255 : next();
		s.heights[i] = v;
		s.casters[i] = v;
		s.bases[i] = run == 2 ? 255 : next();
		s.faces[i] = static_cast<uint8_t>(next() % 3);
	}
	relight_light_cover(w / 3, 0, w / 3, h);
	s.under_roof = true;
}
} // namespace

TEST(RelightLight, WideAndNarrowVectorsGiveTheSameLight) {
	if (!Relight::use_wide_vectors(true)) {
		GTEST_SKIP() << "the processor has no AVX2";
	}
	struct Case {
		float hour;
		bool colour;
		bool soft;
	};
	const Case cases[] = {{7.5f, true, true}, {12.0f, false, false}, {21.0f, true, false}};
	// Views whose rows end at every place in a group of eight.
	const View views[] = {{8, 8, 144, 80}, {9, 11, 141, 77}, {0, 0, 160, 96}};
	// Lamps of every kind over the noise; lamps beyond each side of the
	// area, whose rays leave it; and lamps of sizes a ray march meets only
	// at its edges: far outside the area, of a reach far beyond it, high
	// above it.
	const std::array<std::array<float, 4>, 9> odd_lamps{{{80, 140, 5, 110},
	                                                     {-30, 50, 5, 100},
	                                                     {190, 20, 5, 100},
	                                                     {60, -40, 0, 100},
	                                                     {1e9f, 40, 20, 60},
	                                                     {80, 40, 20, 1e9f},
	                                                     {80, -9e6f, 9e6f, 3e7f},
	                                                     {70, 50, 300, 90},
	                                                     {80, 40, 20, 0}}};
	for (const Case& c : cases) {
		for (const View& v : views) {
			relight_light_noise(160, 96, 5);
			test_support::scatter_lamps(30, 160, 96, 17);
			for (const auto& [x, y, z, radius] : odd_lamps) {
				Relight::lamps().push_back(relight_light_lamp(x, y, z, radius, 1));
			}
			use(relight_light_lit(c.colour, c.soft));
			std::vector<std::vector<float>> lights;
			for (const bool wide : {false, true}) {
				Relight::use_wide_vectors(wide);
				Relight::compute_light(nullptr, v.x, v.y, v.w, v.h, c.hour);
				lights.push_back(Relight::light_buffer());
				lights.push_back(c.colour ? Relight::lamp_light_buffer() : std::vector<float>{});
			}
			const std::string what = std::to_string(c.hour) + " at " + std::to_string(v.x) + "," + std::to_string(v.y);
			for (size_t i = 0; i < 2; ++i) {
				ASSERT_EQ(lights[i].size(), lights[i + 2].size()) << what;
				if (!lights[i].empty()) {
					EXPECT_EQ(std::memcmp(lights[i].data(), lights[i + 2].data(), lights[i].size() * sizeof(float)), 0)
					    << what << (i == 0 ? ": light" : ": lamp light");
				}
			}
		}
	}
	Relight::use_wide_vectors(true);
}

TEST(RelightLight, WideAndNarrowLampRaysMeetTheAreasEndsAlike) {
	if (!Relight::use_wide_vectors(true)) {
		GTEST_SKIP() << "the processor has no AVX2";
	}
	// Walls on the area's first three pixels, its last three and the last
	// three of a row in the middle only; a lamp on the ground beyond each
	// of those corners, and one beyond the left side a row below the
	// middle walls: the lamps' rays cross the walls and leave the area
	// there, on the left where the row before ends in walls.
	const auto lamp_light = [](bool wide, bool walls) {
		Relight::Scene& s = relight_light_area(48, 32);
		if (walls) {
			const size_t n = s.heights.size();
			for (const size_t i : {size_t{0}, size_t{1}, size_t{2}, n - 3, n - 2, n - 1}) {
				s.heights[i] = 200;
			}
			for (int x = 45; x < 48; ++x) {
				s.heights[s.index(x, 15)] = 200;
			}
		}
		Relight::lamps().push_back(relight_light_lamp(-6, -6, 0, 40, 1));
		Relight::lamps().push_back(relight_light_lamp(54, 38, 0, 40, 1));
		Relight::lamps().push_back(relight_light_lamp(-8, 16, 0, 40, 1));
		use(relight_light_lit(true));
		Relight::use_wide_vectors(wide);
		Relight::compute_light(nullptr, 0, 0, 48, 32, 21.0f);
		return Relight::lamp_light_buffer();
	};
	const std::vector<float> narrow = lamp_light(false, true);
	const std::vector<float> wide = lamp_light(true, true);
	ASSERT_EQ(wide.size(), narrow.size());
	EXPECT_EQ(std::memcmp(wide.data(), narrow.data(), wide.size() * sizeof(float)), 0);
	// The walls do shade some pixels.
	EXPECT_NE(lamp_light(false, false), narrow);
	Relight::use_wide_vectors(true);
}

TEST(RelightLamps, APixelsLightIsTheSameInAnyViewAroundIt) {
	// Hard shadows: a pixel's lamp light is its own, whatever else the view
	// holds, so narrow views of every width and offset give the whole
	// view's light.
	struct Case {
		const char* name;
		Lamp lamp;
	};
	const auto lamp = [](float x, float y, float z, float radius, bool soft_falloff = false, bool glow = false) {
		Lamp l = test_support::lamp_at(x, y, z, radius, 1);
		l.soft_falloff = soft_falloff;
		l.glow = glow;
		return l;
	};
	const Case cases[] = {
	    {"in the middle", lamp(80, 30, 20, 60)},
	    {"high above", lamp(70, 20, 250, 240)},
	    {"on a block's first column", lamp(16, 40, 10, 50, true)},
	    {"on a block's last column", lamp(47.5f, 10, 30, 45, false, true)},
	    {"left of the view, its reach grazing it", lamp(-140, 30, 5, 150)},
	    {"right of the view, far under it", lamp(400, 60, -200, 330)},
	    {"wider than the area", lamp(60, 30, 100, 5000)},
	    {"no reach", lamp(80, 30, 20, 0)},
	    {"a reach below 0", lamp(80, 30, 20, -3)},
	    {"of a reach of a billion", lamp(80, 30, 20, 1e9f)},
	    {"a billion columns to the right", lamp(1e9f, 30, 20, 80)},
	    {"a billion rows up", lamp(80, -1e9f, 20, 80)},
	    {"a reach just short of a block", lamp(40, 30, 0, 15.9f)},
	};
	const View whole{0, 0, 160, 64};
	for (const Case& c : cases) {
		relight_light_area(whole.w, whole.h);
		test_support::plane_town(31);
		plane_block(100, 20, 9, 30, 255);
		relight_light_cover(40, 0, 30, 64);
		Relight::lamps().push_back(c.lamp);
		use(relight_light_lit(true));
		std::vector<float> all(static_cast<size_t>(whole.w * whole.h) * 3, 0.25f);
		Relight::add_lamps(nullptr, whole.x, whole.y, whole.w, whole.h, -1, false, true, all);
		for (const int width : {1, 5, 17}) {
			for (int x = 0; x < whole.w; x += width) {
				const int w = std::min(width, whole.w - x);
				std::vector<float> part(static_cast<size_t>(w * whole.h) * 3, 0.25f);
				Relight::add_lamps(nullptr, x, 0, w, whole.h, -1, false, true, part);
				for (int row = 0; row < whole.h; ++row) {
					const float* got = part.data() + static_cast<size_t>(row * w) * 3;
					const float* want = all.data() + static_cast<size_t>(row * whole.w + x) * 3;
					ASSERT_EQ(std::memcmp(got, want, static_cast<size_t>(w) * 3 * sizeof(float)), 0)
					    << c.name << ": columns " << x << " .. " << x + w - 1 << " of row " << row;
				}
			}
		}
	}
}

namespace {
// A lamp of the column-by-column tests, by day or night.
struct Lit_case {
	const char* name;
	Lamp lamp;
	bool day;
};

Lamp bright_lamp(float x, float y, float z, float radius) {
	return test_support::lamp_at(x, y, z, radius, 1.2f);
}

// Lights the whole view (hard shadows, the lamps of the list, by day or by
// night) and expects some light and, from column first on, each column lit
// alone to be lit as it is in the whole view; returns the whole view's light.
std::vector<float> expect_lit_as_each_column_alone(const View& whole, int first, bool day, const char* name) {
	const float sun = day ? 1.0f : -1.0f;
	std::vector<float> all(static_cast<size_t>(whole.w * whole.h) * 3, 0.25f);
	Relight::add_lamps(nullptr, whole.x, whole.y, whole.w, whole.h, sun, day, true, all);
	size_t lit = 0;
	for (const float v : all) {
		lit += v != 0.25f ? 1 : 0;
	}
	EXPECT_GT(lit, 0U) << name;
	for (int x = first; x < whole.w; ++x) {
		std::vector<float> column(static_cast<size_t>(whole.h) * 3, 0.25f);
		Relight::add_lamps(nullptr, x, 0, 1, whole.h, sun, day, true, column);
		for (int row = 0; row < whole.h; ++row) {
			const float* want = all.data() + static_cast<size_t>(row * whole.w + x) * 3;
			if (std::memcmp(column.data() + static_cast<size_t>(row) * 3, want, 3 * sizeof(float)) != 0) {
				ADD_FAILURE() << name << ": pixel " << x << "," << row;
				return all;
			}
		}
	}
	return all;
}
} // namespace

TEST(RelightLamps, ByDayAndNightAGroupOfPixelsIsLitAsEachAlone) {
	// Hard shadows: a lone column is worked out one pixel at a time, with no
	// block of its row passed over but for its own pixel. The whole view's
	// lamp light, taken four pixels at a time with blocks passed over
	// where no pixel can be lit, is the same light.
	const auto kind = [](Lamp l, bool window, bool glow, bool soft_falloff) {
		l.window = window;
		l.glow = glow;
		l.soft_falloff = soft_falloff;
		return l;
	};
	const Lit_case cases[] = {
	    {"by day, only covered pixels", bright_lamp(80, 30, 10, 60), true},
	    {"by day, a window", kind(bright_lamp(50, 20, 12, 70), true, false, false), true},
	    {"by day, a glow on open ground too", kind(bright_lamp(110, 40, 6, 55), false, true, true), true},
	    {"by night", bright_lamp(80, 30, 10, 60), false},
	    {"a whole reach met exactly on the ground", bright_lamp(80, 32, 0, 50), false},
	    {"a reach whose square is no float", bright_lamp(80.5f, 30.25f, 7, 45.3f), false},
	    {"high above, every face", bright_lamp(90, 10, 90, 120), false},
	    {"a reach too small for its square to be a float, on its pixel", bright_lamp(45, 25, 5, 1e-30f), false},
	};
	const View whole{0, 0, 160, 64};
	for (const Lit_case& c : cases) {
		Relight::Scene& s = relight_light_area(whole.w, whole.h);
		// Walls and an actor clear of the lamps' feet, to block rays.
		plane_block(20, 40, 12, 10, 40);
		plane_block(120, 5, 20, 8, 90);
		plane_block(60, 50, 6, 6, 15, true);
		plane_block(95, 20, 4, 30, 25);
		plane_block(40, 22, 30, 2, 60);
		plane_block(40, 20, 1, 1, 5);
		// Roof edges at every place in a block of 16 columns, a roof one
		// column wide, and walls facing both ways.
		for (int i = 0; i < 16; ++i) {
			relight_light_cover(17 * i / 2 + i, 2 * i, 3 + i, 4);
		}
		relight_light_cover(70, 0, 1, 64);
		relight_light_cover(100, 30, 47, 34);
		for (int y = 0; y < whole.h; ++y) {
			for (int x = 0; x < whole.w; ++x) {
				if (x % 7 == 3 || x % 11 == 5) {
					s.faces[s.index(x, y)] = static_cast<uint8_t>(1 + (x + y) % 2);
				}
			}
		}
		Relight::lamps().push_back(c.lamp);
		use(relight_light_lit(true));
		expect_lit_as_each_column_alone(whole, 0, c.day, c.name);
	}
}

TEST(RelightLamps, ARowOfMoreThanSixtyFourBlocksIsLitAsEachColumnAlone) {
	// Hard shadows: the blocks of a row are passed over 64 at a time, so a
	// lamp whose blocks lie on both sides of the 64th (and a view whose
	// lamp's first block is not the row's first) is lit as each column
	// alone is.
	const Lit_case cases[] = {
	    {"across the 64th block", bright_lamp(1030, 4, 20, 200), false},
	    {"its first block the 61st", bright_lamp(1100, 6, 10, 60), false},
	    {"by day, on roofs on both sides of the 64th block", bright_lamp(1040, 3, 30, 150), true},
	    {"reaching past the view's right edge", bright_lamp(1190, 2, 5, 90), false},
	};
	const View whole{0, 0, 1200, 8};
	for (const Lit_case& c : cases) {
		relight_light_area(whole.w, whole.h);
		test_support::plane_town(17);
		for (int x = 980; x < 1120; x += 23) {
			relight_light_cover(x, 0, 9, whole.h);
		}
		Relight::lamps().push_back(c.lamp);
		use(relight_light_lit(true));
		const float sun = c.day ? 1.0f : -1.0f;
		const std::vector<float> all = expect_lit_as_each_column_alone(whole, 900, c.day, c.name);
		// Blocks that start five columns further on.
		const int offset = 5;
		std::vector<float> shifted(static_cast<size_t>((whole.w - offset) * whole.h) * 3, 0.25f);
		Relight::add_lamps(nullptr, offset, 0, whole.w - offset, whole.h, sun, c.day, true, shifted);
		for (int row = 0; row < whole.h; ++row) {
			const float* got = shifted.data() + static_cast<size_t>(row * (whole.w - offset)) * 3;
			const float* want = all.data() + static_cast<size_t>(row * whole.w + offset) * 3;
			ASSERT_EQ(std::memcmp(got, want, static_cast<size_t>(whole.w - offset) * 3 * sizeof(float)), 0)
			    << c.name << ": row " << row << " of the view from column " << offset;
		}
	}
}

TEST(RelightLamps, SoftShadowsAreTheSameInAnyViewWhoseBoxHoldsThePixel) {
	// Soft shadows: a pixel's light depends on the lamps' light and blocked
	// light within two columns and rows of it, so a view of the whole
	// height gives the whole view's light wherever the 5 x 5 box around
	// the pixel lies inside both views. Narrow views at every offset put
	// the row's blocked and lit columns at every place in a group of
	// pixels.
	struct Case {
		const char* name;
		bool day;
	};
	const Case cases[] = {{"by night", false}, {"by day", true}};
	const View whole{0, 0, 160, 48};
	std::vector<Lamp> list;
	list.push_back(test_support::lamp_at(80, 24, 10, 70, 1.2f));
	list.push_back(test_support::lamp_at(30, 10, 6, 40, 0.9f));
	list.back().soft_falloff = true;
	Lamp flat = test_support::lamp_at(104, 30, 0, 30, 1.5f);
	flat.flat = true;
	list.push_back(flat);
	list.push_back(test_support::lamp_at(140, 40, 20, 50, 1));
	for (const Case& c : cases) {
		relight_light_area(whole.w, whole.h);
		// Walls between the lamps and much of the ground, for blocked light.
		plane_block(60, 10, 3, 30, 40);
		plane_block(95, 20, 4, 20, 30);
		plane_block(45, 5, 2, 2, 25);
		plane_block(122, 30, 5, 5, 60, true);
		relight_light_cover(20, 0, 70, 48);
		relight_light_cover(110, 20, 40, 28);
		Relight::lamps() = list;
		use(relight_light_lit(true, true));
		const float sun = c.day ? 1.0f : -1.0f;
		// Light before the lamps that differs from pixel to pixel.
		const auto before = [&](int x, int w) {
			std::vector<float> light(static_cast<size_t>(w * whole.h) * 3);
			for (size_t i = 0; i < light.size(); ++i) {
				const size_t col = static_cast<size_t>(x) + i / 3 % static_cast<size_t>(w);
				light[i] = 0.2f + 0.01f * static_cast<float>((col * 7 + i / 3 / static_cast<size_t>(w) * 3 + i % 3) % 11);
			}
			return light;
		};
		std::vector<float> all = before(0, whole.w);
		const std::vector<float> unlit = all;
		Relight::add_lamps(nullptr, whole.x, whole.y, whole.w, whole.h, sun, c.day, true, all);
		ASSERT_NE(all, unlit) << c.name;
		for (const int width : {5, 9, 16, 37}) {
			for (int x = 0; x + width <= whole.w; x += 3) {
				std::vector<float> part = before(x, width);
				Relight::add_lamps(nullptr, x, 0, width, whole.h, sun, c.day, true, part);
				// Columns two in from a side of the part, or at a side both
				// views share.
				const int from = x == 0 ? 0 : x + 2;
				const int to = x + width == whole.w ? whole.w : x + width - 2;
				for (int row = 0; row < whole.h; ++row) {
					for (int col = from; col < to; ++col) {
						const float* got = part.data() + static_cast<size_t>(row * width + col - x) * 3;
						const float* want = all.data() + static_cast<size_t>(row * whole.w + col) * 3;
						ASSERT_EQ(std::memcmp(got, want, 3 * sizeof(float)), 0)
						    << c.name << ": pixel " << col << "," << row << " in a view of " << width << " from " << x;
					}
				}
			}
		}
	}
}

TEST(RelightLamps, SoftShadowsLeaveNoPixelBelowItsLightBeforeTheLamps) {
	// A wall over the whole height between a lamp and one side puts blocked
	// light in every row; a flat lamp of a negative intensity far on the
	// lamp's side takes light away, and the box pass gives each pixel at
	// least its light before the lamps back, there too.
	struct Case {
		const char* name;
		int wall;
		float lamp;
		float dark;
		int dark_from;
	};
	const Case cases[] = {{"the dark lamp right", 30, 45, 130, 100}, {"the dark lamp left", 127, 115, 30, 0}};
	const View v{0, 0, 160, 40};
	for (const Case& c : cases) {
		relight_light_area(v.w, v.h);
		plane_block(c.wall, 0, 3, 40, 60);
		Relight::lamps().push_back(test_support::lamp_at(c.lamp, 20, 10, 40, 1));
		Lamp dark = test_support::lamp_at(c.dark, 20, 0, 25, -2);
		dark.flat = true;
		Relight::lamps().push_back(dark);
		use(relight_light_lit(true, true));
		std::vector<float> light(static_cast<size_t>(v.w * v.h) * 3, 0.25f);
		Relight::add_lamps(nullptr, v.x, v.y, v.w, v.h, -1, false, true, light);
		const int beyond = c.wall < c.lamp ? c.wall - 10 : c.wall + 13;
		EXPECT_LT(light_at(v, beyond, 20, light).r, light_at(v, static_cast<int>(c.lamp), 20, light).r)
		    << c.name << ": the wall's shadow";
		for (int y = 0; y < v.h; ++y) {
			for (int x = c.dark_from; x < c.dark_from + 60; ++x) {
				ASSERT_EQ(light_at(v, x, y, light).r, 0.25f) << c.name << ": pixel " << x << "," << y;
			}
		}
	}
}

TEST(RelightLight, APixelsSunAndSkyAreTheSameInAOneColumnView) {
	// With hard shadows and the view not under a roof (no daylight spilling
	// in), a pixel's light depends on the view only through where it lies:
	// a lone column is shaded one pixel at a time, the whole view four at a
	// time.
	struct Case {
		const char* name;
		float hour;
		int strength;
		int sunlight;
		float overcast;
	};
	const Case cases[] = {
	    {"morning", 7.5f, 1, 1, 0.0f},       {"noon, strong and bright", 12.0f, 2, 2, 0.0f},
	    {"afternoon, overcast", 16.5f, 0, 0, 0.5f}, {"night", 21.0f, 1, 1, 0.0f},
	};
	const View whole{0, 0, 67, 40};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Relight::Scene& s = relight_light_area(whole.w, whole.h);
		test_support::plane_town(11);
		plane_block(10, 10, 3, 20, 70);
		plane_block(40, 5, 9, 4, 30, true);
		// Roofs beginning at every place in a group of four, with floor
		// under some of them and open floor beside, and faces of every kind.
		for (int i = 0; i < 8; ++i) {
			relight_light_cover(8 * i + i % 4, 2 + 4 * i, 3 + i % 5, 3);
		}
		for (int y = 0; y < whole.h; ++y) {
			for (int x = 0; x < whole.w; ++x) {
				s.faces[s.index(x, y)] = static_cast<uint8_t>((x * 3 + y) % 4);
			}
		}
		Relight_settings set = relight_light_lit(true);
		set.strength = c.strength;
		set.sunlight = c.sunlight;
		use(set);
		Relight::set_overcast_level(c.overcast);
		Relight::compute_light(nullptr, whole.x, whole.y, whole.w, whole.h, c.hour);
		const std::vector<float> all = Relight::light_buffer();
		std::set<float> values(all.begin(), all.end());
		EXPECT_GT(values.size(), 8u); // shades enough to tell pixels and channels apart
		EXPECT_EQ(differ_in_narrow_views(whole, all, c.hour, 1), 0);
	}
}
