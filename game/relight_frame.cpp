/*
 * Turns the computed light of a frame into what is shown. light_frame gathers the scene, fades the
 * weather shade and compares the key, planes and lamps with those of the last computed frame,
 * computing the light again if something differs. present then either remaps the frame's palette
 * indices in place or builds a light and a lamp image, in which case finish, called after the
 * later painting, hands them to the window with neutral light wherever a pixel changed. Palette
 * tables, image buffers and the last key are file-level state; rows are shared out over the row
 * pool.
 */
#include "game/relight.h"

#include "files/ticks.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "game/relight_vectors.h"
#include "game/row_pool.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/palette.h"
#include "world/game_clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Compiles the eight-pixel paths on x86. Their functions carry their own avx2 target, so the rest
// of the file needs no such build flag, and present asks wide_vectors() at run time before calling
// them.
#define LNTF_PRESENT_WIDE 1
#endif

#if defined(__x86_64__) || defined(__i386__)
using Relight::eight_bytes;
#endif

namespace {
constexpr int levels = 20;
constexpr int levels_top = levels - 1;
constexpr int remapped_colours = 224; // 224 .. 255 cycle and stay as they are
// A light factor of 1.0 becomes channel(128 * 1.0) = 128 = 0x80, so this is the light image's
// value for a pixel left as painted.
constexpr uint32_t neutral_light = 0xFF808080u;
constexpr uint32_t no_lamp = 0xFF000000u;

// Everything derived from one palette, kept with the 768 bytes it was made from, so that a lookup
// can compare them. The remapped colour c at level i is remap[i * 256 + c].
struct Palette_tables {
	std::array<uint8_t, 768> palette{};
	std::array<uint8_t, levels * 256> remap{};
	std::array<uint8_t, levels> grey{};
};

Palette_tables tables;
bool tables_valid = false;
std::vector<Palette_tables> cache;
int next_cache_slot = 0;
int tables_built = 0;

// What a computed frame depended on besides the planes and the lamps.
struct Reuse_key {
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
	int area_x = 0;
	int area_y = 0;
	int area_w = 0;
	int hour = 0;
	int minute = 0;
	long overcast_step = 0;
	bool dungeon = false;
	bool personal_light = false;
	bool under_roof = false;
	int roof_height = 0;
	Relight_settings settings;
	int view = 0;
	int game_w = 0;
	int game_h = 0;

