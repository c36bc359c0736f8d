/*
 * Turns a parsed rule back into the header's notation, with mixtures going through mix_text, for
 * example D(2,6)?w5:(3·w5+1·w6)/4.
 */
#include "imagewin/hq_rules.h"

namespace {
std::string mix_text(const Hq_mix& m) {
	if (m.terms == 1) {
		return "w" + std::to_string(m.term[0].n);
	}
	std::string s = "(";
	for (int t = 0; t < m.terms; ++t) {
		if (t > 0) {
			s += "+";
		}
		// A weight of 1 is written out too, since the parser demands a number before the dot.
		s += std::to_string(m.term[t].w) + "\xC2\xB7w" + std::to_string(m.term[t].n);
	}
	return s + ")/" + std::to_string(m.d);
}
} // namespace

namespace Hq_rules {
std::string text(const Hq_rule& rule) {
	if (!rule.conditional()) {
		return mix_text(rule.x);
	}
	return "D(" + std::to_string(rule.j) + "," + std::to_string(rule.k) + ")?" + mix_text(rule.x) + ":" +
	       mix_text(rule.y);
}
} // namespace Hq_rules
