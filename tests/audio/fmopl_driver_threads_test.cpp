// The FM driver rendered on a mixer thread while the main thread loads timbre
// libraries: a load replaces the banks that notes on the audio thread read.
#include "audio/midi_drivers/fmopl_midi_driver.h"
#include "audio/midi_drivers/midi_event_list.h"
#include "files/data_source.h"
#include "support/adlib_timbre_fixtures.h"
#include "support/midi_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace test_support;

TEST(FmDriverThreads, TimbreLibrariesLoadWhileTheMusicPlays) {
	auto driver = std::static_pointer_cast<FMOplMidiDriver>(create_fmopl_driver());
	ASSERT_EQ(driver->startMidiDriver(22050, true), 0);
	// Drums and a melody, repeated: every tick some note reads a bank.
	List_builder b;
	for (int t = 0; t < 120; t += 2) {
		b.event(t, 0xC0, uint8_t(t % 8)).note(t, 0, uint8_t(48 + t % 24), 100, 3);
		b.note(t, 9, uint8_t(35 + t % 8), 100, 1);
	}
	Midi_event_list* list = b.take();
	driver->playSequence(0, list, true, 255, -1);
	list->release();

	std::atomic<bool> quit{false};
	std::atomic<int> loud{0};
	std::thread mixer([&] {
		std::vector<int16_t> buffer(2 * 256);
		while (!quit) {
			std::fill(buffer.begin(), buffer.end(), int16_t(0));
			driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
			for (int16_t s : buffer) {
				if (std::abs(int(s)) > 500) {
					++loud;
					break;
				}
			}
			std::this_thread::yield();
		}
	});
	std::vector<Timbre_library_entry> drums, melody;
	for (uint8_t n = 35; n < 43; ++n) {
		drums.push_back({n, 127, sine_timbre(uint8_t(n % 4 + 1))});
	}
	for (uint8_t p = 0; p < 8; ++p) {
		melody.push_back({p, uint8_t(p % 2), sine_timbre(2)});
	}
	const Bytes with_drums = global_timbre_library(drums);
	const Bytes records = timbre_record_file({{sine_timbre(3), 0, 1}, {sine_timbre(1), 0, 5}});
	const Bytes without = global_timbre_library(melody);
	for (int round = 0; round < 60; ++round) {
		const Bytes& file = round % 3 == 0 ? with_drums : round % 3 == 1 ? records : without;
		IBufferDataView source(file.data(), file.size());
		driver->readTimbreLibrary(&source, round % 3 == 1 ? 0 : 2);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	IBufferDataView last(with_drums.data(), with_drums.size());
	driver->readTimbreLibrary(&last, 2);
	// The music still sounds after the last load.
	const int before = loud;
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (loud < before + 20 && std::chrono::steady_clock::now() < until) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_GE(loud, before + 20);
	// The mixer thread takes the close.
	EXPECT_TRUE(driver->destroyMidiDriver());
	quit = true;
	mixer.join();
	EXPECT_FALSE(driver->isOpen());
	EXPECT_FALSE(driver->has_chip());
	EXPECT_EQ(driver->custom_instrument(127, 35), nullptr);
}
