#include "files/ticks.h"
#include "files/ticks_hook.h"

#include <SDL3/SDL_timer.h>

#include <cstdint>
#include <utility>
#include <vector>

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

// The timers of the hand-stepped clock, in the order they were made.
struct Manual_timer {
	uint32_t id;
	uint64_t due;
	uint32_t interval;
	Timer_callback callback;
	void* userdata;
};
std::vector<Manual_timer>& manual_timers() {
	static std::vector<Manual_timer> timers;
	return timers;
}
uint32_t last_manual_timer = 0;
}  // namespace

uint32_t add_timer(uint32_t ms, Timer_callback callback, void* userdata) {
	if (callback == nullptr) {
		return 0;
	}
	if (Manual_clock* clock = manual()) {
		if (++last_manual_timer == 0) {
			++last_manual_timer;
		}
		manual_timers().push_back(Manual_timer{last_manual_timer, clock->now() + ms, ms, callback, userdata});
		return last_manual_timer;
	}
	return SDL_AddTimer(ms, callback, userdata);
}

bool remove_timer(uint32_t id) {
	std::vector<Manual_timer>& timers = manual_timers();
	for (auto it = timers.begin(); it != timers.end(); ++it) {
		if (it->id == id) {
			timers.erase(it);
			return true;
		}
	}
	return id != 0 && SDL_RemoveTimer(id);
}

void Manual_clock::set(uint64_t ms) {
	now_ = ms;
	if (manual() != this) {
		return;
	}
	// Each due timer leaves the list before it runs, so that a callback may
	// add or remove timers.
	std::vector<Manual_timer>& timers = manual_timers();
	for (size_t i = 0; i < timers.size();) {
		if (timers[i].due > now_) {
			++i;
			continue;
		}
		const Manual_timer due = timers[i];
		timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
		due.callback(due.userdata, due.id, due.interval);
		i = 0;
	}
}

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

Manual_clock::~Manual_clock() {
	set_source(nullptr);
	manual_timers().clear();
}
}  // namespace Ticks
