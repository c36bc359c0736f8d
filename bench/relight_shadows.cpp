// The sun shadow mask of a town scene: the sweep and the older ray march, on
// one core and on the row pool, at the game's 320 x 200 and at 1280 x 800;
// beside them the pool's own cost (a job that does nothing) and a plain copy
// of a mask of the same size, the floor any mask costs.
#include "game/relight.h"
#include "game/row_pool.h"
#include "support/relight_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// The planes of a town over the lighting area of a w x h view.
void make_scene(int w, int h) {
	static int made_w = 0;
	static int made_h = 0;
	if (made_w == w && made_h == h) {
		return;
	}
	test_support::clear_lighting_area(-128, -128, w + 256, h + 256);
	test_support::plane_town();
	made_w = w;
	made_h = h;
}

// A morning sun low in the east-south-east.
constexpr float sun_dx = 1.0f;
constexpr float sun_dy = 0.35f;
constexpr float sun_k = 0.45f;

void shadows(benchmark::State& state, bool sweep, bool pool) {
	const int w = static_cast<int>(state.range(0));
	const int h = static_cast<int>(state.range(1));
	make_scene(w, h);
	const Relight::Scene& s = Relight::scene();
	const int highest = *std::max_element(s.casters.begin(), s.casters.end());
	Row_pool& rows = Relight::row_pool();
	rows.set_single(!pool);
	std::vector<uint8_t>& mask = Relight::sun_shadow_mask();
	for (auto _ : state) {
		mask.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
		if (sweep) {
			Relight::sweep_shadows(0, 0, w, h, sun_dx, sun_dy, sun_k, 5);
		} else {
			Relight::march_shadows(0, 0, w, h, sun_dx, sun_dy, sun_k, 5, highest);
		}
		benchmark::DoNotOptimize(mask.data());
	}
	rows.set_single(false);
	state.SetItemsProcessed(state.iterations() * w * h);
	state.counters["workers"] = pool ? rows.worker_count() : 0;
}

void BM_SweepOneCore(benchmark::State& state) {
	shadows(state, true, false);
}
void BM_SweepPool(benchmark::State& state) {
	shadows(state, true, true);
}
void BM_MarchOneCore(benchmark::State& state) {
	shadows(state, false, false);
}
void BM_MarchPool(benchmark::State& state) {
	shadows(state, false, true);
}

// A job of 200 rows that does nothing: waking the workers, handing out the
// chunks and waiting for them.
void BM_EmptyRowJob(benchmark::State& state) {
	Row_pool& rows = Relight::row_pool();
	int touched = 0;
	auto nothing = [&](int begin, int end) { benchmark::DoNotOptimize(begin + end); };
	for (auto _ : state) {
		rows.run_rows(200, nothing);
		++touched;
	}
	state.SetItemsProcessed(state.iterations());
	state.counters["workers"] = rows.worker_count();
	benchmark::DoNotOptimize(touched);
}

void BM_MaskCopy(benchmark::State& state) {
	const size_t size = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
	std::vector<uint8_t> from(size, 1);
	std::vector<uint8_t> to(size);
	for (auto _ : state) {
		std::memcpy(to.data(), from.data(), size);
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(size));
}

void sizes(benchmark::internal::Benchmark* b) {
	b->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);
}
} // namespace

BENCHMARK(BM_SweepOneCore)->Apply(sizes);
BENCHMARK(BM_SweepPool)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_MarchOneCore)->Apply(sizes);
BENCHMARK(BM_MarchPool)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_EmptyRowJob)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MaskCopy)->Apply(sizes);
