#ifndef LNTF_GAME_GLIDE_LOG_H
#define LNTF_GAME_GLIDE_LOG_H

#include <cstdio>

// The glide trace: one line per smooth step or scroll, written to the file
// named by the environment variable LNTF_GLIDE_LOG. The variable is read on
// the first call; the file (or none) stays for the life of the process.
FILE* glide_log_file();
bool glide_log_open();
// printf-style; a newline follows and the file is flushed. Nothing while no
// file is open.
void glide_log_print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

#endif
