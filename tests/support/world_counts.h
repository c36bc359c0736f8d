#ifndef LNTF_TESTS_SUPPORT_WORLD_COUNTS_H
#define LNTF_TESTS_SUPPORT_WORLD_COUNTS_H

#include <map>

class Game_object;

namespace test_support {
// How many of each shape lie within `radius` tiles of `centre`, counting
// quantities and what containers (not actors) hold: what a move may shift
// about but must never make or lose.
std::map<int, int> shape_totals_around(Game_object* centre, int radius = 30);
} // namespace test_support

#endif
