#ifndef LNTF_AUDIO_MIDI_DRIVERS_TIMIDITY_MIDI_DRIVER_H
#define LNTF_AUDIO_MIDI_DRIVERS_TIMIDITY_MIDI_DRIVER_H

#include "audio/midi_drivers/low_level_midi_driver.h"

#include <array>
#include <memory>

// Plays the music through the engine's own TiMidity synthesizer, on whatever
// patch set config/audio/midi/timiditycfg names. The sequencer runs inside
// the mixer's render call and hands every message and every block of audio
// straight to the synthesizer. The synthesizer is one instance for the whole
// program, so only one of these drivers may be open at a time.
class TimidityMidiDriver : public LowLevelMidiDriver {
public:
	TimidityMidiDriver();

	bool producesSamples() override { return true; }
	// The instruments come from the synthesizer's own configuration.
	bool needsNoTimbres() override { return true; }

protected:
	int openDevice() override;
	void closeDevice() override;
	void send(uint32_t message) override;
	void renderDeviceSamples(int16_t* buffer, uint32_t frames) override;

private:
	// What the synthesizer loads at each open: the whole of tone bank 0 and
	// of drum set 0, so every General MIDI program and drum is at hand.
	std::array<bool, 128> tone_flags{};
	std::array<bool, 128> drum_flags{};
};

std::shared_ptr<MidiDriver> create_timidity_driver();

#endif
