// The hq rule tables as the build expands them: the notation read and
// written back, the symmetries, the properties every row must have, and rows
// of the published tables checked one by one.
#include "imagewin/hq2x_rules.h"
#include "imagewin/hq3x_rules.h"
#include "imagewin/hq4x_rules.h"
#include "imagewin/hq2x_table.h"
#include "imagewin/hq3x_table.h"
#include "imagewin/hq4x_table.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
using Hq_rules::parse;
using Hq_rules::text;

// The separator goes before each cell but the first, so the result can be compared whole with a
// row written in the notation. With n = 0 it is empty.
std::string row_text(const Hq_rule* cells, int n) {
	std::string s;
	for (int i = 0; i < n; ++i) {
		s += (i ? " | " : "") + text(cells[i]);
	}
	return s;
}

// A digest of every byte of a table and its distinct rows.
template <int Side> uint64_t digest(const Hq_table<Side>& rows, const Hq_rules::Distinct& d) {
	// Each byte is xored in and the value then multiplied, with unsigned wraparound, so the result
	// depends on the order of the bytes as well as their values. A new starting value, multiplier
	// or field order would make all three known digests below fail although the tables had not
	// changed.
	uint64_t h = 1469598103934665603ull;
	// The cast keeps just the low eight bits, so the int8_t fields, the indexes and the count all
	// go in as one byte each.
	auto add = [&h](int v) { h = (h ^ static_cast<uint8_t>(v)) * 1099511628211ull; };
	auto add_mix = [&add](const Hq_mix& m) {
		// This walks all the term slots, not only the first m.terms of them, so unused slots must
		// hold the same values whichever way a table was made.
		for (const Hq_term& t : m.term) {
			add(t.n);
			add(t.w);
		}
		add(m.terms);
		add(m.d);
	};
	for (const Hq_row<Side>& row : rows) {
		for (const Hq_rule& r : row.cell) {
			add(r.j);
			add(r.k);
			add_mix(r.x);
			add_mix(r.y);
		}
	}
	add(d.count);
	for (const uint8_t v : d.index) {
		add(v);
	}
	for (const uint8_t v : d.first) {
		add(v);
	}
	return h;
}

// Compares in three steps: the rows one by one, so that a failure names its pattern; then the
// grouping into distinct rows; and last the digest. The first two only show that the written and
// expanded tables agree. The digest also catches a change that alters both in the same way.
template <int Side>
void expect_written_as_expanded(const Hq_table<Side>& written, const Hq_rules::Distinct& written_distinct,
                                const Hq_table<Side>& expanded, uint64_t known_digest, const char* what) {
	for (size_t p = 0; p < 256; ++p) {
		EXPECT_EQ(written[p], expanded[p]) << what << " pattern " << p;
	}
	// The grouping is worked out again from the expanded rows rather than from the written ones,
	// so the written count, index and first patterns are held against an independent result.
	const Hq_rules::Distinct d = Hq_rules::distinct(expanded);
	EXPECT_EQ(written_distinct.count, d.count) << what;
	EXPECT_EQ(written_distinct.index, d.index) << what;
	EXPECT_EQ(written_distinct.first, d.first) << what;
	// The digest of the tables as the compiler once expanded them itself.
	EXPECT_EQ(digest(written, written_distinct), known_digest) << what;
}

// The tables the build writes out are the compact tables expanded, byte for
// byte, and the same bytes as ever.
TEST(HqRules, TheWrittenTablesAreTheCompactOnesExpanded) {
	expect_written_as_expanded(hq2x_rules, hq2x_distinct, Hq2x_rules::expand(), 0x7d5862cca16e1a2eull, "Hq2x");
	expect_written_as_expanded(hq3x_rules, hq3x_distinct, Hq3x_rules::expand(), 0xe68252f9be7e35f2ull, "Hq3x");
	expect_written_as_expanded(hq4x_rules, hq4x_distinct, Hq4x_rules::expand(), 0xc5e880bdecab8276ull, "Hq4x");
}

TEST(HqRules, NotationReadsAndWritesBack) {
	// These are already in the form text() writes: terms by rising neighbour number, the pair with
	// the smaller neighbour first, and weights that add up to the divisor, as in 7 + 7 + 2 = 16.
	// That is why the string must come back unchanged.
	for (const char* rule : {"w5", "(1·w2+3·w5)/4", "(1·w2+1·w4)/2", "(2·w5+7·w6+7·w8)/16",
	                         "D(2,4)?(1·w1+3·w5)/4:(7·w2+7·w4+2·w5)/16", "D(6,8)?w5:(14·w5+1·w6+1·w8)/16"}) {
		EXPECT_EQ(text(parse(rule)), rule);
	}
	// Terms in any order and the asterisk read alike; the pair is kept j < k.
	EXPECT_EQ(parse("(3*w5+1*w2)/4"), parse("(1·w2+3·w5)/4"));
	EXPECT_EQ(text(parse("D(4,2)?w5:(1·w4+1·w2+2·w5)/4")), "D(2,4)?w5:(1·w2+1·w4+2·w5)/4");
	// In order: nothing at all, neighbours outside 1 to 9, weights adding to 3 over a divisor of
	// 4, a single term written as a fraction, a neighbour named twice, a pair of one neighbour
	// with itself, a condition without its second mixture, trailing text, a missing multiplication
	// sign, and four terms.
	for (const char* bad : {"", "w0", "w10", "(1·w2+2·w5)/4", "(4·w5)/4", "(1·w2+1·w2+2·w5)/4", "D(2,2)?w5:w5",
	                        "D(2,4)?w5", "(1·w2+3·w5)/4x", "(1w2+3·w5)/4", "(1·w1+1·w2+1·w3+1·w5)/4"}) {
		EXPECT_THROW(parse(bad), Hq_rules::Bad_rule) << bad;
	}
}

