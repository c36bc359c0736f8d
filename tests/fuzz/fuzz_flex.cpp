// Any bytes as a Flex archive.
#include "files/flex.h"
#include "support/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return test_support::fuzz_archive<Flex>(data, size, &Flex::is_flex);
}