	bool operator==(const Reuse_key&) const = default;
};

// The key, the plane copies and the lamp copy describe the same computed frame and are replaced
// together. While key_valid is false they are not compared, and the next lit frame computes its
// light anew.
Reuse_key last_key;
bool key_valid = false;
std::array<std::vector<uint8_t>, 6> plane_copies;
std::vector<Relight::Lamp> lamp_copy;
int computed = 0;
int reused_total = 0;

// Set once present has built the colour images and taken back by finish; the shown rectangle and
// the presented indices belong to that frame.
bool pending = false;
int shown_x = 0;
int shown_y = 0;
int shown_w = 0;
int shown_h = 0;
std::vector<uint8_t> presented_indices;
std::vector<uint32_t> light_img;
std::vector<uint32_t> lamp_img;
std::vector<uint32_t> handed_light;
std::vector<uint32_t> handed_lamp;

bool overcast_started = false;
uint64_t overcast_ms = 0;

int bench_state = -1; // not read yet
bool bench_done = false;
int frames_to_bench = 0;
int log_frames = 0;
double log_sum = 0;
double log_most = 0;
int log_reused = 0;

// The order must match plane_copies, which is compared and filled by the same index.
std::array<const std::vector<uint8_t>*, 6> planes_of(const Relight::Scene& s) {
	return {&s.heights, &s.faces, &s.bases, &s.actors, &s.casters, &s.roofs};
}

// The planes against their copies (of the same sizes), a band of rows per
// row function on the pool.
bool same_sizes(const std::array<const std::vector<uint8_t>*, 6>& planes) {
	for (const std::vector<uint8_t>* plane : planes) {
		if (plane->size() != planes[0]->size()) {
			return false;
		}
	}
	return true;
}

// The banded path reads both sides over the length of the first plane, so each copy must already
// be as long as its plane; light_frame compares the sizes before it calls this. Without rows, or
// with planes of unequal sizes, whole vectors are compared instead.
bool planes_equal_copies(const std::array<const std::vector<uint8_t>*, 6>& planes, int rows) {
	if (rows <= 0 || !same_sizes(planes)) {
		for (size_t i = 0; i < planes.size(); ++i) {
			if (*planes[i] != plane_copies[i]) {
				return false;
			}
		}
		return true;
	}
	std::atomic<bool> differs{false};
	const size_t size = planes[0]->size();
	const size_t row = rows > 0 ? size / static_cast<size_t>(rows) : size;
	Relight::row_pool().run_rows(rows, [&](int begin, int end) {
		const size_t from = static_cast<size_t>(begin) * row;
		// The last band runs to the end of the plane, because the row length is rounded down: 1003
		// bytes in 10 rows give 100 a row, and the band ending at row 10 takes the 3 bytes left
		// over.
		const size_t to = end == rows ? size : static_cast<size_t>(end) * row;
		// The flag here is an early way out for the other bands. A band that misses it does some
		// needless comparing, but the result stays right, so relaxed order is enough.
		for (size_t i = 0; i < planes.size() && !differs.load(std::memory_order_relaxed); ++i) {
			if (to > from && std::memcmp(planes[i]->data() + from, plane_copies[i].data() + from, to - from) != 0) {
				differs.store(true, std::memory_order_relaxed);
			}
		}
	});
	return !differs.load();
}

void copy_planes(const std::array<const std::vector<uint8_t>*, 6>& planes, int rows) {
	if (rows <= 0 || !same_sizes(planes)) {
		for (size_t i = 0; i < planes.size(); ++i) {
			plane_copies[i] = *planes[i];
		}
		return;
	}
	// The copies get their sizes before the pool starts: the row functions then write to separate
	// ranges of memory that no longer moves.
	for (size_t i = 0; i < planes.size(); ++i) {
		plane_copies[i].resize(planes[i]->size());
	}
	const size_t size = planes[0]->size();
	const size_t row = rows > 0 ? size / static_cast<size_t>(rows) : size;
	Relight::row_pool().run_rows(rows, [&](int begin, int end) {
		const size_t from = static_cast<size_t>(begin) * row;
		const size_t to = end == rows ? size : static_cast<size_t>(end) * row;
		for (size_t i = 0; i < planes.size(); ++i) {
			if (to > from) {
				std::memcpy(plane_copies[i].data() + from, planes[i]->data() + from, to - from);
			}
		}
	});
}

// Finds the colour with the least weighted squared distance, green counting most and red least.
// The strict comparison keeps the lowest index among equals, and the cycling colours are left out,
// since a pixel mapped to one would start to change with the animation.
int nearest_colour(const uint8_t* p, float r, float g, float b) {
	int best = 0;
	float best_d = 0;
	for (int c = 0; c < remapped_colours; ++c) {
		const float dr = static_cast<float>(p[3 * c]) - r;
		const float dg = static_cast<float>(p[3 * c + 1]) - g;
		const float db = static_cast<float>(p[3 * c + 2]) - b;
		const float d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
		if (c == 0 || d < best_d) {
			best = c;
			best_d = d;
		}
	}
	return best;
}

void build_tables(Palette_tables& t) {
	const uint8_t* p = t.palette.data();
	// The palette's largest channel value serves as the ceiling for lit colours. With a top of 63,
	// a channel of 50 at level 19 (light 1.3) comes to 65 and is held at 63.
	const float u = static_cast<float>(std::max<int>(1, *std::max_element(t.palette.begin(), t.palette.end())));
	for (int i = 0; i < levels; ++i) {
		const float f = Relight::remap_level_light(i);
		uint8_t* row = t.remap.data() + static_cast<size_t>(i) * 256;
		for (int c = 0; c < 256; ++c) {
			// Level 15 is light 1.0 and has to leave the picture alone. A search would not ensure
			// that, as a colour that occurs twice in the palette would be mapped to its first
			// index.
			if (i == 15 || c >= remapped_colours) {
				row[c] = static_cast<uint8_t>(c);
				continue;
			}
			const float r = std::min(static_cast<float>(p[3 * c]) * f, u);
			const float g = std::min(static_cast<float>(p[3 * c + 1]) * f, u);
			const float b = std::min(static_cast<float>(p[3 * c + 2]) * f, u);
			row[c] = static_cast<uint8_t>(nearest_colour(p, r, g, b));
		}
		const float grey = std::min(u, static_cast<float>(i) * u / 19);
		t.grey[static_cast<size_t>(i)] = static_cast<uint8_t>(nearest_colour(p, grey, grey, grey));
	}
	++tables_built;
}

// floor(v) as an int without a call: exact inside the int range; outside
// it (and for NaN) the value the processor's conversion gives, as a plain
// conversion of floor(v) gave.
int floor_int(float v) {
	// Written as a negated range test so that NaN, for which both comparisons are false, is caught
	// here too instead of reaching the conversion.
	if (!(v > -2147483648.0f && v < 2147483648.0f)) {
		return std::numeric_limits<int>::min();
	}
	if (!(std::fabs(v) < 8388608.0f)) {
		// Such floats are whole numbers already.
		return static_cast<int>(v);
	}
	// The conversion cuts toward zero, which is one too high for negative fractions: -2.5 gives
	// -2, and the step down makes it -3.
	int i = static_cast<int>(v);
	if (static_cast<float>(i) > v) {
		--i;
	}
	return i;
}

// Finds the level whose remap_level_light is nearest to the pixel's brightness. A brightness of
// 0.4 gives floor(6.5) = 6, whose light is 6 / 15 = 0.4; a brightness of 1.15 gives 2 steps above
// 1 and so level 17. Brighter than level 19 stays at 19, below 0 at 0.
int light_level(const float* l) {
	const float y = 0.3f * l[0] + 0.59f * l[1] + 0.11f * l[2];
	int level;
	if (y <= 1) {
		level = floor_int(15 * y + 0.5f);
	} else {
		const int above = floor_int((y - 1) / 0.075f + 0.5f);
		// Adding 15 to a value this near the int maximum would overflow. Leaving it out changes
		// nothing, as the clamp below brings both to the top level.
		level = above > std::numeric_limits<int>::max() - 15 ? above : above + 15;
	}
	return std::clamp(level, 0, levels - 1);
}

#if defined(__SSE2__)
// floor_int of four floats, lane by lane: the conversion truncates (and
// gives the int minimum outside the range and for NaN, as floor_int does),
// and a truncation above the value steps down one. No value inside the
// range truncates to the minimum (the floats next to it lie 128 apart), so
// a lane holding it keeps it.
__m128i floor_ints(__m128 v) {
	const __m128i whole = _mm_cvttps_epi32(v);
	const __m128i outside = _mm_cmpeq_epi32(whole, _mm_set1_epi32(std::numeric_limits<int>::min()));
	// A true comparison is a lane of one bits, which is -1 as an integer, so adding the mask is
	// the step down.
	const __m128i down = _mm_andnot_si128(outside, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(whole), v)));
	return _mm_add_epi32(whole, down);
}

