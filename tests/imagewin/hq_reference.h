/*
 * Works out which block of output pixels each source pixel should become, and compares that with
 * what a scaler wrote. For each of the 256 patterns of differing neighbours, a Cell_rule pairs
 * rule text with a renumbering, Rule_reader parses it into a Rule, and rules_of keeps the parsed
 * table in a static built on first use. scale fetches nine neighbours per pixel, derives the
 * pattern, evaluates one Rule per cell and stores packed colours in an Expected, which must be
 * filled before differences reads it. Neighbours are numbered 1 to 9 row by row, 5 being the pixel
 * itself.
 */
#ifndef LNTF_TESTS_IMAGEWIN_HQ_REFERENCE_H
#define LNTF_TESTS_IMAGEWIN_HQ_REFERENCE_H

// Straightforward per-pixel Hq2x, Hq3x and Hq4x for the tests: a transcription of
// the compact rule tables of their own, read as text and interpreted pixel
// by pixel with real channel sums, its own neighbourhood fetch, colour model
// and symmetry search. It shares no code with the engine's scalers, so their
// build-time expansion, dispatch, packed arithmetic and packers are checked
// against something that took none of those shortcuts.

#include "support/scaler_harness.h"

#include <SDL3/SDL_pixels.h>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Hq_reference {
// The pixels a scaler should write, -1 where it writes nothing.
struct Expected {
	int width, rows;
	// Wider than the 32-bit pixels it holds, so that -1 cannot collide with a real colour such as
	// 0xFFFFFFFF.
	std::vector<int64_t> pixels;
	// Both sizes are widened before the multiplication, so the product is not formed in int.
	Expected(int w, int h) : width(w), rows(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), -1) {}
	// Stores row by row: in a grid 6 wide, column 2 of row 1 is element 8. A write outside the
	// grid throws, because a column past the width would otherwise land unnoticed in the next row.
	// A second write to the same pixel replaces the first.
	void set(int c, int r, uint32_t v) {
		if (c < 0 || r < 0 || c >= width || r >= rows) {
			throw std::out_of_range("the reference writes outside its grid");
		}
		pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] = v;
	}
	// Unlike set, this does no bounds check, so the caller keeps c and r inside the grid.
	int64_t at(int c, int r) const {
		return pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
	}
};

// Differing pixels of a target against the expectation: none gives "".
template <typename Read, typename Initial>
std::string differences(const Expected& e, int target_width, Read read, Initial initial) {
	int wrong = 0;
	std::string first;
	for (int r = 0; r < e.rows; ++r) {
		for (int c = 0; c < target_width; ++c) {
			// Columns of the target to the right of the grid are compared as well, and count as
			// pixels that nothing may write.
			const int64_t want = c < e.width ? e.at(c, r) : -1;
			const uint32_t got = read(c, r);
			// An unwritten pixel must still hold what initial reports for it. The cast back to 32
			// bits happens only once want is known not to be -1.
			const bool bad = want < 0 ? got != initial(c, r) : got != static_cast<uint32_t>(want);
			// The counter goes up only for a bad pixel, since && stops early, and the old value 0
			// singles out the first one in row order. Only that one is described; the rest are
			// just counted.
			if (bad && wrong++ == 0) {
				first = " first at (" + std::to_string(c) + ", " + std::to_string(r) + "): " + std::to_string(got) +
				        (want < 0 ? " written where nothing should be" : " for " + std::to_string(want));
			}
		}
	}
	return wrong ? std::to_string(wrong) + " pixels wrong," + first : "";
}

// The same for a canvas, its canaries checked too.
inline std::string canvas_differences(const Expected& e, const Scaler_canvas& canvas) {
	std::string diff = differences(
	    e, canvas.row_pixels(), [&](int c, int y) { return canvas.pixel(c, y); },
	    [&](int c, int y) { return canvas.initial(c, y); });
	// Checked even when all pixels match, because a write outside the rows shows up in no pixel
	// comparison.
	if (!canvas.canaries_intact()) {
		diff += " canaries overwritten";
	}
	return diff;
}

// Three channels in the order Target::entry delivers them, so c[0] is red or blue depending on the
// format. They are plain ints, so that weighted sums and differences need no widening.
struct Channels {
	int c[3];
};
// A brightness and two colour differences. For channels of 0 to 255, y runs from 0 to 191, while u
// and v run from 64 to 191 around a neutral 128.
struct Yuv {
	int y, u, v;
};

