#include "game/relight.h"

#include "game/gamewin.h"
#include "game/relight_divisor.h"
#include "game/relight_kept.h"
#include "game/relight_lamp_kept.h"
#include "game/relight_vectors.h"
#include "game/row_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LNTF_RELIGHT_WIDE 1
#endif

#if defined(__x86_64__) || defined(__i386__)
using Relight::eight_bytes;
#endif

namespace {
std::vector<float> light;
std::vector<float> lamp_light;
std::vector<uint8_t> daylit;
// For the daylight spill: per view pixel, the distance from the open floor,
// the open pixel it is reached from (-1: none), and the kind of pixel, kept
// between frames with the view's size and the pool's mode they were made
// for.
std::vector<uint16_t> spill_distance;
std::vector<int> spill_origin;
std::vector<uint8_t> spill_kind;
bool spill_kept = false;
// The view pixels the spill reaches, and where each row's begin among them.
std::vector<uint32_t> spill_reached;
std::vector<size_t> spill_row_start;
int spill_w = 0;
int spill_h = 0;
bool spill_single = false;
std::vector<uint8_t> window_light;
// Room numbers over the whole lighting area (-1: none) and whether each
// room is daylit.
std::vector<int> room_of;
std::vector<uint8_t> room_daylit;
std::vector<int> room_queue;
std::vector<int> covered_floors;
// Over the whole lighting area, 1 in a daylit room.
std::vector<uint8_t> daylit_at;
// What the rooms were found from: the area (x0, y0, width, height) and
// whether the pool ran on one thread, the pixels' kinds (floor_kinds below)
// and the windows' inner points; with the windows of the frame being looked
// at beside them.
bool rooms_kept = false;
std::array<int, 5> rooms_area{};
std::vector<std::pair<int, int>> kept_windows;
std::vector<std::pair<int, int>> fresh_windows;
bool use_old_march = false;

constexpr float strength_factors[3] = {0.18f, 0.30f, 0.45f};
constexpr float sun_boosts[3] = {0.0f, 0.12f, 0.25f};
constexpr float edge_darkening[3] = {0.0f, 0.35f, 0.55f};
constexpr int radii[2] = {3, 7};
constexpr int directions[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
constexpr uint16_t unreached = 65535;

int setting_index(int v) {
	return std::clamp(v, 0, 2);
}

void size_view(std::vector<float>& buffer, int w, int h) {
	buffer.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
}

template <class T>
void size_view(std::vector<T>& buffer, int w, int h, T fill) {
	buffer.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
}

// Rounds to the nearest integer, halves away from zero. Within 2^23 the
// truncation and the fraction left are exact, so no call is needed.
int nint(float v) {
	if (!(std::fabs(v) < 8388608.0f)) {
		return static_cast<int>(std::lround(v));
	}
	int i = static_cast<int>(v);
	const float fraction = v - static_cast<float>(i);
	if (fraction >= 0.5f) {
		++i;
	} else if (fraction <= -0.5f) {
		--i;
	}
	return i;
}

bool is_floor(const Relight::Scene& s, size_t i) {
	const int height = s.actors[i] ? s.ground_save[i] : s.heights[i];
	return height <= s.roof_height + 8;
}

// A pixel of the lighting area for the room search: not under a roof and no
// floor, open floor, covered floor, or covered and no floor.
constexpr uint8_t open_floor = 1;
constexpr uint8_t covered_floor = 2;
constexpr uint8_t covered_wall = 3;
std::vector<uint8_t> floor_kinds;

uint8_t floor_kind(const Relight::Scene& s, size_t i) {
	const bool floor = is_floor(s, i);
	if (s.roofs[i] == 0) {
		return floor ? open_floor : 0;
	}
	return floor ? covered_floor : covered_wall;
}

#if defined(LNTF_RELIGHT_WIDE)
// classify_floors' sixteen-pixel step 32 pixels at a time, from i on while
// 32 fit before to, by the same byte operations; the pixel reached, or
// SIZE_MAX when checking found a kind that differs. (No lambdas here: they
// would not share the function's instruction set.)
template <bool checking>
__attribute__((target("avx2"))) size_t classify_floors_wide(const Relight::Scene& s, size_t i, size_t to, int limit,
                                                            uint8_t* kinds) {
	const __m256i highest = _mm256_set1_epi8(static_cast<char>(limit));
	const __m256i zero = _mm256_setzero_si256();
	const __m256i one = _mm256_set1_epi8(1);
	const uint8_t* const actors = s.actors.data();
	const uint8_t* const heights = s.heights.data();
	const uint8_t* const ground = s.ground_save.data();
	const uint8_t* const roofs = s.roofs.data();
	for (; i + 32 <= to; i += 32) {
		const __m256i no_actor =
		    _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(actors + i)), zero);
		const __m256i height = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ground + i)),
		                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(heights + i)), no_actor);
		const __m256i floor = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(height, highest), height), one);
		const __m256i roof = _mm256_andnot_si256(
		    _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(roofs + i)), zero), one);
		const __m256i kind = _mm256_add_epi8(_mm256_add_epi8(roof, roof), _mm256_xor_si256(floor, roof));
		__m256i* const at = reinterpret_cast<__m256i*>(kinds + i);
		if constexpr (checking) {
			if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(at), kind))) != 0xFFFFFFFFu) {
				return SIZE_MAX;
			}
		} else {
			_mm256_storeu_si256(at, kind);
		}
	}
	return i;
}
#endif

// floor_kind of the pixels [from, to) of the planes into kinds; or, when
// checking, whether kinds holds them already.
template <bool checking>
bool classify_floors(const Relight::Scene& s, size_t from, size_t to, uint8_t* kinds) {
	size_t i = from;
#if defined(__SSE2__)
	const int limit = s.roof_height + 8;
	if (limit >= 0 && limit <= 255) {
		const __m128i highest = _mm_set1_epi8(static_cast<char>(limit));
		const __m128i zero = _mm_setzero_si128();
		const __m128i one = _mm_set1_epi8(1);
		const auto load = [](const std::vector<uint8_t>& plane, size_t at) {
			return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane.data() + at));
		};
#if defined(LNTF_RELIGHT_WIDE)
		if (Relight::wide_vectors()) {
			i = classify_floors_wide<checking>(s, i, to, limit, kinds);
			if (i == SIZE_MAX) {
				return false;
			}
		}
#endif
		for (; i + 16 <= to; i += 16) {
			const __m128i no_actor = _mm_cmpeq_epi8(load(s.actors, i), zero);
			const __m128i height =
			    _mm_or_si128(_mm_and_si128(no_actor, load(s.heights, i)), _mm_andnot_si128(no_actor, load(s.ground_save, i)));
			const __m128i floor = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(height, highest), height), one);
			const __m128i roof = _mm_andnot_si128(_mm_cmpeq_epi8(load(s.roofs, i), zero), one);
			// Open: the floor bit; covered: 2, plus 1 where no floor.
			const __m128i kind = _mm_add_epi8(_mm_add_epi8(roof, roof), _mm_xor_si128(floor, roof));
			__m128i* const at = reinterpret_cast<__m128i*>(kinds + i);
			if constexpr (checking) {
				if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(at), kind)) != 0xFFFF) {
					return false;
				}
			} else {
				_mm_storeu_si128(at, kind);
			}
		}
	}
#endif
	for (; i < to; ++i) {
		if constexpr (checking) {
			if (kinds[i] != floor_kind(s, i)) {
				return false;
			}
		} else {
			kinds[i] = floor_kind(s, i);
		}
	}
	return true;
}


// Row sums kept between frames for the box counts below.
std::vector<uint16_t> relight_light_row_sums;

#if defined(__SSE2__)
std::vector<uint8_t> relight_light_row_bytes;

#if defined(LNTF_RELIGHT_WIDE)
// box_counts_in_bytes' row sums 32 columns at a time, from col on while the
// 32 boxes end by inner_end; the column reached.
__attribute__((target("avx2"))) int row_bytes_wide(const uint8_t* line, int r, int col, int inner_end, uint8_t* out) {
	const __m256i zero = _mm256_setzero_si256();
	const __m256i one = _mm256_set1_epi8(1);
	for (; col + 32 <= inner_end; col += 32) {
		__m256i sum = zero;
		for (int dx = -r; dx <= r; ++dx) {
			const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + col + dx));
			sum = _mm256_add_epi8(sum, _mm256_andnot_si256(_mm256_cmpeq_epi8(bytes, zero), one));
		}
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(out + col), sum);
	}
	return col;
}

// box_counts_in_bytes' sums of a box's taller rows 32 columns at a time,
// widened to counts; the column reached.
__attribute__((target("avx2"))) size_t column_counts_wide(const uint8_t* const* lines, size_t taller, size_t w,
                                                          uint16_t* out) {
	size_t col = 0;
	for (; col + 32 <= w; col += 32) {
		__m256i sum = _mm256_setzero_si256();
		for (size_t k = 0; k < taller; ++k) {
			sum = _mm256_add_epi8(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines[k] + col)));
		}
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(out + col), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(sum)));
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(out + col + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(sum, 1)));
	}
	return col;
}
#endif

