// The corner minimap's picture: a full 48 x 48 redraw from cached pattern
// colours, and the first colouring of one pattern (16 block averages over
// its 128 x 128 ground image); each beside a plain copy of the same bytes.
#include "actors/main_actor.h"
#include "game/gamewin.h"
#include "input/corner_minimap.h"
#include "support/palette_fixtures.h"
#include "support/synthetic_world.h"
#include "world/world_map.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace t = test_support;
namespace ws = test_support::world_shape;

namespace {
constexpr int picture_bytes = 48 * 48;
constexpr int ground_bytes = 128 * 128;

// A 320 x 200 view over a world of four patterns, every chunk round the
// Avatar using one of them, with all colours cached by a first paint.
struct Minimap_world {
	Minimap_world() {
		SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
		world = std::make_unique<t::Synthetic_world>(320, 200);
		t::Bytes pal(768);
		for (int i = 0; i < 768; ++i) {
			pal[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7) % 64);
		}
		t::write_palette_archives(world->folders().dir(), {pal});
		t::Pattern mixed{};
		const int shapes[] = {ws::grass, ws::water, ws::cliff};
		for (int n = 0; n < 256; ++n) {
			mixed[static_cast<size_t>(n)] = {shapes[(n / 4 + n / 64) % 3], 0};
		}
		mixed_pattern = world->add_pattern(mixed);
		for (int cy = 0; cy < 20; ++cy) {
			for (int cx = 0; cx < 20; ++cx) {
				world->set_chunk_pattern(cx, cy, (cx + cy) % 2 == 0 ? mixed_pattern : (cx + cy) % 4);
			}
		}
		world->load();
		avatar = world->place_avatar(160, 160);
		paint_corner_minimap({}, "");
	}
	std::unique_ptr<t::Synthetic_world> world;
	std::shared_ptr<Main_actor> avatar;
	int mixed_pattern = 0;
};

Minimap_world& minimap_world() {
	static Minimap_world w;
	return w;
}

void BM_MinimapRedraw(benchmark::State& state) {
	Minimap_world& w = minimap_world();
	// Two marker lists in turn: each paint finds the picture changed.
	const std::vector<Minimap_marker> a = {{160, 160, 0, 15}};
	const std::vector<Minimap_marker> b = {{161, 160, 0, 15}};
	bool flip = false;
	for (auto _ : state) {
		paint_corner_minimap(flip ? a : b, "");
		flip = !flip;
	}
	benchmark::DoNotOptimize(corner_minimap_state().redraws);
	(void)w;
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture_bytes);
}
BENCHMARK(BM_MinimapRedraw);

void BM_MinimapRedrawCopyReference(benchmark::State& state) {
	std::vector<uint8_t> from(picture_bytes, 3);
	std::vector<uint8_t> to(picture_bytes, 0);
	for (auto _ : state) {
		std::memcpy(to.data(), from.data(), picture_bytes);
		benchmark::ClobberMemory();
		from[0] = static_cast<uint8_t>(from[0] + 1);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture_bytes);
}
BENCHMARK(BM_MinimapRedrawCopyReference);

void BM_MinimapFirstPatternColouring(benchmark::State& state) {
	Minimap_world& w = minimap_world();
	uint8_t colours[16];
	for (auto _ : state) {
		state.PauseTiming();
		forget_corner_minimap();
		benchmark::DoNotOptimize(minimap_edge_colour()); // the palette is read outside the timing
		state.ResumeTiming();
		benchmark::DoNotOptimize(minimap_block_colours(w.mixed_pattern, colours));
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ground_bytes);
}
BENCHMARK(BM_MinimapFirstPatternColouring);

void BM_MinimapFirstPatternCopyReference(benchmark::State& state) {
	std::vector<uint8_t> from(ground_bytes, 3);
	std::vector<uint8_t> to(ground_bytes, 0);
	for (auto _ : state) {
		std::memcpy(to.data(), from.data(), ground_bytes);
		benchmark::ClobberMemory();
		from[0] = static_cast<uint8_t>(from[0] + 1);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ground_bytes);
}
BENCHMARK(BM_MinimapFirstPatternCopyReference);
} // namespace