// Rounds towards minus infinity, where the language's own division rounds towards zero: -5 over 4
// gives -(8 / 4) = -2, not -1. The divisor must be positive. Without this, small negative and
// positive colour differences would both collapse to 0.
inline int floor_div(int a, int b) {
	return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// For channels 252, 0, 0 this gives y = 63, u = 128 + 63 = 191 and v = 128 - 32 = 96, the last
// from -252 / 8 rounded down. Which channel comes first matters, since u takes the first minus the
// third.
inline Yuv yuv_of(const Channels& k) {
	const int r = k.c[0], g = k.c[1], b = k.c[2];
	return {floor_div(r + g + b, 4), 128 + floor_div(r - b, 4), 128 + floor_div(2 * g - r - b, 8)};
}

// One component over its limit is enough, and a difference equal to the limit still counts as
// alike. Grey 64 against black differs by 48 in y and is alike; grey 68 differs by 51 and is not.
// The test is symmetric but not transitive, so two neighbours can each be like the centre and
// unlike each other.
inline bool unlike(const Yuv& a, const Yuv& b) {
	return std::abs(a.y - b.y) > 48 || std::abs(a.u - b.u) > 7 || std::abs(a.v - b.v) > 6;
}

// How the palette reaches a target: the 5-6-5 and 5-5-5 layouts keep in
// their highest field what comes first, so a blue-high one reads blue first.
struct Target {
	SDL_PixelFormat format;
	bool blue_first;
	explicit Target(SDL_PixelFormat f) : format(f), blue_first(false) {
		const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(f);
		const bool bits16 = d->bits_per_pixel == 15 || d->bits_per_pixel == 16;
		const bool is565 = d->Gmask == 0x07E0 &&
		                   ((d->Rmask == 0xF800 && d->Bmask == 0x1F) || (d->Rmask == 0x1F && d->Bmask == 0xF800));
		const bool is555 = d->Gmask == 0x03E0 &&
		                   ((d->Rmask == 0x7C00 && d->Bmask == 0x1F) || (d->Rmask == 0x1F && d->Bmask == 0x7C00));
		// Only a 15 or 16 bit format with exactly one of the layouts above and red in its lowest
		// field swaps the order. Other formats, including wider ones with blue on top, read red
		// first.
		blue_first = bits16 && (is565 || is555) && d->Rmask == 0x1F;
	}
	// Palette entries are four bytes apart and the fourth byte is not read. With blue first, an
	// entry 10, 20, 30 becomes channels 30, 20, 10, which changes both the brightness and colour
	// model's input and which channels scale rounds down.
	Channels entry(const Scaler_palette_bytes& p, int i) const {
		const int r = p[static_cast<size_t>(4 * i)], g = p[static_cast<size_t>(4 * i + 1)],
		          b = p[static_cast<size_t>(4 * i + 2)];
		return blue_first ? Channels{{b, g, r}} : Channels{{r, g, b}};
	}
	// Undoes the order chosen in entry, so reference_pack receives red, green and blue whichever
	// way the channels are held. The two methods have to change together.
	uint32_t pack(const Channels& k) const {
		return blue_first ? reference_pack(format, k.c[2], k.c[1], k.c[0])
		                  : reference_pack(format, k.c[0], k.c[1], k.c[2]);
	}
};

// The eight symmetries of the square: where neighbours 1 to 9 go.
inline const int symmetry[8][10] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 3, 6, 9, 2, 5, 8, 1, 4, 7},
                                    {0, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {0, 7, 4, 1, 8, 5, 2, 9, 6, 3},
                                    {0, 3, 2, 1, 6, 5, 4, 9, 8, 7}, {0, 7, 8, 9, 4, 5, 6, 1, 2, 3},
                                    {0, 1, 4, 7, 2, 5, 8, 3, 6, 9}, {0, 9, 6, 3, 8, 5, 2, 7, 4, 1}};

// Neighbours 1 to 4 take bits 0 to 3 and 6 to 9 take bits 4 to 7. The centre has no bit, as it is
// not compared with itself. Slot 0 is only padding, so that a neighbour's number can index the
// table.
inline int bit_of(int n) {
	static const int bits[10] = {0, 1, 2, 4, 8, 0, 16, 32, 64, 128};
	return bits[n];
}

// Carries the bit of each neighbour n to the place s[n]. Under the quarter turn symmetry[1],
// pattern 2, which is neighbour 2 alone, becomes 16, which is neighbour 6 alone. Going the other
// way takes the inverse symmetry, which is the same table only for the mirrors and the half turn.
inline int moved_pattern(int p, const int* s) {
	int q = 0;
	for (int n = 1; n <= 9; ++n) {
		if (n != 5 && (p & bit_of(n))) {
			q |= bit_of(s[n]);
		}
	}
	return q;
}

// A rule of the notation, read once into neighbours of the picture (neighbour
// n of the text is neighbour map[n] of the picture): a weighted mean of
// neighbours, or, after a test whether two neighbours differ, one of two.
struct Rule {
	struct Mixture {
		std::vector<std::pair<int, int>> terms; // weight, neighbour
		// Stays 1 for a bare neighbour such as w5, which is then returned unchanged.
		int divisor = 1;
	};
	bool tested = false;
	// The two neighbours to compare, already in the picture's numbering; they mean nothing unless
	// tested is set.
	int j = 0;
	int k = 0;
	Mixture when_different; // the only one when not tested
	Mixture otherwise;
};

// Sums each channel at full precision and divides once at the end, dropping the fraction:
// (1*w1+3*w5)/4 with 100 and 41 gives 223 / 4 = 55. Dividing term by term would lose more. In the
// tables below the weights add up to the divisor, so a result stays within the range of its
// inputs.
inline Channels mixed(const Rule::Mixture& m, const Channels* w) {
	int sum[3] = {0, 0, 0};
	for (const auto& [weight, n] : m.terms) {
		for (int ch = 0; ch < 3; ++ch) {
			sum[ch] += weight * w[n].c[ch];
		}
	}
	return {{sum[0] / m.divisor, sum[1] / m.divisor, sum[2] / m.divisor}};
}

