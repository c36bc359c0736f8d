/*
 * Runs the FluidSynth driver against the real library and a real General MIDI font: opening, font
 * lookup, channel messages, rendered sound and play through the music player. A test writes its
 * settings first and then calls start(), because the fonts are loaded while the driver opens.
 * start() leaves the driver's messages in err, which the tests search beside the state of the
 * synth. Most checks step the driver directly on the test's own thread; the last one lets the
 * mixer's thread do the rendering.
 */
#include "audio/midi_drivers/fluidsynth_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "audio/music_player.h"
#include "audio_fixture.h"
#include "support/archive_fixtures.h"
#include "support/build_paths.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {
using audio_test::Audio_test;
using test_support::msg;

// The General MIDI font of Debian's timgm6mb-soundfont package.
const std::string timgm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Opens up the driver's send() and close wait to the tests, and can pretend to be another library
// version so that both sides of a version check run on one machine.
class Fluid_probe : public FluidSynthMidiDriver {
public:
	using FluidSynthMidiDriver::send;
	using FluidSynthMidiDriver::set_close_wait_ms;
	// With fake_version set, the answer is 2.fake_minor.0; otherwise the library is asked as
	// usual.
	void runtime_version(int& major, int& minor, int& micro) override {
		if (fake_version) {
			major = 2;
			minor = fake_minor;
			micro = 0;
		} else {
			FluidSynthMidiDriver::runtime_version(major, minor, micro);
		}
	}
	bool fake_version = false;
	int fake_minor = 0;
};

class FluidSynth : public Audio_test {
protected:
	void SetUp() override {
		Audio_test::SetUp();
		// A fatal failure here skips the test body, but TearDown still runs, which is why it has
		// to cope with an empty driver.
		ASSERT_TRUE(std::filesystem::exists(timgm6mb)) << "scripts/setup installs timgm6mb-soundfont";
	}
	void TearDown() override {
		if (driver) {
			// Several tests have closed the driver by now, or never got it open; a further close
			// must do no harm.
			driver->destroyMidiDriver();
		}
		Audio_test::TearDown();
	}
	void set(const std::string& key, const std::string& value) {
		settings->set_string_for_key("config/audio/midi/" + key, value, false);
	}
	// Starts a driver; its messages go to `err`.
	bool start(bool stereo = true, uint32_t rate = 44100) {
		// Every call makes a new driver in place of the last, so a test that starts repeatedly
		// closes the old one first.
		driver = std::make_shared<Fluid_probe>();
		// No mixer runs here to take the close command, so waiting for one would only delay the
		// teardown.
		driver->set_close_wait_ms(0);
		testing::internal::CaptureStderr();
		const int code = driver->startMidiDriver(rate, stereo);
		err = testing::internal::GetCapturedStderr();
		// The driver reports success as 0, which becomes true here.
		return code == 0;
	}
	std::shared_ptr<Fluid_probe> driver;
	std::string err;
};

TEST_F(FluidSynth, MonoOutputMakesNoSynth) {
	EXPECT_FALSE(start(false));
	EXPECT_NE(err.find("FluidSynth only works with Stereo output\n"), std::string::npos);
	// The refusal must come without a synth left behind.
	EXPECT_EQ(driver->get_synth(), nullptr);
}