// light_level of the four pixels of 3 floats from l on, into levels.
void light_levels4(const float* l, int (&levels)[4]) {
	const __m128 r = _mm_setr_ps(l[0], l[3], l[6], l[9]);
	const __m128 g = _mm_setr_ps(l[1], l[4], l[7], l[10]);
	const __m128 b = _mm_setr_ps(l[2], l[5], l[8], l[11]);
	const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.3f), r), _mm_mul_ps(_mm_set1_ps(0.59f), g)),
	                            _mm_mul_ps(_mm_set1_ps(0.11f), b));
	const __m128 half = _mm_set1_ps(0.5f);
	const __m128i low = floor_ints(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(15.0f), y), half));
	const __m128i above =
	    floor_ints(_mm_add_ps(_mm_div_ps(_mm_sub_ps(y, _mm_set1_ps(1.0f)), _mm_set1_ps(0.075f)), half));
	const __m128i near_top = _mm_cmpgt_epi32(above, _mm_set1_epi32(std::numeric_limits<int>::max() - 15));
	const __m128i high = _mm_add_epi32(above, _mm_andnot_si128(near_top, _mm_set1_epi32(15)));
	const __m128i dim = _mm_castps_si128(_mm_cmple_ps(y, _mm_set1_ps(1.0f)));
	// Both formulas are worked out for each lane and the mask picks one, where light_level
	// branches. A NaN brightness fails the comparison, takes the upper formula and ends at level
	// 0, as in light_level.
	__m128i level = _mm_or_si128(_mm_and_si128(dim, low), _mm_andnot_si128(dim, high));
	// SSE2 has no minimum or maximum for signed 32-bit lanes, so both ends of the clamp are made
	// from comparison masks.
	level = _mm_andnot_si128(_mm_cmplt_epi32(level, _mm_setzero_si128()), level);
	// The parameter hides the constant called levels in this function, so the upper limit comes
	// from levels_top.
	const __m128i top = _mm_set1_epi32(levels_top);
	const __m128i over = _mm_cmpgt_epi32(level, top);
	level = _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, level));
	// An aligned store: the caller's array has to lie on a 16-byte boundary, which present ensures
	// with alignas.
	_mm_store_si128(reinterpret_cast<__m128i*>(levels), level);
}
#endif

uint32_t argb(int r, int g, int b) {
	return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Rounded half up and clamped to a byte. Inside the byte's range truncation
// is the floor, and below it both give 0, with no call to floor per channel.
int channel(float v) {
	const float t = v + 0.5f;
	// The negated test sends NaN to 0 along with the negative values.
	if (!(t > 0)) {
		return 0;
	}
	return t >= 255 ? 255 : static_cast<int>(t);
}

#if defined(LNTF_PRESENT_WIDE)
// The colour images of a row's first columns, eight pixels at a time, each
// channel by the same operations as the four-lane loop and channel(); the
// columns done. The eight pixels' 24 channels are taken as two halves of
// four pixels (one to each 128-bit half), so the four-lane shuffles apply
// half by half. (No lambdas here: they would not share the function's
// instruction set.)
__attribute__((target("avx2"))) __m256 halves(const float* from) {
	// Joins floats 0 to 3 with floats 12 to 15. Called at offsets 0, 4 and 8 it covers 24 floats,
	// with pixels 0 to 3 in the low halves and 4 to 7 in the high ones.
	return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(from)), _mm_loadu_ps(from + 12), 1);
}

__attribute__((target("avx2"))) __m256i channels8(__m256 v) {
	const __m256 t = _mm256_add_ps(v, _mm256_set1_ps(0.5f));
	// The minimum must have 255 as its second operand, which is the one returned for NaN. The mask
	// on the next line then clears that lane, and also one so far below 0 that the conversion
	// gives the int minimum, so the results match channel().
	const __m256i whole = _mm256_cvttps_epi32(_mm256_min_ps(t, _mm256_set1_ps(255.0f)));
	return _mm256_and_si256(whole, _mm256_castps_si256(_mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GT_OQ)));
}

struct Rgb8 {
	__m256 r;
	__m256 g;
	__m256 b;
};

// Eight pixels' channels (R G B R, G B R G, B R G B in each half) as their
// reds, greens and blues.
__attribute__((target("avx2"))) Rgb8 planar8(const float* from) {
	const __m256 a = halves(from);
	const __m256 b = halves(from + 4);
	const __m256 c = halves(from + 8);
	Rgb8 out;
	// For the low half, a is R0 G0 B0 R1, b is G1 B1 R2 G2 and c is B2 R3 G3 B3. The inner shuffle
	// gives R2 R2 R3 R3, and the outer one takes R0 and R1 from a and one of each pair, which puts
	// the reds in pixel order.
	out.r = _mm256_shuffle_ps(a, _mm256_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
	out.g = _mm256_shuffle_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm256_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
	                          _MM_SHUFFLE(2, 0, 2, 0));
	out.b = _mm256_shuffle_ps(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm256_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)),
	                          _MM_SHUFFLE(2, 0, 2, 0));
	return out;
}