// The rule's colour for a pixel whose neighbours have these colours.
inline Channels value(const Rule& rule, const Channels* w, const Yuv* yuv) {
	// The test uses the colours of the two named neighbours, not the pattern, which only records
	// how each one compares with the centre. For D(2,4)?w5:(1*w2+1*w4+2*w5)/4, an upper and a left
	// neighbour that are alike round off the corner, and unlike ones leave it as the centre.
	if (rule.tested && !unlike(yuv[rule.j], yuv[rule.k])) {
		return mixed(rule.otherwise, w);
	}
	return mixed(rule.when_different, w);
}

// Reads the text in place; a malformed rule throws invalid_argument.
class Rule_reader {
public:
	// Keeps a view and a pointer, not copies, so the text and the ten-entry map must outlive the
	// reader. One reader serves one call of rule, since the position is not reset.
	Rule_reader(std::string_view text, const int* map) : s(text), map(map) {}
	Rule rule() {
		Rule out;
		if (s.compare(i, 2, "D(") == 0) {
			i += 2;
			out.tested = true;
			// The numbers in the test go through the map just like those in the mixtures. A rule
			// turned to another corner therefore compares the turned pair.
			out.j = neighbour();
			expect(',');
			out.k = neighbour();
			expect(')');
			expect('?');
			out.when_different = mixture();
			expect(':');
			out.otherwise = mixture();
		} else {
			out.when_different = mixture();
		}
		// Catches text that begins as a valid rule and carries on, which would otherwise be cut
		// short silently.
		if (i != s.size()) {
			throw std::invalid_argument("trailing text in rule " + std::string(s));
		}
		return out;
	}

private:
	// Consumes one required character. The end of the text is tested first, so a truncated rule
	// throws instead of reading past the view.
	void expect(char c) {
		if (i >= s.size() || s[i] != c) {
			throw std::invalid_argument("malformed rule " + std::string(s));
		}
		++i;
	}
	int number() {
		int v = 0;
		// from_chars takes no leading blanks and reports a number too large for int as an error,
		// so both end in the exception below.
		const auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), v);
		if (error != std::errc()) {
			throw std::invalid_argument("malformed rule " + std::string(s));
		}
		i = static_cast<size_t>(end - s.data());
		return v;
	}
	// Translates from the text's numbering to the picture's while reading, so nothing after the
	// parser needs the map. The number has to lie within the map's ten entries.
	int neighbour() { return map[number()]; }
	// Accepts two forms, a bare w5 or a bracketed sum with a divisor such as (1*w2+3*w5)/4. Every
	// term in brackets needs its weight, even a weight of 1.
	Rule::Mixture mixture() {
		Rule::Mixture m;
		if (i < s.size() && s[i] == 'w') {
			++i;
			m.terms.emplace_back(1, neighbour());
			return m;
		}
		expect('(');
		for (;;) {
			const int weight = number();
			expect('*');
			expect('w');
			m.terms.emplace_back(weight, neighbour());
			// Whatever is not a plus ends the list, and the closing bracket demanded after the
			// loop rejects it if it is anything else.
			if (i >= s.size() || s[i] != '+') {
				break;
			}
			++i;
		}
		expect(')');
		expect('/');
		m.divisor = number();
		return m;
	}

	// Declared in the order the constructor initialises them; i is the next unread character of s.
	std::string_view s;
	size_t i = 0;
	const int* map;
};

// Hq2x's top-left rule by the pattern's bits, through the two tables and
// the legend.
inline std::string hq2x_top_left(int p) {
	static const char* legend[14] = {"(1*w2+1*w4+2*w5)/4",
	                                 "(1*w1+1*w2+2*w5)/4",
	                                 "(1*w1+1*w4+2*w5)/4",
	                                 "(1*w2+3*w5)/4",
	                                 "(1*w4+3*w5)/4",
	                                 "(1*w1+3*w5)/4",
	                                 "D(4,8)?(1*w2+3*w5)/4:(1*w2+2*w4+5*w5)/8",
	                                 "D(2,6)?(1*w4+3*w5)/4:(2*w2+1*w4+5*w5)/8",
	                                 "D(2,4)?(1*w1+3*w5)/4:(1*w2+1*w4+2*w5)/4",
	                                 "D(2,4)?(1*w1+3*w5)/4:(3*w2+3*w4+2*w5)/8",
	                                 "D(2,4)?(1*w1+3*w5)/4:(1*w2+1*w4+6*w5)/8",
	                                 "D(2,4)?w5:(1*w2+1*w4+2*w5)/4",
	                                 "D(2,4)?w5:(3*w2+3*w4+2*w5)/8",
	                                 "D(2,4)?w5:(1*w2+1*w4+14*w5)/16"};
	struct Row {
		const char* bits; // of neighbours 2, 4, 1, 3, 7
		// Eight letters, indexed by neighbour 6 as 4, neighbour 8 as 2 and neighbour 9 as 1.
		const char* by_6_8_9;
	};
	static const Row second[16] = {
	    {"01100", "ddgddddd"}, {"01101", "ddgddddd"}, {"01110", "ddgddddd"}, {"01111", "ddgdddgd"},
	    {"10100", "eeeeheee"}, {"10101", "eeeeheee"}, {"10110", "eeeeheee"}, {"10111", "eeeehehe"},
	    {"11000", "iilklkkk"}, {"11001", "jjfkkkkf"}, {"11010", "jjkkfkkf"}, {"11011", "kkffffff"},
	    {"11100", "llllllll"}, {"11101", "mmlllmll"}, {"11110", "mmlmllll"}, {"11111", "nnnnnnnn"}};
	auto on = [&](int n) { return (p & bit_of(n)) != 0; };
	const bool b2 = on(2), b4 = on(4), b1 = on(1);
	char letter = 0;
	if (!b2 && !b4) {
		letter = 'a';
	} else if (!b2 && b4 && !b1) {
		letter = 'b';
	} else if (b2 && !b4 && !b1) {
		letter = 'c';
	} else {
		// What gets here has both 2 and 4 set, or one of them together with 1. That makes sixteen
		// keys, exactly those listed in second, so a letter is found in each case and the legend
		// index is valid.
		std::string key;
		// The order of this list must match the digits in Row::bits, which is not the neighbours'
		// numerical order.
		for (int n : {2, 4, 1, 3, 7}) {
			key += on(n) ? '1' : '0';
		}
		for (const Row& row : second) {
			if (key == row.bits) {
				letter = row.by_6_8_9[4 * on(6) + 2 * on(8) + on(9)];
			}
		}
	}
	return legend[letter - 'a'];
}

