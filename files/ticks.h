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

// A hand-stepped clock for tests: installs itself while alive.
class Manual_clock {
public:
	explicit Manual_clock(uint64_t start_ms = 0);
	~Manual_clock();
	Manual_clock(const Manual_clock&) = delete;
	Manual_clock& operator=(const Manual_clock&) = delete;
	void advance(uint64_t ms) { now_ += ms; }
	void set(uint64_t ms) { now_ = ms; }
	uint64_t now() const { return now_; }

private:
	uint64_t now_;
};
}  // namespace Ticks

#endif
