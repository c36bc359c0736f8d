#ifndef LNTF_FILES_TICKS_HOOK_H
#define LNTF_FILES_TICKS_HOOK_H

#include <cstdint>
#include <functional>

// Something to run after every wait of the engine clock (Ticks::sleep_ms),
// with the clock's time then: timed input for the tests and replays of the
// sequences that block the main thread. An empty hook removes it.
namespace Ticks {
using Sleep_hook = std::function<void(uint64_t now_ms)>;
void set_sleep_hook(Sleep_hook hook);

// Whether a hand-stepped clock (Manual_clock) is installed. Nothing but the
// thread that steps it moves it, so a wait that watches it in real time
// could never see it move: such a wait ends at once instead.
bool hand_stepped();
} // namespace Ticks

#endif
