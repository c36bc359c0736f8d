#include "game/relight.h"

#include "game/relight_vectors.h"
#include "game/row_pool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LNTF_SWEEP_WIDE 1
#endif

#if defined(__x86_64__) || defined(__i386__)
using Relight::eight_bytes;
#endif

namespace {
std::vector<uint8_t> mask;
std::vector<int> offsets;
// Per step of a line, its pixel's index in the planes and in the view, less
// what the line's start adds.
std::vector<ptrdiff_t> plane_points;
std::vector<ptrdiff_t> view_points;
// Per offset across the lines, the first step of a line that reaches it.
std::vector<int> reached_at;

void size_mask(int w, int h) {
	const size_t size = static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h));
	if (mask.size() != size) {
		mask.assign(size, 0);
	}
}

#if defined(__SSE2__)
// Four bytes from p as four ints.
__m128i four_bytes(const uint8_t* p) {
	int bytes;
	std::memcpy(&bytes, p, sizeof bytes);
	const __m128i zero = _mm_setzero_si128();
	return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
}

__m128i load4(const int* p) {
	return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// The casters, actors and heights turned about the diagonal: a pixel's
// byte at (x, y) of the area is at x * height + y.
std::array<std::vector<uint8_t>, 3> turned;

#if defined(__SSE2__)
// Turns the 16 x 16 bytes from `from` (rows `stride` apart) into `to`
// (columns `to_stride` apart), interleaving rows in ever wider units.
void turn_tile(const uint8_t* from, ptrdiff_t stride, uint8_t* to, ptrdiff_t to_stride) {
	__m128i r[16];
	for (int i = 0; i < 16; ++i) {
		r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * stride));
	}
	__m128i b[16];
	for (int i = 0; i < 8; ++i) {
		b[2 * i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
		b[2 * i + 1] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
	}
	for (int i = 0; i < 4; ++i) {
		r[4 * i] = _mm_unpacklo_epi16(b[4 * i], b[4 * i + 2]);
		r[4 * i + 1] = _mm_unpackhi_epi16(b[4 * i], b[4 * i + 2]);
		r[4 * i + 2] = _mm_unpacklo_epi16(b[4 * i + 1], b[4 * i + 3]);
		r[4 * i + 3] = _mm_unpackhi_epi16(b[4 * i + 1], b[4 * i + 3]);
	}
	for (int i = 0; i < 2; ++i) {
		for (int q = 0; q < 4; ++q) {
			b[8 * i + 2 * q] = _mm_unpacklo_epi32(r[8 * i + q], r[8 * i + 4 + q]);
			b[8 * i + 2 * q + 1] = _mm_unpackhi_epi32(r[8 * i + q], r[8 * i + 4 + q]);
		}
	}
	for (int m = 0; m < 8; ++m) {
		_mm_storeu_si128(reinterpret_cast<__m128i*>(to + (2 * m) * to_stride), _mm_unpacklo_epi64(b[m], b[8 + m]));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(to + (2 * m + 1) * to_stride), _mm_unpackhi_epi64(b[m], b[8 + m]));
	}
}
#endif

