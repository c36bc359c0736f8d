// Drivers with threads of their own: a player thread for an outside device,
// a mixer thread rendering a synthesiser while the main thread posts.
#include "audio/midi_drivers/low_level_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "files/data_source.h"
#include "gamemgr/game.h"
#include "support/midi_fakes.h"
#include "support/midi_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace test_support;

namespace {
// Waits up to five seconds for a condition.
bool eventually(const std::function<bool()>& condition) {
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > until) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

size_t count_notes(const Fake_midi_driver& d) {
	size_t n = 0;
	for (const auto& s : d.sent_short()) {
		n += (s.message & 0xF0) == 0x90 && ((s.message >> 16) & 0xFF) != 0;
	}
	return n;
}

void midi_threads_play(LowLevelMidiDriver& d, int slot, List_builder& b, bool repeat = false) {
	Midi_event_list* list = b.take();
	d.playSequence(slot, list, repeat, 255, -1);
	list->release();
}

}  // namespace

TEST(MidiDriverThreads, APlayerThreadPlaysAndClosesTheDevice) {
	auto driver = Fake_midi_driver::make(false);
	ASSERT_EQ(driver->startMidiDriver(0, false), 0);
	EXPECT_TRUE(driver->isOpen());
	EXPECT_EQ(driver->opens, 1);
	List_builder b;
	b.note(0, 0, 60, 100, 6).note(12, 0, 62, 100, 6).note(24, 0, 64, 100, 6);
	midi_threads_play(*driver, 0, b);
	ASSERT_TRUE(eventually([&] { return count_notes(*driver) == 3; }));
	std::vector<uint32_t> clocks;
	for (const auto& s : driver->sent_short()) {
		if ((s.message & 0xF0) == 0x90 && ((s.message >> 16) & 0xFF) != 0) {
			clocks.push_back(s.clock);
		}
	}
	// Due 12 ticks (600 clock units) apart from the first: never earlier than
	// that less the step's 5 units of lead (a late one may come later).
	EXPECT_GE(clocks[1] - clocks[0], 595u);
	EXPECT_GE(clocks[2] - clocks[0], 1195u);
	EXPECT_TRUE(eventually([&] { return !driver->sequenceIsPlaying(0); }));

	EXPECT_TRUE(driver->destroyMidiDriver());
	EXPECT_FALSE(driver->isOpen());
	EXPECT_EQ(driver->closes, 1);
	const auto sysex = driver->sent_sysex();
	ASSERT_GE(sysex.size(), 2u);
	EXPECT_EQ(data_of(sysex[sysex.size() - 2]), bytes_of("Poor Poor Avatar... "));
	EXPECT_EQ(address_of(sysex.back()), (Bytes{0x7F, 0, 0}));
	// The closing messages are paced: the reset waits out the display's line
	// time ((20 + 11) bytes, 9 ms).
	EXPECT_GE(sysex.back().steady - sysex[sysex.size() - 2].steady, 9);
}

TEST(MidiDriverThreads, AFailedDeviceGivesItsOwnCode) {
	auto driver = Fake_midi_driver::make(false, 7);
	testing::internal::CaptureStderr();
	EXPECT_EQ(driver->startMidiDriver(0, false), 7);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to initialize midi player (code: 7)\n");
	EXPECT_FALSE(driver->isOpen());
	EXPECT_FALSE(driver->destroyMidiDriver());
	// It may be started again.
	driver->open_code = 0;
	ASSERT_EQ(driver->startMidiDriver(0, false), 0);
	EXPECT_TRUE(driver->destroyMidiDriver());
}

TEST(MidiDriverThreads, StopsAndPlaysPostedWhileTheThreadPlays) {
	auto driver = Fake_midi_driver::make(false);
	ASSERT_EQ(driver->startMidiDriver(0, false), 0);
	List_builder long_note;
	long_note.note(0, 0, 60, 100, 10000);
	midi_threads_play(*driver, 0, long_note);
	ASSERT_TRUE(eventually([&] { return count_notes(*driver) == 1; }));
	driver->stopSequence(0);
	List_builder other;
	other.note(0, 1, 64, 100, 5);
	midi_threads_play(*driver, 1, other);
	EXPECT_TRUE(eventually([&] { return count_notes(*driver) == 2; }));
	// The second waited out the stop gap (1500 units) after the stop.
	std::vector<uint32_t> reset_clock;
	uint32_t second_note = 0;
	for (const auto& s : driver->sent_short()) {
		if (s.message == msg(0xB0, 123)) {
			reset_clock.push_back(s.clock);
		}
		if (s.message == msg(0x91, 64, 100)) {
			second_note = s.clock;
		}
	}
	ASSERT_FALSE(reset_clock.empty());
	EXPECT_GE(second_note - reset_clock.back(), 1500u);
	EXPECT_TRUE(driver->destroyMidiDriver());
}

