/*
 * Splits one fuzz input into parts at a fixed separator and joins parts back the same way; split
 * parts are views into the caller's bytes, which must outlive them.
 */
#include "support/fuzz_parts.h"

namespace test_support {
std::vector<std::string_view> split_fuzz_parts(const uint8_t* data, size_t size, size_t max_parts) {
	std::vector<std::string_view> parts;
	std::string_view rest(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
	// One place is kept for the rest, so even max_parts 0 gives one part.
	while (parts.size() + 1 < max_parts) {
		const size_t at = rest.find(fuzz_part_separator);
		if (at == std::string_view::npos) {
			break;
		}
		parts.push_back(rest.substr(0, at));
		rest.remove_prefix(at + fuzz_part_separator.size());
	}
	parts.push_back(rest);
	return parts;
}

std::string join_fuzz_parts(const std::vector<std::string>& parts) {
	std::string joined;
	for (size_t i = 0; i < parts.size(); ++i) {
		if (i > 0) {
			joined += fuzz_part_separator;
		}
		joined += parts[i];
	}
	return joined;
}
} // namespace test_support