// box_counts for a box of at most 255 pixels: every sum fits a byte, so
// both the row sums and the sums of 2r + 1 of them go sixteen pixels at a
// time, and only the counts are widened.
void box_counts_in_bytes(Row_pool& pool, const std::vector<uint8_t>& buffer, int w, int h, int r,
                         std::vector<uint16_t>& counts) {
	const auto W = static_cast<size_t>(w);
	relight_light_row_bytes.resize(W * static_cast<size_t>(h));
	counts.resize(W * static_cast<size_t>(h));
	const auto clamp_col = [w](int c) { return static_cast<size_t>(std::clamp(c, 0, w - 1)); };
	const __m128i zero = _mm_setzero_si128();
	const __m128i one = _mm_set1_epi8(1);
#if defined(LNTF_RELIGHT_WIDE)
	const bool wide = Relight::wide_vectors();
#endif
	pool.run_rows(h, [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const uint8_t* line = buffer.data() + static_cast<size_t>(row) * W;
			uint8_t* out = relight_light_row_bytes.data() + static_cast<size_t>(row) * W;
			const auto clamped = [&](int col) {
				int sum = 0;
				for (int dx = -r; dx <= r; ++dx) {
					sum += line[clamp_col(col + dx)] != 0 ? 1 : 0;
				}
				out[col] = static_cast<uint8_t>(sum);
			};
			int col = 0;
			for (; col < std::min(r, w); ++col) {
				clamped(col);
			}
			const int inner_end = std::max(r, w - r);
			const auto sixteen = [&](int from) {
				__m128i sum = zero;
				for (int dx = -r; dx <= r; ++dx) {
					const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + from + dx));
					sum = _mm_add_epi8(sum, _mm_andnot_si128(_mm_cmpeq_epi8(bytes, zero), one));
				}
				_mm_storeu_si128(reinterpret_cast<__m128i*>(out + from), sum);
			};
#if defined(LNTF_RELIGHT_WIDE)
			if (wide) {
				col = row_bytes_wide(line, r, col, inner_end, out);
			}
#endif
			for (; col + 16 <= inner_end; col += 16) {
				sixteen(col);
			}
			// The last inner columns as one more sixteen ending with them,
			// over some done already (to the same sums).
			if (col < inner_end && inner_end - 16 >= r) {
				sixteen(inner_end - 16);
				col = inner_end;
			}
			for (; col < w; ++col) {
				clamped(col);
			}
		}
	});
	pool.run_rows(h, [&](int begin, int end) {
		// The rows of a box, edge rows repeated.
		std::array<const uint8_t*, 15> lines{};
		for (int row = begin; row < end; ++row) {
			for (int dy = -r; dy <= r; ++dy) {
				lines[static_cast<size_t>(dy + r)] =
				    relight_light_row_bytes.data() + static_cast<size_t>(std::clamp(row + dy, 0, h - 1)) * W;
			}
			uint16_t* out = counts.data() + static_cast<size_t>(row) * W;
			const auto taller = static_cast<size_t>(2 * r + 1);
			const auto sixteen = [&](size_t from) {
				__m128i sum = zero;
				for (size_t k = 0; k < taller; ++k) {
					sum = _mm_add_epi8(sum, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k] + from)));
				}
				_mm_storeu_si128(reinterpret_cast<__m128i*>(out + from), _mm_unpacklo_epi8(sum, zero));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(out + from + 8), _mm_unpackhi_epi8(sum, zero));
			};
			size_t col = 0;
#if defined(LNTF_RELIGHT_WIDE)
			if (wide) {
				col = column_counts_wide(lines.data(), taller, W, out);
			}
#endif
			for (; col + 16 <= W; col += 16) {
				sixteen(col);
			}
			// The last columns as a sixteen ending with the row.
			if (col < W && W >= 16) {
				sixteen(W - 16);
				col = W;
			}
			for (; col < W; ++col) {
				int sum = 0;
				for (size_t k = 0; k < taller; ++k) {
					sum += lines[k][col];
				}
				out[col] = static_cast<uint16_t>(sum);
			}
		}
	});
}
#endif

// For every pixel of a w x h byte buffer, the number of set bytes in the
// (2r + 1)^2 box around it, the box clamped to the buffer (edge pixels
// repeated), into counts. Each row's sliding sums along it first, then per
// band of rows a column sum carried from row to row: a pixel costs a few
// additions whatever the box's size.
void box_counts(Row_pool& pool, const std::vector<uint8_t>& buffer, int w, int h, int r,
                std::vector<uint16_t>& counts) {
	const auto W = static_cast<size_t>(w);
#if defined(__SSE2__)
	if (r >= 0 && (2 * r + 1) * (2 * r + 1) <= 255) {
		box_counts_in_bytes(pool, buffer, w, h, r, counts);
		return;
	}
#endif
	relight_light_row_sums.resize(W * static_cast<size_t>(h));
	counts.resize(W * static_cast<size_t>(h));
	const auto clamp_col = [w](int c) { return static_cast<size_t>(std::clamp(c, 0, w - 1)); };
	pool.run_rows(h, [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const uint8_t* line = buffer.data() + static_cast<size_t>(row) * W;
			uint16_t* out = relight_light_row_sums.data() + static_cast<size_t>(row) * W;
			// A count is a sum of whole numbers, the same in any order: the
			// columns whose box lies inside the row add their bytes sixteen
			// at a time, the others clamp.
			const auto clamped = [&](int col) {
				int sum = 0;
				for (int dx = -r; dx <= r; ++dx) {
					sum += line[clamp_col(col + dx)] != 0 ? 1 : 0;
				}
				out[col] = static_cast<uint16_t>(sum);
			};
			int col = 0;
			for (; col < std::min(r, w); ++col) {
				clamped(col);
			}
#if defined(__SSE2__)
			const int inner_end = std::max(r, w - r);
			if (2 * r + 1 <= 255) {
				const __m128i zero = _mm_setzero_si128();
				const __m128i one = _mm_set1_epi8(1);
				for (; col + 16 <= inner_end; col += 16) {
					__m128i sum = zero;
					for (int dx = -r; dx <= r; ++dx) {
						const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + col + dx));
						sum = _mm_add_epi8(sum, _mm_andnot_si128(_mm_cmpeq_epi8(bytes, zero), one));
					}
					_mm_storeu_si128(reinterpret_cast<__m128i*>(out + col), _mm_unpacklo_epi8(sum, zero));
					_mm_storeu_si128(reinterpret_cast<__m128i*>(out + col + 8), _mm_unpackhi_epi8(sum, zero));
				}
			}
#endif
			for (; col < w; ++col) {
				clamped(col);
			}
		}
	});
	const auto row_of = [&](int row) { return relight_light_row_sums.data() + static_cast<size_t>(std::clamp(row, 0, h - 1)) * W; };
	pool.run_rows(h, [&](int begin, int end) {
		// Per thread, kept between jobs.
		thread_local std::vector<int> column;
		column.assign(W, 0);
		for (int dy = -r; dy <= r; ++dy) {
			const uint16_t* line = row_of(begin + dy);
			for (size_t col = 0; col < W; ++col) {
				column[col] += line[col];
			}
		}
		for (int row = begin; row < end; ++row) {
			if (row > begin) {
				const uint16_t* coming = row_of(row + r);
				const uint16_t* going = row_of(row - r - 1);
				for (size_t col = 0; col < W; ++col) {
					column[col] += coming[col] - going[col];
				}
			}
			uint16_t* out = counts.data() + static_cast<size_t>(row) * W;
			for (size_t col = 0; col < W; ++col) {
				out[col] = static_cast<uint16_t>(column[col]);
			}
		}
	});
}

#if defined(__SSE2__)
// Four pixels' channels stored as twelve floats, pixel by pixel.
inline void store_interleaved(float* out, __m128 red, __m128 green, __m128 blue) {
	const __m128 rg_lo = _mm_unpacklo_ps(red, green);
	const __m128 rg_hi = _mm_unpackhi_ps(red, green);
	const __m128 br_lo = _mm_unpacklo_ps(blue, red);
	const __m128 br_hi = _mm_unpackhi_ps(blue, red);
	const __m128 gb_lo = _mm_unpacklo_ps(green, blue);
	const __m128 gb_hi = _mm_unpackhi_ps(green, blue);
	_mm_storeu_ps(out, _mm_shuffle_ps(rg_lo, br_lo, _MM_SHUFFLE(3, 0, 1, 0)));
	_mm_storeu_ps(out + 4, _mm_shuffle_ps(gb_lo, rg_hi, _MM_SHUFFLE(1, 0, 3, 2)));
	_mm_storeu_ps(out + 8, _mm_shuffle_ps(br_hi, gb_hi, _MM_SHUFFLE(3, 2, 3, 0)));
}
#endif

// The occlusion sum of the pixel at i of the planes, whose sixteen
// neighbours (offsets at) all lie inside them: for each neighbour that
// rises more than 5 above it from a base no higher than 5 above it, the
// rise beyond 5 over 1.5 x its distance, at most 1, added in the
// neighbours' order.
float occlusion_total(const uint8_t* heights, const uint8_t* bases, size_t i, const std::array<ptrdiff_t, 16>& at) {
	const int height = heights[i];
	float total = 0;
	for (size_t ri = 0; ri < 2; ++ri) {
		const float over = 1.5f * static_cast<float>(radii[ri]);
		for (size_t di = 0; di < 8; ++di) {
			const auto q = static_cast<size_t>(static_cast<ptrdiff_t>(i) + at[ri * 8 + di]);
			const int rise = heights[q] - height;
			if (rise > 5 && bases[q] <= height + 5) {
				total += std::min(1.0f, static_cast<float>(rise - 5) / over);
			}
		}
	}
	return total;
}

// A rise beyond 5 is a whole number 1 .. 250, so the division of the
// occlusion sum can be checked against a multiplication by the reciprocal
// for every value it can meet: where the two agree after the cap at 1, the
// multiplication stands in for it. Checked once, for each sample radius.
struct Rise_reciprocal {
	bool exact[2] = {};
	float factor[2] = {};
	Rise_reciprocal() {
		for (size_t ri = 0; ri < 2; ++ri) {
			const float over = 1.5f * static_cast<float>(radii[ri]);
			factor[ri] = 1 / over;
			exact[ri] = true;
			for (int beyond = 1; beyond <= 250; ++beyond) {
				const float divided = std::min(1.0f, static_cast<float>(beyond) / over);
				const float multiplied = std::min(1.0f, static_cast<float>(beyond) * factor[ri]);
				exact[ri] = exact[ri] && divided == multiplied;
			}
		}
	}
};

