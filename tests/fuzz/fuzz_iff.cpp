// Any bytes as a IFF archive.
#include "files/iff.h"
#include "support/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return test_support::fuzz_archive<IFF>(data, size, &IFF::is_iff);
}
