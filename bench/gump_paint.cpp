// Painting open container gumps: ten gumps holding 200 objects in all,
// painted by the gump handler into their render layers at the two game
// sizes, beside the bound of copying the same bytes once (the game buffer
// and the layer pixels painted); and the first paint of a ship's hold
// (82 x 80) whose objects have no places yet, which the placement scan
// gives them.
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/container_gump.h"
#include "gumps/gump.h"
#include "gumps/gump_handler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/container_game_object.h"
#include "objs/ireg_game_object.h"
#include "support/synthetic_game.h"
#include "support/synthetic_world.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace ws = test_support::world_shape;

namespace {
constexpr int gumps_open = 10;
constexpr int objects_in_all = 200;

// The shapes the gumps hold, in turn: stones, coins, bags, blocks.
constexpr int content_shapes[] = {ws::stone, ws::coins, ws::bag, ws::block};

class Open_gumps {
public:
	Open_gumps(int width, int height) {
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		SDL_InitSubSystem(SDL_INIT_VIDEO);
		game = std::make_unique<test_support::Synthetic_game>(BLACK_GATE, width, height);
		game->start();
		Gump_handler& handler = *game->window().get_gump_handler();
		handler.close_all_gumps(true);
		const int shapes[] = {game_shape("gumps/bag"), game_shape("gumps/chest"), game_shape("gumps/backpack"),
		                      game_shape("gumps/box"), game_shape("gumps/shipshold")};
		for (int g = 0; g < gumps_open; ++g) {
			auto box = Game_object::create<Container_game_object>(400, 0, 0, 0);
			for (int i = 0; i < objects_in_all / gumps_open; ++i) {
				auto obj = Game_object::create<Ireg_game_object>(content_shapes[(g + i) % 4], 0, 0, 0, 0);
				box->add(obj.get(), true);
				obj->set_gump_place(255, 255);
				held.push_back(obj);
			}
			boxes.push_back(box);
			handler.add_object_gump(box.get(), shapes[g % 5]);
		}
		// The first paint lays the contents out and makes the layers.
		handler.paint(false);
	}
	~Open_gumps() {
		game->window().get_gump_handler()->close_all_gumps(true);
		held.clear();
		boxes.clear();
	}
	Open_gumps(const Open_gumps&) = delete;
	Open_gumps& operator=(const Open_gumps&) = delete;

	Gump_handler& handler() { return *game->window().get_gump_handler(); }
	Image_window8& win() { return *game->window().get_win(); }
	// The layer pixels one paint writes: every occupied slot's size.
	size_t layer_bytes() {
		size_t bytes = 0;
		for (const Gump_handler::Node& node : handler().get_open_gumps()) {
			for (int i = 0; i < 2; ++i) {
				const Gump::Layer_slot& slot = node->layer_slot(i);
				if (slot.layer >= 0) {
					bytes += static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height);
				}
			}
		}
		return bytes;
	}
	std::vector<int> layer_ids() {
		std::vector<int> ids;
		for (const Gump_handler::Node& node : handler().get_open_gumps()) {
			ids.push_back(node->layer_slot(0).layer);
			ids.push_back(node->layer_slot(1).layer);
		}
		return ids;
	}

private:
	std::unique_ptr<test_support::Synthetic_game> game;
	std::vector<std::shared_ptr<Container_game_object>> boxes;
	std::vector<Game_object_shared> held;
};

// One set of open gumps at a time: the game window is the program's one.
Open_gumps& gumps_at(int width, int height) {
	static std::unique_ptr<Open_gumps> current;
	static int current_w = 0;
	static int current_h = 0;
	if (!current || current_w != width || current_h != height) {
		current.reset();
		current = std::make_unique<Open_gumps>(width, height);
		current_w = width;
		current_h = height;
	}
	return *current;
}

void BM_PaintTenContainerGumps(benchmark::State& state) {
	const int width = static_cast<int>(state.range(0));
	const int height = static_cast<int>(state.range(1));
	Open_gumps& open = gumps_at(width, height);
	int64_t creations = 0;
	for (auto _ : state) {
		const std::vector<int> before = open.layer_ids();
		open.handler().paint(false);
		const std::vector<int> after = open.layer_ids();
		for (size_t i = 0; i < before.size(); ++i) {
			creations += before[i] != after[i] ? 1 : 0;
		}
		benchmark::ClobberMemory();
	}
	state.counters["layer_creations_per_frame"] =
	    static_cast<double>(creations) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
	state.counters["layer_bytes"] = static_cast<double>(open.layer_bytes());
	state.SetItemsProcessed(static_cast<int64_t>(objects_in_all) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PaintTenContainerGumps)->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);

// The bound: one copy of the game buffer and of the layer pixels painted.
void BM_CopyFrameBound(benchmark::State& state) {
	const int width = static_cast<int>(state.range(0));
	const int height = static_cast<int>(state.range(1));
	Open_gumps& open = gumps_at(width, height);
	Image_buffer8& ib = *open.win().get_ib8();
	const size_t game_bytes = static_cast<size_t>(ib.get_line_width()) * static_cast<size_t>(ib.get_height());
	const size_t bytes = game_bytes + open.layer_bytes();
	std::vector<uint8_t> from(bytes, 7);
	std::vector<uint8_t> to(bytes);
	for (auto _ : state) {
		std::memcpy(to.data(), from.data(), bytes);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(static_cast<int64_t>(bytes) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CopyFrameBound)->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);

// The first paint of a ship's hold holding n objects that have no place:
// each paint starts from objects without places again.
void BM_FirstPaintOfAShipsHold(benchmark::State& state) {
	Open_gumps& open = gumps_at(320, 200);
	(void)open;
	const int count = static_cast<int>(state.range(0));
	auto hold = Game_object::create<Container_game_object>(400, 0, 0, 0);
	std::vector<Game_object_shared> objs;
	for (int i = 0; i < count; ++i) {
		auto obj = Game_object::create<Ireg_game_object>(content_shapes[i % 4], 0, 0, 0, 0);
		hold->add(obj.get(), true);
		objs.push_back(obj);
	}
	Container_gump gump(hold.get(), 20, 20, game_shape("gumps/shipshold"));
	for (auto _ : state) {
		state.PauseTiming();
		for (const Game_object_shared& obj : objs) {
			obj->set_gump_place(255, 255);
		}
		state.ResumeTiming();
		gump.paint();
		benchmark::ClobberMemory();
	}
	gump.forget_container();
	for (const Game_object_shared& obj : objs) {
		hold->remove(obj.get());
	}
	state.SetItemsProcessed(static_cast<int64_t>(count) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FirstPaintOfAShipsHold)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
} // namespace
