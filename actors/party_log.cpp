#include "actors/party_log.h"

#include <cstdarg>
#include <cstdlib>

std::FILE* party_log_file() {
	// Never closed: lines may be written up to the process's end.
	static std::FILE* const file = [] () -> std::FILE* {
		const char* path = std::getenv("LNTF_PARTY_LOG");
		if (path == nullptr) {
			return nullptr;
		}
		return std::fopen(path, "w");
	}();
	return file;
}

void party_log_print(const char* format, ...) {
	std::FILE* file = party_log_file();
	if (file == nullptr) {
		return;
	}
	va_list args;
	va_start(args, format);
	std::vfprintf(file, format, args);
	va_end(args);
	std::fflush(file);
}
