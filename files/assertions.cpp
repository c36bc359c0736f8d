#include "files/assertions.h"

#include <cstdio>
#include <cstdlib>

void assertion_failed(const char* source, int line, const char* expression) {
	std::fprintf(stderr, "Assertion failed: %s (%s, line %d)\n", expression, source, line);
	std::fflush(stderr);
	std::abort();
}
