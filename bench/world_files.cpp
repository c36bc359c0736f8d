// The world's files read and written whole: every superchunk of a dense
// synthetic map read from its IFIX and IREG files, evicted into IREG images
// and read back from them, and the IREG files saved; beside them the plain
// read of the same files into memory, the floor any reader stands on.
#include "objs/chunks.h"
#include "support/paired_rate.h"
#include "support/synthetic_world.h"
#include "world/world_map.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ws = test_support::world_shape;
namespace t = test_support;

namespace {
constexpr int c_superchunks = World_map::c_num_superchunks;

// Every chunk of map 0 holds four fixed objects (walls, pillars, blocks) and
// six movable ones (a stone, coins, a lit lamp, a flat rug and a bag holding
// two stones), on one of the four standard patterns.
class Dense_world {
public:
	Dense_world() {
		// A headless window: no display or sound device is needed.
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		setenv("SDL_AUDIO_DRIVER", "dummy", 0);
		world_ = std::make_unique<t::Synthetic_world>();
		for (int cy = 0; cy < c_num_chunks; cy++) {
			for (int cx = 0; cx < c_num_chunks; cx++) {
				compose_chunk(cx, cy);
			}
		}
		world_->load();
		for (int s = 0; s < c_superchunks; s++) {
			files_.push_back(world_->path_of(map().superchunk_file_name("<STATIC>/u7ifix", s)));
			files_.push_back(world_->path_of(map().superchunk_file_name("<GAMEDAT>/u7ireg", s)));
		}
	}

	World_map& map() { return world_->map(0); }
	const std::vector<std::string>& files() const { return files_; }

	void read_all() {
		for (int s = 0; s < c_superchunks; s++) {
			map().read_superchunk(s);
		}
	}
	// The map as it was before any superchunk was read.
	void forget() { map().read_map(); }

	size_t object_count() {
		size_t count = 0;
		for (int cy = 0; cy < c_num_chunks; cy++) {
			for (int cx = 0; cx < c_num_chunks; cx++) {
				map().get_chunk(cx, cy)->walk_objects([&count](Game_object*) { count++; });
			}
		}
		return count;
	}

private:
	void compose_chunk(int cx, int cy) {
		const int x = cx * 16;
		const int y = cy * 16;
		world_->set_chunk_pattern(cx, cy, (cx + cy) % 4);
		world_->add_fixed(x + 1, y + 1, 0, ws::wall, 0);
		world_->add_fixed(x + 8, y + 2, 0, ws::pillar, 0);
		world_->add_fixed(x + 12, y + 12, 0, ws::block, 0);
		world_->add_fixed(x + 4, y + 10, 3, ws::block, 0);
		t::Bytes entry = t::ireg_plain((x + 6) % 256, (y + 6) % 256, ws::stone, 0, 0, 2);
		const auto append = [&entry](const t::Bytes& more) { entry.insert(entry.end(), more.begin(), more.end()); };
		append(t::ireg_plain((x + 7) % 256, (y + 5) % 256, ws::lamp, 1, 1, 0));
		append(t::ireg_container((x + 9) % 256, (y + 8) % 256, ws::bag, 0, 0, 3, ws::stone));
		append(t::ireg_plain(1, 1, ws::stone, 0, 0, 1));
		append(t::ireg_plain(2, 1, ws::stone, 0, 0, 1));
		append(t::ireg_contents_end());
		append(t::ireg_plain((x + 10) % 256, (y + 14) % 256, ws::coins, 0, 0, 0x80 | 25));
		append(t::ireg_plain((x + 13) % 256, (y + 3) % 256, ws::rug, 0, 0, 0));
		world_->ireg(World_map::superchunk_of(cx, cy)).add(cx % 16, cy % 16, entry);
	}

	std::unique_ptr<t::Synthetic_world> world_;
	std::vector<std::string> files_;
};

Dense_world& dense_world() {
	static Dense_world world;
	return world;
}

// The first read in the process, before anything of the reader is warm: once.
void BM_FirstReadAllSuperchunks(benchmark::State& state) {
	Dense_world& w = dense_world();
	double cpu_seconds = 0;
	for (auto _ : state) {
		const double start = process_cpu_seconds();
		w.read_all();
		cpu_seconds = process_cpu_seconds() - start;
	}
	state.counters["objects"] = static_cast<double>(w.object_count());
	// The same on this process's processor time, which other programs of a
	// busy machine do not stretch as they stretch the wall clock.
	state.counters["cpu_ms"] = cpu_seconds * 1e3;
}
BENCHMARK(BM_FirstReadAllSuperchunks)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadAllSuperchunks(benchmark::State& state) {
	Dense_world& w = dense_world();
	for (auto _ : state) {
		state.PauseTiming();
		w.forget();
		state.ResumeTiming();
		w.read_all();
	}
	state.counters["objects"] = static_cast<double>(w.object_count());
}
BENCHMARK(BM_ReadAllSuperchunks)->Unit(benchmark::kMillisecond);

// Every superchunk evicted into its IREG image, then read back from it.
void BM_EvictAndReadBack(benchmark::State& state) {
	Dense_world& w = dense_world();
	w.forget();
	w.read_all();
	for (auto _ : state) {
		w.map().evict_superchunks(-1, -1);
		w.read_all();
	}
}
BENCHMARK(BM_EvictAndReadBack)->Unit(benchmark::kMillisecond);

void BM_SaveIregFiles(benchmark::State& state) {
	Dense_world& w = dense_world();
	w.forget();
	w.read_all();
	for (auto _ : state) {
		w.map().save_ireg_files();
	}
}
BENCHMARK(BM_SaveIregFiles)->Unit(benchmark::kMillisecond);

// The same 288 files read into memory and nothing more.
void BM_PlainReadOfTheFiles(benchmark::State& state) {
	Dense_world& w = dense_world();
	size_t bytes = 0;
	for (auto _ : state) {
		bytes = 0;
		for (const std::string& name : w.files()) {
			std::ifstream in(name, std::ios::binary);
			std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			bytes += data.size();
			benchmark::DoNotOptimize(data.data());
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
	state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlainReadOfTheFiles)->Unit(benchmark::kMillisecond);

// Reading every superchunk against the plain read of its files, in turns on
// this process's processor time (the map forgotten outside the timed part):
// the fastest of each in milliseconds, and x_plain_read below 1 is how much
// slower the reader is than the floor.
void BM_ReadAgainstThePlainRead(benchmark::State& state) {
	Dense_world& w = dense_world();
	Paired_spread spread;
	double best_ours = 1e9;
	double best_plain = 1e9;
	const auto cpu_seconds_of = [](const auto& work) {
		const double start = process_cpu_seconds();
		work();
		return process_cpu_seconds() - start;
	};
	for (auto _ : state) {
		spread = paired_timed_rate(
		    [&] {
			    w.forget();
			    const double seconds = cpu_seconds_of([&] { w.read_all(); });
			    best_ours = std::min(best_ours, seconds);
			    return seconds;
		    },
		    1.0,
		    [&] {
			    const double seconds = cpu_seconds_of([&] {
				    for (const std::string& name : w.files()) {
					    std::ifstream in(name, std::ios::binary);
					    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
					    benchmark::DoNotOptimize(data.data());
				    }
			    });
			    best_plain = std::min(best_plain, seconds);
			    return seconds;
		    },
		    1.0, 5);
	}
	state.counters["ours_ms"] = best_ours * 1e3;
	state.counters["plain_read_ms"] = best_plain * 1e3;
	report_spread(state, "x_plain_read", spread);
}
BENCHMARK(BM_ReadAgainstThePlainRead)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
