#include "game/relight_lamp_rays.h"

#include <algorithm>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
#if defined(__SSE2__)
// The lighting area as a ray's samples meet it.
struct Sample_area {
	__m128i low_x, high_x, low_y, high_y, origin_x, origin_y;
	const uint8_t* heights;
	size_t width;
	explicit Sample_area(const Relight::Scene& sc)
	    : low_x(_mm_set1_epi32(sc.x0 - 1)), high_x(_mm_set1_epi32(sc.x1)), low_y(_mm_set1_epi32(sc.y0 - 1)),
	      high_y(_mm_set1_epi32(sc.y1)), origin_x(_mm_set1_epi32(sc.x0)), origin_y(_mm_set1_epi32(sc.y0)),
	      heights(sc.heights.data()), width(static_cast<size_t>(sc.width)) {}
};

// The lanes of lanes whose sample at t along the ray (each lane's own ray
// and distance) lies inside the area, over something higher than 9 above
// the ray there: a sample as ray_blocked takes it alone.
int blocked_samples(const Sample_area& a, __m128 t, __m128 height, __m128 ground_x, __m128 ground_y, __m128 dx,
                    __m128 dy, __m128 dz, __m128 len, int lanes) {
	const __m128 q = _mm_add_ps(height, _mm_div_ps(_mm_mul_ps(t, dz), len));
	const __m128i sx = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(ground_x, _mm_div_ps(_mm_mul_ps(t, dx), len)), q));
	const __m128i sy = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(ground_y, _mm_div_ps(_mm_mul_ps(t, dy), len)), q));
	const __m128i in = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(sx, a.low_x), _mm_cmplt_epi32(sx, a.high_x)),
	                                 _mm_and_si128(_mm_cmpgt_epi32(sy, a.low_y), _mm_cmplt_epi32(sy, a.high_y)));
	const int inside = _mm_movemask_ps(_mm_castsi128_ps(in)) & lanes;
	if (inside == 0) {
		return 0;
	}
	// Lanes outside the area read the area's first pixel, unused.
	const __m128i rx = _mm_and_si128(_mm_sub_epi32(sx, a.origin_x), in);
	const __m128i ry = _mm_and_si128(_mm_sub_epi32(sy, a.origin_y), in);
	alignas(16) int xs[4];
	alignas(16) int ys[4];
	_mm_store_si128(reinterpret_cast<__m128i*>(xs), rx);
	_mm_store_si128(reinterpret_cast<__m128i*>(ys), ry);
	const auto at = [&](int k) {
		return static_cast<int>(a.heights[static_cast<size_t>(ys[k]) * a.width + static_cast<size_t>(xs[k])]);
	};
	const __m128 under = _mm_cvtepi32_ps(_mm_setr_epi32(at(0), at(1), at(2), at(3)));
	return _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(q, _mm_set1_ps(9.0f)), under)) & inside;
}
#endif
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
// The lighting area as the eight-lane march meets it.
struct Wide_march_area {
	__m256i origin_x, origin_y, width, last_x, last_y;
	const uint8_t* heights;
};

// The height at offset, moved up to the lane's byte of a 64-bit word.
inline uint64_t height_byte(const uint8_t* heights, uint64_t offset, int lane) {
	return static_cast<uint64_t>(heights[offset]) << (8 * lane);
}

// The lanes of active whose sample at t along the ray lies inside the area,
// over something higher than 9 above the ray there: blocked_samples for
// eight lanes.
__attribute__((target("avx2"), always_inline)) inline int wide_blocked_samples(
    const Wide_march_area& w, __m256 t, __m256 height, __m256 ground_x, __m256 ground_y, __m256 dx, __m256 dy,
    __m256 dz, __m256 len, int active) {
	const __m256 q = _mm256_add_ps(height, _mm256_div_ps(_mm256_mul_ps(t, dz), len));
	const __m256i sx =
	    _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(ground_x, _mm256_div_ps(_mm256_mul_ps(t, dx), len)), q));
	const __m256i sy =
	    _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(ground_y, _mm256_div_ps(_mm256_mul_ps(t, dy), len)), q));
	// Inside the area: from its origin, at most its last column and row,
	// counted without sign (a negative one is beyond every other).
	const __m256i rx = _mm256_sub_epi32(sx, w.origin_x);
	const __m256i ry = _mm256_sub_epi32(sy, w.origin_y);
	const __m256i in = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(rx, w.last_x), rx),
	                                    _mm256_cmpeq_epi32(_mm256_min_epu32(ry, w.last_y), ry));
	// Read even where no lane is inside: a branch on it is hard to foresee.
	// Lanes outside the area read its first pixel, unused.
	const __m256i at = _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(ry, w.width), rx), in);
	const uint8_t* const heights = w.heights;