const Rise_reciprocal& rise_reciprocal() {
	static const Rise_reciprocal checked;
	return checked;
}

// The same for the eight pixels from i on, one to a lane: each lane adds
// the same values in the same order, and a neighbour that adds nothing
// adds +0, which leaves a sum of non-negative values as it is. The two
// groups of four go side by side: each group's sum waits on its last
// addition, so two sums go on at once.
void occlusion_totals(const uint8_t* heights, const uint8_t* bases, size_t i, const std::array<ptrdiff_t, 16>& at,
                      float (&totals)[8]) {
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	// The eight bytes from p on as two vectors of four ints.
	const auto eight = [&](const uint8_t* p, __m128i& low, __m128i& high) {
		const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
		low = _mm_unpacklo_epi16(words, zero);
		high = _mm_unpackhi_epi16(words, zero);
	};
	const __m128i five = _mm_set1_epi32(5);
	const __m128 one = _mm_set1_ps(1.0f);
	__m128i height[2];
	eight(heights + i, height[0], height[1]);
	const __m128i height5[2] = {_mm_add_epi32(height[0], five), _mm_add_epi32(height[1], five)};
	__m128 total[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
	const Rise_reciprocal& reciprocal = rise_reciprocal();
	for (size_t ri = 0; ri < 2; ++ri) {
		const __m128 over = _mm_set1_ps(1.5f * static_cast<float>(radii[ri]));
		const bool multiply = reciprocal.exact[ri];
		const __m128 factor = _mm_set1_ps(reciprocal.factor[ri]);
		for (size_t di = 0; di < 8; ++di) {
			const auto q = static_cast<size_t>(static_cast<ptrdiff_t>(i) + at[ri * 8 + di]);
			__m128i near[2];
			__m128i base[2];
			eight(heights + q, near[0], near[1]);
			eight(bases + q, base[0], base[1]);
			for (size_t g = 0; g < 2; ++g) {
				const __m128i rise = _mm_sub_epi32(near[g], height[g]);
				const __m128i taken = _mm_andnot_si128(_mm_cmpgt_epi32(base[g], height5[g]), _mm_cmpgt_epi32(rise, five));
				const __m128 beyond = _mm_cvtepi32_ps(_mm_sub_epi32(rise, five));
				const __m128 part = _mm_min_ps(multiply ? _mm_mul_ps(beyond, factor) : _mm_div_ps(beyond, over), one);
				total[g] = _mm_add_ps(total[g], _mm_and_ps(_mm_castsi128_ps(taken), part));
			}
		}
	}
	_mm_storeu_ps(totals, total[0]);
	_mm_storeu_ps(totals + 4, total[1]);
#else
	for (size_t k = 0; k < 8; ++k) {
		totals[k] = occlusion_total(heights, bases, i + k, at);
	}
#endif
}

#if defined(LNTF_RELIGHT_WIDE)
// The processor runs AVX2; asked once.
bool processor_has_avx2() {
	static const bool has = __builtin_cpu_supports("avx2") != 0;
	return has;
}

// occlusion_totals with the eight pixels in one register: each lane takes
// the same operations in the same order. (No lambdas here: they would not
// share the function's instruction set.)
__attribute__((target("avx2"))) void occlusion_totals_wide(const uint8_t* heights, const uint8_t* bases, size_t i,
                                                           const std::array<ptrdiff_t, 16>& at, float (&totals)[8]) {
	const __m256i five = _mm256_set1_epi32(5);
	const __m256 one = _mm256_set1_ps(1.0f);
	const __m256i height = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(heights + i)));
	const __m256i height5 = _mm256_add_epi32(height, five);
	__m256 total = _mm256_setzero_ps();
	const Rise_reciprocal& reciprocal = rise_reciprocal();
	for (size_t ri = 0; ri < 2; ++ri) {
		const __m256 over = _mm256_set1_ps(1.5f * static_cast<float>(radii[ri]));
		const bool multiply = reciprocal.exact[ri];
		const __m256 factor = _mm256_set1_ps(reciprocal.factor[ri]);
		for (size_t di = 0; di < 8; ++di) {
			const auto q = static_cast<size_t>(static_cast<ptrdiff_t>(i) + at[ri * 8 + di]);
			const __m256i near = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(heights + q)));
			const __m256i base = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bases + q)));
			const __m256i rise = _mm256_sub_epi32(near, height);
			const __m256i taken = _mm256_andnot_si256(_mm256_cmpgt_epi32(base, height5), _mm256_cmpgt_epi32(rise, five));
			const __m256 beyond = _mm256_cvtepi32_ps(_mm256_sub_epi32(rise, five));
			const __m256 part = _mm256_min_ps(multiply ? _mm256_mul_ps(beyond, factor) : _mm256_div_ps(beyond, over), one);
			total = _mm256_add_ps(total, _mm256_and_ps(_mm256_castsi256_ps(taken), part));
		}
	}
	_mm256_storeu_ps(totals, total);
}

// What the sunlit main pass takes per frame: the occlusion strength, the
// shadow box's size, the sun's boost, the sun on each face, the darkness in
// the open, under a roof and in a daylit room, and the two tints.
struct Sunlit_terms {
	float strength;
	float box;
	float sun_light;
	float face[3];
	float open_dark;
	float roof_dark;
	float lit_dark;
	float warm[3];
	float tint[3];
};

// The main pass's sunlit pixels of a row, eight at a time, each lane by the
// same operations as the four-lane pass; counts and daylit may be null. The
// columns done, a multiple of eight.
__attribute__((target("avx2"))) int sunlit_row_wide(const Sunlit_terms& t, const float* totals, const uint16_t* counts,
                                                    const uint8_t* faces, const uint8_t* roofs, const uint8_t* daylit,
                                                    int w, float* out_row) {
	const __m256 one = _mm256_set1_ps(1.0f);
	const __m256 strength = _mm256_set1_ps(t.strength);
	// A sixteenth is a power of two: multiplying by it gives the bits
	// dividing by 16 gives, at a fraction of the cost.
	const __m256 sixteenth = _mm256_set1_ps(0.0625f);
	const __m256 box = _mm256_set1_ps(t.box);
	const __m256 sun_light = _mm256_set1_ps(t.sun_light);
	const __m256i zero = _mm256_setzero_si256();
	const __m256i face_one = _mm256_set1_epi32(1);
	const __m256 face0 = _mm256_set1_ps(t.face[0]);
	const __m256 face1 = _mm256_set1_ps(t.face[1]);
	const __m256 face2 = _mm256_set1_ps(t.face[2]);
	const __m256 open_dark = _mm256_set1_ps(t.open_dark);
	const __m256 roof_dark = _mm256_set1_ps(t.roof_dark);
	const __m256 lit_dark = _mm256_set1_ps(t.lit_dark);
	const __m256 warm0 = _mm256_set1_ps(t.warm[0]);
	const __m256 warm1 = _mm256_set1_ps(t.warm[1]);
	const __m256 warm2 = _mm256_set1_ps(t.warm[2]);
	const __m256 tint0 = _mm256_set1_ps(t.tint[0]);
	const __m256 tint1 = _mm256_set1_ps(t.tint[1]);
	const __m256 tint2 = _mm256_set1_ps(t.tint[2]);
	int col = 0;
	for (; col + 8 <= w; col += 8) {
		const __m256 ao = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(totals + col), strength), sixteenth));
		__m256 share = _mm256_setzero_ps();
		if (counts != nullptr) {
			const __m256i count = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + col)));
			share = _mm256_div_ps(_mm256_cvtepi32_ps(count), box);
		}
		const __m256i face = eight_bytes(faces + col);
		const __m256 face_is0 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(face, zero));
		const __m256 face_is1 = _mm256_castsi256_ps(_mm256_cmpeq_epi32(face, face_one));
		const __m256 lean = _mm256_blendv_ps(_mm256_blendv_ps(face2, face1, face_is1), face0, face_is0);
		const __m256 sun = _mm256_mul_ps(_mm256_mul_ps(lean, _mm256_sub_ps(one, share)), sun_light);
		const __m256 roofed = _mm256_castsi256_ps(_mm256_cmpgt_epi32(
		    eight_bytes(roofs + col), zero));
		__m256 dark = _mm256_blendv_ps(open_dark, roof_dark, roofed);
		if (daylit != nullptr) {
			const __m256 lit = _mm256_castsi256_ps(_mm256_cmpgt_epi32(
			    eight_bytes(daylit + col), zero));
			dark = _mm256_blendv_ps(dark, lit_dark, _mm256_and_ps(roofed, lit));
		}
		const __m256 sky = _mm256_mul_ps(share, _mm256_sub_ps(one, dark));
		const __m256 red = _mm256_mul_ps(ao, _mm256_add_ps(_mm256_mul_ps(warm0, sun), _mm256_mul_ps(tint0, sky)));
		const __m256 green = _mm256_mul_ps(ao, _mm256_add_ps(_mm256_mul_ps(warm1, sun), _mm256_mul_ps(tint1, sky)));
		const __m256 blue = _mm256_mul_ps(ao, _mm256_add_ps(_mm256_mul_ps(warm2, sun), _mm256_mul_ps(tint2, sky)));
		float* const out = out_row + static_cast<size_t>(col) * 3;
		store_interleaved(out, _mm256_castps256_ps128(red), _mm256_castps256_ps128(green), _mm256_castps256_ps128(blue));
		store_interleaved(out + 12, _mm256_extractf128_ps(red, 1), _mm256_extractf128_ps(green, 1),
		                  _mm256_extractf128_ps(blue, 1));
	}
	return col;
}
#endif

bool wide_in_use = true;

