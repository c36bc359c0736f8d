// The paint path over a dense view: a full paint of a 320 x 200 view whose
// every tile is flat ground under several overlapping objects, a one-tile
// scroll (the picture shifted, one strip painted), and beside them the bound
// of copying the same buffer once.
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "support/paint_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ws = test_support::world_shape;

namespace {
constexpr int c_scroll_x = 200;
constexpr int c_scroll_y = 200;

// 40 x 25 tiles in view, each with a block, a stone on it and a pillar
// beside; the view's edges get objects too, as the painter reaches past them.
class Dense_view {
public:
	Dense_view() {
		world.load();
		for (int y = c_scroll_y - 2; y < c_scroll_y + 29; y++) {
			for (int x = c_scroll_x - 2; x < c_scroll_x + 44; x++) {
				world.place(ws::block, x, y, 0);
				world.place(ws::stone, x, y, 1);
				if ((x + y) % 3 == 0) {
					world.place(ws::pillar, x, y, 2);
				}
			}
		}
		world.place_avatar(c_scroll_x + 20, c_scroll_y + 12, 5);
		world.window().set_scroll_tile(c_scroll_x, c_scroll_y);
		world.window().paint_all();
	}
	test_support::Paint_world world;
};

Dense_view& view() {
	static Dense_view dense;
	return dense;
}

void BM_PaintAllDenseView(benchmark::State& state) {
	Game_window& gwin = view().world.window();
	for (auto _ : state) {
		gwin.paint_all();
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_PaintAllDenseView)->Unit(benchmark::kMicrosecond);

// A step right and a step back: two scrolls per iteration.
void BM_ScrollOneTileDenseView(benchmark::State& state) {
	Game_window& gwin = view().world.window();
	for (auto _ : state) {
		gwin.scroll_right_tile();
		gwin.scroll_left_tile();
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(2 * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ScrollOneTileDenseView)->Unit(benchmark::kMicrosecond);

// The floor: one copy of the view's pixels.
void BM_CopyViewBuffer(benchmark::State& state) {
	Image_buffer8& ib = *view().world.window().get_win()->get_ib8();
	const size_t bytes = static_cast<size_t>(ib.get_line_width()) * static_cast<size_t>(ib.get_height());
	std::vector<uint8_t> copy(bytes);
	for (auto _ : state) {
		std::memcpy(copy.data(), ib.get_pixels(), bytes);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CopyViewBuffer)->Unit(benchmark::kMicrosecond);
} // namespace
