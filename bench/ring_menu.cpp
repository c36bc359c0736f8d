// The controller's ring menu, one main-loop pass of it over the synthetic
// development game with the utilities ring open: a pass whose key string is
// unchanged (the stick's selection, the key and the placement compared), a
// pass that redraws the 320 x 120 layer (the stick moved to another entry),
// beside filling the layer's bytes once.
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "input/ring_entries.h"
#include "input/ring_menu.h"
#include "support/controller_config.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_gamepad.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
class Open_ring {
public:
	Open_ring() {
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
		game = std::make_unique<test_support::Synthetic_game>(DEV_GAME, 320, 200);
		game->add_menu_fonts();
		game->add_ring_icons();
		game->start();
		test_support::set_engine_messages(4032, 6180);
		pad = std::make_unique<test_support::Playing_pad>();
		open_ring_menu("Utilities", Controller_utility_entries(), Controller_utility_entries);
	}
	~Open_ring() {
		cancel_ring_menu();
		pad.reset();
	}
	Open_ring(const Open_ring&) = delete;
	Open_ring& operator=(const Open_ring&) = delete;

	// The stick full right (entry 2 of nine) or full left (entry 7).
	void point(bool right) {
		pad->pad.axis(SDL_GAMEPAD_AXIS_LEFTX, right ? 32767 : -32767);
		pad->pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
		SDL_UpdateGamepads();
	}
	void pass() { update_ring_menu(320, 200); }

	std::unique_ptr<test_support::Synthetic_game> game;
	std::unique_ptr<test_support::Playing_pad> pad;
};

Open_ring& open_ring() {
	static Open_ring ring;
	return ring;
}

void BM_RingPassUnchanged(benchmark::State& state) {
	Open_ring& ring = open_ring();
	ring.point(true);
	ring.pass();
	const int before = ring_menu_state().redraws;
	for (auto _ : state) {
		ring.pass();
	}
	if (ring_menu_state().redraws != before) {
		state.SkipWithError("the unchanged ring was redrawn");
	}
	benchmark::DoNotOptimize(ring_menu_state().selected);
}
BENCHMARK(BM_RingPassUnchanged);

void BM_RingPassRedraw(benchmark::State& state) {
	Open_ring& ring = open_ring();
	// Away from the entry the last pass drew, whichever run came before.
	bool right = ring_menu_state().selected != 2;
	const int before = ring_menu_state().redraws;
	for (auto _ : state) {
		ring.point(right);
		ring.pass();
		right = !right;
	}
	if (ring_menu_state().redraws - before != static_cast<int>(state.iterations())) {
		state.SkipWithError("a moved stick did not redraw the ring");
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ring_layer_width * ring_layer_height);
}
BENCHMARK(BM_RingPassRedraw);

// The stick moves in the redraw benchmark too: its cost alone.
void BM_RingStickMoveReference(benchmark::State& state) {
	Open_ring& ring = open_ring();
	bool right = false;
	for (auto _ : state) {
		ring.point(right);
		right = !right;
	}
}
BENCHMARK(BM_RingStickMoveReference);

void BM_RingLayerFillReference(benchmark::State& state) {
	std::vector<uint8_t> layer(static_cast<size_t>(ring_layer_width) * ring_layer_height, 0);
	uint8_t v = 0;
	for (auto _ : state) {
		std::memset(layer.data(), v++, layer.size());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ring_layer_width * ring_layer_height);
}
BENCHMARK(BM_RingLayerFillReference);
} // namespace