__attribute__((target("avx2"))) void store_argb8(__m256i r, __m256i g, __m256i b, uint32_t* out) {
	const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
	// Each channel must already lie within 0 to 255, as channels8 leaves it, because nothing here
	// masks off bits that would run into the next channel.
	const __m256i v =
	    _mm256_or_si256(_mm256_or_si256(opaque, _mm256_slli_epi32(r, 16)), _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
	_mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}

// packed[c] holds colour c's red, green and blue in its low three bytes.
__attribute__((target("avx2"))) int image_row_wide(const float* light, const float* lamp, const unsigned char* in,
                                                   const int32_t* packed, float scale, int w, uint32_t* light_out,
                                                   uint32_t* lamp_out) {
	const __m256 half_scale = _mm256_set1_ps(128.0f);
	const __m256 lamp_scale = _mm256_set1_ps(scale);
	const __m256i byte = _mm256_set1_epi32(0xFF);
	// The light image's channels are taken in the buffer's order and packed
	// to bytes (each is 0 to 255 already); the twelve bytes of each four
	// pixels go to one 128-bit half and are shuffled into B G R there.
	const __m256i twelve_each = _mm256_setr_epi32(0, 4, 1, 0, 5, 2, 6, 0);
	// A control byte of -128 has its top bit set and yields 0, which leaves the fourth byte of
	// each pixel clear for the opaque alpha.
	const __m256i to_bgr = _mm256_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128, 2, 1, 0, -128, 5, 4,
	                                        3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
	const __m256i opaque = _mm256_set1_epi32(static_cast<int>(no_lamp));
	int col = 0;
	// Takes whole groups of eight and leaves the rest of the row to the caller. With w = 29 it
	// returns 24; the four-pixel loop then does columns 24 to 27 and the single-pixel loop column
	// 28.
	for (; col + 8 <= w; col += 8) {
		const float* light_at = light + static_cast<size_t>(col) * 3;
		const __m256i c0 = channels8(_mm256_mul_ps(half_scale, _mm256_loadu_ps(light_at)));
		const __m256i c1 = channels8(_mm256_mul_ps(half_scale, _mm256_loadu_ps(light_at + 8)));
		const __m256i c2 = channels8(_mm256_mul_ps(half_scale, _mm256_loadu_ps(light_at + 16)));
		// Per half: c0's four, c1's four, c2's four, c2's four again, as
		// bytes; the permute puts channels 0-11 low and 12-23 high.
		const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(c0, c1), _mm256_packs_epi32(c2, c2));
		// After the packing, 32-bit elements 0, 4 and 1 hold channels 0 to 11, and elements 5, 2
		// and 6 hold channels 12 to 23. The fourth element of each half is filler that the byte
		// shuffle does not read.
		const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, twelve_each);
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(light_out + col),
		                    _mm256_or_si256(_mm256_shuffle_epi8(ordered, to_bgr), opaque));
		if (lamp == nullptr) {
			_mm256_storeu_si256(reinterpret_cast<__m256i*>(lamp_out + col), _mm256_set1_epi32(static_cast<int>(no_lamp)));
			continue;
		}
		// Where no lamp reaches, all 24 channels are 0 (or -0): every lamp
		// channel then rounds to 0, which is the image without lamps.
		const float* lamp_at = lamp + static_cast<size_t>(col) * 3;
		const __m256i any = _mm256_or_si256(
		    _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lamp_at)),
		                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lamp_at + 8))),
		    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lamp_at + 16)));
		if (_mm256_testz_si256(any, _mm256_set1_epi32(0x7FFFFFFF))) {
			_mm256_storeu_si256(reinterpret_cast<__m256i*>(lamp_out + col), _mm256_set1_epi32(static_cast<int>(no_lamp)));
			continue;
		}
		const Rgb8 a = planar8(lamp_at);
		const __m256i index = eight_bytes(in + col);
		const __m256i rgb = _mm256_i32gather_epi32(packed, index, 4);
		const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(rgb, byte));
		const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(rgb, 8), byte));
		// Nothing is stored above the blue byte, so the shift alone isolates it and no mask is
		// needed.
		const __m256 b = _mm256_cvtepi32_ps(_mm256_srli_epi32(rgb, 16));
		store_argb8(channels8(_mm256_mul_ps(_mm256_mul_ps(r, a.r), lamp_scale)),
		            channels8(_mm256_mul_ps(_mm256_mul_ps(g, a.g), lamp_scale)),
		            channels8(_mm256_mul_ps(_mm256_mul_ps(b, a.b), lamp_scale)), lamp_out + col);
	}
	return col;
}
#endif

#if defined(LNTF_PRESENT_WIDE)
// floor_ints and light_levels4 with eight lanes, by the same operations.
__attribute__((target("avx2"))) __m256i floor_ints8(__m256 v) {
	const __m256i whole = _mm256_cvttps_epi32(v);
	const __m256i outside = _mm256_cmpeq_epi32(whole, _mm256_set1_epi32(std::numeric_limits<int>::min()));
	const __m256i down =
	    _mm256_andnot_si256(outside, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(whole), v, _CMP_GT_OQ)));
	return _mm256_add_epi32(whole, down);
}

__attribute__((target("avx2"))) void light_levels8(const float* l, int (&out)[8]) {
	const Rgb8 c = planar8(l);
	const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.3f), c.r), _mm256_mul_ps(_mm256_set1_ps(0.59f), c.g)),
	                               _mm256_mul_ps(_mm256_set1_ps(0.11f), c.b));
	const __m256 half = _mm256_set1_ps(0.5f);
	const __m256i low = floor_ints8(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(15.0f), y), half));
	const __m256i above =
	    floor_ints8(_mm256_add_ps(_mm256_div_ps(_mm256_sub_ps(y, _mm256_set1_ps(1.0f)), _mm256_set1_ps(0.075f)), half));
	const __m256i near_top = _mm256_cmpgt_epi32(above, _mm256_set1_epi32(std::numeric_limits<int>::max() - 15));
	const __m256i high = _mm256_add_epi32(above, _mm256_andnot_si256(near_top, _mm256_set1_epi32(15)));
	const __m256i dim = _mm256_castps_si256(_mm256_cmp_ps(y, _mm256_set1_ps(1.0f), _CMP_LE_OQ));
	// The blend takes low where dim is set, so NaN goes to high, as in the four-lane version.
	__m256i level = _mm256_blendv_epi8(high, low, dim);
	level = _mm256_max_epi32(level, _mm256_setzero_si256());
	level = _mm256_min_epi32(level, _mm256_set1_epi32(levels_top));
	_mm256_storeu_si256(reinterpret_cast<__m256i*>(out), level);
}

// The light burnt into a row's first columns, eight pixels at a time; the
// columns done.
__attribute__((target("avx2"))) int burn_row_wide(const float* light, const uint8_t* remap, const uint8_t* grey,
                                                  bool light_view, int w, unsigned char* out) {
	int col = 0;
	for (; col + 8 <= w; col += 8) {
		int level[8];
		light_levels8(light + static_cast<size_t>(col) * 3, level);
		for (int k = 0; k < 8; ++k) {
			const auto lv = static_cast<size_t>(level[k]);
			// The pixel is read as a painted colour and overwritten with the lit one. A second
			// pass over the same pixels would light them twice, so a frame is to be burnt once
			// after it is painted.
			out[col + k] = light_view ? grey[lv] : remap[lv * 256 + out[col + k]];
		}
	}
	return col;
}
#endif

