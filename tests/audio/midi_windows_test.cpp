/*
 * Drives WindowsMidiDriver against an in-memory MIDI-out backend, so that device choice, error
 * text, SysEx buffering and waiting can be checked without hardware. The fixture installs a fake
 * backend before each test; opening the driver gives it a port that writes into a record shared
 * with the test. A long message passes from the driver through the port into that record, and its
 * completion callback runs when the record finishes it. A test sets the record's result and hold
 * flags before it sends, then reads the record and the captured console text. The threaded tests
 * finish held messages from a second thread and time how long the driver blocks.
 */
#include "audio/midi_drivers/windows_midi_driver.h"
#include "audio_fixture.h"
#include "platform/midi_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
using audio_test::Audio_test;
using Clock = std::chrono::steady_clock;

// A MIDI-out system of named devices whose ports record what they get. A
// port holds each long message until the test finishes it, unless it finishes
// them at once; it reads the bytes only when it finishes, so a buffer freed
// too early shows.
class Fake_system : public platform::Midi_out_backend {
public:
	struct Record {
		// Guards the lists and the held message, which a device thread may finish while the test
		// thread is sending.
		std::mutex mutex;
		std::vector<uint32_t> shorts;
		std::vector<std::vector<uint8_t>> longs;
		// Points into the sender's own buffer, which has to stay unchanged until held_finish has
		// run.
		const uint8_t* held_data = nullptr;
		uint32_t held_length = 0;
		std::function<void()> held_finish;
		bool finish_at_once = true;
		// When nonzero, long_message returns it before storing anything, so the completion
		// callback is not called.
		uint32_t long_result = 0;
		// Starts at a number no case expects, so a device that was not opened can't pass for the
		// mapper, -1.
		int opened_device = -99;
		bool closed = false;

		// Does nothing when no message is held. Taking the callback out by exchange lets the test
		// and close() both call this while each message finishes once.
		void finish() {
			std::function<void()> done;
			{
				std::lock_guard lock(mutex);
				if (!held_finish) {
					return;
				}
				longs.emplace_back(held_data, held_data + held_length);
				done = std::exchange(held_finish, nullptr);
			}
			// Runs after the lock is released: the callback is the driver's code, and the mutex
			// can't be locked twice by one thread.
			done();
		}
	};
	class Port : public platform::Midi_out_port {
	public:
		explicit Port(std::shared_ptr<Record> r) : record(std::move(r)) {}
		uint32_t short_message(uint32_t message) override {
			std::lock_guard lock(record->mutex);
			record->shorts.push_back(message);
			return 0;
		}
		uint32_t long_message(const uint8_t* data, uint32_t length, std::function<void()> finished) override {
			{
				std::lock_guard lock(record->mutex);
				if (record->long_result != 0) {
					return record->long_result;
				}
				record->held_data = data;
				record->held_length = length;
				record->held_finish = std::move(finished);
				if (!record->finish_at_once) {
					return 0;
				}
			}
			// The inner scope has released the mutex by here; finish() locks it again and would
			// deadlock inside that scope.
			record->finish();
			return 0;
		}
		void close() override {
			record->finish();
			record->closed = true;
		}
		// Shared with Fake_system, so the test can still read it after the driver has let go of
		// the port.
		std::shared_ptr<Record> record;
	};

	explicit Fake_system(std::vector<std::string> names) : names(std::move(names)) {}
	int device_count() override { return int(names.size()); }
	std::string device_name(int device) override { return device == -1 ? "Mapper" : names[size_t(device)]; }
	// A failed open leaves both the port and opened_device untouched.
	uint32_t open(int device, std::unique_ptr<platform::Midi_out_port>& port) override {
		if (open_result != 0) {
			return open_result;
		}
		record->opened_device = device;
		port = std::make_unique<Port>(record);
		return 0;
	}

	std::vector<std::string> names;
	uint32_t open_result = 0;
	std::shared_ptr<Record> record = std::make_shared<Record>();
};

class Windows_probe : public WindowsMidiDriver {
public:
	using WindowsMidiDriver::closeDevice;
	using WindowsMidiDriver::openDevice;
	using WindowsMidiDriver::send;
	using WindowsMidiDriver::sendSysexData;
};

class WindowsMidi : public Audio_test {
protected:
	void SetUp() override {
		Audio_test::SetUp();
		use({"Synth A", "Port B", "MT-32 Box"});
	}
	// The backend is global, so it is taken out before the base fixture is torn down and the next
	// test starts.
	void TearDown() override {
		platform::set_midi_out_backend(nullptr);
		Audio_test::TearDown();
	}
	// Brings a fresh record too, so nothing recorded for an earlier case can satisfy a later one.
	void use(std::vector<std::string> names) {
		system = std::make_shared<Fake_system>(std::move(names));
		platform::set_midi_out_backend(system);
	}
	// Opens the device as the player thread would; the lines go to out and err.
	int open() {
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		const int code = driver.openDevice();
		out = testing::internal::GetCapturedStdout();
		err = testing::internal::GetCapturedStderr();
		return code;
	}
	std::string sysex_err(const std::vector<uint8_t>& data) {
		testing::internal::CaptureStderr();
		driver.sendSysexData(0xF0, data.data(), uint16_t(data.size()));
		return testing::internal::GetCapturedStderr();
	}

