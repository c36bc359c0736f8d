// Blobs a guest sends its host, one per kind a guest sends: an item move,
// a pick-up and its cancel, a use, the companion offers, an attack, a
// journal change, a note mark, its state flags, a purchase, the end of a
// shop talk, the follow requests, a bark, a keyring action and a
// container's layout; and a skill click for the companion classes.
#include "seeds.h"

namespace {
using fuzz_seeds::Seed;

std::vector<Seed> host_blobs() {
	return {
	    {4, 1, 0, 0, 0, 100, 0, 100, 0, 0},
	    {5, 1, 0, 0, 0, 100, 0, 100, 0, 0},
	    {6},
	    {7, 1, 0, 0, 0, 100, 0, 100, 0, 0},
	    {12, 1},
	    {13, 1, 1, 0, 0, 0},
	    {15, 0, 0, 1, 0, 'a', 0},
	    {16, 3, 0},
	    {18, 1},
	    {25, 1, 0, 2, 0},
	    {27, 1},
	    {30, 2},
	    {30, 3},
	    {30},
	    {30, 1},
	    {31, 0, 1, 0, 1, 0, 0, 0},
	    {39, 'h', 'i'},
	    {40, 1, 5, 0},
	    {41, 1, 0, 0, 0, 2, 0},
	};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_host_blob, host_blobs);