// The window buffer and the address of its window pixel (0, 0).
Image_buffer8* window_buffer(Game_window* gwin, unsigned char*& origin) {
	// Window pixels left of or above (0, 0) lie inside the buffer as far as its offsets reach, so
	// the origin is moved in by them: offsets of 8 and a line width of 100 put it at byte 808.
	// When there is no buffer, null comes back and origin keeps the caller's value.
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	Image_buffer8* ib = win ? win->get_ib8() : nullptr;
	if (!ib || !ib->get_pixels()) {
		return nullptr;
	}
	origin = ib->get_pixels() + static_cast<ptrdiff_t>(ib->get_offset_y()) * ib->get_line_width() + ib->get_offset_x();
	return ib;
}

// Toward the clock's weather: a second of frames at most between steps,
// else the shade jumps there.
void fade_overcast(Game_window* gwin) {
	const float target = Relight::overcast_target(gwin);
	const uint64_t now = Ticks::now_ms();
	const float level = Relight::overcast_level();
	// The first call, a pause of over a second and a clock that went back all set the shade
	// straight to the target; a fade from an old time stamp would take too large a step or none
	// that makes sense.
	if (!overcast_started || now - overcast_ms > 1000 || now < overcast_ms) {
		Relight::set_overcast_level(target);
	} else {
		// The shade moves by at most 1 in 4000 ms: 50 ms after the last step it may change by
		// 0.0125, so going from clear to full fog takes about four seconds.
		const float most = static_cast<float>(now - overcast_ms) / 4000;
		const float gap = target - level;
		// Steps of most add up with rounding: a gap of that rounding left is
		// the target reached, not one more frame short of it.
		const float rounding = 1e-5f;
		Relight::set_overcast_level(std::fabs(gap) <= most + rounding ? target : level + std::copysign(most, gap));
	}
	overcast_started = true;
	overcast_ms = now;
}

