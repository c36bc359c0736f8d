// World-sync records: a chest with a tile holding coins and a bag with a key,
// a bare nested record, and a chain eight levels deep.
#include "seeds.h"

namespace {
using fuzz_seeds::Seed;

Seed object(int shape, int frame, int quality, int flags, int count) {
	return {static_cast<uint8_t>(shape & 0xff), static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(frame),
	        static_cast<uint8_t>(quality), static_cast<uint8_t>(flags), static_cast<uint8_t>(count), 0};
}

std::vector<Seed> sync_records() {
	Seed chest{1};
	Seed top = object(800, 1, 2, 3, 2);
	top.insert(top.begin() + 3, {4, 5, 6});
	for (const Seed& part : {top, object(644, 0, 50, 1, 0), object(801, 0, 0, 2, 1), object(641, 3, 200, 0, 0)}) {
		chest.insert(chest.end(), part.begin(), part.end());
	}
	Seed bare{0};
	const Seed one = object(300, 0, 0, 0, 0);
	bare.insert(bare.end(), one.begin(), one.end());
	Seed deep{0};
	for (int level = 0; level < 9; ++level) {
		const Seed next = object(300 + level, level, level, 0, level < 8 ? 1 : 0);
		deep.insert(deep.end(), next.begin(), next.end());
	}
	return {chest, bare, deep};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_sync_record, sync_records);