// A view's occlusion sums depend on the heights and bases around it alone:
// they are kept with a copy of the planes' rectangle they read (the view and
// the sample reach around it, inside the area). A row of sums is made again
// when a row of the rectangle within the reach of it differs, and all of
// them when the view, the area, the vector path or the pool's mode differ
// (each path and mode gives the same sums, but a switch is to run what it
// switched to).
struct Kept_occlusion {
	std::array<int, 10> key{};
	std::vector<uint8_t> heights;
	std::vector<uint8_t> bases;
	std::vector<float> totals;
	// Per view row, whether its sums are to be made this frame.
	std::vector<uint8_t> stale;
	bool valid = false;
};
Kept_occlusion kept_occlusion;

// Marks the view rows of (x, y, w, h) of s (inside the area) whose kept sums
// no longer hold, and takes s's rectangle into the copy; the caller makes
// those rows' sums and then marks the sums valid.
void find_stale_occlusion(const Relight::Scene& s, int x, int y, int w, int h, int reach, bool wide, bool single) {
	Kept_occlusion& kept = kept_occlusion;
	const int left = std::max(x - reach, s.x0);
	const int top = std::max(y - reach, s.y0);
	const int columns = std::min(x + w + reach, s.x1) - left;
	const int rows = std::min(y + h + reach, s.y1) - top;
	const std::array<int, 10> key{x, y, w, h, s.x0, s.y0, s.width, s.height, wide ? 1 : 0, single ? 1 : 0};
	const auto span = static_cast<size_t>(columns);
	kept.stale.resize(static_cast<size_t>(h));
	const bool all = !kept.valid || kept.key != key;
	kept.valid = false;
	kept.key = key;
	kept.heights.resize(span * static_cast<size_t>(rows));
	kept.bases.resize(span * static_cast<size_t>(rows));
	kept.totals.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
	std::fill(kept.stale.begin(), kept.stale.end(), all ? 1 : 0);
	for (int row = 0; row < rows; ++row) {
		const size_t at = s.index(left, top + row);
		uint8_t* const heights = kept.heights.data() + static_cast<size_t>(row) * span;
		uint8_t* const bases = kept.bases.data() + static_cast<size_t>(row) * span;
		if (!all && std::memcmp(heights, s.heights.data() + at, span) == 0 &&
		    std::memcmp(bases, s.bases.data() + at, span) == 0) {
			continue;
		}
		std::memcpy(heights, s.heights.data() + at, span);
		std::memcpy(bases, s.bases.data() + at, span);
		// The view rows whose samples reach this row.
		const int first = std::max(top + row - reach - y, 0);
		const int last = std::min(top + row + reach - y, h - 1);
		for (int view_row = first; view_row <= last; ++view_row) {
			kept.stale[static_cast<size_t>(view_row)] = 1;
		}
	}
}

// Per row of a wave, the columns done; kept between frames.
std::unique_ptr<std::atomic<int>[]> wave_done;
int wave_rows = 0;

// part(row, from, to) over the columns [from, to) of every row of h, in
// bands of columns, the rows in order (from the last when reverse, each
// row's columns then from the right): a band starts once the row before
// has done its columns and one more, so a part may read the row before up
// to one column past its band. Rows go to the pool's threads as they come
// free.
template <class Part>
void in_wave(Row_pool& pool, int h, int w, bool reverse, const Part& part) {
	if (h <= 0 || w <= 0) {
		return;
	}
	if (h > wave_rows) {
		wave_done = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(h));
		wave_rows = h;
	}
	for (int k = 0; k < h; ++k) {
		wave_done[static_cast<size_t>(k)].store(0, std::memory_order_relaxed);
	}
	std::atomic<int> next_row{0};
	constexpr int band = 64;
	auto take_rows = [&](int, int) {
		for (;;) {
			const int k = next_row.fetch_add(1, std::memory_order_relaxed);
			if (k >= h) {
				return;
			}
			const int row = reverse ? h - 1 - k : k;
			for (int done = 0; done < w;) {
				const int upto = std::min(done + band, w);
				if (k > 0) {
					const std::atomic<int>& before = wave_done[static_cast<size_t>(k - 1)];
					const int needed = std::min(upto + 1, w);
					for (int spins = 0; before.load(std::memory_order_acquire) < needed; ++spins) {
						if (spins >= 64) {
							std::this_thread::yield();
						}
					}
				}
				if (reverse) {
					part(row, w - upto, w - done);
				} else {
					part(row, done, upto);
				}
				wave_done[static_cast<size_t>(k)].store(upto, std::memory_order_release);
				done = upto;
			}
		}
	};
	// Enough jobs of the pool's least grab (four) for every thread; a
	// thread that finds no row left returns.
	pool.run_rows(std::max(32, 4 * (pool.worker_count() + 1)), take_rows);
}
// The chamfer distances of the spill buffers (a w x h view), from the open
// floor over the covered floor: a forward and a backward pass, each reading
// what it left in the row before (after) and to the left (right), the rows
// in a wave over the pool, each a little behind the one it reads. A pixel
// keeps the origin of the first neighbour that brings it closer.
void spill_waves(Row_pool& pool, int w, int h) {
	const auto W = static_cast<size_t>(w);
	uint16_t* const dist = spill_distance.data();
	int* const origin = spill_origin.data();
	const uint8_t* const kinds = spill_kind.data();
	// A pixel's distance and origin are held while its four neighbours are
	// taken in turn, each against what the one before left.
	struct Reach {
		int distance;
		int origin;
	};
	const auto take = [&](Reach& r, size_t j, int cost) {
		const int from = dist[j];
		const int through = from + cost;
		const bool better = from != unreached && through < r.distance;
		r.distance = better ? std::min(through, 65534) : r.distance;
		r.origin = better ? origin[j] : r.origin;
	};
	const auto store = [&](size_t i, const Reach& r) {
		dist[i] = static_cast<uint16_t>(r.distance);
		origin[i] = r.origin;
	};
	const auto forward = [&](int row, int from, int to) {
		const size_t line = static_cast<size_t>(row) * W;
		for (int col = from; col < to; ++col) {
			const size_t i = line + static_cast<size_t>(col);
			if (kinds[i] != covered_floor) {
				continue;
			}
			Reach r{dist[i], origin[i]};
			if (col > 0) {
				take(r, i - 1, 3);
			}
			if (row > 0) {
				take(r, i - W, 3);
				if (col > 0) {
					take(r, i - W - 1, 4);
				}
				if (col + 1 < w) {
					take(r, i - W + 1, 4);
				}
			}
			store(i, r);
		}
	};
	in_wave(pool, h, w, false, forward);
	const auto backward = [&](int row, int from, int to) {
		const size_t line = static_cast<size_t>(row) * W;
		for (int col = to - 1; col >= from; --col) {
			const size_t i = line + static_cast<size_t>(col);
			if (kinds[i] != covered_floor) {
				continue;
			}
			Reach r{dist[i], origin[i]};
			if (col + 1 < w) {
				take(r, i + 1, 3);
			}
			if (row + 1 < h) {
				take(r, i + W, 3);
				if (col + 1 < w) {
					take(r, i + W + 1, 4);
				}
				if (col > 0) {
					take(r, i + W - 1, 4);
				}
			}
			store(i, r);
		}
	};
	in_wave(pool, h, w, true, backward);
}
#if defined(LNTF_RELIGHT_WIDE)
// What the window-light rays share, for the 32-pixel groups below.
struct Window_rays {
	const uint8_t* heights;
	const uint8_t* roofs;
	const uint8_t* mask;
	uint8_t* window_light;
	uint8_t* lit_rows;
	const int* step_x;
	const int* step_y;
	const ptrdiff_t* step_at;
	const uint8_t (*dark_from)[16];
	const uint8_t (*wall_rise)[16];
	// The steps before the first one the floor heights do not share.
	int shared_steps;
	int y;
	int w;
	int h;
	size_t width;
	int area_y0;
	int area_y1;
	int top;
};

// The rays of 32 neighbouring pixels of a row (col on, the planes' index at)
// by the sixteen-pixel group's tests on 32 bytes, through the shared steps
// only; the caller has seen that every sample of those steps lies in the
// area's columns. The rays still going; step is the step reached.
__attribute__((target("avx2"))) uint32_t window_rays_wide(const Window_rays& t, int row, int col, size_t at, int& step) {
	const __m256i zero = _mm256_setzero_si256();
	const __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.heights + at));
	const __m256i on_floor = _mm256_cmpeq_epi8(_mm256_min_epu8(h0, _mm256_set1_epi8(static_cast<char>(t.top))), h0);
	const __m256i going =
	    _mm256_andnot_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.roofs + at)), zero), on_floor);
	auto left = static_cast<uint32_t>(_mm256_movemask_epi8(going));
	const int py = t.y + row;
	step = 0;
	for (; left != 0 && step < t.shared_steps; ++step) {
		const int qy = py + t.step_y[step];
		if (qy < t.area_y0 || qy >= t.area_y1) {
			// Off the area for every ray: dark alike.
			left = 0;
			break;
		}
		const size_t q = at + static_cast<size_t>(t.step_at[step]);
		const __m256i met = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.heights + q));
		const __m256i risen = _mm256_subs_epu8(met, h0);
		const __m256i rise = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.wall_rise[step])));
		const __m256i from = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.dark_from[step])));
		const __m256i dark = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(h0, from), h0),
		                                     _mm256_cmpeq_epi8(_mm256_max_epu8(risen, rise), risen));
		const __m256i open =
		    _mm256_andnot_si256(dark, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.roofs + q)), zero));
		const uint32_t ended = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(dark, open))) & left;
		if (ended == 0) {
			continue;
		}
		left &= ~ended;
		const int qr = qy - t.y;
		for (uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(open)) & ended; bits != 0; bits &= bits - 1) {
			const int lane = std::countr_zero(bits);
			const int qc = col + t.step_x[step] + lane;
			const bool outside = qc < 0 || qc >= t.w || qr < 0 || qr >= t.h;
			if (outside || t.mask[static_cast<size_t>(qr) * t.width + static_cast<size_t>(qc)] == 0) {
				t.window_light[static_cast<size_t>(row) * t.width + static_cast<size_t>(col + lane)] = 1;
				t.lit_rows[row] = 1;
			}
		}
	}
	return left;
}
#endif

} // namespace

