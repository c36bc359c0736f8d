// One superchunk's IFIX file read whole with 8,000 fixed objects in one of
// its chunks, as a hostile file may hold them: layout 0 long runs of one
// record repeated with objects spread between them, layout 1 one record
// 8,000 times, layout 2 every object in a place of its own over the chunk's
// tiles and lifts, where the paint order itself holds millions of links;
// layout 3 the records a fuzzer writes, four random bytes each (any tile,
// lift, shape and frame, most shapes without a picture).
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "support/paired_rate.h"
#include "support/synthetic_world.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <memory>
#include <random>
#include <vector>

namespace ws = test_support::world_shape;
namespace t = test_support;

namespace {
constexpr int c_objects = 8000;

std::unique_ptr<t::Synthetic_world> crowded_world(int layout) {
	// A headless window: no display or sound device is needed.
	setenv("SDL_VIDEO_DRIVER", "dummy", 0);
	setenv("SDL_AUDIO_DRIVER", "dummy", 0);
	auto world = std::make_unique<t::Synthetic_world>();
	world->set_ifix_version(0);
	const int shapes[] = {ws::wall, ws::pillar, ws::block, ws::slab, ws::tall, ws::crate};
	constexpr int no_picture = 900;
	std::mt19937 random_bytes(50);
	for (int i = 0; i < c_objects; ++i) {
		const int tile = (i * 37) % 256;
		if (layout == 0) {
			// Four runs of 1,500 alike on tiles apart, and 2,000 spread
			// between them, one in ten with a picture.
			if (i >= 3000 && i < 5000) {
				world->add_fixed(tile % 16, tile / 16, (i / 7) % 12, i % 10 == 0 ? ws::block : no_picture);
			} else {
				const int run = (i < 3000 ? i : i - 2000) / 1500;
				const int run_shapes[] = {ws::block, ws::pillar, ws::tall, ws::block};
				world->add_fixed(2 + (run % 2) * 8, 2 + (run / 2) * 8, 0, run_shapes[run]);
			}
		} else if (layout == 1) {
			world->add_fixed(8, 8, 0, ws::wall);
		} else if (layout == 2) {
			world->add_fixed(tile % 16, tile / 16, (i / 7) % 16, shapes[i % 6]);
		} else {
			const uint32_t r = random_bytes();
			world->add_fixed(r & 15, (r >> 4) & 15, (r >> 8) & 15, (r >> 12) & 1023, (r >> 22) & 31);
		}
	}
	world->write_files();
	return world;
}

// With walk 1 every object's links are walked once after the read, as the
// first paint walks them: the links go in unsorted while the chunk loads and
// are put in order when first read, so that figure is the whole cost of a
// chunk's order. Beside it the plain read of the same file into memory, the
// floor any reader stands on: the fastest of each in processor time, and
// x_plain_read, how much slower the reader is (below 1).
void BM_ReadCrowdedIfix(benchmark::State& state) {
	const std::unique_ptr<t::Synthetic_world> world = crowded_world(static_cast<int>(state.range(0)));
	const bool walk = state.range(1) != 0;
	World_map& map = world->map();
	size_t links = 0;
	// The fuzzer's frames beyond a shape's count are each told on the error
	// stream; the figure is the reading's, not the terminal's.
	std::streambuf* const errors = std::cerr.rdbuf(nullptr);
	double best_ours = 1e9;
	for (auto _ : state) {
		state.PauseTiming();
		map.read_map();
		state.ResumeTiming();
		const double start = process_cpu_seconds();
		map.read_ifix(0);
		if (walk) {
			size_t walked = 0;
			map.get_chunk(0, 0)->walk_objects([&walked](Game_object* obj) {
				for (Game_object* dep : obj->get_dependencies()) {
					walked += dep != nullptr ? 1 : 0;
				}
				walked += obj->get_dependors().size();
			});
			benchmark::DoNotOptimize(walked);
		}
		best_ours = std::min(best_ours, process_cpu_seconds() - start);
	}
	std::cerr.rdbuf(errors);
	const std::string file = world->path_of(map.superchunk_file_name("<STATIC>/u7ifix", 0));
	double best_plain = 1e9;
	for (int i = 0; i < 20; ++i) {
		const double start = process_cpu_seconds();
		std::ifstream in(file, std::ios::binary);
		std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		benchmark::DoNotOptimize(data.data());
		best_plain = std::min(best_plain, process_cpu_seconds() - start);
	}
	state.counters["ours_ms"] = best_ours * 1e3;
	state.counters["plain_read_ms"] = best_plain * 1e3;
	state.counters["x_plain_read"] = best_ours > 0 ? best_plain / best_ours : 0;
	map.get_chunk(0, 0)->walk_objects([&links](Game_object* obj) { links += obj->get_dependencies().size(); });
	state.counters["links"] = static_cast<double>(links);
	state.SetItemsProcessed(state.iterations() * c_objects);
}
BENCHMARK(BM_ReadCrowdedIfix)
    ->ArgNames({"layout", "walk"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
} // namespace
