#include "game/relight.h"

#include "game/gamewin.h"
#include "game/relight_lamp_kept.h"
#include "game/relight_lamp_rays.h"
#include "game/relight_vectors.h"
#include "game/row_pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
using Relight::eight_bytes;
#endif

namespace {
// One lamp that may light part of the view.
struct Entry {
	const Relight::Lamp* lamp;
	int x0, x1; // columns [x0, x1) of the window
	int y0, y1;
	float colour[3];
	// The strength on covered and open pixels.
	float v_covered;
	float v_open;
	double radius_squared;
	// The least float at or above the radius squared.
	float reach_squared;
	// Whole blocks of a row may be passed over (a lamp of finite numbers),
	// when their least squared distance is this or more.
	bool cull;
	double cull_squared;
	// The kinds of pixel (open, covered) whose strength lets them be lit.
	int lit_kinds;
	// No light reaches a pixel whose distance along any one axis is reach
	// (the radius and a margin for rounding) or more. The lamp's place less
	// and plus reach, on the heights' range [0, 255] for z.
	float reach;
	float x_low, x_high;
	float y_low, y_high;
	float z_low, z_high;
	// The columns of the view and area the lamp may light in any row (a
	// flat lamp's within reach), and those of the view and area.
	int from, to;
	int area_from, area_to;
	// The shadow answers kept for the lamp between frames (none: marched
	// every frame).
	Relight::Ray_answers* kept;
};

// Columns of a row whose heights are summed up by their least and greatest
// for passing over what a lamp cannot reach.
constexpr int height_block = 16;

// The least square of a number in [low, high], without a branch: the
// blocks of a row fall in and out of a lamp's reach with no pattern.
double least_square(double low, double high) {
#if defined(__SSE2__)
	// The compiler branches on std::max and std::min here. maxsd (minsd)
	// gives its second operand unless the first is greater (less), which is
	// what std::max(low, 0.0) and std::min(high, 0.0) give, to the bit.
	const __m128d zero = _mm_setzero_pd();
	const __m128d nearest = _mm_add_sd(_mm_max_sd(zero, _mm_set_sd(low)), _mm_min_sd(zero, _mm_set_sd(high)));
	return _mm_cvtsd_f64(_mm_mul_sd(nearest, nearest));
#else
	const double nearest = std::max(low, 0.0) + std::min(high, 0.0);
	return nearest * nearest;
#endif
}

// What the pixels of a block of a row hold: open (1) or covered (2) pixels,
// and their least and greatest height.
constexpr int open_pixels = 1;
constexpr int covered_pixels = 2;

// A lamp as the blocks of a row meet it: its place against the row, the
// squared distance beyond which nothing is lit and the kinds it lights.
struct Cull_lamp {
	double x, y, z;
	double squared;
	int kinds;
};

// The blocks of one row: block b's least and greatest height, and bit b % 64
// of word b / 64 of open (covered) set where it holds an open (a covered)
// pixel. The height arrays run on past the last block (as 0) to a whole
// number of four.
struct Row_blocks {
	double* low;
	double* high;
	uint64_t* open;
	uint64_t* covered;
};

// Whether a lamp may light the columns [col, last] of a block of heights
// [low, high]: the least distance to any of its pixels, at any of its
// heights, is short of the lamp's margin.
bool block_near(double low, double high, int col, int last, const Cull_lamp& c) {
	const double least = least_square(c.x - last - high, c.x - col - low) + least_square(c.y - high, c.y - low) +
	                     least_square(c.z - high, c.z - low);
	return least < c.squared;
}

// The blocks [first, first + count) of a row (count at most 64) near the
// lamp, bit i for block first + i; block b holds the columns
// [max(origin + b * height_block, x0), min(origin + (b + 1) * height_block, x1)).
uint64_t blocks_near(const Row_blocks& k, int first, int count, int origin, int x0, int x1, const Cull_lamp& c) {
	uint64_t near = 0;
	for (int i = 0; i < count; ++i) {
		const int b = first + i;
		const int col = std::max(origin + b * height_block, x0);
		const int last = std::min(origin + (b + 1) * height_block, x1) - 1;
		near |= block_near(k.low[b], k.high[b], col, last, c) ? uint64_t{1} << i : 0;
	}
	return near;
}

// The kinds of pixel of the blocks [first, first + count) that the lamp
// lights, bit i for block first + i.
uint64_t blocks_of_kinds(const Row_blocks& k, int first, int count, int kinds) {
	const auto bits = [&](const uint64_t* words) {
		const int word = first / 64;
		const int shift = first % 64;
		uint64_t v = words[word] >> shift;
		if (shift != 0 && shift + count > 64) {
			v |= words[word + 1] << (64 - shift);
		}
		return v;
	};
	uint64_t v = 0;
	if ((kinds & open_pixels) != 0) {
		v |= bits(k.open);
	}
	if ((kinds & covered_pixels) != 0) {
		v |= bits(k.covered);
	}
	return count == 64 ? v : v & ((uint64_t{1} << count) - 1);
}

#if defined(__SSE2__)
// The lanes set in a number of four bits, as a mask of four floats.
alignas(16) constexpr int32_t lane_masks[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},   {0, 0, -1, 0},   {-1, 0, -1, 0},
    {0, -1, -1, 0}, {-1, -1, -1, 0}, {0, 0, 0, -1},   {-1, 0, 0, -1},   {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};

// to[c] += light * tint on the 12 channels of four pixels in a row, on the
// lanes in mask; the others keep their bits. Those take -0 * tint: every
// tint is positive, so they add -0, which changes no value arithmetic makes
// (signalling NaN it never makes).
inline void add_tinted(float* to, __m128 light, __m128 mask, const __m128 (&tints)[3]) {
	const __m128 lit = _mm_or_ps(_mm_and_ps(mask, light), _mm_andnot_ps(mask, _mm_set1_ps(-0.0f)));
	_mm_storeu_ps(to, _mm_add_ps(_mm_loadu_ps(to), _mm_mul_ps(_mm_shuffle_ps(lit, lit, _MM_SHUFFLE(1, 0, 0, 0)), tints[0])));
	_mm_storeu_ps(to + 4,
	              _mm_add_ps(_mm_loadu_ps(to + 4), _mm_mul_ps(_mm_shuffle_ps(lit, lit, _MM_SHUFFLE(2, 2, 1, 1)), tints[1])));
	_mm_storeu_ps(to + 8,
	              _mm_add_ps(_mm_loadu_ps(to + 8), _mm_mul_ps(_mm_shuffle_ps(lit, lit, _MM_SHUFFLE(3, 3, 3, 2)), tints[2])));
}
#endif

std::vector<Entry> entries;
// The boxes of the lamps whose answers are kept, and their answers.
std::vector<Relight::Lamp_box> kept_boxes;
std::vector<Relight::Ray_answers*> kept_answers;
// The soft shadows' buffers: the light of blocked rays, its row sums and
// the target as it was before the lamps.
std::vector<float> occluded;
std::vector<float> row_sums;
std::vector<float> snapshot;
// Per row: some of its light was blocked (soft shadows).
std::vector<uint8_t> touched;
// Per row: a lamp added light to it (soft shadows).
std::vector<uint8_t> lit_rows;
// Per row: the view columns [lit_from, lit_to) hold all the light the lamps
// added, and [lost_from, lost_to) all the blocked light (soft shadows).
struct Row_columns {
	int lit_from, lit_to;
	int lost_from, lost_to;
};
std::vector<Row_columns> row_columns;
// The box sums of a row with no blocked light.
std::vector<float> no_sums;
// Per row of the view: its blocks' heights (Row_blocks' low and high) and
// kinds of pixel, found when a lamp first needs them.
std::vector<double> block_heights;
std::vector<uint64_t> block_kinds;

// A column of the window, kept far inside the int range.
int column_at(float v) {
	return static_cast<int>(std::clamp(v, -1e8f, 1e8f));
}

#if defined(LNTF_RELIGHT_LAMPS_WIDE)
__attribute__((target("avx2"))) __m256d least_squares_wide(__m256d low, __m256d high) {
	const __m256d zero = _mm256_setzero_pd();
	const __m256d nearest = _mm256_add_pd(_mm256_max_pd(zero, low), _mm256_min_pd(zero, high));
	return _mm256_mul_pd(nearest, nearest);
}

// blocks_near four blocks at a time, with the same operations in the same
// order.
__attribute__((target("avx2"))) uint64_t blocks_near_wide(const Row_blocks& k, int first, int count, int origin, int x0,
                                                          int x1, const Cull_lamp& c) {
	const __m256d x = _mm256_set1_pd(c.x);
	const __m256d y = _mm256_set1_pd(c.y);
	const __m256d z = _mm256_set1_pd(c.z);
	const __m256d squared = _mm256_set1_pd(c.squared);
	const __m256d from = _mm256_set1_pd(x0);
	const __m256d last_col = _mm256_set1_pd(x1 - 1);
	const __m256d step = _mm256_set1_pd(4 * height_block);
	const __m256d width = _mm256_set1_pd(height_block - 1);
	const double start = static_cast<double>(origin) + static_cast<double>(first) * height_block;
	__m256d starts = _mm256_setr_pd(start, start + height_block, start + 2 * height_block, start + 3 * height_block);
	uint64_t near = 0;
	for (int i = 0; i < count; i += 4) {
		const __m256d low = _mm256_loadu_pd(k.low + first + i);
		const __m256d high = _mm256_loadu_pd(k.high + first + i);
		const __m256d col = _mm256_max_pd(starts, from);
		const __m256d last = _mm256_min_pd(_mm256_add_pd(starts, width), last_col);
		const __m256d across = least_squares_wide(_mm256_sub_pd(_mm256_sub_pd(x, last), high), _mm256_sub_pd(_mm256_sub_pd(x, col), low));
		const __m256d least =
		    _mm256_add_pd(_mm256_add_pd(across, least_squares_wide(_mm256_sub_pd(y, high), _mm256_sub_pd(y, low))),
		                  least_squares_wide(_mm256_sub_pd(z, high), _mm256_sub_pd(z, low)));
		near |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(least, squared, _CMP_LT_OQ))) << i;
		starts = _mm256_add_pd(starts, step);
	}
	return count == 64 ? near : near & ((uint64_t{1} << count) - 1);
}