namespace Relight {
bool wide_vectors() {
#if defined(LNTF_RELIGHT_WIDE)
	return wide_in_use && processor_has_avx2();
#else
	return false;
#endif
}

bool use_wide_vectors(bool on) {
	wide_in_use = on;
	return wide_vectors();
}

std::vector<float>& light_buffer() {
	return light;
}

std::vector<float>& lamp_light_buffer() {
	return lamp_light;
}

std::vector<uint8_t>& daylit_rooms() {
	return daylit;
}

void forget_kept_light() {
	kept_rays().forget();
	kept_occlusion.valid = false;
	rooms_kept = false;
	spill_kept = false;
}

void set_old_march(bool on) {
	use_old_march = on;
}

bool old_march() {
	return use_old_march;
}

void find_daylit_rooms() {
	const Scene& s = scene();
	const int w = s.width;
	const int h = s.height;
	const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
	// What each pixel is, a band of rows per row function. The rooms follow
	// from the kinds, the area and the windows' inner points alone: while
	// those stay as they were, so do the rooms.
	Row_pool& pool = row_pool();
	const auto bands = [&](auto&& band) {
		pool.run_rows(h, [&](int begin, int end) {
			band(static_cast<size_t>(begin) * static_cast<size_t>(w), static_cast<size_t>(end) * static_cast<size_t>(w));
		});
	};
	fresh_windows.clear();
	for (const Lamp& lamp : lamps()) {
		if (lamp.window) {
			fresh_windows.emplace_back(lamp.inner_x, lamp.inner_y);
		}
	}
	const std::array<int, 5> area{s.x0, s.y0, w, h, pool.is_single() ? 1 : 0};
	if (rooms_kept && area == rooms_area && fresh_windows == kept_windows) {
		std::atomic<bool> differ{false};
		bands([&](size_t from, size_t to) {
			if (!differ.load(std::memory_order_relaxed) && !classify_floors<true>(s, from, to, floor_kinds.data())) {
				differ.store(true, std::memory_order_relaxed);
			}
		});
		if (!differ.load(std::memory_order_relaxed)) {
			return;
		}
	}
	rooms_kept = false;
	floor_kinds.resize(size);
	bands([&](size_t from, size_t to) { classify_floors<false>(s, from, to, floor_kinds.data()); });
	kept_windows.swap(fresh_windows);
	rooms_area = area;
	room_of.resize(size);
	room_daylit.clear();
	pool.run_rows(h, [&](int begin, int end) {
		const size_t from = static_cast<size_t>(begin) * static_cast<size_t>(w);
		const size_t to = static_cast<size_t>(end) * static_cast<size_t>(w);
		std::fill(room_of.begin() + static_cast<ptrdiff_t>(from), room_of.begin() + static_cast<ptrdiff_t>(to), -1);
	});
	const uint8_t* const kinds = floor_kinds.data();
	// An empty area has no pixels to divide, but a divisor all the same.
	const Fixed_divisor by_width(static_cast<uint32_t>(std::max(w, 1)));
	auto neighbours = [&](size_t i, auto&& visit) {
		const uint32_t y = by_width.quotient(static_cast<uint32_t>(i));
		const int x = static_cast<int>(i - static_cast<size_t>(y) * static_cast<size_t>(w));
		if (x + 1 < w) {
			visit(i + 1);
		}
		if (x > 0) {
			visit(i - 1);
		}
		if (static_cast<int>(y) + 1 < h) {
			visit(i + static_cast<size_t>(w));
		}
		if (y > 0) {
			visit(i - static_cast<size_t>(w));
		}
	};
	// Every covered floor pixel, in order, starts a room or is in one
	// already.
	covered_floors.clear();
	for (size_t start = 0; start < size; ++start) {
		if (kinds[start] != covered_floor) {
			const void* next = std::memchr(kinds + start, covered_floor, size - start);
			if (next == nullptr) {
				break;
			}
			start = static_cast<size_t>(static_cast<const uint8_t*>(next) - kinds);
		}
		covered_floors.push_back(static_cast<int>(start));
		if (room_of[start] != -1) {
			continue;
		}
		const int room = static_cast<int>(room_daylit.size());
		uint8_t lit = 0;
		room_queue.clear();
		room_queue.push_back(static_cast<int>(start));
		room_of[start] = room;
		for (size_t head = 0; head < room_queue.size(); ++head) {
			const auto i = static_cast<size_t>(room_queue[head]);
			neighbours(i, [&](size_t j) {
				if (kinds[j] == open_floor) {
					lit = 1;
				} else if (room_of[j] == -1 && kinds[j] == covered_floor) {
					room_of[j] = room;
					room_queue.push_back(static_cast<int>(j));
				}
			});
		}
		room_daylit.push_back(lit);
	}
	for (const Lamp& lamp : lamps()) {
		if (!lamp.window) {
			continue;
		}
		bool found = false;
		for (int half = 0; half <= 6 && !found; ++half) {
			for (int py = lamp.inner_y - half; py <= lamp.inner_y + half && !found; ++py) {
				for (int px = lamp.inner_x - half; px <= lamp.inner_x + half; ++px) {
					if (!s.inside(px, py)) {
						continue;
					}
					const int room = room_of[s.index(px, py)];
					if (room >= 0) {
						room_daylit[static_cast<size_t>(room)] = 1;
						found = true;
						break;
					}
				}
			}
		}
	}
	// Walls and furniture under the roof join the room they stand in,
	// spreading from the covered floor (the pixels with a room) in order.
	room_queue.swap(covered_floors);
	for (size_t head = 0; head < room_queue.size(); ++head) {
		const auto i = static_cast<size_t>(room_queue[head]);
		neighbours(i, [&](size_t j) {
			if (room_of[j] == -1 && kinds[j] >= covered_floor) {
				room_of[j] = room_of[i];
				room_queue.push_back(static_cast<int>(j));
			}
		});
	}
	// The queue now holds every pixel with a room.
	daylit_at.assign(size, 0);
	for (const int i : room_queue) {
		daylit_at[static_cast<size_t>(i)] = room_daylit[static_cast<size_t>(room_of[static_cast<size_t>(i)])];
	}
	rooms_kept = true;
}

void daylit_room_mask(int x, int y, int w, int h) {
	find_daylit_rooms();
	const Scene& s = scene();
	size_view(daylit, w, h, uint8_t{0});
	row_pool().run_rows(h, [&](int begin, int end) {
		// The columns of each row inside the area.
		const int from = std::clamp(s.x0 - x, 0, w);
		const int to = std::clamp(s.x1 - x, from, w);
		for (int row = begin; row < end; ++row) {
			if (y + row < s.y0 || y + row >= s.y1 || from >= to) {
				continue;
			}
			std::memcpy(daylit.data() + static_cast<size_t>(row) * static_cast<size_t>(w) + from,
			            daylit_at.data() + s.index(x + from, y + row), static_cast<size_t>(to - from));
		}
	});
}

void compute_light(Game_window* gwin, int x, int y, int w, int h, float hour) {
	if (w <= 0 || h <= 0) {
		return;
	}
	const Relight_settings& set = settings();
	const Scene& s = scene();
	if (!s.inside(x, y) || !s.inside(x + w - 1, y + h - 1)) {
		// Only views inside the lighting area have planes to light them by.
		size_view(light, w, h);
		std::fill(light.begin(), light.end(), 1.0f);
		return;
	}
	const bool dungeon = gwin && gwin->get_dungeon_level() != 0;
	const bool colour = set.colour && debug_view() == 0;

	// The sun and the sky, once per frame.
	const float a = (hour - 6) * std::numbers::pi_v<float> / 12;
	const float sn = std::sin(a);
	const float cs = std::cos(a);
	const float v = overcast_level();
	const float cloud = v * v * (3 - 2 * v);
	const float g = 1 - cloud;
	const float o = strength_factors[setting_index(set.strength)];
	bool sun_up = false;
	float shade = 0;
	float sun_light = 1;
	float indoor_dark = 0;
	const float m = std::min(1.0f, 4 * sn);
	if (!dungeon) {
		sun_up = sn > 0.05f;
		if (sun_up) {
			shade = o * g * m;
			indoor_dark = m * (0.4f * o + 0.2f);
			sun_light = 1 + sun_boosts[setting_index(set.sunlight)] * g * m;
		}
	}
	const float occlusion_strength = (0.5f * o + 0.15f) * (1 - 0.5f * cloud);
	const float k = std::tan(0.78f * sn + 0.1f);
	const float n = std::sqrt(cs * cs + sn * sn);
	const float gx = cs / n;
	const float gy = -sn / n;
	const float dx = gx - k;
	const float dy = gy - k;
	const float big_f = std::sqrt(1 + k * k);
	const float face_light[3] = {k / big_f, std::max(0.0f, gx / big_f), std::max(0.0f, gy / big_f)};
	const float e = std::clamp(2 * sn, 0.0f, 1.0f);
	float warm[3] = {1, 1, 1};
	float shade_tint[3] = {1, 1, 1};
	if (colour) {
		const float from[3] = {1.12f, 0.92f, 0.72f};
		const float to[3] = {1.03f, 1.00f, 0.95f};
		for (int c = 0; c < 3; ++c) {
			warm[c] = 1 + g * (from[c] + (to[c] - from[c]) * e - 1);
		}
		shade_tint[0] = 1 - 0.08f * g;
		shade_tint[1] = 1 - 0.03f * g;
		shade_tint[2] = 1 + 0.10f * g;
	}
	Row_pool& pool = row_pool();
	const auto W = static_cast<size_t>(w);

	// The sun shadow mask; everything under a roof is out of the sun.
	std::vector<uint8_t>& mask = sun_shadow_mask();
	size_view(mask, w, h, uint8_t{0});
	if (sun_up) {
		if (use_old_march) {
			const int highest = s.casters.empty() ? 0 : *std::max_element(s.casters.begin(), s.casters.end());
			march_shadows(x, y, w, h, dx, dy, k, 5, highest);
		} else {
			sweep_shadows(x, y, w, h, dx, dy, k, 5);
		}
		// The view lies inside the area (see above), and the mask holds 0
		// or 1.
		auto roofs = [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				const uint8_t* const roof = s.roofs.data() + s.index(x, y + row);
				uint8_t* const out = mask.data() + static_cast<size_t>(row) * W;
				int col = 0;
#if defined(__SSE2__)
				const __m128i zero = _mm_setzero_si128();
				const __m128i one = _mm_set1_epi8(1);
				for (; col + 16 <= w; col += 16) {
					const __m128i roofed =
					    _mm_andnot_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(roof + col)), zero), one);
					__m128i* const to = reinterpret_cast<__m128i*>(out + col);
					_mm_storeu_si128(to, _mm_or_si128(_mm_loadu_si128(to), roofed));
				}
#endif
				for (; col < w; ++col) {
					out[col] = static_cast<uint8_t>(out[col] | (roof[col] != 0 ? 1 : 0));
				}
			}
		};
		pool.run_rows(h, roofs);
	}

	const float lit_room = 0.06f * m;
	const bool rooms = indoor_dark > 0;
	if (rooms) {
		daylit_room_mask(x, y, w, h);
	} else {
		daylit.clear();
	}

	size_view(light, w, h);
	const int r = set.shadows ? 2 : 0;
	const float box = static_cast<float>((2 * r + 1) * (2 * r + 1));
	// Per frame buffers, kept between frames.
	static std::vector<uint16_t> shadow_counts;
	if (sun_up && shade > 0) {
		box_counts(pool, mask, w, h, r, shadow_counts);
	}
	// The sixteen neighbours as offsets into the planes, for the pixels whose
	// neighbours all lie inside them.
	constexpr int reach = radii[1];
	std::array<ptrdiff_t, 16> neighbour_at{};
	for (size_t ri = 0; ri < 2; ++ri) {
		for (size_t di = 0; di < 8; ++di) {
			const ptrdiff_t step = directions[di][0] + directions[di][1] * static_cast<ptrdiff_t>(s.width);
			neighbour_at[ri * 8 + di] = static_cast<ptrdiff_t>(radii[ri]) * step;
		}
	}
	const uint8_t* const heights = s.heights.data();
	const uint8_t* const bases = s.bases.data();
	// What depends only on a pixel's face or its shadow count, worked out
	// with the same operations once a frame.
	float face_sun[3];
	for (size_t face = 0; face < 3; ++face) {
		const float d = std::clamp((face_light[face] - face_light[0]) * 0.6f + 1, 0.75f, 1.3f);
		face_sun[face] = (d - 1) * g + 1;
	}
	constexpr int most_count = 25;
	float share_of[most_count + 1];
	for (int count = 0; count <= most_count; ++count) {
		share_of[count] = static_cast<float>(count) / box;
	}
	// Columns [inner_lo, inner_hi) of the view have all their neighbours in
	// the area's columns.
	const int inner_lo = std::clamp(s.x0 + reach - x, 0, w);
	const int inner_hi = std::clamp(s.x1 - reach - x, inner_lo, w);
	const uint8_t* const faces = s.faces.data();
	const uint8_t* const roofs = s.roofs.data();
	// Out of a room, the shade; under a roof, the indoor dark, or the
	// daylit room's.
	const float darkness[2][2] = {{shade, shade}, {indoor_dark, lit_room}};
