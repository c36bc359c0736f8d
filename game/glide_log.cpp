/*
 * Keeps one trace file for the whole process, opened and emptied on first use; a missing or empty
 * variable or a failed open leaves it null, and printing then does nothing.
 */
#include "game/glide_log.h"

#include <cstdarg>
#include <cstdlib>

FILE* glide_log_file() {
	static FILE* const file = [] {
		const char* path = std::getenv("LNTF_GLIDE_LOG");
		return path != nullptr && *path != '\0' ? std::fopen(path, "w") : nullptr;
	}();
	return file;
}

bool glide_log_open() {
	return glide_log_file() != nullptr;
}

void glide_log_print(const char* format, ...) {
	FILE* file = glide_log_file();
	if (file == nullptr) {
		return;
	}
	va_list args;
	va_start(args, format);
	std::vfprintf(file, format, args);
	va_end(args);
	std::fputc('\n', file);
	std::fflush(file);
}
