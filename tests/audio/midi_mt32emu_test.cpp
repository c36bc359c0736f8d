#include "audio/midi_drivers/mt32emu_midi_driver.h"
#include "audio/music_player.h"
#include "audio_fixture.h"
#include "platform/shared_library.h"
#include "support/build_paths.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {
using audio_test::Audio_test;
using test_support::read_file;

// The driver with its device calls open to the test.
class Mt32_probe : public MT32EmuMidiDriver {
public:
	using MT32EmuMidiDriver::send;
	using MT32EmuMidiDriver::sendSysexData;
	using MT32EmuMidiDriver::set_close_wait_ms;
};

// The inspection functions of the stand-in library the tests build.
struct Fake_mt32emu {
	// When the library does not open, the function pointers stay null, so SetUp has to check
	// `library` before it makes the first call through them.
	explicit Fake_mt32emu(const std::string& folder) {
		std::string error;
		library = platform::Shared_library::open({folder + "/libmt32emu.so.2"}, error);
		if (library) {
			reset = reinterpret_cast<void (*)(int, int)>(library->symbol("fake_mt32emu_reset"));
			log = reinterpret_cast<const char* (*)()>(library->symbol("fake_mt32emu_log"));
			last_sysex_of = reinterpret_cast<size_t (*)(uint8_t*, size_t)>(library->symbol("fake_mt32emu_last_sysex"));
			control_rom_of =
				reinterpret_cast<size_t (*)(uint8_t*, size_t)>(library->symbol("fake_mt32emu_control_rom"));
		}
	}
	std::vector<uint8_t> last_sysex() const {
		std::vector<uint8_t> bytes(512);
		// The library answers with a length. The minimum with 512 keeps the result from claiming
		// bytes the buffer never held, should that length be larger.
		bytes.resize(std::min<size_t>(last_sysex_of(bytes.data(), bytes.size()), 512));
		return bytes;
	}
	std::vector<uint8_t> control_rom() const {
		std::vector<uint8_t> bytes(64);
		bytes.resize(std::min<size_t>(control_rom_of(bytes.data(), bytes.size()), 64));
		return bytes;
	}
	// Keeps the library loaded. The pointers below lead into it and must not be called once this
	// is reset.
	std::unique_ptr<platform::Shared_library> library;
	void (*reset)(int, int) = nullptr;
	const char* (*log)() = nullptr;
	size_t (*last_sysex_of)(uint8_t*, size_t) = nullptr;
	size_t (*control_rom_of)(uint8_t*, size_t) = nullptr;
};

std::vector<uint8_t> rom(const char* tag, size_t size, uint8_t fill) {
	std::vector<uint8_t> bytes(size, fill);
	std::copy(tag, tag + 4, bytes.begin());
	return bytes;
}

class Mt32Emu : public Audio_test {
protected:
	void SetUp() override {
		Audio_test::SetUp();
		// getenv gives null for an unset variable, which a std::string cannot be built from, so
		// unset is saved as empty.
		saved_path = std::getenv("LNTF_LIBRARY_PATH") ? std::getenv("LNTF_LIBRARY_PATH") : "";
		setenv("LNTF_LIBRARY_PATH", test_support::fake_mt32emu_dir, 1);
		Path_aliases::set_alias("<SAVEHOME>", folder("home"));
		std::filesystem::create_directories(folder("home"));
		ASSERT_TRUE(fake.library) << "the stand-in library was not built";
		// The first argument makes the instrument refuse to open, the second says whether the
		// library has a rate converter: here it opens and has one.
		fake.reset(0, 1);
	}
	void TearDown() override {
		// There is no driver when SetUp stopped early or the test never called start. A driver
		// already destroyed by the test is destroyed again here, so a second call must do no harm.
		if (driver) {
			driver->destroyMidiDriver();
		}
		setenv("LNTF_LIBRARY_PATH", saved_path.c_str(), 1);
		Path_aliases::remove_alias("<SAVEHOME>");
		Audio_test::TearDown();
	}
	// Starts the driver and answers its open code; the messages go to `err`.
	int start(uint32_t rate = 32000, bool stereo = true) {
		driver = std::make_shared<Mt32_probe>();
		driver->set_close_wait_ms(0);  // no mixer takes the close here
		testing::internal::CaptureStderr();
		driver->startMidiDriver(rate, stereo);
		err = testing::internal::GetCapturedStderr();
		return driver->last_open_code();
	}
	// The library returns a pointer to its own text. The copy keeps a result usable after the next
	// reset.
	std::string log() const { return fake.log(); }

