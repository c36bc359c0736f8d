#ifndef LNTF_AUDIO_MIDI_DRIVERS_FLUIDSYNTH_MIDI_DRIVER_H
#define LNTF_AUDIO_MIDI_DRIVERS_FLUIDSYNTH_MIDI_DRIVER_H

#include "audio/midi_drivers/low_level_midi_driver.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
struct Fluidsynth_api;

// General MIDI through the FluidSynth library with SoundFont (and, from
// library version 2.5, DLS) instruments. A sample producer: the sequencer
// runs inside the mixer's render call and the library writes straight into
// the mix. System Exclusive messages reach no synthesizer.
class FluidSynthMidiDriver : public LowLevelMidiDriver {
public:
	FluidSynthMidiDriver();
	~FluidSynthMidiDriver() override;

	bool producesSamples() override { return true; }
	bool needsNoTimbres() override { return true; }
	std::vector<Driver_config_setting> listConfigSettings() override;

	// The library's settings of an open driver; the library's result.
	int setIntSetting(const char* name, int value);
	int setNumSetting(const char* name, double value);
	int setStrSetting(const char* name, const char* value);
	int copyStrSetting(const char* name, char* buffer, int length);

	// What a configured font name stands for: the file under <BUNDLE>, else
	// under <DATA>, else the name itself.
	static std::string find_soundfont(const std::string& name);
	size_t loaded_font_count() const { return font_ids.size(); }
	// The library's file names, tried in this order (each first in the
	// folders of LNTF_LIBRARY_PATH).
	static const std::vector<std::string>& library_names();
	fluid_synth_t* get_synth() const { return synth; }

protected:
	int openDevice() override;
	void closeDevice() override;
	void send(uint32_t message) override;
	void renderDeviceSamples(int16_t* buffer, uint32_t frames) override;
	// The library's version at run time.
	virtual void runtime_version(int& major, int& minor, int& micro);

private:
	// Frees whatever the library objects are.
	void free_library_objects();

	// Bound when the driver first opens.
	std::shared_ptr<const Fluidsynth_api> api;
	fluid_settings_t* settings = nullptr;
	fluid_synth_t* synth = nullptr;
	std::deque<int32_t> font_ids;
};

std::shared_ptr<MidiDriver> create_fluidsynth_driver();

#endif
