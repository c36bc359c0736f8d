#include "platform/assertion.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform {
std::string assertion_text(const char* expression, const char* file, int line) {
	std::string_view path = file ? file : "";
	// The build passes absolute paths; the folder and the name are what a
	// report needs to find the line.
	const size_t last = path.find_last_of("/\\");
	if (last != std::string_view::npos && last > 0) {
		const size_t before = path.find_last_of("/\\", last - 1);
		if (before != std::string_view::npos) {
			path.remove_prefix(before + 1);
		}
	}
	std::string text = "Assertion failed: ";
	text += expression ? expression : "";
	text += ", file ";
	text += path;
	text += ", line ";
	text += std::to_string(line);
	return text;
}

void assertion_failed(const char* expression, const char* file, int line) {
	const std::string text = assertion_text(expression, file, line);
	std::fprintf(stderr, "%s\n", text.c_str());
	std::fflush(stderr);
	std::abort();
}
} // namespace platform
