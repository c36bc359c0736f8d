// The built program's start on the development game under the dummy video
// and audio drivers, warm, from process start (the parent's clock just
// before it forks) to the frames it presents, and to its end. The probe
// preloaded into the child (present_probe/) notes the time of each present
// and of the first event poll; the first present after that poll is the
// first game frame, the first main-loop pass's (support/start_frames.h).
// The program plays until its window is closed, so it is closed as a player
// does, with SIGTERM (which SDL turns into the quit event) as soon as SDL's
// handler is in place: the first pass takes the quit event, paints,
// presents its frame, and the program shuts down.
// Beside it a bare SDL start (init, window, renderer, one present), a
// program of its own started and measured the same way. All report the
// child's processor time and its peak resident memory.
// Goal: the first game frame at most 500 ms after the start, at most 256 MB.
// The idle cost: the program left alone for 5 s at the start menu, at the
// game's title menu and in the village (the pointer still), the frames it
// presents in that time and the processor time it takes (all its threads),
// beside the bare SDL program waiting for events. Goal: at a still menu a
// few frames a second and under 5% of a core.
#include "engine_data_paths.h"
#include "present_probe/probe_paths.h"
#include "support/build_paths.h"
#include "support/dev_game_art.h"
#include "support/start_frames.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

int64_t monotonic_ns() {
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Child_run {
	double end_ms = 0;
	double first_present_ms = NAN;
	double game_frame_ms = NAN;
	int start_presents = 0;
	double cpu_ms = 0; // the child's own, user and system
	long peak_kb = 0;
	int status = -1;
};

// Whether the process catches SIGTERM: the "SigCgt" mask of its status.
bool catches_sigterm(pid_t pid) {
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind("SigCgt:", 0) == 0) {
			const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
			return (mask & (1ull << (SIGTERM - 1))) != 0;
		}
	}
	return false;
}

double ms_since(int64_t start, int64_t then) {
	return static_cast<double>(then - start) / 1e6;
}

// Starts the program under the dummy drivers with the probe preloaded,
// writing to log, its output to nowhere, the data home given when not empty.
pid_t start_probed(const std::vector<std::string>& args, const std::string& log, const std::string& home) {
	std::vector<char*> argv;
	for (const std::string& a : args) {
		argv.push_back(const_cast<char*>(a.c_str()));
	}
	argv.push_back(nullptr);
	const pid_t pid = fork();
	if (pid == 0) {
		setenv("SDL_VIDEO_DRIVER", "dummy", 1);
		setenv("SDL_AUDIO_DRIVER", "dummy", 1);
		setenv("LD_PRELOAD", present_probe_file, 1);
		setenv("LNTF_PRESENT_LOG", log.c_str(), 1);
		if (!home.empty()) {
			setenv("XDG_DATA_HOME", home.c_str(), 1);
		}
		const int null_fd = open("/dev/null", O_WRONLY);
		dup2(null_fd, 1);
		dup2(null_fd, 2);
		execv(argv[0], argv.data());
		_exit(97);
	}
	return pid;
}