#if defined(__x86_64__)
	// Eight byte loads, their offsets taken out two to a 64-bit move and
	// the bytes packed into one: cheaper on AMD Zen than a gather.
	const __m128i low = _mm256_castsi256_si128(at);
	const __m128i high = _mm256_extracti128_si256(at, 1);
	const auto p0 = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
	const auto p1 = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
	const auto p2 = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
	const auto p3 = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
	const uint64_t bytes = height_byte(heights, p0 & 0xffffffffu, 0) | height_byte(heights, p0 >> 32, 1) |
	                       height_byte(heights, p1 & 0xffffffffu, 2) | height_byte(heights, p1 >> 32, 3) |
	                       height_byte(heights, p2 & 0xffffffffu, 4) | height_byte(heights, p2 >> 32, 5) |
	                       height_byte(heights, p3 & 0xffffffffu, 6) | height_byte(heights, p3 >> 32, 7);
	const __m256i under_bytes = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes)));
#else
	// One gather of the four bytes from three before each pixel (from the
	// area's first where there are not three: it has at least four), the
	// pixel's shifted down to the lowest.
	const __m256i three = _mm256_set1_epi32(3);
	const __m256i from = _mm256_sub_epi32(_mm256_max_epi32(at, three), three);
	const __m256i four = _mm256_i32gather_epi32(reinterpret_cast<const int*>(heights), from, 1);
	const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(at, from), 3);
	const __m256i under_bytes = _mm256_and_si256(_mm256_srlv_epi32(four, shift), _mm256_set1_epi32(255));
#endif
	// q + 9 < under, for the byte under, in whole numbers: under > q + 9
	// just where under > floor(q + 9), taken at most 255, where no byte is
	// over it (as for NaN, which the minimum makes 255); below the ints'
	// range the conversion gives the least int, which every byte is over.
	const __m256 over =
	    _mm256_floor_ps(_mm256_min_ps(_mm256_add_ps(q, _mm256_set1_ps(9.0f)), _mm256_set1_ps(255.0f)));
	const __m256i blocked = _mm256_and_si256(in, _mm256_cmpgt_epi32(under_bytes, _mm256_cvttps_epi32(over)));
	return _mm256_movemask_ps(_mm256_castsi256_ps(blocked)) & active;
}
#endif
} // namespace

namespace Relight {
bool ray_blocked(const Relight::Scene& sc, float fx, float fy, float height, float dx, float dy, float dz,
                 float len) {
	const float step = std::max(3.0f, len / 16);
	const float limit = len - 6;
	const float ground_x = fx + height;
	const float ground_y = fy + height;
#if defined(__SSE2__)
	// Four samples at a time: each lane works its sample out with the same
	// operations in the same order as one sample alone would (a division is
	// rounded the same packed or not), and any blocked sample answers.
	const __m128 vdx = _mm_set1_ps(dx);
	const __m128 vdy = _mm_set1_ps(dy);
	const __m128 vdz = _mm_set1_ps(dz);
	const __m128 vlen = _mm_set1_ps(len);
	const __m128 vheight = _mm_set1_ps(height);
	const __m128 vground_x = _mm_set1_ps(ground_x);
	const __m128 vground_y = _mm_set1_ps(ground_y);
	const __m128 vlimit = _mm_set1_ps(limit);
	const Sample_area area(sc);
	// The samples' distances are summed one after another, as one sample
	// at a time would, and handed to the lanes in registers.
	for (float t = 4; t < limit;) {
		const float t1 = t + step;
		const float t2 = t1 + step;
		const float t3 = t2 + step;
		const __m128 vt = _mm_setr_ps(t, t1, t2, t3);
		t = t3 + step;
		// The distances rise, so the lanes still short of the limit come
		// first.
		const int taken = _mm_movemask_ps(_mm_cmplt_ps(vt, vlimit));
		if (blocked_samples(area, vt, vheight, vground_x, vground_y, vdx, vdy, vdz, vlen, taken) != 0) {
			return true;
		}
	}
	return false;
#else
	for (float t = 4; t < limit; t += step) {
		const float q = height + t * dz / len;
		const int sx = static_cast<int>(ground_x + t * dx / len - q);
		const int sy = static_cast<int>(ground_y + t * dy / len - q);
		if (sc.inside(sx, sy) && q + 9 < static_cast<float>(sc.heights[sc.index(sx, sy)])) {
			return true;
		}
	}
	return false;
#endif
}

#if defined(__SSE2__)
// Each lane takes its own samples with the operations one ray alone takes,
// and leaves the loop once blocked or past its limit.
int rays_blocked(const Relight::Scene& sc, __m128 fx, __m128 fy, __m128 height, __m128 dx, __m128 dy, __m128 dz,
                 __m128 len, int lanes) {
	// max(len / 16, 3) keeps 3 for NaN, as std::max(3.0f, len / 16) does.
	const __m128 step = _mm_max_ps(_mm_div_ps(len, _mm_set1_ps(16.0f)), _mm_set1_ps(3.0f));
	const __m128 limit = _mm_sub_ps(len, _mm_set1_ps(6.0f));
	const __m128 ground_x = _mm_add_ps(fx, height);
	const __m128 ground_y = _mm_add_ps(fy, height);
	const Sample_area area(sc);
	__m128 t = _mm_set1_ps(4.0f);
	int active = lanes & _mm_movemask_ps(_mm_cmplt_ps(t, limit));
	int blocked = 0;
	while (active != 0) {
		blocked |= blocked_samples(area, t, height, ground_x, ground_y, dx, dy, dz, len, active);
		active &= ~blocked;
		t = _mm_add_ps(t, step);
		active &= _mm_movemask_ps(_mm_cmplt_ps(t, limit));
	}
	return blocked;
}
#endif

#if defined(LNTF_RELIGHT_LAMPS_WIDE)
} // namespace Relight

