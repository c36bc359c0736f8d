// Any bytes as a text message file: parsing and the version rule must neither
// crash nor hold more entries than the text has lines.
#include "files/data_source.h"
#include "files/text_msg_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// The parser's warnings would drown the fuzzer's own output; a stream in
	// a failed state writes nothing.
	std::cerr.setstate(std::ios::badbit);
	IBufferDataView src(data, size);
	const Text_msg_file file = Text_msg_file::read(src);
	size_t entries = file.lines().entries().size();
	for (const auto& [name, list] : file.sections()) {
		entries += list.entries().size();
		// Numbered entries are bounded; unnumbered ones by the lines there are.
		if (list.size() > std::max<size_t>(Text_msg_file::max_entry_index, size) + 1) {
			__builtin_trap();
		}
	}
	if (entries > size) {
		__builtin_trap();
	}
	(void)file.get_version();
	return 0;
}
