// Any bytes as U7CHUNKS: every pattern read, rendered and written back. The
// written file goes before the next input: the reader would take it over
// the input.
#include "files/exceptions.h"
#include "objs/chunk_flats.h"
#include "support/synthetic_world.h"
#include "support/world_fuzz.h"
#include "world/world_map.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	test_support::Synthetic_world& sw = test_support::fuzz_world();
	test_support::fuzz_write_file("<STATIC>/u7chunks", data, size);
	World_map& map = sw.map(0);
	map.read_map();
	World_map::read_all_chunk_flats();
	const int count = World_map::get_num_chunk_terrains();
	for (int n = 0; n < count && n < 8; n++) {
		World_map::get_chunk_flats(n)->get_image();
		World_map::get_chunk_flats(n)->set_modified();
	}
	map.read_superchunk(0);
	std::filesystem::create_directories(sw.path_of("<PATCH>"));
	try {
		World_map::write_chunk_patterns();
	} catch (const file_exception&) {
	}
	map.evict_superchunks(-1, -1);
	std::filesystem::remove(sw.path_of("<PATCH>/u7chunks"));
	test_support::fuzz_reset_world();
	return 0;
}