namespace {
// The eight-lane march of the rays of lanes, each lane with the operations
// one ray alone takes. (No lambdas here: they would not share the
// function's instruction set.)
__attribute__((target("avx2"), always_inline)) inline int march_wide(const Relight::Scene& sc, __m256 fx,
                                                                    __m256 height, __m256 dx, __m256 dy, __m256 dz,
                                                                    __m256 len, int lanes, float row) {
	const __m256 step = _mm256_max_ps(_mm256_div_ps(len, _mm256_set1_ps(16.0f)), _mm256_set1_ps(3.0f));
	const __m256 limit = _mm256_sub_ps(len, _mm256_set1_ps(6.0f));
	const __m256 ground_x = _mm256_add_ps(fx, height);
	const __m256 ground_y = _mm256_add_ps(_mm256_set1_ps(row), height);
	const Wide_march_area area{_mm256_set1_epi32(sc.x0),        _mm256_set1_epi32(sc.y0),
	                           _mm256_set1_epi32(sc.width),     _mm256_set1_epi32(sc.width - 1),
	                           _mm256_set1_epi32(sc.height - 1), sc.heights.data()};
	__m256 t = _mm256_set1_ps(4.0f);
	int active = lanes & _mm256_movemask_ps(_mm256_cmp_ps(t, limit, _CMP_LT_OQ));
	int blocked = 0;
	// Two samples a pass, at t and the next distance: the second only in
	// the lanes still short of the limit there. A ray is blocked if any of
	// its samples is, so taking one more before looking changes no answer;
	// it halves the passes and their hard-to-foresee exits, and the two
	// samples' long chains of latency overlap.
	while (active != 0) {
		const __m256 next = _mm256_add_ps(t, step);
		const int second = active & _mm256_movemask_ps(_mm256_cmp_ps(next, limit, _CMP_LT_OQ));
		blocked |= wide_blocked_samples(area, t, height, ground_x, ground_y, dx, dy, dz, len, active);
		blocked |= wide_blocked_samples(area, next, height, ground_x, ground_y, dx, dy, dz, len, second);
		t = _mm256_add_ps(next, step);
		active = second & ~blocked & _mm256_movemask_ps(_mm256_cmp_ps(t, limit, _CMP_LT_OQ));
	}
	return blocked;
}
} // namespace

namespace Relight {
__attribute__((target("avx2"))) int rays_blocked_wide(const Relight::Scene& sc, const Held_group& a,
                                                      const Held_group& b, float row, int lanes) {
	return march_wide(sc, _mm256_set_m128(b.fx, a.fx), _mm256_set_m128(b.height, a.height),
	                  _mm256_set_m128(b.dx, a.dx), _mm256_set_m128(b.dy, a.dy), _mm256_set_m128(b.dz, a.dz),
	                  _mm256_set_m128(b.len, a.len), lanes & 0xff, row);
}

__attribute__((target("avx2"))) int rays_blocked_wide(const Relight::Scene& sc, const Held_pair& p, float row,
                                                      int lanes) {
	return march_wide(sc, p.fx, p.height, p.dx, p.dy, p.dz, p.len, lanes & 0xff, row);
}
#endif
} // namespace Relight
