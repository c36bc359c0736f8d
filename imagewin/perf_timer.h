#ifndef LNTF_IMAGEWIN_PERF_TIMER_H
#define LNTF_IMAGEWIN_PERF_TIMER_H

#include <cstdint>
#include <functional>
#include <string>

// Named timers for the developer overlay. They measure exclusive time: a step
// measured inside another is not counted in the outer one. While the overlay
// is off every request gets one shared dummy and costs nothing.
class Perf_timer {
public:
	int64_t start = 0; // ns, shifted forward by the time of inner steps
	int64_t total = 0; // ns in the current cycle
	bool used = false;
	std::string name;
	Perf_timer* next = nullptr;
	Perf_timer* prev = nullptr;

	// 0 off, 1 frame rate only, 2 frame rate and every timer.
	static int overlay_mode();
	static void set_overlay_mode(int mode);
	// What the PERF_METRICS key does.
	static void cycle_overlay_mode() { set_overlay_mode((overlay_mode() + 1) % 3); }

	static Perf_timer* find_or_create(const char* prefix, const char* suffix, bool skip_used);
	static void start_timer(Perf_timer* timer);
	static void stop(Perf_timer* timer);
	// Clears every idle timer for a new measuring cycle; `frame` then measures
	// from now to the next cycle without being on the running list.
	static void new_cycle(Perf_timer* frame);

	// Heads of the two lists, most recent first.
	static Perf_timer* idle_list();
	static Perf_timer* running_list();

	// Time source in nanoseconds (SDL's by default); tests install their own.
	using Clock = std::function<int64_t()>;
	static void set_clock(Clock clock);

private:
	bool running = false;
	bool dummy = false;
};

int64_t perf_ticks_ns();

// A timing zone: the timer runs from construction to destruction, so every way
// out of the measured step stops it.
class Perf_zone {
public:
	Perf_zone(const char* prefix, const char* suffix = "", bool skip_used = false)
	    : timer(Perf_timer::find_or_create(prefix, suffix, skip_used)) {
		Perf_timer::start_timer(timer);
	}
	~Perf_zone() { Perf_timer::stop(timer); }
	Perf_zone(const Perf_zone&) = delete;
	Perf_zone& operator=(const Perf_zone&) = delete;

private:
	Perf_timer* timer;
};

#endif
