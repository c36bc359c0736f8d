/*
 * Plays MIDI messages through a FluidSynth library that is looked up while the program runs.
 * Opening the device binds the library's functions into a table, collects the configured fonts,
 * creates the settings and then the synthesizer, and loads the fonts into it; messages and
 * rendering then go to that synthesizer until the device closes. A null synth marks a closed
 * driver, and sending and rendering do nothing while it is null. The function table outlives a
 * close, so a later open skips the binding. The settings list needs only the library's version and
 * works with no device open.
 */
#include "audio/midi_drivers/fluidsynth_midi_driver.h"

#include "files/path_aliases.h"
#include "files/utils.h"
#include "gumps/setting_choices.h"
#include "platform/shared_library.h"
#include "shapes/strings.h"

#include <fluidsynth.h>

#include <iostream>
#include <vector>

// The library is not linked: it and the many libraries it needs are loaded
// the first time a FluidSynth driver opens, so that the program starts
// without them and runs where they are not installed. The header gives the
// functions' types.
struct Fluidsynth_api {
	// decltype does not evaluate its operand, so naming a library function here takes its type
	// from the header without needing the function at link time.
	decltype(&::new_fluid_settings) new_settings = nullptr;
	decltype(&::delete_fluid_settings) delete_settings = nullptr;
	decltype(&::fluid_settings_setint) settings_setint = nullptr;
	decltype(&::fluid_settings_setnum) settings_setnum = nullptr;
	decltype(&::fluid_settings_setstr) settings_setstr = nullptr;
	decltype(&::fluid_settings_copystr) settings_copystr = nullptr;
	decltype(&::new_fluid_synth) new_synth = nullptr;
	decltype(&::delete_fluid_synth) delete_synth = nullptr;
	decltype(&::fluid_synth_sfload) synth_sfload = nullptr;
	decltype(&::fluid_synth_noteon) synth_noteon = nullptr;
	decltype(&::fluid_synth_noteoff) synth_noteoff = nullptr;
	decltype(&::fluid_synth_cc) synth_cc = nullptr;
	decltype(&::fluid_synth_program_change) synth_program_change = nullptr;
	decltype(&::fluid_synth_pitch_bend) synth_pitch_bend = nullptr;
	decltype(&::fluid_synth_write_s16) synth_write_s16 = nullptr;
	decltype(&::fluid_version) version = nullptr;
	decltype(&::fluid_version_str) version_str = nullptr;

	// The name of the first function the library lacks; empty when it has
	// them all.
	std::string bind(const platform::Shared_library& lib) {
		std::string missing;
		// The pointer's type comes from the member passed in. The search goes on after a miss, but
		// only the first missing name is kept for the message.
		const auto get = [&lib, &missing](auto*& function, const char* name) {
			if (!lib.bind(function, name) && missing.empty()) {
				missing = name;
			}
		};
		get(new_settings, "new_fluid_settings");
		get(delete_settings, "delete_fluid_settings");
		get(settings_setint, "fluid_settings_setint");
		get(settings_setnum, "fluid_settings_setnum");
		get(settings_setstr, "fluid_settings_setstr");
		get(settings_copystr, "fluid_settings_copystr");
		get(new_synth, "new_fluid_synth");
		get(delete_synth, "delete_fluid_synth");
		get(synth_sfload, "fluid_synth_sfload");
		get(synth_noteon, "fluid_synth_noteon");
		get(synth_noteoff, "fluid_synth_noteoff");
		get(synth_cc, "fluid_synth_cc");
		get(synth_program_change, "fluid_synth_program_change");
		get(synth_pitch_bend, "fluid_synth_pitch_bend");
		get(synth_write_s16, "fluid_synth_write_s16");
		get(version, "fluid_version");
		get(version_str, "fluid_version_str");
		return missing;
	}
};

namespace {
constexpr const char* font_key = "fluidsynth_soundfont";

// The bound library, or null with `error` saying why there is none.
std::shared_ptr<const Fluidsynth_api> load_fluidsynth(std::string& error) {
	const platform::Shared_library* lib =
	    platform::Shared_library::open_kept(FluidSynthMidiDriver::library_names(), error);
	if (lib == nullptr) {
		error = "No FluidSynth library (" + FluidSynthMidiDriver::library_names().front() + ") was found";
		return nullptr;
	}
	auto api = std::make_shared<Fluidsynth_api>();
	// A table with a hole in it is dropped whole, so code that holds one may call its functions
	// without testing them.
	if (const std::string missing = api->bind(*lib); !missing.empty()) {
		error = "The FluidSynth library " + lib->path() + " has no function " + missing;
		return nullptr;
	}
	return api;
}
} // namespace

