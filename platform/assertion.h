#ifndef LNTF_PLATFORM_ASSERTION_H
#define LNTF_PLATFORM_ASSERTION_H

#include <string>

// The engine's internal invariants: a failed one names its expression, the
// source file and the line on standard error and ends the program, as the
// runtime library's assertion report does. Checked in debug builds only,
// so the loops they guard cost nothing in a release build.
namespace platform {
// "Assertion failed: <expression>, file <folder/file>, line <line>"; the
// file keeps its last two path parts, the folder and the name.
std::string assertion_text(const char* expression, const char* file, int line);
[[noreturn]] void assertion_failed(const char* expression, const char* file, int line);
} // namespace platform

#ifdef NDEBUG
// Unevaluated, so what it names still counts as used.
#define LNTF_ASSERT(expression) static_cast<void>(sizeof((expression) ? 1 : 0))
#else
#define LNTF_ASSERT(expression)                                                                                        \
	((expression) ? static_cast<void>(0) : ::platform::assertion_failed(#expression, __FILE__, __LINE__))
#endif

#endif
