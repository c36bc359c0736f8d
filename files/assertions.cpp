/*
 * Reports a broken invariant on the error stream and aborts, naming the source by a view into the
 * caller's string.
 */
#include "files/assertions.h"

#include <cstdio>
#include <cstdlib>

std::string_view assertion_source(const char* source) {
	std::string_view path = source ? source : "";
	const size_t last = path.find_last_of("/\\");
	if (last != std::string_view::npos && last > 0) {
		const size_t before = path.find_last_of("/\\", last - 1);
		// "/a/files/crc.cpp" becomes "files/crc.cpp"; "files/crc.cpp" has no second separator and
		// stays whole.
		if (before != std::string_view::npos) {
			path.remove_prefix(before + 1);
		}
	}
	return path;
}

void assertion_failed(const char* source, int line, const char* expression) {
	const std::string_view name = assertion_source(source);
	std::fprintf(stderr, "Assertion failed: %s (%.*s, line %d)\n", expression, static_cast<int>(name.size()),
	             name.data(), line);
	std::fflush(stderr);
	std::abort();
}
