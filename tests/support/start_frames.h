#ifndef LNTF_TESTS_SUPPORT_START_FRAMES_H
#define LNTF_TESTS_SUPPORT_START_FRAMES_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace test_support {

// What a start-up showed, read from the lines that the present probe
// (bench/present_probe) wrote: "present <ns>" after each frame presented,
// "poll <ns>" before the program's first look at SDL's events; times on the
// monotonic clock, in nanoseconds.
//
// The first game frame is the first present after that first poll. The
// start's own frames (the window made, the palette shown, the loading
// picture, the busy colours turning, each step of the fades, the cleared
// screen) come from code that never polls; the main loop polls at the head
// of a full pass and presents at its end. Their count is no sign: the busy
// colours turn by the clock and a late fade step is not shown, so it varies
// with the machine's load.
struct Start_frames {
	std::optional<int64_t> first_present;
	std::optional<int64_t> first_poll;
	std::optional<int64_t> first_game_frame;
	int start_presents = 0; // presents before the first game frame (all, without one)
	int presents = 0;
};

// Lines that are not whole (no number, a number cut off by the end of the
// text without its line end) are passed over.
Start_frames read_start_frames(std::string_view log);

} // namespace test_support

#endif
