#ifndef LNTF_IMAGEWIN_HQ_RULES_H
#define LNTF_IMAGEWIN_HQ_RULES_H

// The rule tables of the hq scalers as values the compiler works with. A
// table is written in its compact form, in the notation of the published
// method, and expanded into a row per difference pattern when the engine is
// built:
//
//   w1 .. w9          the neighbourhood, row by row from the top left; w5 is
//                     the source pixel. "w5" alone is its colour.
//   (a·wi+b·wj)/d     per channel, a times wi plus b times wj (up to three
//                     terms), divided by d rounding down.
//   D(j,k)?X:Y        X when neighbours j and k differ in colour, else Y.
//
// A difference pattern has one bit per neighbour, values 1, 2, 4, 8, 16, 32,
// 64, 128 for neighbours 1, 2, 3, 4, 6, 7, 8, 9, set where the neighbour
// differs from the centre. The eight symmetries of the square act on
// neighbours, patterns, rules and rows alike.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Hq_term {
	int8_t n = 0; // neighbour 1-9
	int8_t w = 0; // weight
	constexpr bool operator==(const Hq_term&) const = default;
};

// A copy of one neighbour (one term, d 1) or a mixture of two or three, the
// terms by ascending neighbour number.
struct Hq_mix {
	Hq_term term[3]{};
	int8_t terms = 0;
	int8_t d = 0;
	constexpr bool operator==(const Hq_mix&) const = default;
};

// One output pixel: `x` when neighbours j and k (j < k) differ, else `y`;
// a pixel without a condition has j 0 and is `x`.
struct Hq_rule {
	int8_t j = 0, k = 0;
	Hq_mix x{}, y{};
	constexpr bool conditional() const { return j != 0; }
	constexpr bool operator==(const Hq_rule&) const = default;
};

// The output block of one pattern, `side` x `side` pixels row by row.
template <int Side> struct Hq_row {
	Hq_rule cell[Side * Side]{};
	constexpr bool operator==(const Hq_row&) const = default;
};

template <int Side> using Hq_table = std::array<Hq_row<Side>, 256>;

namespace Hq_rules {
class Bad_rule {};

constexpr bool digit(char c) {
	return c >= '0' && c <= '9';
}

// Reads one rule of the notation; a malformed one stops the build.
class Parser {
public:
	constexpr explicit Parser(std::string_view text) : s(text) {}
	constexpr Hq_rule rule() {
		Hq_rule r;
		if (peek() == 'D') {
			++i;
			expect('(');
			r.j = static_cast<int8_t>(neighbour_number());
			expect(',');
			r.k = static_cast<int8_t>(neighbour_number());
			expect(')');
			expect('?');
			r.x = mix();
			expect(':');
			r.y = mix();
			if (r.j > r.k) {
				const int8_t t = r.j;
				r.j = r.k;
				r.k = t;
			}
		} else {
			r.x = mix();
		}
		if (i != s.size() || (r.conditional() && r.j == r.k)) {
			throw Bad_rule{};
		}
		return r;
	}

private:
	constexpr char peek() const { return i < s.size() ? s[i] : '\0'; }
	constexpr void expect(char c) {
		if (peek() != c) {
			throw Bad_rule{};
		}
		++i;
	}
	constexpr int number() {
		if (!digit(peek())) {
			throw Bad_rule{};
		}
		int v = 0;
		while (digit(peek())) {
			v = 10 * v + (s[i++] - '0');
		}
		return v;
	}
	constexpr int neighbour_number() {
		const int n = number();
		if (n < 1 || n > 9) {
			throw Bad_rule{};
		}
		return n;
	}
	// The middle dot (two bytes in UTF-8) or an asterisk.
	constexpr void times() {
		if (peek() == '*') {
			++i;
			return;
		}
		expect('\xC2');
		expect('\xB7');
	}
	constexpr Hq_mix mix();