// add_tinted on the 24 channels of eight pixels side by side: lane i of
// light is pixel i's, added where bit i of lanes is set, the same product
// added as add_tinted adds. For two groups (a and then b) or a Held_pair.
__attribute__((target("avx2"), always_inline)) inline void add_tinted_pair(float* to, __m256 light, int lanes,
                                                                           const float (&colour)[3]) {
	const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
	const __m256 mask = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(lanes), bits), bits));
	const __m256 lit = _mm256_blendv_ps(_mm256_set1_ps(-0.0f), light, mask);
	// Pixel i's channel c is float 3 i + c of the 24: each register of 8
	// takes its lanes' light through a permutation.
	const __m256i spread[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
	                           _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
	// The colour's channel of each of the 24 floats.
	const __m256 rgb = _mm256_castps128_ps256(_mm_setr_ps(colour[0], colour[1], colour[2], 0.0f));
	const __m256i channels[3] = {_mm256_setr_epi32(0, 1, 2, 0, 1, 2, 0, 1), _mm256_setr_epi32(2, 0, 1, 2, 0, 1, 2, 0),
	                             _mm256_setr_epi32(1, 2, 0, 1, 2, 0, 1, 2)};
	for (int k = 0; k < 3; ++k) {
		const __m256 tint = _mm256_permutevar8x32_ps(rgb, channels[k]);
		const __m256 sum =
		    _mm256_add_ps(_mm256_loadu_ps(to + 8 * k), _mm256_mul_ps(_mm256_permutevar8x32_ps(lit, spread[k]), tint));
		_mm256_storeu_ps(to + 8 * k, sum);
	}
}
// The same onto to where lanes has a bit, and then onto lost_to where lost
// has one (if any): for two groups side by side, or the eight pixels of a
// Held_pair.
__attribute__((target("avx2"), always_inline)) inline void add_tinted_pair(float* to, float* lost_to, __m256 light,
                                                                           int lanes, int lost, const float (&colour)[3]) {
	add_tinted_pair(to, light, lanes, colour);
	if (lost != 0) {
		add_tinted_pair(lost_to, light, lost, colour);
	}
}
__attribute__((target("avx2"))) void add_tinted_pair(float* to, float* lost_to, const Relight::Held_group& a,
                                                     const Relight::Held_group& b, int lanes, int lost,
                                                     const float (&colour)[3]) {
	add_tinted_pair(to, lost_to, _mm256_set_m128(b.light, a.light), lanes, lost, colour);
}
__attribute__((target("avx2"))) void add_tinted_pair(float* to, float* lost_to, const Relight::Held_pair& p,
                                                     int lanes, int lost, const float (&colour)[3]) {
	add_tinted_pair(to, lost_to, p.light, lanes, lost, colour);
}

// A lamp as the eight-lane group loop meets one row of the view.
struct Row_lamp {
	float x, y, z, radius, reach_squared, intensity;
	float v_covered, v_open;
	float row;
	const float* colour;
	bool flat, soft_falloff, glow;
	// The area's planes; area_row + px is the pixel px of the row.
	const uint8_t* heights;
	const uint8_t* roofs;
	const uint8_t* faces;
	ptrdiff_t area_row;
	// The view's light; (out_row + px) * 3 is the pixel px of the row.
	float* target;
	ptrdiff_t out_row;
};