#if defined(LNTF_RELIGHT_WIDE)
	const Sunlit_terms sunlit{occlusion_strength, box, sun_light, {face_sun[0], face_sun[1], face_sun[2]},
	                          darkness[0][0], darkness[1][0], darkness[1][1], {warm[0], warm[1], warm[2]},
	                          {shade_tint[0], shade_tint[1], shade_tint[2]}};
#endif
	const bool wide = wide_vectors();
	find_stale_occlusion(s, x, y, w, h, reach, wide, pool.is_single());
	auto main_pass = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const int py = y + row;
			const bool rows_inside = py - reach >= s.y0 && py + reach < s.y1;
			alignas(16) float totals[8] = {};
			int totals_from = -8;
			const size_t first = static_cast<size_t>(row) * W;
			const uint16_t* const counts_row = sun_up && shade > 0 ? shadow_counts.data() + first : nullptr;
			const uint8_t* const daylit_row = rooms ? daylit.data() + first : nullptr;
			const size_t row_at = s.index(x, py);
			float* const row_totals = kept_occlusion.totals.data() + first;
			for (int col = 0; col < (kept_occlusion.stale[static_cast<size_t>(row)] != 0 ? w : 0); ++col) {
				const int px = x + col;
				const size_t at = row_at + static_cast<size_t>(col);
				const int height = heights[at];
				float total = 0;
				if (rows_inside && col >= inner_lo && col < inner_hi) {
					if (col >= totals_from + 8) {
						totals_from = col;
						if (col + 8 <= inner_hi) {
#if defined(LNTF_RELIGHT_WIDE)
							if (wide) {
								occlusion_totals_wide(heights, bases, at, neighbour_at, totals);
							} else {
								occlusion_totals(heights, bases, at, neighbour_at, totals);
							}
#else
							occlusion_totals(heights, bases, at, neighbour_at, totals);
#endif
						} else {
							for (int k = 0; k < 8 && col + k < inner_hi; ++k) {
								totals[k] = occlusion_total(heights, bases, at + static_cast<size_t>(k), neighbour_at);
							}
						}
					}
					total = totals[col - totals_from];
				} else {
					for (const int radius : radii) {
						for (const auto& d : directions) {
							const int qx = px + radius * d[0];
							const int qy = py + radius * d[1];
							if (!s.inside(qx, qy)) {
								continue;
							}
							const size_t q = s.index(qx, qy);
							const int rise = heights[q] - height;
							if (rise > 5 && bases[q] <= height + 5) {
								total += std::min(1.0f, static_cast<float>(rise - 5) /
								                            (1.5f * static_cast<float>(radius)));
							}
						}
					}
				}
				row_totals[col] = total;
			}
			float* const out_row = light.data() + first * 3;
			int col = 0;
#if defined(__SSE2__)
			// Four pixels at a time, each lane by the same operations as one
			// pixel alone below; the channels are interleaved at the end.
			{
				const __m128 one = _mm_set1_ps(1.0f);
				const __m128 strength = _mm_set1_ps(occlusion_strength);
				const __m128 sixteen = _mm_set1_ps(16.0f);
				const __m128 vbox = _mm_set1_ps(box);
				const __m128 vsun_light = _mm_set1_ps(sun_light);
				const __m128i zero = _mm_setzero_si128();
				const __m128i face_one = _mm_set1_epi32(1);
				const __m128 face0 = _mm_set1_ps(face_sun[0]);
				const __m128 face1 = _mm_set1_ps(face_sun[1]);
				const __m128 face2 = _mm_set1_ps(face_sun[2]);
				const __m128 open_dark = _mm_set1_ps(darkness[0][0]);
				const __m128 roof_dark = _mm_set1_ps(darkness[1][0]);
				const __m128 lit_dark = _mm_set1_ps(darkness[1][1]);
				const uint8_t* const face_row = faces + row_at;
				const uint8_t* const roof_row = roofs + row_at;
				const __m128 warm0 = _mm_set1_ps(warm[0]);
				const __m128 warm1 = _mm_set1_ps(warm[1]);
				const __m128 warm2 = _mm_set1_ps(warm[2]);
				const __m128 tint0 = _mm_set1_ps(shade_tint[0]);
				const __m128 tint1 = _mm_set1_ps(shade_tint[1]);
				const __m128 tint2 = _mm_set1_ps(shade_tint[2]);
				const auto select = [](__m128 where, __m128 yes, __m128 no) {
					return _mm_or_ps(_mm_and_ps(where, yes), _mm_andnot_ps(where, no));
				};
				// Four bytes from p as four ints.
				const auto four = [&](const uint8_t* p) {
					int bytes;
					std::memcpy(&bytes, p, sizeof bytes);
					return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
				};
#if defined(LNTF_RELIGHT_WIDE)
				if (wide && sun_up) {
					col = sunlit_row_wide(sunlit, row_totals, counts_row, face_row, roof_row, daylit_row, w, out_row);
				}
#endif
				for (; col + 4 <= w; col += 4) {
					const __m128 ao = _mm_sub_ps(one, _mm_div_ps(_mm_mul_ps(_mm_loadu_ps(row_totals + col), strength), sixteen));
					float* const out = out_row + static_cast<size_t>(col) * 3;
					if (!sun_up) {
						// Each pixel's value thrice.
						_mm_storeu_ps(out, _mm_shuffle_ps(ao, ao, _MM_SHUFFLE(1, 0, 0, 0)));
						_mm_storeu_ps(out + 4, _mm_shuffle_ps(ao, ao, _MM_SHUFFLE(2, 2, 1, 1)));
						_mm_storeu_ps(out + 8, _mm_shuffle_ps(ao, ao, _MM_SHUFFLE(3, 3, 3, 2)));
						continue;
					}
					__m128 share = _mm_setzero_ps();
					if (counts_row != nullptr) {
						const __m128i counts =
						    _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(counts_row + col)), zero);
						share = _mm_div_ps(_mm_cvtepi32_ps(counts), vbox);
					}
					const __m128i face = four(face_row + col);
					const __m128 face_is0 = _mm_castsi128_ps(_mm_cmpeq_epi32(face, zero));
					const __m128 face_is1 = _mm_castsi128_ps(_mm_cmpeq_epi32(face, face_one));
					const __m128 lean = select(face_is0, face0, select(face_is1, face1, face2));
					const __m128 sun = _mm_mul_ps(_mm_mul_ps(lean, _mm_sub_ps(one, share)), vsun_light);
					const __m128 roofed = _mm_castsi128_ps(_mm_cmpgt_epi32(four(roof_row + col), zero));
					__m128 dark = select(roofed, roof_dark, open_dark);
					if (daylit_row != nullptr) {
						const __m128 lit = _mm_castsi128_ps(_mm_cmpgt_epi32(four(daylit_row + col), zero));
						dark = select(_mm_and_ps(roofed, lit), lit_dark, dark);
					}
					const __m128 sky = _mm_mul_ps(share, _mm_sub_ps(one, dark));
					// Named one by one: an array of them would go through
					// memory.
					const __m128 channel[3] = {
					    _mm_mul_ps(ao, _mm_add_ps(_mm_mul_ps(warm0, sun), _mm_mul_ps(tint0, sky))),
					    _mm_mul_ps(ao, _mm_add_ps(_mm_mul_ps(warm1, sun), _mm_mul_ps(tint1, sky))),
					    _mm_mul_ps(ao, _mm_add_ps(_mm_mul_ps(warm2, sun), _mm_mul_ps(tint2, sky)))};
					store_interleaved(out, channel[0], channel[1], channel[2]);
				}
			}
