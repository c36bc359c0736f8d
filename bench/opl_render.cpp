// The OPL2 chip rendering nine sounding voices at 44,100 Hz, mono and stereo,
// rhythm mode off and on, beside libadplug's CEmuopl fed the same register
// writes, so the figures read as ratios (frames per second).
#include "audio/midi_drivers/fmopl.h"

#include <adplug/emuopl.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
constexpr int rate = 44100;
constexpr int frames = 512;

// Nine held notes with feedback, vibrato and tremolo on some, and in rhythm
// mode all five drums held on channels 6 to 8.
std::vector<std::pair<int, int>> song(bool rhythm) {
	static constexpr int offsets[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
	static constexpr int fnums[9] = {363, 408, 458, 514, 577, 647, 686, 432, 544};
	std::vector<std::pair<int, int>> w{{0x01, 0x20}};
	for (int ch = 0; ch < 9; ++ch) {
		const int o = offsets[ch];
		const int lfo = ch % 3 == 0 ? 0xC0 : 0x00;
		w.insert(w.end(), {{0x20 + o, 0x21 | lfo}, {0x23 + o, 0x21}, {0x40 + o, 0x8F}, {0x43 + o, 0x0C},
		                   {0x60 + o, 0xF2}, {0x63 + o, 0xF2}, {0x80 + o, 0x45}, {0x83 + o, 0x76},
		                   {0xE0 + o, ch % 4}, {0xE3 + o, 0x00}, {0xC0 + ch, 0x08}});
		w.insert(w.end(), {{0xA0 + ch, fnums[ch] & 0xFF}, {0xB0 + ch, 0x20 | ((3 + ch % 3) << 2) | (fnums[ch] >> 8)}});
	}
	w.emplace_back(0xBD, rhythm ? 0xFF : 0xC0);
	return w;
}

// The loudest sample of the last block shows that both chips are playing.
void report(benchmark::State& state, const std::vector<int16_t>& last) {
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
	int peak = 0;
	for (int16_t s : last) {
		peak = std::max(peak, std::abs(int(s)));
	}
	state.counters["peak"] = peak;
}

void BM_opl_chip(benchmark::State& state, bool stereo) {
	Opl_chip* chip = create_fmopl_chip(rate);
	for (auto [reg, value] : song(state.range(0))) {
		chip->write_port(0, reg);
		chip->write_port(1, value);
	}
	std::vector<int16_t> buffer(2 * frames);
	for (auto _ : state) {
		if (stereo) {
			chip->render_stereo(buffer.data(), frames);
		} else {
			chip->render_mono(buffer.data(), frames);
		}
		benchmark::DoNotOptimize(buffer.data());
	}
	destroy_opl_chip(chip);
	report(state, buffer);
}

void BM_adplug_emuopl(benchmark::State& state, bool stereo) {
	CEmuopl opl(rate, true, stereo);
	opl.init();
	for (auto [reg, value] : song(state.range(0))) {
		opl.write(reg, value);
	}
	std::vector<int16_t> buffer(2 * frames);
	for (auto _ : state) {
		opl.update(buffer.data(), frames);
		benchmark::DoNotOptimize(buffer.data());
	}
	report(state, buffer);
}

void BM_render_mono(benchmark::State& state) { BM_opl_chip(state, false); }
void BM_render_stereo(benchmark::State& state) { BM_opl_chip(state, true); }
void BM_adplug_mono(benchmark::State& state) { BM_adplug_emuopl(state, false); }
void BM_adplug_stereo(benchmark::State& state) { BM_adplug_emuopl(state, true); }
}  // namespace

BENCHMARK(BM_render_mono)->ArgName("rhythm")->Arg(0)->Arg(1);
BENCHMARK(BM_adplug_mono)->ArgName("rhythm")->Arg(0)->Arg(1);
BENCHMARK(BM_render_stereo)->ArgName("rhythm")->Arg(0)->Arg(1);
BENCHMARK(BM_adplug_stereo)->ArgName("rhythm")->Arg(0)->Arg(1);
