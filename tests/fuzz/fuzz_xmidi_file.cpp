// Any bytes as a music file under every conversion kind, also framed as the
// events of an XMIDI form and of a standard MIDI track, so that the event
// readers see the garbage too. Every track read is then played on a recording
// handler for a bounded time and written as a standard MIDI file, which must
// count the bytes it writes and read back.
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/midi_sequence.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "files/data_source.h"
#include "support/midi_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

namespace {
// Plays without keeping what it is sent.
class Counting_handler : public XMidiSequenceHandler {
public:
	void deliverSequenceEvent(uint16_t, uint32_t) override { ++events; }
	void deliverSequenceSysex(uint16_t, uint8_t, const uint8_t* data, uint16_t length) override {
		if (data != nullptr && length != 0) {
			volatile uint8_t last = data[length - 1];
			(void)last;
		}
		++events;
	}
	uint32_t currentTick(uint16_t) override { return clock; }
	void storeCallbackValue(uint16_t, uint32_t) override {}
	int globalVolume() override { return 100; }
	uint32_t clock = 0;
	uint64_t events = 0;
};

void play_and_write(Midi_event_list* list) {
	Counting_handler handler;
	list->increment_counter();
	auto* seq = new Midi_sequence(&handler, 0, list, true, 255, 126);
	for (int step = 0; step < 400; ++step) {
		handler.clock += 50;
		for (int i = 0; i < 256 && seq->play_due_events() == 0; ++i) {
		}
		if (step == 100) {
			seq->pause();
		} else if (step == 120) {
			seq->resume();
		} else if (step == 200) {
			seq->set_speed(step % 7 == 0 ? 0 : 333);
		}
	}
	seq->ms_until_next();
	seq->reset_channels();
	seq->release_events();
	delete seq;

	const uint32_t size = list->write_smf(nullptr);
	if (size == 0) {
		return;
	}
	std::vector<uint8_t> bytes(size);
	OBufferDataSpan out(bytes.data(), bytes.size());
	if (list->write_smf(&out) != size || !out.good() || out.get_pos() != size) {
		__builtin_trap();
	}
	IBufferDataView again(bytes.data(), bytes.size());
	XMidiFile reread(&again, XMidiFile::convert_none, "");
	if (reread.number_of_tracks() != 1) {
		__builtin_trap();  // what the writer writes, the reader reads
	}
}

void read_all_kinds(const std::vector<uint8_t>& bytes) {
	for (int kind = 0; kind <= 9; ++kind) {
		IBufferDataView source(bytes.data(), bytes.size());
		XMidiFile reader(&source, kind, kind % 2 == 0 ? "" : "Fuzz");
		for (uint32_t t = 0; t < reader.number_of_tracks() && t < 8; ++t) {
			Midi_event_list* list = reader.event_list(t);
			if (list == nullptr) {
				__builtin_trap();
			}
			play_and_write(list);
		}
	}
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// The readers' messages would flood the output.
	std::ostringstream sink;
	std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
	std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
	const std::vector<uint8_t> raw(data, data + size);
	read_all_kinds(raw);
	read_all_kinds(test_support::xmidi_form(raw));
	read_all_kinds(test_support::smf_file(uint16_t(size % 3), uint16_t(1 + size % 480), {raw, raw}));
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	return 0;
}
