// Any bytes as a GUS patch, loaded and played: as a whole file, and after a
// valid header so that the sample records themselves are explored.
#include "audio/midi_drivers/timidity/timidity.h"
#include "audio/midi_drivers/timidity/timidity_state.h"
#include "support/timidity_fuzz.h"

#include <cstring>

namespace {
void load_and_play(const std::vector<uint8_t>& bytes) {
	test_support::timidity_fuzz_open();
	const std::string name = test_support::timidity_fuzz_file(bytes, "input.pat");
	Timidity_state& s = timidity_state();
	s.tonebank[0]->tone[0].instrument.reset(timidity_load_patch(name.c_str(), -1, -1, -1, -1, -1, -1));
	s.drumset[0]->tone[60].instrument.reset(timidity_load_patch(name.c_str(), -1, -1, 60, 1, 1, -1));
	bool none[128] = {};
	timidity_start(none, none);
	test_support::timidity_fuzz_play();
	timidity_close();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::vector<uint8_t> file(data, data + size);
	load_and_play(file);
	std::vector<uint8_t> headed(239 + (size ? size - 1 : 0), 0);
	std::memcpy(headed.data(), "GF1PATCH110\0ID#000002\0", 22);
	headed[82] = headed[151] = 1;
	headed[198] = size ? static_cast<uint8_t>(data[0] % 4) : 1;
	if (size > 1) {
		std::memcpy(headed.data() + 239, data + 1, size - 1);
	}
	load_and_play(headed);
	return 0;
}
