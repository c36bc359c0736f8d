/*
 * Exercises how MidiDriver picks and starts a driver by configured name, and how it builds the
 * list of settings a driver offers. Apart from the first test, which reads the built-in table, the
 * tests install a table of fake drivers through a fixture that puts the old one back. The factory
 * tests compare captured console text, since the order of the lines shows which entries were
 * tried. The settings tests also point the global config at a store of their own and load the
 * message texts that become labels.
 */
#include "audio/midi_drivers/midi_driver.h"
#include "conf/config_store.h"
#include "shapes/message_table.h"
#include "support/midi_fakes.h"

#include <gtest/gtest.h>

#include <string>

using namespace test_support;

namespace {
// The second argument is the code the fake's device returns on opening: 0 lets Alpha start, 5
// makes Beta fail.
std::shared_ptr<MidiDriver> alpha() { return Fake_midi_driver::make(true, 0, "Alpha"); }
std::shared_ptr<MidiDriver> beta() { return Fake_midi_driver::make(true, 5, "Beta"); }
// Stands for a table entry that yields no driver object, which differs from a driver that fails to
// start.
std::shared_ptr<MidiDriver> none() { return {}; }

// Tables hold the addresses of these descriptors, so they have to outlive each test that installs
// them.
const MidiDriverDescriptor alpha_descriptor{"Alpha", alpha};
const MidiDriverDescriptor beta_descriptor{"Beta", beta};
const MidiDriverDescriptor gamma_descriptor{"Gamma", none};
// Shares its maker with Gamma, yet the expected lines differ: reaching Disabled ends the search
// with "Midi Output: Disabled", while Gamma is passed over for the next entry.
const MidiDriverDescriptor disabled_descriptor{"Disabled", none};

// A table of the test's own drivers while it runs.
class MidiDriverTable : public ::testing::Test {
protected:
	// The swap returns the table that was installed before, so this one call both empties the
	// table and keeps the old one for TearDown.
	void SetUp() override { saved = MidiDriver::replaceDriverTable({}); }
	void TearDown() override { MidiDriver::replaceDriverTable(std::move(saved)); }
	std::vector<const MidiDriverDescriptor*> saved;
};

// The driver is already closed when a test sees it, and null if none started; out holds the
// factory's standard output.
struct Created {
	std::shared_ptr<MidiDriver> driver;
	std::string out;
};

// Runs the factory with both streams captured and closes whatever it started. The cast holds only
// while the installed table makes nothing but Fake_midi_driver objects.
Created create(const std::string& name) {
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	Created c{MidiDriver::createMidiDriver(name, 22050, true), ""};
	c.out = testing::internal::GetCapturedStdout();
	// Dropped here, but the capture must still end: googletest allows one capturer per stream, and
	// closing the driver below starts another.
	testing::internal::GetCapturedStderr();
	if (c.driver) {
		// A rendering fake closes at once when no mixer takes the close.
		auto* fake = static_cast<Fake_midi_driver*>(c.driver.get());
		fake->set_close_wait_ms(0);
		testing::internal::CaptureStderr();
		c.driver->destroyMidiDriver();
		testing::internal::GetCapturedStderr();
	}
	return c;
}
}  // namespace

TEST(MidiDriver, TheTableNamesItsSixDriversInOrder) {
	ASSERT_EQ(MidiDriver::driver_count(), 6);
	const char* names[] = {"FMOpl", "Windows", "Timidity", "MT32Emu", "FluidSynth", "Disabled"};
	for (int i = 0; i < 6; ++i) {
		EXPECT_EQ(MidiDriver::driver_name_at(i), names[i]) << i;
	}
	// Index 6 is the first past the end; out of range on either side gives an empty name.
	EXPECT_EQ(MidiDriver::driver_name_at(6), "");
	EXPECT_EQ(MidiDriver::driver_name_at(100), "");
	EXPECT_EQ(MidiDriver::driver_name_at(-1), "");
}