const std::vector<std::string>& FluidSynthMidiDriver::library_names() {
	static const std::vector<std::string> names{"libfluidsynth.so.3", "libfluidsynth.so.2", "libfluidsynth.so"};
	return names;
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

// Deletes the synthesizer before the settings it was created from, since it may still refer to
// them. Clearing both pointers makes a second call harmless and turns send and renderDeviceSamples
// into no-ops; the font ids belonged to the deleted synthesizer and go too.
void FluidSynthMidiDriver::free_library_objects() {
	font_ids.clear();
	if (synth != nullptr) {
		api->delete_synth(synth);
		synth = nullptr;
	}
	if (settings != nullptr) {
		api->delete_settings(settings);
		settings = nullptr;
	}
}

int FluidSynthMidiDriver::openDevice() {
	// Rendering writes a left and a right value for each frame, which a mono buffer has no room
	// for.
	if (!is_stereo()) {
		std::cerr << "FluidSynth only works with Stereo output" << std::endl;
		return -1;
	}
	if (!api) {
		std::string error;
		api = load_fluidsynth(error);
		if (!api) {
			std::cerr << error << ". FluidSynth cannot be used." << std::endl;
			return -4;
		}
	}

	std::vector<std::string> fonts;
	// The main font is taken only if its file exists; the numbered ones below are passed on
	// unchecked, and a missing one shows up as a failed load.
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

	settings = api->new_settings();
	if (fonts.empty()) {
		char name[512] = {};
		if (settings == nullptr || api->settings_copystr(settings, "synth.default-soundfont", name, sizeof name) != 0 ||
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

	// The synthesizer reads its sample rate when it is created, so this has to come before
	// new_synth.
	api->settings_setnum(settings, "synth.sample-rate", double(get_sample_rate()));
	synth = api->new_synth(settings);
	std::cerr << "Compiled with FluidSynth " << FLUIDSYNTH_VERSION << ", using library: " << api->version_str()
	          << std::endl;

	for (const std::string& path : fonts) {
		// Without a synthesizer every font counts as failed, so that case ends in the cleanup
		// below as well. The library searches the font loaded last first, so a numbered font
		// overrides matching presets of the main one.
		const int id = synth != nullptr ? api->synth_sfload(synth, path.c_str(), 1) : FLUID_FAILED;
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
	if (synth == nullptr) {
		return;
	}
	// A message packs the status byte lowest and the data bytes above it: 0x643C90 is command 0x90
	// on channel 0 with key 60 and velocity 100.
	const int channel = int(message & 0x0F);
	const uint32_t command = message & 0xF0;
	const int data1 = int((message >> 8) & 0xFF);
	const int data2 = int((message >> 16) & 0xFF);
	switch (command) {
	case 0x80:
		api->synth_noteoff(synth, channel, data1);
		break;
	case 0x90:
		api->synth_noteon(synth, channel, data1, data2);
		break;
	// Key pressure and channel pressure are accepted and dropped without a message.
	case 0xA0:
	case 0xD0:
		break;
	case 0xB0:
		api->synth_cc(synth, channel, data1, data2);
		break;
	case 0xC0:
		api->synth_program_change(synth, channel, data1);
		break;
	case 0xE0:
		// The two 7-bit halves make 0 to 16383, low half first; data bytes 0 and 64 give 8192, the
		// centre, where the pitch is unchanged.
		api->synth_pitch_bend(synth, channel, data1 + data2 * 128);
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
	if (synth == nullptr) {
		return;
	}
	// Left starts at index 0 and right at index 1 of the same buffer, both moving by 2, which
	// interleaves them.
	api->synth_write_s16(synth, int(frames), buffer, 0, 2, buffer, 1, 2);
}

void FluidSynthMidiDriver::runtime_version(int& major, int& minor, int& micro) {
	// The zeros stay when no library can be bound, and callers then see version 0.0.0.
	major = minor = micro = 0;
	std::string error;
	// The settings list asks before any driver opened.
	const std::shared_ptr<const Fluidsynth_api> bound = api ? api : load_fluidsynth(error);
	if (bound) {
		bound->version(&major, &minor, &micro);
	}
}

std::vector<Driver_config_setting> FluidSynthMidiDriver::listConfigSettings() {
	Driver_config_setting font;
	font.label = Strings::msg_1703.text(0);
	font.config_key = std::string("config/audio/midi/") + font_key;
	// openDevice reads the main key and the same key with a digit from 0 to 9 added, which makes
	// ten more entries.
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
	// DLS files are offered from 2.5 on: 2.4 fails the test, 2.5 and 3.0 pass, and the 0.0 of a
	// missing library fails.
	if (major > 2 || (major == 2 && minor > 4)) {
		for (const char* pattern : {"<BUNDLE>/*.dls", "<DATA>/*.dls", "<BUNDLE>/*.DLS", "<DATA>/*.DLS"}) {
			append_file_choices(font, pattern, true);
		}
	}
	sort_setting_choices(font);
	return {std::move(font)};
}

// The settings object exists only while the driver is open; otherwise this call and its siblings
// fail without reaching the library.
int FluidSynthMidiDriver::setIntSetting(const char* name, int value) {
	return settings != nullptr ? api->settings_setint(settings, name, value) : FLUID_FAILED;
}

int FluidSynthMidiDriver::setNumSetting(const char* name, double value) {
	return settings != nullptr ? api->settings_setnum(settings, name, value) : FLUID_FAILED;
}

int FluidSynthMidiDriver::setStrSetting(const char* name, const char* value) {
	return settings != nullptr ? api->settings_setstr(settings, name, value) : FLUID_FAILED;
}

int FluidSynthMidiDriver::copyStrSetting(const char* name, char* buffer, int length) {
	// Ends the text before the library is asked, so that a call on a closed driver leaves an empty
	// string and not old bytes.
	if (buffer != nullptr && length > 0) {
		buffer[0] = '\0';
	}
	return settings != nullptr ? api->settings_copystr(settings, name, buffer, length) : FLUID_FAILED;
}