// Bands of 16 rows on the pool; the rows of each band write their own
// bytes of every column.
void turn_planes(const Relight::Scene& s) {
	const int w = s.width;
	const int h = s.height;
	const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
	const std::array<const std::vector<uint8_t>*, 3> planes = {&s.casters, &s.actors, &s.heights};
	for (std::vector<uint8_t>& plane : turned) {
		plane.resize(size);
	}
	Relight::row_pool().run_rows((h + 15) / 16, [&](int begin, int end) {
		for (size_t p = 0; p < planes.size(); ++p) {
			const uint8_t* const from = planes[p]->data();
			uint8_t* const to = turned[p].data();
			for (int y0 = begin * 16; y0 < std::min(h, end * 16); y0 += 16) {
				int x0 = 0;
#if defined(__SSE2__)
				if (y0 + 16 <= h) {
					for (; x0 + 16 <= w; x0 += 16) {
						turn_tile(from + static_cast<size_t>(y0) * static_cast<size_t>(w) + static_cast<size_t>(x0), w,
						          to + static_cast<size_t>(x0) * static_cast<size_t>(h) + static_cast<size_t>(y0), h);
					}
				}
#endif
				for (int y = y0; y < std::min(h, y0 + 16); ++y) {
					for (int x = x0; x < w; ++x) {
						to[static_cast<size_t>(x) * static_cast<size_t>(h) + static_cast<size_t>(y)] =
						    from[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
					}
				}
			}
		}
	});
}

// A band of lines down the rows, one line to a lane.
constexpr int band = 16;

// The planes as the band reads them, and per lane, in steps of the whole
// line: its first step in the area, its values [value_lo, value_hi] and its
// marked pixels [mark_lo, mark_hi). A lane with no line or nothing to mark
// has empty ranges.
struct Band_planes {
	const uint8_t* casters = nullptr;
	const uint8_t* actors = nullptr;
	const uint8_t* heights = nullptr;
	uint8_t* out = nullptr;
	const ptrdiff_t* plane_points = nullptr;
	const ptrdiff_t* view_points = nullptr;
	ptrdiff_t plane_size = 0;
	ptrdiff_t plane_band = 0;
	ptrdiff_t view_band = 0;
	ptrdiff_t view_lane = 1; // from one lane's pixel in the view to the next
	float kstep = 0;
	float bias = 0;
	float actor_bias = 0;
	int lanes = 0;
	alignas(32) int first[band] = {};
	alignas(32) int value_lo[band] = {};
	alignas(32) int value_hi[band] = {};
	alignas(32) int mark_lo[band] = {};
	alignas(32) int mark_hi[band] = {};

	// Whether the band's bytes from plane index at all lie in the planes:
	// at the area's edges some lanes point past them.
	bool whole(ptrdiff_t at) const { return at >= 0 && at + band <= plane_size; }
	ptrdiff_t plane_row(int step) const { return plane_band + plane_points[static_cast<size_t>(step)]; }
	ptrdiff_t view_row(int step) const { return view_band + view_points[static_cast<size_t>(step)]; }
	float lift(size_t at) const { return actors[at] != 0 ? actor_bias : 0.0f; }
};

// The band's steps: all values lie in [all_lo, all_hi], all marks in
// [marks_lo, marks_hi); a window is [step + c1, step + c2], on blocks of
// span steps from all_lo. Both buffers hold band floats a step.
struct Band_steps {
	float* from_start = nullptr;
	float* to_end = nullptr;
	int all_lo = 0;
	int all_hi = 0;
	int marks_lo = 0;
	int marks_hi = 0;
	int span = 0;
	int c1 = 0;
	int c2 = 0;

	float* row_of(float* buffer, int step) const { return buffer + static_cast<size_t>(step - all_lo) * band; }
	// The last step of the block of a step.
	int block_last(int step) const { return all_lo + ((step - all_lo) / span + 1) * span - 1; }
	// A window that leaves its first block ends in the next, so none reads
	// the highest values from the first block's start; and none starts
	// past the last marked step's c1 on.
	bool from_start_read(int block) const { return block > all_lo; }
	bool to_end_read(int block) const { return block < marks_hi + c1; }
};

const float none = -std::numeric_limits<float>::infinity();

// Lane j's value at a step, one lane alone.
float lane_value(const Band_planes& b, int step, ptrdiff_t plane_row, int j) {
	if (step < b.value_lo[j] || step > b.value_hi[j]) {
		return none;
	}
	const auto at = static_cast<size_t>(plane_row + j);
	return static_cast<float>(b.casters[at]) + b.lift(at) - static_cast<float>(step - b.first[j]) * b.kstep;
}

// Marks lane j's pixel at a step, one lane alone, from the highest values
// to its block's end and (if not null) from the next block's start.
void mark_lane(const Band_planes& b, int step, ptrdiff_t plane_row, ptrdiff_t view_row, int j, const float* to_end_row,
               const float* from_start_row) {
	if (step < b.mark_lo[j] || step >= b.mark_hi[j]) {
		return;
	}
	const float highest = from_start_row == nullptr ? to_end_row[j] : std::max(to_end_row[j], from_start_row[j]);
	const auto at = static_cast<size_t>(plane_row + j);
	const float caster = static_cast<float>(step - b.first[j]) * b.kstep + highest;
	if (caster > static_cast<float>(b.heights[at]) + b.bias + b.lift(at)) {
		b.out[static_cast<size_t>(view_row + j * b.view_lane)] = 1;
	}
}

// The window of a step: the row of the highest values from its first step
// to that one's block end, and that of the highest values from the next
// block's start to its last step, or null when the window ends in the
// first block. Every lane's window is cut where the band's values end;
// past its own line's end a lane holds -infinity.
inline std::pair<const float*, const float*> window_rows(const Band_steps& st, int step) {
	const int a0 = step + st.c1;
	const int a1 = std::min(step + st.c2, st.all_hi);
	return {st.row_of(st.to_end, a0), a1 <= st.block_last(a0) ? nullptr : st.row_of(st.from_start, a1)};
}

void band_values(const Band_planes& b, const Band_steps& st) {
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	const __m128 vk = _mm_set1_ps(b.kstep);
	const __m128 vlift = _mm_set1_ps(b.actor_bias);
	const __m128 vnone = _mm_set1_ps(none);
#endif
	for (int step = st.all_lo; step <= st.all_hi; ++step) {
		const ptrdiff_t plane_row = b.plane_row(step);
		float* const values = st.row_of(st.to_end, step);
		int j = 0;
#if defined(__SSE2__)
		if (b.whole(plane_row)) {
			const __m128i at_step = _mm_set1_epi32(step);
			for (int g = 0; g < band / 4; ++g) {
				const __m128i caster = four_bytes(b.casters + plane_row + 4 * g);
				const __m128 lift = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four_bytes(b.actors + plane_row + 4 * g), zero)), vlift);
				const __m128 along = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(at_step, load4(b.first + 4 * g))), vk);
				const __m128 value = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(caster), lift), along);
				const __m128i below = _mm_cmpgt_epi32(load4(b.value_lo + 4 * g), at_step);
				const __m128i above = _mm_cmpgt_epi32(at_step, load4(b.value_hi + 4 * g));
				const __m128 outside = _mm_castsi128_ps(_mm_or_si128(below, above));
				_mm_storeu_ps(values + 4 * g, _mm_or_ps(_mm_and_ps(outside, vnone), _mm_andnot_ps(outside, value)));
			}
			j = band;
		}
