// Any bytes as a stream of OPL2 port writes, pans, timer events and renders,
// on a chip of a rate, clock and type the input chooses.
#include "audio/midi_drivers/fmopl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
// Drives one chip from creation to destruction: a setup byte picks how it is made, command bytes
// work it until the input ends, then it renders, resets and renders again. The handlers only count
// their calls.
int events = 0;
void on_timer(int, double) { ++events; }
void on_irq(int, int) { ++events; }
void on_update(int, int) { ++events; }

struct Reader {
	const uint8_t* data;
	size_t size;
	size_t pos = 0;
	bool more() const { return pos < size; }
	// Past the end this gives 0, so a command cut short still runs, with zero operands.
	uint8_t next() { return pos < size ? data[pos++] : 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static constexpr int rates[] = {44100, 22050, 11025, 48000, 8000, 1, 0, 96000};
	static constexpr int clocks[] = {3579545, 14318180, 1, 1000000};
	Reader in{data, size};
	const uint8_t setup = in.next();
	const int rate = rates[setup & 7];
	// For example, setup 0x2A gives rate 11025, takes create_opl_chip, and passes type 0 and clock
	// 14318180.
	Opl_chip* chip = (setup & 0x08) ? create_opl_chip((setup >> 4) & 1, clocks[(setup >> 5) & 3], rate)
	                                : create_fmopl_chip(rate);
	if (!chip) {
		return 0;
	}
	chip->set_timer_handler(on_timer, 0);
	chip->set_irq_handler(on_irq, 0);
	chip->set_update_handler(on_update, 0);
	// A command asks for at most 255 * 4 = 1020 samples, and the closing stereo render of 1024
	// pairs fills all 2048 values.
	std::vector<int16_t> buffer(2 * 1024);
	while (in.more()) {
		const uint8_t command = in.next();
		switch (command & 7) {
		case 4:
			chip->render_mono(buffer.data(), in.next() * 4);
			break;
		case 5:
			chip->render_stereo(buffer.data(), in.next() * 4);
			break;
		case 6: {
			// The signed remainder runs from -11 to 11, so negative channels are tried too.
			const int channel = static_cast<int8_t>(in.next()) % 12;
			chip->set_channel_pan(channel, static_cast<int8_t>(in.next()) * 2);
			break;
		}
		case 7:
			chip->timer_over(in.next() % 3);
			chip->read_port(command >> 3);
			break;
		default: {
			const uint8_t reg = in.next();
			chip->write_port(0, reg);
			chip->write_port(1, in.next());
			break;
		}
		}
	}
	chip->render_stereo(buffer.data(), 1024);
	chip->render_mono(buffer.data(), 1024);
	chip->reset();
	chip->render_stereo(buffer.data(), 64);
	destroy_opl_chip(chip);
	return 0;
}