TEST_F(FluidSynth, SoundFontsComeFromTheSettingsAndTheirFolders) {
	Path_aliases::set_alias("<BUNDLE>", folder("BUNDLE"));
	// The file is written to get its path, then removed, because a symlink cannot be created over
	// an existing file. The link gives the default name a real font to load.
	const std::string data_font = dir.write("DATA/default.sf2", test_support::Bytes{});
	std::filesystem::remove(data_font);
	std::filesystem::create_symlink(timgm6mb, data_font);
	// A case passes when each of lines is found in the messages and none of no_lines is. One bad
	// font beside a good one still opens the driver; when all of the configured ones fail, it
	// gives up.
	struct Case {
		const char* what;
		std::vector<std::pair<const char*, std::string>> keys;
		bool opens;
		size_t fonts;
		std::vector<std::string> lines;    // found in the messages
		std::vector<std::string> no_lines;  // not found
	} cases[] = {
		{"the default name under <DATA>", {}, true, 1, {"Loaded sound font '" + data_font + "'"}, {"missing in"}},
		{"a numbered key alone",
		 {{"fluidsynth_soundfont", ""}, {"fluidsynth_soundfont3", timgm6mb}},
		 true,
		 1,
		 {"Loaded sound font '" + timgm6mb + "'", "Compiled with FluidSynth " FLUIDSYNTH_VERSION ", using library: "},
		 {"missing in"}},
		{"a missing numbered font beside a good one",
		 {{"fluidsynth_soundfont", timgm6mb}, {"fluidsynth_soundfont0", "nowhere.sf2"}},
		 true,
		 1,
		 {"Failed loading sound font 'nowhere.sf2'", "Loaded sound font '" + timgm6mb + "'"},
		 {}},
		{"every font fails",
		 {{"fluidsynth_soundfont", ""}, {"fluidsynth_soundfont0", "nowhere.sf2"}, {"fluidsynth_soundfont9", "gone.sf2"}},
		 false,
		 0,
		 {"Failed loading sound font 'gone.sf2'\nFailed to load any custom sound fonts; giving up.\n"},
		 {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The settings last through the whole loop, so keys of an earlier case would otherwise
		// leak into the next.
		for (const char* key : {"fluidsynth_soundfont", "fluidsynth_soundfont0", "fluidsynth_soundfont3",
		                        "fluidsynth_soundfont9"}) {
			settings->remove_key(std::string("config/audio/midi/") + key, false);
		}
		for (const auto& [key, value] : c.keys) {
			set(key, value);
		}
		EXPECT_EQ(start(), c.opens) << err;
		EXPECT_EQ(driver->loaded_font_count(), c.fonts);
		// A failed open keeps no library object.
		EXPECT_EQ(driver->get_synth() != nullptr, c.opens);
		for (const std::string& line : c.lines) {
			EXPECT_NE(err.find(line), std::string::npos) << line << "\nin\n" << err;
		}
		for (const std::string& line : c.no_lines) {
			EXPECT_EQ(err.find(line), std::string::npos) << line << "\nin\n" << err;
		}
		// Runs after failed opens too, and must leave no synth and a font count of 0 in both
		// cases.
		driver->destroyMidiDriver();
		EXPECT_EQ(driver->get_synth(), nullptr);
		EXPECT_EQ(driver->loaded_font_count(), 0u);
	}
}

TEST_F(FluidSynth, WithoutAConfiguredFontTheLibrarysDefaultIsTried) {
	set("fluidsynth_soundfont", "");
	const bool opened = start();
	// The library's default font, where this system has one, is what plays.
	char name[512] = {};
	// The library itself is asked, through a settings object of the test's own, so the expected
	// result follows the machine the test runs on.
	fluid_settings_t* probe = new_fluid_settings();
	const bool has_default =
		fluid_settings_copystr(probe, "synth.default-soundfont", name, sizeof name) == FLUID_OK && name[0] != '\0';
	// The test created this object and has to free it; the driver has its own.
	delete_fluid_settings(probe);
	// The library can name a default whose file is not installed, so the name alone does not
	// promise that the driver opens.
	if (has_default && std::filesystem::exists(name)) {
		EXPECT_TRUE(opened) << err;
		EXPECT_NE(err.find("Setting 'fluidsynth_soundfont' missing in 'orvan.cfg': enabling FluidSynth with FluidSynth "
		                   "default SoundFont\n"),
		          std::string::npos)
			<< err;
		EXPECT_NE(err.find(std::string("Loaded sound font '") + name + "'"), std::string::npos) << err;
	} else {
		EXPECT_FALSE(opened);
		EXPECT_EQ(driver->get_synth(), nullptr);
	}
}

// Only the returned path is checked, so one-byte files will do as fonts. A name found in neither
// folder comes back unchanged, and so does an absolute path.
TEST_F(FluidSynth, FontLookupPrefersTheBundleThenData) {
	Path_aliases::set_alias("<BUNDLE>", folder("BUNDLE"));
	dir.write("DATA/both.sf2", std::string("d"));
	dir.write("BUNDLE/both.sf2", std::string("b"));
	dir.write("DATA/data.sf2", std::string("d"));
	struct Case {
		std::string name, found;
	} cases[] = {
		{"both.sf2", folder("BUNDLE") + "/both.sf2"},
		{"data.sf2", folder("DATA") + "/data.sf2"},
		{"none.sf2", "none.sf2"},
		{timgm6mb, timgm6mb},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(FluidSynthMidiDriver::find_soundfont(c.name), c.found) << c.name;
	}
	// With the alias gone the lookup must pass over the bundle and find the copy in the data
	// folder.
	Path_aliases::remove_alias("<BUNDLE>");
	EXPECT_EQ(FluidSynthMidiDriver::find_soundfont("both.sf2"), folder("DATA") + "/both.sf2");
}

TEST_F(FluidSynth, ChannelMessagesReachTheSynth) {
	set("fluidsynth_soundfont", timgm6mb);
	ASSERT_TRUE(start()) << err;
	fluid_synth_t* synth = driver->get_synth();
	testing::internal::CaptureStderr();
	// The status byte's low half is the channel, here 2. A bend is the first data byte plus 128
	// times the second: 0x40 * 128 = 8192, the centre position.
	driver->send(msg(0xE2, 0x00, 0x40));
	driver->send(msg(0xB3, 7, 33));
	driver->send(msg(0xC4, 40));
	driver->send(msg(0xA0, 60, 10));  // key and channel pressure: ignored quietly
	driver->send(msg(0xD0, 10));
	const std::string quiet = testing::internal::GetCapturedStderr();
	EXPECT_EQ(quiet, "");
	int value = 0;
	fluid_synth_get_pitch_bend(synth, 2, &value);
	EXPECT_EQ(value, 8192);
	// With the bytes the other way round in size, 0x7F + 0 * 128 = 127, so a driver that swapped
	// them would be caught.
	driver->send(msg(0xE2, 0x7F, 0x00));
	fluid_synth_get_pitch_bend(synth, 2, &value);
	EXPECT_EQ(value, 127);
	fluid_synth_get_cc(synth, 3, 7, &value);
	EXPECT_EQ(value, 33);
	int font = 0;
	int bank = 0;
	// Starts at a value that is no program, so the 40 below can only have come from the synth.
	int preset = -1;
	fluid_synth_get_program(synth, 4, &font, &bank, &preset);
	EXPECT_EQ(preset, 40);

	testing::internal::CaptureStderr();
	driver->send(0xF0);
	// 0x7F has no status bit. The message shows 0x70 because the channel half is masked off before
	// the command is looked at.
	driver->send(0x7F);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "FluidSynthMidiDriver: Receiving SysEx command on a send() call\n"
	          "FluidSynthMidiDriver: Unknown send() command 0x70\n");
}

// Frames whose level passes the threshold, first one after `from`.
int first_loud_frame(const std::vector<int16_t>& stereo, int from, int threshold) {
	// Left and right samples alternate, so frame i is at 2 * i and 2 * i + 1, and there are half
	// as many frames as samples.
	for (size_t i = size_t(from); i < stereo.size() / 2; ++i) {
		// The samples are widened to int before abs, so even -32768 has a positive counterpart.
		if (std::abs(stereo[2 * i]) > threshold || std::abs(stereo[2 * i + 1]) > threshold) {
			return int(i);
		}
	}
	// No frame was loud enough; callers see this as a negative onset and fail their range checks.
	return -1;
}
// Root mean square over both channels of the frames from `from` up to but not including `to`. The
// range must not be empty, since its length is the divisor.
double rms(const std::vector<int16_t>& stereo, int from, int to) {
	double sum = 0;
	for (int i = 2 * from; i < 2 * to; ++i) {
		// Summed as double: two full-scale squares of 2^30 would already overflow an int.
		sum += double(stereo[size_t(i)]) * stereo[size_t(i)];
	}
	return std::sqrt(sum / (2.0 * (to - from)));
}

TEST_F(FluidSynth, AMidiFileRendersWithOnsetsAtItsNotes) {
	set("fluidsynth_soundfont", timgm6mb);
	ASSERT_TRUE(start()) << err;
	// 120 beats a minute, 480 ticks a beat: a short note at 0 s and one at 1 s.
	test_support::Smf_track track;
	// The first number of each call is the delta from the event before. The second note starts at
	// 240 + 720 = 960 ticks, two beats of half a second, and each note lasts 240 ticks or 0.25 s.
	track.tempo(0, 500000)
		.event(0, {0xC0, 0})
		.event(0, {0x90, 60, 110})
		.event(240, {0x80, 60, 0})
		.event(720, {0x90, 72, 110})
		.event(240, {0x80, 72, 0})
		.end(480);
	auto source = test_support::memory_source(test_support::smf_file(0, 480, {track.bytes()}));
	XMidiFile reader(source.get(), XMidiFile::convert_none, driver->getName());
	Midi_event_list* list = reader.event_list(0);
	ASSERT_NE(list, nullptr);
	// The driver takes a reference of its own and the reader keeps the first, so the test releases
	// nothing.
	driver->playSequence(0, list, false, 255, -1);

	const int rate = 44100;
	// Room for 1.5 s of stereo: 132300 samples, which the loop fills in exactly 150 passes of 882
	// and so never overruns.
	std::vector<int16_t> out(size_t(rate) * 2 * 3 / 2, 0);
	for (size_t at = 0; at < out.size(); at += 2 * 441) {  // the mixer's 10 ms buffers
		// The size is in bytes: two channels of two bytes for 441 frames, 1764 in all.
		driver->renderSamples(out.data() + at, uint32_t(2 * 2 * 441));
	}
	const int threshold = 300;
	const int first = first_loud_frame(out, 0, threshold);
	EXPECT_GE(first, 0);
	EXPECT_LT(first, rate / 10);  // the instrument's attack
	// The second note sounds one second after the first, to within 10 ms.
	const int second = first_loud_frame(out, rate * 9 / 10, threshold);
	EXPECT_NEAR(second - first, rate, rate / 100);
	// The gap before the second note is quieter than either note.
	EXPECT_GT(rms(out, 0, rate / 4), 4 * rms(out, rate * 85 / 100, rate * 95 / 100));
	EXPECT_GT(rms(out, rate, rate * 5 / 4), 4 * rms(out, rate * 85 / 100, rate * 95 / 100));
}

TEST_F(FluidSynth, TheFontSettingListsFontFilesAndDlsFromVersionTwoFive) {
	Path_aliases::set_alias("<BUNDLE>", folder("BUNDLE"));
	// alpha.sf2 lies in both folders but may be listed once. Beta.SF2 tests the upper-case
	// extension, and notes.txt must be left out.
	dir.write("DATA/alpha.sf2", std::string("x"));
	dir.write("BUNDLE/alpha.sf2", std::string("x"));
	dir.write("DATA/Beta.SF2", std::string("x"));
	dir.write("BUNDLE/gamma.dls", std::string("x"));
	dir.write("DATA/notes.txt", std::string("x"));
	struct Case {
		int minor;
		std::vector<std::string> names;
	} cases[] = {{4, {"alpha.sf2", "Beta.SF2"}}, {5, {"alpha.sf2", "Beta.SF2", "gamma.dls"}}};
	// The expected order puts alpha before Beta, which plain byte order would not, as capitals
	// sort first.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.minor);
		// The probe is never started: listing the settings needs no open driver, only the version
		// set before the call.
		Fluid_probe probe;
		probe.fake_version = true;
		probe.fake_minor = c.minor;
		const std::vector<Driver_config_setting> list = probe.listConfigSettings();
		ASSERT_EQ(list.size(), 1u);
		const Driver_config_setting& s = list[0];
		EXPECT_EQ(s.config_key, "config/audio/midi/fluidsynth_soundfont");
		EXPECT_EQ(s.extra_entries, 10);
		EXPECT_TRUE(s.required);
		EXPECT_TRUE(s.unique);
		EXPECT_EQ(s.kind, Setting_kind::drop_down);
		EXPECT_EQ(s.default_value, "default.sf2");
		std::vector<std::string> names;
		for (const Setting_choice& choice : s.choices) {
			// A choice stores the bare file name, not a path; the folder is found again by the
			// font lookup.
			EXPECT_EQ(choice.value, choice.label);
			EXPECT_EQ(choice.alt_value, choice.label);
			names.push_back(choice.label);
		}
		EXPECT_EQ(names, c.names);
	}
}

