#ifndef LNTF_TESTS_SUPPORT_RELIGHT_FIXTURES_H
#define LNTF_TESTS_SUPPORT_RELIGHT_FIXTURES_H

#include "game/relight.h"
#include "support/world_shapes.h"

#include <cstdint>
#include <vector>

namespace test_support {
// Makes the lighting engine's planes over (x0, y0, w, h) anew, all clear.
void clear_lighting_area(int x0, int y0, int w, int h);

// A block of casting height (the same in the height plane) over
// [x, x + w) x [y, y + h) of the lighting area, an actor's or not.
void plane_block(int x, int y, int w, int h, int height, bool actor = false);

// A town of boxes, towers and people of heights 0 .. 119 over the whole
// lighting area, the same for the same seed.
void plane_town(uint32_t seed = 12345);

// Marks [x, x + w) x [y, y + h) of the lighting area as under a roof.
void plane_roof(int x, int y, int w, int h);

// A lamp at (x, y, z) of that reach and strength, of no particular kind.
Relight::Lamp lamp_at(float x, float y, float z, float radius, float intensity);
// Appends n lamps of every kind spread over [0, w) x [0, h), the same for
// the same seed.
void scatter_lamps(int n, int w, int h, uint32_t seed);

// A box shape of xt x yt x zt tiles; a light source when light is above 0.
World_shape lighting_shape(int number, int xt, int yt, int zt, int light = 0);
// The standard world shapes and a few whose numbers the lighting engine
// knows in Black Gate: terrain 163 (4 x 4 x 5), the moongate 157 (glows),
// glowing items 383 and 417 (height 0), 296 (glows, a light source of 3),
// windows 322 (1 x 3 x 3, thin along x) and 438 (3 x 1 x 3).
std::vector<World_shape> lighting_world_shapes();
} // namespace test_support

#endif
