#include "game/relight.h"
#include "game/relight_vectors.h"
#include "game/row_pool.h"
#include "support/relight_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <cstdint>
#include <vector>

#include <unistd.h>

namespace {
using test_support::plane_block;

Relight::Scene& relight_shadows_area(int x0, int y0, int w, int h) {
	test_support::clear_lighting_area(x0, y0, w, h);
	return Relight::scene();
}

void block(int x, int y, int w, int h, int height, bool actor = false) {
	plane_block(x, y, w, h, height, actor);
}

struct Shadow_view {
	int x, y, w, h;
};

std::vector<uint8_t> sweep(const Shadow_view& v, float dx, float dy, float k) {
	std::vector<uint8_t>& mask = Relight::sun_shadow_mask();
	mask.assign(static_cast<size_t>(v.w) * static_cast<size_t>(v.h), 0);
	Relight::sweep_shadows(v.x, v.y, v.w, v.h, dx, dy, k, 5);
	return mask;
}

std::vector<uint8_t> march(const Shadow_view& v, float dx, float dy, float k) {
	const Relight::Scene& s = Relight::scene();
	const int highest = *std::max_element(s.casters.begin(), s.casters.end());
	std::vector<uint8_t>& mask = Relight::sun_shadow_mask();
	mask.assign(static_cast<size_t>(v.w) * static_cast<size_t>(v.h), 0);
	Relight::march_shadows(v.x, v.y, v.w, v.h, dx, dy, k, 5, highest);
	return mask;
}

// A town over the area, with single pixels of every height, and actors,
// between the blocks.
void town_with_noise(int x0, int y0, int w, int h, uint32_t town, uint32_t seed) {
	relight_shadows_area(x0, y0, w, h);
	test_support::plane_town(town);
	Relight::Scene& s = Relight::scene();
	for (size_t i = 0; i < s.casters.size(); i += 1 + (seed >> 28)) {
		seed = seed * 1664525u + 1013904223u;
		s.casters[i] = static_cast<uint8_t>(seed >> 24);
		s.heights[i] = static_cast<uint8_t>(seed >> 16);
		s.actors[i] = (seed >> 13) % 5 == 0 ? 1 : 0;
	}
}

uint8_t shade(const std::vector<uint8_t>& mask, const Shadow_view& v, int x, int y) {
	return mask[static_cast<size_t>(y - v.y) * static_cast<size_t>(v.w) + static_cast<size_t>(x - v.x)];
}

} // namespace

TEST(RelightShadowsThreads, OverheadSunCastsNothing) {
	relight_shadows_area(0, 0, 64, 64);
	block(20, 20, 10, 10, 200);
	const Shadow_view v{0, 0, 64, 64};
	for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{0.00005f, -0.00009f}}) {
		const std::vector<uint8_t> mask = sweep(v, dx, dy, 0.1f);
		EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0);
	}
}

TEST(RelightShadowsThreads, WallShadowIsLimitedByTheFarthestCaster) {
	// A wall 40 high at column 300; the sun rises toward +x (low: k = 0.1).
	// By height alone pixels up to 350 left of it would be in its shadow;
	// casters count only from 1.5 to 240 steps along the ray.
	relight_shadows_area(0, 0, 400, 8);
	block(300, 0, 1, 8, 40);
	const Shadow_view v{0, 0, 400, 8};
	const std::vector<uint8_t> mask = sweep(v, 1, 0, 0.1f);
	struct Case {
		int x;
		uint8_t shadow;
	};
	const Case cases[] = {{299, 0}, {298, 1}, {200, 1}, {61, 1}, {60, 0}, {0, 0}, {300, 0}, {350, 0}};
	for (const Case& c : cases) {
		for (int y = 0; y < 8; ++y) {
			EXPECT_EQ(shade(mask, v, c.x, y), c.shadow) << c.x << "," << y;
		}
	}
	// The same toward -x, a wall at column 99.
	relight_shadows_area(0, 0, 400, 8);
	block(99, 0, 1, 8, 40);
	const std::vector<uint8_t> back = sweep(v, -1, 0, 0.1f);
	EXPECT_EQ(shade(back, v, 100, 3), 0);
	EXPECT_EQ(shade(back, v, 101, 3), 1);
	EXPECT_EQ(shade(back, v, 338, 3), 1);
	EXPECT_EQ(shade(back, v, 339, 3), 0);
	EXPECT_EQ(shade(back, v, 50, 3), 0);
	// And along y: a wall across row 30 with the sun toward +y.
	relight_shadows_area(0, 0, 8, 40);
	block(0, 30, 8, 1, 40);
	const Shadow_view tall{0, 0, 8, 40};
	const std::vector<uint8_t> down = sweep(tall, 0, 1, 0.1f);
	EXPECT_EQ(shade(down, tall, 4, 29), 0);
	EXPECT_EQ(shade(down, tall, 4, 28), 1);
	EXPECT_EQ(shade(down, tall, 4, 0), 1);
	EXPECT_EQ(shade(down, tall, 4, 35), 0);
}

