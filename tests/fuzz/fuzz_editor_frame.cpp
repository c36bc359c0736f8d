// Any bytes as what a map editor sends: the server reads frame after frame
// from a socket until the stream ends or the editor is dropped. The first
// byte also chooses the reader's largest payload.
#include "support/editor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	test_support::fuzz_editor_stream(data, size);
	return 0;
}
