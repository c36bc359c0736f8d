/*
 * Walks the log once, line by line, keeping the first time of each kind and counting the presents.
 */
#include "support/start_frames.h"

#include <charconv>

namespace test_support {

Start_frames read_start_frames(std::string_view log) {
	Start_frames frames;
	while (!log.empty()) {
		const size_t end = log.find('\n');
		if (end == std::string_view::npos) {
			// The writer ends every line: a rest without one was cut off.
			break;
		}
		const std::string_view line = log.substr(0, end);
		log.remove_prefix(end + 1);
		const size_t space = line.find(' ');
		if (space == std::string_view::npos) {
			continue;
		}
		const std::string_view kind = line.substr(0, space);
		const std::string_view number = line.substr(space + 1);
		int64_t ns = 0;
		const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), ns);
		// The number must fill the rest of the line, so "present 12x" is passed over.
		if (error != std::errc{} || rest != number.data() + number.size()) {
			continue;
		}
		if (kind == "poll") {
			if (!frames.first_poll) {
				frames.first_poll = ns;
			}
		} else if (kind == "present") {
			frames.presents++;
			if (!frames.first_present) {
				frames.first_present = ns;
			}
			// This comes before the count below, so the first game frame is not counted as a start
			// frame: present 5, poll 7, present 9 gives game frame 9 and one start present.
			if (frames.first_poll && !frames.first_game_frame) {
				frames.first_game_frame = ns;
			}
			if (!frames.first_game_frame) {
				frames.start_presents++;
			}
		}
	}
	return frames;
}

} // namespace test_support