	std::string_view s;
	size_t i = 0;
};

constexpr Hq_mix sorted(Hq_mix m) {
	for (int a = 1; a < m.terms; ++a) {
		for (int b = a; b > 0 && m.term[b - 1].n > m.term[b].n; --b) {
			const Hq_term t = m.term[b];
			m.term[b] = m.term[b - 1];
			m.term[b - 1] = t;
		}
	}
	return m;
}

constexpr Hq_mix Parser::mix() {
	Hq_mix m;
	if (peek() == 'w') {
		++i;
		m.term[0] = {static_cast<int8_t>(neighbour_number()), 1};
		m.terms = 1;
		m.d = 1;
		return m;
	}
	expect('(');
	int total = 0;
	for (;;) {
		if (m.terms == 3) {
			throw Bad_rule{};
		}
		const int w = number();
		times();
		expect('w');
		const int n = neighbour_number();
		for (int t = 0; t < m.terms; ++t) {
			if (m.term[t].n == n) {
				throw Bad_rule{};
			}
		}
		m.term[m.terms++] = {static_cast<int8_t>(n), static_cast<int8_t>(w)};
		total += w;
		if (peek() != '+') {
			break;
		}
		++i;
	}
	expect(')');
	expect('/');
	m.d = static_cast<int8_t>(number());
	if (m.terms < 2 || total != m.d) {
		throw Bad_rule{};
	}
	return sorted(m);
}

constexpr Hq_rule parse(std::string_view text) {
	return Parser(text).rule();
}

// A symmetry of the square as a move of grid positions (row r, column c):
// rows and columns exchanged first, then either reversed.
struct Symmetry {
	bool swap, flip_rows, flip_columns;
	constexpr void move(int side, int& r, int& c) const {
		int a = swap ? c : r;
		int b = swap ? r : c;
		if (flip_rows) {
			a = side - 1 - a;
		}
		if (flip_columns) {
			b = side - 1 - b;
		}
		r = a;
		c = b;
	}
	// Where neighbour n (1-9) goes.
	constexpr int neighbour(int n) const {
		int r = (n - 1) / 3, c = (n - 1) % 3;
		move(3, r, c);
		return 3 * r + c + 1;
	}
};

inline constexpr Symmetry identity{false, false, false};
inline constexpr Symmetry quarter_turn_clockwise{true, false, true};
inline constexpr Symmetry half_turn{false, true, true};
inline constexpr Symmetry quarter_turn_anticlockwise{true, true, false};
inline constexpr Symmetry left_right{false, false, true};
inline constexpr Symmetry top_bottom{false, true, false};
inline constexpr Symmetry main_diagonal{true, false, false};
inline constexpr Symmetry other_diagonal{true, true, true};
inline constexpr std::array<Symmetry, 8> symmetries{
    identity,   quarter_turn_clockwise, half_turn,     quarter_turn_anticlockwise, left_right,
    top_bottom, main_diagonal,          other_diagonal};

// The bit of neighbour n in a pattern, 0 for the centre.
constexpr int bit(int n) {
	return n == 5 ? 0 : 1 << (n < 5 ? n - 1 : n - 2);
}

constexpr int map_pattern(int pattern, const Symmetry& s) {
	int out = 0;
	for (int n = 1; n <= 9; ++n) {
		if (pattern & bit(n)) {
			out |= bit(s.neighbour(n));
		}
	}
	return out;
}

constexpr Hq_mix map_mix(Hq_mix m, const Symmetry& s) {
	for (int t = 0; t < m.terms; ++t) {
		m.term[t].n = static_cast<int8_t>(s.neighbour(m.term[t].n));
	}
	return sorted(m);
}

constexpr Hq_rule map_rule(Hq_rule r, const Symmetry& s) {
	if (r.conditional()) {
		const int j = s.neighbour(r.j), k = s.neighbour(r.k);
		r.j = static_cast<int8_t>(j < k ? j : k);
		r.k = static_cast<int8_t>(j < k ? k : j);
		r.y = map_mix(r.y, s);
	}
	r.x = map_mix(r.x, s);
	return r;
}

// The image of a row: every cell's rule, its neighbours moved, at the cell's
// moved position.
template <int Side> constexpr Hq_row<Side> map_row(const Hq_row<Side>& row, const Symmetry& s) {
	Hq_row<Side> out;
	for (int r = 0; r < Side; ++r) {
		for (int c = 0; c < Side; ++c) {
			int r2 = r, c2 = c;
			s.move(Side, r2, c2);
			out.cell[r2 * Side + c2] = map_rule(row.cell[r * Side + c], s);
		}
	}
	return out;
}

// The four pairs a condition may test, the edge neighbours meeting at a
// corner; -1 for any other.
constexpr int pair_index(int j, int k) {
	if (j == 2 && k == 4) {
		return 0;
	}
	if (j == 2 && k == 6) {
		return 1;
	}
	if (j == 4 && k == 8) {
		return 2;
	}
	if (j == 6 && k == 8) {
		return 3;
	}
	return -1;
}

// Patterns that share a row share the code of the first of them.
struct Distinct {
	int count = 0;
	std::array<uint8_t, 256> index{}; // the pattern's row among the distinct ones
	std::array<uint8_t, 256> first{}; // the first pattern of each distinct row
};

template <int Side> constexpr Distinct distinct(const Hq_table<Side>& rows) {
	Distinct d;
	for (int p = 0; p < 256; ++p) {
		int k = 0;
		while (k < d.count && !(rows[d.first[k]] == rows[p])) {
			++k;
		}
		if (k == d.count) {
			d.first[d.count++] = static_cast<uint8_t>(p);
		}
		d.index[p] = static_cast<uint8_t>(k);
	}
	return d;
}

// A rule written back in the notation, for tests and reports.
std::string text(const Hq_rule& rule);
} // namespace Hq_rules

#endif