#endif
		for (; j < band; ++j) {
			values[j] = lane_value(b, step, plane_row, j);
		}
	}
}

// The highest value from each block's start and to its end, lane by lane;
// the older value is kept where two are equal, as a walk keeps it. Only
// what a window reads is worked out (see Band_steps).
void band_blocks(const Band_steps& st) {
	for (int block = st.all_lo; block <= st.all_hi; block += st.span) {
		const int block_end = std::min(block + st.span - 1, st.all_hi);
#if defined(__SSE2__)
		// max_ps(v, m) is m unless v is greater, as std::max(m, v).
		__m128 most[band / 4];
		if (st.from_start_read(block)) {
			for (int g = 0; g < band / 4; ++g) {
				most[g] = _mm_loadu_ps(st.row_of(st.to_end, block) + 4 * g);
			}
			for (int i = block; i <= block_end; ++i) {
				const float* const values = st.row_of(st.to_end, i);
				float* const highest = st.row_of(st.from_start, i);
				for (int g = 0; g < band / 4; ++g) {
					most[g] = _mm_max_ps(_mm_loadu_ps(values + 4 * g), most[g]);
					_mm_storeu_ps(highest + 4 * g, most[g]);
				}
			}
		}
		if (st.to_end_read(block)) {
			for (int g = 0; g < band / 4; ++g) {
				most[g] = _mm_loadu_ps(st.row_of(st.to_end, block_end) + 4 * g);
			}
			for (int i = block_end; i >= block; --i) {
				float* const values = st.row_of(st.to_end, i);
				for (int g = 0; g < band / 4; ++g) {
					most[g] = _mm_max_ps(_mm_loadu_ps(values + 4 * g), most[g]);
					_mm_storeu_ps(values + 4 * g, most[g]);
				}
			}
		}
#else
		float most[band];
		if (st.from_start_read(block)) {
			std::copy_n(st.row_of(st.to_end, block), band, most);
			for (int i = block; i <= block_end; ++i) {
				const float* const values = st.row_of(st.to_end, i);
				float* const highest = st.row_of(st.from_start, i);
				for (int j = 0; j < band; ++j) {
					most[j] = std::max(most[j], values[j]);
					highest[j] = most[j];
				}
			}
		}
		if (st.to_end_read(block)) {
			std::copy_n(st.row_of(st.to_end, block_end), band, most);
			for (int i = block_end; i >= block; --i) {
				float* const values = st.row_of(st.to_end, i);
				for (int j = 0; j < band; ++j) {
					most[j] = std::max(most[j], values[j]);
					values[j] = most[j];
				}
			}
		}
#endif
	}
}