TEST(MidiDriverThreads, ClosingWhileAnotherThreadPosts) {
	for (bool renders : {false, true}) {
		auto driver = Fake_midi_driver::make(renders);
		ASSERT_EQ(driver->startMidiDriver(22050, true), 0);
		std::unique_ptr<Mixer_thread> mixer;
		if (renders) {
			mixer = std::make_unique<Mixer_thread>(*driver);
		}
		std::atomic<bool> quit{false};
		std::atomic<int> rounds{0};
		std::thread poster([&] {
			for (int i = 0; !quit; ++i) {
				// Plays and stops now and then: each one starts a stop gap,
				// which a flood of them would pile up past any close.
				if (i % 25 == 0) {
					List_builder b;
					b.note(0, uint8_t(i % 16), 60, 100, 3).note(2, 9, 36, 100, 2).controller(3, 0, 110, 127);
					midi_threads_play(*driver, (i / 25) % 4, b, i % 3 == 0);
				}
				if (i % 25 == 12) {
					driver->stopSequence((i / 25) % 4);
				}
				// (Repeat and global volume are posted even to a closed driver,
				// so only the thread that closes may send them.)
				driver->changeSequenceVolume(i % 4, i % 256);
				driver->holdSequence((i + 1) % 4);
				driver->resumeSequence((i + 1) % 4);
				driver->changeSequenceSpeed(i % 4, 50 + i % 200);
				driver->sequencePositionMs(i % 4);
				driver->sequenceUserData(i % 4);
				++rounds;
				std::this_thread::sleep_for(std::chrono::microseconds(500));
			}
		});
		EXPECT_TRUE(eventually([&] { return rounds > 200; }));
		testing::internal::CaptureStderr();
		EXPECT_TRUE(driver->destroyMidiDriver()) << renders;
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(err, "") << renders;
		EXPECT_EQ(driver->closes, 1) << renders;
		EXPECT_FALSE(driver->isOpen());
		quit = true;
		poster.join();
		if (mixer) {
			mixer->stop();
		}
	}
}

namespace {
class Mt32LibraryThreads : public ::testing::Test {
protected:
	void SetUp() override {
		saved_game = game_type;
		game_type = NO_GAME;
		driver = Fake_midi_driver::make(true);
		ASSERT_EQ(driver->startMidiDriver(22050, true), 0);
		mixer = std::make_unique<Mixer_thread>(*driver);
	}
	void TearDown() override {
		driver->destroyMidiDriver();
		mixer.reset();
		LowLevelMidiDriver::precacheTimbresOnStartup = false;
		game_type = saved_game;
	}
	void read_library(const Bytes& bytes, int kind) {
		IBufferDataView source(bytes.data(), bytes.size());
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		driver->readTimbreLibrary(&source, kind);
		out = testing::internal::GetCapturedStdout();
		err = testing::internal::GetCapturedStderr();
	}
	std::vector<Bytes> addresses() const {
		std::vector<Bytes> a;
		for (const auto& s : driver->sent_sysex()) {
			a.push_back(address_of(s));
		}
		return a;
	}
	std::shared_ptr<Fake_midi_driver> driver;
	std::unique_ptr<Mixer_thread> mixer;
	Orvan_Game saved_game = NO_GAME;
	std::string out, err;
};
}  // namespace

