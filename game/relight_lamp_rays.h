#ifndef LNTF_GAME_RELIGHT_LAMP_RAYS_H
#define LNTF_GAME_RELIGHT_LAMP_RAYS_H

// The lamps' shadow test: whether something taller than the ray stands
// between a pixel and a lamp, one ray at a time or a lane of a register each.
#include "game/relight.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Relight {
// Whether something taller stands between the pixel (at height K, its
// ground point (fx + K, fy + K)) and the lamp: samples along the ray from
// 4 pixels out, in steps of at least 3.
bool ray_blocked(const Scene& sc, float fx, float fy, float height, float dx, float dy, float dz, float len);

#if defined(__SSE2__)
// ray_blocked for up to four pixels at once, one ray to a lane (the lanes
// set in lanes): returns the blocked lanes.
int rays_blocked(const Scene& sc, __m128 fx, __m128 fy, __m128 height, __m128 dx, __m128 dy, __m128 dz,
                 __m128 len, int lanes);

// A group of four pixels of a lamp's row whose light is worked out and
// shaded: the lanes lit, those above the lamp, the rays for the march and
// the light each lit lane takes (or loses, if its ray is blocked).
struct Held_group {
	int px;
	int lit;
	int above;
	__m128 fx, height, dx, dy, dz, len, light;
};

#if defined(__x86_64__) || defined(__i386__)
#define LNTF_RELIGHT_LAMPS_WIDE 1
// rays_blocked for the rays of two groups, eight lanes at once on a
// processor with AVX2: the lanes of lanes, a's in the low four bits and b's
// in the high four (the lanes the march needs are those lit and not above
// the lamp); the answer's bits are the lanes'. The area has at least four
// pixels, counted in an int.
__attribute__((target("avx2"))) int rays_blocked_wide(const Scene& sc, const Held_group& a, const Held_group& b,
                                                      float row, int lanes);

// Eight pixels of a lamp's row side by side (px to px + 7), kept as the
// eight-lane registers the group loop works them out in: the lanes lit and
// those above the lamp (lane i bit i), the rays and the light, as two
// Held_groups would hold them.
struct Held_pair {
	int px;
	int lit;
	int above;
	__m256 fx, height, dx, dy, dz, len, light;
};

// rays_blocked_wide for the rays of the lanes of lanes of a Held_pair; lane
// i is bit i.
__attribute__((target("avx2"))) int rays_blocked_wide(const Scene& sc, const Held_pair& p, float row, int lanes);
#endif
#endif
} // namespace Relight

#endif
