// The development game from Init's choice of it to its first game frame:
// init_program on the game chosen by its key (the title menu answered at
// once with a new game, which makes gamedat), then the first main-loop
// pass, which paints and presents the start; the engine clock is the
// manual one, so its sleeps take no time. Beside it, in the same child and
// binary, that game's init_game_files, setup_game and first paint alone,
// run again once the game stands. Each run is a child of its own (Init
// sets up the program once per process); the figures are the children's
// own clock readings, without the fork and the exit.
#include "app/main_loop.h"
#include "app/program_init.h"
#include "game/gamewin.h"
#include "support/dev_game_art.h"
#include "support/program_child.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

struct Start_times {
	double to_world_ms = 0;
	double anchor_ms = 0;
};

// The game folder and its configuration (a 320 x 200 game area at scale 2).
const fs::path& dev_game_folder() {
	static test_support::Temp_dir dir;
	static const fs::path folder = [] {
		const fs::path game = dir.path() / "dev-game";
		write_dev_game_in_child(game, test_support::Dev_game_content::plain, true);
		return game;
	}();
	return folder;
}

double ms_since(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// In the child: the start-up driver's set-up, Init, the first pass; then
// the anchor. Answers 0 with the times written to fd.
int start_in_child(const fs::path& game, int fd) {
	prepare_program_child(game);
	Start_times times;
	const auto start = std::chrono::steady_clock::now();
	try {
		init_program();
	} catch (...) {
		return 3;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_main_actor() == nullptr) {
		return 4;
	}
	main_loop_pass(true);
	times.to_world_ms = ms_since(start);

	const auto anchor = std::chrono::steady_clock::now();
	gwin->init_game_files(false);
	gwin->setup_game(false);
	gwin->paint_all();
	gwin->present_all();
	times.anchor_ms = ms_since(anchor);
	if (write(fd, &times, sizeof times) != static_cast<ssize_t>(sizeof times)) {
		return 5;
	}
	return 0;
}

bool timed_start(Start_times& out) {
	int fds[2];
	if (pipe(fds) != 0) {
		return false;
	}
	const fs::path& game = dev_game_folder();
	const pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		_exit(start_in_child(game, fds[1]));
	}
	close(fds[1]);
	const bool read_all = read(fds[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DevelopmentGameFromInitsChoiceToTheFirstFrame(benchmark::State& state) {
	double anchor_total = 0;
	int runs = 0;
	for (auto _ : state) {
		Start_times times;
		if (!timed_start(times)) {
			state.SkipWithError("the child did not reach the world");
			return;
		}
		state.SetIterationTime(times.to_world_ms / 1000.0);
		anchor_total += times.anchor_ms;
		++runs;
	}
	if (runs > 0) {
		// The anchor: init_game_files, setup_game and the first paint alone.
		state.counters["anchor_ms"] = anchor_total / runs;
	}
}
BENCHMARK(BM_DevelopmentGameFromInitsChoiceToTheFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
} // namespace
