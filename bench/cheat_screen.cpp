// One frame of the cheat screen's root menu as the command loop paints it
// (clear, header, entries, prompt and input line, choices, the layer handed
// to the window and the window shown) on the synthetic development game,
// beside copying the 360 x 225 layer once and the window's game buffer once.
// The same for a frame of NPC 1's page, its picture drawn, and for one
// repaint of the shape browser (palette, lines, info line, the frame).
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/font_registry.h"
#include "support/font_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "tools/cheat_screen_input.h"
#include "tools/shape_browser.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {
constexpr int layer_width = 360;
constexpr int layer_height = 225;

class Root_screen {
public:
	Root_screen() {
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		SDL_InitSubSystem(SDL_INIT_VIDEO);
		game = std::make_unique<test_support::Synthetic_game>(DEV_GAME, 320, 200);
		game->start();
		for (const auto& [first, last] :
		     {std::pair{1200, 1208}, {1264, 1340}, {1344, 1378}, {1456, 1459}, {1504, 1514}, {1520, 1647}}) {
			test_support::set_engine_messages(first, last);
		}
		if (!Font_registry::get_font("SMALL_BLACK_FONT")) {
			test_support::register_ascii_font("SMALL_BLACK_FONT", fonts.str());
		}
		Game_window& gwin = game->window();
		Image_window8& win = *gwin.get_win();
		record.width = layer_width;
		record.height = layer_height;
		record.layer = win.create_layer("scene", layer_width, layer_height, 255, 0, 0x80000);
		win.set_layer_group(record.layer, 9);
		win.set_layer_opaque(record.layer, true);
		screen.make_current();
		screen.layer = &record;
		screen.target = win.get_layer_buffer(record.layer);
		screen.width = layer_width;
		screen.height = layer_height;
		screen.font = Font_registry::get_font("SMALL_BLACK_FONT");
		screen.clock = gwin.get_clock();
		screen.build_text_tables();
		screen.build_key_tables();
		root = screen.RootMenu();
		root->start_next_input();
		npc_page = screen.NPCMenu(gwin.npc_by_number(1));
		npc_page->start_next_input();
	}
	~Root_screen() {
		root.reset();
		npc_page.reset();
		if (record.swapped) {
			game->window().set_paint_buffer(record.saved_buffer);
		}
		game->window().get_win()->remove_layer(record.layer);
	}
	Root_screen(const Root_screen&) = delete;
	Root_screen& operator=(const Root_screen&) = delete;

	void frame() { screen.paint_frame(*root); }
	void npc_frame() { screen.paint_frame(*npc_page); }
	Image_buffer8& layer_buffer() { return *screen.target; }
	Image_buffer8& game_buffer() { return *game->window().get_win()->get_ib8(); }

private:
	test_support::Temp_dir fonts;
	std::unique_ptr<test_support::Synthetic_game> game;
	CheatScreen screen;
	CheatScreen::Layer_record record;
	std::shared_ptr<CheatScreen::MenuCommand> root;
	std::shared_ptr<CheatScreen::MenuCommand> npc_page;
};

Root_screen& root_screen() {
	static Root_screen screen;
	return screen;
}

// Frames of one layer each, painted by paint.
template <typename Paint>
void layer_frames(benchmark::State& state, Paint paint) {
	for (auto _ : state) {
		paint();
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * layer_width * layer_height);
}

void BM_root_menu_frame(benchmark::State& state) {
	Root_screen& screen = root_screen();
	layer_frames(state, [&screen] { screen.frame(); });
}
BENCHMARK(BM_root_menu_frame)->Unit(benchmark::kMicrosecond);

void BM_npc_page_frame(benchmark::State& state) {
	Root_screen& screen = root_screen();
	layer_frames(state, [&screen] { screen.npc_frame(); });
}
BENCHMARK(BM_npc_page_frame)->Unit(benchmark::kMicrosecond);

// The bed's fifth frame: the main file, so the info line and the name too.
void BM_browser_repaint(benchmark::State& state) {
	root_screen();
	Shape_browser browser;
	browser.show(Shape_browser::main_shapes, test_support::world_shape::bed, 4);
	Shape_browser::Screen screen(browser);
	layer_frames(state, [&screen] { screen.repaint(); });
}
BENCHMARK(BM_browser_repaint)->Unit(benchmark::kMicrosecond);

// The bound of handing the layer over: one copy of its pixels.
void BM_copy_layer(benchmark::State& state) {
	Image_buffer8& from = root_screen().layer_buffer();
	std::vector<uint8_t> to(static_cast<size_t>(layer_width) * layer_height);
	for (auto _ : state) {
		for (int y = 0; y < layer_height; ++y) {
			std::memcpy(to.data() + static_cast<size_t>(y) * layer_width,
			            from.get_pixels() + static_cast<size_t>(y) * from.get_line_width(), layer_width);
		}
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * layer_width * layer_height);
}
BENCHMARK(BM_copy_layer)->Unit(benchmark::kMicrosecond);

// And of the window's own frame: one copy of its game buffer.
void BM_copy_window_frame(benchmark::State& state) {
	Image_buffer8& from = root_screen().game_buffer();
	const int w = from.get_width();
	const int h = from.get_height();
	std::vector<uint8_t> to(static_cast<size_t>(w) * static_cast<size_t>(h));
	for (auto _ : state) {
		for (int y = 0; y < h; ++y) {
			std::memcpy(to.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
			            from.get_pixels() + static_cast<size_t>(y) * static_cast<size_t>(from.get_line_width()),
			            static_cast<size_t>(w));
		}
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_copy_window_frame)->Unit(benchmark::kMicrosecond);
} // namespace