// Only the band's own pixels are written: the bytes beside them are other
// lines', perhaps other threads'. Where every lane marks a pixel of the
// view (taken holds all lanes) and the lanes lie side by side in its row,
// the band's sixteen bytes are its own, and are written at once. Always
// inlined, so that the eight-lane build takes it in its own instructions: a
// call into the four-lane build's code would run that with the wide
// registers' upper halves still in use, which costs far more than the marks.
__attribute__((always_inline)) inline void mark_shaded(const Band_planes& b, ptrdiff_t view_row, unsigned shaded,
                                                       [[maybe_unused]] unsigned taken) {
	uint8_t* const row = b.out + view_row;
#if defined(__SSE2__)
	static_assert(band == 16, "one register of bytes a band");
	if (b.view_lane == 1 && taken == 0xFFFFu) {
		const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
		const auto spread = [](unsigned byte) { return static_cast<long long>(byte * 0x0101010101010101ull); };
		const __m128i each = _mm_set_epi64x(spread((shaded >> 8) & 0xFFu), spread(shaded & 0xFFu));
		const __m128i ones = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(each, bits), bits), _mm_set1_epi8(1));
		__m128i* const at = reinterpret_cast<__m128i*>(row);
		_mm_storeu_si128(at, _mm_or_si128(_mm_loadu_si128(at), ones));
		return;
	}
#endif
	if (b.view_lane == 1) {
		for (; shaded != 0; shaded &= shaded - 1) {
			row[__builtin_ctz(shaded)] = 1;
		}
		return;
	}
	for (; shaded != 0; shaded &= shaded - 1) {
		row[static_cast<ptrdiff_t>(__builtin_ctz(shaded)) * b.view_lane] = 1;
	}
}

void band_marks(const Band_planes& b, const Band_steps& st) {
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	const __m128 vk = _mm_set1_ps(b.kstep);
	const __m128 vlift = _mm_set1_ps(b.actor_bias);
	const __m128 vbias = _mm_set1_ps(b.bias);
#endif
	for (int step = st.marks_lo; step < st.marks_hi; ++step) {
		const ptrdiff_t plane_row = b.plane_row(step);
		const ptrdiff_t view_row = b.view_row(step);
		const auto [to_end_row, from_start_row] = window_rows(st, step);
		int j = 0;
#if defined(__SSE2__)
		if (b.whole(plane_row)) {
			const __m128i at_step = _mm_set1_epi32(step);
			unsigned shaded = 0;
			unsigned taken_lanes = 0;
			for (int g = 0; g < band / 4; ++g) {
				__m128 highest = _mm_loadu_ps(to_end_row + 4 * g);
				if (from_start_row != nullptr) {
					highest = _mm_max_ps(_mm_loadu_ps(from_start_row + 4 * g), highest);
				}
				const __m128 along = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(at_step, load4(b.first + 4 * g))), vk);
				const __m128 caster = _mm_add_ps(along, highest);
				const __m128i height = four_bytes(b.heights + plane_row + 4 * g);
				const __m128 lift = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four_bytes(b.actors + plane_row + 4 * g), zero)), vlift);
				const __m128 under = _mm_add_ps(_mm_add_ps(_mm_cvtepi32_ps(height), vbias), lift);
				const __m128i before = _mm_cmpgt_epi32(load4(b.mark_lo + 4 * g), at_step);
				const __m128i marked = _mm_cmpgt_epi32(load4(b.mark_hi + 4 * g), at_step);
				const __m128 taken = _mm_castsi128_ps(_mm_andnot_si128(before, marked));
				shaded |= static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(taken, _mm_cmpgt_ps(caster, under)))) << (4 * g);
				taken_lanes |= static_cast<unsigned>(_mm_movemask_ps(taken)) << (4 * g);
			}
			mark_shaded(b, view_row, shaded, taken_lanes);
			j = band;
		}
