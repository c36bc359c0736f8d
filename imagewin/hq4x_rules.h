#ifndef LNTF_IMAGEWIN_HQ4X_RULES_H
#define LNTF_IMAGEWIN_HQ4X_RULES_H

// The hq4x rule table in its compact form: three canonical pixels of the
// top-left quadrant (a corner, an edge and an inner one), each with its list
// of coded rules and a 16 x 16 grid of codes by pattern, and for every pixel
// of the block the permutation of the neighbours that carries its canonical
// pixel onto it. The 256 rows are expanded from these when the engine is
// built.

#include "imagewin/hq_rules.h"

namespace Hq4x_rules {
struct Canonical {
	// Rules of codes 'a', 'b', ... in the notation of the hq tables.
	std::array<const char*, 14> codes;
	int code_count;
	// Row k holds the codes of patterns 16 k to 16 k + 15.
	std::array<const char*, 16> grid;
};

inline constexpr std::array<Canonical, 3> canonical{{
    // Corner pixel 00.
    {{"(5·w5+3·w1)/8", "(2·w5+1·w2+1·w4)/4", "(5·w5+3·w4)/8", "(5·w5+3·w2)/8", "D(4,2)?w5:(1·w2+1·w4)/2",
      "D(4,2)?(5·w5+3·w1)/8:(2·w5+1·w2+1·w4)/4", "D(4,2)?w5:(2·w5+1·w2+1·w4)/4", "D(4,2)?(5·w5+3·w1)/8:(1·w2+1·w4)/2",
      "D(2,6)?(5·w5+3·w4)/8:(3·w5+1·w2)/4", "D(8,4)?(5·w5+3·w2)/8:(3·w5+1·w4)/4", "", "", "", ""},
     10,
     {"bbacbbacadheadhe", "bbaibbaiadeeadae", "bbacbbacadheadfg", "bbaibbaiadfeadag", "bbacbbacajeeajfe",
      "bbacbbacadfeadfe", "bbacbbacajaeajag", "bbacbbaiadfeajag", "bbacbbacadheadhe", "bbacbbacadfeadfe",
      "bbacbbacadheadfg", "bbacbbacadfeadag", "bbacbbacadfeadfe", "bbacbbacadfeadae", "bbacbbacadfeadag",
      "bbacbbacadaeadag"}},
    // Edge pixel 01.
    {{"(5·w5+2·w2+1·w4)/8", "(3·w5+1·w1)/4", "(5·w5+2·w2+1·w1)/8", "(5·w5+3·w2)/8", "(7·w5+1·w4)/8", "w5",
      "D(4,2)?w5:(1·w2+1·w5)/2", "D(4,2)?(3·w5+1·w1)/4:(3·w5+1·w2)/4", "D(2,6)?(7·w5+1·w4)/8:(3·w2+1·w5)/4",
      "D(4,2)?w5:(5·w2+3·w4)/8", "D(4,2)?w5:(2·w2+1·w4+1·w5)/4", "D(4,2)?(3·w5+1·w1)/4:(1·w2+1·w5)/2",
      "D(4,2)?(3·w5+1·w1)/4:(5·w2+3·w4)/8", "D(4,2)?(3·w5+1·w1)/4:(2·w2+1·w4+1·w5)/4"},
     14,
     {"aabeaabecdlgcdmj", "aabiaabicdggcdbg", "aabeaabecdnkcdhf", "aabiaabicdhgcdbf", "aabeaabecdggcdhg",
      "aabeaabecdhgcdhg", "aabeaabecdbgcdbf", "aabeaabicdhgcdbf", "aabeaabecdlgcdmj", "aabeaabecdhgcdhg",
      "aabeaabecdnkcdhf", "aabeaabecdhkcdbf", "aabeaabecdhgcdhj", "aabeaabecdhgcdbg", "aabeaabecdhgcdbf",
      "aabeaabecdbgcdbf"}},
    // Inner pixel 11.
    {{"(7·w5+1·w1)/8", "(6·w5+1·w2+1·w4)/8", "(7·w5+1·w4)/8", "(7·w5+1·w2)/8", "w5", "D(4,2)?(7·w5+1·w1)/8:w5",
      "D(4,2)?w5:(6·w5+1·w2+1·w4)/8", "D(4,2)?(7·w5+1·w1)/8:(6·w5+1·w2+1·w4)/8", "", "", "", "", "", ""},
     8,
     {"bbacbbacadfeadhg", "bbacbbacadeeadae", "bbacbbacadhgadfe", "bbacbbacadfeadae", "bbacbbacadeeadfe",
      "bbacbbacadfeadfe", "bbacbbacadaeadae", "bbacbbacadfeadae", "bbacbbacadfeadhg", "bbacbbacadfeadfe",
      "bbacbbacadhgadfe", "bbacbbacadfgadae", "bbacbbacadfeadfg", "bbacbbacadfeadae", "bbacbbacadfeadae",
      "bbacbbacadaeadae"}},
}};

// For pixel rc of the block (row by row): its canonical pixel (0 corner,
// 1 edge, 2 inner) and σ(1) .. σ(9), the neighbour that plays for it the
// part neighbour k plays for the canonical pixel.
struct Pixel_map {
	int canonical;
	const char* sigma;
};

inline constexpr std::array<Pixel_map, 16> pixel_maps{{
    {0, "123456789"},
    {1, "123456789"},
    {1, "321654987"},
    {0, "321654987"},
    {1, "147258369"},
    {2, "123456789"},
    {2, "321654987"},
    {1, "369258147"},
    {1, "741852963"},
    {2, "789456123"},
    {2, "987654321"},
    {1, "963852741"},
    {0, "789456123"},
    {1, "789456123"},
    {1, "987654321"},
    {0, "987654321"},
}};

// A permutation of the neighbours read from its nine digits; anything else
// stops the build.
struct Permutation {
	int to[10]{};
	constexpr explicit Permutation(const char* digits) {
		bool seen[10]{};
		for (int k = 1; k <= 9; ++k) {
			const int n = digits[k - 1] - '0';
			if (n < 1 || n > 9 || seen[n]) {
				throw Hq_rules::Bad_rule{};
			}
			seen[n] = true;
			to[k] = n;
		}
		if (digits[9] != '\0' || to[5] != 5) {
			throw Hq_rules::Bad_rule{};
		}
	}
	constexpr int neighbour(int k) const { return to[k]; }
};

// The canonical pattern of a pixel: bit k set where bit σ(k) of the pattern is.
constexpr int canonical_pattern(int pattern, const Permutation& sigma) {
	int out = 0;
	for (int k = 1; k <= 9; ++k) {
		if (k != 5 && (pattern & Hq_rules::bit(sigma.neighbour(k))) != 0) {
			out |= Hq_rules::bit(k);
		}
	}
	return out;
}

// The canonical pixel's rule for a pattern of its own, from its grid.
constexpr Hq_rule code_rule(const Canonical& c, int pattern) {
	const int code = c.grid[static_cast<size_t>(pattern >> 4)][pattern & 15] - 'a';
	if (code < 0 || code >= c.code_count) {
		throw Hq_rules::Bad_rule{};
	}
	return Hq_rules::parse(c.codes[static_cast<size_t>(code)]);
}

constexpr Hq_table<4> expand() {
	Hq_table<4> rows{};
	for (int p = 0; p < 256; ++p) {
		for (int cell = 0; cell < 16; ++cell) {
			const Pixel_map& m = pixel_maps[static_cast<size_t>(cell)];
			const Permutation sigma(m.sigma);
			const Canonical& c = canonical[static_cast<size_t>(m.canonical)];
			rows[static_cast<size_t>(p)].cell[cell] =
			    Hq_rules::map_rule(code_rule(c, canonical_pattern(p, sigma)), sigma);
		}
	}
	return rows;
}
} // namespace Hq4x_rules

#endif
