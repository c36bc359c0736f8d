#ifndef LNTF_GAME_GLIDE_LOG_H
#define LNTF_GAME_GLIDE_LOG_H

#include <cstdio>

// The trace of smooth walking and smooth view scrolling, into the file that
// LNTF_GLIDE_LOG names. It is opened (truncated) on first use and stays open;
// an unset or empty variable, or a file that cannot be made, means no trace.
FILE* glide_log_file();
bool glide_log_open();
// One line (a newline is added), flushed at once; nothing without a file.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void glide_log_print(const char* format, ...);

#endif