#endif
			for (; col < w; ++col) {
				const size_t at = row_at + static_cast<size_t>(col);
				float* const out = out_row + static_cast<size_t>(col) * 3;
				const float ao = 1 - row_totals[col] * occlusion_strength / 16;
				if (!sun_up) {
					out[0] = out[1] = out[2] = ao;
					continue;
				}
				const float share = counts_row != nullptr ? share_of[counts_row[col]] : 0.0f;
				const float sun = face_sun[std::min<int>(faces[at], 2)] * (1 - share) * sun_light;
				const int roofed = roofs[at] != 0 ? 1 : 0;
				const float dark = darkness[roofed][roofed != 0 && daylit_row != nullptr && daylit_row[col] != 0 ? 1 : 0];
				const float sky = share * (1 - dark);
				for (int c = 0; c < 3; ++c) {
					out[c] = ao * (warm[c] * sun + shade_tint[c] * sky);
				}
			}
		}
	};
	pool.run_rows(h, main_pass);
	kept_occlusion.valid = true;

	const float tint[3] = {warm[0], warm[1], warm[2]};
	const bool indoors = sun_up && s.under_roof && indoor_dark > 0;
	if (indoors) {
		// Daylight spilling in through doorways: a chamfer distance from the
		// open floor. The distances, and the open pixel each one's daylight
		// comes from, follow from the view's kinds alone: they are kept, and
		// made again when the view or a kind in it differs. Only whether that
		// open pixel lies in the sun is the frame's own.
		const size_t pixels = W * static_cast<size_t>(h);
		bool spill_holds = spill_kept && spill_w == w && spill_h == h && spill_single == pool.is_single();
		for (int row = 0; row < h && spill_holds; ++row) {
			spill_holds = std::memcmp(spill_kind.data() + static_cast<size_t>(row) * W,
			                          floor_kinds.data() + s.index(x, y + row), W) == 0;
		}
		if (!spill_holds) {
			spill_kept = false;
			spill_distance.resize(pixels);
			spill_origin.resize(pixels);
			spill_kind.resize(pixels);
			pool.run_rows(h, [&](int begin, int end) {
				for (int row = begin; row < end; ++row) {
					// The room search classed the whole area this frame.
					const uint8_t* const classes = floor_kinds.data() + s.index(x, y + row);
					const size_t first = static_cast<size_t>(row) * W;
					std::memcpy(spill_kind.data() + first, classes, W);
					for (size_t col = 0; col < W; ++col) {
						const size_t i = first + col;
						const bool open = classes[col] == open_floor;
						spill_distance[i] = open ? 0 : unreached;
						spill_origin[i] = open ? static_cast<int>(i) : -1;
					}
				}
			});
			spill_waves(pool, w, h);
			// The pixels the spill reaches, row by row: only covered floor
			// takes a distance, and covered floor lies under a roof.
			spill_reached.clear();
			spill_row_start.resize(static_cast<size_t>(h) + 1);
			for (size_t row = 0; row < static_cast<size_t>(h); ++row) {
				spill_row_start[row] = spill_reached.size();
				for (size_t i = row * W; i < (row + 1) * W; ++i) {
					if (spill_distance[i] > 0 && spill_distance[i] < 168) {
						spill_reached.push_back(static_cast<uint32_t>(i));
					}
				}
			}
			spill_row_start[static_cast<size_t>(h)] = spill_reached.size();
			spill_w = w;
			spill_h = h;
			spill_single = pool.is_single();
			spill_kept = true;
		}
		auto spill = [&](int begin, int end) {
			const size_t last = spill_row_start[static_cast<size_t>(end)];
			for (size_t k = spill_row_start[static_cast<size_t>(begin)]; k < last; ++k) {
				const size_t i = spill_reached[k];
				const int dist = spill_distance[i];
				const int origin = spill_origin[i];
				const int source = origin < 0 ? 0 : mask[static_cast<size_t>(origin)] == 0 ? 255 : 140;
				const float fall = 1 - static_cast<float>(dist) / 168;
				const float amount = static_cast<float>(source) / 255 * 0.75f * fall * fall * m;
				float* out = light.data() + i * 3;
				for (int c = 0; c < 3; ++c) {
					out[c] += (tint[c] * sun_light - out[c]) * amount;
				}
			}
		};
		pool.run_rows(h, spill);
	}

	if (indoors && g > 0) {
		// Sun rays through windows: from each floor pixel under the roof up
		// toward the sun, until they leave the roof or hit a wall.
		size_view(window_light, w, h, uint8_t{0});
		const int roof = s.roof_height;
		// The ray's steps and their screen offsets are the same from every
		// pixel: reckoned once.
		constexpr int most_steps = 95;
		float step_j[most_steps];
		int step_x[most_steps];
		int step_y[most_steps];
		{
			float j = 1.5f;
			for (int step = 0; step < most_steps; ++step, j += 1) {
				step_j[step] = j;
				step_x[step] = nint(dx * j);
				step_y[step] = nint(dy * j);
			}
		}
		// What a ray from floor height h0 at (px, py) meets at a step: 0 it
		// goes on, 1 it ends in the dark (too high, off the area, or at a
		// wall), 2 it ends in the light of an open window.
		const auto meets = [&](int px, int py, int h0, int step) {
			const float ray = static_cast<float>(h0) + step_j[step] * k;
			if (ray > static_cast<float>(roof + 26)) {
				return 1;
			}
			const int qx = px + step_x[step];
			const int qy = py + step_y[step];
			if (!s.inside(qx, qy)) {
				return 1;
			}
			const size_t q = s.index(qx, qy);
			if (static_cast<float>(s.heights[q]) > ray + 5) {
				return 1;
			}
			if (s.roofs[q] != 0) {
				return 0;
			}
			const int qc = qx - x;
			const int qr = qy - y;
			const bool outside = qc < 0 || qc >= w || qr < 0 || qr >= h;
			return outside || mask[static_cast<size_t>(qr) * W + static_cast<size_t>(qc)] == 0 ? 2 : 1;
		};
		// The rows any window lights, so that the passes after the rays can
		// keep to them.
		static std::vector<uint8_t> lit_rows;
		lit_rows.assign(static_cast<size_t>(h), 0);
		const auto lights = [&](int row, int col) {
			window_light[static_cast<size_t>(row) * W + static_cast<size_t>(col)] = 1;
			lit_rows[static_cast<size_t>(row)] = 1;
		};
		const auto ray_from = [&](int row, int col) {
			const int px = x + col;
			const int py = y + row;
			const int h0 = s.heights[s.index(px, py)];
			for (int step = 0; step < most_steps; ++step) {
				const int met = meets(px, py, h0, step);
				if (met != 0) {
					if (met == 2) {
						lights(row, col);
					}
					return;
				}
			}
		};
		const auto starts = [&](size_t at) { return s.roofs[at] != 0 && s.heights[at] <= roof + 8; };
#if defined(__SSE2__)
		// Every floor height a ray can start from meets a step's tests the
		// same way as the ones beside it: it ends in the dark from the
		// height dark_from on, and below that where the height met rises
		// wall_rise or more above its own. Rounding can break that for a
		// step (a rise one greater from some floor heights on); such a step
		// is taken one ray at a time.
		alignas(16) uint8_t dark_from[most_steps][16];
		alignas(16) uint8_t wall_rise[most_steps][16];
		bool shared[most_steps];
		const int top = std::min(roof + 8, 255);
		for (int step = 0; step < most_steps; ++step) {
			int first_dark = top + 1;
			int rise = 0;
			bool alike = true;
			for (int h0 = 0; h0 <= top; ++h0) {
				const float ray = static_cast<float>(h0) + step_j[step] * k;
				if (ray > static_cast<float>(roof + 26)) {
					first_dark = std::min(first_dark, h0);
					continue;
				}
				const float lid = ray + 5;
				if (first_dark <= top || !(lid >= 0 && lid < 1e6f)) {
					alike = false;
					break;
				}
				const int from_here = static_cast<int>(std::floor(lid)) + 1 - h0;
				if (h0 > 0 && from_here != rise) {
					alike = false;
				}
				rise = from_here;
			}
			alike = alike && first_dark <= 255 && (first_dark == 0 || (rise >= 1 && rise <= 255));
			shared[step] = alike;
			std::memset(dark_from[step], alike ? first_dark : 0, 16);
			std::memset(wall_rise[step], alike ? rise : 0, 16);
		}
		// Where each step's sample lies from the ray's start in the planes.
		ptrdiff_t step_at[most_steps];
		for (int step = 0; step < most_steps; ++step) {
			step_at[step] = static_cast<ptrdiff_t>(step_y[step]) * s.width + step_x[step];
		}
#endif
#if defined(__SSE2__) && defined(LNTF_RELIGHT_WIDE)
		const bool wide_rays = wide_vectors();
		int shared_steps = 0;
		while (shared_steps < most_steps && shared[shared_steps]) {
			++shared_steps;
		}
		int shared_least_x = 0;
		int shared_most_x = 0;
		for (int step = 0; step < shared_steps; ++step) {
			shared_least_x = std::min(shared_least_x, step_x[step]);
			shared_most_x = std::max(shared_most_x, step_x[step]);
		}
		const Window_rays wide_rays_terms{s.heights.data(), s.roofs.data(), mask.data(), window_light.data(), lit_rows.data(),
		                                  step_x, step_y, step_at, dark_from, wall_rise, shared_steps, y, w, h, W, s.y0, s.y1,
		                                  top};
#endif
		auto rays = [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				const int py = y + row;
				const size_t row_at = s.index(x, py);
				int col = 0;
#if defined(__SSE2__)
				// Sixteen neighbouring pixels' rays at once: at each step
				// their samples are neighbouring pixels too. A ray leaves the
				// group when its own tests end it. The planes and the area's
				// edges are held here, since the window light's byte stores
				// could otherwise stand for any of them.
				const __m128i zero = _mm_setzero_si128();
				const __m128i highest_floor = _mm_set1_epi8(static_cast<char>(top));
				const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
				const uint8_t* const heights_at = s.heights.data();
				const uint8_t* const roofs_at = s.roofs.data();
				const int area_x0 = s.x0;
				// The last place of sixteen samples side by side in the area.
				const int last_x = s.x1 - 16;
				const int area_y0 = s.y0;
				const int area_y1 = s.y1;
				// A group of sixteen from the step first on, the rays in left
				// still going (all that start when first is 0).
				const auto sixteen = [&](int col, int first, int left) {
					const size_t at = row_at + static_cast<size_t>(col);
					const __m128i h0 = load(heights_at + at);
					if (first == 0) {
						const __m128i on_floor = _mm_cmpeq_epi8(_mm_min_epu8(h0, highest_floor), h0);
						left = _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(load(roofs_at + at), zero), on_floor));
					}
					const int px = x + col;
					for (int step = first; left != 0 && step < most_steps; ++step) {
						const int qy = py + step_y[step];
						const int qx = px + step_x[step];
						if (qy < area_y0 || qy >= area_y1) {
							// Off the area for every ray, unless one ended
							// above the roof's reach first: dark alike.
							break;
						}
						if (!shared[step] || qx < area_x0 || qx > last_x) {
							for (int bits = left; bits != 0; bits &= bits - 1) {
								const int lane = std::countr_zero(static_cast<unsigned>(bits));
								const int met = meets(px + lane, py, s.heights[at + static_cast<size_t>(lane)], step);
								if (met != 0) {
									left &= ~(1 << lane);
									if (met == 2) {
										lights(row, col + lane);
									}
								}
							}
							continue;
						}
						const size_t q = at + static_cast<size_t>(step_at[step]);
						const __m128i met = load(heights_at + q);
						const __m128i risen = _mm_subs_epu8(met, h0);
						const __m128i rise = _mm_load_si128(reinterpret_cast<const __m128i*>(wall_rise[step]));
						const __m128i from = _mm_load_si128(reinterpret_cast<const __m128i*>(dark_from[step]));
						const __m128i dark = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(h0, from), h0),
						                                  _mm_cmpeq_epi8(_mm_max_epu8(risen, rise), risen));
						const __m128i open = _mm_andnot_si128(dark, _mm_cmpeq_epi8(load(roofs_at + q), zero));
						const int ended = _mm_movemask_epi8(_mm_or_si128(dark, open)) & left;
						if (ended == 0) {
							continue;
						}
						left &= ~ended;
						const int qr = qy - y;
						for (int bits = _mm_movemask_epi8(open) & ended; bits != 0; bits &= bits - 1) {
							const int lane = std::countr_zero(static_cast<unsigned>(bits));
							const int qc = qx + lane - x;
							const bool outside = qc < 0 || qc >= w || qr < 0 || qr >= h;
							if (outside || mask[static_cast<size_t>(qr) * W + static_cast<size_t>(qc)] == 0) {
								lights(row, col + lane);
							}
						}
					}
				};