TEST(RelightShadowsThreads, SteepRaysAndTheStepScale) {
	// A long step per unit (|dx| = 2) counts casters from 3 to 479 pixels;
	// a ray rising 1 per unit climbs 0.5 per pixel.
	relight_shadows_area(0, 0, 200, 4);
	block(150, 0, 1, 4, 30);
	const Shadow_view v{0, 0, 200, 4};
	const std::vector<uint8_t> mask = sweep(v, 2, 0, 1);
	// 30 - 0.5 d > 5 while d < 50; the nearest caster is 3 pixels away.
	EXPECT_EQ(shade(mask, v, 149, 1), 0);
	EXPECT_EQ(shade(mask, v, 148, 1), 0);
	EXPECT_EQ(shade(mask, v, 147, 1), 1);
	EXPECT_EQ(shade(mask, v, 101, 1), 1);
	EXPECT_EQ(shade(mask, v, 100, 1), 0);
}

TEST(RelightShadowsThreads, ActorsCastHigherAndReceiveLater) {
	const Shadow_view v{0, 0, 40, 1};
	struct Case {
		const char* what;
		int caster;
		bool caster_actor;
		bool receiver_actor;
		uint8_t shadow;
	};
	// The receiver at x = 10 is 2 pixels from the caster: the ray rises 0.2.
	const Case cases[] = {
	    {"tall enough", 10, false, false, 1},      {"too low", 5, false, false, 0},
	    {"an actor casts 4 higher", 5, true, false, 1}, {"actor receives 4 later", 8, false, true, 0},
	    {"plain receiver", 8, false, false, 1},    {"actor receiver, tall caster", 10, false, true, 1},
	};
	for (const Case& c : cases) {
		relight_shadows_area(0, 0, 40, 1);
		block(12, 0, 1, 1, c.caster, c.caster_actor);
		block(10, 0, 1, 1, 0, c.receiver_actor);
		const std::vector<uint8_t> mask = sweep(v, 1, 0, 0.1f);
		EXPECT_EQ(shade(mask, v, 10, 0), c.shadow) << c.what;
	}
}

TEST(RelightShadowsThreads, CastersOutsideTheViewShadeIt) {
	// Only the view's pixels are written, at view coordinates; a caster in
	// the area's margin to the right still shades them.
	relight_shadows_area(-128, -128, 400, 300);
	block(100, -128, 4, 300, 60);
	const Shadow_view v{0, 0, 90, 40};
	const std::vector<uint8_t> mask = sweep(v, 1, 0, 0.2f);
	// 60 - 0.2 d > 5 for d < 275: the whole view is in shadow.
	EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 90 * 40);
	EXPECT_EQ(Relight::sun_shadow_mask().size(), 90u * 40u);
}

TEST(RelightShadowsThreads, SweepAndMarchAgreeOnNearlyAllPixels) {
	relight_shadows_area(-128, -128, 576, 456);
	test_support::plane_town();
	const Shadow_view v{0, 0, 320, 200};
	const struct {
		float dx, dy, k;
	} suns[] = {{1, 0.3f, 0.4f}, {-0.7f, 0.7f, 0.8f}, {0.2f, -1, 0.3f}, {-1.5f, -0.4f, 1.2f}};
	for (const auto& sun : suns) {
		const std::vector<uint8_t> a = sweep(v, sun.dx, sun.dy, sun.k);
		const std::vector<uint8_t> b = march(v, sun.dx, sun.dy, sun.k);
		size_t differ = 0;
		for (size_t i = 0; i < a.size(); ++i) {
			differ += a[i] != b[i];
		}
		const size_t shaded = static_cast<size_t>(std::count(a.begin(), a.end(), 1));
		EXPECT_GT(shaded, a.size() / 20) << sun.dx << "," << sun.dy; // a scene with shadows in it
		EXPECT_LT(shaded, a.size());
		EXPECT_LT(differ, a.size() / 25) << sun.dx << "," << sun.dy << ": " << differ << " of " << a.size();
	}
}