double since_ms(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

namespace Relight {
float remap_level_light(int level) {
	// The two slopes meet at level 15, which is 1.0. Level 6 gives 0.4 and level 19 gives 1.3;
	// light_level turns this round, so a change to the steps has to be made in both, including its
	// vector versions.
	return level <= 15 ? static_cast<float>(level) / 15 : 1 + 0.075f * static_cast<float>(level - 15);
}

void use_palette(const uint8_t* rgb768) {
	// Tries the tables in use, then the cache, and builds them only when neither holds these 768
	// bytes. Building searches 224 colours for nearly each entry, so repeated switches among a few
	// palettes should find them in the cache.
	if (tables_valid && std::memcmp(tables.palette.data(), rgb768, 768) == 0) {
		return;
	}
	tables_valid = true;
	for (const Palette_tables& entry : cache) {
		if (std::memcmp(entry.palette.data(), rgb768, 768) == 0) {
			tables = entry;
			return;
		}
	}
	std::memcpy(tables.palette.data(), rgb768, 768);
	build_tables(tables);
	// Until four palettes are kept, the slot equals the cache's size and the entry is appended.
	// After that the slot goes round and replaces the one built longest ago, however recently it
	// was used.
	const auto slot = static_cast<size_t>(next_cache_slot);
	if (slot < cache.size()) {
		cache[slot] = tables;
	} else {
		cache.push_back(tables);
	}
	next_cache_slot = (next_cache_slot + 1) % 4;
}

const uint8_t* remap_table() {
	return tables.remap.data();
}

const uint8_t* grey_ramp() {
	return tables.grey.data();
}

int palette_tables_built() {
	return tables_built;
}

const std::vector<uint32_t>& light_image() {
	return light_img;
}

const std::vector<uint32_t>& lamp_image() {
	return lamp_img;
}

const std::vector<uint32_t>& handed_light_image() {
	return handed_light;
}

const std::vector<uint32_t>& handed_lamp_image() {
	return handed_lamp;
}

bool frame_pending() {
	return pending;
}

int computed_frames() {
	return computed;
}

int reused_frames() {
	return reused_total;
}

bool bench_enabled() {
	if (bench_state < 0) {
		const char* value = std::getenv("LNTF_RELIGHT_BENCH");
		bench_state = value && value[0] != '\0' && value[0] != '0' ? 1 : 0;
	}
	return bench_state == 1;
}

void reset_diagnostics() {
	bench_state = -1;
	bench_done = false;
	frames_to_bench = 0;
	log_frames = 0;
	log_sum = 0;
	log_most = 0;
	log_reused = 0;
}

void present(Game_window* gwin, int x, int y, int w, int h, unsigned char* pixels, int pitch, bool colour) {
	const std::vector<float>& l = light_buffer();
	const size_t n = static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h));
	// Nothing is shown for an empty view, or while the light buffer is shorter than three floats a
	// pixel; the loops below rely on that length without further checks.
	if (n == 0 || !pixels || l.size() < n * 3) {
		return;
	}
	const auto W = static_cast<size_t>(w);
	Row_pool& pool = row_pool();
	auto frame_row = [&](int row) { return pixels + static_cast<ptrdiff_t>(y + row) * pitch + x; };
	if (!colour) {
		// Before use_palette has run, the tables are all 0 and would turn the frame into colour 0,
		// so it is left as painted.
		if (!tables_valid) {
			return;
		}
		const bool light_view = debug_view() == 2;
#if defined(LNTF_PRESENT_WIDE)
		const bool wide = wide_vectors();
#endif
		auto burn = [&](int begin, int end) {
			for (int row = begin; row < end; ++row) {
				unsigned char* out = frame_row(row);
				const float* in = l.data() + static_cast<size_t>(row) * W * 3;
				int col = 0;
#if defined(LNTF_PRESENT_WIDE)
				if (wide) {
					col = burn_row_wide(in, tables.remap.data(), tables.grey.data(), light_view, w, out);
				}
#endif
#if defined(__SSE2__)
				// Goes on from the column where the wide path stopped, or from 0 without it.
				for (; col + 4 <= w; col += 4) {
					alignas(16) int level[4];
					light_levels4(in + static_cast<size_t>(col) * 3, level);
					for (int k = 0; k < 4; ++k) {
						const auto lv = static_cast<size_t>(level[k]);
						out[col + k] = light_view ? tables.grey[lv] : tables.remap[lv * 256 + out[col + k]];
					}
				}
#endif
				for (; col < w; ++col) {
					const int level = light_level(in + static_cast<size_t>(col) * 3);
					out[col] = light_view ? tables.grey[static_cast<size_t>(level)]
					                      : tables.remap[static_cast<size_t>(level) * 256 + out[col]];
				}
			}
		};
		pool.run_rows(h, burn);
		// pending is not set on this path: the light is already in the frame's own pixels, and
		// finish will clear the window's overlay rather than light them again.
		return;
	}
	presented_indices.resize(n);
	light_img.resize(n);
	lamp_img.resize(n);
	const Screen_palette* daylight = gwin && gwin->get_pal() ? gwin->get_pal()->cached_copy() : nullptr;
	const uint8_t* p = daylight ? daylight->get_colours() : tables.palette.data();
	// Brings palette channels up to the range of a byte. With a largest value of 63 the factor is
	// about 4.05, so a channel of 63 under lamp light 1.0 comes to 255.
	const float scale = 255.0f / static_cast<float>(std::max(1, daylight ? daylight->get_max_val() : 63));
	const std::vector<float>& lamp = lamp_light_buffer();
	// A lamp buffer too short for the view counts as no lamps, and the lamp image is then opaque
	// black, which adds nothing.
	const bool with_lamps = lamp.size() >= n * 3;
	// The palette's channels as the floats the lamp image multiplies.
	float palette_floats[768];
	for (size_t i = 0; i < 768; ++i) {
		palette_floats[i] = static_cast<float>(p[i]);
	}
#if defined(LNTF_PRESENT_WIDE)
	const bool wide = wide_vectors();
	int32_t packed[256];
	for (size_t c = 0; c < 256; ++c) {
		packed[c] = static_cast<int32_t>(p[3 * c] | (p[3 * c + 1] << 8) | (p[3 * c + 2] << 16));
	}
#endif
	auto images = [&](int begin, int end) {
		for (int row = begin; row < end; ++row) {
			const unsigned char* in = frame_row(row);
			const size_t first = static_cast<size_t>(row) * W;
			// finish compares the frame with this copy to find the pixels that effects, texts or
			// gumps painted over after the lighting step.
			std::memcpy(presented_indices.data() + first, in, W);
			int col = 0;
#if defined(LNTF_PRESENT_WIDE)
			if (wide) {
				col = image_row_wide(l.data() + first * 3, with_lamps ? lamp.data() + first * 3 : nullptr, in, packed, scale, w,
				                     light_img.data() + first, lamp_img.data() + first);
			}
#endif
#if defined(__SSE2__)
			// Four pixels (twelve channels) at a time, each channel as
			// channel() rounds and clamps it.
			const auto channels = [](__m128 v) {
				const __m128 t = _mm_add_ps(v, _mm_set1_ps(0.5f));
				const __m128i whole = _mm_cvttps_epi32(_mm_min_ps(t, _mm_set1_ps(255.0f)));
				return _mm_and_si128(whole, _mm_castps_si128(_mm_cmpgt_ps(t, _mm_setzero_ps())));
			};
			// Twelve channels of four pixels (R G B R, G B R G, B R G B) as
			// the reds, the greens and the blues of the four.
			const auto reds = [](__m128 a, __m128 b, __m128 c) {
				return _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
			};
			const auto greens = [](__m128 a, __m128 b, __m128 c) {
				return _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
				                      _MM_SHUFFLE(2, 0, 2, 0));
			};
			const auto blues = [](__m128 a, __m128 b, __m128 c) {
				return _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)),
				                      _MM_SHUFFLE(2, 0, 2, 0));
			};
			const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
			const auto store_argb = [&](__m128i r, __m128i g, __m128i b, uint32_t* out) {
				const __m128i v = _mm_or_si128(_mm_or_si128(opaque, _mm_slli_epi32(r, 16)), _mm_or_si128(_mm_slli_epi32(g, 8), b));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
			};
			const __m128 half_scale = _mm_set1_ps(128.0f);
			const __m128 lamp_scale = _mm_set1_ps(scale);
			for (; col + 4 <= w; col += 4) {
				const size_t i = first + static_cast<size_t>(col);
				const float* li = l.data() + i * 3;
				{
					// Three loads of four floats are exactly the twelve channels of these four
					// pixels, so nothing past the last group of the row is read.
					const __m128 a = _mm_loadu_ps(li);
					const __m128 b = _mm_loadu_ps(li + 4);
					const __m128 c = _mm_loadu_ps(li + 8);
					store_argb(channels(_mm_mul_ps(half_scale, reds(a, b, c))), channels(_mm_mul_ps(half_scale, greens(a, b, c))),
					           channels(_mm_mul_ps(half_scale, blues(a, b, c))), light_img.data() + i);
				}
				if (!with_lamps) {
					for (int k = 0; k < 4; ++k) {
						lamp_img[i + static_cast<size_t>(k)] = no_lamp;
					}
					continue;
				}
				const float* lamp_at = lamp.data() + i * 3;
				const __m128 a = _mm_loadu_ps(lamp_at);
				const __m128 b = _mm_loadu_ps(lamp_at + 4);
				const __m128 c = _mm_loadu_ps(lamp_at + 8);
				// Inside this loop colour and channel name the lambda and its argument, hiding the
				// function's parameter and the rounding function. SSE2 has no gather, so the four
				// palette values are fetched one by one.
				const auto colour = [&](int channel) {
					const auto at = [&](int k) { return palette_floats[3 * static_cast<size_t>(in[col + k]) + static_cast<size_t>(channel)]; };
					return _mm_setr_ps(at(0), at(1), at(2), at(3));
				};
				const auto lit = [&](__m128 rgb, __m128 amount) {
					return channels(_mm_mul_ps(_mm_mul_ps(rgb, amount), lamp_scale));
				};
				store_argb(lit(colour(0), reds(a, b, c)), lit(colour(1), greens(a, b, c)), lit(colour(2), blues(a, b, c)),
				           lamp_img.data() + i);
			}