// The group loop of a lamp's span eight pixels at a time, from px while
// eight are left: each lane with the operations one pixel alone takes, and
// the same tests (NaN kept as the scalar tests keep it). A flat lamp's light
// goes onto the view here; another lamp's lit groups are kept as the
// Held_pairs the march takes, found[k], k counting from found_count, until
// room are kept. lighting is called before the view first
// changes. Returns the first pixel not taken.
template <typename Lighting>
__attribute__((target("avx2"))) int groups_wide(const Row_lamp& r, int px, int to, Lighting& lighting,
                                                Relight::Held_pair* found, int& found_count, int room) {
	const __m256 v_covered = _mm256_set1_ps(r.v_covered);
	const __m256 v_open = _mm256_set1_ps(r.v_open);
	const __m256 least_v = _mm256_set1_ps(0.01f);
	const __m256 lx = _mm256_set1_ps(r.x);
	const __m256 ly = _mm256_set1_ps(r.y);
	const __m256 lz = _mm256_set1_ps(r.z);
	const __m256 lz_above = _mm256_add_ps(lz, _mm256_set1_ps(4.0f));
	const __m256 radius = _mm256_set1_ps(r.radius);
	const __m256 reach_squared = _mm256_set1_ps(r.reach_squared);
	const __m256 fy = _mm256_set1_ps(r.row);
	const __m256 one = _mm256_set1_ps(1.0f);
	const __m256 scale = _mm256_set1_ps(0.9f);
	const __m256 intensity = _mm256_set1_ps(r.intensity);
	const __m256 least_light = _mm256_set1_ps(0.004f);
	const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
	const __m256i face_x = _mm256_set1_epi32(1);
	const __m256i face_y = _mm256_set1_epi32(2);
	const __m256 share_above = _mm256_set1_ps(0.45f);
	const __m256 share_base = _mm256_set1_ps(0.4f);
	const __m256 share_facing = _mm256_set1_ps(0.6f);
	const float* const c = r.colour;
	// The lamp's colour on the three registers of 24 channels of eight
	// pixels in a row.
	const __m256 tints[3] = {_mm256_setr_ps(c[0], c[1], c[2], c[0], c[1], c[2], c[0], c[1]),
	                         _mm256_setr_ps(c[2], c[0], c[1], c[2], c[0], c[1], c[2], c[0]),
	                         _mm256_setr_ps(c[1], c[2], c[0], c[1], c[2], c[0], c[1], c[2])};
	for (; px + 8 <= to && found_count < room; px += 8) {
		const ptrdiff_t at = r.area_row + px;
		const __m256 open = _mm256_castsi256_ps(_mm256_cmpeq_epi32(eight_bytes(r.roofs + at), _mm256_setzero_si256()));
		const __m256 v = _mm256_blendv_ps(v_covered, v_open, open);
		__m256 keep = _mm256_cmp_ps(v, least_v, _CMP_NLE_UQ);
		if (_mm256_movemask_ps(keep) == 0) {
			continue;
		}
		const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(px), lanes));
		if (r.flat) {
			const __m256 ox = _mm256_sub_ps(fx, lx);
			const __m256 oy = _mm256_sub_ps(fy, ly);
			const __m256 dist = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ox, ox), _mm256_mul_ps(oy, oy)));
			keep = _mm256_and_ps(keep, _mm256_cmp_ps(dist, radius, _CMP_NGE_UQ));
			if (_mm256_movemask_ps(keep) == 0) {
				continue;
			}
			const __m256 fall = _mm256_sub_ps(one, _mm256_div_ps(dist, radius));
			const __m256 light =
			    _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(v, scale), intensity), fall), fall);
			lighting(px, 8);
			// Pixel i's channel c is float 3 i + c of the 24: each register
			// of 8 takes its lanes' light and colour through a permutation.
			const __m256i spread[3] = {_mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2),
			                           _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
			                           _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)};
			float* const out = r.target + (r.out_row + px) * 3;
			for (int k = 0; k < 3; ++k) {
				const __m256 was = _mm256_loadu_ps(out + 8 * k);
				const __m256 sum =
				    _mm256_add_ps(was, _mm256_mul_ps(_mm256_permutevar8x32_ps(light, spread[k]), tints[k]));
				_mm256_storeu_ps(out + 8 * k, _mm256_blendv_ps(was, sum, _mm256_permutevar8x32_ps(keep, spread[k])));
			}
			continue;
		}
		const __m256 height = _mm256_cvtepi32_ps(eight_bytes(r.heights + at));
		const __m256 dx = _mm256_sub_ps(lx, _mm256_add_ps(fx, height));
		const __m256 dy = _mm256_sub_ps(ly, _mm256_add_ps(fy, height));
		const __m256 dz = _mm256_sub_ps(lz, height);
		const __m256 squared =
		    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
		if (_mm256_movemask_ps(_mm256_and_ps(keep, _mm256_cmp_ps(squared, reach_squared, _CMP_NGE_UQ))) == 0) {
			continue;
		}
		const __m256 len = _mm256_sqrt_ps(squared);
		keep = _mm256_and_ps(keep, _mm256_cmp_ps(len, radius, _CMP_NGE_UQ));
		if (_mm256_movemask_ps(keep) == 0) {
			continue;
		}
		const __m256 m = _mm256_sub_ps(one, _mm256_div_ps(len, radius));
		const __m256 fall =
		    r.soft_falloff
		        ? _mm256_mul_ps(_mm256_set1_ps(0.75f), _mm256_min_ps(_mm256_mul_ps(_mm256_set1_ps(1.6f), m), one))
		        : _mm256_mul_ps(m, m);
		const __m256 light = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(v, scale), intensity), fall);
		keep = _mm256_and_ps(keep, _mm256_cmp_ps(light, least_light, _CMP_NLT_UQ));
		const int lit = _mm256_movemask_ps(keep);
		if (lit == 0) {
			continue;
		}
		const __m256 over = _mm256_cmp_ps(height, lz_above, _CMP_GT_OQ);
		const int above = _mm256_movemask_ps(over) & lit;
		// shade_pixel's share of the light: the face's cosine (one quotient
		// of the numerator picked), or that of a pixel above the lamp.
		__m256 shaded = light;
		if (!r.glow) {
			const __m256i face = eight_bytes(r.faces + at);
			__m256 toward = _mm256_blendv_ps(dz, dy, _mm256_castsi256_ps(_mm256_cmpeq_epi32(face, face_y)));
			toward = _mm256_blendv_ps(toward, dx, _mm256_castsi256_ps(_mm256_cmpeq_epi32(face, face_x)));
			const __m256 cosine = _mm256_div_ps(toward, _mm256_max_ps(one, len));
			shaded = _mm256_mul_ps(
			    light, _mm256_add_ps(share_base, _mm256_mul_ps(share_facing, _mm256_max_ps(_mm256_setzero_ps(), cosine))));
		}
		shaded = _mm256_blendv_ps(shaded, _mm256_mul_ps(light, share_above), over);
		found[found_count++] = Relight::Held_pair{px, lit, above, fx, height, dx, dy, dz, len, shaded};
	}
	return px;
}
#endif

#if defined(LNTF_RELIGHT_LAMPS_WIDE)
// The inner sums of box_columns for the floats from i while eight are left
// before stop, the same additions in the same order; returns the first
// float not summed.
__attribute__((target("avx2"))) size_t box_inner_wide(const float* in, float* out, size_t i, size_t stop) {
	for (; i + 8 <= stop; i += 8) {
		__m256 sum = _mm256_add_ps(_mm256_setzero_ps(), _mm256_loadu_ps(in + i - 6));
		sum = _mm256_add_ps(sum, _mm256_loadu_ps(in + i - 3));
		sum = _mm256_add_ps(sum, _mm256_loadu_ps(in + i));
		sum = _mm256_add_ps(sum, _mm256_loadu_ps(in + i + 3));
		sum = _mm256_add_ps(sum, _mm256_loadu_ps(in + i + 6));
		_mm256_storeu_ps(out + i, sum);
	}
	return i;
}

// take_back for the floats from i while eight are left before n; returns
// the first float not worked.
__attribute__((target("avx2"))) size_t take_back_wide(const float* const (&rows)[5], float* target,
                                                      const float* snapshot, size_t i, size_t n) {
	const __m256 box = _mm256_set1_ps(25.0f);
	for (; i + 8 <= n; i += 8) {
		__m256 sum = _mm256_add_ps(_mm256_setzero_ps(), _mm256_loadu_ps(rows[0] + i));
		for (int r = 1; r < 5; ++r) {
			sum = _mm256_add_ps(sum, _mm256_loadu_ps(rows[r] + i));
		}
		const __m256 left = _mm256_sub_ps(_mm256_loadu_ps(target + i), _mm256_div_ps(sum, box));
		_mm256_storeu_ps(target + i, _mm256_max_ps(_mm256_loadu_ps(snapshot + i), left));
	}
	return i;
}
#endif

