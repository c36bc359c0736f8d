/*
 * Stands in for both ends of MIDI playback: hand-built event lists go in and recorded messages
 * come out. A list grows event by event and is handed over once with take, while events_of and
 * smf_of turn a list into plain data to compare. The handler logs what a sequence delivers and the
 * fake driver what reaches the device, under a mutex, since one thread may send while another
 * reads. With the manual clock on, waiting moves time forward instead of sleeping.
 */
#include "support/midi_fakes.h"

#include "audio/midi_drivers/midi_event_list.h"
#include "files/data_source.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace test_support {
List_builder::List_builder() : list(new_midi_event_list()) {}

List_builder::~List_builder() {
	if (list != nullptr) {
		list->release();
	}
}

Midi_event* List_builder::append(int32_t time, uint8_t status, uint8_t d0, uint8_t d1) {
	Midi_event* e = new_midi_event();
	e->time = time;
	e->status = status;
	e->data[0] = d0;
	e->data[1] = d1;
	if (tail != nullptr) {
		tail->next = e;
	} else {
		list->events = e;
	}
	tail = e;
	// A note-on for channel 9 (status 0x99) sets bit 9, mask 0x200; one with velocity 0 counts as
	// well.
	if ((status & 0xF0) == 0x90) {
		list->chan_mask |= uint16_t(1u << (status & 0x0F));
	}
	if ((status & 0xF0) == 0xB0 && d0 == 120) {
		// Prepending reverses the order: branches at times 10 and 20 chain as 20, then 10.
		e->next_branch = list->branches;
		list->branches = e;
	}
	return e;
}

List_builder& List_builder::event(int32_t time, uint8_t status, uint8_t d0, uint8_t d1) {
	append(time, status, d0, d1);
	return *this;
}

List_builder& List_builder::note(int32_t time, uint8_t channel, uint8_t n, uint8_t velocity, uint32_t duration) {
	// For a note len holds the duration, for SysEx and meta events the payload size.
	append(time, uint8_t(0x90 | channel), n, velocity)->len = duration;
	return *this;
}

List_builder& List_builder::controller(int32_t time, uint8_t channel, uint8_t c, uint8_t value) {
	append(time, uint8_t(0xB0 | channel), c, value);
	return *this;
}

List_builder& List_builder::sysex(int32_t time, const std::vector<uint8_t>& data, uint8_t status) {
	Midi_event* e = append(time, status, 0, 0);
	if (!data.empty()) {
		std::memcpy(e->make_sysex_data(uint32_t(data.size())), data.data(), data.size());
	}
	return *this;
}

List_builder& List_builder::meta(int32_t time, uint8_t type, const std::vector<uint8_t>& data) {
	Midi_event* e = append(time, 0xFF, type, 0);
	if (!data.empty()) {
		std::memcpy(e->make_sysex_data(uint32_t(data.size())), data.data(), data.size());
	}
	return *this;
}

// Passes ownership to the caller: with list null the destructor releases nothing. Add no events
// afterwards, as tail still points into the list given away.
Midi_event_list* List_builder::take() {
	Midi_event_list* out = list;
	list = nullptr;
	return out;
}

std::vector<Event_copy> events_of(const Midi_event_list* list) {
	std::vector<Event_copy> out;
	for (const Midi_event* e = list != nullptr ? list->events : nullptr; e != nullptr; e = e->next) {
		Event_copy c{e->time, e->status, e->data[0], e->data[1], e->len, {}};
		if (e->status >= 0xF0 && e->len != 0) {
			c.data.assign(e->sysex_data(), e->sysex_data() + e->len);
		}
		out.push_back(std::move(c));
	}
	return out;
}

std::vector<uint8_t> smf_of(const Midi_event_list& list) {
	// The first pass has no output and only gives the size; the second fills a buffer of that
	// size.
	std::vector<uint8_t> bytes(list.write_smf(nullptr));
	OBufferDataSpan out(bytes.data(), bytes.size());
	list.write_smf(&out);
	return bytes;
}

void Recording_handler::deliverSequenceEvent(uint16_t, uint32_t message) {
	records.push_back({clock, message, uint8_t(message & 0xFF), {}});
}

