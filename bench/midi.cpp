// Reading standard MIDI files of format 1 with 16 tracks (bytes per second, at
// three sizes to show it grows linearly), and a rendering driver stepping four
// dense sequences into a device that discards what it gets (events per
// second of audio rendered). An XMIDI track of notes that all start at once,
// each outlasting the last, read and played for its first second at three
// sizes: the note-off placing and the sounding-note chain must grow no faster
// than n log n.
#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "files/data_source.h"
#include "support/midi_fixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

namespace {
// 16 tracks, each of one channel's notes with running status and now and
// then a controller, up to about `bytes` in all.
std::vector<uint8_t> smf_of_size(size_t bytes) {
	std::vector<std::vector<uint8_t>> tracks;
	for (int c = 0; c < 16; ++c) {
		test_support::Smf_track t;
		size_t i = 0;
		while (t.bytes().size() < bytes / 16) {
			const uint8_t note = uint8_t(36 + (i * 7 + size_t(c)) % 60);
			t.event(uint32_t(i % 3 == 0 ? 12 : 0), {uint8_t(0x90 | c), note, 100});
			t.event(uint32_t(20 + i % 7), {uint8_t(0x90 | c), note, 0});
			if (i % 16 == 0) {
				t.event(0, {uint8_t(0xB0 | c), 7, uint8_t(80 + i % 40)});
			}
			++i;
		}
		t.end();
		tracks.push_back(t.bytes());
	}
	return test_support::smf_file(1, 96, tracks);
}

void BM_read_format1_smf(benchmark::State& state) {
	const std::vector<uint8_t> file = smf_of_size(size_t(state.range(0)) * 1024);
	{
		// Fills the event pool once, as a running game's pool is filled.
		IBufferDataView source(file.data(), file.size());
		XMidiFile warm(&source, XMidiFile::convert_mt32_to_gm, "");
	}
	for (auto _ : state) {
		IBufferDataView source(file.data(), file.size());
		XMidiFile reader(&source, XMidiFile::convert_mt32_to_gm, "");
		benchmark::DoNotOptimize(reader.event_list(0));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_read_format1_smf)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

// A synthesiser that renders nothing and only counts what it is sent.
class Null_device_driver : public LowLevelMidiDriver {
public:
	Null_device_driver() : LowLevelMidiDriver("Null") {}
	bool producesSamples() override { return true; }
	uint64_t messages = 0;

protected:
	int openDevice() override { return 0; }
	void closeDevice() override {}
	void send(uint32_t) override { ++messages; }
	void sendSysexData(uint8_t, const uint8_t*, uint16_t) override { ++messages; }
};

// No mixer takes the close here, so the driver is closed by hand.
void close_driver(Null_device_driver& driver, std::vector<int16_t>& buffer) {
	MidiCommand close;
	close.type = MidiCommand::CMD_CLOSE;
	driver.post_command(close);
	driver.renderSamples(buffer.data(), 4);
	driver.destroyMidiDriver();
}

// A note every tick on a channel of its own, chords every 4 ticks,
// controllers between: repeated, so that it never ends.
Midi_event_list* dense_list(int channel) {
	Midi_event_list* list = new_midi_event_list();
	Midi_event** tail = &list->events;
	auto add = [&](int32_t time, uint8_t status, uint8_t d0, uint8_t d1, uint32_t len) {
		Midi_event* e = new_midi_event();
		e->time = time;
		e->status = status;
		e->data[0] = d0;
		e->data[1] = d1;
		e->len = len;
		*tail = e;
		tail = &e->next;
	};
	for (int32_t t = 0; t < 1200; ++t) {
		add(t, uint8_t(0x90 | channel), uint8_t(40 + t % 40), 100, 3);
		if (t % 4 == 0) {
			add(t, uint8_t(0x90 | channel), uint8_t(44 + t % 40), 90, 6);
			add(t, uint8_t(0x90 | channel), uint8_t(47 + t % 40), 80, 6);
		}
		add(t, uint8_t(0xB0 | channel), 1, uint8_t(t % 128), 0);
		add(t, uint8_t(0xE0 | channel), 0, uint8_t(64 + t % 8), 0);
	}
	list->chan_mask = uint16_t(1u << channel);
	return list;
}

void BM_render_four_dense_sequences(benchmark::State& state) {
	std::ostringstream sink;
	std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
	auto driver = std::make_shared<Null_device_driver>();
	driver->startMidiDriver(44100, true);
	for (int n = 0; n < 4; ++n) {
		Midi_event_list* list = dense_list(n);
		driver->playSequence(n, list, true, 255, -1);
		list->release();
	}
	std::vector<int16_t> buffer(2 * 1024);
	driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	const uint64_t before = driver->messages;
	for (auto _ : state) {
		driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	}
	state.SetItemsProcessed(int64_t(driver->messages - before));
	state.counters["audio_seconds"] = benchmark::Counter(double(state.iterations()) * 1024 / 44100);
	close_driver(*driver, buffer);
	std::cerr.rdbuf(err);
}
BENCHMARK(BM_render_four_dense_sequences);

// `notes` note-ons at tick 0 on one channel, note i lasting notes + i ticks:
// every note-off falls after all the earlier ones. Six bytes a note.
std::vector<uint8_t> overlapping_xmidi(int notes) {
	test_support::Xmidi_track t;
	for (int i = 0; i < notes; ++i) {
		t.note(0, uint8_t(i % 128), 100, uint32_t(notes + i));
	}
	t.end();
	return test_support::xmidi_form(t.bytes());
}

void BM_read_overlapping_xmidi(benchmark::State& state) {
	const std::vector<uint8_t> file = overlapping_xmidi(int(state.range(0)));
	std::ostringstream sink;
	std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());  // the lone-form warning
	for (auto _ : state) {
		IBufferDataView source(file.data(), file.size());
		XMidiFile reader(&source, XMidiFile::convert_none, "");
		benchmark::DoNotOptimize(reader.event_list(0));
	}
	std::cerr.rdbuf(err);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_read_overlapping_xmidi)->Arg(8000)->Arg(16000)->Arg(32000)->Arg(128000)->Unit(benchmark::kMillisecond);

// The first second of audio of the same track on the audio thread's side:
// every note-on enters the sounding chain behind all the others.
void BM_play_overlapping_xmidi_first_second(benchmark::State& state) {
	const std::vector<uint8_t> file = overlapping_xmidi(int(state.range(0)));
	std::ostringstream sink;
	std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
	IBufferDataView source(file.data(), file.size());
	XMidiFile reader(&source, XMidiFile::convert_none, "");
	auto driver = std::make_shared<Null_device_driver>();
	driver->startMidiDriver(44100, true);
	std::vector<int16_t> buffer(2 * 1024);
	for (auto _ : state) {
		driver->playSequence(0, reader.event_list(0), false, 255, -1);
		for (int frames = 0; frames < 44100; frames += 1024) {
			driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
		}
		driver->stopSequence(0);
		driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	}
	close_driver(*driver, buffer);
	std::cerr.rdbuf(err);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_play_overlapping_xmidi_first_second)->Arg(8000)->Arg(16000)->Arg(32000)->Arg(128000)->Unit(benchmark::kMillisecond);
}  // namespace
