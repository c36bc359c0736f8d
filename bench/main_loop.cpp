// One full main-loop pass of the synthetic game (an event polled and
// handled, timers, the whole view painted, the frame presented) at two game
// sizes, beside the memory copy of one frame of that size; and the latency
// from a key press to the first presented frame that shows the step, in
// passes and in ms of the pass clock.
#include "actors/actor.h"
#include "app/input_state.h"
#include "app/main_loop.h"
#include "app/run_program.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "support/frame_copy.h"
#include "support/input_replay.h"
#include "support/program_child.h"
#include "support/synthetic_game.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

namespace {
using namespace test_support;

bool sdl_ready() {
	static const bool ready = [] {
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		setenv("SDL_AUDIO_DRIVER", "dummy", 0);
		return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
	}();
	return ready;
}

// The game and the pass state fresh, the game's own lines out of the way.
struct Bench_game {
	explicit Bench_game(int w, int h) : clock(100000) {
		std::ostringstream quiet;
		auto* old = std::cout.rdbuf(quiet.rdbuf());
		Replay_options options;
		options.width = w;
		options.height = h;
		game = start_replay_game(options);
		std::cout.rdbuf(old);
		main_loop_state() = Main_loop_state{};
		input_state().clear();
		quit_state = 0;
		SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
	}
	// A pass that polls: the clock moves on to the next poll first.
	void polling_pass() {
		clock.advance(10);
		main_loop_pass(true);
	}
	Ticks::Manual_clock clock;
	Replay_game game;
};

void BM_FullPass(benchmark::State& state) {
	if (!sdl_ready()) {
		state.SkipWithError("no SDL video");
		return;
	}
	const int w = static_cast<int>(state.range(0));
	const int h = static_cast<int>(state.range(1));
	Bench_game b(w, h);
	Game_window& gwin = b.game.game->window();
	b.polling_pass();
	float x = 10;
	for (auto _ : state) {
		pass_with_pointer_moving(gwin, b.clock, x);
	}
	state.SetItemsProcessed(state.iterations());
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(w) * h * 4);
}
BENCHMARK(BM_FullPass)->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);

// The least a frame costs: its pixels copied once.
void BM_FrameCopy(benchmark::State& state) {
	copy_window_frame(state);
}
// The window is twice the game size each way, four bytes a pixel.
BENCHMARK(BM_FrameCopy)->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);

// From the press of D to the first frame presented after the Avatar
// stepped: passes, and ms on the pass clock.
void BM_KeyToScreenLatency(benchmark::State& state) {
	if (!sdl_ready()) {
		state.SkipWithError("no SDL video");
		return;
	}
	double passes_total = 0;
	double ms_total = 0;
	int64_t runs = 0;
	for (auto _ : state) {
		state.PauseTiming();
		Bench_game b(320, 200);
		Game_window& gwin = b.game.game->window();
		b.polling_pass();
		b.polling_pass();
		const Tile_pos before = gwin.get_main_actor()->get_tile_pos();
		SDL_Event key{};
		key.type = SDL_EVENT_KEY_DOWN;
		key.key.scancode = SDL_SCANCODE_D;
		key.key.key = SDLK_D;
		key.key.down = true;
		SDL_PushEvent(&key);
		const uint64_t pressed = b.clock.now();
		state.ResumeTiming();
		int passes = 0;
		bool stepped = false;
		while (passes < 1000) {
			const int shown = gwin.get_shown_frames();
			main_loop_pass(true);
			++passes;
			stepped = stepped || gwin.get_main_actor()->get_tile_pos() != before;
			if (stepped && gwin.get_shown_frames() > shown) {
				break;
			}
		}
		state.PauseTiming();
		passes_total += passes;
		ms_total += static_cast<double>(b.clock.now() - pressed);
		++runs;
		state.ResumeTiming();
	}
	state.counters["passes"] = passes_total / static_cast<double>(runs);
	state.counters["clock_ms"] = ms_total / static_cast<double>(runs);
}
BENCHMARK(BM_KeyToScreenLatency)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