TEST(RelightShadowsThreads, PoolGivesTheSingleThreadedMasks) {
	relight_shadows_area(-128, -128, 640 + 256, 400 + 256);
	test_support::plane_town();
	// Rows of unequal cost: one corner is open ground, where the march
	// stops early, the rest is town.
	block(-128, -128, 400, 300, 0);
	const Shadow_view v{0, 0, 640, 400};
	Row_pool& pool = Relight::row_pool();
	const struct {
		float dx, dy, k;
	} suns[] = {{1, 0.3f, 0.4f}, {-0.2f, 1, 0.6f}, {-1, -1, 0.5f}};
	for (const auto& sun : suns) {
		pool.set_single(true);
		const std::vector<uint8_t> sweep_one = sweep(v, sun.dx, sun.dy, sun.k);
		const std::vector<uint8_t> march_one = march(v, sun.dx, sun.dy, sun.k);
		pool.set_single(false);
		for (int again = 0; again < 2; ++again) {
			EXPECT_EQ(sweep(v, sun.dx, sun.dy, sun.k), sweep_one);
			EXPECT_EQ(march(v, sun.dx, sun.dy, sun.k), march_one);
		}
	}
}

TEST(RelightShadowsThreads, SunTermsThatAreNoNumberCastNothing) {
	relight_shadows_area(0, 0, 64, 64);
	block(20, 20, 10, 10, 200);
	const Shadow_view v{0, 0, 64, 64};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		float dx, dy, k;
	};
	const Case cases[] = {{nan, 0, 0.1f}, {1, nan, 0.1f}, {nan, nan, nan}, {inf, 0, 0.1f},
	                      {-inf, 1, 0.1f}, {1, 0, nan}, {1, 0, inf}};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.k));
		const std::vector<uint8_t> mask = sweep(v, c.dx, c.dy, c.k);
		EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0);
	}
	// A sun term far beyond any view still casts as a long one does.
	const std::vector<uint8_t> far = sweep(v, 1e30f, 0, 1e29f);
	const std::vector<uint8_t> near = sweep(v, 1000, 0, 100);
	EXPECT_EQ(far, near);
}

