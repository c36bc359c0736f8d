// Any bytes as a Table archive.
#include "files/table.h"
#include "support/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	return test_support::fuzz_archive<Table>(data, size, &Table::is_table);
}
