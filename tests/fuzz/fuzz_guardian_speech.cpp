// Any bytes as the Guardian's timing data and subtitle text: the first byte
// chooses the mode, the next two where the timing data ends and the text
// begins. The records are read to the end, and the pre-speech and speech
// loops run on a manual clock without audio; every shown line is read whole
// and the loops always end.
#include "files/data_source.h"
#include "files/ticks.h"
#include "gamemgr/bg_intro.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Bg_intro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 3) {
		return 0;
	}
	const uint8_t steer = data[0];
	const size_t split = std::min<size_t>(size - 3, static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8);
	const std::vector<uint8_t> timing(data + 3, data + 3 + split);
	const std::vector<uint8_t> text(data + 3 + split, data + size);

	IBufferDataView records(timing.data(), timing.size());
	size_t count = 0;
	while (records.remaining() > 0) {
		const Guardian_record r = read_guardian_record(records);
		if (r.time_ms < 0 || r.time_ms > 1092250 || r.code < -1 || r.code > 255 || ++count > timing.size()) {
			__builtin_trap();
		}
	}

	Ticks::Manual_clock clock(1000);
	const bool speech = (steer & 1) != 0;
	const bool subtitles = (steer & 2) != 0;
	int passes = 0;
	int playing = (steer >> 2) * 40;
	Guardian_speech* self = nullptr;
	Guardian_speech::Hooks hooks;
	hooks.redraw = [&self] {
		const Guardian_face& face = self->face();
		if (face.middle < 1 || face.middle > 10 || face.bottom < 0 || face.bottom > 14 || face.grid < 1 ||
		    face.grid > 9) {
			__builtin_trap();
		}
		if (const char* line = self->shown_line()) {
			volatile size_t length = std::strlen(line);
			static_cast<void>(length);
		}
	};
	hooks.present_and_wait = [&](int ms, int) {
		// Bounded: the latest record is due within 1092250 ms.
		if (++passes > 200000) {
			__builtin_trap();
		}
		clock.advance(static_cast<uint64_t>(ms));
	};
	hooks.speech_playing = [&playing] { return playing-- > 0; };
	Guardian_speech loop(text, timing, speech, subtitles, hooks);
	self = &loop;
	loop.run_pre_speech();
	loop.run_speech();
	return 0;
}
