#include "files/ticks.h"
#include "files/ticks_hook.h"

#include <SDL3/SDL_timer.h>

#include <cstdint>
#include <utility>

namespace Ticks {
namespace {
Source& current() {
	static Source source;
	return source;
}

// The hand-stepped clock while one is installed.
Manual_clock*& manual() {
	static Manual_clock* clock = nullptr;
	return clock;
}

Sleep_hook& sleep_hook() {
	static Sleep_hook hook;
	return hook;
}
}  // namespace

uint64_t now_ms() {
	const Source& source = current();
	return source ? source() : SDL_GetTicks();
}

void set_source(Source source) {
	current() = std::move(source);
	manual() = nullptr;
}

void sleep_ms(uint64_t ms) {
	if (Manual_clock* clock = manual()) {
		clock->advance(ms);
	} else {
		SDL_Delay(static_cast<Uint32>(ms > UINT32_MAX ? UINT32_MAX : ms));
	}
	if (const Sleep_hook& hook = sleep_hook()) {
		hook(now_ms());
	}
}

void set_sleep_hook(Sleep_hook hook) { sleep_hook() = std::move(hook); }

Manual_clock::Manual_clock(uint64_t start_ms) : now_(start_ms) {
	set_source([this] { return now_; });
	manual() = this;
}

Manual_clock::~Manual_clock() { set_source(nullptr); }
}  // namespace Ticks
