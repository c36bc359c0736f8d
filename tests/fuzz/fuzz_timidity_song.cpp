// Any bytes as a standard MIDI file for song mode, read and played for a
// while: as a whole file, and as the body of a track after a valid header.
#include "audio/midi_drivers/timidity/timidity.h"
#include "audio/midi_drivers/timidity/timidity_state.h"
#include "support/timidity_fuzz.h"

#include <cstring>

namespace {
void read_and_play(const std::vector<uint8_t>& bytes) {
	test_support::timidity_fuzz_open();
	const std::string name = test_support::timidity_fuzz_file(bytes, "input.mid");
	Timidity_song* song = timidity_load_song(name.c_str());
	if (song) {
		if (song->events.empty() || song->events.back().type != timidity_event_eot) {
			__builtin_trap();
		}
		timidity_start_song(song);
		std::vector<int16_t> out(2 * 4096);
		for (int i = 0; i < 8 && timidity_song_active(); ++i) {
			timidity_play_file(out.data(), 4096);
		}
		timidity_free_song(song);
	}
	timidity_close();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::vector<uint8_t> file(data, data + size);
	read_and_play(file);
	const uint8_t header[22] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
	                            uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
	std::vector<uint8_t> headed(sizeof header + size);
	std::memcpy(headed.data(), header, sizeof header);
	if (size) {
		std::memcpy(headed.data() + sizeof header, data, size);
	}
	read_and_play(headed);
	return 0;
}
