// The FM driver playing a MIDI fixture through renderSamples at 44,100 Hz
// stereo, as the mixer's callback asks for it: the sequencer, the driver's
// register writes and the chip together, in seconds of music a second.
#include "audio/midi_drivers/fmopl_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "files/data_source.h"
#include "support/adlib_timbre_fixtures.h"
#include "support/midi_fakes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace {
constexpr int rate = 44100;
constexpr int frames = 1024;

// Eight seconds, repeated: piano chords, a bass line with bends, a string
// melody with expression swells, and a drum pattern on a rhythm bank; eight
// or nine voices sound most of the time, so notes steal voices too.
Midi_event_list* song() {
	test_support::List_builder b;
	b.event(0, 0xC0, 0).event(0, 0xC1, 33).event(0, 0xC2, 48).controller(0, 2, 7, 100);
	const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
	for (int bar = 0; bar < 4; ++bar) {
		const int start = bar * 240;
		const auto& c = chords[bar];
		for (int beat = 0; beat < 4; ++beat) {
			const int t = start + beat * 60;
			for (int k = 0; k < 3; ++k) {
				b.note(t, 0, uint8_t(c[k]), 90, 55);
			}
			b.note(t, 1, uint8_t(c[0] - 24 + (beat % 2) * 7), 100, 50);
			b.event(t + 20, 0xE1, 0, 72).event(t + 40, 0xE1, 0, 64);
			b.note(t, 9, beat % 2 ? 38 : 36, 110, 10).note(t, 9, 42, 80, 5).note(t + 30, 9, 42, 60, 5);
		}
		b.note(start, 2, uint8_t(c[2] + 12), 70, 230).note(start + 120, 2, uint8_t(c[1] + 12), 70, 110);
		for (int s = 0; s < 240; s += 24) {
			b.controller(start + s, 2, 11, uint8_t(80 + s / 6));
		}
	}
	return b.take();
}

test_support::Bytes drum_library() {
	using test_support::Adlib_timbre;
	const Adlib_timbre kick{{0x00, 0x0B, 0xF8, 0x78, 0x00}, {0x00, 0x00, 0xF6, 0x46, 0x00}, 0x08};
	const Adlib_timbre snare{{0x0F, 0x00, 0xF8, 0x88, 0x00}, {0x01, 0x00, 0xF8, 0x68, 0x00}, 0x0E};
	const Adlib_timbre hat{{0x0F, 0x00, 0xFA, 0xA8, 0x00}, {0x0A, 0x00, 0xFA, 0xA8, 0x00}, 0x0E};
	return test_support::global_timbre_library({{36, 127, kick}, {38, 127, snare}, {42, 127, hat}});
}

void BM_fmopl_driver_render(benchmark::State& state) {
	std::ostringstream sink;
	std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
	std::shared_ptr<MidiDriver> driver = MidiDriver::createMidiDriver("FMOpl", rate, true);
	std::cout.rdbuf(out);
	if (!driver) {
		state.SkipWithError("FMOpl did not start");
		return;
	}
	const test_support::Bytes drums = drum_library();
	IBufferDataView source(drums.data(), drums.size());
	driver->readTimbreLibrary(&source, 2);
	Midi_event_list* list = song();
	driver->playSequence(0, list, true, 255, -1);
	list->release();
	std::vector<int16_t> buffer(2 * frames);
	int peak = 0;
	for (auto _ : state) {
		driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
		benchmark::DoNotOptimize(buffer.data());
	}
	for (int16_t s : buffer) {
		peak = std::max(peak, std::abs(int(s)));
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * frames);
	state.counters["music_s_per_s"] =
		benchmark::Counter(double(state.iterations()) * frames / rate, benchmark::Counter::kIsRate);
	state.counters["peak"] = peak;
	MidiCommand close;
	close.type = MidiCommand::CMD_CLOSE;
	std::static_pointer_cast<LowLevelMidiDriver>(driver)->post_command(close);
	driver->renderSamples(buffer.data(), 4);
}
}  // namespace

BENCHMARK(BM_fmopl_driver_render);