TEST(RelightShadowsThreads, LinesDownTheRowsShadeAsTheSameLinesAlongThem) {
	// Lines down the rows are worked a band of them at a time on the
	// planes, lines along the rows on the planes turned about their
	// diagonal. In the same scene mirrored about its diagonal the one are
	// the other, step for step: the masks must be each other's mirror, bit
	// for bit.
	constexpr int x0 = -40;
	constexpr int y0 = -30;
	constexpr int w = 150;
	constexpr int h = 133;
	town_with_noise(x0, y0, w, h, 77, 5);
	const Relight::Scene source = Relight::scene();
	const auto mirrored = [&] {
		relight_shadows_area(y0, x0, h, w);
		Relight::Scene& t = Relight::scene();
		for (int y = y0; y < y0 + h; ++y) {
			for (int x = x0; x < x0 + w; ++x) {
				const size_t from = source.index(x, y);
				const size_t to = t.index(y, x);
				t.casters[to] = source.casters[from];
				t.heights[to] = source.heights[from];
				t.actors[to] = source.actors[from];
			}
		}
	};
	const auto restore = [&] {
		relight_shadows_area(x0, y0, w, h);
		Relight::scene() = source;
	};
	struct Sun {
		float dx, dy, k;
	};
	// Down the rows both ways, leaning either way, steep and shallow, and
	// rays long enough to reach past the area.
	const Sun suns[] = {{0.3f, 1, 0.4f}, {-0.45f, 1, 0.25f}, {0.2f, -1, 0.3f}, {-0.9f, -1, 1.2f},
	                    {0, 1.5f, 0.6f}, {1.1f, -2.4f, 0.9f}, {-0.01f, 0.5f, 0.05f}};
	// Views in the middle, on every edge of the area (where a band's
	// lanes reach past the planes), one column wide and a band and a bit.
	const Shadow_view views[] = {{0, 0, 80, 60},   {x0, y0, w, h},   {x0, 10, 1, 50},
	                             {x0 + w - 17, y0, 17, h}, {5, y0 + h - 9, 33, 9}};
	Row_pool& pool = Relight::row_pool();
	for (const bool single : {true, false}) {
		pool.set_single(single);
		for (const Sun& sun : suns) {
			size_t shaded = 0;
			size_t pixels = 0;
			for (const Shadow_view& v : views) {
				SCOPED_TRACE(std::to_string(sun.dx) + " " + std::to_string(sun.dy) + " view " + std::to_string(v.x) +
				             "," + std::to_string(v.y) + " " + std::to_string(v.w) + "x" + std::to_string(v.h) +
				             (single ? " one thread" : " pool"));
				restore();
				const std::vector<uint8_t> down = sweep(v, sun.dx, sun.dy, sun.k);
				mirrored();
				const Shadow_view flipped{v.y, v.x, v.h, v.w};
				const std::vector<uint8_t> along = sweep(flipped, sun.dy, sun.dx, sun.k);
				size_t differ = 0;
				for (int row = 0; row < v.h; ++row) {
					for (int col = 0; col < v.w; ++col) {
						differ += down[static_cast<size_t>(row * v.w + col)] != along[static_cast<size_t>(col * v.h + row)];
					}
				}
				EXPECT_EQ(differ, 0u);
				shaded += static_cast<size_t>(std::count(down.begin(), down.end(), 1));
				pixels += down.size();
			}
			// Masks with shadows in them, and light.
			EXPECT_GT(shaded, pixels / 20) << sun.dx << "," << sun.dy;
			EXPECT_LT(shaded, pixels) << sun.dx << "," << sun.dy;
		}
	}
	pool.set_single(false);
}

TEST(RelightShadowsThreads, AWallAcrossTheRowsShadesTheRowsItReaches) {
	// The sun straight toward +y and low (k = 0.1): a wall 100 high shades
	// the rows 2 to 239 steps before it and nothing after it. The view's
	// first row moves the blocks the highest casters are found on, so that
	// the wall falls on every place in a block, and one ends on the area's
	// last row.
	const struct {
		int wall;
	} walls[] = {{65}, {280}};
	for (const auto& c : walls) {
		relight_shadows_area(0, 0, 40, 300);
		block(0, c.wall, 40, 1, 100);
		for (int top = 0; top <= 80; ++top) {
			SCOPED_TRACE("wall at row " + std::to_string(c.wall) + ", view from row " + std::to_string(top));
			const Shadow_view v{0, top, 40, 300 - top};
			const std::vector<uint8_t> mask = sweep(v, 0, 1, 0.1f);
			int wrong = 0;
			for (int y = top; y < 300; ++y) {
				const uint8_t shaded = y >= c.wall - 239 && y <= c.wall - 2 ? 1 : 0;
				for (int x = 0; x < 40; ++x) {
					wrong += shade(mask, v, x, y) != shaded;
				}
			}
			EXPECT_EQ(wrong, 0);
		}
	}
}

TEST(RelightShadowsThreads, WideAndNarrowVectorsGiveTheSameMasks) {
	if (!Relight::use_wide_vectors(true)) {
		GTEST_SKIP() << "the processor has no AVX2";
	}
	// Every lane of a band meets casters, receivers and lifts of its own.
	constexpr int x0 = -30;
	constexpr int y0 = -20;
	constexpr int w = 141;
	constexpr int h = 127;
	town_with_noise(x0, y0, w, h, 91, 11);
	const struct {
		float dx, dy, k;
	} suns[] = {{0.3f, 1, 0.4f},     {-0.5f, -0.8f, 0.42f}, {-1.2f, -2.2f, 1.2f}, {0.05f, 0.6f, 0.1f},
	            {0.9f, -1, 0.7f},     {1, 0.3f, 0.4f},       {-1.34f, -0.8f, 0.42f}, {0.86f, -0.19f, 0.14f}};
	// The whole area, a middle, and views on its edges, where a band's
	// bytes reach past the planes and its lanes are taken one by one.
	const Shadow_view views[] = {{x0, y0, w, h}, {0, 0, 70, 50}, {x0, 3, 9, 60}, {x0 + w - 13, y0, 13, h}, {7, y0 + h - 5, 40, 5}};
	for (const auto& sun : suns) {
		for (const Shadow_view& v : views) {
			SCOPED_TRACE(std::to_string(sun.dx) + " " + std::to_string(sun.dy) + " view " + std::to_string(v.x) + "," +
			             std::to_string(v.y) + " " + std::to_string(v.w) + "x" + std::to_string(v.h));
			Relight::use_wide_vectors(false);
			const std::vector<uint8_t> narrow = sweep(v, sun.dx, sun.dy, sun.k);
			Relight::use_wide_vectors(true);
			const std::vector<uint8_t> wide = sweep(v, sun.dx, sun.dy, sun.k);
			EXPECT_EQ(wide, narrow);
			EXPECT_GT(std::count(wide.begin(), wide.end(), 1), 0);
		}
	}
}

