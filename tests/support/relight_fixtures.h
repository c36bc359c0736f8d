#ifndef LNTF_TESTS_SUPPORT_RELIGHT_FIXTURES_H
#define LNTF_TESTS_SUPPORT_RELIGHT_FIXTURES_H

#include <cstdint>

namespace test_support {
// Makes the lighting engine's planes over (x0, y0, w, h) anew, all clear.
void clear_lighting_area(int x0, int y0, int w, int h);

// A block of casting height (the same in the height plane) over
// [x, x + w) x [y, y + h) of the lighting area, an actor's or not.
void plane_block(int x, int y, int w, int h, int height, bool actor = false);

// A town of boxes, towers and people of heights 0 .. 119 over the whole
// lighting area, the same for the same seed.
void plane_town(uint32_t seed = 12345);
} // namespace test_support

#endif