TEST(HqRules, SymmetriesMoveNeighboursAsTheirGridPositions) {
	// Neighbours are numbered 1 to 9 in reading order with the centre at 5, and to[n - 1] is where
	// neighbour n lands. In the clockwise quarter turn the top row 1, 2, 3 becomes the right
	// column 3, 6, 9. The centre stays at 5 in all eight.
	const struct {
		const Hq_rules::Symmetry& s;
		int to[9];
	} cases[] = {
	    {Hq_rules::identity, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
	    {Hq_rules::quarter_turn_clockwise, {3, 6, 9, 2, 5, 8, 1, 4, 7}},
	    {Hq_rules::half_turn, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
	    {Hq_rules::quarter_turn_anticlockwise, {7, 4, 1, 8, 5, 2, 9, 6, 3}},
	    {Hq_rules::left_right, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
	    {Hq_rules::top_bottom, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
	    {Hq_rules::main_diagonal, {1, 4, 7, 2, 5, 8, 3, 6, 9}},
	    {Hq_rules::other_diagonal, {9, 6, 3, 8, 5, 2, 7, 4, 1}},
	};
	for (size_t i = 0; i < std::size(cases); ++i) {
		for (int n = 1; n <= 9; ++n) {
			EXPECT_EQ(cases[i].s.neighbour(n), cases[i].to[n - 1]) << "symmetry " << i << ", neighbour " << n;
		}
	}
	// Pattern 14 (neighbours 2, 3, 4) under the left-right mirror is 19 (2, 1, 6).
	EXPECT_EQ(Hq_rules::map_pattern(14, Hq_rules::left_right), 19);
}

// An unconditional rule passes at once. For the others, pair_index gives a negative number unless
// the pair is one of 2-4, 2-6, 4-8 and 6-8, the two edge neighbours that meet at a corner.
bool only_corner_pairs(const Hq_rule& r) {
	return !r.conditional() || Hq_rules::pair_index(r.j, r.k) >= 0;
}

// Wraps the mixture as an unconditional rule, with pair 0, 0 and an empty second mixture, so that
// it can be compared with a parsed one. Since parsing sorts the terms, their order in the string
// does not matter.
bool is(const Hq_mix& m, const char* rule) {
	return Hq_rule{0, 0, m, {}} == parse(rule);
}

// w5, or three parts w5 and one of another neighbour.
bool copy_or_three_to_one(const Hq_mix& m) {
	// Terms are kept by neighbour number, so the centre may be in either slot: second in
	// (1·w1+3·w5)/4 but first in (3·w5+1·w6)/4. With a divisor of 4 and a weight of 3 on the
	// centre, the other neighbour is left with 1.
	return (m.terms == 1 && m.term[0].n == 5) ||
	       (m.terms == 2 && m.d == 4 &&
	        ((m.term[0].n == 5 && m.term[0].w == 3) || (m.term[1].n == 5 && m.term[1].w == 3)));
}

// Turning or mirroring the input must turn or mirror the output. So for each pattern and symmetry,
// the row stored at the moved pattern must equal the original row with its cells, pairs and
// neighbours moved alike. A hand edit to one row breaks this unless its images are edited too.
template <int Side> void expect_invariant(const Hq_table<Side>& rows, const char* name) {
	int broken = 0;
	for (int p = 0; p < 256; ++p) {
		for (const auto& s : Hq_rules::symmetries) {
			const auto& image = rows[static_cast<size_t>(Hq_rules::map_pattern(p, s))];
			// The counter is raised only on a mismatch, because && stops at a match. The first
			// mismatch is reported with its two patterns and later ones are only counted, which
			// keeps one bad row from flooding the output.
			if (!(image == Hq_rules::map_row(rows[static_cast<size_t>(p)], s)) && broken++ == 0) {
				ADD_FAILURE() << name << ": pattern " << p << " is not carried onto its image "
				              << Hq_rules::map_pattern(p, s);
			}
		}
	}
	EXPECT_EQ(broken, 0) << name;
}

TEST(HqRules, Hq2xTableHasTheShapeOfThePublishedOne) {
	int with_condition = 0;
	for (int p = 0; p < 256; ++p) {
		bool any = false;
		for (const Hq_rule& r : hq2x_rules[static_cast<size_t>(p)].cell) {
			any |= r.conditional();
			EXPECT_TRUE(only_corner_pairs(r)) << p << ": " << text(r);
			if (r.conditional()) {
				// When the pair differs there is an edge in the picture, and the pixel may then
				// only copy the centre or lean on it by three parts to one.
				EXPECT_TRUE(copy_or_three_to_one(r.x)) << p << ": " << text(r);
			}
			for (const Hq_mix* m : {&r.x, &r.y}) {
				bool centre = false;
				for (int t = 0; t < m->terms; ++t) {
					centre |= m->term[t].n == 5;
				}
				// The second mixture of an unconditional rule has no terms and is let through. A
				// mixture that has terms must include the centre. This holds for the 2 x 2 table
				// only: the 3 x 3 one has (1·w2+1·w4)/2.
				EXPECT_TRUE(m->terms == 0 || centre) << p << ": " << text(r);
			}
		}
		with_condition += any;
	}
	// Counts patterns, not cells: a pattern with four conditional cells adds one. The other 112
	// patterns have no condition.
	EXPECT_EQ(with_condition, 144);
	expect_invariant(hq2x_rules, "Hq2x");
}

// A row of the table in the code form: each code names a copy or a mixture
// of the centre with the output pixel's corner and its first and second
// edge neighbours.
std::string code_rule(int code, int cell) {
	// Cells run top left, top right, bottom left, bottom right. The first and second edge
	// neighbours follow a clockwise turn: 4, 2 at the top left become 2, 6 at the top right, then
	// 6, 8 and 8, 4. Swapping them in one column would spoil the codes that treat the two
	// differently, such as 11 and 12 or 60 and 61.
	const int corner[4] = {1, 3, 7, 9}, first[4] = {4, 2, 8, 6}, second[4] = {2, 6, 4, 8};
	const std::string c = "w" + std::to_string(corner[cell]), f = "w" + std::to_string(first[cell]),
	                  s = "w" + std::to_string(second[cell]);
	switch (code) {
	case 0:
		return "w5";
	case 10:
		return "(3·w5+1·" + c + ")/4";
	case 11:
		return "(3·w5+1·" + f + ")/4";
	case 12:
		return "(3·w5+1·" + s + ")/4";
	case 20:
		return "(2·w5+1·" + f + "+1·" + s + ")/4";
	case 21:
		return "(2·w5+1·" + c + "+1·" + s + ")/4";
	case 22:
		return "(2·w5+1·" + c + "+1·" + f + ")/4";
	case 60:
		return "(5·w5+2·" + s + "+1·" + f + ")/8";
	// At cell 1 the first neighbour is 2 and the second is 6, so this gives (5·w5+2·w2+1·w6)/8.
	// Parsing later sorts it to (2·w2+5·w5+1·w6)/8, the form in which pattern 14 holds it.
	case 61:
		return "(5·w5+2·" + f + "+1·" + s + ")/8";
	case 70:
		return "(6·w5+1·" + f + "+1·" + s + ")/8";
	case 90:
		return "(2·w5+3·" + f + "+3·" + s + ")/8";
	case 100:
		return "(14·w5+1·" + f + "+1·" + s + ")/16";
	}
	// A mistyped code in a test row ends the test here instead of being compared as some other
	// mixture.
	throw std::invalid_argument("no such code");
}

// A cell in the code form: a code, or a pair with the codes when it differs and when not.
struct Code {
	// With j at 0 the cell has no condition and x is its only code. Otherwise x applies when
	// neighbours j and k differ and y when they do not.
	int j = 0, k = 0, x = 0, y = 0;
	// Left implicit so that the rows below can write a bare 20 next to a braced pair with its two
	// codes.
	Code(int plain) : x(plain) {}
	Code(int j, int k, int x, int y) : j(j), k(k), x(x), y(y) {}
	// Builds the rule as text and parses it, so the result has its terms sorted like those of the
	// table. For {2, 4, 10, 20} at cell 0 it gives D(2,4)?(1·w1+3·w5)/4:(1·w2+1·w4+2·w5)/4.
	Hq_rule rule(int cell) const {
		if (j == 0) {
			return parse(code_rule(x, cell));
		}
		return parse("D(" + std::to_string(j) + "," + std::to_string(k) + ")?" + code_rule(x, cell) + ":" +
		             code_rule(y, cell));
	}
};

TEST(HqRules, Hq2xRowsOfTheCodeForm) {
	// Patterns listed together share one row. The sixteen in the first entry are all the
	// combinations of the corner bits 1, 4, 32 and 128, with no edge neighbour marked. Patterns 10
	// and 138 differ only in neighbour 9, which changes nothing there.
	const struct {
		std::vector<int> patterns;
		Code cell[4];
	} rows[] = {
	    {{0, 1, 4, 5, 32, 33, 36, 37, 128, 129, 132, 133, 160, 161, 164, 165}, {20, 20, 20, 20}},
	    {{2, 34, 130, 162}, {22, 21, 20, 20}},
	    {{3, 35, 131, 163}, {11, 21, 20, 20}},
	    {{10, 138}, {{2, 4, 10, 20}, 21, 22, 20}},
	    {{14, 142}, {{2, 4, 10, 90}, {2, 4, 12, 61}, 22, 20}},
	    {{26, 31}, {{2, 4, 0, 20}, {2, 6, 0, 20}, 22, 21}},
	    {{74, 107}, {{2, 4, 0, 20}, 21, {4, 8, 0, 20}, 22}},
	    {{90}, {{2, 4, 10, 70}, {2, 6, 10, 70}, {4, 8, 10, 70}, {6, 8, 10, 70}}},
	    {{255}, {{2, 4, 0, 100}, {2, 6, 0, 100}, {4, 8, 0, 100}, {6, 8, 0, 100}}},
	};
	for (const auto& row : rows) {
		for (int p : row.patterns) {
			for (int cell = 0; cell < 4; ++cell) {
				// Both sides are turned into text first, so a failure shows two readable rules.
				EXPECT_EQ(text(hq2x_rules[static_cast<size_t>(p)].cell[cell]), text(row.cell[cell].rule(cell)))
				    << "pattern " << p << ", cell " << cell;
			}
		}
	}
}

TEST(HqRules, Hq2xRowsOfTheNotation) {
	// The strings must match text() to the letter, including the order of terms. Patterns 191 and
	// 255 differ only in neighbour 8: without its bit, both lower cells lose their condition and
	// become (3·w5+1·w8)/4.
	const struct {
		int pattern;
		const char* row;
	} rows[] = {
	    {0, "(1·w2+1·w4+2·w5)/4 | (1·w2+2·w5+1·w6)/4 | (1·w4+2·w5+1·w8)/4 | (2·w5+1·w6+1·w8)/4"},
	    {10, "D(2,4)?(1·w1+3·w5)/4:(1·w2+1·w4+2·w5)/4 | (1·w3+2·w5+1·w6)/4 | (2·w5+1·w7+1·w8)/4 | "
	         "(2·w5+1·w6+1·w8)/4"},
	    {14, "D(2,4)?(1·w1+3·w5)/4:(3·w2+3·w4+2·w5)/8 | D(2,4)?(3·w5+1·w6)/4:(2·w2+5·w5+1·w6)/8 | "
	         "(2·w5+1·w7+1·w8)/4 | (2·w5+1·w6+1·w8)/4"},
	    {90, "D(2,4)?(1·w1+3·w5)/4:(1·w2+1·w4+6·w5)/8 | D(2,6)?(1·w3+3·w5)/4:(1·w2+6·w5+1·w6)/8 | "
	         "D(4,8)?(3·w5+1·w7)/4:(1·w4+6·w5+1·w8)/8 | D(6,8)?(3·w5+1·w9)/4:(6·w5+1·w6+1·w8)/8"},
	    {191, "D(2,4)?w5:(1·w2+1·w4+14·w5)/16 | D(2,6)?w5:(1·w2+14·w5+1·w6)/16 | (3·w5+1·w8)/4 | (3·w5+1·w8)/4"},
	    {255, "D(2,4)?w5:(1·w2+1·w4+14·w5)/16 | D(2,6)?w5:(1·w2+14·w5+1·w6)/16 | "
	          "D(4,8)?w5:(1·w4+14·w5+1·w8)/16 | D(6,8)?w5:(14·w5+1·w6+1·w8)/16"},
	};
	for (const auto& r : rows) {
		EXPECT_EQ(row_text(hq2x_rules[static_cast<size_t>(r.pattern)].cell, 4), r.row) << "pattern " << r.pattern;
	}
}

// Cells of the 3 x 3 block by position: corners, edges and the centre.
constexpr int corner_cells[4] = {0, 2, 6, 8};
constexpr int edge_cells[4] = {1, 3, 5, 7};
int own(int cell) { // the neighbour in the cell's place
	return cell + 1;
}
// A corner cell's two edge neighbours.
std::pair<int, int> edges_of(int corner) {
	// The smaller neighbour comes first, as in a rule's pair. Any cell other than 0, 2 and 6 falls
	// to the default, so callers must make sure the cell is a corner before they use the answer.
	switch (corner) {
	case 0:
		return {2, 4};
	case 2:
		return {2, 6};
	case 6:
		return {4, 8};
	default:
		return {6, 8};
	}
}

// Where each blend shape of the table may stand.
bool shape_in_place(const Hq_mix& m, int cell) {
	// In the 3 x 3 block the even cells are the corners and the middle, so 4 has to be ruled out.
	const bool corner = cell % 2 == 0 && cell != 4;
	// A plain copy may stand in any cell, but only of the centre. It is also the only shape the
	// middle cell can take, since the others need a second neighbour there.
	if (m.terms == 1) {
		return m.term[0].n == 5;
	}
	auto has = [&](int n, int w) {
		for (int t = 0; t < m.terms; ++t) {
			if (m.term[t].n == n && m.term[t].w == w) {
				return true;
			}
		}
		return false;
	};
	// An edge cell has just one neighbour of its own, so both names stand for it. That lets the
	// checks below share the names.
	const auto [j, k] = corner ? edges_of(cell) : std::pair<int, int>{own(cell), own(cell)};
	// Three parts centre to one of another. A corner cell may take its own corner or either of its
	// edge neighbours, while an edge cell may take only the neighbour in its place.
	if (m.d == 4 && m.terms == 2 && has(5, 3)) {
		const int other = m.term[0].n == 5 ? m.term[1].n : m.term[0].n;
		return corner ? (other == own(cell) || other == j || other == k) : other == own(cell);
	}
	// The reverse, one part centre to three of the neighbour, is for edge cells only, as in
	// (3·w2+1·w5)/4 at cell 1 of pattern 14.
	if (m.d == 4 && m.terms == 2 && has(5, 1)) {
		return !corner && has(own(cell), 3);
	}
	if (m.d == 4 && m.terms == 3) {
		return corner && has(5, 2) && has(j, 1) && has(k, 1);
	}
	// The one shape without the centre: an even mix of a corner cell's two edge neighbours, as at
	// cell 0 of pattern 14.
	if (m.d == 2) {
		return corner && has(j, 1) && has(k, 1);
	}
	if (m.d == 8) {
		return !corner && has(5, 7) && has(own(cell), 1);
	}
	// The strongest corner blend that still holds some centre, seven parts of each edge neighbour
	// to two, as at cell 0 of pattern 10.
	if (m.d == 16) {
		return corner && has(5, 2) && has(j, 7) && has(k, 7);
	}
	return false;
}

TEST(HqRules, Hq3xExpandsFromItsClassesWithTheListedProperties) {
	// Every pattern is reached, and the classes hold the patterns listed with them.
	const struct {
		int pattern;
		std::vector<int> others;
	} listed[] = {
	    {0, {}},
	    {1, {4, 32, 128}},
	    {2, {8, 16, 64}},
	    {3, {6, 9, 20, 40, 96, 144, 192}},
	    {5, {33, 132, 160}},
	    {7, {41, 148, 224}},
	    {10, {18, 72, 80}},
	    {11, {22, 104, 208}},
	    {12, {17, 34, 48, 65, 68, 130, 136}},
	    {13, {21, 35, 97, 134, 168, 176, 196}},
	    {14, {19, 42, 73, 84, 112, 146, 200}},
	    {15, {23, 43, 105, 150, 212, 232, 240}},
	    {24, {66}},
	    {25, {28, 56, 67, 70, 98, 152, 194}},
	    {26, {74, 82, 88}},
	    {27, {30, 75, 86, 106, 120, 210, 216}},
	    {29, {99, 184, 198}},
	    {31, {107, 214, 248}},
	    {36, {129}},
	    {37, {133, 161, 164}},
	    {38, {44, 52, 100, 131, 137, 145, 193}},
	    {39, {45, 135, 149, 169, 180, 225, 228}},
	    {46, {116, 147, 201}},
	    {47, {151, 233, 244}},
	    {49, {69, 140, 162}},
	    {50, {76, 81, 138}},
	    {51, {77, 85, 113, 142, 170, 178, 204}},
	    {53, {101, 141, 163, 166, 172, 177, 197}},
	    {54, {108, 139, 209}},
	    {55, {109, 143, 171, 182, 213, 236, 241}},
	    {57, {71, 156, 226}},
	    {58, {78, 83, 89, 92, 114, 154, 202}},
	    {59, {79, 87, 121, 158, 220, 234, 242}},
	    {60, {102, 153, 195}},
	    {61, {103, 157, 185, 188, 199, 227, 230}},
	    {62, {110, 118, 124, 155, 203, 211, 217}},
	    {63, {111, 159, 215, 235, 246, 249, 252}},
	    {90, {}},
	    {91, {94, 122, 218}},
	    {93, {115, 186, 206}},
	    {95, {123, 222, 250}},
	    {117, {174, 179, 205}},
	    {119, {125, 187, 190, 207, 221, 238, 243}},
	    {126, {219}},
	    {127, {223, 251, 254}},
	    {165, {}},
	    {167, {173, 181, 229}},
	    {175, {183, 237, 245}},
	    {189, {231}},
	    {191, {239, 247, 253}},
	    {255, {}},
	};
	// This and the next assertion stop the test on failure, because the loop indexes both lists
	// with the same c and means nothing once they are out of step. The order of the classes is
	// therefore checked as well.
	ASSERT_EQ(std::size(listed), Hq3x_rules::classes.size());
	for (size_t c = 0; c < std::size(listed); ++c) {
		ASSERT_EQ(Hq3x_rules::classes[c].pattern, listed[c].pattern);
		// The expected set is the named pattern with its listed others. The actual set is gathered
		// from the class index recorded for each of the 256 patterns, so a pattern put in the
		// wrong class shows up in two of the comparisons.
		std::set<int> orbit, want(listed[c].others.begin(), listed[c].others.end());
		want.insert(listed[c].pattern);
		for (int p = 0; p < 256; ++p) {
			if (Hq3x_rules::origin.class_index[static_cast<size_t>(p)] == static_cast<int>(c)) {
				orbit.insert(p);
			}
		}
		EXPECT_EQ(orbit, want) << "class " << listed[c].pattern;
		EXPECT_EQ(*orbit.begin(), listed[c].pattern) << "a class is named by its smallest pattern";
	}
	EXPECT_EQ(hq3x_distinct.count, 157);
	expect_invariant(hq3x_rules, "Hq3x");

	for (int p = 0; p < 256; ++p) {
		const Hq_row<3>& row = hq3x_rules[static_cast<size_t>(p)];
		auto bit = [&](int n) { return (p & Hq_rules::bit(n)) != 0; };
		EXPECT_EQ(text(row.cell[4]), "w5") << p;
		for (int cell = 0; cell < 9; ++cell) {
			const Hq_rule& r = row.cell[cell];
			const std::string label =
			    "pattern " + std::to_string(p) + ", cell " + std::to_string(cell) + ": " + text(r);
			EXPECT_TRUE(shape_in_place(r.x, cell)) << label;
			// The second mixture is looked at only under a condition, since otherwise it is empty
			// and would match no shape.
			EXPECT_TRUE(!r.conditional() || shape_in_place(r.y, cell)) << label;
			if (r.conditional()) {
				EXPECT_TRUE(only_corner_pairs(r)) << label;
				EXPECT_TRUE(copy_or_three_to_one(r.x)) << label;
			}
			const bool edge = cell % 2 == 1;
			const bool corner = cell % 2 == 0 && cell != 4;
			// An edge cell's condition must involve the neighbour in its place: cell 1 may ask
			// about 2-4 or 2-6 but not about 4-8.
			if (edge && r.conditional()) {
				EXPECT_TRUE(r.j == own(cell) || r.k == own(cell)) << label;
			}
			// A corner cell's condition need share only one of its edge neighbours. Cell 0 of
			// pattern 73 asks about 4-8, which is allowed through 4, but 6-8 would not be.
			if (corner && r.conditional()) {
				const auto [j, k] = edges_of(cell);
				EXPECT_TRUE(r.j == j || r.j == k || r.k == j || r.k == k) << label;
			}
			// If the neighbour in its place is not marked as different, an edge cell has a fixed
			// rule with no condition. The two spellings are needed because text() sorts the terms:
			// 2 and 4 come before the centre, 6 and 8 after it.
			if (edge && !bit(own(cell))) {
				const std::string want = cell == 1 || cell == 3 ? "(1·w" + std::to_string(own(cell)) + "+3·w5)/4"
				                                                : "(3·w5+1·w" + std::to_string(own(cell)) + ")/4";
				EXPECT_EQ(text(r), want) << label;
			}
			// When neither edge neighbour is marked, the corner cell blends both with the centre,
			// whatever the rest of the pattern holds. The corner test must come first, as edges_of
			// is meant for corner cells only.
			if (corner && !bit(edges_of(cell).first) && !bit(edges_of(cell).second)) {
				const auto [j, k] = edges_of(cell);
				EXPECT_TRUE(!r.conditional() &&
				            is(r.x, ("(2·w5+1·w" + std::to_string(j) + "+1·w" + std::to_string(k) + ")/4").c_str()))
				    << label;
			}
		}
	}
}

TEST(HqRules, Hq3xRowsOfTheNotation) {
	// p00 p01 p02 / p10 p11 p12 / p20 p21 p22
	const struct {
		int pattern;
		const char* row;
	} rows[] = {
	    {0, "(1·w2+1·w4+2·w5)/4 | (1·w2+3·w5)/4 | (1·w2+2·w5+1·w6)/4 | (1·w4+3·w5)/4 | w5 | (3·w5+1·w6)/4 | "
	        "(1·w4+2·w5+1·w8)/4 | (3·w5+1·w8)/4 | (2·w5+1·w6+1·w8)/4"},
	    {10, "D(2,4)?(1·w1+3·w5)/4:(7·w2+7·w4+2·w5)/16 | D(2,4)?w5:(1·w2+7·w5)/8 | (1·w3+3·w5)/4 | "
	         "D(2,4)?w5:(1·w4+7·w5)/8 | w5 | (3·w5+1·w6)/4 | (3·w5+1·w7)/4 | (3·w5+1·w8)/4 | (2·w5+1·w6+1·w8)/4"},
	    {14, "D(2,4)?(1·w1+3·w5)/4:(1·w2+1·w4)/2 | D(2,4)?w5:(3·w2+1·w5)/4 | D(2,4)?(3·w5+1·w6)/4:(1·w2+2·w5+1·w6)/4 | "
	         "D(2,4)?w5:(1·w4+3·w5)/4 | w5 | (3·w5+1·w6)/4 | (3·w5+1·w7)/4 | (3·w5+1·w8)/4 | (2·w5+1·w6+1·w8)/4"},
	    {90, "D(2,4)?(1·w1+3·w5)/4:(1·w2+1·w4+2·w5)/4 | w5 | D(2,6)?(1·w3+3·w5)/4:(1·w2+2·w5+1·w6)/4 | w5 | w5 | w5 | "
	         "D(4,8)?(3·w5+1·w7)/4:(1·w4+2·w5+1·w8)/4 | w5 | D(6,8)?(3·w5+1·w9)/4:(2·w5+1·w6+1·w8)/4"},
	    {191, "D(2,4)?w5:(1·w2+1·w4+2·w5)/4 | w5 | D(2,6)?w5:(1·w2+2·w5+1·w6)/4 | w5 | w5 | w5 | (3·w5+1·w8)/4 | "
	          "(3·w5+1·w8)/4 | (3·w5+1·w8)/4"},
	    {255, "D(2,4)?w5:(1·w2+1·w4+2·w5)/4 | w5 | D(2,6)?w5:(1·w2+2·w5+1·w6)/4 | w5 | w5 | w5 | "
	          "D(4,8)?w5:(1·w4+2·w5+1·w8)/4 | w5 | D(6,8)?w5:(2·w5+1·w6+1·w8)/4"},
	};
	for (const auto& r : rows) {
		EXPECT_EQ(row_text(hq3x_rules[static_cast<size_t>(r.pattern)].cell, 9), r.row) << "pattern " << r.pattern;
	}
	// Rows reached by a symmetry, and a far bit that changes a corner.
	const struct {
		// Pattern 18 is pattern 10 mirrored left to right, so cell 2 here is cell 0 there with 1
		// turned to 3 and 4 to 6. Pattern 73 is pattern 9 with neighbour 8 marked as well, which
		// makes cell 0 ask about 4-8.
		int pattern, cell;
		const char* rule;
	} cells[] = {
	    {18, 2, "D(2,6)?(1·w3+3·w5)/4:(7·w2+2·w5+7·w6)/16"},
	    {18, 0, "(1·w1+3·w5)/4"},
	    {9, 0, "(1·w2+3·w5)/4"},
	    {73, 0, "D(4,8)?(1·w2+3·w5)/4:(1·w2+1·w4+2·w5)/4"},
	};
	for (const auto& c : cells) {
		EXPECT_EQ(text(hq3x_rules[static_cast<size_t>(c.pattern)].cell[c.cell]), c.rule)
		    << "pattern " << c.pattern << ", cell " << c.cell;
	}
}
// A mixture in the published short form: weights, then the neighbours in
// the same order, as "5:2:1(5,2,4)" or "1(5)".
Hq_mix short_form(const std::string& f) {
	const size_t open = f.find('(');
	std::vector<int> weights, neighbours;
	// Weights and neighbours are single digits with one separator between them, so stepping by two
	// lands on each digit. The same step from just after the parenthesis passes over the closing
	// one.
	for (size_t i = 0; i < open; i += 2) {
		weights.push_back(f[i] - '0');
	}
	for (size_t i = open + 1; i < f.size(); i += 2) {
		neighbours.push_back(f[i] - '0');
	}
	EXPECT_EQ(weights.size(), neighbours.size()) << f;
	Hq_mix m;
	int d = 0;
	for (size_t t = 0; t < weights.size(); ++t) {
		m.term[t] = {static_cast<int8_t>(neighbours[t]), static_cast<int8_t>(weights[t])};
		d += weights[t];
	}
	m.terms = static_cast<int8_t>(weights.size());
	m.d = static_cast<int8_t>(weights.size() == 1 ? 1 : d);
	// The short form may list terms in any order, but the comparison goes term by term, so they
	// are sorted as in the table: 2:1:1(6,2,5) becomes (1·w2+1·w5+2·w6)/4.
	return Hq_rules::sorted(m);
}

// The mixture a rule gives when each pair differs as `differs` says (bits
// 1, 2, 4, 8 for the pairs 2-4, 2-6, 4-8, 6-8).
Hq_mix resolved(const Hq_rule& r, int differs) {
	if (!r.conditional()) {
		return r.x;
	}
	// The shift is done before the mask, so this reads the one bit for the rule's pair. With
	// differs = 2 only 2-6 differs, and a rule on 2-4 gives its second mixture. The pair must be
	// one of the four, as a negative shift is undefined.
	return (differs >> Hq_rules::pair_index(r.j, r.k) & 1) ? r.x : r.y;
}

TEST(HqRules, Hq4xGridsHoldTheListedCodeCounts) {
	// Entry i is how often letter 'a' + i stands in the grid. Each line adds up to 256, one letter
	// for each pattern, so a changed letter upsets two of the counts.
	const std::vector<std::vector<int>> listed = {
	    {74, 64, 27, 27, 26, 14, 8, 6, 5, 5},
	    {64, 42, 32, 32, 27, 8, 20, 14, 5, 3, 3, 2, 2, 2},
	    {74, 64, 32, 32, 28, 16, 6, 4},
	};
	for (size_t c = 0; c < 3; ++c) {
		const auto& canonical = Hq4x_rules::canonical[c];
		ASSERT_EQ(canonical.code_count, static_cast<int>(listed[c].size()));
		std::vector<int> counted(listed[c].size(), 0);
		for (const char* row : canonical.grid) {
			ASSERT_EQ(std::string(row).size(), 16u);
			for (int i = 0; i < 16; ++i) {
				// A letter beyond the listed codes makes at() throw instead of writing past the
				// end of the counts.
				++counted.at(static_cast<size_t>(row[i] - 'a'));
			}
		}
		EXPECT_EQ(counted, listed[c]) << "canonical pixel " << c;
	}
}

TEST(HqRules, Hq4xExpandsWithTheListedShape) {
	// Only the eight kinds: copy, 3:1, 2:1:1, 1:1, 7:1, 5:3, 6:1:1, 5:2:1.
	auto kind = [](const Hq_mix& m) {
		std::multiset<int> w;
		for (int t = 0; t < m.terms; ++t) {
			// Weights are stored negated so that the set, which sorts upwards, yields the largest
			// first; the sign is turned back when they are written. The weights of
			// (1·w2+1·w4+2·w5)/4 thus read 2:1:1, whichever neighbours carry them.
			w.insert(-m.term[t].w);
		}
		std::string k;
		for (int x : w) {
			k += (k.empty() ? "" : ":") + std::to_string(-x);
		}
		return k;
	};
	const std::set<std::string> kinds = {"1", "3:1", "2:1:1", "1:1", "7:1", "5:3", "6:1:1", "5:2:1"};
	int outside = 0;
	std::map<int, int> patterns_by_conditions;
	for (int p = 0; p < 256; ++p) {
		// One bit for each pair the pattern asks about, so a pair used by several pixels counts
		// once.
		unsigned pairs = 0;
		for (const Hq_rule& r : hq4x_rules[static_cast<size_t>(p)].cell) {
			// Stops the test on a foreign pair, since its negative index would be used as a shift
			// below.
			ASSERT_TRUE(only_corner_pairs(r)) << "pattern " << p;
			for (const Hq_mix& m : {r.x, r.y}) {
				if (m.terms != 0 && !kinds.count(kind(m))) {
					++outside;
				}
			}
			if (r.conditional()) {
				pairs |= 1u << Hq_rules::pair_index(r.j, r.k);
			}
		}
		++patterns_by_conditions[__builtin_popcount(pairs)];
	}
	EXPECT_EQ(outside, 0);
	EXPECT_EQ(patterns_by_conditions, (std::map<int, int>{{0, 112}, {1, 88}, {2, 46}, {3, 4}, {4, 6}}));

	// 157 bodies: one of the sixteen patterns without a differing edge
	// neighbour, 16 of four, 36 of two, 104 alone; 176 condition tests, 44 of
	// each pair.
	EXPECT_EQ(hq4x_distinct.count, 157);
	std::map<int, int> group_sizes, bodies_by_conditions;
	int tests_of_pair[4] = {0, 0, 0, 0};
	for (int k = 0; k < hq4x_distinct.count; ++k) {
		int size = 0;
		for (int p = 0; p < 256; ++p) {
			size += hq4x_distinct.index[static_cast<size_t>(p)] == k;
		}
		++group_sizes[size];
		unsigned pairs = 0;
		// The rows of a group are equal, so the row of its first pattern speaks for the whole
		// group.
		for (const Hq_rule& r : hq4x_rules[hq4x_distinct.first[static_cast<size_t>(k)]].cell) {
			if (r.conditional()) {
				pairs |= 1u << Hq_rules::pair_index(r.j, r.k);
			}
		}
		for (int q = 0; q < 4; ++q) {
			tests_of_pair[q] += (pairs >> q) & 1;
		}
		++bodies_by_conditions[__builtin_popcount(pairs)];
	}
	// The sizes account for the whole table: 104 + 2 · 36 + 4 · 16 + 16 = 256 patterns in 157
	// groups. The next line gives 56 + 2 · 42 + 3 · 4 + 4 · 6 = 176 tests.
	EXPECT_EQ(group_sizes, (std::map<int, int>{{1, 104}, {2, 36}, {4, 16}, {16, 1}}));
	EXPECT_EQ(bodies_by_conditions, (std::map<int, int>{{0, 49}, {1, 56}, {2, 42}, {3, 4}, {4, 6}}));
	for (int q = 0; q < 4; ++q) {
		EXPECT_EQ(tests_of_pair[q], 44) << "pair " << q;
	}
	const int edges = Hq_rules::bit(2) | Hq_rules::bit(4) | Hq_rules::bit(6) | Hq_rules::bit(8);
	for (int p = 0; p < 256; ++p) {
		// Checked both ways: patterns with only corner bits all share the row of pattern 0, and a
		// pattern with any edge bit does not.
		EXPECT_EQ(hq4x_distinct.index[static_cast<size_t>(p)] == hq4x_distinct.index[0], (p & edges) == 0) << p;
	}
	expect_invariant(hq4x_rules, "Hq4x");
}

TEST(HqRules, Hq4xRowsOfTheShortForm) {
	// Rows of the block, top first, under the four pairs' outcomes.
	const struct {
		// The second number sets bits 1, 2, 4 and 8 for the pairs 2-4, 2-6, 4-8 and 6-8 that
		// differ, so 15 means all of them and 13 all but 2-6. Pattern 0 is listed under both 0 and
		// 15 with the same rows because it has no condition.
		int pattern, differs;
		const char* rows[4];
	} cases[] = {
	    {0,
	     0,
	     {"2:1:1(5,2,4) 5:2:1(5,2,4) 5:2:1(5,2,6) 2:1:1(5,2,6)", "5:2:1(5,4,2) 6:1:1(5,2,4) 6:1:1(5,2,6) 5:2:1(5,6,2)",
	      "5:2:1(5,4,8) 6:1:1(5,4,8) 6:1:1(5,6,8) 5:2:1(5,6,8)",
	      "2:1:1(5,4,8) 5:2:1(5,8,4) 5:2:1(5,8,6) 2:1:1(5,6,8)"}},
	    {0,
	     15,
	     {"2:1:1(5,2,4) 5:2:1(5,2,4) 5:2:1(5,2,6) 2:1:1(5,2,6)", "5:2:1(5,4,2) 6:1:1(5,2,4) 6:1:1(5,2,6) 5:2:1(5,6,2)",
	      "5:2:1(5,4,8) 6:1:1(5,4,8) 6:1:1(5,6,8) 5:2:1(5,6,8)",
	      "2:1:1(5,4,8) 5:2:1(5,8,4) 5:2:1(5,8,6) 2:1:1(5,6,8)"}},
	    {0xFF, 15, {"1(5) 1(5) 1(5) 1(5)", "1(5) 1(5) 1(5) 1(5)", "1(5) 1(5) 1(5) 1(5)", "1(5) 1(5) 1(5) 1(5)"}},
	    {0xFF,
	     0,
	     {"2:1:1(5,2,4) 1(5) 1(5) 2:1:1(5,2,6)", "1(5) 1(5) 1(5) 1(5)", "1(5) 1(5) 1(5) 1(5)",
	      "2:1:1(5,4,8) 1(5) 1(5) 2:1:1(5,6,8)"}},
	    {0x5A,
	     15,
	     {"5:3(5,1) 3:1(5,1) 3:1(5,3) 5:3(5,3)", "3:1(5,1) 7:1(5,1) 7:1(5,3) 3:1(5,3)",
	      "3:1(5,7) 7:1(5,7) 7:1(5,9) 3:1(5,9)", "5:3(5,7) 3:1(5,7) 3:1(5,9) 5:3(5,9)"}},
	    {0x5A,
	     0,
	     {"2:1:1(5,2,4) 3:1(5,2) 3:1(5,2) 2:1:1(5,2,6)", "3:1(5,4) 1(5) 1(5) 3:1(5,6)", "3:1(5,4) 1(5) 1(5) 3:1(5,6)",
	      "2:1:1(5,4,8) 3:1(5,8) 3:1(5,8) 2:1:1(5,6,8)"}},
	    // Each quadrant follows its own corner's pair: only 2-6 differs.
	    {0x5A,
	     2,
	     {"2:1:1(5,2,4) 3:1(5,2) 3:1(5,3) 5:3(5,3)", "3:1(5,4) 1(5) 7:1(5,3) 3:1(5,3)", "3:1(5,4) 1(5) 1(5) 3:1(5,6)",
	      "2:1:1(5,4,8) 3:1(5,8) 3:1(5,8) 2:1:1(5,6,8)"}},
	    {0x37,
	     0,
	     {"3:1(5,2) 3:1(2,5) 5:3(2,6) 1:1(2,6)", "5:3(5,4) 7:1(5,4) 6:1:1(5,2,6) 2:1:1(6,2,5)",
	      "5:2:1(5,4,8) 6:1:1(5,4,8) 7:1(5,9) 3:1(5,9)", "2:1:1(5,4,8) 5:2:1(5,8,4) 5:2:1(5,8,9) 5:3(5,9)"}},
	    {0x37,
	     2,
	     {"5:3(5,4) 7:1(5,4) 1(5) 1(5)", "5:3(5,4) 7:1(5,4) 1(5) 1(5)", "5:2:1(5,4,8) 6:1:1(5,4,8) 7:1(5,9) 3:1(5,9)",
	      "2:1:1(5,4,8) 5:2:1(5,8,4) 5:2:1(5,8,9) 5:3(5,9)"}},
	    // 0x37 reads 2-6 alone: the other pairs change nothing.
	    {0x37,
	     13,
	     {"3:1(5,2) 3:1(2,5) 5:3(2,6) 1:1(2,6)", "5:3(5,4) 7:1(5,4) 6:1:1(5,2,6) 2:1:1(6,2,5)",
	      "5:2:1(5,4,8) 6:1:1(5,4,8) 7:1(5,9) 3:1(5,9)", "2:1:1(5,4,8) 5:2:1(5,8,4) 5:2:1(5,8,9) 5:3(5,9)"}},
	};
	for (const auto& k : cases) {
		for (int r = 0; r < 4; ++r) {
			std::vector<std::string> want;
			std::string rest = k.rows[r];
			// Cuts off one word at each space. The last word has no space after it and is added
			// after the loop.
			for (size_t sp; (sp = rest.find(' ')) != std::string::npos; rest = rest.substr(sp + 1)) {
				want.push_back(rest.substr(0, sp));
			}
			want.push_back(rest);
			ASSERT_EQ(want.size(), 4u);
			for (int c = 0; c < 4; ++c) {
				const Hq_rule& rule = hq4x_rules[static_cast<size_t>(k.pattern)].cell[4 * r + c];
				EXPECT_EQ(resolved(rule, k.differs), short_form(want[static_cast<size_t>(c)]))
				    << "pattern " << k.pattern << ", pairs " << k.differs << ", pixel " << r << c << ": " << text(rule);
			}
		}
	}
	// The worked rules: pixel 30 of 0x37, pixel 13 of 0x5A.
	EXPECT_EQ(text(hq4x_rules[0x37].cell[12]), "(1·w4+2·w5+1·w8)/4");
	// Pixels are named by row and column, so 13 is cell 4 · 1 + 3 = 7. Its two mixtures are the
	// 3:1(5,3) and 3:1(5,6) listed above for outcomes 15 and 0.
	EXPECT_EQ(text(hq4x_rules[0x5A].cell[7]), "D(2,6)?(1·w3+3·w5)/4:(3·w5+1·w6)/4");
}
} // namespace
