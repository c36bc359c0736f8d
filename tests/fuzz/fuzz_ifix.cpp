// Any bytes as the IFIX file of a superchunk; the fixed objects read must
// write back. The written file goes before the next input: the reader would
// take it over the input.
#include "support/synthetic_world.h"
#include "support/world_fuzz.h"
#include "world/world_map.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	test_support::Synthetic_world& sw = test_support::fuzz_world();
	test_support::fuzz_write_file("<STATIC>/map01/u7ifix00", data, size);
	World_map& map = sw.map(1);
	map.read_ifix(0);
	std::filesystem::create_directories(sw.path_of("<PATCH>/map01"));
	map.write_ifix(0);
	std::filesystem::remove(sw.path_of("<PATCH>/map01/u7ifix00"));
	test_support::fuzz_reset_world();
	return 0;
}