// The nine rules for one pattern, which also serve the patterns reached from it by turning or
// mirroring. Cells are laid out like the neighbours, so cell[i] lies where neighbour i + 1 does;
// hq3x_rows relies on this.
struct Class_row {
	int pattern;
	const char* cell[9]; // row by row
};

inline const std::vector<Class_row>& hq3x_classes() {
	static const std::vector<Class_row> rows = {
	    {0,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4",
	      "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {1,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4",
	      "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {2,
	     {"(1*w1+3*w5)/4", "w5", "(1*w3+3*w5)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {3,
	     {"(1*w4+3*w5)/4", "w5", "(1*w3+3*w5)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {5,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4",
	      "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {7,
	     {"(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {10,
	     {"D(2,4)?(1*w1+3*w5)/4:(7*w2+7*w4+2*w5)/16", "D(2,4)?w5:(1*w2+7*w5)/8", "(1*w3+3*w5)/4",
	      "D(2,4)?w5:(1*w4+7*w5)/8", "w5", "(3*w5+1*w6)/4", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {11,
	     {"D(2,4)?w5:(7*w2+7*w4+2*w5)/16", "D(2,4)?w5:(1*w2+7*w5)/8", "(1*w3+3*w5)/4", "D(2,4)?w5:(1*w4+7*w5)/8", "w5",
	      "(3*w5+1*w6)/4", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {12,
	     {"(1*w1+3*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "w5", "w5", "(3*w5+1*w6)/4", "(3*w5+1*w7)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {13,
	     {"(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "w5", "w5", "(3*w5+1*w6)/4", "(3*w5+1*w7)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {14,
	     {"D(2,4)?(1*w1+3*w5)/4:(1*w2+1*w4)/2", "D(2,4)?w5:(3*w2+1*w5)/4", "D(2,4)?(3*w5+1*w6)/4:(1*w2+2*w5+1*w6)/4",
	      "D(2,4)?w5:(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {15,
	     {"D(2,4)?w5:(1*w2+1*w4)/2", "D(2,4)?w5:(3*w2+1*w5)/4", "D(2,4)?(3*w5+1*w6)/4:(1*w2+2*w5+1*w6)/4",
	      "D(2,4)?w5:(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {24,
	     {"(1*w1+3*w5)/4", "(1*w2+3*w5)/4", "(1*w3+3*w5)/4", "w5", "w5", "w5", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w9)/4"}},
	    {25,
	     {"(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w3+3*w5)/4", "w5", "w5", "w5", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w9)/4"}},
	    {26,
	     {"D(2,4)?w5:(7*w2+7*w4+2*w5)/16", "w5", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16", "D(2,4)?w5:(1*w4+7*w5)/8", "w5",
	      "D(2,6)?w5:(7*w5+1*w6)/8", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {27,
	     {"D(2,4)?w5:(7*w2+7*w4+2*w5)/16", "D(2,4)?w5:(1*w2+7*w5)/8", "(1*w3+3*w5)/4", "D(2,4)?w5:(1*w4+7*w5)/8", "w5",
	      "w5", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {29,
	     {"(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "w5", "w5", "w5", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w9)/4"}},
	    {31,
	     {"D(2,4)?w5:(7*w2+7*w4+2*w5)/16", "w5", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16", "D(2,4)?w5:(1*w4+7*w5)/8", "w5",
	      "D(2,6)?w5:(7*w5+1*w6)/8", "(3*w5+1*w7)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {36,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4",
	      "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {37,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4",
	      "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {38,
	     {"(1*w1+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {39,
	     {"(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {46,
	     {"D(2,4)?(1*w1+3*w5)/4:(1*w2+1*w4+2*w5)/4", "w5", "(3*w5+1*w6)/4", "w5", "w5", "(3*w5+1*w6)/4",
	      "(3*w5+1*w8)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {47,
	     {"D(2,4)?w5:(1*w2+1*w4+2*w5)/4", "w5", "(3*w5+1*w6)/4", "w5", "w5", "(3*w5+1*w6)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {49,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w3+3*w5)/4", "(1*w4+3*w5)/4", "w5", "w5", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {50,
	     {"(1*w1+3*w5)/4", "D(2,6)?w5:(1*w2+7*w5)/8", "D(2,6)?(1*w3+3*w5)/4:(7*w2+2*w5+7*w6)/16", "(1*w4+3*w5)/4", "w5",
	      "D(2,6)?w5:(7*w5+1*w6)/8", "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {51,
	     {"D(2,6)?(1*w4+3*w5)/4:(1*w2+1*w4+2*w5)/4", "D(2,6)?w5:(3*w2+1*w5)/4", "D(2,6)?(1*w3+3*w5)/4:(1*w2+1*w6)/2",
	      "(1*w4+3*w5)/4", "w5", "D(2,6)?w5:(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {53,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w4+3*w5)/4", "w5", "w5", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {54,
	     {"(1*w1+3*w5)/4", "D(2,6)?w5:(1*w2+7*w5)/8", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16", "(1*w4+3*w5)/4", "w5",
	      "D(2,6)?w5:(7*w5+1*w6)/8", "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {55,
	     {"D(2,6)?(1*w4+3*w5)/4:(1*w2+1*w4+2*w5)/4", "D(2,6)?w5:(3*w2+1*w5)/4", "D(2,6)?w5:(1*w2+1*w6)/2",
	      "(1*w4+3*w5)/4", "w5", "D(2,6)?w5:(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {57,
	     {"(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w3+3*w5)/4", "w5", "w5", "w5", "(3*w5+1*w8)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w9)/4"}},
	    {58,
	     {"D(2,4)?(1*w1+3*w5)/4:(1*w2+1*w4+2*w5)/4", "w5", "D(2,6)?(1*w3+3*w5)/4:(1*w2+2*w5+1*w6)/4", "w5", "w5", "w5",
	      "(3*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {59,
	     {"D(2,4)?w5:(7*w2+7*w4+2*w5)/16", "D(2,4)?w5:(1*w2+7*w5)/8", "D(2,6)?(1*w3+3*w5)/4:(1*w2+2*w5+1*w6)/4",
	      "D(2,4)?w5:(1*w4+7*w5)/8", "w5", "w5", "(3*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {60,
	     {"(1*w1+3*w5)/4", "(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "w5", "w5", "w5", "(3*w5+1*w8)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w9)/4"}},
	    {61,
	     {"(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "w5", "w5", "w5", "(3*w5+1*w8)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w9)/4"}},
	    {62,
	     {"(1*w1+3*w5)/4", "D(2,6)?w5:(1*w2+7*w5)/8", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16", "w5", "w5",
	      "D(2,6)?w5:(7*w5+1*w6)/8", "(3*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {63,
	     {"D(2,4)?w5:(1*w2+1*w4+2*w5)/4", "w5", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16", "w5", "w5", "D(2,6)?w5:(7*w5+1*w6)/8",
	      "(3*w5+1*w8)/4", "(3*w5+1*w8)/4", "(3*w5+1*w9)/4"}},
	    {90,
	     {"D(2,4)?(1*w1+3*w5)/4:(1*w2+1*w4+2*w5)/4", "w5", "D(2,6)?(1*w3+3*w5)/4:(1*w2+2*w5+1*w6)/4", "w5", "w5", "w5",
	      "D(4,8)?(3*w5+1*w7)/4:(1*w4+2*w5+1*w8)/4", "w5", "D(6,8)?(3*w5+1*w9)/4:(2*w5+1*w6+1*w8)/4"}},
	    {91,
	     {"D(2,4)?w5:(7*w2+7*w4+2*w5)/16", "D(2,4)?w5:(1*w2+7*w5)/8", "D(2,6)?(1*w3+3*w5)/4:(1*w2+2*w5+1*w6)/4",
	      "D(2,4)?w5:(1*w4+7*w5)/8", "w5", "w5", "D(4,8)?(3*w5+1*w7)/4:(1*w4+2*w5+1*w8)/4", "w5",
	      "D(6,8)?(3*w5+1*w9)/4:(2*w5+1*w6+1*w8)/4"}},
	    {93,
	     {"(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "w5", "w5", "w5",
	      "D(4,8)?(3*w5+1*w7)/4:(1*w4+2*w5+1*w8)/4", "w5", "D(6,8)?(3*w5+1*w9)/4:(2*w5+1*w6+1*w8)/4"}},
	    {95,
	     {"D(2,4)?w5:(7*w2+7*w4+2*w5)/16", "w5", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16", "D(2,4)?w5:(1*w4+7*w5)/8", "w5",
	      "D(2,6)?w5:(7*w5+1*w6)/8", "(3*w5+1*w7)/4", "w5", "(3*w5+1*w9)/4"}},
	    {117,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w4+3*w5)/4", "w5", "w5", "(1*w4+3*w5)/4", "w5",
	      "D(6,8)?(3*w5+1*w9)/4:(2*w5+1*w6+1*w8)/4"}},
	    {119,
	     {"D(2,6)?(1*w4+3*w5)/4:(1*w2+1*w4+2*w5)/4", "D(2,6)?w5:(3*w2+1*w5)/4", "D(2,6)?w5:(1*w2+1*w6)/2",
	      "(1*w4+3*w5)/4", "w5", "D(2,6)?w5:(3*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w9)/4"}},
	    {126,
	     {"(1*w1+3*w5)/4", "D(2,6)?w5:(1*w2+7*w5)/8", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16", "D(4,8)?w5:(1*w4+7*w5)/8", "w5",
	      "D(2,6)?w5:(7*w5+1*w6)/8", "D(4,8)?w5:(7*w4+2*w5+7*w8)/16", "D(4,8)?w5:(7*w5+1*w8)/8", "(3*w5+1*w9)/4"}},
	    {127,
	     {"D(2,4)?w5:(1*w2+1*w4+2*w5)/4", "D(2,4)?w5:(1*w2+7*w5)/8", "D(2,6)?w5:(7*w2+2*w5+7*w6)/16",
	      "D(2,4)?w5:(1*w4+7*w5)/8", "w5", "D(2,6)?w5:(7*w5+1*w6)/8", "D(4,8)?w5:(7*w4+2*w5+7*w8)/16",
	      "D(4,8)?w5:(7*w5+1*w8)/8", "(3*w5+1*w9)/4"}},
	    {165,
	     {"(1*w2+1*w4+2*w5)/4", "(1*w2+3*w5)/4", "(1*w2+2*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4",
	      "(1*w4+2*w5+1*w8)/4", "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {167,
	     {"(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+3*w5)/4", "w5", "(3*w5+1*w6)/4", "(1*w4+2*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {175,
	     {"D(2,4)?w5:(1*w2+1*w4+2*w5)/4", "w5", "(3*w5+1*w6)/4", "w5", "w5", "(3*w5+1*w6)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(2*w5+1*w6+1*w8)/4"}},
	    {189,
	     {"(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "(1*w2+3*w5)/4", "w5", "w5", "w5", "(3*w5+1*w8)/4", "(3*w5+1*w8)/4",
	      "(3*w5+1*w8)/4"}},
	    {191,
	     {"D(2,4)?w5:(1*w2+1*w4+2*w5)/4", "w5", "D(2,6)?w5:(1*w2+2*w5+1*w6)/4", "w5", "w5", "w5", "(3*w5+1*w8)/4",
	      "(3*w5+1*w8)/4", "(3*w5+1*w8)/4"}},
	    {255,
	     {"D(2,4)?w5:(1*w2+1*w4+2*w5)/4", "w5", "D(2,6)?w5:(1*w2+2*w5+1*w6)/4", "w5", "w5", "w5",
	      "D(4,8)?w5:(1*w4+2*w5+1*w8)/4", "w5", "D(6,8)?w5:(2*w5+1*w6+1*w8)/4"}},

	};
	return rows;
}

// The rule text of every cell of every pattern, and how its neighbour
// numbers map onto the picture's.
struct Cell_rule {
	std::string text;
	int map[10];
};

inline const std::vector<std::vector<Cell_rule>>& hq2x_rows() {
	static const std::vector<std::vector<Cell_rule>> rows = [] {
		// Top-left as it is; the others through their mirror.
		const int mirror_of_cell[4] = {0, 4, 5, 2};
		std::vector<std::vector<Cell_rule>> all(256);
		for (int p = 0; p < 256; ++p) {
			for (int cell = 0; cell < 4; ++cell) {
				const int* m = symmetry[mirror_of_cell[cell]];
				// For the top-right cell and pattern 4, neighbour 3 moves to 1 and the lookup sees
				// pattern 1. Its rule (1*w2+1*w4+2*w5)/4 then reads neighbour 6 of the picture for
				// w4, because m[4] is 6.
				Cell_rule r{hq2x_top_left(moved_pattern(p, m)), {}};
				for (int n = 0; n < 10; ++n) {
					r.map[n] = m[n];
				}
				all[static_cast<size_t>(p)].push_back(r);
			}
		}
		return all;
	}();
	return rows;
}

// Searches for a class and a symmetry that carry the class's pattern onto p, then turns the nine
// rules the same way. The direction is from class to picture, so the symmetry itself serves as the
// map and no inverse is needed.
inline const std::vector<std::vector<Cell_rule>>& hq3x_rows() {
	static const std::vector<std::vector<Cell_rule>> rows = [] {
		std::vector<std::vector<Cell_rule>> all(256);
		for (int p = 0; p < 256; ++p) {
			bool found = false;
			for (const Class_row& c : hq3x_classes()) {
				for (const auto& s : symmetry) {
					// The first match wins. A pattern with symmetries of its own can be reached in
					// several ways, and later ones must not overwrite the cells already filled.
					if (found || moved_pattern(c.pattern, s) != p) {
						continue;
					}
					found = true;
					all[static_cast<size_t>(p)].resize(9);
					for (int from = 0; from < 9; ++from) {
						// The cell moves as its neighbour position does. Pattern 8 comes from
						// class 2 by symmetry[3]: the rule (1*w1+3*w5)/4 of cell 0 goes to cell 6,
						// bottom left, and its w1 reads neighbour 7.
						Cell_rule& r = all[static_cast<size_t>(p)][static_cast<size_t>(s[from + 1] - 1)];
						r.text = c.cell[from];
						for (int n = 0; n < 10; ++n) {
							r.map[n] = s[n];
						}
					}
				}
			}
			// Makes a gap in the class list fail at once, before an empty row could be indexed by
			// scale.
			if (!found) {
				throw std::logic_error("no class reaches pattern " + std::to_string(p));
			}
		}
		return all;
	}();
	return rows;
}

// Hq4x in the form its tables are published in: for three pixels of the
// top-left quadrant a list of coded rules and a grid of codes (rows by the
// pattern's high four bits, columns by its low four), and for each of the 16
// pixels its canonical pixel and the neighbours that stand for 1 to 9.
struct Hq4x_canonical {
	// Looked up by letter, a being the first entry.
	std::vector<std::string> codes;
	std::vector<std::string> grid; // 16 rows of 16 codes with spaces between
};

inline const std::vector<Hq4x_canonical>& hq4x_canonical() {
	static const std::vector<Hq4x_canonical> c = {
	    {{"(5*w5+3*w1)/8", "(2*w5+1*w2+1*w4)/4", "(5*w5+3*w4)/8", "(5*w5+3*w2)/8", "D(4,2)?w5:(1*w2+1*w4)/2",
	      "D(4,2)?(5*w5+3*w1)/8:(2*w5+1*w2+1*w4)/4", "D(4,2)?w5:(2*w5+1*w2+1*w4)/4",
	      "D(4,2)?(5*w5+3*w1)/8:(1*w2+1*w4)/2", "D(2,6)?(5*w5+3*w4)/8:(3*w5+1*w2)/4",
	      "D(8,4)?(5*w5+3*w2)/8:(3*w5+1*w4)/4"},
	     {"b b a c b b a c a d h e a d h e", "b b a i b b a i a d e e a d a e", "b b a c b b a c a d h e a d f g",
	      "b b a i b b a i a d f e a d a g", "b b a c b b a c a j e e a j f e", "b b a c b b a c a d f e a d f e",
	      "b b a c b b a c a j a e a j a g", "b b a c b b a i a d f e a j a g", "b b a c b b a c a d h e a d h e",
	      "b b a c b b a c a d f e a d f e", "b b a c b b a c a d h e a d f g", "b b a c b b a c a d f e a d a g",
	      "b b a c b b a c a d f e a d f e", "b b a c b b a c a d f e a d a e", "b b a c b b a c a d f e a d a g",
	      "b b a c b b a c a d a e a d a g"}},
	    {{"(5*w5+2*w2+1*w4)/8", "(3*w5+1*w1)/4", "(5*w5+2*w2+1*w1)/8", "(5*w5+3*w2)/8", "(7*w5+1*w4)/8", "w5",
	      "D(4,2)?w5:(1*w2+1*w5)/2", "D(4,2)?(3*w5+1*w1)/4:(3*w5+1*w2)/4", "D(2,6)?(7*w5+1*w4)/8:(3*w2+1*w5)/4",
	      "D(4,2)?w5:(5*w2+3*w4)/8", "D(4,2)?w5:(2*w2+1*w4+1*w5)/4", "D(4,2)?(3*w5+1*w1)/4:(1*w2+1*w5)/2",
	      "D(4,2)?(3*w5+1*w1)/4:(5*w2+3*w4)/8", "D(4,2)?(3*w5+1*w1)/4:(2*w2+1*w4+1*w5)/4"},
	     {"a a b e a a b e c d l g c d m j", "a a b i a a b i c d g g c d b g", "a a b e a a b e c d n k c d h f",
	      "a a b i a a b i c d h g c d b f", "a a b e a a b e c d g g c d h g", "a a b e a a b e c d h g c d h g",
	      "a a b e a a b e c d b g c d b f", "a a b e a a b i c d h g c d b f", "a a b e a a b e c d l g c d m j",
	      "a a b e a a b e c d h g c d h g", "a a b e a a b e c d n k c d h f", "a a b e a a b e c d h k c d b f",
	      "a a b e a a b e c d h g c d h j", "a a b e a a b e c d h g c d b g", "a a b e a a b e c d h g c d b f",
	      "a a b e a a b e c d b g c d b f"}},
	    {{"(7*w5+1*w1)/8", "(6*w5+1*w2+1*w4)/8", "(7*w5+1*w4)/8", "(7*w5+1*w2)/8", "w5", "D(4,2)?(7*w5+1*w1)/8:w5",
	      "D(4,2)?w5:(6*w5+1*w2+1*w4)/8", "D(4,2)?(7*w5+1*w1)/8:(6*w5+1*w2+1*w4)/8"},
	     {"b b a c b b a c a d f e a d h g", "b b a c b b a c a d e e a d a e", "b b a c b b a c a d h g a d f e",
	      "b b a c b b a c a d f e a d a e", "b b a c b b a c a d e e a d f e", "b b a c b b a c a d f e a d f e",
	      "b b a c b b a c a d a e a d a e", "b b a c b b a c a d f e a d a e", "b b a c b b a c a d f e a d h g",
	      "b b a c b b a c a d f e a d f e", "b b a c b b a c a d h g a d f e", "b b a c b b a c a d f g a d a e",
	      "b b a c b b a c a d f e a d f g", "b b a c b b a c a d f e a d a e", "b b a c b b a c a d f e a d a e",
	      "b b a c b b a c a d a e a d a e"}},
	};
	return c;
}

inline const std::vector<std::vector<Cell_rule>>& hq4x_rows() {
	static const std::vector<std::vector<Cell_rule>> rows = [] {
		// Corners use table 0, the other border pixels table 1 and the four inner pixels table 2.
		// The tables themselves are written for pixels 0, 1 and 5, counted row by row.
		const int canonical_of[16] = {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0};
		// Digit k of a string is the picture's neighbour that the table calls k. Table 1 describes
		// a pixel on the top edge, so the left and right edges need strings that swap rows with
		// columns, as 147258369 does for pixel 4.
		const char* sigma[16] = {"123456789", "123456789", "321654987", "321654987", "147258369", "123456789",
		                         "321654987", "369258147", "741852963", "789456123", "987654321", "963852741",
		                         "789456123", "789456123", "987654321", "987654321"};
		std::vector<std::vector<Cell_rule>> all(256);
		for (int p = 0; p < 256; ++p) {
			for (int cell = 0; cell < 16; ++cell) {
				Cell_rule r{};
				r.map[0] = 0;
				for (int k = 1; k <= 9; ++k) {
					r.map[k] = sigma[cell][k - 1] - '0';
				}
				// Gathers the pattern as the table sees it by asking, for each k, about the
				// picture's neighbour map[k]. moved_pattern with the same map would go the wrong
				// way for quarter turns. For pixel 7 and pattern 16, map[2] is 6, so q becomes 2.
				int q = 0;
				for (int k = 1; k <= 9; ++k) {
					if (k != 5 && (p & bit_of(r.map[k]))) {
						q |= bit_of(k);
					}
				}
				const Hq4x_canonical& c = hq4x_canonical()[static_cast<size_t>(canonical_of[cell])];
				// Codes sit at even positions because of the spaces between them. With q = 2 in
				// table 1, row 0 position 4 holds b, which is (3*w5+1*w1)/4, and for pixel 7 its
				// w1 is neighbour 3.
				const char code = c.grid[static_cast<size_t>(q / 16)][static_cast<size_t>(2 * (q % 16))];
				// The checked access turns a letter beyond the list into an exception.
				r.text = c.codes.at(static_cast<size_t>(code - 'a'));
				all[static_cast<size_t>(p)].push_back(r);
			}
		}
		return all;
	}();
	return rows;
}

// The rules of every cell of every pattern, read once: a scale reads one
// for every cell of every pixel.
inline std::vector<std::vector<Rule>> read_rules(const std::vector<std::vector<Cell_rule>>& rows) {
	std::vector<std::vector<Rule>> all;
	for (const auto& row : rows) {
		auto& out = all.emplace_back();
		for (const Cell_rule& cell : row) {
			out.push_back(Rule_reader(cell.text, cell.map).rule());
		}
	}
	return all;
}

// Each side has its own static, so a table is built and parsed only when that side is first asked
// for, and a malformed rule throws at that moment. Any side other than 2 or 3 gets the Hq4x table.
inline const std::vector<std::vector<Rule>>& rules_of(int side) {
	if (side == 2) {
		static const std::vector<std::vector<Rule>> two = read_rules(hq2x_rows());
		return two;
	}
	if (side == 3) {
		static const std::vector<std::vector<Rule>> three = read_rules(hq3x_rows());
		return three;
	}
	static const std::vector<std::vector<Rule>> four = read_rules(hq4x_rows());
	return four;
}

// Holds references, so the image and the palette must outlive it.
struct Setting {
	const Scaler_image& image;
	const Scaler_palette_bytes& palette;
	SDL_PixelFormat format;
};

// The scaler of block side 2, 3 or 4 over the rectangle (x, y, w, h) of the
// surface, in surface coordinates, with the instances' edge rules: row 0 and
// the height bound, column 0 and the line width; Hq2x stops at the line's end.
inline void scale(int side, const Setting& s, int x, int y, int w, int h, int height_bound, Expected& out) {
	const Scaler_image& im = s.image;
	const Target target(s.format);
	const int L = im.line_width();
	const auto& rows = rules_of(side);
	const int end = side == 2 ? std::min(x + w, L) : x + w;
	for (int r = y; r < y + h; ++r) {
		// At an edge the pixel's own row or column stands in for the missing neighbour. These
		// bounds belong to the surface, so a rectangle inside it still looks at pixels just
		// outside the rectangle.
		const int up = r <= 0 ? r : r - 1;
		const int down = r < height_bound - 1 ? r + 1 : r;
		for (int c = x; c < end; ++c) {
			const int left = c <= 0 ? c : c - 1;
			const int right = c >= L - 1 ? c : c + 1;
			const int cols[3] = {left, c, right}, lines[3] = {up, r, down};
			// Slot 0 of the three arrays is left unset, so no rule may name neighbour 0.
			int index[10];
			Channels colour[10];
			Yuv yuv[10];
			for (int n = 1; n <= 9; ++n) {
				index[n] = im.at(cols[(n - 1) % 3], lines[(n - 1) / 3]);
				Channels k = target.entry(s.palette, index[n]);
				// Rounds the first two channels down to multiples of 4, so 255 becomes 252, and
				// leaves the third whole. This comes before yuv_of and before mixing, so it
				// affects both the comparisons and the written colours, even where a rule is just
				// w5.
				k.c[0] -= k.c[0] % 4;
				k.c[1] -= k.c[1] % 4;
				colour[n] = k;
				yuv[n] = yuv_of(k);
			}
			int pattern = 0;
			for (int n = 1; n <= 9; ++n) {
				// Equal indices have equal colours and could not be unlike, so the index test only
				// saves work. Different indices with close colours leave the bit clear.
				if (n != 5 && index[n] != index[5] && unlike(yuv[5], yuv[n])) {
					pattern += bit_of(n);
				}
			}
			const auto& row = rows[static_cast<size_t>(pattern)];
			for (int cell = 0; cell < side * side; ++cell) {
				const Channels v = value(row[static_cast<size_t>(cell)], colour, yuv);
				// Cells run row by row within the block: with side 3, cell 5 of source pixel (2,
				// 1) lands at column 6 + 2 = 8, row 3 + 1 = 4.
				out.set(side * c + cell % side, side * r + cell / side, target.pack(v));
			}
		}
	}
}
} // namespace Hq_reference

#endif
