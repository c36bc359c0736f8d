/*
 * Chooses, creates and describes the MIDI drivers. A shared table of descriptors, filled on first
 * use, pairs each name with a factory, and both the choice of a driver and the listing of settings
 * go through it. To choose, a driver is made and started, and the first one that starts is
 * returned. To list settings, a driver is made but never started; it is asked for its own
 * settings, and shared ones are added for drivers that need them. Nothing here locks the table.
 */
#include "audio/midi_drivers/midi_driver.h"

#include "audio/midi_drivers/fluidsynth_midi_driver.h"
#include "audio/midi_drivers/fmopl_midi_driver.h"
#include "audio/midi_drivers/mt32emu_midi_driver.h"
#include "audio/midi_drivers/timidity_midi_driver.h"
#include "audio/midi_drivers/windows_midi_driver.h"

#include "conf/config_store.h"
#include "files/utils.h"
#include "shapes/strings.h"

#include <iostream>

namespace {
// A driver this build does not have keeps its place in the table with a
// factory that gives no driver; the factory passes over it as over
// "Disabled". A driver module puts its own factory in its entry below.
std::shared_ptr<MidiDriver> not_built() { return {}; }

const MidiDriverDescriptor fmopl_descriptor{"FMOpl", create_fmopl_driver};
const MidiDriverDescriptor windows_descriptor{"Windows", create_windows_driver};
const MidiDriverDescriptor timidity_descriptor{"Timidity", create_timidity_driver};
const MidiDriverDescriptor mt32emu_descriptor{"MT32Emu", create_mt32emu_driver};
const MidiDriverDescriptor fluidsynth_descriptor{"FluidSynth", create_fluidsynth_driver};
const MidiDriverDescriptor disabled_descriptor{"Disabled", not_built};

// Being local to the function, the table is constructed at the first call and so does not depend
// on the order in which other statics are set up.
std::vector<const MidiDriverDescriptor*>& driver_table() {
	static std::vector<const MidiDriverDescriptor*> table;
	return table;
}

bool same_name(const std::string& a, const char* b) { return compare_nocase(a.c_str(), b) == 0; }

// Prints the line of an entry and tries its driver: the driver when it
// started. `made` tells whether the entry gave a driver at all.
std::shared_ptr<MidiDriver> try_entry(const MidiDriverDescriptor& entry, const char* line, uint32_t sample_rate,
                                      bool stereo, bool& made) {
	std::cout << line << "`" << entry.name << "'" << std::endl;
	std::shared_ptr<MidiDriver> driver = entry.factory();
	made = driver != nullptr;
	if (!driver) {
		return {};
	}
	// When starting fails, the only pointer to the driver goes out of scope here and the driver is
	// destroyed before the next one is tried.
	if (driver->startMidiDriver(sample_rate, stereo) == 0) {
		std::cout << "Success!" << std::endl;
		return driver;
	}
	std::cout << "Failed!" << std::endl;
	return {};
}
}  // namespace

void MidiDriver::buildDriverTable() {
	auto& table = driver_table();
	if (!table.empty()) {
		return;
	}
	table = {&fmopl_descriptor,   &windows_descriptor,    &timidity_descriptor,
	         &mt32emu_descriptor, &fluidsynth_descriptor, &disabled_descriptor};
}

// The table holds bare pointers, so the descriptors put in must outlive their stay there. An empty
// result means the table had not been built yet; handing it back later simply leads to a fresh
// build.
std::vector<const MidiDriverDescriptor*> MidiDriver::replaceDriverTable(std::vector<const MidiDriverDescriptor*> table) {
	std::vector<const MidiDriverDescriptor*> old = std::move(driver_table());
	driver_table() = std::move(table);
	return old;
}

// The name "disabled", in any case, skips both passes and gives an empty pointer. An unknown name
// matches nothing, and the second pass then tries the whole table.
std::shared_ptr<MidiDriver> MidiDriver::createMidiDriver(const std::string& driver_name, uint32_t sample_rate,
                                                         bool stereo) {
	buildDriverTable();
	std::shared_ptr<MidiDriver> result;
	if (!same_name(driver_name, "disabled")) {
		bool made = false;
		for (const MidiDriverDescriptor* entry : driver_table()) {
			if (same_name(driver_name, entry->name)) {
				result = try_entry(*entry, "Trying config specified Midi driver: ", sample_rate, stereo, made);
				// An entry whose factory gave no driver does not end the search, so a later entry
				// of the same name still gets its turn.
				if (made) {
					break;  // a name matches one entry
				}
			}
		}
		// Runs only while nothing has started. It begins at the top again, so a configured driver
		// that failed is tried a second time.
		for (size_t i = 0; !result && i < driver_table().size(); ++i) {
			result = try_entry(*driver_table()[i], "Trying: ", sample_rate, stereo, made);
		}
	}
	std::cout << "Midi Output: " << (result ? "Enabled" : "Disabled") << std::endl;
	return result;
}