#endif
			for (; col < w; ++col) {
				const size_t i = first + static_cast<size_t>(col);
				const float* li = l.data() + i * 3;
				// The light is stored at half scale to leave room above 1.0: a factor of 1.5 gives
				// 192, and from about 1.99 up the byte stays at 255.
				light_img[i] = argb(channel(128 * li[0]), channel(128 * li[1]), channel(128 * li[2]));
				if (!with_lamps) {
					lamp_img[i] = no_lamp;
					continue;
				}
				const float* a = lamp.data() + i * 3;
				const uint8_t* rgb = p + 3 * static_cast<size_t>(in[col]);
				lamp_img[i] = argb(channel(static_cast<float>(rgb[0]) * a[0] * scale),
				                   channel(static_cast<float>(rgb[1]) * a[1] * scale),
				                   channel(static_cast<float>(rgb[2]) * a[2] * scale));
			}
		}
	};
	pool.run_rows(h, images);
	// Set after the rows are done, together with the rectangle that finish needs to find these
	// pixels again.
	pending = true;
	shown_x = x;
	shown_y = y;
	shown_w = w;
	shown_h = h;
}

void finish(Game_window* gwin) {
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	unsigned char* origin = nullptr;
	Image_buffer8* ib = window_buffer(gwin, origin);
	// Without a colour frame waiting, an overlay from an earlier paint would not fit the present
	// picture, so it is cleared.
	if (!pending || !ib) {
		pending = false;
		if (win) {
			win->clear_light_overlay();
		}
		return;
	}
	pending = false;
	const int w = shown_w;
	const int h = shown_h;
	const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
	// With a new size the old rows no longer line up, so both images start again and each row
	// counts as changed, whatever its pixels hold.
	const bool resized = handed_light.size() != n || handed_lamp.size() != n;
	if (resized) {
		handed_light.assign(n, 0);
		handed_lamp.assign(n, 0);
	}
	const int pitch = ib->get_line_width();
	std::mutex merge;
	int first_changed = h;
	int last_changed = -1;
	auto hand_over = [&](int begin, int end) {
		int low = h;
		int high = -1;
		for (int row = begin; row < end; ++row) {
			const unsigned char* frame = origin + static_cast<ptrdiff_t>(shown_y + row) * pitch + shown_x;
			const size_t first = static_cast<size_t>(row) * static_cast<size_t>(w);
			bool changed = resized;
			for (int col = 0; col < w; ++col) {
				const size_t i = first + static_cast<size_t>(col);
				// A pixel painted over afterwards should show its own colour, not the light worked
				// out for the map beneath it. One painted over with the same palette index cannot
				// be told apart and keeps its light.
				const bool kept = frame[col] == presented_indices[i];
				const uint32_t li = kept ? light_img[i] : neutral_light;
				const uint32_t la = kept ? lamp_img[i] : no_lamp;
				if (handed_light[i] != li || handed_lamp[i] != la) {
					handed_light[i] = li;
					handed_lamp[i] = la;
					changed = true;
				}
			}
			if (changed) {
				low = std::min(low, row);
				high = std::max(high, row);
			}
		}
		// Each band collects its own lowest and highest changed row and takes the lock once at the
		// end, so the workers do not wait for one another row by row.
		if (high >= 0) {
			const std::lock_guard<std::mutex> hold(merge);
			first_changed = std::min(first_changed, low);
			last_changed = std::max(last_changed, high);
		}
	};
	row_pool().run_rows(h, hand_over);
	// With no changed row the range becomes 0 to 0, which is empty; otherwise its end is one past
	// the last changed row. The call is made either way and passes the current position.
	if (last_changed < 0) {
		first_changed = 0;
	}
	win->set_light_texture(handed_light.data(), handed_lamp.data(), shown_x, shown_y, w, h, first_changed,
	                       last_changed + 1);
}

bool daylight_changed(Game_window* gwin) {
	if (!lighting_active()) {
		return false;
	}
	if (overcast_changing()) {
		return true;
	}
	const Game_clock* clock = gwin ? gwin->get_clock() : nullptr;
	// Before a frame has been computed there is no time to compare with.
	if (!key_valid || clock == nullptr) {
		return false;
	}
	return clock->get_hour() != last_key.hour || clock->get_minute() != last_key.minute;
}