// The library is loaded when a driver opens: one that lacks the synthesizer's
// functions is refused with a line naming what it lacks, the driver stays
// closed and reports no version, and a library that has them all still loads
// after it.
TEST_F(FluidSynth, ALibraryWithoutTheSynthesizerIsRefusedWhenTheDriverOpens) {
	const std::string fake =
	    (std::filesystem::path(test_support::fake_mt32emu_dir).parent_path() / "fake_fluidsynth").string();
	ASSERT_TRUE(std::filesystem::exists(fake + "/libfluidsynth.so.3")) << "the stand-in library was not built";
	const char* saved = std::getenv("LNTF_LIBRARY_PATH");
	// Copied before setenv runs, because changing the variable can invalidate the pointer getenv
	// returned.
	const std::string saved_path = saved != nullptr ? saved : "";
	setenv("LNTF_LIBRARY_PATH", fake.c_str(), 1);
	set("fluidsynth_soundfont", timgm6mb);
	const bool started = start();
	// Put back before the second start, which has to find the real library again.
	setenv("LNTF_LIBRARY_PATH", saved_path.c_str(), 1);
	EXPECT_FALSE(started);
	EXPECT_NE(err.find("The FluidSynth library " + fake + "/libfluidsynth.so.3 has no function new_fluid_settings. "
	                   "FluidSynth cannot be used.\n"),
	          std::string::npos)
	    << err;
	EXPECT_EQ(driver->get_synth(), nullptr);
	EXPECT_EQ(driver->loaded_font_count(), 0u);
	driver->destroyMidiDriver();
	driver.reset();

	// Works in the same process, so the refusal must not be remembered for later drivers.
	EXPECT_TRUE(start()) << err;
	EXPECT_NE(driver->get_synth(), nullptr);
	EXPECT_EQ(driver->loaded_font_count(), 1u);
}

}  // namespace