int MidiDriver::driver_count() {
	buildDriverTable();
	return static_cast<int>(driver_table().size());
}

std::string MidiDriver::driver_name_at(int n) {
	buildDriverTable();
	if (n < 0 || n >= driver_count()) {
		return {};
	}
	return driver_table()[size_t(n)]->name;
}

// Without a configuration the default is returned.
std::string MidiDriver::driverConfigSetting(const std::string& setting_name, const std::string& default_value) {
	std::string value = default_value;
	if (config != nullptr) {
		config->get_string("config/audio/midi/" + setting_name, value, default_value);
	}
	return value;
}

// Makes a driver that is not started just to question it, and drops it on return. An unknown name
// gives an empty list.
std::vector<Driver_config_setting> MidiDriver::commonConfigSettings(const std::string& driver_name) {
	buildDriverTable();
	const MidiDriverDescriptor* found = nullptr;
	for (const MidiDriverDescriptor* entry : driver_table()) {
		if (same_name(driver_name, entry->name)) {
			found = entry;
			break;
		}
	}
	if (found == nullptr) {
		return {};
	}
	std::shared_ptr<MidiDriver> driver = found->factory();
	std::vector<Driver_config_setting> settings;
	if (driver) {
		settings = driver->listConfigSettings();
	}
	// Drivers with FM synthesis or an emulated MT-32 show only their own settings; the conversion,
	// reverb and chorus choices below are for the others.
	if (!driver || driver->usesFMSynthesis() || driver->emulatesMT32()) {
		return settings;
	}

	// A reference into the driver, valid because driver lives until the function returns.
	const std::string& own = driver->getName();
	const bool real_mt32 = driver->canDriveRealMT32();
	auto value_of = [](const std::string& key, const char* def) {
		std::string value = def;
		if (config != nullptr) {
			config->get_string(key, value, def);
		}
		return value;
	};

	Driver_config_setting conversion;
	conversion.label = Strings::msg_1698.text(0);
	conversion.config_key = "config/audio/midi/convert_" + own;
	conversion.kind = Setting_kind::drop_down;
	// The key without the driver's name supplies the default for the driver's own key, so a
	// general setting holds until this driver gets its own.
	conversion.default_value = value_of("config/audio/midi/convert", "gm");
	conversion.choices = {
		{Strings::msg_1699.text(0), "gm", "gm"},
		{"GS", "gs", "gs"},
		{Strings::msg_1700.text(0), "gs127", "gs127"},
		{Strings::msg_1701.text(0), "fakemt32", "fakemt32"},
	};
	if (real_mt32) {
		conversion.choices.push_back({Strings::msg_1702.text(0), "none", "mt32"});
	} else {
		// A real MT-32 cannot be reached from this driver: its conversion
		// falls back to the emulated MT-32 mapping.
		if (conversion.default_value == "mt32") {
			conversion.default_value = "fakemt32";
		}
		// A stored "mt32" would match none of the choices offered for this driver, so the
		// configuration itself is rewritten. Listing the settings can therefore change them.
		if (config != nullptr && value_of(conversion.config_key, "") == "mt32") {
			config->set_string_for_key(conversion.config_key, "fakemt32", true);
		}
	}
	settings.push_back(std::move(conversion));

	auto switch_setting = [&](const char* label, const std::string& key, const std::string& default_value) {
		Driver_config_setting s;
		s.label = label;
		s.config_key = key;
		s.kind = Setting_kind::toggle_button;
		s.choices = {{Strings::msg_1429.text(0), "yes", "yes"}, {Strings::msg_1430.text(0), "no", "no"}};
		s.default_value = default_value;
		return s;
	};
	// As with the conversion, the default comes from the key without the driver's name, and is
	// "no" when that is not set either.
	settings.push_back(switch_setting(Strings::msg_1696.text(0), "config/audio/midi/reverb/enabled_" + own,
	                                  value_of("config/audio/midi/reverb/enabled", "no")));
	settings.push_back(switch_setting(Strings::msg_1697.text(0), "config/audio/midi/chorus/enabled_" + own,
	                                  value_of("config/audio/midi/chorus/enabled", "no")));
	return settings;
}
