#ifndef LNTF_FILES_ASSERTIONS_H
#define LNTF_FILES_ASSERTIONS_H

// An internal invariant: when it does not hold the program names the source
// and the expression on the error stream and ends, in every build type.
[[noreturn]] void assertion_failed(const char* source, int line, const char* expression);

#define LNTF_ASSERT(expr, source)                                                                                      \
	do {                                                                                                               \
		if (!(expr)) {                                                                                                 \
			assertion_failed(source, __LINE__, #expr);                                                                 \
		}                                                                                                              \
	} while (false)

#endif
