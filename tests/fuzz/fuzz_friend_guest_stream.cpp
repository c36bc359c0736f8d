// Any bytes as the host's stream to a guest: acceptance, challenges,
// records, texts and blobs; every store stays within its limit and the
// guest never stalls.
#include "support/friend_stream_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (!test_support::pump_friend_stream(2, data, size)) {
		std::abort();
	}
	return 0;
}
