// Any bytes as one blob from the host (the first byte its kind), then a
// guest pass over it: whatever the host claims, the pass stays within the
// payload, names only NPCs the game has and leaves the program running.
#include "support/npc_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (!test_support::npc_fuzz_blob_pass(false, data, size)) {
		std::abort();
	}
	return 0;
}
