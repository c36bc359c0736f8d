/*
 * Gives the time from the installed source, or from SDL when there is none, and runs timers and
 * sleeps on the same clock. While a hand-stepped clock is installed, new timers wait in a list
 * here and go off inside now_ms, so moving that clock fires nothing until the time is asked for.
 * timers_lock guards that list and its id counter.
 */
#include "files/ticks.h"
#include "files/clock_timer.h"
#include "files/ticks_hook.h"

#include <SDL3/SDL_timer.h>

#include <cstdint>
#include <mutex>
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

// The timers of the hand-stepped clock, in the order they were made; other
// threads (the audio's) read the clock too.
struct Manual_timer {
	uint32_t id;
	uint64_t due;
	uint32_t interval;
	Timer_callback callback;
	void* userdata;
};
std::mutex timers_lock;
std::vector<Manual_timer> manual_timers;
uint32_t last_manual_timer = 0;

// Runs the timers due by the time now, each taken off the list first so
// that a callback may add or remove timers.
void run_due_timers(uint64_t now) {
	// Searches from the front again after each callback, which may have changed the list. Due
	// timers run in list order, not by due time.
	for (;;) {
		Manual_timer due{};
		{
			const std::lock_guard<std::mutex> hold(timers_lock);
			auto it = manual_timers.begin();
			while (it != manual_timers.end() && it->due > now) {
				++it;
			}
			if (it == manual_timers.end()) {
				return;
			}
			due = *it;
			manual_timers.erase(it);
		}
		// Called with the lock released, because add_timer and remove_timer take it and one thread
		// cannot lock a std::mutex twice.
		due.callback(due.userdata, due.id, due.interval);
	}
}
}  // namespace

uint64_t now_ms() {
	const Source& source = current();
	if (!source) {
		return SDL_GetTicks();
	}
	const uint64_t now = source();
	if (manual() != nullptr) {
		run_due_timers(now);
	}
	return now;
}

uint32_t add_timer(uint32_t ms, Timer_callback callback, void* userdata) {
	if (callback == nullptr) {
		return 0;
	}
	if (Manual_clock* clock = manual()) {
		const std::lock_guard<std::mutex> hold(timers_lock);
		// Skips 0 when the counter wraps, as 0 means no timer.
		if (++last_manual_timer == 0) {
			++last_manual_timer;
		}
		manual_timers.push_back(Manual_timer{last_manual_timer, clock->now() + ms, ms, callback, userdata});
		return last_manual_timer;
	}
	return SDL_AddTimer(ms, callback, userdata);
}

bool remove_timer(uint32_t id) {
	if (id == 0) {
		return false;
	}
	{
		const std::lock_guard<std::mutex> hold(timers_lock);
		for (auto it = manual_timers.begin(); it != manual_timers.end(); ++it) {
			if (it->id == id) {
				manual_timers.erase(it);
				return true;
			}
		}
	}
	return SDL_RemoveTimer(id);
}

void set_source(Source source) {
	current() = std::move(source);
	manual() = nullptr;
}

void sleep_ms(uint64_t ms) {
	if (Manual_clock* clock = manual()) {
		clock->advance(ms);
	} else {
		// SDL_Delay takes 32 bits; a longer wait is capped, where a plain cast would turn 2^32 ms
		// into 0.
		SDL_Delay(static_cast<Uint32>(ms > UINT32_MAX ? UINT32_MAX : ms));
	}
	if (const Sleep_hook& hook = sleep_hook()) {
		hook(now_ms());
	}
}

void set_sleep_hook(Sleep_hook hook) { sleep_hook() = std::move(hook); }

bool hand_stepped() { return manual() != nullptr; }

Manual_clock::Manual_clock(uint64_t start_ms) : now_(start_ms) {
	// Comes before manual is set, because set_source clears it.
	set_source([this] { return now_; });
	manual() = this;
}

Manual_clock::~Manual_clock() {
	// Goes first, as the source holds a pointer to this object.
	set_source(nullptr);
	const std::lock_guard<std::mutex> hold(timers_lock);
	manual_timers.clear();
}
}  // namespace Ticks
