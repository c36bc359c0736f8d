#ifndef LNTF_FILES_TRACE_LINE_H
#define LNTF_FILES_TRACE_LINE_H

#include <cstdarg>
#include <cstdio>

// One line of a trace file: the formatted text, a newline, and a flush, so
// that a crash loses no line written before it.
void write_trace_line(FILE* file, const char* format, va_list args);

#endif
