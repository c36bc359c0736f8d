// Any bytes as one object record of the map-editor link; one that decodes
// writes a record that decodes to the same fields.
#include "support/editor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	test_support::fuzz_editor_record(test_support::Editor_record_kind::object, data, size);
	return 0;
}