// The sums of the 5 pixels px - 2 .. px + 2 of a row of w pixels of 3
// floats (columns clamped to the row), added left to right, for the columns
// [from, to); wide: eight floats at a time where AVX2 is.
void box_columns(const float* in, float* out, int w, int from, int to, bool wide) {
	const auto at = [&](int col, int c) { return in[static_cast<size_t>(std::clamp(col, 0, w - 1)) * 3 + static_cast<size_t>(c)]; };
	const auto edge = [&](int col) {
		for (int c = 0; c < 3; ++c) {
			float sum = 0;
			for (int d = -2; d <= 2; ++d) {
				sum += at(col + d, c);
			}
			out[static_cast<size_t>(col) * 3 + static_cast<size_t>(c)] = sum;
		}
	};
	if (w < 5) {
		for (int col = from; col < to; ++col) {
			edge(col);
		}
		return;
	}
	for (int col = from; col < std::min(to, 2); ++col) {
		edge(col);
	}
	// The inner columns need no clamping: their five neighbours lie 3 floats
	// apart.
	size_t i = static_cast<size_t>(std::clamp(from, 2, w - 2)) * 3;
	const size_t stop = static_cast<size_t>(std::clamp(to, 2, w - 2)) * 3;
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
	if (wide) {
		i = box_inner_wide(in, out, i, stop);
	}
#else
	(void)wide;
#endif
#if defined(__SSE2__)
	for (; i + 4 <= stop; i += 4) {
		__m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_loadu_ps(in + i - 6));
		sum = _mm_add_ps(sum, _mm_loadu_ps(in + i - 3));
		sum = _mm_add_ps(sum, _mm_loadu_ps(in + i));
		sum = _mm_add_ps(sum, _mm_loadu_ps(in + i + 3));
		sum = _mm_add_ps(sum, _mm_loadu_ps(in + i + 6));
		_mm_storeu_ps(out + i, sum);
	}
#endif
	for (; i < stop; ++i) {
		float sum = 0;
		sum += in[i - 6];
		sum += in[i - 3];
		sum += in[i];
		sum += in[i + 3];
		sum += in[i + 6];
		out[i] = sum;
	}
	for (int col = std::max(from, w - 2); col < to; ++col) {
		edge(col);
	}
}

// target = max(target - (the five rows' sum) / 25, snapshot) over n floats;
// wide: eight at a time where AVX2 is.
void take_back(const float* const (&rows)[5], float* target, const float* snapshot, size_t n, bool wide) {
	size_t i = 0;
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
	if (wide) {
		i = take_back_wide(rows, target, snapshot, i, n);
	}
#else
	(void)wide;
#endif
#if defined(__SSE2__)
	const __m128 box = _mm_set1_ps(25.0f);
	for (; i + 4 <= n; i += 4) {
		__m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_loadu_ps(rows[0] + i));
		for (int r = 1; r < 5; ++r) {
			sum = _mm_add_ps(sum, _mm_loadu_ps(rows[r] + i));
		}
		const __m128 left = _mm_sub_ps(_mm_loadu_ps(target + i), _mm_div_ps(sum, box));
		// max(snapshot, left) keeps left on ties, as std::max(left, snapshot).
		_mm_storeu_ps(target + i, _mm_max_ps(_mm_loadu_ps(snapshot + i), left));
	}
#endif
	for (; i < n; ++i) {
		float sum = 0;
		for (int r = 0; r < 5; ++r) {
			sum += rows[r][i];
		}
		const float lost = sum / 25;
		target[i] = std::max(target[i] - lost, snapshot[i]);
	}
}

void lamp_colour(const Relight::Lamp& l, bool colour, float (&out)[3]) {
	auto set = [&](float r, float g, float b) {
		out[0] = r;
		out[1] = g;
		out[2] = b;
	};
	if (l.window) {
		colour ? set(1.05f, 0.98f, 0.88f) : set(1.05f, 1.00f, 1.00f);
	} else if (l.glow) {
		if (colour) {
			set(0.45f, 0.70f, 1.30f);
		} else if (l.white) {
			set(0.85f, 0.92f, 1.00f);
		} else {
			set(1, 1, 1);
		}
	} else if (l.white) {
		set(0.85f, 0.92f, 1.00f);
	} else {
		colour ? set(1.00f, 0.72f, 0.42f) : set(1, 1, 1);
	}
}
} // namespace

