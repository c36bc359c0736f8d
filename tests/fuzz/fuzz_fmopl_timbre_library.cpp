// Any bytes as an AdLib timbre library of the FM driver, a global library
// (kind 2) or a file of timbre records (kind 0) as the first byte chooses;
// then program changes and notes on every channel, with bends, pressure and
// bank selections from the first bytes again, rendered in stereo.
#include "audio/midi_drivers/fmopl_midi_driver.h"
#include "files/data_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
class Fuzzed_driver : public FMOplMidiDriver {
public:
	using FMOplMidiDriver::renderDeviceSamples;
	using FMOplMidiDriver::send;
	using LowLevelMidiDriver::set_close_wait_ms;
};

uint32_t message(int status, int d1, int d2) { return uint32_t(status) | uint32_t(d1) << 8 | uint32_t(d2) << 16; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	const int kind = (data[0] & 1) ? 2 : 0;
	Fuzzed_driver driver;
	if (driver.startMidiDriver(11025, true) != 0) {
		__builtin_trap();
	}
	IBufferDataView source(data + 1, size - 1);
	driver.readTimbreLibrary(&source, kind);
	auto byte = [&](size_t i) { return int(data[i % size]); };
	std::vector<int16_t> buffer(2 * 64);
	for (int c = 0; c < 16; ++c) {
		driver.send(message(0xB0 | c, 114, byte(size_t(c)) & 0x7F));
		driver.send(message(0xC0 | c, byte(size_t(c) + 1) & 0x7F, 0));
		for (int k = 0; k < 12; ++k) {
			const int note = (byte(size_t(c * 12 + k)) * 7 + k * 11) & 0x7F;
			driver.send(message(0x90 | c, note, 1 + (k * 10) % 127));
			if (k % 3 == 0) {
				driver.send(message(0xE0 | c, byte(size_t(k)) & 0x7F, byte(size_t(k) + 2) & 0x7F));
				driver.send(message(0xA0 | c, note, k * 9));
			}
			if (k % 4 == 1) {
				driver.send(message(0xB0 | c, 64, k % 8 == 1 ? 127 : 0));
			}
			driver.renderDeviceSamples(buffer.data(), 64);
		}
		driver.send(message(0xB0 | c, 121, 0));
	}
	driver.send(message(0xB0, 123, 0));
	driver.renderDeviceSamples(buffer.data(), 64);
	driver.set_close_wait_ms(0);
	driver.destroyMidiDriver();
	return 0;
}
