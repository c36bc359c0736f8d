// Records of the game window's state file at the lengths its reader tells
// apart, written byte by byte.
#include "seeds.h"
#include "support/archive_fixtures.h"

namespace {
using namespace test_support;

Bytes record(size_t length, uint32_t track = 0xFFFFFFFFu, uint32_t state = 0x00070001u) {
	Bytes b;
	put_u16_le(b, 1500); // scroll x
	put_u16_le(b, 900);  // scroll y
	put_u16_le(b, 12);   // day
	put_u16_le(b, 18);   // hour
	put_u16_le(b, 30);   // minute
	put_u32_le(b, 17310);
	put_u32_le(b, track); // 0xFFFFFFFF: no music
	put_u32_le(b, state); // bit 0 repeats; the high word is the player's stored word
	b.insert(b.end(), {1, 0, 1, 2});
	b.resize(length);
	return b;
}

std::vector<fuzz_seeds::Seed> gamewin_dat() {
	// With music: a background track, a track that always resumes, and no
	// repeat with a stored word.
	return {record(26),     record(22),        record(14),
	        record(10),     record(9),         record(26, 5),
	        record(26, 30), record(22, 12, 0x12340000u)};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_gamewin_dat, gamewin_dat);
