// Any bytes as one world-sync record (the first byte chooses the form with
// or without a tile), then the object made of it: the reader stays within
// the bytes and its nesting, and the maker takes whatever it read.
#include "app/byte_records.h"
#include "app/click_helpers.h"
#include "support/npc_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	test_support::npc_fuzz_world();
	const bool with_position = (data[0] & 1) != 0;
	uint64_t pos = 0;
	Sync_object_record record;
	const bool read = read_sync_object(data + 1, size - 1, pos, with_position, 0, record);
	if (pos > size - 1) {
		std::abort();
	}
	if (read) {
		if (record.raw.size() != pos) {
			std::abort();
		}
		if (Game_object_shared made = create_object_from_sync_record(record)) {
			if (matches_sync_record(*made, record, false) && made->get_shapenum() != static_cast<int>(record.shape)) {
				std::abort();
			}
		}
	}
	return 0;
}
