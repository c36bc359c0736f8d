// Blobs a host sends a guest: party records (one whole, one cut), vitals,
// the ready state with the Avatar's flag, the hold and busy flags, a hit
// text, sounds with and without a tile, a notice and the keyring.
#include "seeds.h"

namespace {
using fuzz_seeds::Seed;

std::vector<Seed> guest_blobs() {
	Seed party{9, 1, 0, 0xc3, 0x90, 0, 20};
	party.insert(party.end(), 14, 1);
	party.insert(party.end(), {0x10, 0x27, 0, 0});
	Seed cut = party;
	cut.resize(party.size() - 1);
	const Seed vitals{22, 2, 0, 1, 1, 0, 0, 0, 20, 0, 9, 0, 1, 0xff, 0x7f, 0, 0, 1, 0};
	const Seed hit{23, 1, 1, 0, 0, 0, 4, 0, 10, 0};
	const Seed sound{24, 7, 0, 0};
	const Seed sound_at{24, 7, 0, 1, 100, 0, 100, 0, 0};
	const Seed notice{29, 1, 0x1B, 0x10, 'A', 'n', 'n', 0, 2, '1', 'B', '0', '8', 0};
	const Seed keyring{40, 0, 2, 0, 5, 0, 9, 1};
	return {party, cut, vitals, {36, 1, 1}, {36}, {30, 1}, {18, 0}, hit, sound, sound_at, notice, keyring};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_guest_blob, guest_blobs);