	Fake_mt32emu fake{test_support::fake_mt32emu_dir};
	std::shared_ptr<Mt32_probe> driver;
	std::string err;
	std::string saved_path;
};

TEST_F(Mt32Emu, OpenCodesFollowTheRomsAndTheLibrary) {
	// Each case gives the files and the library's behaviour with the code they must lead to. A PCM
	// ROM that is missing and one the library rejects share code 3.
	struct Case {
		const char* what;
		std::vector<std::pair<const char*, std::vector<uint8_t>>> files;  // under <DATA>
		int refuse_open, converter;
		uint32_t rate;
		bool stereo;
		int code;
		const char* message;  // empty: none expected
	} cases[] = {
		{"CM-32L pair", {{"CM32L_CONTROL.ROM", rom("CTRL", 32, 1)}, {"CM32L_PCM.ROM", rom("PCM ", 32, 2)}}, 0, 1,
		 32000, true, 0, ""},
		{"mono", {{"MT32_CONTROL.ROM", rom("CTRL", 32, 1)}, {"MT32_PCM.ROM", rom("PCM ", 32, 2)}}, 0, 1, 32000,
		 false, 1, "Audio output is not stereo. MT32Emu cannot be used.\n"},
		{"no control ROM", {{"MT32_PCM.ROM", rom("PCM ", 32, 2)}}, 0, 1, 32000, true, 2,
		 "Failed to open Control rom file. MT32Emu cannot be used.\n"},
		{"no PCM ROM", {{"MT32_CONTROL.ROM", rom("CTRL", 32, 1)}}, 0, 1, 32000, true, 3,
		 "Failed to open PCM rom file. MT32Emu cannot be used.\n"},
		{"PCM ROM the library cannot use", {{"MT32_CONTROL.ROM", rom("CTRL", 32, 1)}, {"MT32_PCM.ROM", rom("JUNK", 32, 2)}},
		 0, 1, 32000, true, 3, "Failed to open PCM rom file. MT32Emu cannot be used.\n"},
		{"instrument refuses", {{"MT32_CONTROL.ROM", rom("CTRL", 32, 1)}, {"MT32_PCM.ROM", rom("PCM ", 32, 2)}}, 1, 1,
		 32000, true, 4, "Failed to open emulated MT32. MT32Emu cannot be used.\n"},
		{"no converter", {{"MT32_CONTROL.ROM", rom("CTRL", 32, 1)}, {"MT32_PCM.ROM", rom("PCM ", 32, 2)}}, 0, 0, 44100,
		 true, 5, "LibMT32Emu was not compiled with a Sample Rate Converter. MT32Emu cannot be used.\n"},
		{"converted rate", {{"MT32_CONTROL.ROM", rom("CTRL", 32, 1)}, {"MT32_PCM.ROM", rom("PCM ", 32, 2)}}, 0, 1,
		 44100, true, 0, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Both folders are searched for ROMs, so files left by the case before would let a "no
		// control ROM" case succeed.
		std::filesystem::remove_all(folder("DATA"));
		std::filesystem::remove_all(folder("home/data"));
		std::filesystem::create_directories(folder("DATA"));
		for (const auto& [name, bytes] : c.files) {
			dir.write(std::string("DATA/") + name, bytes);
		}
		fake.reset(c.refuse_open, c.converter);
		EXPECT_EQ(start(c.rate, c.stereo), c.code);
		EXPECT_EQ(driver->isOpen(), c.code == 0);
		if (*c.message != '\0') {
			EXPECT_NE(err.find(c.message), std::string::npos) << err;
		}
		// Mono output is turned down before any folder is made or any library function is called,
		// hence the empty log.
		if (c.code == 1) {
			EXPECT_FALSE(std::filesystem::exists(folder("home/data"))) << "nothing is made for mono output";
			EXPECT_EQ(log(), "");
		}
		// Codes 4 and 5 come up when the synth already exists, so the failing path has to free it.
		// The earlier failures are not held to this.
		if (c.code >= 4) {
			EXPECT_NE(log().find("free\n"), std::string::npos) << "a failed open leaves no synth behind";
		}
		driver->destroyMidiDriver();
	}
}

TEST_F(Mt32Emu, AnOpenSetsTheInstrumentUpAndConvertsOnlyAForeignRate) {
	dir.write("DATA/CM32L_CONTROL.ROM", rom("CTRL", 40, 7));
	// The control ROM has a CM-32L name and the PCM ROM an MT-32 one: the two are looked up
	// separately and need not be of one set.
	dir.write("DATA/MT32_PCM.ROM", rom("PCM ", 40, 8));
	ASSERT_EQ(start(32000), 0);
	// The exact log fixes the order of the set-up: both ROMs, partials and analog mode go in
	// before the open, the delay after it. At 32000 there is no rate or quality line.
	EXPECT_EQ(log(), "create\nrom control 40\nrom pcm 40\npartials 32\nanalog 1\nopen\ndelay 1\n");
	driver->destroyMidiDriver();
	// The instrument is closed before it is freed; the two lines have to follow each other.
	EXPECT_NE(log().find("close\nfree\n"), std::string::npos);

	fake.reset(0, 1);
	ASSERT_EQ(start(48000), 0);
	// The rate and the converter's quality are set before the open, at which point the library
	// needs them.
	EXPECT_NE(log().find("rate 48000\nquality 2\nopen\n"), std::string::npos) << log();
}

TEST_F(Mt32Emu, TheControlRomHalvesAreMergedOnceIntoTheSaveFolder) {
	dir.write("DATA/MT32A.BIN", std::vector<uint8_t>{'C', 'R', 0xA2, 0xA3, 0xA4, 0xA5});
	// The halves alternate byte by byte, A first, and the merge ends with the shorter one. Four
	// bytes of each give eight, and 0xA4 and 0xA5 of the longer half are dropped.
	dir.write("DATA/MT32B.BIN", std::vector<uint8_t>{'T', 'L', 0xB2, 0xB3});  // the shorter half
	dir.write("DATA/MT32_PCM.ROM", rom("PCM ", 16, 0));
	ASSERT_EQ(start(), 0) << err;
	const std::vector<uint8_t> merged{'C', 'T', 'R', 'L', 0xA2, 0xB2, 0xA3, 0xB3};
	EXPECT_EQ(read_file(folder("home/data/MT32_CONTROL.ROM")), merged);
	EXPECT_EQ(fake.control_rom(), merged);
	driver->destroyMidiDriver();

	// The next open finds the merged file by its own name.
	std::filesystem::remove(folder("DATA/MT32A.BIN"));
	fake.reset(0, 1);
	// With half A gone the merge cannot be made again, so this open succeeds only through the file
	// saved by the first one.
	ASSERT_EQ(start(), 0) << err;
	EXPECT_EQ(fake.control_rom(), merged);
}

TEST_F(Mt32Emu, RomSearchTakesTheBundleThenDataThenTheSaveFolder) {
	Path_aliases::set_alias("<BUNDLE>", folder("BUNDLE"));
	// The files are written from the lowest place in the search to the highest, so each new one
	// must hide those before it. `found` is used again each time and must be replaced, not added
	// to.
	dir.write("home/data/X.ROM", std::string("home"));
	Mt32_rom_file found;
	ASSERT_TRUE(find_mt32_rom(found, "X.ROM"));
	EXPECT_EQ(found.bytes, (std::vector<uint8_t>{'h', 'o', 'm', 'e'}));
	dir.write("DATA/X.ROM", std::string("data"));
	ASSERT_TRUE(find_mt32_rom(found, "X.ROM"));
	EXPECT_EQ(found.bytes, (std::vector<uint8_t>{'d', 'a', 't', 'a'}));
	dir.write("BUNDLE/X.ROM", std::string("bndl"));
	ASSERT_TRUE(find_mt32_rom(found, "X.ROM"));
	EXPECT_EQ(found.bytes, (std::vector<uint8_t>{'b', 'n', 'd', 'l'}));
	EXPECT_FALSE(find_mt32_rom(found, "Y.ROM"));
}

TEST_F(Mt32Emu, MessagesReachTheInstrumentAndSysexLosesItsEndByteOnce) {
	dir.write("DATA/MT32_CONTROL.ROM", rom("CTRL", 8, 0));
	dir.write("DATA/MT32_PCM.ROM", rom("PCM ", 8, 0));
	ASSERT_EQ(start(), 0);
	// Empties the log of the open's own lines, so that only the message is left to compare.
	fake.reset(0, 1);
	driver->send(test_support::msg(0x91, 60, 100));
	// A short message is packed with its status in the lowest byte: 0x91, then 60 = 0x3C, then 100
	// = 0x64 give 643c91.
	EXPECT_EQ(log(), "msg 643c91\n");

	const uint8_t dt1[] = {0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x01, 0x05, 0x6A, 0xF7};
	// The data already ends in 0xF7 but lacks the 0xF0, which comes as the status. The instrument
	// must get 11 bytes, with one start and one end byte and not a second 0xF7.
	driver->sendSysexData(0xF0, dt1, sizeof dt1);
	EXPECT_EQ(fake.last_sysex(),
	          (std::vector<uint8_t>{0xF0, 0x41, 0x10, 0x16, 0x12, 0x10, 0x00, 0x01, 0x05, 0x6A, 0xF7}));

	// Nothing to send, and a fragment that neither starts nor ends a message.
	fake.reset(0, 1);
	driver->sendSysexData(0xF0, dt1, 0);
	driver->sendSysexData(0xF0, nullptr, 4);
	driver->sendSysexData(0xF7, dt1, 4);
	EXPECT_EQ(log(), "");
}

TEST_F(Mt32Emu, RenderingAddsTheInstrumentsFrames) {
	dir.write("DATA/MT32_CONTROL.ROM", rom("CTRL", 8, 0));
	dir.write("DATA/MT32_PCM.ROM", rom("PCM ", 8, 0));
	ASSERT_EQ(start(), 0);
	driver->deliverSequenceEvent(0, test_support::msg(0x90, 60, 100));  // an idle device is not rendered
	// 64 stereo frames, left and right in turn. The buffer starts at zero because rendering adds
	// to what is there.
	std::vector<int16_t> buffer(2 * 64, 0);
	// The length is in bytes: 128 samples of 2 bytes are 256.
	driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
	EXPECT_GT(buffer[0], 0);
	EXPECT_LT(buffer[1], 0);
	// Sample 126 is the left one of the last frame, 63, so the whole buffer was filled and not
	// just its start.
	EXPECT_GT(buffer[126], 0);
}

TEST_F(Mt32Emu, WithoutTheLibraryOrOneOfItsFunctionsTheTableMovesOn) {
	dir.write("DATA/MT32_CONTROL.ROM", rom("CTRL", 8, 0));
	dir.write("DATA/MT32_PCM.ROM", rom("PCM ", 8, 0));
	struct Case {
		const char* folder;
		const char* names;  // in the one line
	} cases[] = {
		{"", "libmt32emu"},
		{test_support::fake_mt32emu_partial_dir, "mt32emu_render_bit16s"},
	};
	// From here on the functions of `fake` must not be called, so this test looks at `err` and the
	// open code and not at the log.
	fake.library.reset();  // loaded, the library would be found by its own name
	for (const Case& c : cases) {
		SCOPED_TRACE(c.names);
		const std::string empty = folder("nolib");
		std::filesystem::create_directories(empty);
		// An empty folder name in the table stands for a folder that exists but holds no library.
		setenv("LNTF_LIBRARY_PATH", *c.folder ? c.folder : empty.c_str(), 1);
		EXPECT_EQ(start(), MT32EmuMidiDriver::no_library);
		EXPECT_FALSE(driver->isOpen());
		// Without a line break find gives npos, and adding 1 wraps it to 0. The line is then empty
		// and the checks below fail, as they should.
		const std::string first_line = err.substr(0, err.find('\n') + 1);
		EXPECT_NE(first_line.find(c.names), std::string::npos) << err;
		EXPECT_NE(first_line.find("MT32Emu cannot be used.\n"), std::string::npos) << err;

		// The factory goes on to the next driver of the table.
		static const MidiDriverDescriptor mt32{"MT32Emu", create_mt32emu_driver};
		// Static, because the driver table takes pointers to the descriptors and not copies.
		static const MidiDriverDescriptor next{
			"Next", [] { return std::shared_ptr<MidiDriver>(test_support::Fake_midi_driver::make(false, 0, "Next")); }};
		auto old = MidiDriver::replaceDriverTable({&mt32, &next});
		testing::internal::CaptureStderr();
		testing::internal::CaptureStdout();
		std::shared_ptr<MidiDriver> made = MidiDriver::createMidiDriver("MT32Emu", 32000, true);
		testing::internal::GetCapturedStdout();
		testing::internal::GetCapturedStderr();
		// The old table goes back before the assertion, which leaves the test at once when it
		// fails and would otherwise leave this table in place for later tests.
		MidiDriver::replaceDriverTable(old);
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->getName(), "Next");
		made->destroyMidiDriver();
	}
}

}  // namespace

