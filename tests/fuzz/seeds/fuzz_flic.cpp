// Animations of every chunk type, with and without the prefix, FLI and FLC.
#include "seeds.h"
#include "support/flic_writer.h"

namespace {
using namespace test_support;

// The first two seeds are whole animations made from the same three pictures, one FLC and one FLI.
// The third is assembled frame by frame to bring in the remaining chunk types.
std::vector<fuzz_seeds::Seed> flics() {
	std::vector<Flic_picture> pictures;
	for (int i = 0; i < 3; ++i) {
		pictures.push_back(flic_test_picture(24, 10, i + 1));
	}
	std::vector<fuzz_seeds::Seed> seeds = {flc_of_pictures(pictures, flic_test_palette(1), 24, 10, 30, 2),
	                                       fli_of_pictures(pictures, flic_test_palette(2), 24, 10, 5)};
	Flic_writer w(Flic_writer::flc, 13, 7, 10);
	const Flic_picture a = flic_test_picture(13, 7, 4);
	const Flic_picture b = flic_test_picture(13, 7, 5);
	// Frame order matters, as a delta only makes sense on the picture it was built from: a is
	// copied before the delta from a to b, and after the black frame b is stored whole before the
	// delta back to a.
	w.with_prefix({1, 2, 3, 4, 5, 6, 7, 8})
	    .frame({Flic_writer::colour_64(flic_test_palette(3)), w.copy(a)})
	    .frame({Flic_writer::stamp(), w.word_delta(a, b)})
	    .frame({Flic_writer::black(), Flic_writer::chunk(99, {1, 2, 3})})
	    .frame({w.byte_run(b), w.byte_delta(b, a)});
	seeds.push_back(w.bytes());
	return seeds;
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_flic, flics);
