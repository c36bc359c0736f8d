#include "app/hold_log.h"

#include "files/trace_line.h"

#include <SDL3/SDL_timer.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
bool hold_log_tried = false;
// Stays open for the rest of the run; the process's exit closes it.
std::FILE* hold_log_file = nullptr;
} // namespace

void log_hold_line(const char* format, ...) {
	if (!hold_log_tried) {
		hold_log_tried = true;
		if (const char* path = std::getenv("LNTF_HOLD_LOG")) {
			hold_log_file = std::fopen(path, "a");
		}
	}
	if (hold_log_file == nullptr) {
		return;
	}
	std::fprintf(hold_log_file, "%u ", static_cast<unsigned>(SDL_GetTicks()));
	va_list args;
	va_start(args, format);
	write_trace_line(hold_log_file, format, args);
	va_end(args);
}