#endif
		for (; j < b.lanes; ++j) {
			mark_lane(b, step, plane_row, view_row, j, to_end_row, from_start_row);
		}
	}
}

#if defined(LNTF_SWEEP_WIDE)
// The same three passes eight lanes to a register, by the same operations
// lane by lane. (No lambdas here: they would not share the function's
// instruction set.)
__attribute__((target("avx2"))) __m256i load8(const int* p) {
	return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void band_values_wide(const Band_planes& b, const Band_steps& st) {
	const __m256i zero = _mm256_setzero_si256();
	const __m256 vk = _mm256_set1_ps(b.kstep);
	const __m256 vlift = _mm256_set1_ps(b.actor_bias);
	const __m256 vnone = _mm256_set1_ps(none);
	for (int step = st.all_lo; step <= st.all_hi; ++step) {
		const ptrdiff_t plane_row = b.plane_row(step);
		float* const values = st.row_of(st.to_end, step);
		if (!b.whole(plane_row)) {
			for (int j = 0; j < band; ++j) {
				values[j] = lane_value(b, step, plane_row, j);
			}
			continue;
		}
		const __m256i at_step = _mm256_set1_epi32(step);
		for (int g = 0; g < band / 8; ++g) {
			const __m256i caster = eight_bytes(b.casters + plane_row + 8 * g);
			const __m256 lift =
			    _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(eight_bytes(b.actors + plane_row + 8 * g), zero)), vlift);
			const __m256 along = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(at_step, load8(b.first + 8 * g))), vk);
			const __m256 value = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(caster), lift), along);
			const __m256i below = _mm256_cmpgt_epi32(load8(b.value_lo + 8 * g), at_step);
			const __m256i above = _mm256_cmpgt_epi32(at_step, load8(b.value_hi + 8 * g));
			_mm256_storeu_ps(values + 8 * g, _mm256_blendv_ps(value, vnone, _mm256_castsi256_ps(_mm256_or_si256(below, above))));
		}
	}
}

__attribute__((target("avx2"))) void band_blocks_wide(const Band_steps& st) {
	for (int block = st.all_lo; block <= st.all_hi; block += st.span) {
		const int block_end = std::min(block + st.span - 1, st.all_hi);
		__m256 most[band / 8];
		if (st.from_start_read(block)) {
			for (int g = 0; g < band / 8; ++g) {
				most[g] = _mm256_loadu_ps(st.row_of(st.to_end, block) + 8 * g);
			}
			for (int i = block; i <= block_end; ++i) {
				const float* const values = st.row_of(st.to_end, i);
				float* const highest = st.row_of(st.from_start, i);
				for (int g = 0; g < band / 8; ++g) {
					most[g] = _mm256_max_ps(_mm256_loadu_ps(values + 8 * g), most[g]);
					_mm256_storeu_ps(highest + 8 * g, most[g]);
				}
			}
		}
		if (st.to_end_read(block)) {
			for (int g = 0; g < band / 8; ++g) {
				most[g] = _mm256_loadu_ps(st.row_of(st.to_end, block_end) + 8 * g);
			}
			for (int i = block_end; i >= block; --i) {
				float* const values = st.row_of(st.to_end, i);
				for (int g = 0; g < band / 8; ++g) {
					most[g] = _mm256_max_ps(_mm256_loadu_ps(values + 8 * g), most[g]);
					_mm256_storeu_ps(values + 8 * g, most[g]);
				}
			}
		}
	}
}

