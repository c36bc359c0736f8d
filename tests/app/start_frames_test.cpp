// The start-up benchmark's reading of what the present probe wrote: which
// present is the first game frame.
#include "support/start_frames.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

struct Case {
	const char* name;
	std::string log;
	std::optional<int64_t> first_present;
	std::optional<int64_t> first_game_frame;
	int start_presents;
	int presents;
};

TEST(Start_frames, TheFirstGameFrameIsTheFirstPresentAfterTheFirstPoll) {
	const Case cases[] = {
	    // The window, the palette, the loading picture, two fade steps and
	    // the cleared screen; then the main loop polls and presents.
	    {"start then loop",
	     "present 10\npresent 20\npresent 30\npresent 50\npresent 70\npresent 90\npoll 95\npresent 99\n"
	     "present 120\n",
	     10, 99, 6, 8},
	    // A present stamped at the very poll's time still follows it.
	    {"poll and present at once", "present 5\npoll 40\npresent 40\n", 5, 40, 1, 2},
	    {"polled before any frame", "poll 3\npresent 8\npresent 9\n", 8, 8, 0, 2},
	    // A bare start never polls: it shows the start's frames only.
	    {"never polled", "present 7\n", 7, std::nullopt, 1, 1},
	    // Ended (or was ended) after its poll but before a frame of the loop.
	    {"no frame after the poll", "present 7\npresent 8\npoll 9\n", 7, std::nullopt, 2, 2},
	    {"nothing shown", "", std::nullopt, std::nullopt, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const test_support::Start_frames frames = test_support::read_start_frames(c.log);
		EXPECT_EQ(frames.first_present, c.first_present);
		EXPECT_EQ(frames.first_game_frame, c.first_game_frame);
		EXPECT_EQ(frames.start_presents, c.start_presents);
		EXPECT_EQ(frames.presents, c.presents);
	}
}

TEST(Start_frames, LinesThatAreNotWholeArePassedOver) {
	const struct {
		const char* name;
		std::string log;
		std::optional<int64_t> first_game_frame;
		int presents;
	} cases[] = {
	    // The last line cut off as the program ended, before its line end.
	    {"cut at the end", "present 10\npoll 20\npresent 3", std::nullopt, 1},
	    {"cut poll", "present 10\npoll 2", std::nullopt, 1},
	    {"no number", "present 10\npoll\npresent 30\n", std::nullopt, 2},
	    {"number with rubbish", "present 10\npoll 20x\npresent 30\n", std::nullopt, 2},
	    {"a kind it does not know", "present 10\nflip 15\npoll 20\npresent 30\n", 30, 2},
	    {"empty lines", "\n\npresent 10\n\npoll 20\npresent 30\n", 30, 2},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const test_support::Start_frames frames = test_support::read_start_frames(c.log);
		EXPECT_EQ(frames.first_game_frame, c.first_game_frame);
		EXPECT_EQ(frames.presents, c.presents);
	}
}

} // namespace