namespace Relight {
void add_lamps(Game_window* gwin, int x, int y, int w, int h, float s, bool sun_up, bool colour,
               std::vector<float>& target) {
	const std::vector<Lamp>& list = lamps();
	if (list.empty() || w <= 0 || h <= 0) {
		return;
	}
	const Scene& sc = scene();
	const float day = sun_up ? std::clamp(4 * s, 0.0f, 1.0f) : 0.0f;
	const bool dungeon = gwin && gwin->get_dungeon_level() != 0;
	const float night = dungeon ? 1.0f : 1 - day;
	constexpr float scale = 0.9f;

	entries.clear();
	for (const Lamp& l : list) {
		const int gx = static_cast<int>(l.x - l.z);
		const int gy = static_cast<int>(l.y - l.z);
		if (!l.unconditional) {
			const float b = l.flat ? l.burial_z : l.z;
			if (sc.inside(gx, gy) && static_cast<float>(sc.heights[sc.index(gx, gy)]) > b + 12) {
				continue;
			}
		}
		Entry e{};
		e.lamp = &l;
		const int reach = static_cast<int>(l.radius);
		e.x0 = std::max(x, gx - reach - 64);
		e.x1 = std::min(x + w, static_cast<int>(l.x + l.radius) + 2);
		e.y0 = std::max(y, gy - reach - 64);
		e.y1 = std::min(y + h, static_cast<int>(l.y + l.radius) + 2);
		if (e.x0 >= e.x1 || e.y0 >= e.y1) {
			continue;
		}
		lamp_colour(l, colour, e.colour);
		entries.push_back(e);
	}
	if (entries.empty()) {
		return;
	}
	const bool soft = settings().shadows;
	const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
	if (target.size() < size) {
		return;
	}
	const auto W = static_cast<size_t>(w);
	if (soft) {
		// Kept and cleared row by row when a lamp first reaches the row, below.
		occluded.resize(size);
		snapshot.resize(size);
		touched.resize(static_cast<size_t>(h));
		lit_rows.resize(static_cast<size_t>(h));
		row_columns.resize(static_cast<size_t>(h));
	}
	for (Entry& e : entries) {
		const Lamp& l = *e.lamp;
		const bool glow_floor = l.glow && !l.unconditional;
		if (l.window) {
			e.v_covered = day;
			e.v_open = 0.0f;
		} else {
			e.v_covered = std::max(night, 0.5f);
			e.v_open = night;
		}
		if (glow_floor) {
			e.v_covered = std::max(e.v_covered, 0.4f);
			e.v_open = std::max(e.v_open, 0.4f);
		}
		e.radius_squared = static_cast<double>(l.radius) * static_cast<double>(l.radius);
		e.reach_squared = static_cast<float>(e.radius_squared);
		if (static_cast<double>(e.reach_squared) < e.radius_squared) {
			e.reach_squared = std::nextafter(e.reach_squared, std::numeric_limits<float>::infinity());
		}
		// A pixel's rounded distance is within a few parts in ten million of
		// its true one: a true distance a hundred thousandth and a pixel
		// beyond the radius is always rounded to the radius or more.
		e.cull = std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z) && std::isfinite(l.radius) && l.radius >= 0;
		const double beyond = static_cast<double>(l.radius) * 1.00001 + 1;
		e.cull_squared = beyond * beyond;
		// Pixels of a strength of 0.01 or less are passed over one by one
		// (NaN is not).
		e.lit_kinds = (e.v_open <= 0.01f ? 0 : open_pixels) | (e.v_covered <= 0.01f ? 0 : covered_pixels);
		e.reach = l.radius + 2;
		e.x_low = l.x - e.reach;
		e.x_high = l.x + e.reach;
		e.y_low = l.y - e.reach;
		e.y_high = l.y + e.reach;
		e.z_low = std::max(0.0f, l.z - e.reach);
		e.z_high = std::min(255.0f, l.z + e.reach);
		e.area_from = std::max(e.x0, sc.x0);
		e.area_to = std::min(e.x1, sc.x1);
		e.from = e.area_from;
		e.to = e.area_to;
		if (l.flat) {
			e.from = std::max(e.from, column_at(std::floor(e.x_low)));
			e.to = std::min(e.to, column_at(std::ceil(e.x_high)) + 1);
		}
	}
	// The rays marched are those of the pixels of the rows [y0, y1) and the
	// columns [area_from, area_to) of a lamp that is not flat.
	kept_boxes.clear();
	for (const Entry& e : entries) {
		const Lamp& l = *e.lamp;
		if (!l.flat) {
			kept_boxes.push_back(Lamp_box{l.x, l.y, l.z, e.area_from, e.area_to, e.y0, e.y1});
		}
	}
	kept_rays().match(sc, kept_boxes, kept_answers);
	{
		size_t k = 0;
		for (Entry& e : entries) {
			e.kept = e.lamp->flat ? nullptr : kept_answers[k++];
		}
	}
	const uint8_t* const heights = sc.heights.data();
	const uint8_t* const faces = sc.faces.data();
	const uint8_t* const roofs = sc.roofs.data();
	const auto area_w = static_cast<ptrdiff_t>(sc.width);

#if defined(__SSE2__)
	// Groups of pixels marched together: two where eight lanes can take
	// their rays (and the area's pixels, at least four, are counted in an
	// int).
	const int64_t area_pixels = static_cast<int64_t>(sc.width) * sc.height;
	const int group_batch =
	    wide_vectors() && area_pixels >= 4 && area_pixels < std::numeric_limits<int32_t>::max() ? 2 : 1;
#endif
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
	const bool wide_cull = wide_vectors();
	const bool wide_groups = wide_vectors();
#endif
	// The blocks of each row of the view, from the view's left edge.
	const int block_count = static_cast<int>((W + height_block - 1) / height_block);
	const size_t block_stride = (static_cast<size_t>(block_count) + 3) / 4 * 4 + 4;
	const size_t block_words = (static_cast<size_t>(block_count) + 63) / 64 + 1;
	if (block_heights.size() < static_cast<size_t>(h) * 2 * block_stride) {
		// The heights past the last block are only read, never used.
		block_heights.assign(static_cast<size_t>(h) * 2 * block_stride, 0.0);
	}
	if (block_kinds.size() < static_cast<size_t>(h) * 2 * block_words) {
		block_kinds.resize(static_cast<size_t>(h) * 2 * block_words);
	}
	auto accumulate = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const int py = y + row;
			bool lost_light = false;
			// With soft shadows a row's light before the lamps is kept, and
			// its blocked light cleared, when the first lamp reaches it.
			bool row_lit = false;
			const size_t row_first = static_cast<size_t>(row) * W * 3;
			// The view columns the lamps lit and those whose light was
			// blocked: outside them the box passes change nothing.
			Row_columns columns{w, 0, w, 0};
			const auto lighting = [&](int px, int n) {
				if (soft && !row_lit) {
					std::copy_n(target.begin() + static_cast<ptrdiff_t>(row_first), W * 3,
					            snapshot.begin() + static_cast<ptrdiff_t>(row_first));
				}
				row_lit = true;
				columns.lit_from = std::min(columns.lit_from, px - x);
				columns.lit_to = std::max(columns.lit_to, px - x + n);
			};
			const auto losing = [&](int px, int n) {
				if (!lost_light) {
					std::fill_n(occluded.begin() + static_cast<ptrdiff_t>(row_first), W * 3, 0.0f);
				}
				lost_light = true;
				columns.lost_from = std::min(columns.lost_from, px - x);
				columns.lost_to = std::max(columns.lost_to, px - x + n);
			};
			if (py < sc.y0 || py >= sc.y1) {
				if (soft) {
					touched[static_cast<size_t>(row)] = 0;
					lit_rows[static_cast<size_t>(row)] = 0;
					row_columns[static_cast<size_t>(row)] = columns;
				}
				continue;
			}
			const ptrdiff_t area_row = static_cast<ptrdiff_t>(py - sc.y0) * area_w - sc.x0;
			const ptrdiff_t out_row = static_cast<ptrdiff_t>(row) * static_cast<ptrdiff_t>(W) - x;
			const float fy = static_cast<float>(py);
			// The heights and kinds of pixel of each block of the row's view
			// columns inside the area, found when a lamp first needs them.
			const Row_blocks blocks{block_heights.data() + static_cast<size_t>(row) * 2 * block_stride,
			                        block_heights.data() + (static_cast<size_t>(row) * 2 + 1) * block_stride,
			                        block_kinds.data() + static_cast<size_t>(row) * 2 * block_words,
			                        block_kinds.data() + (static_cast<size_t>(row) * 2 + 1) * block_words};
			bool blocks_found = false;
			// The kinds of pixel of the whole row.
			int row_kinds = 0;
			const auto row_blocks = [&] {
				if (blocks_found) {
					return;
				}
				blocks_found = true;
				std::fill_n(blocks.open, block_words, uint64_t{0});
				std::fill_n(blocks.covered, block_words, uint64_t{0});
				const uint8_t* const line = heights + area_row;
				const uint8_t* const roof_line = roofs + area_row;
				for (int b = 0; b < block_count; ++b) {
					const int from = std::max(x + b * height_block, sc.x0);
					const int to = std::min({x + (b + 1) * height_block, x + w, sc.x1});
					int low = 0;
					int high = 0;
					int kinds = 0;
#if defined(__SSE2__)
					// A whole block is one register of heights and one of roofs.
					if (to - from == height_block) {
						const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + from));
						__m128i least = _mm_min_epu8(all, _mm_srli_si128(all, 8));
						__m128i most = _mm_max_epu8(all, _mm_srli_si128(all, 8));
						least = _mm_min_epu8(least, _mm_srli_si128(least, 4));
						most = _mm_max_epu8(most, _mm_srli_si128(most, 4));
						least = _mm_min_epu8(least, _mm_srli_si128(least, 2));
						most = _mm_max_epu8(most, _mm_srli_si128(most, 2));
						least = _mm_min_epu8(least, _mm_srli_si128(least, 1));
						most = _mm_max_epu8(most, _mm_srli_si128(most, 1));
						low = _mm_cvtsi128_si32(least) & 0xff;
						high = _mm_cvtsi128_si32(most) & 0xff;
						const int open = _mm_movemask_epi8(_mm_cmpeq_epi8(
						    _mm_loadu_si128(reinterpret_cast<const __m128i*>(roof_line + from)), _mm_setzero_si128()));
						kinds = (open != 0xffff ? covered_pixels : 0) | (open != 0 ? open_pixels : 0);
					} else
#endif
					if (from < to) {
						const auto [least, most] = std::minmax_element(line + from, line + to);
						low = *least;
						high = *most;
						const auto covered = std::count_if(roof_line + from, roof_line + to, [](uint8_t r) { return r != 0; });
						kinds = (covered > 0 ? covered_pixels : 0) | (covered < to - from ? open_pixels : 0);
					}
					row_kinds |= kinds;
					blocks.low[b] = low;
					blocks.high[b] = high;
					const uint64_t bit = uint64_t{1} << (b % 64);
					blocks.open[b / 64] |= (kinds & open_pixels) != 0 ? bit : 0;
					blocks.covered[b / 64] |= (kinds & covered_pixels) != 0 ? bit : 0;
				}
			};
			for (const Entry& e : entries) {
				if (py < e.y0 || py >= e.y1) {
					continue;
				}
				// A row none of whose pixels' strength counts is passed over:
				// each pixel would be.
				row_blocks();
				if ((row_kinds & e.lit_kinds) == 0) {
					continue;
				}
				const Lamp& l = *e.lamp;
				const bool cull = e.cull;
				int x0 = e.from;
				int x1 = e.to;
				// No light reaches a pixel whose distance along any one axis
				// is the radius or more: the columns and rows beyond that
				// (with a margin for rounding) are not visited.
				if (l.flat) {
					if (std::fabs(fy - l.y) >= e.reach) {
						continue;
					}
				} else {
					// The height K of a lit pixel: |z - K| and |y - (py + K)|
					// both below the radius.
					const float k_low = std::max(e.z_low, e.y_low - fy);
					const float k_high = std::min(e.z_high, e.y_high - fy);
					if (k_low > k_high) {
						continue;
					}
					x0 = std::max(x0, column_at(std::floor(e.x_low - k_high)));
					x1 = std::min(x1, column_at(std::ceil(e.x_high - k_low)) + 1);
				}
				// The light of a lit pixel of a flat lamp, at a distance short
				// of its radius.
				const auto flat_pixel = [&](int px, float v, float dist) {
					lighting(px, 1);
					float* out = target.data() + (out_row + px) * 3;
					const float fall = 1 - dist / l.radius;
					const float light = v * scale * l.intensity * fall * fall;
					for (int c = 0; c < 3; ++c) {
						out[c] += light * e.colour[c];
					}
				};
				// The rest for a pixel of another lamp whose light, before
				// shading, is at least the least that counts.
				// blocked: the pixel's ray to the lamp is (a pixel above the
				// lamp has none).
				const auto shade_pixel = [&](int px, bool above, bool blocked, float dx, float dy, float dz, float len,
				                             float light) {
					if (blocked && !soft) {
						return;
					}
					const ptrdiff_t at = area_row + px;
					float* out = target.data() + (out_row + px) * 3;
					const float reach_len = std::max(len, 1.0f);
					float cosine = dz / reach_len;
					if (faces[at] == 1) {
						cosine = dx / reach_len;
					} else if (faces[at] == 2) {
						cosine = dy / reach_len;
					}
					if (above) {
						light *= 0.45f;
					} else if (!l.glow) {
						light *= 0.4f + 0.6f * std::max(cosine, 0.0f);
					}
					lighting(px, 1);
					for (int c = 0; c < 3; ++c) {
						out[c] += light * e.colour[c];
					}
					if (blocked) {
						losing(px, 1);
						float* lost = occluded.data() + (out - target.data());
						for (int c = 0; c < 3; ++c) {
							lost[c] += light * e.colour[c];
						}
					}
				};
				const auto lit_pixel = [&](int px, float height, float dx, float dy, float dz, float len, float light) {
					const bool above = height > l.z + 4;
					const bool blocked =
					    !above && kept_answer(e.kept, px, py, 1, [&](int) {
						    return ray_blocked(sc, static_cast<float>(px), fy, height, dx, dy, dz, len) ? 1 : 0;
					    }) != 0;
					shade_pixel(px, above, blocked, dx, dy, dz, len, light);
				};
#if defined(__SSE2__)
				// The lamp's colour as it falls on the three channels of four
				// pixels in a row: 12 floats, three registers.
				const __m128 tints[3] = {_mm_setr_ps(e.colour[0], e.colour[1], e.colour[2], e.colour[0]),
				                         _mm_setr_ps(e.colour[1], e.colour[2], e.colour[0], e.colour[1]),
				                         _mm_setr_ps(e.colour[2], e.colour[0], e.colour[1], e.colour[2])};
#endif
				// The pixels [from, to) of the row for this lamp.
				const auto span = [&](int from, int to) {
					int px = from;
#if defined(__SSE2__)
					// Four pixels at a time up to the light before shading, each
					// lane with the operations one pixel alone takes; the tests
					// keep NaN as the scalar tests do. A distance squared of the
					// radius squared or more has a rounded root of the radius or
					// more, so the root's test alone decides.
					{
						const __m128i zero = _mm_setzero_si128();
						const auto four = [&](const uint8_t* p) {
							int32_t bytes;
							std::memcpy(&bytes, p, 4);
							return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
						};
						const __m128 v_covered = _mm_set1_ps(e.v_covered);
						const __m128 v_open = _mm_set1_ps(e.v_open);
						const __m128 least_v = _mm_set1_ps(0.01f);
						const __m128 lx = _mm_set1_ps(l.x);
						const __m128 ly = _mm_set1_ps(l.y);
						const __m128 lz = _mm_set1_ps(l.z);
						const __m128 radius = _mm_set1_ps(l.radius);
						const __m128 reach_squared = _mm_set1_ps(e.reach_squared);
						const __m128 vfy = _mm_set1_ps(fy);
						const __m128 one = _mm_set1_ps(1.0f);
						const __m128 vscale = _mm_set1_ps(scale);
						const __m128 intensity = _mm_set1_ps(l.intensity);
						const __m128 least_light = _mm_set1_ps(0.004f);
						const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
						const __m128 lz_above = _mm_add_ps(lz, _mm_set1_ps(4.0f));
						const __m128 zero_ps = _mm_setzero_ps();
						const auto lane_mask = [](int bits) {
							return _mm_load_ps(reinterpret_cast<const float*>(lane_masks[bits]));
						};
						const auto pick = [](__m128 mask, __m128 a, __m128 b) {
							return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
						};
						// What shade_pixel adds to the light of a lit pixel: the
						// face's cosine (its own axis over the distance: one
						// quotient of the numerator picked gives each lane's bits)
						// or the share of a pixel above the lamp.
						const __m128i face_x = _mm_set1_epi32(1);
						const __m128i face_y = _mm_set1_epi32(2);
						const __m128 share_above = _mm_set1_ps(0.45f);
						const __m128 share_base = _mm_set1_ps(0.4f);
						const __m128 share_facing = _mm_set1_ps(0.6f);
						const auto shaded = [&](const uint8_t* face_bytes, __m128 height, __m128 dx, __m128 dy, __m128 dz,
						                        __m128 len, __m128 light) {
							__m128 out = light;
							if (!l.glow) {
								const __m128i face = four(face_bytes);
								__m128 toward = pick(_mm_castsi128_ps(_mm_cmpeq_epi32(face, face_y)), dy, dz);
								toward = pick(_mm_castsi128_ps(_mm_cmpeq_epi32(face, face_x)), dx, toward);
								const __m128 cosine = _mm_div_ps(toward, _mm_max_ps(one, len));
								out = _mm_mul_ps(light, _mm_add_ps(share_base, _mm_mul_ps(share_facing, _mm_max_ps(zero_ps, cosine))));
							}
							return pick(_mm_cmpgt_ps(height, lz_above), _mm_mul_ps(light, share_above), out);
						};
						// A held group's light is shaded already: what is left of
						// shade_pixel is where it goes.
						const auto shade_group = [&](const Held_group& k, int blocked) {
							const int written = soft ? k.lit : k.lit & ~blocked;
							if (written == 0) {
								return;
							}
							lighting(k.px, 4);
							float* const out = target.data() + (out_row + k.px) * 3;
							add_tinted(out, k.light, lane_mask(written), tints);
							const int lost = blocked & k.lit;
							if (soft && lost != 0) {
								losing(k.px, 4);
								add_tinted(occluded.data() + (out - target.data()), k.light, lane_mask(lost), tints);
							}
						};
						// Groups whose rays wait to be marched together, eight
					// rays at once where the processor has AVX2; then shaded
					// in their order.
					Held_group waiting_groups[2];
					Held_group* held = waiting_groups;
					int waiting = 0;
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
					// The light of the eight pixels from px whose lanes are in
					// lit (those blocked in blocked, lane i bit i): onto the
					// view, and with soft shadows the blocked lanes' onto the
					// blocked light too. add(to, lost_to, lanes, lost) adds
					// the pixels' light; the view's and the blocked light's
					// rows are apart, so both are ready before either is
					// written.
					const auto shade_eight = [&](int px, int lit, int blocked, const auto& add) {
						const int written = soft ? lit : lit & ~blocked;
						if (written == 0) {
							return;
						}
						// The columns of the groups of four written.
						const int first = (written & 15) != 0 ? 0 : 4;
						const int end = (written >> 4) != 0 ? 8 : 4;
						lighting(px + first, end - first);
						const int lost = soft ? blocked & lit : 0;
						if (lost != 0) {
							const int lost_first = (lost & 15) != 0 ? 0 : 4;
							const int lost_end = (lost >> 4) != 0 ? 8 : 4;
							losing(px + lost_first, lost_end - lost_first);
						}
						const ptrdiff_t at = (out_row + px) * 3;
						add(target.data() + at, lost != 0 ? occluded.data() + at : nullptr, written, lost);
					};
					// shade_group for the two held groups side by side
					// (blocked: the second group's in the high four bits).
					const auto shade_both = [&](int blocked) {
						const Held_group& a = held[0];
						const Held_group& b = held[1];
						shade_eight(a.px, a.lit | b.lit << 4, blocked, [&](float* to, float* lost_to, int lanes, int lost) {
							add_tinted_pair(to, lost_to, a, b, lanes, lost, e.colour);
						});
					};
					// The same for the eight pixels of a Held_pair.
					const auto shade_pair = [&](const Held_pair& p, int blocked) {
						shade_eight(p.px, p.lit, blocked, [&](float* to, float* lost_to, int lanes, int lost) {
							add_tinted_pair(to, lost_to, p, lanes, lost, e.colour);
						});
					};
					// Half h of a Held_pair (its pixels from px + 4 h) as a
					// group of four.
					const auto half_group = [](const Held_pair& p, int h) {
						const auto four_lanes = [h](const __m256& v) {
							return _mm_loadu_ps(reinterpret_cast<const float*>(&v) + 4 * h);
						};
						return Held_group{p.px + 4 * h,          (p.lit >> 4 * h) & 15, (p.above >> 4 * h) & 15,
						                  four_lanes(p.fx),      four_lanes(p.height),  four_lanes(p.dx),
						                  four_lanes(p.dy),      four_lanes(p.dz),      four_lanes(p.len),
						                  four_lanes(p.light)};
					};
#endif
					const auto settle = [&] {
						int blocked[2] = {0, 0};
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
						if (waiting == 2) {
							// The answers kept, and both groups' others marched
							// together.
							const Held_group& a = held[0];
							const Held_group& b = held[1];
							const int todo_a = e.kept ? e.kept->look(a.px, py, a.lit & ~a.above, blocked[0]) : a.lit & ~a.above;
							const int todo_b = e.kept ? e.kept->look(b.px, py, b.lit & ~b.above, blocked[1]) : b.lit & ~b.above;
							if ((todo_a | todo_b) != 0) {
								const int both = rays_blocked_wide(sc, a, b, fy, todo_a | todo_b << 4);
								if (e.kept) {
									e.kept->keep(a.px, py, todo_a, both & 15);
									e.kept->keep(b.px, py, todo_b, both >> 4);
								}
								blocked[0] |= both & 15;
								blocked[1] |= both >> 4;
							}
						} else
#endif
						{
							for (int g = 0; g < waiting; ++g) {
								const Held_group& k = held[g];
								blocked[g] = kept_answer(e.kept, k.px, py, k.lit & ~k.above, [&](int lanes) {
									return rays_blocked(sc, k.fx, vfy, k.height, k.dx, k.dy, k.dz, k.len, lanes);
								});
							}
						}
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
						if (waiting == 2 && held[1].px == held[0].px + 4) {
							shade_both(blocked[0] | blocked[1] << 4);
						} else
#endif
						{
							for (int g = 0; g < waiting; ++g) {
								shade_group(held[g], blocked[g]);
							}
						}
						waiting = 0;
					};
					const auto hold = [&](const Held_group& g) {
						held[waiting++] = g;
						if (waiting == group_batch) {
							settle();
						}
					};
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
					if (wide_groups) {
						const Row_lamp r{l.x, l.y, l.z, l.radius, e.reach_squared, l.intensity, e.v_covered, e.v_open, fy,
						                 e.colour, l.flat, l.soft_falloff, l.glow, heights, roofs, faces, area_row, target.data(), out_row};
						// The lit groups of eight are found first, some at a
						// time, and then marched: both groups of four of one
						// are marched and shaded together, and a group whose
						// neighbour is not lit waits for another such.
						Held_pair found[16];
						Held_group odd;
						bool odd_waiting = false;
						while (px + 8 <= to) {
							int found_count = 0;
							px = groups_wide(r, px, to, lighting, found, found_count, 16);
							for (int k = 0; k < found_count; ++k) {
								const Held_pair& p = found[k];
								if (group_batch != 2) {
									for (int g = 0; g < 2; ++g) {
										if ((p.lit >> 4 * g & 15) != 0) {
											hold(half_group(p, g));
										}
									}
								} else if ((p.lit & 15) != 0 && (p.lit >> 4) != 0) {
									shade_pair(p, kept_answer(e.kept, p.px, py, p.lit & ~p.above,
									                          [&](int lanes) { return rays_blocked_wide(sc, p, fy, lanes); }));
								} else if (!odd_waiting) {
									odd = half_group(p, (p.lit & 15) != 0 ? 0 : 1);
									odd_waiting = true;
								} else {
									odd_waiting = false;
									held[0] = odd;
									held[1] = half_group(p, (p.lit & 15) != 0 ? 0 : 1);
									waiting = 2;
									settle();
								}
							}
						}
						if (odd_waiting) {
							hold(odd);
						}
					}
#endif
					for (; px + 4 <= to; px += 4) {
							const ptrdiff_t at = area_row + px;
							const __m128 covered = _mm_castsi128_ps(_mm_cmpeq_epi32(four(roofs + at), zero));
							// covered holds the open lanes here.
							const __m128 v = _mm_or_ps(_mm_and_ps(covered, v_open), _mm_andnot_ps(covered, v_covered));
							__m128 keep = _mm_cmpnle_ps(v, least_v);
							if (_mm_movemask_ps(keep) == 0) {
								continue;
							}
							const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(px), lanes));
							if (l.flat) {
								const __m128 ox = _mm_sub_ps(fx, lx);
								const __m128 oy = _mm_sub_ps(vfy, ly);
								const __m128 dist = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)));
								keep = _mm_and_ps(keep, _mm_cmpnge_ps(dist, radius));
								const int lit = _mm_movemask_ps(keep);
								if (lit == 0) {
									continue;
								}
								// flat_pixel's operations on the lit lanes.
								const __m128 fall = _mm_sub_ps(one, _mm_div_ps(dist, radius));
								const __m128 light = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(v, vscale), intensity), fall), fall);
								lighting(px, 4);
								add_tinted(target.data() + (out_row + px) * 3, light, keep, tints);
								continue;
							}
							const __m128 height = _mm_cvtepi32_ps(four(heights + at));
							const __m128 dx = _mm_sub_ps(lx, _mm_add_ps(fx, height));
							const __m128 dy = _mm_sub_ps(ly, _mm_add_ps(vfy, height));
							const __m128 dz = _mm_sub_ps(lz, height);
							const __m128 squared =
							    _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
							// A distance squared of reach_squared or more has a root of
							// the radius or more: a group of such pixels needs no roots.
							if (_mm_movemask_ps(_mm_and_ps(keep, _mm_cmpnge_ps(squared, reach_squared))) == 0) {
								continue;
							}
							const __m128 len = _mm_sqrt_ps(squared);
							keep = _mm_and_ps(keep, _mm_cmpnge_ps(len, radius));
							if (_mm_movemask_ps(keep) == 0) {
								continue;
							}
							const __m128 m = _mm_sub_ps(one, _mm_div_ps(len, radius));
							const __m128 fall = l.soft_falloff
							                        ? _mm_mul_ps(_mm_set1_ps(0.75f), _mm_min_ps(_mm_mul_ps(_mm_set1_ps(1.6f), m), one))
							                        : _mm_mul_ps(m, m);
							const __m128 light = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(v, vscale), intensity), fall);
							keep = _mm_and_ps(keep, _mm_cmpnlt_ps(light, least_light));
							const int lit = _mm_movemask_ps(keep);
							if (lit == 0) {
								continue;
							}
							const int above = _mm_movemask_ps(_mm_cmpgt_ps(height, lz_above)) & lit;
							hold(Held_group{px, lit, above, fx, height, dx, dy, dz, len,
							                shaded(faces + at, height, dx, dy, dz, len, light)});
						}
						settle();
					}
