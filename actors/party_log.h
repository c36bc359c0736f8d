#ifndef LNTF_ACTORS_PARTY_LOG_H
#define LNTF_ACTORS_PARTY_LOG_H

#include <cstdio>

// The trace of the party's formation and single-file decisions: the file
// LNTF_PARTY_LOG names, opened (truncated) on first use and kept for the
// life of the process. Null while the variable is unset or the file could
// not be opened; the first answer stays.
std::FILE* party_log_file();
// One printf-style line into the trace, flushed at once; nothing without it.
void party_log_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
