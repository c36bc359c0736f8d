// Any bytes as a map's U7MAP: the chunks it names are set up from their
// patterns.
#include "support/synthetic_world.h"
#include "support/world_fuzz.h"
#include "world/world_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	test_support::Synthetic_world& sw = test_support::fuzz_world();
	test_support::fuzz_write_file("<STATIC>/map01/u7map", data, size);
	World_map& map = sw.map(1);
	map.read_map();
	map.setup_superchunk_terrain(0);
	map.setup_superchunk_terrain(143);
	int cx = -1;
	int cy = -1;
	map.seek_chunk_pattern(size > 0 ? data[0] : 0, cx, cy, false);
	test_support::fuzz_reset_world();
	return 0;
}
