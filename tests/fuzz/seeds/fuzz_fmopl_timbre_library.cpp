// AdLib timbre libraries of both kinds, behind the byte that picks the kind.
#include "seeds.h"
#include "support/adlib_timbre_fixtures.h"

namespace {
using fuzz_seeds::Seed;
using fuzz_seeds::with_head;
using namespace test_support;

std::vector<Seed> libraries() {
	const Adlib_timbre a = sine_timbre(1);
	const Adlib_timbre b{{0xA3, 0x15, 0xF4, 0x27, 0x01}, {0x61, 0x8C, 0xD3, 0x46, 0x02}, 0x0B};
	return {with_head({1}, global_timbre_library({{0, 0, a}, {36, 127, b}, {38, 127, a}, {5, 3, b}})),
	        with_head({1}, global_timbre_library({{1, 0, a}}, false)),
	        with_head({0}, timbre_record_file({{a, 0, 0}, {b, 1, 36}, {a, 0, 127}})),
	        with_head({0}, timbre_record_file({{b, 0, 5}}, 9))};
}
}  // namespace

LNTF_FUZZ_SEEDS(fuzz_fmopl_timbre_library, libraries);
