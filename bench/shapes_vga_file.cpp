// Reading the shape information of a game at start-up: every binary table and
// data file of a synthetic Serpent Isle game of 1,024 shapes, each table with
// records for all of them.
#include "shapes/shapes_vga_file.h"

#include "support/game_data_fixtures.h"

#include <benchmark/benchmark.h>
#include <iostream>
#include <sstream>

namespace {
void BM_ReadShapeInfo(benchmark::State& state) {
	const int shapes = static_cast<int>(state.range(0));
	test_support::Game_folders folders(2);
	test_support::write_synthetic_game(folders, 2, shapes);
	Shapes_vga_file file;
	file.open_shapes(false);
	// The monster flag notices would otherwise be most of what is measured.
	std::ostringstream sink;
	std::streambuf* const err = std::cerr.rdbuf(sink.rdbuf());
	for (auto _ : state) {
		benchmark::DoNotOptimize(file.reload_info(2));
		sink.str(std::string());
	}
	std::cerr.rdbuf(err);
	state.SetItemsProcessed(state.iterations() * shapes);
	state.counters["records"] = static_cast<double>(file.get_info_map().size());
}
BENCHMARK(BM_ReadShapeInfo)->Arg(1024)->Unit(benchmark::kMillisecond);
} // namespace
