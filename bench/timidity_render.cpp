// The synthesizer playing one MIDI fixture on Debian's freepats, in song mode
// and on the driver path the game plays music by (the fixture read by
// XMidiFile, sequenced by the "Timidity" driver and rendered through
// renderSamples in the mixer's blocks): rendering alone and the whole run
// (configuration, patches, song, rendering); beside them Debian's own
// `timidity` doing the same whole run as a child process, so the figures read
// as a ratio. Items are output frames; times are wall times,
// since the child's work is not this process's processor time (its own is
// given beside it).
//
// timidity runs with the options that match the engine's synthesis:
//   -c /etc/timidity/freepats.cfg     the same patches
//   -s 44100 -Or1slS -o -             44,100 Hz, 16-bit signed linear stereo, raw, to a pipe
//   -p 32 --no-polyphony-reduction    32 voices, as the engine has
//   -EFresamp=l                       linear resampling
//   -EFreverb=d -EFchorus=d -EFdelay=d -EFvlpf=d -EFns=0   effects and filters off
//   -idq                              its plain interface, quiet
#include "audio/midi_drivers/timidity/timidity.h"
#include "audio/midi_drivers/timidity/timidity_state.h"
#include "audio/midi_drivers/timidity_midi_driver.h"
#include "audio/midi_drivers/xmidi_file.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "support/midi_bench.h"
#include "support/midi_fixtures.h"
#include "support/paired_rate.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr const char* freepats_cfg = "/etc/timidity/freepats.cfg";
constexpr const char* timidity_program = "/usr/bin/timidity";

struct Fixture {
	test_support::Temp_dir dir;
	// About 32 seconds: eight to fifteen voices at once on four channels.
	std::vector<uint8_t> song = test_support::gm_band_song(16);
	std::string song_path = dir.write("bench.mid", song);
	Config_store settings;
	Fixture() {
		settings.set_string("config/audio/midi/timiditycfg", freepats_cfg, false);
		config = &settings;
	}
};

Fixture& fixture() {
	static Fixture f;
	return f;
}

bool have(const char* path) { return std::filesystem::exists(path); }

// Opens the synthesizer on freepats, loads the fixture and plays it to its end.
int64_t whole_run(std::vector<int16_t>& out) {
	const std::string& path = fixture().song_path;
	timidity_close();
	if (timidity_open(44100, 65536, timidity_encoding_16bit | timidity_encoding_signed) != 0) {
		return -1;
	}
	Timidity_song* song = timidity_load_song(path.c_str());
	if (!song) {
		return -1;
	}
	timidity_start_song(song);
	out.resize(size_t(song->length) * 2);
	const int64_t frames = timidity_play_file(out.data(), song->length);
	timidity_free_song(song);
	return frames;
}

