#ifndef LNTF_FILES_ASSERTIONS_H
#define LNTF_FILES_ASSERTIONS_H

#include <string_view>

// An internal invariant: when it does not hold the program names the source
// and the expression on the error stream and ends, in every build type.
[[noreturn]] void assertion_failed(const char* source, int line, const char* expression);

// How a report names its source: a path keeps its last two parts, the
// folder and the file name, as the build passes absolute paths; a plain
// name stays as it is.
std::string_view assertion_source(const char* source);

#define LNTF_ASSERT(expr, source)                                                                                      \
	do {                                                                                                               \
		if (!(expr)) {                                                                                                 \
			assertion_failed(source, __LINE__, #expr);                                                                 \
		}                                                                                                              \
	} while (false)

// A loop invariant that holds by construction: checked in debug builds
// only, so the loops it guards cost nothing in a release build, and its
// report names the file. Unevaluated in a release build, so what it names
// still counts as used.
#ifdef NDEBUG
#define LNTF_DEBUG_ASSERT(expr) static_cast<void>(sizeof((expr) ? 1 : 0))
#else
#define LNTF_DEBUG_ASSERT(expr) ((expr) ? static_cast<void>(0) : assertion_failed(__FILE__, __LINE__, #expr))
#endif

#endif
