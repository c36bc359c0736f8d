// The Guardian's speech: the synthetic game's records and subtitles in both
// modes, records cut short, a code 0 first, and text without line ends.
#include "seeds.h"

#include "support/bg_intro_fixtures.h"

#include <string>

namespace {
using fuzz_seeds::Seed;

Seed speech_seed(uint8_t steer, const test_support::Bytes& timing, const std::string& text) {
	Seed seed{steer, static_cast<uint8_t>(timing.size() & 0xFF), static_cast<uint8_t>(timing.size() >> 8)};
	seed.insert(seed.end(), timing.begin(), timing.end());
	seed.insert(seed.end(), text.begin(), text.end());
	return seed;
}

std::vector<Seed> speech_inputs() {
	using namespace test_support;
	const Bytes records = bg_intro_timing_bytes(bg_intro_records());
	std::string text;
	for (const std::string& line : bg_intro_subtitles()) {
		text += line + "\r\n";
	}
	Bytes cut(records.begin(), records.end() - 1);
	return {speech_seed(0, records, text),
	        speech_seed(3 | 40 << 2, records, text),
	        speech_seed(2, cut, "one\r"),
	        speech_seed(1, bg_intro_timing_bytes({{0, 0}, {5, 9}}), "no line end"),
	        speech_seed(0, bg_intro_timing_bytes({{65535, 8}, {65535, 9}}), "")};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_guardian_speech, speech_inputs);
