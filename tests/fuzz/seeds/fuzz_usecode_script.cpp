// Saved script bodies: frames and waits, repeats, steps, a text, a call,
// the markers, a cut-off operand and a body cut short.
#include "seeds.h"
#include "support/usecode_fuzz.h"
#include "usecode/ucval.h"

namespace {
using fuzz_seeds::Seed;

std::vector<Uc_value> ints(std::initializer_list<int> values) {
	std::vector<Uc_value> out;
	for (int v : values) {
		out.emplace_back(v);
	}
	return out;
}

std::vector<Seed> script_bodies() {
	std::vector<Seed> seeds;
	seeds.push_back(test_support::saved_script_body(ints({70, 3, 1, 78, 39, 2, 2}), 0, 0, false, 200));
	seeds.push_back(test_support::saved_script_body(ints({78, 12, -1, 3, 3, 11, -5, 255}), 0, 0, false, 0));
	seeds.push_back(test_support::saved_script_body(ints({35, 44, 83, 2, 0, 56, 57, 50, 10}), 2, 1, true, 400));
	std::vector<Uc_value> said = ints({82});
	said.emplace_back("hello");
	said.emplace_back(85);
	said.emplace_back(0x400);
	said.emplace_back(0);
	seeds.push_back(test_support::saved_script_body(said, 0, 0, false, 0));
	seeds.push_back(test_support::saved_script_body(ints({12, -1}), 0, 0, false, 0));
	Seed cut = test_support::saved_script_body(ints({97, 98, 99}), 1, 0, false, 0);
	cut.resize(cut.size() - 5);
	seeds.push_back(cut);
	return seeds;
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_usecode_script, script_bodies);
