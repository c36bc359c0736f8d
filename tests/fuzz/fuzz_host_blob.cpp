// Any bytes as one blob from a guest (the first byte its kind), then a host
// pass over it: whatever the guest sends, the pass takes it, stays within
// the payload and leaves the program running.
#include "support/npc_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (!test_support::npc_fuzz_blob_pass(true, data, size)) {
		std::abort();
	}
	return 0;
}
