// Named-value lists: whole records, a name without its end, a value cut
// short, an empty name and the largest value.
#include "seeds.h"

namespace {
using fuzz_seeds::Seed;

Seed record(const std::string& name, unsigned value) {
	Seed out(name.begin(), name.end());
	out.push_back(0);
	out.push_back(static_cast<uint8_t>(value & 0xff));
	out.push_back(static_cast<uint8_t>(value >> 8));
	return out;
}

Seed joined(std::initializer_list<Seed> parts) {
	Seed out;
	for (const Seed& part : parts) {
		out.insert(out.end(), part.begin(), part.end());
	}
	return out;
}

std::vector<Seed> named_values() {
	return {{},
	        record("mood", 2),
	        joined({record("gold_owed", 300), record("grudge", 0xffff)}),
	        joined({record("kept", 1), fuzz_seeds::of_text("cut")}),
	        joined({record("kept", 1), Seed{'x', 0, 5}}),
	        record("", 4)};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_named_values, named_values);
