// The Avatar's bar: a whole file, empty slots, and a damaged one.
#include "seeds.h"
#include "support/friendbar_fixtures.h"

namespace {
std::vector<fuzz_seeds::Seed> bars() {
	return {fuzz_seeds::of_text(test_support::friendbar_lines(0, 35, 71)),
	        fuzz_seeds::of_text(test_support::friendbar_lines(-1, 4, -1)),
	        fuzz_seeds::of_text(test_support::friendbar_lines(5, 80, -3)), fuzz_seeds::of_text("7 12")};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_friendbar, bars);
