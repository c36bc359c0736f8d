#ifndef LNTF_IMAGEWIN_HQ2X_RULES_H
#define LNTF_IMAGEWIN_HQ2X_RULES_H

// The hq2x rule table in its compact form: the top-left pixel's rule by the
// pattern's bits, through two small tables and a legend of fourteen rules;
// the other three pixels are mirror images of it.

#include "imagewin/hq_rules.h"

namespace Hq2x_rules {
// Rules a-n of the top-left pixel.
inline constexpr std::array<const char*, 14> legend{
    "(1·w2+1·w4+2·w5)/4",                      // a
    "(1·w1+1·w2+2·w5)/4",                      // b
    "(1·w1+1·w4+2·w5)/4",                      // c
    "(1·w2+3·w5)/4",                           // d
    "(1·w4+3·w5)/4",                           // e
    "(1·w1+3·w5)/4",                           // f
    "D(4,8)?(1·w2+3·w5)/4:(1·w2+2·w4+5·w5)/8", // g
    "D(2,6)?(1·w4+3·w5)/4:(2·w2+1·w4+5·w5)/8", // h
    "D(2,4)?(1·w1+3·w5)/4:(1·w2+1·w4+2·w5)/4", // i
    "D(2,4)?(1·w1+3·w5)/4:(3·w2+3·w4+2·w5)/8", // j
    "D(2,4)?(1·w1+3·w5)/4:(1·w2+1·w4+6·w5)/8", // k
    "D(2,4)?w5:(1·w2+1·w4+2·w5)/4",            // l
    "D(2,4)?w5:(3·w2+3·w4+2·w5)/8",            // m
    "D(2,4)?w5:(1·w2+1·w4+14·w5)/16",          // n
};

// Where bits 2, 4 and 1 (of neighbours 2, 4, 1) leave the rule open: rows by
// bits 2, 4, 1, 3, 7 (groups 011, 101, 110, 111, then 3 and 7 counting up),
// columns by bits 6, 8, 9 counting up.
inline constexpr std::array<const char*, 16> second_table{
    "ddgddddd", "ddgddddd", "ddgddddd", "ddgdddgd", // 0 1 1 . .
    "eeeeheee", "eeeeheee", "eeeeheee", "eeeehehe", // 1 0 1 . .
    "iilklkkk", "jjfkkkkf", "jjkkfkkf", "kkffffff", // 1 1 0 . .
    "llllllll", "mmlllmll", "mmlmllll", "nnnnnnnn", // 1 1 1 . .
};

constexpr bool has(int pattern, int n) {
	return (pattern & Hq_rules::bit(n)) != 0;
}

constexpr Hq_rule top_left(int pattern) {
	const bool b2 = has(pattern, 2), b4 = has(pattern, 4), b1 = has(pattern, 1);
	char letter;
	if (!b2 && !b4) {
		letter = 'a';
	} else if (!b2 && !b1) {
		letter = 'b';
	} else if (!b4 && !b1) {
		letter = 'c';
	} else {
		const int group = !b2 ? 0 : !b4 ? 1 : !b1 ? 2 : 3;
		const int row = 4 * group + 2 * has(pattern, 3) + has(pattern, 7);
		const int column = 4 * has(pattern, 6) + 2 * has(pattern, 8) + has(pattern, 9);
		letter = second_table[static_cast<size_t>(row)][column];
	}
	return Hq_rules::parse(legend[static_cast<size_t>(letter - 'a')]);
}

// Each of the other pixels is the top-left rule of the mirrored pattern,
// mirrored back.
constexpr Hq_table<2> expand() {
	using namespace Hq_rules;
	constexpr Symmetry mirrors[4] = {identity, left_right, top_bottom, half_turn};
	Hq_table<2> rows{};
	for (int p = 0; p < 256; ++p) {
		for (int cell = 0; cell < 4; ++cell) {
			const Symmetry& m = mirrors[cell];
			rows[static_cast<size_t>(p)].cell[cell] = map_rule(top_left(map_pattern(p, m)), m);
		}
	}
	return rows;
}
} // namespace Hq2x_rules

#endif