#if defined(LNTF_RELIGHT_WIDE)
				// Thirty-two at a time through the shared steps where all
				// their samples lie in the area's columns; the rays left go
				// on as two sixteens.
				if (wide_rays) {
					for (; top >= 0 && col + 32 <= w; col += 32) {
						const int px = x + col;
						if (px + shared_least_x < area_x0 || px + shared_most_x > s.x1 - 32) {
							sixteen(col, 0, 0);
							sixteen(col + 16, 0, 0);
							continue;
						}
						int step = 0;
						const uint32_t left = window_rays_wide(wide_rays_terms, row, col, row_at + static_cast<size_t>(col), step);
						if (left != 0) {
							sixteen(col, step, static_cast<int>(left & 0xFFFFu));
							sixteen(col + 16, step, static_cast<int>(left >> 16));
						}
					}
				}
#endif
				for (; top >= 0 && col + 16 <= w; col += 16) {
					sixteen(col, 0, 0);
				}
#endif
				for (; col < w; ++col) {
					if (starts(row_at + static_cast<size_t>(col))) {
						ray_from(row, col);
					}
				}
			}
		};
		pool.run_rows(h, rays);
		// Away from the lit rows every count is 0. The band of rows within
		// the box of a lit one has the same counts alone: where its clamped
		// edge stands in for rows beyond it, those rows and the edge are all
		// dark.
		const auto first_lit = std::find(lit_rows.begin(), lit_rows.end(), 1);
		if (first_lit != lit_rows.end()) {
			const int band_from = std::max(0, static_cast<int>(first_lit - lit_rows.begin()) - r);
			const int band_to = std::min(
			    h, static_cast<int>(std::find(lit_rows.rbegin(), lit_rows.rend(), 1).base() - lit_rows.begin()) + r);
			const int band_h = band_to - band_from;
			static std::vector<uint8_t> band;
			static std::vector<uint16_t> window_counts;
			band.assign(window_light.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(band_from) * W),
			            window_light.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(band_to) * W));
			box_counts(pool, band, w, band_h, r, window_counts);
			// A box holds at most 25 pixels.
			constexpr int most_lit = 25;
			float mix_of[most_lit + 1];
			for (int count = 0; count <= most_lit; ++count) {
				mix_of[count] = g * 0.9f * m * static_cast<float>(count) / box;
			}
			float glow[3];
			for (int c = 0; c < 3; ++c) {
				glow[c] = tint[c] * 1.08f * sun_light;
			}
			auto mix_in = [&](int begin, int end) {
				for (int row = begin; row < end; ++row) {
					const uint16_t* const counts = window_counts.data() + static_cast<size_t>(row) * W;
					float* const out_row = light.data() + static_cast<size_t>(band_from + row) * W * 3;
					int col = 0;
					const auto mix_at = [&](int at) {
						const int count = counts[at];
						if (count <= 0) {
							return;
						}
						float* const out = out_row + static_cast<size_t>(at) * 3;
						for (int c = 0; c < 3; ++c) {
							out[c] += (glow[c] - out[c]) * mix_of[count];
						}
					};
#if defined(__SSE2__)
					// Most counts are 0: eight at a time pass over them.
					for (; col + 8 <= w; col += 8) {
						const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + col));
						if (_mm_movemask_epi8(_mm_cmpeq_epi16(eight, _mm_setzero_si128())) == 0xffff) {
							continue;
						}
						for (int at = col; at < col + 8; ++at) {
							mix_at(at);
						}
					}
#endif
					for (; col < w; ++col) {
						mix_at(col);
					}
				}
			};
			pool.run_rows(band_h, mix_in);
		}
	}

	if (set.night_edges > 0 && debug_view() == 0) {
		const float night = dungeon ? 0.7f : 1 - std::clamp(4 * (sn + 0.05f), 0.0f, 1.0f);
		const float q = night * edge_darkening[setting_index(set.night_edges)];
		if (q > 0.01f && gwin) {
			const float half_w = static_cast<float>(gwin->get_game_width()) / 2;
			const float half_h = static_cast<float>(gwin->get_game_height()) / 2;
			auto edges = [&](int begin, int end) {
				for (int row = begin; row < end; ++row) {
					const float ry = (static_cast<float>(y + row) - half_h) / half_h;
					for (int col = 0; col < w; ++col) {
						const float rx = (static_cast<float>(x + col) - half_w) / half_w;
						const float rr = std::clamp((std::sqrt(rx * rx + ry * ry) - 0.45f) / 0.95f, 0.0f, 1.0f);
						const float keep = 1 - rr * rr * (3 - 2 * rr) * q;
						float* out = light.data() + (static_cast<size_t>(row) * W + static_cast<size_t>(col)) * 3;
						out[0] *= keep;
						out[1] *= keep;
						out[2] *= keep;
					}
				}
			};
			pool.run_rows(h, edges);
		}
	}

	if (colour) {
		size_view(lamp_light, w, h);
		pool.run_rows(h, [&](int begin, int end) {
			std::fill(lamp_light.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(begin) * W * 3),
			          lamp_light.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(end) * W * 3), 0.0f);
		});
		add_lamps(gwin, x, y, w, h, sn, sun_up, true, lamp_light);
	} else {
		add_lamps(gwin, x, y, w, h, sn, sun_up, false, light);
	}
}
} // namespace Relight
