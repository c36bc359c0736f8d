// Any bytes as an MT-32 timbre library of kinds 1 (custom timbres) and 3
// (patch index) on a rendering driver stepped by a mixer thread, with the
// timbres precached: the banks, uploads and patches must hold up.
#include "audio/midi_drivers/low_level_midi_driver.h"
#include "files/data_source.h"
#include "support/midi_fakes.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Both libraries are read on one driver, kind 3 then kind 1: a driver's
// start and close take the better part of a second of waiting, and the
// readers' state between two loads is worth trying too.
void read_libraries(const std::vector<uint8_t>& patches, const std::vector<uint8_t>& timbres) {
	auto driver = test_support::Fake_midi_driver::make(true);
	if (driver->startMidiDriver(22050, true) != 0) {
		__builtin_trap();
	}
	std::atomic<bool> quit{false};
	std::thread mixer([&] {
		std::vector<int16_t> buffer(2 * 256);
		while (!quit) {
			// Bursts of buffers with a pause between: a mixer that only yields
			// between buffers holds a whole core from the tests beside it,
			// and one buffer a millisecond plays the timbre uploads so slowly
			// that the waiting takes minutes.
			for (int n = 0; n < 128 && !quit; ++n) {
				driver->renderSamples(buffer.data(), uint32_t(buffer.size() * 2));
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});
	for (const auto& [bytes, kind] : {std::pair{&patches, 3}, std::pair{&timbres, 1}}) {
		IBufferDataView source(bytes->data(), bytes->size());
		driver->readTimbreLibrary(&source, kind);
		// Every loaded timbre and memory patch sent, as the step does it.
		MidiCommand all;
		all.type = MidiCommand::CMD_PRECACHE;
		driver->post_command(all);
		driver->waitTillNoComMessages(1000);
	}
	driver->destroyMidiDriver();
	quit = true;
	mixer.join();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	LowLevelMidiDriver::precacheTimbresOnStartup = (size % 2) == 0;
	// The readers' progress lines would flood the output.
	std::ostringstream sink;
	std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
	std::streambuf* err = std::cerr.rdbuf(sink.rdbuf());
	const std::vector<uint8_t> raw(data, data + size);
	// The same bytes cut to a custom timbre file's size, so that they are
	// read as timbres and not refused for their size.
	std::vector<uint8_t> timbres = raw;
	const size_t count = size == 0 ? 0 : std::min<size_t>((size - 1) / 247, 8);
	timbres.resize(count * 247 + 1);
	timbres[0] = uint8_t(count);
	read_libraries(raw, timbres);
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	return 0;
}
