#ifndef LNTF_TESTS_SUPPORT_MIDI_FAKES_H
#define LNTF_TESTS_SUPPORT_MIDI_FAKES_H

#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio/midi_drivers/midi_sequence.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct Midi_event;
struct Midi_event_list;

namespace test_support {
// Builds an event list by hand, the events in the order given; the channel
// mask comes from the note-ons and the branch chain from the controller-120
// events, most recent first. The list is taken with one holder (count 0).
class List_builder {
public:
	List_builder();
	~List_builder();
	List_builder(const List_builder&) = delete;
	List_builder& operator=(const List_builder&) = delete;

	List_builder& event(int32_t time, uint8_t status, uint8_t d0, uint8_t d1 = 0);
	// A note-on with its duration (no note-off event, as the sequencer needs).
	List_builder& note(int32_t time, uint8_t channel, uint8_t note, uint8_t velocity, uint32_t duration);
	List_builder& controller(int32_t time, uint8_t channel, uint8_t controller, uint8_t value);
	List_builder& sysex(int32_t time, const std::vector<uint8_t>& data, uint8_t status = 0xF0);
	List_builder& meta(int32_t time, uint8_t type, const std::vector<uint8_t>& data);
	Midi_event_list* take();

private:
	Midi_event* append(int32_t time, uint8_t status, uint8_t d0, uint8_t d1);
	Midi_event_list* list;
	Midi_event* tail = nullptr;
};

// A copy of one event of a list, for comparing.
struct Event_copy {
	int32_t time;
	uint8_t status, d0, d1;
	uint32_t len;
	std::vector<uint8_t> data;  // SysEx and meta events
	bool operator==(const Event_copy&) const = default;
};
std::vector<Event_copy> events_of(const Midi_event_list* list);
// The list written as a standard MIDI file.
std::vector<uint8_t> smf_of(const Midi_event_list& list);

// What a sequence sent, with the handler's clock at the time.
struct Midi_record {
	uint32_t tick;
	uint32_t message;  // 0 for SysEx
	uint8_t status;    // the SysEx status, or the message's status byte
	std::vector<uint8_t> sysex;

	uint8_t channel_status() const { return uint8_t(message & 0xFF); }
	uint8_t data1() const { return uint8_t((message >> 8) & 0xFF); }
	uint8_t data2() const { return uint8_t((message >> 16) & 0xFF); }
};

// A sequence handler with a hand-stepped clock that records every call.
class Recording_handler : public XMidiSequenceHandler {
public:
	void deliverSequenceEvent(uint16_t sequence, uint32_t message) override;
	void deliverSequenceSysex(uint16_t sequence, uint8_t status, const uint8_t* data, uint16_t length) override;
	uint32_t currentTick(uint16_t) override { return clock; }
	void storeCallbackValue(uint16_t, uint32_t value) override { callbacks.push_back(value); }
	int globalVolume() override { return global_volume; }

	// Messages of one kind (status high nibble), optionally one controller.
	std::vector<Midi_record> of_kind(uint8_t kind, int controller = -1) const;

	uint32_t clock = 0;
	int global_volume = 100;
	std::vector<Midi_record> records;
	std::vector<uint32_t> callbacks;
};

// A low-level driver over a fake device: records every short message and
// SysEx with the sequencer clock and the steady clock, counts opens and
// closes and the frames it is asked to render. A rendering one is stepped by
// calling renderSamples; a threaded one runs its own player thread. Its
// steady clock may be a manual one, which the SysEx pacing then advances
// instead of sleeping.
class Fake_midi_driver : public LowLevelMidiDriver {
public:
	struct Sent {
		uint32_t clock;
		int64_t steady;
		uint32_t message;  // short messages
		uint8_t status;    // SysEx status, 0 for short messages
		std::vector<uint8_t> sysex;
		bool is_sysex() const { return status != 0; }
	};

	explicit Fake_midi_driver(bool renders, int open_code = 0, const char* name = "Fake");
	static std::shared_ptr<Fake_midi_driver> make(bool renders, int open_code = 0, const char* name = "Fake") {
		return std::make_shared<Fake_midi_driver>(renders, open_code, name);
	}