#endif
					for (; px < to; ++px) {
						const ptrdiff_t at = area_row + px;
						const bool covered = roofs[at] != 0;
						const float v = covered ? e.v_covered : e.v_open;
						if (v <= 0.01f) {
							continue;
						}
						const float fx = static_cast<float>(px);
						if (l.flat) {
							const float dist = std::sqrt((fx - l.x) * (fx - l.x) + (fy - l.y) * (fy - l.y));
							if (dist >= l.radius) {
								continue;
							}
							flat_pixel(px, v, dist);
							continue;
						}
						const float height = heights[at];
						const float dx = l.x - (fx + height);
						const float dy = l.y - (fy + height);
						const float dz = l.z - height;
						const float squared = dx * dx + dy * dy + dz * dz;
						// The square root of that is the radius or more.
						if (static_cast<double>(squared) >= e.radius_squared) {
							continue;
						}
						const float len = std::sqrt(squared);
						if (len >= l.radius) {
							continue;
						}
						const float m = 1 - len / l.radius;
						const float fall = l.soft_falloff ? 0.75f * std::min(1.0f, 1.6f * m) : m * m;
						const float light = v * scale * l.intensity * fall;
						if (light < 0.004f) {
							continue;
						}
						lit_pixel(px, height, dx, dy, dz, len, light);
					}
				};
				// The columns go to span in runs: a flat lamp's row in one,
				// another lamp's in the runs of blocks the cull below leaves. A
				// run whose length is no whole number of groups of eight takes
				// up to seven columns more of the view and area beside it, where
				// no pixel is lit: beyond the reach above, or in a block the
				// cull passes over. span works each pixel alone, so the light is
				// the same, and fewer pixels are left to the groups of four and
				// the scalar loop.
				int span_end = e.area_from;
				const int right_end = e.area_to;
				const auto run = [&](int from, int to) {
					const int extra = (8 - (to - from) % 8) % 8;
					if (extra != 0) {
						if (to + extra <= right_end) {
							to += extra;
						} else if (from - extra >= span_end) {
							from -= extra;
						}
					}
					span(from, to);
					span_end = to;
				};
				if (x0 >= x1) {
					continue;
				}
				if (!cull) {
					span(x0, x1);
					continue;
				}
				if (l.flat) {
					run(x0, x1);
					continue;
				}
				// Blocks of the row that no light of the lamp can reach: the
				// least distance from the lamp to any of their pixels, at any
				// of their heights, lies beyond the radius (with a margin far
				// above the rounding of a pixel's own distance).
				// So are blocks none of whose pixels' strength counts.
				const Cull_lamp c{l.x, static_cast<double>(l.y) - py, l.z, e.cull_squared, e.lit_kinds};
				// x0 is at x or right of it.
				const int first_block = (x0 - x) / height_block;
				const int end_block = (x1 - 1 - x) / height_block + 1;
				int open_from = -1;
				int open_to = -1;
				for (int first = first_block; first < end_block; first += 64) {
					const int count = std::min(64, end_block - first);
					uint64_t lit = blocks_of_kinds(blocks, first, count, c.kinds);
					if (lit == 0) {
						continue;
					}
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
					if (wide_cull) {
						lit &= blocks_near_wide(blocks, first, count, x, x0, x1, c);
					} else
#endif
					{
						lit &= blocks_near(blocks, first, count, x, x0, x1, c);
					}
					while (lit != 0) {
						const int at = std::countr_zero(lit);
						const uint64_t rest = ~(lit >> at);
						const int n = rest == 0 ? 64 - at : std::countr_zero(rest);
						lit = at + n >= 64 ? 0 : lit & (~uint64_t{0} << (at + n));
						if (open_to != first + at) {
							if (open_from >= 0) {
								run(std::max(x + open_from * height_block, x0), std::min(x + open_to * height_block, x1));
							}
							open_from = first + at;
						}
						open_to = first + at + n;
					}
				}
				if (open_from >= 0) {
					run(std::max(x + open_from * height_block, x0), std::min(x + open_to * height_block, x1));
				}
			}
			if (soft) {
				touched[static_cast<size_t>(row)] = lost_light ? 1 : 0;
				lit_rows[static_cast<size_t>(row)] = row_lit ? 1 : 0;
				row_columns[static_cast<size_t>(row)] = columns;
			}
		}
	};
	Row_pool& pool = row_pool();
	pool.run_rows(h, accumulate);
	if (!soft) {
		return;
	}
	// The blocked light taken away again through a 5 x 5 box, never below
	// the light the pixel had before the lamps.
	row_sums.resize(size);
	if (no_sums.size() < W * 3) {
		no_sums.assign(W * 3, 0.0f);
	}
