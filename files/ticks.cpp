#include "files/ticks.h"

#include <SDL3/SDL_timer.h>

#include <utility>

namespace Ticks {
namespace {
Source& current() {
	static Source source;
	return source;
}
}  // namespace

uint64_t now_ms() {
	const Source& source = current();
	return source ? source() : SDL_GetTicks();
}

void set_source(Source source) { current() = std::move(source); }

Manual_clock::Manual_clock(uint64_t start_ms) : now_(start_ms) {
	set_source([this] { return now_; });
}

Manual_clock::~Manual_clock() { set_source(nullptr); }
}  // namespace Ticks