namespace {
TEST_F(FluidSynth, ThePlayerPlaysArchiveMusicThroughTheFont) {
	// Static because the driver table is given its address, which must stay valid while the table
	// is in use.
	static const MidiDriverDescriptor fluid{"FluidSynth", create_fluidsynth_driver};
	auto old = MidiDriver::replaceDriverTable({&fluid});
	settings->set_string_for_key("config/audio/midi/fluidsynth_soundfont", timgm6mb, true);
	std::vector<test_support::Bytes> entries;
	// Four entries make index 3 valid. XMIDI time runs at 120 ticks a second, so each note lasts
	// 3600 ticks or 30 s and the track is still playing when the checks get to it.
	for (int i = 0; i < 4; ++i) {
		entries.push_back(test_support::xmidi_file(
			{test_support::Xmidi_track().program(0, 0).note(0, uint8_t(60 + i), 110, 120 * 30).end().bytes()}));
	}
	dir.write("STATIC/mt32mus.dat", test_support::flex_file(entries));
	Music_player* p = start_music();
	ASSERT_NE(p, nullptr);
	// The player hands out the general driver type; the cast gives access to the synth and fails
	// if another driver was chosen.
	auto fs = std::dynamic_pointer_cast<FluidSynthMidiDriver>(p->get_driver());
	ASSERT_NE(fs, nullptr);
	EXPECT_TRUE(p->play_track(3, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
	// The mixer's thread renders it: the note reaches the synthesizer.
	EXPECT_TRUE(eventually([&] { return fluid_synth_get_active_voice_count(fs->get_synth()) > 0; }));
	EXPECT_TRUE(p->is_track_playing(3));
	// The position moves on another thread, so it is polled rather than read once.
	EXPECT_TRUE(eventually([&] { return p->track_position_ms() > 100; }));
	p->stop_track(true);
	testing::internal::CaptureStdout();
	// The audio system is shut down before the old table returns, so the player's driver does not
	// outlast the table it was made from.
	Audio::destroy();
	testing::internal::GetCapturedStdout();
	MidiDriver::replaceDriverTable(old);
}
}  // namespace