#if defined(LNTF_RELIGHT_LAMPS_WIDE)
	const bool wide_box = wide_vectors();
#else
	const bool wide_box = false;
#endif
	// The columns of a row's sums the box reaches from its blocked light;
	// the others are 0.
	const auto box_reach = [&](const Row_columns& c, int& from, int& to) {
		from = std::max(0, c.lost_from - 2);
		to = std::min(w, c.lost_to + 2);
	};
	auto across = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			if (touched[static_cast<size_t>(row)] == 0) {
				// Nothing was blocked in the row: its sums are no_sums.
				continue;
			}
			float* out = row_sums.data() + static_cast<size_t>(row) * W * 3;
			int from = 0;
			int to = 0;
			box_reach(row_columns[static_cast<size_t>(row)], from, to);
			std::fill(out, out + static_cast<size_t>(from) * 3, 0.0f);
			std::fill(out + static_cast<size_t>(to) * 3, out + W * 3, 0.0f);
			box_columns(occluded.data() + static_cast<size_t>(row) * W * 3, out, w, from, to, wide_box);
		}
	};
	pool.run_rows(h, across);
	// A row whose box holds no blocked light loses 0: the lamps only added
	// light to it, so it keeps what it has. A row no lamp reached is its
	// own light before the lamps. So only the columns the five rows' boxes
	// reach and those the row's lamps lit are worked.
	auto down = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const float* rows[5];
			int from = w;
			int to = 0;
			for (int d = -2; d <= 2; ++d) {
				const auto at = static_cast<size_t>(std::clamp(row + d, 0, h - 1));
				if (touched[at] == 0) {
					rows[d + 2] = no_sums.data();
					continue;
				}
				rows[d + 2] = row_sums.data() + at * W * 3;
				int reach_from = 0;
				int reach_to = 0;
				box_reach(row_columns[at], reach_from, reach_to);
				from = std::min(from, reach_from);
				to = std::max(to, reach_to);
			}
			if (from >= to) {
				continue;
			}
			const size_t first = static_cast<size_t>(row) * W * 3;
			const bool lit = lit_rows[static_cast<size_t>(row)] != 0;
			if (lit) {
				// Where a flat lamp of a negative intensity took light away,
				// the pixel gets its light before the lamps back.
				from = std::min(from, row_columns[static_cast<size_t>(row)].lit_from);
				to = std::max(to, row_columns[static_cast<size_t>(row)].lit_to);
			}
			const size_t skip = static_cast<size_t>(from) * 3;
			const float* const parts[5] = {rows[0] + skip, rows[1] + skip, rows[2] + skip, rows[3] + skip,
			                               rows[4] + skip};
			const float* before = lit ? snapshot.data() + first : target.data() + first;
			take_back(parts, target.data() + first + skip, before + skip, static_cast<size_t>(to - from) * 3, wide_box);
		}
	};
	pool.run_rows(h, down);
}
} // namespace Relight
