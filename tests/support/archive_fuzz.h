#ifndef LNTF_TESTS_SUPPORT_ARCHIVE_FUZZ_H
#define LNTF_TESTS_SUPPORT_ARCHIVE_FUZZ_H

#include "files/exceptions.h"
#include "files/u7file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {
// Any bytes as an archive of one kind: recognising, indexing and reading every
// entry must neither crash nor place an entry outside the bytes, and what the
// kind's test accepts its reader must index without refusing.
template <class Kind>
int fuzz_archive(const uint8_t* data, size_t size, bool (*is_kind)(IDataSource&)) {
	IBufferDataView probe(data, size);
	const bool recognised = is_kind(probe);
	try {
		U7DataBuffer<Kind> archive("fuzz", std::make_unique<IBufferDataView>(data, size));
		IDataSource& src = *archive.get_data_source();
		for (size_t i = 0; i < archive.entry_count() && i < 4096; ++i) {
			const Entry_location loc = archive.get_entry_location(uint32_t(i));
			if (loc.size != 0 && (loc.size > size || loc.offset > size - loc.size)) {
				__builtin_trap();
			}
			std::vector<uint8_t> bytes(loc.size);
			src.clear_error();
			src.seek(loc.offset);
			src.read_bytes(bytes.data(), bytes.size());
			if (src.has_failed() && loc.size != 0) {
				__builtin_trap();
			}
		}
	} catch (const file_exception&) {
		if (recognised) {
			__builtin_trap();
		}
	}
	return 0;
}
}  // namespace test_support

#endif
