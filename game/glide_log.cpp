#include "game/glide_log.h"

#include "files/trace_line.h"

#include <cstdarg>
#include <cstdlib>

FILE* glide_log_file() {
	static FILE* file = [] () -> FILE* {
		const char* name = std::getenv("LNTF_GLIDE_LOG");
		if (name == nullptr || *name == '\0') {
			return nullptr;
		}
		return std::fopen(name, "w");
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
	write_trace_line(file, format, args);
	va_end(args);
}
