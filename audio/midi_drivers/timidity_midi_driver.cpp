/*
 * Connects the low-level driver to the built-in synthesizer: opening picks the sample format and
 * loads the instruments, after which messages and render requests are passed straight on.
 */
#include "audio/midi_drivers/timidity_midi_driver.h"

#include "audio/midi_drivers/timidity/timidity.h"

#include <iostream>

namespace {
// A mixing buffer this large serves any render the mixer asks for in one
// piece; the synthesizer splits larger ones itself.
constexpr int32_t mixing_frames = 65536;
}  // namespace

TimidityMidiDriver::TimidityMidiDriver() : LowLevelMidiDriver("Timidity") {}

std::shared_ptr<MidiDriver> create_timidity_driver() { return std::make_shared<TimidityMidiDriver>(); }

int TimidityMidiDriver::openDevice() {
	int encoding = timidity_encoding_16bit | timidity_encoding_signed;
	if (!is_stereo()) {
		encoding |= timidity_encoding_mono;
	}
	if (timidity_open(get_sample_rate(), mixing_frames, encoding) != 0) {
		std::cerr << timidity_last_message() << std::endl;
		return 1;
	}
	// The flags must be filled before timidity_start, which is handed pointers into this object.
	tone_flags.fill(true);
	drum_flags.fill(true);
	timidity_start(tone_flags.data(), drum_flags.data());
	return 0;
}

void TimidityMidiDriver::closeDevice() { timidity_close(); }

void TimidityMidiDriver::send(uint32_t message) {
	// The status is in the lowest byte: 0x007F3C90 is sent as 0x90, 0x3C, 0x7F.
	timidity_send_event(uint8_t(message & 0xFF), uint8_t((message >> 8) & 0xFF), uint8_t((message >> 16) & 0xFF));
}

void TimidityMidiDriver::renderDeviceSamples(int16_t* buffer, uint32_t frames) {
	timidity_render(buffer, int32_t(frames));
}
