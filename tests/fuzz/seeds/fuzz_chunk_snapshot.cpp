// Chunk and inventory snapshots: the furnished chunk emptied, the same
// chunk with a bag holding a coin, a far chunk of another superchunk, and
// NPC 1's inventory with a spotted item.
#include "seeds.h"

namespace {
using fuzz_seeds::Seed;

constexpr uint8_t stone = 15;
constexpr uint8_t coins = 20;
constexpr uint8_t bag = 22;

std::vector<Seed> snapshots() {
	const Seed empty_chunk{0, 0, 0, 0, 0, 0, 0};
	const Seed furnished{0, 0, 0, 0, 0, 2, 0,
	                     stone, 0, 0, 3, 4, 0, 0, 0, 0, 0,
	                     bag, 0, 0, 5, 6, 0, 0, 0, 1, 0, coins, 0, 0, 9, 0, 0, 0};
	const Seed far_chunk{2, 100, 0, 120, 0, 1, 0, stone, 0, 0, 7, 8, 2, 9, 0, 0, 0};
	const Seed inventory{1, 1, 0, 2, 0, 0xff, stone, 0, 0, 1, 0, 0, 0, 3, bag, 0, 0, 0, 0, 1, 0, coins, 0, 0, 4, 0, 0, 0};
	return {empty_chunk, furnished, far_chunk, inventory};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_chunk_snapshot, snapshots);