void light_frame(Game_window* gwin, int x, int y, int w, int h) {
	// During a flash the frame is left unlit, and with pending cleared finish removes the overlay
	// as well.
	if (lightning_flash_showing()) {
		pending = false;
		return;
	}
	const bool diagnostics = bench_enabled();
	const auto start = std::chrono::steady_clock::now();
	if (gwin) {
		const Game_clock* clock = gwin->get_clock();
		const Screen_palette* shown = clock ? clock->get_current_palette() : nullptr;
		if (!shown) {
			shown = gwin->get_pal();
		}
		if (shown) {
			use_palette(shown->get_colours());
		}
	}
	pending = false;
	const Scene& s = scene();
	int cx = std::max(x, s.x0);
	int right = std::min(s.x1, cx + w);
	int cy = std::max(y, s.y0);
	int bottom = std::min(s.y1, cy + h);
	unsigned char* origin = nullptr;
	Image_buffer8* ib = window_buffer(gwin, origin);
	if (ib) {
		// The frame has no pixels beyond its buffer to light.
		cx = std::max(cx, -ib->get_offset_x());
		cy = std::max(cy, -ib->get_offset_y());
		right = std::min(right, ib->get_width() - ib->get_offset_x());
		bottom = std::min(bottom, ib->get_height() - ib->get_offset_y());
	}
	const int cw = right - cx;
	const int ch = bottom - cy;
	if (cw <= 0 || ch <= 0) {
		return;
	}
	// Has to come before the key is filled: s refers to the scene itself, and the roof fields,
	// planes and lamps compared below are those of this frame only after the gathering.
	gather_scene();

	if (debug_view() == 1) {
		if (origin) {
			const int pitch = ib->get_line_width();
			for (int row = cy; row < bottom; ++row) {
				for (int col = cx; col < right; ++col) {
					// The ground at height 0 gets grey 2, so it does not merge with black; height
					// 48 gives 17 * 48 / 96 + 2 = 10, and from 96 up the brightest grey, 19, is
					// used.
					const int height = s.heights[s.index(col, row)];
					origin[static_cast<ptrdiff_t>(row) * pitch + col] =
					    tables.grey[static_cast<size_t>(std::min(19, 17 * height / 96 + 2))];
				}
			}
		}
		return;
	}
	// The shade is moved on before the key takes it, so that the comparison and the light use the
	// same value.
	fade_overcast(gwin);

	const Game_clock* clock = gwin ? gwin->get_clock() : nullptr;
	Reuse_key key;
	key.x = cx;
	key.y = cy;
	key.w = cw;
	key.h = ch;
	key.area_x = s.x0;
	key.area_y = s.y0;
	key.area_w = s.width;
	key.hour = clock ? clock->get_hour() : 0;
	key.minute = clock ? clock->get_minute() : 0;
	// The shade enters the key in 64ths, so a fade step too small to matter reuses the last light:
	// 0.5 and 0.505 both round to 32, while 0.51 gives 33.
	key.overcast_step = std::lround(overcast_level() * 64);
	key.dungeon = gwin && gwin->get_dungeon_level() != 0;
	key.personal_light = gwin && (gwin->is_ambient_light() || gwin->get_special_light() != 0);
	key.under_roof = s.under_roof;
	key.roof_height = s.roof_height;
	key.settings = settings();
	key.view = debug_view();
	key.game_w = gwin ? gwin->get_game_width() : 0;
	key.game_h = gwin ? gwin->get_game_height() : 0;

	if (diagnostics && !bench_done) {
		++frames_to_bench;
		// The benchmark runs on the 60th frame that gets this far. It overwrites the light buffer
		// with other hours and clears key_valid, so it must come before the comparison below,
		// which then computes this frame's light anew.
		if (frames_to_bench > 59) {
			run_bench(gwin, cx, cy, cw, ch);
		}
	}

	const auto planes = planes_of(s);
	// The cheap comparisons come first, and the planes' bytes are looked at only when all else
	// agrees. The size check in between is also what planes_equal_copies needs to stay within its
	// copies.
	bool same = key_valid && key == last_key && lamp_copy == lamps();
	for (size_t i = 0; same && i < planes.size(); ++i) {
		same = planes[i]->size() == plane_copies[i].size();
	}
	if (same) {
		same = planes_equal_copies(planes, s.height);
	}
	if (same) {
		++reused_total;
		++log_reused;
	} else {
		// The time goes in as a fraction of hours, 17:30 as 17.5.
		compute_light(gwin, cx, cy, cw, ch, static_cast<float>(key.hour) + static_cast<float>(key.minute) / 60);
		++computed;
		last_key = key;
		copy_planes(planes, s.height);
		lamp_copy = lamps();
		key_valid = true;
	}
	// Reused light is presented too: the map has been painted again, so its pixels are unlit
	// whether or not the light changed.
	if (origin) {
		present(gwin, cx, cy, cw, ch, origin, ib->get_line_width(), settings().colour && debug_view() == 0);
	}

	if (diagnostics) {
		const double took = since_ms(start);
		log_sum += took;
		log_most = std::max(log_most, took);
		if (++log_frames >= 120) {
			std::fprintf(stderr, "Relight: %02d:%02d, 120 frames, %.1f ms average, %.1f ms most, %d reused\n",
			             key.hour, key.minute, log_sum / 120, log_most, log_reused);
			log_frames = 0;
			log_sum = 0;
			log_most = 0;
			log_reused = 0;
		}
	}
}

void run_bench(Game_window* gwin, int x, int y, int w, int h) {
	bench_done = true;
	key_valid = false;
	const unsigned cores = std::thread::hardware_concurrency();
	std::fprintf(stderr, "Relight bench: %dx%d game pixels, %u cores\n", w, h, cores);
	Row_pool& pool = row_pool();
	// The fastest of three runs is the one least disturbed by other work on the machine.
	auto fastest = [&](float hour) {
		double best = 0;
		for (int i = 0; i < 3; ++i) {
			const auto start = std::chrono::steady_clock::now();
			compute_light(gwin, x, y, w, h, hour);
			const double took = since_ms(start);
			best = i == 0 ? took : std::min(best, took);
		}
		return best;
	};
	for (const float hour : {6.5f, 7.5f, 12.0f, 17.5f, 21.0f}) {
		// The old march and the sweep are first timed with the pool held to one thread, so the two
		// figures differ by the method alone. The last run of each round leaves the sweep chosen
		// and the pool unrestricted.
		set_old_march(true);
		pool.set_single(true);
		const double march = fastest(hour);
		// A copy, because the sweep's runs below write their shadows into the same mask.
		const std::vector<uint8_t> march_mask = sun_shadow_mask();
		set_old_march(false);
		const double sweep_one = fastest(hour);
		pool.set_single(false);
		const double sweep_all = fastest(hour);
		const std::vector<uint8_t>& mask = sun_shadow_mask();
		double differs = 0;
		if (!march_mask.empty() && !mask.empty() && march_mask.size() == mask.size()) {
			size_t count = 0;
			for (size_t i = 0; i < mask.size(); ++i) {
				count += march_mask[i] != mask[i] ? 1 : 0;
			}
			differs = 100.0 * static_cast<double>(count) / static_cast<double>(mask.size());
		}
		std::fprintf(stderr,
		             "  %5.2f h: old walk, 1 core %7.1f ms | sweep, 1 core %7.1f ms | sweep, all cores %7.1f ms | "
		             "shadow differs on %.2f%% of pixels\n",
		             static_cast<double>(hour), march, sweep_one, sweep_all, differs);
	}
}
} // namespace Relight