void BM_TimiditySongRender(benchmark::State& state) {
	if (!have(freepats_cfg)) {
		state.SkipWithError("freepats is not installed");
		return;
	}
	std::vector<int16_t> out;
	if (whole_run(out) <= 0) {
		state.SkipWithError(timidity_last_message());
		return;
	}
	Timidity_song* song = timidity_load_song(fixture().song_path.c_str());
	int64_t frames = 0;
	for (auto _ : state) {
		timidity_start_song(song);
		frames += timidity_play_file(out.data(), song->length);
		benchmark::DoNotOptimize(out.data());
	}
	timidity_free_song(song);
	timidity_close();
	state.SetItemsProcessed(frames);
	state.SetBytesProcessed(frames * 4);
}
BENCHMARK(BM_TimiditySongRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimiditySongWholeRun(benchmark::State& state) {
	if (!have(freepats_cfg)) {
		state.SkipWithError("freepats is not installed");
		return;
	}
	std::vector<int16_t> out;
	int64_t frames = 0;
	for (auto _ : state) {
		const int64_t n = whole_run(out);
		if (n <= 0) {
			state.SkipWithError(timidity_last_message());
			return;
		}
		frames += n;
	}
	timidity_close();
	state.SetItemsProcessed(frames);
	state.SetBytesProcessed(frames * 4);
}
BENCHMARK(BM_TimiditySongWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// No mixer takes the close here, so the driver closes at once.
class Bench_timidity_driver : public TimidityMidiDriver {
public:
	Bench_timidity_driver() { set_close_wait_ms(0); }
};

void BM_TimidityDriverRender(benchmark::State& state) {
	if (!have(freepats_cfg)) {
		state.SkipWithError("freepats is not installed");
		return;
	}
	fixture(); // the settings name the patches' configuration
	timidity_close();
	auto driver = std::make_shared<Bench_timidity_driver>();
	if (driver->startMidiDriver(44100, true) != 0) {
		state.SkipWithError(timidity_last_message());
		return;
	}
	std::vector<int16_t> block(2 * 1024);
	int64_t frames = 0;
	for (auto _ : state) {
		frames += bench_support::play_song_on_driver(*driver, fixture().song, block);
	}
	driver->destroyMidiDriver();
	state.SetItemsProcessed(frames);
	state.SetBytesProcessed(frames * 4);
}
BENCHMARK(BM_TimidityDriverRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// The driver loads all of tone bank 0 and drum set 0 at its start, where
// song mode and timidity load what the song plays.
void BM_TimidityDriverWholeRun(benchmark::State& state) {
	if (!have(freepats_cfg)) {
		state.SkipWithError("freepats is not installed");
		return;
	}
	fixture();
	timidity_close();
	std::vector<int16_t> block(2 * 1024);
	int64_t frames = 0;
	for (auto _ : state) {
		auto driver = std::make_shared<Bench_timidity_driver>();
		if (driver->startMidiDriver(44100, true) != 0) {
			state.SkipWithError(timidity_last_message());
			return;
		}
		frames += bench_support::play_song_on_driver(*driver, fixture().song, block);
		driver->destroyMidiDriver();
	}
	state.SetItemsProcessed(frames);
	state.SetBytesProcessed(frames * 4);
}
BENCHMARK(BM_TimidityDriverWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs Debian's timidity on the fixture; gives the frames it wrote to the
// pipe, and adds the processor time it used.
int64_t run_timidity(double& cpu_seconds) {
	int pipe_fds[2];
	if (pipe(pipe_fds) != 0) {
		return -1;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
	posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
	std::vector<std::string> args{timidity_program, "-c", freepats_cfg, "-s", "44100", "-Or1slS", "-o", "-",
	                              "-p", "32", "--no-polyphony-reduction", "-EFresamp=l", "-EFreverb=d",
	                              "-EFchorus=d", "-EFdelay=d", "-EFvlpf=d", "-EFns=0", "-idq", fixture().song_path};
	std::vector<char*> argv;
	for (std::string& a : args) {
		argv.push_back(a.data());
	}
	argv.push_back(nullptr);
	pid_t pid = 0;
	const int spawned = posix_spawn(&pid, timidity_program, &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipe_fds[1]);
	if (spawned != 0) {
		close(pipe_fds[0]);
		return -1;
	}
	std::vector<char> buffer(1 << 16);
	int64_t bytes = 0;
	for (;;) {
		const ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
		if (n <= 0) {
			break;
		}
		bytes += n;
	}
	close(pipe_fds[0]);
	int status = 0;
	rusage usage{};
	wait4(pid, &status, 0, &usage);
	cpu_seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
	return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? bytes / 4 : -1;
}

void BM_DebianTimidityWholeRun(benchmark::State& state) {
	if (!have(freepats_cfg) || !have(timidity_program)) {
		state.SkipWithError("freepats or timidity is not installed");
		return;
	}
	int64_t frames = 0;
	double child_cpu = 0;
	for (auto _ : state) {
		const int64_t n = run_timidity(child_cpu);
		if (n <= 0) {
			state.SkipWithError("timidity failed");
			return;
		}
		frames += n;
	}
	state.SetItemsProcessed(frames);
	state.SetBytesProcessed(frames * 4);
	// The child's own processor time a run, beside the wall time the figure uses.
	state.counters["child_cpu_ms"] = benchmark::Counter(child_cpu * 1000 / double(state.iterations()));
}
BENCHMARK(BM_DebianTimidityWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime();

// The driver's whole run and timidity's, in turn, each on its own processor
// time (this process's for the driver, the child's for timidity), so that
// the load of the machine weighs on neither: the ratio is the driver's
// frames a second over timidity's, with its spread over the pairs.
void BM_TimidityDriverAgainstDebian(benchmark::State& state) {
	if (!have(freepats_cfg) || !have(timidity_program)) {
		state.SkipWithError("freepats or timidity is not installed");
		return;
	}
	fixture();
	timidity_close();
	std::vector<int16_t> block(2 * 1024);
	int64_t ours_frames = 0;
	int64_t theirs_frames = 0;
	auto ours = [&] {
		const double t0 = process_cpu_seconds();
		auto driver = std::make_shared<Bench_timidity_driver>();
		if (driver->startMidiDriver(44100, true) == 0) {
			ours_frames = bench_support::play_song_on_driver(*driver, fixture().song, block);
			driver->destroyMidiDriver();
		}
		return process_cpu_seconds() - t0;
	};
	auto theirs = [&] {
		double cpu = 0;
		theirs_frames = run_timidity(cpu);
		return cpu;
	};
	// Frame counts for the items first.
	ours();
	theirs();
	if (ours_frames <= 0 || theirs_frames <= 0) {
		state.SkipWithError("a run failed");
		return;
	}
	Paired_spread spread;
	for (auto _ : state) {
		spread = paired_timed_rate(ours, double(ours_frames), theirs, double(theirs_frames), int(state.range(0)));
	}
	state.counters["our_frames"] = double(ours_frames);
	state.counters["their_frames"] = double(theirs_frames);
	report_spread(state, "x_timidity", spread);
}
BENCHMARK(BM_TimidityDriverAgainstDebian)->Arg(9)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
