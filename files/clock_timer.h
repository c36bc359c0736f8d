#ifndef LNTF_FILES_CLOCK_TIMER_H
#define LNTF_FILES_CLOCK_TIMER_H

#include <cstdint>

// One-shot timers of the engine clock (Ticks). Normally SDL's timers, whose
// callback runs on SDL's timer thread; while a Ticks::Manual_clock is
// installed, timers of that clock, which run on the thread that next reads
// the clock (Ticks::now_ms) once it has been moved past their time, so that
// a test or a replay steps them with the clock. The callback's answer is
// ignored: the timers never repeat.
namespace Ticks {
using Timer_callback = uint32_t (*)(void* userdata, uint32_t id, uint32_t interval);
// 0 when no timer could be made.
uint32_t add_timer(uint32_t ms, Timer_callback callback, void* userdata);
// False when the timer had run already or never was.
bool remove_timer(uint32_t id);
} // namespace Ticks

#endif