void Recording_handler::deliverSequenceSysex(uint16_t, uint8_t status, const uint8_t* data, uint16_t length) {
	Midi_record r{clock, 0, status, {}};
	if (data != nullptr) {
		r.sysex.assign(data, data + length);
	}
	records.push_back(std::move(r));
}

std::vector<Midi_record> Recording_handler::of_kind(uint8_t kind, int controller) const {
	std::vector<Midi_record> out;
	for (const Midi_record& r : records) {
		// SysEx records carry message 0 and are skipped. The kind keeps its place in the byte, so
		// controllers are 0xB0.
		if (r.message != 0 && (r.channel_status() & 0xF0) == kind && (controller < 0 || r.data1() == controller)) {
			out.push_back(r);
		}
	}
	return out;
}

Fake_midi_driver::Fake_midi_driver(bool renders_samples, int code, const char* name)
		: LowLevelMidiDriver(name), renders(renders_samples), open_code(code) {}

int Fake_midi_driver::openDevice() {
	++opens;
	return open_code;
}

void Fake_midi_driver::send(uint32_t message) {
	std::lock_guard lock(mutex);
	log.push_back({get_current_time(), steady_ms(), message, 0, {}});
}

void Fake_midi_driver::sendSysexData(uint8_t status, const uint8_t* message, uint16_t length) {
	std::lock_guard lock(mutex);
	log.push_back({get_current_time(), steady_ms(), 0, status, std::vector<uint8_t>(message, message + length)});
}

void Fake_midi_driver::renderDeviceSamples(int16_t* buffer, uint32_t frames) {
	const uint32_t channels = is_stereo() ? 2 : 1;
	for (uint32_t i = 0; i < frames * channels; ++i) {
		buffer[i] = 1;  // marks the frames the device rendered
	}
	rendered_frames += frames;
	++render_calls;
	render_sizes.push_back(frames);
}

int64_t Fake_midi_driver::steady_ms() {
	if (manual) {
		return manual_ms;
	}
	return LowLevelMidiDriver::steady_ms();
}

void Fake_midi_driver::sleep_until_ms(int64_t ms) {
	if (!manual) {
		LowLevelMidiDriver::sleep_until_ms(ms);
		return;
	}
	int64_t now = manual_ms;
	// A failed exchange reloads now, so waiting never sets time back: from 100 to 140 stores 140,
	// but if another thread has reached 150 meanwhile, the loop just ends.
	while (now < ms && !manual_ms.compare_exchange_weak(now, ms)) {
	}
}

std::vector<Fake_midi_driver::Sent> Fake_midi_driver::sent() const {
	std::lock_guard lock(mutex);
	return log;
}

std::vector<Fake_midi_driver::Sent> Fake_midi_driver::sent_sysex() const {
	std::vector<Sent> out;
	// Filters the copy that sent() gives; holding the lock here too would deadlock, as the mutex
	// is not recursive.
	for (const Sent& s : sent()) {
		if (s.is_sysex()) {
			out.push_back(s);
		}
	}
	return out;
}

std::vector<Fake_midi_driver::Sent> Fake_midi_driver::sent_short() const {
	std::vector<Sent> out;
	for (const Sent& s : sent()) {
		if (!s.is_sysex()) {
			out.push_back(s);
		}
	}
	return out;
}

void Fake_midi_driver::clear_sent() {
	std::lock_guard lock(mutex);
	log.clear();
}

// The thread member is declared last, so driver and quit are set before run starts.
Mixer_thread::Mixer_thread(MidiDriver& d) : driver(d), thread([this] { run(); }) {}

void Mixer_thread::stop() {
	quit = true;
	if (thread.joinable()) {
		thread.join();
	}
}

void Mixer_thread::run() {
	std::vector<int16_t> buffer(2 * 256);
	while (!quit) {
		// The size is in bytes: 512 samples of 2 bytes are 1024, or 256 stereo frames.
		driver.renderSamples(buffer.data(), uint32_t(buffer.size() * sizeof(int16_t)));
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

bool close_while_rendering(MidiDriver& driver) {
	Mixer_thread mixer(driver);
	// The result is computed before mixer is destroyed, so rendering goes on through the whole
	// close and the thread is joined afterwards.
	return driver.destroyMidiDriver();
}
}  // namespace test_support
