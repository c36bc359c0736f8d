// One full main-loop pass of the development game with its quest (events,
// usecode, schedules, the whole view painted, the frame presented) while
// the party fights the wolf, at a game area of 1280 x 800 and of 320 x 200
// (each at scale 2), beside the memory copy of one window frame; with the
// median pass and the peak resident memory of the process that played it.
// The game is started as the program starts it (its folder written by
// make_dev_game's writer, Init on the game chosen by its key) on the manual
// clock; each size runs in a child of its own, as Init sets up the program
// once per process. The fight: combat on and the wolf a few tiles east of
// the Avatar, which it attacks on sight; the passes are timed from the
// first blow on.
#include "actors/actor.h"
#include "app/main_loop.h"
#include "app/program_init.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "support/dev_game_art.h"
#include "support/dev_quest.h"
#include "support/frame_copy.h"
#include "support/program_child.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
namespace dq = test_support::dev_quest;

constexpr int timed_passes = 300;

// The quest's game folder.
const fs::path& quest_folder() {
	static test_support::Temp_dir dir;
	static const fs::path folder = [] {
		const fs::path game = dir.path() / "dev-game";
		write_dev_game_in_child(game, test_support::Dev_game_content::quest, false);
		return game;
	}();
	return folder;
}

struct Fight_result {
	int status = 0; // 0: played; else where the child stopped
	int passes_to_blow = 0;
	int wolf_alive = 0;
	int wolf_health_lost = 0;
	long peak_rss_kb = 0;
	double pass_ms[timed_passes] = {};
	// The same passes in processor time of the thread: what the load of
	// the machine does not stretch.
	double pass_cpu_ms[timed_passes] = {};
};

double thread_cpu_ms() {
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

double median(const double* values, int count) {
	std::vector<double> sorted(values, values + count);
	std::sort(sorted.begin(), sorted.end());
	return sorted[sorted.size() / 2];
}

// In the child: the program started on the quest at the game area given,
// the fight brought about and its passes timed. Writes the result to fd.
int fight_in_child(const fs::path& game, int width, int height, int fd) {
	Fight_result result;
	const auto answer = [&](int status) {
		result.status = status;
		struct rusage usage {};
		getrusage(RUSAGE_SELF, &usage);
		result.peak_rss_kb = usage.ru_maxrss;
		return write(fd, &result, sizeof result) == static_cast<ssize_t>(sizeof result) ? status : 9;
	};
	Ticks::Manual_clock& clock = prepare_program_child(game, [width, height](Config_store& settings) {
		settings.set_int("config/video/game/width", width, false);
		settings.set_int("config/video/game/height", height, false);
		settings.set_int("config/video/display/width", 2 * width, false);
		settings.set_int("config/video/display/height", 2 * height, false);
		settings.set_int("config/video/scale", 2, false);
		settings.set_string("config/video/scale_method", "point", false);
		settings.set_string("config/video/fill_mode", "fit", false);
		settings.set_string("config/video/disable_fades", "yes", false);
		// The pass's own cost, not the display's refresh: no wait for it.
		settings.set_int("config/video/vsync", 0, false);
	});
	try {
		init_program();
	} catch (...) {
		return answer(3);
	}
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	Actor* wolf = gwin != nullptr ? gwin->npc_by_number(dq::wolf) : nullptr;
	if (avatar == nullptr || wolf == nullptr) {
		return answer(4);
	}
	float x = 10;
	const auto pass = [&] { pass_with_pointer_moving(*gwin, clock, x); };
	pass();
	gwin->toggle_combat();
	const Tile_pos a = avatar->get_tile_pos();
	wolf->move(a.x + 6, a.y + 1, a.z);
	const int health = wolf->property_value(Actor::health);
	const auto fighting = [&] {
		return wolf->property_value(Actor::health) < health ||
		       avatar->property_value(Actor::health) < avatar->property_value(Actor::strength);
	};
	while (!fighting() && result.passes_to_blow < 3000) {
		pass();
		++result.passes_to_blow;
	}
	if (!fighting()) {
		return answer(5);
	}
	for (int i = 0; i < timed_passes; i++) {
		const auto start = std::chrono::steady_clock::now();
		const double cpu_start = thread_cpu_ms();
		pass();
		result.pass_cpu_ms[i] = thread_cpu_ms() - cpu_start;
		result.pass_ms[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
	}
	result.wolf_alive = wolf->get_flag(Ireg_game_object::dead) ? 0 : 1;
	result.wolf_health_lost = health - wolf->property_value(Actor::health);
	return answer(0);
}

bool fight(int width, int height, Fight_result& out) {
	int fds[2];
	if (pipe(fds) != 0) {
		return false;
	}
	const fs::path& game = quest_folder();
	const pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		_exit(fight_in_child(game, width, height, fds[1]));
	}
	close(fds[1]);
	size_t got = 0;
	auto* bytes = reinterpret_cast<char*>(&out);
	while (got < sizeof out) {
		const ssize_t n = read(fds[0], bytes + got, sizeof out - got);
		if (n <= 0) {
			break;
		}
		got += static_cast<size_t>(n);
	}
	close(fds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	return got == sizeof out;
}

void BM_QuestFightPass(benchmark::State& state) {
	Fight_result r;
	if (!fight(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), r)) {
		state.SkipWithError("the child gave no result");
		return;
	}
	if (r.status != 0) {
		state.SkipWithError(("the child stopped before the fight: " + std::to_string(r.status)).c_str());
		return;
	}
	size_t i = 0;
	for (auto _ : state) {
		state.SetIterationTime(r.pass_ms[i++ % timed_passes] / 1000.0);
	}
	state.counters["median_ms"] = median(r.pass_ms, timed_passes);
	state.counters["median_cpu_ms"] = median(r.pass_cpu_ms, timed_passes);
	state.counters["peak_rss_mb"] = static_cast<double>(r.peak_rss_kb) / 1024.0;
	state.counters["passes_to_blow"] = r.passes_to_blow;
	state.counters["wolf_health_lost"] = r.wolf_health_lost;
	state.counters["wolf_alive"] = r.wolf_alive;
}
BENCHMARK(BM_QuestFightPass)
    ->Args({1280, 800})
    ->Args({320, 200})
    ->UseManualTime()
    ->Iterations(timed_passes)
    ->Unit(benchmark::kMillisecond);

// The least a frame costs: the window's pixels copied once.
void BM_WindowFrameCopy(benchmark::State& state) {
	copy_window_frame(state);
}
BENCHMARK(BM_WindowFrameCopy)->Args({1280, 800})->Args({320, 200})->Unit(benchmark::kMillisecond);
} // namespace
