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
#include "app/program_options.h"
#include "conf/config_store.h"
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/dev_game_art.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

// The game folder and its configuration (a 320 x 200 game area at scale 2),
// written in a child: the writer starts SDL, which a parent must not hand to
// the children it forks.
const fs::path& dev_game_folder() {
	static test_support::Temp_dir dir;
	static const fs::path folder = [] {
		const fs::path game = dir.path() / "dev-game";
		const pid_t pid = fork();
		if (pid == 0) {
			setenv("SDL_VIDEO_DRIVER", "dummy", 1);
			setenv("SDL_AUDIO_DRIVER", "dummy", 1);
			test_support::write_dev_game(game, Engine_data::built_data_dir);
			test_support::dev_game_config_with_window(game);
			_exit(0);
		}
		int status = 0;
		waitpid(pid, &status, 0);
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
	setenv("SDL_VIDEO_DRIVER", "dummy", 1);
	setenv("SDL_AUDIO_DRIVER", "dummy", 1);
	const int null_fd = open("/dev/null", O_WRONLY);
	dup2(null_fd, 1);
	dup2(null_fd, 2);
	const fs::path run = game.parent_path() / ("run-" + std::to_string(getpid()));
	fs::create_directories(run / "config");
	fs::current_path(game);
	const char* argv[] = {"lanterfel", "--bg", "--skip-intro"};
	Option_table table;
	Entry_flags flags;
	add_program_options(table, flags);
	table.parse(3, argv);
	Path_aliases::set_alias("<CONFIG>", (run / "config").string());
	config = new Config_store("config");
	config->read_file((game / "orvan.cfg").string());
	std::string data;
	config->get_string("config/disk/data_path", data, "data");
	Path_aliases::set_alias("<DATA>", data);
	Path_aliases::set_alias("<STATIC>", "static");
	Path_aliases::set_alias("<GAMEDAT>", (run / "gamedat").string());
	Path_aliases::set_alias("<PATCH>", "patch");
	Path_aliases::set_alias("<SAVEGAME>", run.string());
	Path_aliases::set_alias("<MODS>", "mods");
	new Ticks::Manual_clock(100000);
	// The title menu is skipped: a new game at once.
	Game::set_title_menu_player([](bool, bool) { return true; });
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