	bool producesSamples() override { return renders; }
	bool canDriveRealMT32() override { return real_mt32; }
	bool usesFMSynthesis() override { return fm; }
	bool emulatesMT32() override { return emulates; }
	std::vector<Driver_config_setting> listConfigSettings() override { return own_settings; }

	std::vector<Sent> sent() const;
	std::vector<Sent> sent_sysex() const;
	std::vector<Sent> sent_short() const;
	void clear_sent();

	// Steps the sequencer once at a clock time.
	int step_at(uint32_t units) {
		set_current_time(units);
		return play_step();
	}
	void use_manual_clock(int64_t start_ms) {
		manual_ms = start_ms;
		manual = true;
	}
	int64_t manual_now() const { return manual_ms; }
	void advance_manual(int64_t ms) { manual_ms += ms; }

	using LowLevelMidiDriver::get_current_time;
	using LowLevelMidiDriver::get_wait_until;
	using LowLevelMidiDriver::set_idle_limit_ms;
	using LowLevelMidiDriver::set_close_wait_ms;
	using LowLevelMidiDriver::play_step;
	using LowLevelMidiDriver::send_mt32_sysex;
	using LowLevelMidiDriver::handle_mt32_sysex;
	using LowLevelMidiDriver::uploadTimbre;
	using LowLevelMidiDriver::setPatchBank;
	using LowLevelMidiDriver::loadRhythmTemp;
	using LowLevelMidiDriver::read_timbre_bank;
	using LowLevelMidiDriver::read_patch_data;
	using LowLevelMidiDriver::patch_entry;
	using LowLevelMidiDriver::timbre_entry;
	using LowLevelMidiDriver::patch_current_bank;
	using LowLevelMidiDriver::timbre_slot;
	using LowLevelMidiDriver::rhythm_pending;
	using LowLevelMidiDriver::channel_owner;
	using LowLevelMidiDriver::channel_map;
	using LowLevelMidiDriver::timbre_library_playing;
	using LowLevelMidiDriver::slot_playing;
	using LowLevelMidiDriver::precache;
	using LowLevelMidiDriver::set_current_time;

	bool renders;
	int open_code;
	bool real_mt32 = false;
	bool fm = false;
	bool emulates = false;
	std::vector<Driver_config_setting> own_settings;
	std::atomic<int> opens{0};
	std::atomic<int> closes{0};
	std::atomic<uint64_t> rendered_frames{0};
	std::vector<uint32_t> render_sizes;  // frames of each device render
	std::atomic<int> render_calls{0};

protected:
	int openDevice() override;
	void closeDevice() override { ++closes; }
	void send(uint32_t message) override;
	void sendSysexData(uint8_t status, const uint8_t* message, uint16_t length) override;
	void renderDeviceSamples(int16_t* buffer, uint32_t frames) override;
	int64_t steady_ms() override;
	void sleep_until_ms(int64_t ms) override;

private:
	mutable std::mutex mutex;
	std::vector<Sent> log;
	std::atomic<bool> manual{false};
	std::atomic<int64_t> manual_ms{0};
};

// Stands in for the mixer's audio thread: renders 256 frames (stereo) about
// every millisecond, a little faster than real time.
class Mixer_thread {
public:
	explicit Mixer_thread(MidiDriver& d);
	~Mixer_thread() { stop(); }
	void stop();

private:
	void run();
	MidiDriver& driver;
	std::atomic<bool> quit{false};
	std::thread thread;
};

// Closes a driver that renders as the music player does while the mixer runs:
// the close waits for a render call to take it, so a mixer thread renders
// until it is done. Gives what destroyMidiDriver gave.
bool close_while_rendering(MidiDriver& driver);

// A short message as the drivers send it.
constexpr uint32_t msg(uint8_t status, uint8_t d1, uint8_t d2 = 0) {
	return status | (uint32_t(d1) << 8) | (uint32_t(d2) << 16);
}
// The address bytes and the data of a Roland DT1 message a fake was sent.
inline std::vector<uint8_t> address_of(const Fake_midi_driver::Sent& s) {
	return std::vector<uint8_t>(s.sysex.begin() + 4, s.sysex.begin() + 7);
}
inline std::vector<uint8_t> data_of(const Fake_midi_driver::Sent& s) {
	return std::vector<uint8_t>(s.sysex.begin() + 7, s.sysex.end() - 2);
}

}  // namespace test_support

#endif
