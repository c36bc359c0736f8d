// One MIDI fixture played on Debian's TimGM6mb General MIDI font two ways in
// the same program and on the same synthesizer settings: on the driver path
// the game plays music by (the fixture read by XMidiFile, sequenced by the
// "FluidSynth" driver and rendered through renderSamples in the mixer's
// blocks of 1024 frames), and by libfluidsynth's own file player writing the
// same blocks. Both render the same span: the player is stopped at the frame
// count the driver path renders (and rendered on past its end when it ends
// sooner). Items are output frames; the music_s_per_s counter is seconds of
// music rendered per second of wall time. BM_FluidSynthDriverAgainstPlayer
// runs the two in turn on processor time and gives their ratio (driver path
// over player, above 1 when the driver path is faster) and its spread.
#include "audio/midi_drivers/fluidsynth_midi_driver.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "support/midi_bench.h"
#include "support/midi_fixtures.h"
#include "support/paired_rate.h"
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

// A started driver, quiet about its font loading.
std::shared_ptr<Bench_fluid_driver> started_driver() {
	auto driver = std::make_shared<Bench_fluid_driver>();
	std::ostringstream quiet;
	std::streambuf* old = std::cerr.rdbuf(quiet.rdbuf());
	const int started = driver->startMidiDriver(sample_rate, true);
	std::cerr.rdbuf(old);
	return started == 0 ? driver : nullptr;
}

void BM_FluidSynthDriverRender(benchmark::State& state) {
	if (!std::filesystem::exists(timgm6mb)) {
		state.SkipWithError("timgm6mb-soundfont is not installed");
		return;
	}
	fixture();
	auto driver = started_driver();
	if (!driver) {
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
class File_player {
public:
	File_player() {
		settings = new_fluid_settings();
		fluid_settings_setnum(settings, "synth.sample-rate", double(sample_rate));
		synth = new_fluid_synth(settings);
		if (synth != nullptr && fluid_synth_sfload(synth, timgm6mb, 1) == FLUID_FAILED) {
			delete_fluid_synth(synth);
			synth = nullptr;
		}
	}
	~File_player() {
		if (synth != nullptr) {
			delete_fluid_synth(synth);
		}
		delete_fluid_settings(settings);
	}
	File_player(const File_player&) = delete;
	File_player& operator=(const File_player&) = delete;
	bool ready() const { return synth != nullptr; }

	// Plays the fixture for exactly `frames` frames in the driver's blocks;
	// false when the player does not start.
	bool play(int64_t frames, std::vector<int16_t>& block) {
		fluid_player_t* player = new_fluid_player(synth);
		if (player == nullptr || fluid_player_add(player, fixture().song_path.c_str()) != FLUID_OK ||
		    fluid_player_play(player) != FLUID_OK) {
			if (player != nullptr) {
				delete_fluid_player(player);
			}
			return false;
		}
		for (int64_t done = 0; done < frames; done += block_frames) {
			fluid_synth_write_s16(synth, block_frames, block.data(), 0, 2, block.data(), 1, 2);
			benchmark::DoNotOptimize(block.data());
		}
		fluid_player_stop(player);
		delete_fluid_player(player);
		return true;
	}

private:
	fluid_settings_t* settings = nullptr;
	fluid_synth_t* synth = nullptr;
};

// The frames the driver path renders for the fixture, once.
int64_t driver_frames() {
	static const int64_t frames = [] {
		auto driver = started_driver();
		if (!driver) {
			return int64_t{0};
		}
		std::vector<int16_t> block(2 * block_frames);
		const int64_t n = bench_support::play_song_on_driver(*driver, fixture().song, block);
		driver->destroyMidiDriver();
		return n;
	}();
	return frames;
}

void BM_FluidSynthFilePlayer(benchmark::State& state) {
	if (!std::filesystem::exists(timgm6mb)) {
		state.SkipWithError("timgm6mb-soundfont is not installed");
		return;
	}
	const int64_t span = driver_frames();
	File_player player;
	if (!player.ready() || span == 0) {
		state.SkipWithError("FluidSynth could not load the font");
		return;
	}
	std::vector<int16_t> block(2 * block_frames);
	int64_t frames = 0;
	for (auto _ : state) {
		if (!player.play(span, block)) {
			state.SkipWithError("the FluidSynth player did not start");
			break;
		}
		frames += (span + block_frames - 1) / block_frames * block_frames;
	}
	report(state, frames);
}
BENCHMARK(BM_FluidSynthFilePlayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FluidSynthDriverAgainstPlayer(benchmark::State& state) {
	if (!std::filesystem::exists(timgm6mb)) {
		state.SkipWithError("timgm6mb-soundfont is not installed");
		return;
	}
	const int64_t span = driver_frames();
	auto driver = started_driver();
	File_player player;
	if (!driver || !player.ready() || span == 0) {
		state.SkipWithError("FluidSynth could not start");
		return;
	}
	std::vector<int16_t> block(2 * block_frames);
	int64_t driver_span = 0;
	bool player_ok = true;
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_cpu_rate(
		    [&] { driver_span = bench_support::play_song_on_driver(*driver, fixture().song, block); }, double(span),
		    [&] { player_ok = player.play(span, block) && player_ok; }, double(span), int(state.range(0)));
	}
	driver->destroyMidiDriver();
	if (!player_ok || driver_span != span) {
		state.SkipWithError("the two paths did not render the same span");
		return;
	}
	state.counters["frames"] = double(span);
	report_spread(state, "x_player", spread);
}
BENCHMARK(BM_FluidSynthDriverAgainstPlayer)->Arg(9)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