namespace {
TEST_F(Mt32Emu, ThePlayerPlaysArchiveMusicOnTheEmulatorWithTheEngineSetUp) {
	dir.write("DATA/MT32_CONTROL.ROM", rom("CTRL", 8, 0));
	dir.write("DATA/MT32_PCM.ROM", rom("PCM ", 8, 0));
	// Entry 18 of the engine archive: the MT-32 set-up, a SysEx upload.
	std::vector<test_support::Bytes> engine(19);
	// The archive needs 19 entries for index 18 to exist; the ones before it stay empty.
	engine[18] = test_support::xmidi_file({test_support::Xmidi_track()
	                                           .sysex(test_support::roland_dt1(0x100000, {0x05}))
	                                           .delay(10)
	                                           .end()
	                                           .bytes()});
	dir.write("DATA/orvan.flx", test_support::flex_file(engine));
	std::vector<test_support::Bytes> music;
	// Each entry has a note of its own, 60, 61 or 62, so the log shows which one was played. The
	// note is long enough to be still sounding when the position is checked.
	for (int i = 0; i < 3; ++i) {
		music.push_back(test_support::xmidi_file(
			{test_support::Xmidi_track().note(1, uint8_t(60 + i), 100, 120 * 30).end().bytes()}));
	}
	dir.write("STATIC/mt32mus.dat", test_support::flex_file(music));
	static const MidiDriverDescriptor mt32{"MT32Emu", create_mt32emu_driver};
	auto old = MidiDriver::replaceDriverTable({&mt32});
	// The table and this setting have to be in place before start_music, which chooses the driver
	// by them.
	settings->set_string_for_key("config/audio/midi/driver", "MT32Emu", true);

	Music_player* p = start_music();
	ASSERT_NE(p, nullptr);
	ASSERT_NE(p->get_driver(), nullptr);
	EXPECT_TRUE(p->is_mt32_output());
	EXPECT_EQ(p->get_timbre_file(), "<DATA>/orvan.flx");
	EXPECT_EQ(p->get_timbre_entry(), 18);
	EXPECT_TRUE(p->play_track(2, false, Music_player::mode_either, "<STATIC>/mt32mus.dat"));
	// The position moves only while the driver's thread plays the sequence, so the test waits for
	// it and does not read it once.
	EXPECT_TRUE(eventually([&] { return p->track_position_ms() > 100; }));
	p->stop_track(true);
	testing::internal::CaptureStdout();
	// Ends the mixer while the replaced table is still there, and only then is the old one put
	// back.
	Audio::destroy();
	testing::internal::GetCapturedStdout();
	MidiDriver::replaceDriverTable(old);
	// Read once the mixer's thread is gone.
	const std::string calls = log();
	EXPECT_NE(calls.find("open\n"), std::string::npos);
	EXPECT_NE(calls.find("sysex "), std::string::npos) << calls;
	// Entry 2 has note 62, which is 0x3E, and channel index 1 makes the status 0x91. Only the low
	// two bytes are compared, so the velocity sent does not matter.
	EXPECT_NE(calls.find("3e91\n"), std::string::npos) << "the note of entry 2 on channel 2\n" << calls;
}
}  // namespace