// A matched name gets the first attempt, then the search goes through the table from its start
// without skipping that entry. So "beta" prints two failures for Beta before Alpha succeeds. An
// entry without a driver prints its "Trying" line but no "Failed!".
TEST_F(MidiDriverTable, FactoryLines) {
	const struct {
		const char* what;
		std::vector<const MidiDriverDescriptor*> table;
		const char* name;
		const char* lines;
		const char* started;
	} cases[] = {
		{"disabled in any case", {&alpha_descriptor, &disabled_descriptor}, "DiSaBlEd", "Midi Output: Disabled\n", ""},
		{"the configured driver, its name in other letters",
		 {&beta_descriptor, &alpha_descriptor, &disabled_descriptor},
		 "alpha",
		 "Trying config specified Midi driver: `Alpha'\nSuccess!\nMidi Output: Enabled\n",
		 "Alpha"},
		{"no entry of that name: the table in order",
		 {&beta_descriptor, &alpha_descriptor, &disabled_descriptor},
		 "nothing",
		 "Trying: `Beta'\nFailed!\nTrying: `Alpha'\nSuccess!\nMidi Output: Enabled\n",
		 "Alpha"},
		{"the configured driver fails and is tried again in its turn",
		 {&beta_descriptor, &alpha_descriptor, &disabled_descriptor},
		 "beta",
		 "Trying config specified Midi driver: `Beta'\nFailed!\nTrying: `Beta'\nFailed!\nTrying: `Alpha'\n"
		 "Success!\nMidi Output: Enabled\n",
		 "Alpha"},
		{"a configured entry without a driver",
		 {&gamma_descriptor, &alpha_descriptor},
		 "Gamma",
		 "Trying config specified Midi driver: `Gamma'\nTrying: `Gamma'\nTrying: `Alpha'\nSuccess!\n"
		 "Midi Output: Enabled\n",
		 "Alpha"},
		{"nothing starts",
		 {&beta_descriptor, &disabled_descriptor},
		 "",
		 "Trying: `Beta'\nFailed!\nTrying: `Disabled'\nMidi Output: Disabled\n",
		 ""},
	};
	for (const auto& c : cases) {
		// The returned table can be ignored, because SetUp has already saved the one to restore.
		MidiDriver::replaceDriverTable(c.table);
		const Created made = create(c.name);
		EXPECT_EQ(made.out, c.lines) << c.what;
		// A null driver is turned into an empty string, which the cases use for "nothing started".
		EXPECT_EQ(made.driver ? made.driver->getName() : std::string(), c.started) << c.what;
	}
}

// Beta is tried once as the configured driver and once in table order, hence the same message
// twice. Its own code 5 does not appear.
TEST_F(MidiDriverTable, AFailedStartSaysWhy) {
	MidiDriver::replaceDriverTable({&beta_descriptor});
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	EXPECT_FALSE(MidiDriver::createMidiDriver("Beta", 44100, true));
	testing::internal::GetCapturedStdout();
	// A rendering driver whose device fails reports code 1.
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Failed to initialize midi player (code: 1)\nFailed to initialize midi player (code: 1)\n");
}

namespace {
std::shared_ptr<MidiDriver> plain() {
	auto d = Fake_midi_driver::make(true, 0, "Plain");
	d->own_settings = {Driver_config_setting{"own", "config/audio/midi/own", 0, true, false, Setting_kind::drop_down, {}, "x"}};
	return d;
}
// Does not render, unlike the other fakes here, and has no settings of its own, so its conversion
// setting comes first in the list.
std::shared_ptr<MidiDriver> real() {
	auto d = Fake_midi_driver::make(false, 0, "Real");
	d->real_mt32 = true;
	return d;
}
std::shared_ptr<MidiDriver> fm() {
	auto d = Fake_midi_driver::make(true, 0, "FM");
	d->fm = true;
	d->own_settings = {Driver_config_setting{"bank", "config/audio/midi/fm_bank", 0, true, false, Setting_kind::drop_down, {}, ""}};
	return d;
}
// Has no settings of its own, so its list comes out empty.
std::shared_ptr<MidiDriver> emu() {
	auto d = Fake_midi_driver::make(true, 0, "Emu");
	d->emulates = true;
	return d;
}
const MidiDriverDescriptor plain_descriptor{"Plain", plain};
const MidiDriverDescriptor real_descriptor{"Real", real};
const MidiDriverDescriptor fm_descriptor{"FM", fm};
const MidiDriverDescriptor emu_descriptor{"Emu", emu};

class MidiDriverSettings : public MidiDriverTable {
protected:
	void SetUp() override {
		MidiDriverTable::SetUp();
		MidiDriver::replaceDriverTable(
			{&fm_descriptor, &plain_descriptor, &real_descriptor, &emu_descriptor, &disabled_descriptor});
		// The global pointer is saved before it is redirected, and must be put back before the
		// fixture and its store are destroyed.
		saved_config = config;
		config = &settings;
		const char* texts[] = {"Reverb", "Chorus", "Conversion", "General MIDI", "GS127", "Fake MT32", "Real MT32"};
		// Fills messages 672 to 678 in this order, so 674 is "Conversion". The choice labelled
		// "GS" has no text here.
		for (uint32_t i = 0; i < 7; ++i) {
			Message_table::set_message(672 + i, texts[i]);
		}
		Message_table::set_message(405, "Yes");
		Message_table::set_message(406, "No");
	}
	void TearDown() override {
		Message_table::clear();
		config = saved_config;
		MidiDriverTable::TearDown();
	}
	Config_store settings;
	Config_store* saved_config = nullptr;
};

// Flattens each choice to label=value/alt_value, so a whole list can be compared at once, as in
// "Real MT32=none/mt32".
std::vector<std::string> values_of(const Driver_config_setting& s) {
	std::vector<std::string> out;
	for (const Setting_choice& c : s.choices) {
		out.push_back(c.label + "=" + c.value + "/" + c.alt_value);
	}
	return out;
}
}  // namespace

