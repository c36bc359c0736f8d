// One MIDI fixture played on Debian's TimGM6mb General MIDI font two ways in
// the same program and on the same synthesizer settings: on the driver path
// the game plays music by (the fixture read by XMidiFile, sequenced by the
// "FluidSynth" driver and rendered through renderSamples in the mixer's
// blocks of 1024 frames), and by libfluidsynth's own file player writing the
// same blocks. Items are output frames; the music_s_per_s counter is seconds
// of music rendered per second of wall time, so the two read as a ratio.
#include "audio/midi_drivers/fluidsynth_midi_driver.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "support/midi_bench.h"
#include "support/midi_fixtures.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <filesystem>
#include <iostream>
#include <sstream>

namespace {
constexpr const char* timgm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int sample_rate = 44100;
constexpr int block_frames = 1024;

struct Fixture {
	test_support::Temp_dir dir;
	// About 32 seconds: eight to fifteen voices at once on four channels.
	std::vector<uint8_t> song = test_support::gm_band_song(16);
	std::string song_path = dir.write("bench.mid", song);
	Config_store settings;
	Fixture() {
		settings.set_string("config/audio/midi/fluidsynth_soundfont", timgm6mb, false);
		config = &settings;
	}
};

Fixture& fixture() {
	static Fixture f;
	return f;
}

void report(benchmark::State& state, int64_t frames) {
	state.SetItemsProcessed(frames);
	state.SetBytesProcessed(frames * 4);
	state.counters["music_s_per_s"] =
	    benchmark::Counter(double(frames) / sample_rate, benchmark::Counter::kIsRate);
}

// No mixer takes the close here, so the driver closes at once.
class Bench_fluid_driver : public FluidSynthMidiDriver {
public:
	Bench_fluid_driver() { set_close_wait_ms(0); }
};

void BM_FluidSynthDriverRender(benchmark::State& state) {
	if (!std::filesystem::exists(timgm6mb)) {
		state.SkipWithError("timgm6mb-soundfont is not installed");
		return;
	}
	fixture();
	auto driver = std::make_shared<Bench_fluid_driver>();
	// The driver reports its font loading; the figure needs none of it.
	std::ostringstream quiet;
	std::streambuf* old = std::cerr.rdbuf(quiet.rdbuf());
	const int started = driver->startMidiDriver(sample_rate, true);
	std::cerr.rdbuf(old);
	if (started != 0) {
		state.SkipWithError("the FluidSynth driver did not start");
		return;
	}
	std::vector<int16_t> block(2 * block_frames);
	int64_t frames = 0;
	for (auto _ : state) {
		frames += bench_support::play_song_on_driver(*driver, fixture().song, block);
	}
	driver->destroyMidiDriver();
	report(state, frames);
}
BENCHMARK(BM_FluidSynthDriverRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// libfluidsynth's player on a synthesizer made as the driver makes its own:
// default settings, the driver's sample rate, the same font.
void BM_FluidSynthFilePlayer(benchmark::State& state) {
	if (!std::filesystem::exists(timgm6mb)) {
		state.SkipWithError("timgm6mb-soundfont is not installed");
		return;
	}
	fluid_settings_t* settings = new_fluid_settings();
	fluid_settings_setnum(settings, "synth.sample-rate", double(sample_rate));
	fluid_synth_t* synth = new_fluid_synth(settings);
	if (synth == nullptr || fluid_synth_sfload(synth, timgm6mb, 1) == FLUID_FAILED) {
		if (synth != nullptr) {
			delete_fluid_synth(synth);
		}
		delete_fluid_settings(settings);
		state.SkipWithError("FluidSynth could not load the font");
		return;
	}
	const std::string& path = fixture().song_path;
	std::vector<int16_t> block(2 * block_frames);
	int64_t frames = 0;
	for (auto _ : state) {
		fluid_player_t* player = new_fluid_player(synth);
		if (player == nullptr || fluid_player_add(player, path.c_str()) != FLUID_OK ||
		    fluid_player_play(player) != FLUID_OK) {
			if (player != nullptr) {
				delete_fluid_player(player);
			}
			state.SkipWithError("the FluidSynth player did not start");
			break;
		}
		while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
			fluid_synth_write_s16(synth, block_frames, block.data(), 0, 2, block.data(), 1, 2);
			benchmark::DoNotOptimize(block.data());
			frames += block_frames;
		}
		delete_fluid_player(player);
	}
	delete_fluid_synth(synth);
	delete_fluid_settings(settings);
	report(state, frames);
}
BENCHMARK(BM_FluidSynthFilePlayer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
