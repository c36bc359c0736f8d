#include "game/relight_lamp_rays.h"
#include "game/relight_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#if defined(LNTF_RELIGHT_LAMPS_WIDE)
namespace {
// Eight rays of one row, as the lamps' group loop hands them to the march:
// pixels' heights, the lamps' offsets from their ground points and the
// distances, with the lanes each group lights and those above the lamp.
struct March_rays {
	Relight::Held_group a;
	Relight::Held_group b;
	float row;
};

March_rays march_rays(std::mt19937& random, const Relight::Scene& sc) {
	std::uniform_int_distribution<int> column(sc.x0, sc.x1 - 1);
	std::uniform_int_distribution<int> height(0, 40);
	std::uniform_int_distribution<int> mask(0, 15);
	// Lamps inside the area and beyond each side, near the ground and high.
	std::uniform_real_distribution<float> lamp_x(static_cast<float>(sc.x0 - 30), static_cast<float>(sc.x1 + 30));
	std::uniform_real_distribution<float> lamp_y(static_cast<float>(sc.y0 - 30), static_cast<float>(sc.y1 + 30));
	std::uniform_real_distribution<float> lamp_z(0.0f, 90.0f);
	const float row = static_cast<float>(std::uniform_int_distribution<int>(sc.y0, sc.y1 - 1)(random));
	const auto group = [&] {
		alignas(16) float fx[4], h[4], dx[4], dy[4], dz[4], len[4];
		for (int k = 0; k < 4; ++k) {
			fx[k] = static_cast<float>(column(random));
			h[k] = static_cast<float>(height(random));
			dx[k] = lamp_x(random) - (fx[k] + h[k]);
			dy[k] = lamp_y(random) - (row + h[k]);
			dz[k] = lamp_z(random) - h[k];
			len[k] = std::sqrt(dx[k] * dx[k] + dy[k] * dy[k] + dz[k] * dz[k]);
		}
		const int lit = mask(random) | 1;
		return Relight::Held_group{0,
		                           lit,
		                           mask(random) & mask(random) & lit,
		                           _mm_load_ps(fx),
		                           _mm_load_ps(h),
		                           _mm_load_ps(dx),
		                           _mm_load_ps(dy),
		                           _mm_load_ps(dz),
		                           _mm_load_ps(len),
		                           _mm_setzero_ps()};
	};
	const Relight::Held_group a = group();
	return March_rays{a, group(), row};
}

// The two groups of r as the eight lanes of one Held_pair (a's lanes low).
void fill_pair(const March_rays& r, Relight::Held_pair& p) {
	p.px = r.a.px;
	p.lit = r.a.lit | r.b.lit << 4;
	p.above = r.a.above | r.b.above << 4;
	const auto both = [](__m256& to, const __m128& low, const __m128& high) {
		std::memcpy(reinterpret_cast<char*>(&to), &low, sizeof low);
		std::memcpy(reinterpret_cast<char*>(&to) + sizeof low, &high, sizeof high);
	};
	both(p.fx, r.a.fx, r.b.fx);
	both(p.height, r.a.height, r.b.height);
	both(p.dx, r.a.dx, r.b.dx);
	both(p.dy, r.a.dy, r.b.dy);
	both(p.dz, r.a.dz, r.b.dz);
	both(p.len, r.a.len, r.b.len);
	both(p.light, r.a.light, r.b.light);
}

// The lanes ray_blocked, one ray at a time, finds blocked (the lanes lit
// and not above the lamp only).
int march_one_at_a_time(const Relight::Scene& sc, const March_rays& r) {
	int blocked = 0;
	for (int lane = 0; lane < 8; ++lane) {
		const Relight::Held_group& g = lane < 4 ? r.a : r.b;
		const int k = lane % 4;
		if (((g.lit & ~g.above) >> k & 1) == 0) {
			continue;
		}
		alignas(16) float fx[4], h[4], dx[4], dy[4], dz[4], len[4];
		_mm_store_ps(fx, g.fx);
		_mm_store_ps(h, g.height);
		_mm_store_ps(dx, g.dx);
		_mm_store_ps(dy, g.dy);
		_mm_store_ps(dz, g.dz);
		_mm_store_ps(len, g.len);
		if (Relight::ray_blocked(sc, fx[k], r.row, h[k], dx[k], dy[k], dz[k], len[k])) {
			blocked |= 1 << lane;
		}
	}
	return blocked;
}
} // namespace

TEST(RelightLampRays, EightLanesAnswerAsOneRayAtATime) {
	if (!Relight::use_wide_vectors(true)) {
		GTEST_SKIP() << "the processor has no AVX2";
	}
	// An area away from the origin, clear but for one wall pixel that goes
	// to every pixel in turn: for each batch of rays the wall stands on
	// every sample of each ray, its first and its last, between samples,
	// and just beyond the last, where the march must not look. The wall is
	// the highest there is, then of a height near the rays' own, where a
	// sample is blocked by a height of 9 and a fraction above it or more.
	Relight::Scene sc;
	sc.x0 = -7;
	sc.y0 = 5;
	sc.width = 37;
	sc.height = 29;
	sc.x1 = sc.x0 + sc.width;
	sc.y1 = sc.y0 + sc.height;
	sc.heights.assign(static_cast<size_t>(sc.width) * static_cast<size_t>(sc.height), 0);
	std::mt19937 random(41);
	std::uniform_int_distribution<int> near_height(9, 110);
	int blocked_lanes = 0;
	int clear_lanes = 0;
	for (int batch = 0; batch < 200; ++batch) {
		const March_rays r = march_rays(random, sc);
		Relight::Held_pair pair;
		fill_pair(r, pair);
		const int lanes = (r.a.lit & ~r.a.above) | (r.b.lit & ~r.b.above) << 4;
		for (size_t wall = 0; wall <= sc.heights.size(); ++wall) {
			for (const int height : {255, near_height(random)}) {
				// The last turn has no wall at all.
				if (wall < sc.heights.size()) {
					sc.heights[wall] = static_cast<uint8_t>(height);
				}
				const int wide = Relight::rays_blocked_wide(sc, r.a, r.b, r.row, lanes);
				const int one = march_one_at_a_time(sc, r);
				ASSERT_EQ(wide, one) << "batch " << batch << ", wall of " << height << " at " << wall;
				// The same rays kept as eight lanes answer the same.
				ASSERT_EQ(Relight::rays_blocked_wide(sc, pair, r.row, pair.lit & ~pair.above), one)
				    << "pair, batch " << batch << ", wall of " << height << " at " << wall;
				blocked_lanes += __builtin_popcount(static_cast<unsigned>(wide));
				clear_lanes += __builtin_popcount(static_cast<unsigned>(lanes & ~wide));
			}
			if (wall < sc.heights.size()) {
				sc.heights[wall] = 0;
			}
		}
	}
	// The walls block rays, and not all of them.
	EXPECT_GT(blocked_lanes, 1000);
	EXPECT_GT(clear_lanes, blocked_lanes);
}
#endif