TEST_F(MidiDriverSettings, DriversWithTheirOwnInstrumentsListOnlyTheirOwnSettings) {
	EXPECT_TRUE(MidiDriver::commonConfigSettings("Disabled").empty());
	EXPECT_TRUE(MidiDriver::commonConfigSettings("Nothing").empty());
	const auto fm_settings = MidiDriver::commonConfigSettings("fm");
	ASSERT_EQ(fm_settings.size(), 1u);
	EXPECT_EQ(fm_settings[0].config_key, "config/audio/midi/fm_bank");
	EXPECT_TRUE(MidiDriver::commonConfigSettings("Emu").empty());
}

// The keys without a driver suffix supply defaults, while each setting is stored under a key
// ending in the driver's name. Plain's one setting precedes the three common ones, which makes
// four.
TEST_F(MidiDriverSettings, OtherDriversGetConversionReverbAndChorus) {
	settings.set_string("config/audio/midi/convert", "gs", false);
	settings.set_string("config/audio/midi/chorus/enabled", "yes", false);
	const auto list = MidiDriver::commonConfigSettings("Plain");
	ASSERT_EQ(list.size(), 4u);
	EXPECT_EQ(list[0].label, "own");

	const Driver_config_setting& conversion = list[1];
	EXPECT_EQ(conversion.label, "Conversion");
	EXPECT_EQ(conversion.config_key, "config/audio/midi/convert_Plain");
	EXPECT_EQ(conversion.kind, Setting_kind::drop_down);
	EXPECT_EQ(conversion.extra_entries, 0);
	EXPECT_TRUE(conversion.required);
	EXPECT_FALSE(conversion.unique);
	EXPECT_EQ(conversion.default_value, "gs");
	EXPECT_EQ(values_of(conversion), (std::vector<std::string>{"General MIDI=gm/gm", "GS=gs/gs", "GS127=gs127/gs127",
	                                                           "Fake MT32=fakemt32/fakemt32"}));

	const Driver_config_setting& reverb = list[2];
	EXPECT_EQ(reverb.label, "Reverb");
	EXPECT_EQ(reverb.config_key, "config/audio/midi/reverb/enabled_Plain");
	EXPECT_EQ(reverb.kind, Setting_kind::toggle_button);
	EXPECT_EQ(reverb.default_value, "no");
	EXPECT_EQ(values_of(reverb), (std::vector<std::string>{"Yes=yes/yes", "No=no/no"}));
	EXPECT_EQ(list[3].label, "Chorus");
	EXPECT_EQ(list[3].config_key, "config/audio/midi/chorus/enabled_Plain");
	EXPECT_EQ(list[3].default_value, "yes");

	// The name matches in any letter case. This driver gets a further, last choice whose value and
	// alternative value differ.
	const auto real_list = MidiDriver::commonConfigSettings("REAL");
	ASSERT_EQ(real_list.size(), 3u);
	EXPECT_EQ(values_of(real_list[0]).back(), "Real MT32=none/mt32");
	EXPECT_EQ(real_list[0].default_value, "gs");
}

// Building the list also writes to the config: the unsupported "mt32" stored for Plain is
// replaced, as well as the default shown.
TEST_F(MidiDriverSettings, WithoutARealMt32TheMt32ChoiceBecomesFake) {
	settings.set_string("config/audio/midi/convert", "mt32", false);
	settings.set_string("config/audio/midi/convert_Plain", "mt32", false);
	const auto list = MidiDriver::commonConfigSettings("Plain");
	ASSERT_EQ(list.size(), 4u);
	EXPECT_EQ(list[1].default_value, "fakemt32");
	std::string stored;
	settings.get_string("config/audio/midi/convert_Plain", stored, "");
	EXPECT_EQ(stored, "fakemt32");

	// A driver that reaches a real MT-32 keeps both.
	settings.set_string("config/audio/midi/convert_Real", "mt32", false);
	EXPECT_EQ(MidiDriver::commonConfigSettings("Real")[0].default_value, "mt32");
	settings.get_string("config/audio/midi/convert_Real", stored, "");
	EXPECT_EQ(stored, "mt32");
}

TEST_F(MidiDriverSettings, DefaultsWithoutKeysAndTheDriversOwnSetting) {
	const auto list = MidiDriver::commonConfigSettings("Plain");
	ASSERT_EQ(list.size(), 4u);
	EXPECT_EQ(list[1].default_value, "gm");
	EXPECT_EQ(list[3].default_value, "no");

	// The name is looked up under config/audio/midi/, with the second argument returned when the
	// key is absent. A stored path comes back with its <DATA> prefix unexpanded.
	EXPECT_EQ(MidiDriver::driverConfigSetting("soundfont", "default.sf2"), "default.sf2");
	settings.set_string("config/audio/midi/soundfont", "<DATA>/x.sf2", false);
	EXPECT_EQ(MidiDriver::driverConfigSetting("soundfont", "default.sf2"), "<DATA>/x.sf2");
}