__attribute__((target("avx2"))) void band_marks_wide(const Band_planes& b, const Band_steps& st) {
	const __m256i zero = _mm256_setzero_si256();
	const __m256 vk = _mm256_set1_ps(b.kstep);
	const __m256 vlift = _mm256_set1_ps(b.actor_bias);
	const __m256 vbias = _mm256_set1_ps(b.bias);
	for (int step = st.marks_lo; step < st.marks_hi; ++step) {
		const ptrdiff_t plane_row = b.plane_row(step);
		const ptrdiff_t view_row = b.view_row(step);
		const std::pair<const float*, const float*> rows = window_rows(st, step);
		if (!b.whole(plane_row)) {
			for (int j = 0; j < b.lanes; ++j) {
				mark_lane(b, step, plane_row, view_row, j, rows.first, rows.second);
			}
			continue;
		}
		const __m256i at_step = _mm256_set1_epi32(step);
		unsigned shaded = 0;
		unsigned taken_lanes = 0;
		for (int g = 0; g < band / 8; ++g) {
			__m256 highest = _mm256_loadu_ps(rows.first + 8 * g);
			if (rows.second != nullptr) {
				highest = _mm256_max_ps(_mm256_loadu_ps(rows.second + 8 * g), highest);
			}
			const __m256 along = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(at_step, load8(b.first + 8 * g))), vk);
			const __m256 caster = _mm256_add_ps(along, highest);
			const __m256i height = eight_bytes(b.heights + plane_row + 8 * g);
			const __m256 lift =
			    _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(eight_bytes(b.actors + plane_row + 8 * g), zero)), vlift);
			const __m256 under = _mm256_add_ps(_mm256_add_ps(_mm256_cvtepi32_ps(height), vbias), lift);
			const __m256i before = _mm256_cmpgt_epi32(load8(b.mark_lo + 8 * g), at_step);
			const __m256i marked = _mm256_cmpgt_epi32(load8(b.mark_hi + 8 * g), at_step);
			const __m256 taken = _mm256_castsi256_ps(_mm256_andnot_si256(before, marked));
			const __m256 over = _mm256_cmp_ps(caster, under, _CMP_GT_OQ);
			shaded |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(taken, over))) << (8 * g);
			taken_lanes |= static_cast<unsigned>(_mm256_movemask_ps(taken)) << (8 * g);
		}
		mark_shaded(b, view_row, shaded, taken_lanes);
	}
}
#endif
} // namespace

