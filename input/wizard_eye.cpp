/*
 * Records each call in two variables and returns at once, without waiting.
 */
#include "input/wizard_eye.h"

namespace {
int calls = 0;
int32_t last_limit = 0;
} // namespace

void wizard_eye_loop(int32_t limit_ms) {
	++calls;
	last_limit = limit_ms;
}

int wizard_eye_calls() {
	return calls;
}

int32_t wizard_eye_last_limit() {
	return last_limit;
}
