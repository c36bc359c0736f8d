#include "audio/midi_drivers/fluidsynth_midi_driver.h"

#include "files/path_aliases.h"
#include "files/utils.h"
#include "gumps/setting_choices.h"
#include "shapes/strings.h"

#include <fluidsynth.h>

#include <iostream>
#include <vector>

namespace {
constexpr const char* font_key = "fluidsynth_soundfont";
}

std::shared_ptr<MidiDriver> create_fluidsynth_driver() {
	return std::make_shared<FluidSynthMidiDriver>();
}

FluidSynthMidiDriver::FluidSynthMidiDriver() : LowLevelMidiDriver("FluidSynth") {}

FluidSynthMidiDriver::~FluidSynthMidiDriver() = default;

std::string FluidSynthMidiDriver::find_soundfont(const std::string& name) {
	std::string found = name;
	for (const char* base : {"<BUNDLE>", "<DATA>"}) {
		if (!Path_aliases::is_defined(base)) {
			continue;
		}
		const std::string path = Path_aliases::expand_path(base) + "/" + found;
		if (file_exists(path)) {
			found = path;
		}
	}
	return found;
}

void FluidSynthMidiDriver::free_library_objects() {
	font_ids.clear();
	if (synth != nullptr) {
		delete_fluid_synth(synth);
		synth = nullptr;
	}
	if (settings != nullptr) {
		delete_fluid_settings(settings);
		settings = nullptr;
	}
}

int FluidSynthMidiDriver::openDevice() {
	if (!is_stereo()) {
		std::cerr << "FluidSynth only works with Stereo output" << std::endl;
		return -1;
	}

	std::vector<std::string> fonts;
	if (const std::string main_font = driverConfigSetting(font_key, "default.sf2"); !main_font.empty()) {
		if (const std::string path = find_soundfont(main_font); file_exists(path)) {
			fonts.push_back(path);
		}
	}
	for (char digit = '0'; digit <= '9'; ++digit) {
		const std::string value = driverConfigSetting(std::string(font_key) + digit, "");
		if (!value.empty()) {
			fonts.push_back(find_soundfont(value));
		}
	}

	settings = new_fluid_settings();
	if (fonts.empty()) {
		char name[512] = {};
		if (settings == nullptr || fluid_settings_copystr(settings, "synth.default-soundfont", name, sizeof name) != 0 ||
		    name[0] == '\0') {
			std::cerr << "Setting 'fluidsynth_soundfont' missing in 'orvan.cfg' or file unreadable and Fluidsynth "
			             "without a default SoundFont: not enabling Fluidsynth"
			          << std::endl;
			// Nothing calls closeDevice after a failed start.
			free_library_objects();
			return -2;
		}
		if (file_exists(name)) {
			fonts.emplace_back(name);
		} else if (const std::string path = find_soundfont(name); file_exists(path)) {
			fonts.push_back(path);
		}
		std::cerr << "Setting 'fluidsynth_soundfont' missing in 'orvan.cfg': enabling FluidSynth with FluidSynth "
		             "default SoundFont"
		          << std::endl;
	}

	fluid_settings_setnum(settings, "synth.sample-rate", double(get_sample_rate()));
	synth = new_fluid_synth(settings);
	std::cerr << "Compiled with FluidSynth " << FLUIDSYNTH_VERSION << ", using library: " << fluid_version_str()
	          << std::endl;

	for (const std::string& path : fonts) {
		const int id = synth != nullptr ? fluid_synth_sfload(synth, path.c_str(), 1) : FLUID_FAILED;
		if (id == FLUID_FAILED) {
			std::cerr << "Failed loading sound font '" << path << "'" << std::endl;
		} else {
			std::cerr << "Loaded sound font '" << path << "'" << std::endl;
			font_ids.push_back(id);
		}
	}
	if (font_ids.empty()) {
		std::cerr << "Failed to load any custom sound fonts; giving up." << std::endl;
		free_library_objects();
		return -3;
	}
	return 0;
}

void FluidSynthMidiDriver::closeDevice() {
	free_library_objects();
}

void FluidSynthMidiDriver::send(uint32_t message) {
	const int channel = int(message & 0x0F);
	const uint32_t command = message & 0xF0;
	const int data1 = int((message >> 8) & 0xFF);
	const int data2 = int((message >> 16) & 0xFF);
	switch (command) {
	case 0x80:
		fluid_synth_noteoff(synth, channel, data1);
		break;
	case 0x90:
		fluid_synth_noteon(synth, channel, data1, data2);
		break;
	case 0xA0:
	case 0xD0:
		break;
	case 0xB0:
		fluid_synth_cc(synth, channel, data1, data2);
		break;
	case 0xC0:
		fluid_synth_program_change(synth, channel, data1);
		break;
	case 0xE0:
		fluid_synth_pitch_bend(synth, channel, data1 + data2 * 128);
		break;
	case 0xF0:
		std::cerr << "FluidSynthMidiDriver: Receiving SysEx command on a send() call" << std::endl;
		break;
	default:
		std::cerr << "FluidSynthMidiDriver: Unknown send() command 0x" << std::hex << command << std::dec
		          << std::endl;
		break;
	}
}

void FluidSynthMidiDriver::renderDeviceSamples(int16_t* buffer, uint32_t frames) {
	fluid_synth_write_s16(synth, int(frames), buffer, 0, 2, buffer, 1, 2);
}

void FluidSynthMidiDriver::runtime_version(int& major, int& minor, int& micro) {
	fluid_version(&major, &minor, &micro);
}

std::vector<Driver_config_setting> FluidSynthMidiDriver::listConfigSettings() {
	Driver_config_setting font;
	font.label = Strings::msg_1703.text(0);
	font.config_key = std::string("config/audio/midi/") + font_key;
	font.extra_entries = 10;
	font.required = true;
	font.unique = true;
	font.kind = Setting_kind::drop_down;
	font.default_value = "default.sf2";
	for (const char* pattern : {"<BUNDLE>/*.sf2", "<DATA>/*.sf2", "<BUNDLE>/*.SF2", "<DATA>/*.SF2"}) {
		append_file_choices(font, pattern, true);
	}
	int major = 0;
	int minor = 0;
	int micro = 0;
	runtime_version(major, minor, micro);
	if (major > 2 || (major == 2 && minor > 4)) {
		for (const char* pattern : {"<BUNDLE>/*.dls", "<DATA>/*.dls", "<BUNDLE>/*.DLS", "<DATA>/*.DLS"}) {
			append_file_choices(font, pattern, true);
		}
	}
	sort_setting_choices(font);
	return {std::move(font)};
}

int FluidSynthMidiDriver::setIntSetting(const char* name, int value) {
	return settings != nullptr ? fluid_settings_setint(settings, name, value) : FLUID_FAILED;
}

int FluidSynthMidiDriver::setNumSetting(const char* name, double value) {
	return settings != nullptr ? fluid_settings_setnum(settings, name, value) : FLUID_FAILED;
}

int FluidSynthMidiDriver::setStrSetting(const char* name, const char* value) {
	return settings != nullptr ? fluid_settings_setstr(settings, name, value) : FLUID_FAILED;
}

int FluidSynthMidiDriver::copyStrSetting(const char* name, char* buffer, int length) {
	if (buffer != nullptr && length > 0) {
		buffer[0] = '\0';
	}
	return settings != nullptr ? fluid_settings_copystr(settings, name, buffer, length) : FLUID_FAILED;
}