// Sun terms at every end the float range has, and the row counts at the end
// of the int range: each job ends (in a child with a time limit, so that a
// job that never ends shows as a failure) and no term that is no number
// shades anything.
TEST(RelightShadowsThreads, SunTermsAndRowCountsAtTheLimitsEndInTime) {
	// The program's pool has its workers by now; a forked child would have
	// none and wait on them for ever. The child starts afresh instead.
	const std::string style = testing::FLAGS_gtest_death_test_style;
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const float big = std::numeric_limits<float>::max();
	const float tiny = std::numeric_limits<float>::denorm_min();
	struct Case {
		float dx, dy, k, bias;
	};
	const Case cases[] = {
	    {nan, nan, nan, nan}, {inf, inf, inf, inf}, {-inf, -inf, -inf, -inf}, {big, big, big, big},
	    {-big, big, -big, 5},  {big, 0, tiny, 5},    {1, big, 0.1f, 5},        {1, 0, big, 5},
	    {1, 0, -big, 5},       {1, 0, 0.1f, big},    {1, 0, 0.1f, -big},       {1, 0, 0.1f, nan},
	    {tiny, 1, 0.1f, 5},    {1, 1, tiny, 5},      {0.0001f, 0, 0.1f, 5},   {-0.0001f, 0.0001f, -big, 5},
	};
	const auto sweep_all = [&](bool old) {
		alarm(30);
		relight_shadows_area(0, 0, 96, 80);
		block(20, 20, 10, 10, 200);
		block(60, 40, 3, 3, 255, true);
		for (const Case& c : cases) {
			for (const Shadow_view v : {Shadow_view{0, 0, 96, 80}, Shadow_view{-40, -30, 200, 150}}) {
				std::vector<uint8_t>& mask = Relight::sun_shadow_mask();
				mask.assign(static_cast<size_t>(v.w) * static_cast<size_t>(v.h), 0);
				if (old) {
					Relight::march_shadows(v.x, v.y, v.w, v.h, c.dx, c.dy, c.k, c.bias, 255);
				} else {
					Relight::sweep_shadows(v.x, v.y, v.w, v.h, c.dx, c.dy, c.k, c.bias);
				}
				const bool number = !std::isnan(c.dx) && !std::isnan(c.dy) && !std::isnan(c.k);
				if (!number && std::count(mask.begin(), mask.end(), 1) != 0) {
					std::_Exit(2);
				}
			}
		}
		std::_Exit(0);
	};
	EXPECT_EXIT(sweep_all(false), testing::ExitedWithCode(0), "");
	EXPECT_EXIT(sweep_all(true), testing::ExitedWithCode(0), "");
	const auto many_rows = [](int threads, bool single) {
		alarm(30);
		Row_pool pool(threads);
		pool.set_single(single);
		std::atomic<int64_t> covered{0};
		pool.run_rows(INT_MAX, [&](int begin, int end) { covered += end - begin; });
		// No rows at all: a call would be a fault.
		pool.run_rows(INT_MIN, [&](int, int) { covered += int64_t{1} << 40; });
		std::_Exit(covered == INT_MAX ? 0 : 3);
	};
	for (const int threads : {1, 2, 8, 64}) {
		EXPECT_EXIT(many_rows(threads, false), testing::ExitedWithCode(0), "") << threads;
		EXPECT_EXIT(many_rows(threads, true), testing::ExitedWithCode(0), "") << threads;
	}
	testing::FLAGS_gtest_death_test_style = style;
}
