#ifndef LNTF_AUDIO_MIDI_DRIVERS_MT32EMU_MIDI_DRIVER_H
#define LNTF_AUDIO_MIDI_DRIVERS_MT32EMU_MIDI_DRIVER_H

#include "audio/midi_drivers/low_level_midi_driver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Shared_library;
}
struct Mt32emu_api;

// One ROM image file found by the ROM search: where it was and its bytes.
struct Mt32_rom_file {
	std::string path;
	std::vector<uint8_t> bytes;
};

// The ROM search: the name under <BUNDLE> (when defined), <DATA>, then
// <SAVEHOME>/data; true when one of them opened and was read.
bool find_mt32_rom(Mt32_rom_file& file, const std::string& name);
// Interleaves the two halves MT32A.BIN and MT32B.BIN into
// <SAVEHOME>/data/MT32_CONTROL.ROM; false when either half is missing or the
// file cannot be written.
bool merge_mt32_control_halves();

// An emulated Roland MT-32 (or CM-32L) from the user's ROM images, through
// libmt32emu. The library is not linked: the driver loads it when it opens
// and fails with a code of its own when it or one of its functions is
// missing, so that the driver table moves on. A sample producer.
class MT32EmuMidiDriver : public LowLevelMidiDriver {
public:
	// openDevice's codes.
	static constexpr int not_stereo = 1;
	static constexpr int no_control_rom = 2;
	static constexpr int no_pcm_rom = 3;
	static constexpr int synth_not_opened = 4;
	static constexpr int no_rate_converter = 5;
	static constexpr int no_library = 6;

	// The library's file names, tried in this order.
	static const std::vector<std::string>& library_names();

	MT32EmuMidiDriver();
	~MT32EmuMidiDriver() override;

	bool producesSamples() override { return true; }
	bool emulatesMT32() override { return true; }

	int last_open_code() const { return open_code; }

protected:
	int openDevice() override;
	void closeDevice() override;
	void send(uint32_t message) override;
	void sendSysexData(uint8_t status, const uint8_t* message, uint16_t length) override;
	void renderDeviceSamples(int16_t* buffer, uint32_t frames) override;

private:
	int open_synth();
	// Adds a ROM image found under the name; true when the library took it in
	// the role asked for.
	bool add_rom(const std::string& name, int wanted_role);
	void release();

	std::unique_ptr<platform::Shared_library> library;
	std::unique_ptr<Mt32emu_api> api;
	void* context = nullptr;
	std::vector<uint8_t> sysex;
	int open_code = 0;
};

std::shared_ptr<MidiDriver> create_mt32emu_driver();

#endif
