/*
 * Prints through vfprintf, which uses args up, then flushes at once.
 */
#include "files/trace_line.h"

void write_trace_line(FILE* file, const char* format, va_list args) {
	std::vfprintf(file, format, args);
	std::fputc('\n', file);
	std::fflush(file);
}