namespace Relight {
std::vector<uint8_t>& sun_shadow_mask() {
	return mask;
}

void sweep_shadows(int x, int y, int w, int h, float dx, float dy, float k, float bias) {
	size_mask(w, h);
	const Scene& s = scene();
	const bool x_major = std::fabs(dx) >= std::fabs(dy);
	const float major = x_major ? dx : dy;
	const float minor = x_major ? dy : dx;
	// A sun term that is no number casts no shadow; letting it through would
	// turn NaN into line lengths.
	const bool finite = std::isfinite(dx) && std::isfinite(dy) && std::isfinite(k) && std::isfinite(bias);
	if (!finite || std::fabs(major) < 0.0001f || s.width <= 0 || s.height <= 0 || w <= 0 || h <= 0) {
		return;
	}
	const int lm = x_major ? s.width : s.height;
	const int across = x_major ? s.height : s.width;
	const float amag = std::fabs(major);
	const float kstep = k / amag;
	const int sign = major > 0 ? 1 : -1;
	// No line is longer than the area, so reaches past it are cut there
	// before they become integers.
	const auto reach = [lm](float v) { return static_cast<int>(std::min(std::ceil(v), static_cast<float>(lm) + 1)); };
	const int c1 = std::max(1, reach(1.5f * amag));
	const int c2 = std::max(c1, reach(240.0f * amag) - 1);
	const float actor_bias = std::max(0.0f, bias - 1);

	offsets.resize(static_cast<size_t>(lm));
	const float slope = minor / major;
	for (int i = 0; i < lm; ++i) {
		offsets[static_cast<size_t>(i)] = static_cast<int>(std::floor(static_cast<float>(i) * slope + 0.5f));
	}
	const int m = offsets[static_cast<size_t>(lm - 1)];
	const int first_line = -std::max(0, m);
	const int lines = across - 1 - std::min(0, m) - first_line + 1;

	// The cross coordinate moves one way along every line, by the same
	// offsets from each line's start: the step where a line first reaches
	// (rising) or first falls below (falling) a cross coordinate is read
	// from one table of the offsets, for every line alike.
	const auto offset_at = [&](int step) { return offsets[static_cast<size_t>(sign > 0 ? step : lm - 1 - step)]; };
	const bool rising = (slope >= 0) == (sign > 0);
	const int offset_lo = std::min(0, m);
	const int offset_hi = std::max(0, m);
	reached_at.resize(static_cast<size_t>(offset_hi - offset_lo + 2));
	for (int v = offset_lo, step = 0; v <= offset_hi + 1; ++v) {
		if (rising) {
			while (step < lm && offset_at(step) < v) {
				++step;
			}
		}
		reached_at[static_cast<size_t>(v - offset_lo)] = step;
	}
	if (!rising) {
		for (int v = offset_hi + 1, step = 0; v >= offset_lo; --v) {
			while (step < lm && offset_at(step) >= v) {
				++step;
			}
			reached_at[static_cast<size_t>(v - offset_lo)] = step;
		}
	}
	// The first step whose offset is at least v (rising) or below v.
	const auto first_step = [&](int v) {
		return reached_at[static_cast<size_t>(std::clamp(v, offset_lo, offset_hi + 1) - offset_lo)];
	};
	// Steps [first, last) of the line whose cross coordinate is in [lo, hi).
	const auto steps_within = [&](int start, int lo, int hi) {
		if (rising) {
			return std::pair{first_step(lo - start), first_step(hi - start)};
		}
		return std::pair{first_step(hi - start), first_step(lo - start)};
	};
	// The view in the area's coordinates: along the lines (i) and across them.
	const int along_lo = x_major ? x - s.x0 : y - s.y0;
	const int along_hi = along_lo + (x_major ? w : h);
	const int across_lo = x_major ? y - s.y0 : x - s.x0;
	const int across_hi = across_lo + (x_major ? h : w);
	const int view_step_lo = std::max(0, sign > 0 ? along_lo : lm - along_hi);
	const int view_step_hi = std::min(lm, sign > 0 ? along_hi : lm - along_lo);

	// A step's index in the planes and in the view is its line's start
	// times the stride across the lines plus a part of the step alone: in
	// the planes (turned or not) the stride is 1.
	const auto area_w = static_cast<ptrdiff_t>(s.width);
	const auto area_h = static_cast<ptrdiff_t>(s.height);
	const auto view_w = static_cast<ptrdiff_t>(w);
	const ptrdiff_t view_across = x_major ? view_w : 1;
	const ptrdiff_t view_origin = static_cast<ptrdiff_t>(s.y0 - y) * view_w + (s.x0 - x);
	plane_points.resize(static_cast<size_t>(lm));
	view_points.resize(static_cast<size_t>(lm));
	for (int step = 0; step < lm; ++step) {
		const int i = sign > 0 ? step : lm - 1 - step;
		const ptrdiff_t off = offsets[static_cast<size_t>(i)];
		plane_points[static_cast<size_t>(step)] = off + i * (x_major ? area_h : area_w);
		view_points[static_cast<size_t>(step)] = x_major ? off * view_w + i : off + i * view_w;
	}

	// Lines along the rows are worked as lines down the rows of the planes
	// turned about their diagonal, where the pixels of neighbouring lines
	// are neighbours too; a line's pixels in the view stay a row apart.
	const bool turn = x_major;
	if (turn) {
		turn_planes(s);
	}
	const uint8_t* const casters = turn ? turned[0].data() : s.casters.data();
	const uint8_t* const actors = turn ? turned[1].data() : s.actors.data();
	const uint8_t* const heights = turn ? turned[2].data() : s.heights.data();
	uint8_t* const out = mask.data();
	// A view pixel p is shadowed by the highest caster value over the steps
	// [p + c1, p + c2] of its line (cut at its end), a step's value being
	// its caster (lifted on actors) less kstep for each step from the
	// line's first in the area. The windows all span c2 - c1 + 1 steps but
	// where the line ends, so over blocks of that many steps the highest
	// value from each block's start and to each block's end answer every
	// window from two reads: a window starts in one block and ends in it
	// (then at its end) or in the next. A highest value is one of the
	// values, not a sum: the answer is the value a walk with a queue of
	// candidates finds.
	// At each step the pixels of neighbouring lines are neighbours in the
	// planes, so a band of lines is taken a step at a time, one line to a
	// lane. The blocks are shared by the band, and every lane's window is
	// taken to the same step: values outside a line's own range are
	// -infinity, which no maximum takes.
	[[maybe_unused]] const bool wide = wide_vectors();
	auto run_bands = [&](int begin, int end) {
		// Per thread, kept between jobs: each lane's value per step.
		thread_local std::vector<float> kept_from_start;
		thread_local std::vector<float> kept_to_end;
		kept_from_start.resize(static_cast<size_t>(lm) * band);
		kept_to_end.resize(static_cast<size_t>(lm) * band);
		Band_steps steps;
		steps.from_start = kept_from_start.data();
		steps.to_end = kept_to_end.data();
		steps.span = c2 - c1 + 1;
		steps.c1 = c1;
		steps.c2 = c2;
		Band_planes b;
		b.casters = casters;
		b.actors = actors;
		b.heights = heights;
		b.out = out;
		b.view_lane = view_across;
		b.plane_points = plane_points.data();
		b.view_points = view_points.data();
		b.plane_size = static_cast<ptrdiff_t>(s.casters.size());
		b.kstep = kstep;
		b.bias = bias;
		b.actor_bias = actor_bias;
		for (int line0 = begin; line0 < end; line0 += band) {
			b.lanes = std::min(band, end - line0);
			steps.all_lo = lm;
			steps.all_hi = -1;
			steps.marks_lo = lm;
			steps.marks_hi = 0;
			for (int j = 0; j < band; ++j) {
				b.first[j] = 0;
				b.value_lo[j] = lm;
				b.value_hi[j] = -1;
				b.mark_lo[j] = lm;
				b.mark_hi[j] = 0;
				if (j >= b.lanes) {
					continue;
				}
				const int start = first_line + line0 + j;
				const std::pair<int, int> inside = steps_within(start, 0, across);
				const int count = inside.second - inside.first;
				if (count <= 0) {
					continue;
				}
				const std::pair<int, int> cross = steps_within(start, across_lo, across_hi);
				const int v0 = std::max({inside.first, cross.first, view_step_lo}) - inside.first;
				const int v1 = std::min({inside.second, cross.second, view_step_hi}) - inside.first;
				const int lo_a = v0 + c1;
				const int hi_a = std::min(v1 - 1 + c2, count - 1);
				if (v0 >= v1 || lo_a > hi_a) {
					continue;
				}
				const int f = inside.first;
				b.first[j] = f;
				b.value_lo[j] = f + lo_a;
				b.value_hi[j] = f + hi_a;
				// Past count - 1 - c1 a pixel's window holds no step.
				b.mark_lo[j] = f + v0;
				b.mark_hi[j] = f + std::min(v1, count - c1);
				steps.all_lo = std::min(steps.all_lo, b.value_lo[j]);
				steps.all_hi = std::max(steps.all_hi, b.value_hi[j]);
				steps.marks_lo = std::min(steps.marks_lo, b.mark_lo[j]);
				steps.marks_hi = std::max(steps.marks_hi, b.mark_hi[j]);
			}
			if (steps.all_lo > steps.all_hi) {
				continue;
			}
			b.plane_band = first_line + line0;
			b.view_band = b.plane_band * view_across + view_origin;
#if defined(LNTF_SWEEP_WIDE)
			if (wide) {
				band_values_wide(b, steps);
				band_blocks_wide(steps);
				band_marks_wide(b, steps);
				continue;
			}
#endif
			band_values(b, steps);
			band_blocks(steps);
			band_marks(b, steps);
		}
	};
	// The pool hands out whole bands.
	row_pool().run_rows((lines + band - 1) / band, [&](int begin, int end) {
		run_bands(begin * band, std::min(end * band, lines));
	});
}

void march_shadows(int x, int y, int w, int h, float dx, float dy, float k, float bias, int highest_caster) {
	size_mask(w, h);
	const Scene& s = scene();
	auto run = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const int py = y + row;
			for (int col = 0; col < w; ++col) {
				const int px = x + col;
				if (!s.inside(px, py)) {
					continue;
				}
				const float h0 = s.heights[s.index(px, py)];
				for (float j = 1.5f; j < 240.0f; j += j < 12.0f ? 1.0f : 2.0f) {
					const float ray = h0 + j * k;
					if (ray > static_cast<float>(highest_caster)) {
						break;
					}
					const int qx = px + static_cast<int>(std::lround(dx * j));
					const int qy = py + static_cast<int>(std::lround(dy * j));
					if (s.inside(qx, qy) && ray + bias < static_cast<float>(s.casters[s.index(qx, qy)])) {
						mask[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] = 1;
						break;
					}
				}
			}
		}
	};
	row_pool().run_rows(h, run);
}
} // namespace Relight
