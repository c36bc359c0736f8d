// Any bytes as the frames a map editor sends, each acted on by the engine
// over a small world; clicks are answered at once.
#include "support/editor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	test_support::fuzz_editor_messages(data, size);
	return 0;
}