	std::shared_ptr<Fake_system> system;
	Windows_probe driver;
	std::string out, err;
};

// With three devices, 3 and -2 are numbers outside the list: they warn and fall back to -1, the
// mapper. A name matches whatever its case. Text such as 1abc, neither a number nor a device's
// name, falls back without a warning.
TEST_F(WindowsMidi, TheConfiguredDeviceIsChosenByNumberOrName) {
	const char* range = "Warning Midi device in config is out of range.\n";
	struct Case {
		const char* setting;  // null: no entry
		int devices;
		int device;
		bool warned;
	} cases[] = {
		{nullptr, 3, -1, false}, {"1", 3, 1, false}, {"3", 3, -1, true},  {"-2", 3, -1, true},
		{"mt-32 BOX", 3, 2, false}, {"1abc", 3, -1, false}, {"", 3, 0, false}, {"", 0, -1, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.setting ? c.setting : "(none)");
		std::vector<std::string> names{"Synth A", "Port B", "MT-32 Box"};
		names.resize(size_t(c.devices));
		use(names);
		if (c.setting != nullptr) {
			settings->set_string_for_key("config/audio/midi/win32_device", c.setting, false);
		} else {
			settings->remove_key("config/audio/midi/win32_device", false);
		}
		ASSERT_EQ(open(), 0) << err;
		EXPECT_EQ(driver.get_device(), c.device);
		EXPECT_EQ(system->record->opened_device, c.device);
		EXPECT_EQ(err.find(range) != std::string::npos, c.warned) << err;
		driver.closeDevice();
		EXPECT_TRUE(system->record->closed);
	}
	use({"Synth A", "Port B", "MT-32 Box"});
	settings->set_string_for_key("config/audio/midi/win32_device", "1", false);
	ASSERT_EQ(open(), 0);
	EXPECT_EQ(out,
	          "3 Midi Devices Detected\nListing midi devices:\n-1: Mapper\n0: Synth A\n1: Port B\n2: MT-32 Box\n"
	          "Using device 1: Port B\n");
	// The status 0x90 is in the low byte, then key 0x3C and velocity 0x7F; the port must get the
	// packed value unchanged.
	driver.send(0x7F3C90);
	EXPECT_EQ(system->record->shorts, std::vector<uint32_t>{0x7F3C90});
	driver.closeDevice();
}

// The system's reason is printed before the driver's own line. Closing afterwards must not reach a
// port, as none was handed over.
TEST_F(WindowsMidi, AFailedOpenSaysWhyAndKeepsNothing) {
	system->open_result = platform::midi_out_device_busy;
	EXPECT_EQ(open(), 1);
	EXPECT_NE(err.find("The MIDI output device is in use by another program.\nError: Unable to open win32 midi device\n"),
	          std::string::npos)
		<< err;
	driver.closeDevice();  // nothing to close
	EXPECT_FALSE(system->record->closed);
}

// The status takes one byte of the buffer: 19 data bytes fill the 20 exactly, while 20 need 21 and
// move the capacity to 40. Shorter messages keep the larger buffer until the device is closed.
TEST_F(WindowsMidi, SysexGoesOutWithItsStatusInAGrowingBuffer) {
	ASSERT_EQ(open(), 0);
	struct Case {
		size_t length;
		uint32_t capacity;
	} cases[] = {{10, 20}, {19, 20}, {20, 40}, {3, 40}, {0, 40}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.length);
		std::vector<uint8_t> data(c.length);
		for (size_t i = 0; i < data.size(); ++i) {
			data[i] = uint8_t(i + 1);
		}
		EXPECT_EQ(sysex_err(data), "");
		EXPECT_EQ(driver.sysex_capacity(), c.capacity);
		std::vector<uint8_t> expected{0xF0};
		expected.insert(expected.end(), data.begin(), data.end());
		ASSERT_FALSE(system->record->longs.empty());
		EXPECT_EQ(system->record->longs.back(), expected);
	}
	driver.closeDevice();
	EXPECT_EQ(driver.sysex_capacity(), 0u);
}

