#ifndef LNTF_AUDIO_MIDI_DRIVERS_MIDI_DRIVER_H
#define LNTF_AUDIO_MIDI_DRIVERS_MIDI_DRIVER_H

#include "gumps/setting_choice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDataSource;
struct Midi_event_list;

class MidiDriver;

// One entry of the driver table: the driver's name as the configuration and
// the messages use it, and a factory giving a new driver that is not started
// (none for "Disabled" and for drivers this build does not have).
struct MidiDriverDescriptor {
	const char* name;
	std::shared_ptr<MidiDriver> (*factory)();
};

// The interface the music player plays MIDI music through. Drivers are always
// held by shared pointers: a player thread keeps its driver alive through one.
class MidiDriver : public std::enable_shared_from_this<MidiDriver> {
public:
	explicit MidiDriver(std::string driver_name) : name(std::move(driver_name)) {}
	MidiDriver(const MidiDriver&) = delete;
	MidiDriver& operator=(const MidiDriver&) = delete;
	virtual ~MidiDriver() = default;

	// 0 on success.
	virtual int startMidiDriver(uint32_t sample_rate, bool stereo) = 0;
	// Whether the driver was open.
	virtual bool destroyMidiDriver() = 0;
	virtual int maxSequenceCount() = 0;
	virtual void playSequence(int seq_num, Midi_event_list* list, bool repeat, int volume, int branch) = 0;
	virtual void stopSequence(int seq_num) = 0;
	virtual void holdSequence(int seq_num) = 0;
	virtual void resumeSequence(int seq_num) = 0;
	virtual void changeSequenceVolume(int seq_num, int volume) = 0;
	virtual void setGlobalVolume(int volume) = 0;
	virtual int globalVolume() = 0;
	virtual void changeSequenceSpeed(int seq_num, int speed) = 0;
	virtual bool sequenceIsPlaying(int seq_num) = 0;
	virtual void changeSequenceRepeat(int seq_num, bool repeat) = 0;
	virtual int sequenceLengthMs(int /*seq_num*/) { return -1; }
	virtual int sequencePositionMs(int /*seq_num*/) { return -1; }
	virtual int sequenceUserData(int /*seq_num*/) { return 0; }
	// The driver synthesises audio and is rendered by the mixer.
	virtual bool producesSamples() { return false; }
	virtual bool canDriveRealMT32() { return false; }
	// Adds the driver's output to a buffer of signed 16-bit samples.
	virtual void renderSamples(int16_t* /*buffer*/, uint32_t /*bytes*/) {}
	virtual bool usesFMSynthesis() { return false; }
	virtual bool emulatesMT32() { return false; }
	// The driver brings its own instruments.
	virtual bool needsNoTimbres() { return false; }
	virtual void readTimbreLibrary(IDataSource* /*source*/, int /*kind*/) {}
	virtual std::vector<Driver_config_setting> listConfigSettings() { return {}; }

	bool isOpen() const { return initialized.load(); }
	const std::string& getName() const { return name; }

	// Picks and starts a driver: the configured one first, then every entry
	// of the table in its order. Empty when none starts.
	static std::shared_ptr<MidiDriver> createMidiDriver(const std::string& driver_name, uint32_t sample_rate,
	                                                    bool stereo);
	static int driver_count();
	// Empty when n is not an entry.
	static std::string driver_name_at(int n);
	static std::vector<Driver_config_setting> commonConfigSettings(const std::string& driver_name);
	// The text under "config/audio/midi/" + name, or the default.
	static std::string driverConfigSetting(const std::string& setting_name, const std::string& default_value);

	// Fills the table when it is empty.
	static void buildDriverTable();
	// Puts another table in place (a test's own drivers) and gives the one it
	// replaces; an empty table is filled with the built-in order on next use.
	static std::vector<const MidiDriverDescriptor*> replaceDriverTable(
		std::vector<const MidiDriverDescriptor*> table);

protected:
	std::atomic<bool> initialized{false};
	std::string name;
};

#endif
