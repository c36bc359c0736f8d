/*
 * Reads a song from memory, starts its first event list on the driver and renders block after
 * block until the sequence stops.
 */
#include "support/midi_bench.h"

#include "audio/midi_drivers/midi_driver.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "files/data_source.h"

#include <benchmark/benchmark.h>

namespace bench_support {
int64_t play_song_on_driver(MidiDriver& driver, const std::vector<uint8_t>& song, std::vector<int16_t>& block) {
	IBufferDataView source(song.data(), song.size());
	XMidiFile reader(&source, XMidiFile::convert_none, "");
	driver.playSequence(0, reader.event_list(0), false, 255, -1);
	// Two samples of 2 bytes make a frame: 2048 samples are 1024 frames, 4096 bytes.
	const uint32_t frames = uint32_t(block.size() / 2);
	int64_t total = 0;
	do {
		driver.renderSamples(block.data(), frames * 4);
		benchmark::DoNotOptimize(block.data());
		// The last block counts whole, even if the song ends within it.
		total += frames;
	} while (driver.sequenceIsPlaying(0));
	return total;
}
} // namespace bench_support