// A refused message gets no completion callback, so the driver must not count it as pending. The
// limit of one second is below the two seconds it waits for a message that is still held.
TEST_F(WindowsMidi, AFailedLongMessageDoesNotHoldUpTheNext) {
	ASSERT_EQ(open(), 0);
	system->record->long_result = platform::midi_out_failed;
	EXPECT_EQ(sysex_err({1, 2, 3}),
	          "An unspecified MIDI output error occurred.\nError: Could not send SysEx - midiOutLongMsg failed.\n");
	system->record->long_result = 0;
	const auto before = Clock::now();
	EXPECT_EQ(sysex_err({4, 5}), "");
	EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1000));
	EXPECT_EQ(system->record->longs.back(), (std::vector<uint8_t>{0xF0, 4, 5}));
	driver.closeDevice();
}

// A device is stored by name with its number as the other accepted form; the mapper is stored as
// -1.
TEST_F(WindowsMidi, TheSettingListsTheDevicesInOrder) {
	const std::vector<Driver_config_setting> list = driver.listConfigSettings();
	ASSERT_EQ(list.size(), 1u);
	const Driver_config_setting& s = list[0];
	EXPECT_EQ(s.config_key, "config/audio/midi/win32_device");
	EXPECT_EQ(s.extra_entries, 0);
	EXPECT_FALSE(s.required);
	EXPECT_FALSE(s.unique);
	EXPECT_EQ(s.default_value, "-1");
	ASSERT_EQ(s.choices.size(), 4u);
	const std::vector<std::array<std::string, 3>> expected{
		{"Mapper", "-1", "Mapper"}, {"Synth A", "Synth A", "0"}, {"Port B", "Port B", "1"}, {"MT-32 Box", "MT-32 Box", "2"}};
	for (size_t i = 0; i < expected.size(); ++i) {
		EXPECT_EQ(s.choices[i].label, expected[i][0]);
		EXPECT_EQ(s.choices[i].value, expected[i][1]);
		EXPECT_EQ(s.choices[i].alt_value, expected[i][2]);
	}
}

// A null backend selects the system's own. With an ALSA sequencer present there could be real
// devices, so the counts below would not hold.
TEST_F(WindowsMidi, WithoutASequencerTheSystemBackendFailsCleanly) {
	if (std::filesystem::exists("/dev/snd/seq")) {
		GTEST_SKIP() << "this machine has an ALSA sequencer";
	}
	platform::set_midi_out_backend(nullptr);
	EXPECT_EQ(platform::midi_out_device_count(), 0);
	EXPECT_EQ(open(), 1);
	EXPECT_NE(err.find("Error: Unable to open win32 midi device\n"), std::string::npos) << err;
	EXPECT_NE(out.find("0 Midi Devices Detected\n"), std::string::npos);
}

// The device finishes long messages on a thread of its own.
class WindowsMidiThreads : public WindowsMidi {};

// The first message is held, so the second call blocks until the device thread finishes it after
// 150 ms. The bound is 140 because that thread starts before the clock is read. The second message
// is then held in turn, which leaves one finished message.
TEST_F(WindowsMidiThreads, ASysexWaitsForTheOneBeforeIt) {
	ASSERT_EQ(open(), 0);
	system->record->finish_at_once = false;
	EXPECT_EQ(sysex_err({1, 2, 3}), "");
	std::thread device([record = system->record] {
		std::this_thread::sleep_for(std::chrono::milliseconds(150));
		record->finish();
	});
	const auto before = Clock::now();
	EXPECT_EQ(sysex_err({4, 5, 6, 7}), "");
	EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(140));
	device.join();
	ASSERT_EQ(system->record->longs.size(), 1u);
	EXPECT_EQ(system->record->longs[0], (std::vector<uint8_t>{0xF0, 1, 2, 3}));

	// Never finished: the next one is dropped after two seconds.
	const auto held = Clock::now();
	EXPECT_EQ(sysex_err({8}),
	          "Error: Could not send SysEx - MMSYSTEM is still trying to send data after 2 seconds.\n");
	EXPECT_GE(Clock::now() - held, std::chrono::milliseconds(1900));
	// The message held through the timeout still has its own bytes, so the dropped one did not
	// overwrite the buffer.
	system->record->finish();
	EXPECT_EQ(system->record->longs.back(), (std::vector<uint8_t>{0xF0, 4, 5, 6, 7}));
	driver.closeDevice();
}

// The fake port's close would finish the held message at once. The 90 ms therefore show that the
// driver waits before it closes the port.
TEST_F(WindowsMidiThreads, ClosingWaitsForTheLastLongMessage) {
	ASSERT_EQ(open(), 0);
	system->record->finish_at_once = false;
	EXPECT_EQ(sysex_err({9, 8, 7}), "");
	std::thread device([record = system->record] {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		record->finish();
	});
	const auto before = Clock::now();
	driver.closeDevice();
	EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(90));
	device.join();
	ASSERT_EQ(system->record->longs.size(), 1u);
	EXPECT_EQ(system->record->longs[0], (std::vector<uint8_t>{0xF0, 9, 8, 7}));
}

}  // namespace
