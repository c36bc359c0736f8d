// Any bytes as initgame.dat, scanned for the bodies the game begins with.
#include "support/world_fuzz.h"
#include "world/world_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	test_support::fuzz_write_file("<STATIC>/initgame.dat", data, size);
	World_map::forget_initial_bodies();
	World_map::body_in_initial_game(32, 32, 400);
	return 0;
}
