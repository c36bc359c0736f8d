#ifndef LNTF_AUDIO_MIDI_DRIVERS_WINDOWS_MIDI_DRIVER_H
#define LNTF_AUDIO_MIDI_DRIVERS_WINDOWS_MIDI_DRIVER_H

#include "audio/midi_drivers/low_level_midi_driver.h"
#include "platform/midi_out.h"

#include <cstdint>
#include <memory>

// The music on a MIDI output device of the system: its default device, a
// software synthesizer or a port with an outside instrument, a real MT-32
// included. Makes no audio of its own: the sequencer runs on a player thread
// that sends each message at its time.
class WindowsMidiDriver : public LowLevelMidiDriver {
public:
	// How long a System Exclusive message waits for the one before it.
	static constexpr uint32_t sysex_wait_ms = 2000;

	WindowsMidiDriver();
	~WindowsMidiDriver() override;

	bool canDriveRealMT32() override { return true; }
	std::vector<Driver_config_setting> listConfigSettings() override;

	int get_device() const { return device; }
	uint32_t sysex_capacity() const { return capacity; }

protected:
	int openDevice() override;
	void closeDevice() override;
	void send(uint32_t message) override;
	void sendSysexData(uint8_t status, const uint8_t* message, uint16_t length) override;
	void raiseThreadPriority() override;

private:
	int device = -1;
	platform::Midi_out_handle handle = nullptr;
	platform::Midi_out_header header;
	std::unique_ptr<uint8_t[]> buffer;
	uint32_t capacity = 0;
	std::unique_ptr<platform::Sync_event> done;
};

// The error text of a MIDI output code, as one line on standard error; 1.
int print_midi_out_error(uint32_t code);
// 0 for success, else prints the error text and answers 1.
int check_midi_out_result(uint32_t result);

std::shared_ptr<MidiDriver> create_windows_driver();

#endif