// Runs the program with the probe preloaded, its output to nowhere, and
// times it until it is reaped. close_window: the child is sent SIGTERM once
// it catches it (and again every 20 ms until it ends), as a player closes
// the window. The set-up empties the event queue on its way, so an early
// close can be lost; the next one, at most 20 ms later, reaches the first
// pass.
Child_run time_program(const std::vector<std::string>& args, const std::string& home, bool close_window) {
	static test_support::Temp_dir logs;
	const std::string log = (logs.path() / "presents").string();
	fs::remove(log);
	const int64_t start = monotonic_ns();
	const pid_t pid = start_probed(args, log, home);
	int status = 0;
	rusage usage{};
	if (close_window) {
		// The program ends every wait of its start on the end signal too, so
		// the signal waits for the first game frame to be in the log.
		int64_t last_sent = 0;
		bool framed = false;
		while (wait4(pid, &status, WNOHANG, &usage) == 0) {
			const int64_t now = monotonic_ns();
			if (!framed) {
				std::ifstream in(log);
				const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
				framed = test_support::read_start_frames(text).first_game_frame.has_value();
			}
			if (framed && now - last_sent > 20'000'000 && catches_sigterm(pid)) {
				kill(pid, SIGTERM);
				last_sent = now;
			}
			usleep(200);
		}
	} else {
		wait4(pid, &status, 0, &usage);
	}
	Child_run run;
	run.end_ms = ms_since(start, monotonic_ns());
	run.peak_kb = usage.ru_maxrss;
	run.cpu_ms = 1000.0 * (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
	run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	std::ifstream in(log);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const test_support::Start_frames frames = test_support::read_start_frames(text);
	if (frames.first_present) {
		run.first_present_ms = ms_since(start, *frames.first_present);
	}
	if (frames.first_game_frame) {
		run.game_frame_ms = ms_since(start, *frames.first_game_frame);
	}
	run.start_presents = frames.start_presents;
	return run;
}

Child_run time_bare_start() {
	return time_program({bare_sdl_start_file}, "", false);
}

const std::string& dev_game_config() {
	static test_support::Temp_dir dir;
	static const std::string cfg = [] {
		// Written in a child: the writer starts SDL for its own window, and a
		// process that has started SDL would hand it half made to the
		// children forked after it.
		const pid_t pid = fork();
		if (pid == 0) {
			setenv("SDL_VIDEO_DRIVER", "dummy", 1);
			setenv("SDL_AUDIO_DRIVER", "dummy", 1);
			test_support::write_dev_game(dir.path() / "dev-game", Engine_data::built_data_dir);
			_exit(0);
		}
		int status = 0;
		waitpid(pid, &status, 0);
		return (dir.path() / "dev-game" / "orvan.cfg").string();
	}();
	return cfg;
}

// The same configuration with video settings of its own put in front of the
// file's: written beside it under the name given.
std::string dev_game_config_with(const std::string& name, const std::string& video) {
	const fs::path plain = dev_game_config();
	std::ifstream in(plain);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const std::string open = "<config>";
	const size_t at = text.find(open);
	if (at != std::string::npos) {
		text.insert(at + open.size(), "\n  <video>\n" + video + "  </video>");
	}
	const fs::path path = plain.parent_path() / name;
	std::ofstream(path) << text;
	return path.string();
}

// The palette fades switched off: the set-up's fade out of the loading
// picture (31 steps of 20 ms) is a wait of a fixed 620 ms, which this start
// leaves out.
const std::string& dev_game_config_without_fades() {
	static const std::string cfg =
	    dev_game_config_with("orvan_no_fades.cfg", "    <disable_fades>yes</disable_fades>\n");
	return cfg;
}

// Also without vsync. Under the dummy driver SDL paces the presents of a
// renderer with vsync to 60 a second, so the start's frames that come close
// together (the faded-out picture, the cleared screen, the faded-in one, the
// first pass's) wait for their turn; this start shows what that costs.
const std::string& dev_game_config_without_fades_or_vsync() {
	static const std::string cfg = dev_game_config_with(
	    "orvan_no_fades_no_vsync.cfg", "    <disable_fades>yes</disable_fades>\n    <vsync>0</vsync>\n");
	return cfg;
}

// The median of the values that are numbers; NaN without any.
double median(std::vector<double> values) {
	values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
	if (values.empty()) {
		return NAN;
	}
	std::sort(values.begin(), values.end());
	const size_t mid = values.size() / 2;
	return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

template <class Field> double median_of(const std::vector<Child_run>& runs, Field field) {
	std::vector<double> values;
	for (const Child_run& r : runs) {
		values.push_back(static_cast<double>(field(r)));
	}
	return median(values);
}

// Medians over the runs (on a shared machine the wall times grow with the
// others' load; the child's own processor time much less), the largest peak.
void report(benchmark::State& state, const std::vector<Child_run>& runs, bool game) {
	long peak = 0;
	for (const Child_run& r : runs) {
		peak = std::max(peak, r.peak_kb);
		if (r.status != 0) {
			state.SkipWithError(("the child ended with " + std::to_string(r.status)).c_str());
		} else if (std::isnan(r.first_present_ms)) {
			state.SkipWithError("the child presented no frame (was the probe preloaded?)");
		} else if (game && std::isnan(r.game_frame_ms)) {
			state.SkipWithError("the program ended before the first game frame");
		}
	}
	state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
	state.counters["child_cpu_ms"] = median_of(runs, [](const Child_run& r) { return r.cpu_ms; });
	state.counters["first_present_ms"] = median_of(runs, [](const Child_run& r) { return r.first_present_ms; });
	state.counters["end_ms"] = median_of(runs, [](const Child_run& r) { return r.end_ms; });
	if (game) {
		state.counters["game_frame_ms"] = median_of(runs, [](const Child_run& r) { return r.game_frame_ms; });
		state.counters["start_presents"] = median_of(runs, [](const Child_run& r) { return r.start_presents; });
	}
}

// Each timed start of the program is paired with a bare start, the two
// taking turns at going first, so that the machine's load of the moment
// weighs on both; the ratio is of the medians.
void run_program_start(benchmark::State& state, const std::string& cfg) {
	const std::string home = (fs::path(cfg).parent_path() / "home").string();
	const std::vector<std::string> args = {test_support::program_file, "-c", cfg, "--bg", "--skip-intro", "--nomenu"};
	// Warm: the program, its libraries and the game's files read once.
	time_program(args, home, true);
	std::vector<Child_run> runs;
	std::vector<Child_run> bare;
	bool bare_first = false;
	for (auto _ : state) {
		if (bare_first) {
			bare.push_back(time_bare_start());
		}
		const Child_run run = time_program(args, home, true);
		if (!bare_first) {
			bare.push_back(time_bare_start());
		}
		bare_first = !bare_first;
		state.SetIterationTime(std::isnan(run.game_frame_ms) ? run.end_ms / 1000.0 : run.game_frame_ms / 1000.0);
		runs.push_back(run);
	}
	report(state, runs, true);
	const double bare_frame = median_of(bare, [](const Child_run& r) { return r.first_present_ms; });
	state.counters["bare_frame_ms"] = bare_frame;
	state.counters["x_bare"] = median_of(runs, [](const Child_run& r) { return r.game_frame_ms; }) / bare_frame;
}

void BM_ProgramStartOnTheDevelopmentGame(benchmark::State& state) {
	run_program_start(state, dev_game_config());
}
BENCHMARK(BM_ProgramStartOnTheDevelopmentGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProgramStartWithoutFades(benchmark::State& state) {
	run_program_start(state, dev_game_config_without_fades());
}
BENCHMARK(BM_ProgramStartWithoutFades)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProgramStartWithoutFadesOrVsync(benchmark::State& state) {
	run_program_start(state, dev_game_config_without_fades_or_vsync());
}
BENCHMARK(BM_ProgramStartWithoutFadesOrVsync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareSdlStart(benchmark::State& state) {
	time_bare_start();
	std::vector<Child_run> runs;
	for (auto _ : state) {
		const Child_run run = time_bare_start();
		state.SetIterationTime(std::isnan(run.first_present_ms) ? run.end_ms / 1000.0 : run.first_present_ms / 1000.0);
		runs.push_back(run);
	}
	report(state, runs, false);
}
BENCHMARK(BM_BareSdlStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The child's processor time so far (user and system, all its threads), ms.
double child_cpu_ms(pid_t pid) {
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// The name in parentheses may hold spaces: the fields follow its ')'.
	const size_t close = text.rfind(')');
	if (close == std::string::npos) {
		return NAN;
	}
	std::istringstream fields(text.substr(close + 2));
	std::string field;
	double ticks = 0;
	// State is field 3; utime and stime are fields 14 and 15.
	for (int n = 3; n <= 15 && fields >> field; ++n) {
		if (n >= 14) {
			ticks += std::strtod(field.c_str(), nullptr);
		}
	}
	return 1000.0 * ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Idle_run {
	int presents = 0;
	double cpu_ms = NAN;
	bool ended_early = false;
};

// Starts the program with the probe, leaves it alone for settle_ms, then
// counts over idle_ms the frames it presents and the processor time it
// takes; then closes its window (SIGTERM) and reaps it.
Idle_run idle_program(const std::vector<std::string>& args, const std::string& home, int settle_ms, int idle_ms) {
	static test_support::Temp_dir logs;
	const std::string log = (logs.path() / "idle_presents").string();
	fs::remove(log);
	const pid_t pid = start_probed(args, log, home);
	Idle_run run;
	int status = 0;
	const auto wait_ms = [&](int ms) {
		const int64_t until = monotonic_ns() + static_cast<int64_t>(ms) * 1000000;
		while (monotonic_ns() < until) {
			if (waitpid(pid, &status, WNOHANG) != 0) {
				return false;
			}
			usleep(1000);
		}
		return true;
	};
	if (!wait_ms(settle_ms)) {
		run.ended_early = true;
		return run;
	}
	const int64_t from = monotonic_ns();
	const double cpu_from = child_cpu_ms(pid);
	if (!wait_ms(idle_ms)) {
		run.ended_early = true;
		return run;
	}
	const int64_t to = monotonic_ns();
	run.cpu_ms = child_cpu_ms(pid) - cpu_from;
	int64_t last_sent = 0;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		const int64_t now = monotonic_ns();
		if (now - last_sent > 20'000'000) {
			kill(pid, SIGTERM);
			last_sent = now;
		}
		usleep(200);
	}
	std::ifstream in(log);
	std::string kind;
	long long ns = 0;
	while (in >> kind >> ns) {
		if (kind == "present" && ns >= from && ns < to) {
			++run.presents;
		}
	}
	return run;
}

constexpr int idle_ms = 5000;

// Each run's figures over its 5 s: frames a second and the share of a core.
void run_idle(benchmark::State& state, const std::vector<std::string>& args, const std::string& home, int settle_ms) {
	std::vector<double> presents;
	std::vector<double> cpu;
	for (auto _ : state) {
		const Idle_run run = idle_program(args, home, settle_ms, idle_ms);
		if (run.ended_early) {
			state.SkipWithError("the program ended before its idle time was over");
			return;
		}
		presents.push_back(1000.0 * run.presents / idle_ms);
		cpu.push_back(100.0 * run.cpu_ms / idle_ms);
		state.SetIterationTime(idle_ms / 1000.0);
	}
	state.counters["presents_per_s"] = median(presents);
	state.counters["cpu_percent_of_a_core"] = median(cpu);
}

std::vector<std::string> program_args(std::vector<std::string> extra) {
	std::vector<std::string> args = {test_support::program_file, "-c", dev_game_config_without_fades()};
	args.insert(args.end(), extra.begin(), extra.end());
	return args;
}

std::string idle_home() {
	return (fs::path(dev_game_config_without_fades()).parent_path() / "home").string();
}

// The engine's start menu after its splash (2 s), the pointer still.
void BM_IdleAtTheStartMenu(benchmark::State& state) {
	run_idle(state, program_args({"--skip-intro"}), idle_home(), 3500);
}
BENCHMARK(BM_IdleAtTheStartMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The development game's title menu.
void BM_IdleAtTheTitleMenu(benchmark::State& state) {
	run_idle(state, program_args({"--bg", "--skip-intro"}), idle_home(), 2500);
}
BENCHMARK(BM_IdleAtTheTitleMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The village at the start, nobody moved (the camp fire burns, the palette cycles).
void BM_IdleInTheVillage(benchmark::State& state) {
	run_idle(state, program_args({"--bg", "--skip-intro", "--nomenu"}), idle_home(), 2500);
}
BENCHMARK(BM_IdleInTheVillage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The bare SDL program with its window open, waiting for events.
void BM_IdleBareSdl(benchmark::State& state) {
	run_idle(state, {bare_sdl_start_file, "--idle"}, "", 500);
}
BENCHMARK(BM_IdleBareSdl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
