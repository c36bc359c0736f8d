// The built program's start on the development game under the dummy video
// and audio drivers, warm: from process start until the process has ended
// after its first main-loop pass. The program plays until its window is
// closed, so it is closed as a player does, with SIGTERM (which SDL turns into
// the quit event) as soon as SDL's handler is in place: the first pass takes
// the quit event, paints, presents its frame, and the program shuts down. So
// the figure is the start to the first presented frame plus the shut-down.
// Beside it a bare SDL start in a child of the same kind (init, window,
// renderer, one present). Both report the child's peak resident memory.
// Goal: at most 500 ms and 256 MB.
#include "engine_data_paths.h"
#include "gamemgr/game.h"
#include "support/build_paths.h"
#include "support/dev_game_art.h"
#include "support/temp_dir.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Child_run {
	double seconds = 0;
	double cpu_seconds = 0; // the child's own, user and system
	long peak_kb = 0;
	int status = -1;
};

// Forks, runs the body in the child (its answer is the exit code), and
// times the child until it is reaped.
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

// close_window: the child is sent SIGTERM once it catches it (and again
// every 20 ms until it ends), as a player closes the window. The set-up
// empties the event queue on its way, so an early close can be lost; the
// next one, at most 20 ms later, reaches the first pass.
template <class Body>
Child_run time_child(Body body, bool close_window = false) {
	const auto start = std::chrono::steady_clock::now();
	const pid_t pid = fork();
	if (pid == 0) {
		setenv("SDL_VIDEO_DRIVER", "dummy", 1);
		setenv("SDL_AUDIO_DRIVER", "dummy", 1);
		_exit(body());
	}
	Child_run run;
	int status = 0;
	rusage usage{};
	if (close_window) {
		auto last_sent = std::chrono::steady_clock::time_point{};
		while (wait4(pid, &status, WNOHANG, &usage) == 0) {
			const auto now = std::chrono::steady_clock::now();
			if (now - last_sent > std::chrono::milliseconds(20) && catches_sigterm(pid)) {
				kill(pid, SIGTERM);
				last_sent = now;
			}
			usleep(200);
		}
	} else {
		wait4(pid, &status, 0, &usage);
	}
	run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	run.peak_kb = usage.ru_maxrss;
	run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
	                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
	run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return run;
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

void report(benchmark::State& state, const std::vector<Child_run>& runs) {
	long peak = 0;
	double cpu = 0;
	for (const Child_run& r : runs) {
		peak = std::max(peak, r.peak_kb);
		cpu += r.cpu_seconds;
		if (r.status != 0) {
			state.SkipWithError(("the child ended with " + std::to_string(r.status)).c_str());
		}
	}
	state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
	// On a shared machine the wall time grows with the others' load; the
	// child's own processor time much less.
	state.counters["child_cpu_ms"] = runs.empty() ? 0.0 : 1000.0 * cpu / static_cast<double>(runs.size());
}

// The same configuration with the palette fades switched off: the set-up's
// fade out of the loading picture (31 steps of 20 ms) is a wait of a fixed
// 620 ms, which this start leaves out.
const std::string& dev_game_config_without_fades() {
	static const std::string cfg = [] {
		const std::filesystem::path plain = dev_game_config();
		std::ifstream in(plain);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		const std::string open = "<config>";
		const size_t at = text.find(open);
		if (at != std::string::npos) {
			text.insert(at + open.size(), "\n  <video>\n    <disable_fades>yes</disable_fades>\n  </video>");
		}
		const std::filesystem::path path = plain.parent_path() / "orvan_no_fades.cfg";
		std::ofstream(path) << text;
		return path.string();
	}();
	return cfg;
}

void run_program_start(benchmark::State& state, const std::string& cfg) {
	const std::string home = (std::filesystem::path(cfg).parent_path() / "home").string();
	std::vector<Child_run> runs;
	for (auto _ : state) {
		const Child_run run = time_child([&] {
			setenv("XDG_DATA_HOME", home.c_str(), 1);
			const char* argv[] = {test_support::program_file, "-c", cfg.c_str(), "--bg", "--skip-intro", "--nomenu",
			                      nullptr};
			const int null_fd = open("/dev/null", O_WRONLY);
			dup2(null_fd, 1);
			dup2(null_fd, 2);
			execv(test_support::program_file, const_cast<char* const*>(argv));
			return 97;
		}, true);
		state.SetIterationTime(run.seconds);
		runs.push_back(run);
	}
	report(state, runs);
}

void BM_ProgramStartOnTheDevelopmentGame(benchmark::State& state) {
	run_program_start(state, dev_game_config());
}
BENCHMARK(BM_ProgramStartOnTheDevelopmentGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProgramStartWithoutFades(benchmark::State& state) {
	run_program_start(state, dev_game_config_without_fades());
}
BENCHMARK(BM_ProgramStartWithoutFades)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareSdlStart(benchmark::State& state) {
	std::vector<Child_run> runs;
	for (auto _ : state) {
		const Child_run run = time_child([] {
			if (!SDL_Init(SDL_INIT_VIDEO)) {
				return 1;
			}
			SDL_Window* window = nullptr;
			SDL_Renderer* renderer = nullptr;
			if (!SDL_CreateWindowAndRenderer("bare", 640, 400, 0, &window, &renderer)) {
				return 2;
			}
			SDL_RenderClear(renderer);
			SDL_RenderPresent(renderer);
			SDL_DestroyRenderer(renderer);
			SDL_DestroyWindow(window);
			SDL_Quit();
			return 0;
		});
		state.SetIterationTime(run.seconds);
		runs.push_back(run);
	}
	report(state, runs);
}
BENCHMARK(BM_BareSdlStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
