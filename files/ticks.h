#ifndef LNTF_FILES_TICKS_H
#define LNTF_FILES_TICKS_H

#include <cstdint>
#include <functional>

// The one clock of the engine: milliseconds since start, from SDL's ticks
// unless a test (or a replay) installs its own source.
namespace Ticks {
using Source = std::function<uint64_t()>;

uint64_t now_ms();
// An empty source restores SDL's ticks.
void set_source(Source source);

// Waits ms milliseconds of the engine clock: SDL's delay, or, while a
// Manual_clock is installed, that clock moves on at once, so that a wait
// under a test costs no real time.
void sleep_ms(uint64_t ms);

// A one-shot timer of the engine clock that calls back after ms: SDL's
// timer, whose callback runs on SDL's timer thread, or, while a
// Manual_clock is installed, one that the clock calls on the thread that
// moves it past the time. The callback's answer is ignored (the timer never
// repeats). 0 when no timer could be made.
using Timer_callback = uint32_t (*)(void* userdata, uint32_t id, uint32_t interval);
uint32_t add_timer(uint32_t ms, Timer_callback callback, void* userdata);
// False when the timer had run already or never was.
bool remove_timer(uint32_t id);

// A hand-stepped clock for tests: installs itself while alive. Moving it
// runs the timers that come due.
class Manual_clock {
public:
	explicit Manual_clock(uint64_t start_ms = 0);
	~Manual_clock();
	Manual_clock(const Manual_clock&) = delete;
	Manual_clock& operator=(const Manual_clock&) = delete;
	void advance(uint64_t ms) { set(now_ + ms); }
	void set(uint64_t ms);
	uint64_t now() const { return now_; }

private:
	uint64_t now_;
};
}  // namespace Ticks

#endif