TEST_F(Mt32LibraryThreads, ACustomTimbreFileFillsTheBanksAndPlaysTheRest) {
	const auto flute = timbre_bytes("FLUTE", 1);
	read_library(custom_timbre_file({{flute, 1}, {timbre_bytes("HORN", 2), 4}}), 1);
	EXPECT_EQ(out, "2 custom timbres...\n");
	EXPECT_EQ(err, "");
	ASSERT_NE(driver->timbre_entry(2, 0), nullptr);
	EXPECT_EQ(Bytes(driver->timbre_entry(2, 0)->data, driver->timbre_entry(2, 0)->data + 246),
	          Bytes(flute.begin(), flute.end()));
	ASSERT_NE(driver->patch_entry(0, 3), nullptr);
	EXPECT_EQ(driver->patch_entry(0, 3)->timbre_group, 2);
	EXPECT_EQ(driver->patch_entry(0, 3)->timbre_num, 1);
	EXPECT_EQ(driver->patch_current_bank(3), -1);
	EXPECT_TRUE(driver->rhythm_pending(28));
	EXPECT_TRUE(driver->rhythm_pending(87));
	EXPECT_TRUE(driver->timbre_library_playing());
	EXPECT_FALSE(driver->sequenceIsPlaying(3));  // while the library plays

	// What stays of the track: the display, the reset and the master volume.
	ASSERT_TRUE(eventually([&] { return driver->sent_sysex().size() == 15 + 3; }));
	const auto sent = addresses();
	for (size_t i = 0; i < 15; ++i) {
		EXPECT_EQ(sent[i][0], 0x03) << "default rhythm set-up " << i;
	}
	EXPECT_EQ(sent[15], (Bytes{0x20, 0, 0}));
	EXPECT_EQ(data_of(driver->sent_sysex()[15]), bytes_of("--==|  Orvan!  |==--"));
	EXPECT_EQ(sent[16], (Bytes{0x7F, 0, 0}));
	EXPECT_EQ(sent[17], (Bytes{0x10, 0, 0x16}));
	// Played 12 ticks (600 clock units) apart, at the first step of the
	// mixer's buffers that reaches that time.
	const uint32_t apart = driver->sent_sysex()[16].clock - driver->sent_sysex()[15].clock;
	EXPECT_GE(apart, 595u);
	EXPECT_LT(apart, 720u);

	// The next play ends the library's hold once sequence 3 is done.
	ASSERT_TRUE(eventually([&] { return !driver->slot_playing(3); }));
	List_builder b;
	b.note(0, 0, 60, 100, 5);
	midi_threads_play(*driver, 0, b);
	EXPECT_FALSE(driver->timbre_library_playing());
}

TEST_F(Mt32LibraryThreads, APatchIndexLibraryWithPrecachingOnStartup) {
	LowLevelMidiDriver::precacheTimbresOnStartup = true;
	read_library(mt32_timbre_library({{0, 1, timbre_bytes("A", 1), 248}, {1, 1, timbre_bytes("B", 2), 248}}), 3);
	EXPECT_EQ(err, "");
	EXPECT_FALSE(driver->timbre_library_playing());
	ASSERT_NE(driver->patch_entry(1, 1), nullptr);
	// Defaults, the MT-32 setup track, then the precache: display and the
	// two timbres of bank 1.
	ASSERT_TRUE(eventually([&] { return driver->sent_sysex().size() == 15 + 6 + 3; }));
	const auto sent = addresses();
	const std::vector<Bytes> tail = {{0x20, 0, 0},    {0x7F, 0, 0},    {0x10, 0, 0x0D}, {0x10, 0, 0x04}, {0x10, 0, 0x01},
	                                 {0x10, 0, 0x16}, {0x20, 0, 0},    {0x08, 0, 0},    {0x08, 0x02, 0}};
	EXPECT_EQ(std::vector<Bytes>(sent.begin() + 15, sent.end()), tail);
	EXPECT_EQ(data_of(driver->sent_sysex()[21]), bytes_of(" Precaching Timbres "));
	EXPECT_EQ(driver->timbre_entry(1, 1)->slot, 1);
}

TEST_F(Mt32LibraryThreads, OtherKindsOnlyResetTheBanks) {
	read_library(mt32_timbre_library({{0, 1, timbre_bytes("A", 1), 248}}), 3);
	ASSERT_NE(driver->timbre_entry(1, 0), nullptr);
	ASSERT_TRUE(eventually([&] { return !driver->slot_playing(3); }));
	driver->clear_sent();
	read_library({1, 2, 3}, 2);
	EXPECT_EQ(driver->timbre_entry(1, 0), nullptr);
	ASSERT_NE(driver->patch_entry(0, 70), nullptr);
	EXPECT_EQ(driver->patch_entry(0, 70)->timbre_num, 70);
	EXPECT_EQ(driver->sent_sysex().size(), 15u);
	EXPECT_FALSE(driver->slot_playing(3));
	// Kinds 4 and 5 read only MIDI data: none here, so no track.
	read_library({1, 2, 3}, 5);
	EXPECT_EQ(driver->sent_sysex().size(), 30u);
	EXPECT_FALSE(driver->slot_playing(3));
}
