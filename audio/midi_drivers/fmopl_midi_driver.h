#ifndef LNTF_AUDIO_MIDI_DRIVERS_FMOPL_MIDI_DRIVER_H
#define LNTF_AUDIO_MIDI_DRIVERS_FMOPL_MIDI_DRIVER_H

#include "audio/midi_drivers/low_level_midi_driver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class Opl_chip;

// General MIDI and XMIDI music on one emulated OPL2 chip, the sound of an
// AdLib card: the sixteen MIDI channels share the chip's nine two-operator
// voices, every note loads its instrument into the voice it gets, and AdLib
// timbre libraries can stand in for the built-in instruments.
class FMOplMidiDriver : public LowLevelMidiDriver {
public:
	// One instrument, in the order its bytes reach the chip: modulator and
	// carrier of registers 0x20, 0x40, 0x60, 0x80 and 0xE0 in pairs, then the
	// feedback and connection byte, then the flags (bit 7: defined; any of
	// bits 0-6: only the modulator's bytes are loaded).
	using Instrument = std::array<uint8_t, 12>;
	using Bank = std::array<Instrument, 128>;
	static constexpr int voice_count = 9;
	static constexpr int rhythm_bank = 127;

	struct Voice {
		int channel = -1;  // -1: free
		int note = 0;
		int32_t age = 0;
		int velocity = 0;
		bool held = false;  // by the sustain pedal
	};

	struct Channel_state {
		int program = 0;
		Instrument instrument{};
		bool custom = false;  // program changes look in the custom banks
		int custom_bank = 0;
		int volume = 127;
		int expression = 127;
		int note_shift = -13;
		bool enabled = true;
		int bend = 8192;
		int pan = 64;
		int sustain = 0;
	};

	FMOplMidiDriver();
	~FMOplMidiDriver() override;

	bool producesSamples() override { return true; }
	bool usesFMSynthesis() override { return true; }
	// Kind 2 a global timbre library, kind 0 a file of timbre records; any
	// other kind leaves the built-in instruments alone.
	void readTimbreLibrary(IDataSource* source, int kind) override;

	// The built-in General MIDI instruments, by program.
	static const Bank& general_midi_bank();

	// Sees every port write the driver makes to its chip, from now on and on
	// every chip it opens later: the seam through which tests log registers.
	void set_port_observer(std::function<void(int port, int value)> observer);

	uint8_t shadow(int reg) const { return shadow_[size_t(reg & 0xFF)]; }
	const Voice& voice(int v) const { return voices_[size_t(v)]; }
	const Channel_state& channel_state(int c) const { return channels_[size_t(c)]; }
	// Null when that custom bank does not exist.
	const Instrument* custom_instrument(int bank, int patch) const;
	bool has_chip() const { return chip_ != nullptr; }

protected:
	int openDevice() override;
	void closeDevice() override;
	void send(uint32_t message) override;
	void renderDeviceSamples(int16_t* buffer, uint32_t frames) override;

private:
	using Banks = std::array<std::unique_ptr<Bank>, 128>;

	// Calls f(voice number, voice) for every voice playing channel c.
	template <class F>
	void each_voice_of(int c, F&& f) {
		for (int v = 0; v < voice_count; ++v) {
			if (voices_[size_t(v)].channel == c) {
				f(v, voices_[size_t(v)]);
			}
		}
	}
	void write_register(int reg, int value);
	int voice_level(int channel, int velocity) const;
	void set_voice_volume(int v, int level);
	void write_operator(int v, const Instrument& instrument);
	void set_voice_frequency(int v, int note, int level, int bend, int pan);
	void free_voice(int v);
	void update_channel_volume(int c);
	void note_on(int c, int note, int velocity);
	void controller(int c, int number, int value);
	void program_change(int c, int program);
	void pitch_bend(int c, int bend);
	void reset_channels();
	static void read_timbre_library(IDataSource* source, Banks& banks);
	static void read_timbre_records(IDataSource* source, Banks& banks);

	Opl_chip* chip_ = nullptr;
	std::array<uint8_t, 256> shadow_{};
	std::array<Voice, voice_count> voices_{};
	Bank builtin_{};
	Banks custom_{};
	std::array<Channel_state, 16> channels_{};
	std::function<void(int, int)> port_observer_;
};

std::shared_ptr<MidiDriver> create_fmopl_driver();

#endif
