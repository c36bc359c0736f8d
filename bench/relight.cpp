// A lit frame of a town scene: the light computed and presented in full
// colour, at the game's 320 x 200 and at 1280 x 800, with 0, 20 and 100
// lamps, at 7:30, noon and 21:00, on one core and on the row pool, and at
// 320 x 200 on one core with the scene edited before each frame; beside
// it the frame driver's idle path (an unchanged scene reusing its light)
// and a plain copy of a light buffer of the same size, the floor any frame
// costs: each frame row also shows that copy's time and the frame's ratio to
// it.
#include "game/relight.h"
#include "game/relight_kept.h"
#include "game/row_pool.h"
#include "support/relight_fixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

namespace {
// The planes of a town over the lighting area of a w x h view, a covered
// quarter with the camera under its roof, and n lamps of every kind.
void make_scene(int w, int h, int n) {
	static int made_w = 0;
	static int made_h = 0;
	static int made_n = -1;
	if (made_w == w && made_h == h && made_n == n) {
		return;
	}
	test_support::clear_lighting_area(-128, -128, w + 256, h + 256);
	test_support::plane_town();
	Relight::Scene& s = Relight::scene();
	test_support::plane_roof(w / 2, h / 2, w - w / 2, h - h / 2);
	s.under_roof = true;
	s.roof_height = 0;
	Relight::lamps().clear();
	test_support::scatter_lamps(n, w, h, 4242);
	made_w = w;
	made_h = h;
	made_n = n;
}

void use_grey_palette() {
	std::array<uint8_t, 768> palette{};
	for (size_t i = 0; i < palette.size(); ++i) {
		palette[i] = static_cast<uint8_t>((i / 3) % 64);
	}
	Relight::use_palette(palette.data());
}

// The median wall time of a plain copy of a w x h light buffer, in ms.
double copy_ms(int w, int h) {
	const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
	std::vector<float> from(size, 1.0f);
	std::vector<float> to(size);
	std::vector<double> times;
	for (int i = 0; i < 21; ++i) {
		const auto started = std::chrono::steady_clock::now();
		std::memcpy(to.data(), from.data(), size * sizeof(float));
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
		times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
	}
	std::nth_element(times.begin(), times.begin() + 10, times.end());
	return times[10];
}

// Beside a frame's wall time since started, the anchor: a plain copy of
// its light buffer, the least any frame costs, and how many copies a frame
// takes.
void anchor_counters(benchmark::State& state, std::chrono::steady_clock::time_point started, double anchor) {
	const double frame_ms =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() /
	    static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
	state.counters["frame_ms"] = frame_ms;
	state.counters["copy_ms"] = anchor;
	state.counters["ratio"] = anchor > 0 ? frame_ms / anchor : 0;
}

void frame(benchmark::State& state, bool pool) {
	const int w = static_cast<int>(state.range(0));
	const int h = static_cast<int>(state.range(1));
	const int n = static_cast<int>(state.range(2));
	const float hour = static_cast<float>(state.range(3)) / 10;
	make_scene(w, h, n);
	Relight_settings set;
	set.enabled = true;
	Relight::settings() = set;
	Row_pool& rows = Relight::row_pool();
	rows.set_single(!pool);
	std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 30);
	// The view buffers are kept between frames: the first frame's
	// allocations are no part of a frame's cost.
	Relight::compute_light(nullptr, 0, 0, w, h, hour);
	Relight::present(nullptr, 0, 0, w, h, pixels.data(), w, true);
	const double anchor = copy_ms(w, h);
	const auto started = std::chrono::steady_clock::now();
	for (auto _ : state) {
		Relight::compute_light(nullptr, 0, 0, w, h, hour);
		Relight::present(nullptr, 0, 0, w, h, pixels.data(), w, true);
		benchmark::DoNotOptimize(Relight::light_image().data());
	}
	rows.set_single(false);
	state.SetItemsProcessed(state.iterations() * w * h);
	state.counters["workers"] = pool ? rows.worker_count() : 0;
	anchor_counters(state, started, anchor);
}

void BM_LitFrameOneCore(benchmark::State& state) {
	frame(state, false);
}

// A frame whose scene changed since the last one, so that nothing the light
// keeps from the planes of an unchanged scene is reused: edit 1, one pixel
// in the middle of the view rises and falls (an actor stepping); edit 2, a
// pixel of every row of the area does; edit 3, all the light keeps is
// forgotten, as when every plane changed (the view scrolled, or the first
// frame).
void BM_LitFrameEditedOneCore(benchmark::State& state) {
	const int w = static_cast<int>(state.range(0));
	const int h = static_cast<int>(state.range(1));
	const int n = static_cast<int>(state.range(2));
	const float hour = static_cast<float>(state.range(3)) / 10;
	const bool every_row = state.range(4) == 2;
	const bool forget = state.range(4) == 3;
	make_scene(w, h, n);
	Relight_settings set;
	set.enabled = true;
	Relight::settings() = set;
	Row_pool& rows = Relight::row_pool();
	rows.set_single(true);
	std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 30);
	Relight::Scene& s = Relight::scene();
	// Each edit raises the pixels by 8 or lowers them again.
	const auto edit = [&] {
		for (int py = every_row ? s.y0 : h / 2; py < (every_row ? s.y1 : h / 2 + 1); ++py) {
			const size_t i = s.index(every_row ? w / 2 + (py & 7) : w / 2, py);
			s.heights[i] = static_cast<uint8_t>(s.heights[i] ^ 8);
			s.casters[i] = static_cast<uint8_t>(s.casters[i] ^ 8);
		}
	};
	Relight::compute_light(nullptr, 0, 0, w, h, hour);
	Relight::present(nullptr, 0, 0, w, h, pixels.data(), w, true);
	const double anchor = copy_ms(w, h);
	bool edited = false;
	const auto started = std::chrono::steady_clock::now();
	for (auto _ : state) {
		if (forget) {
			Relight::forget_kept_light();
		} else {
			edited = !edited;
			edit();
		}
		Relight::compute_light(nullptr, 0, 0, w, h, hour);
		Relight::present(nullptr, 0, 0, w, h, pixels.data(), w, true);
		benchmark::DoNotOptimize(Relight::light_image().data());
	}
	// The scene as the other rows expect it.
	if (edited) {
		edit();
	}
	rows.set_single(false);
	state.SetItemsProcessed(state.iterations() * w * h);
	anchor_counters(state, started, anchor);
}
void BM_LitFramePool(benchmark::State& state) {
	frame(state, true);
}

// The driver on a scene that stands still: the reuse test, then the light
// burnt into the frame again (palette mode) on the pool.
void BM_IdleReuse(benchmark::State& state) {
	const int w = static_cast<int>(state.range(0));
	const int h = static_cast<int>(state.range(1));
	make_scene(w, h, 20);
	Relight_settings set;
	set.enabled = true;
	set.colour = false;
	Relight::settings() = set;
	use_grey_palette();
	std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 30);
	Relight::light_frame(nullptr, 0, 0, w, h);
	const int reused_before = Relight::reused_frames();
	const int computed_before = Relight::computed_frames();
	const double anchor = copy_ms(w, h);
	const auto started = std::chrono::steady_clock::now();
	for (auto _ : state) {
		Relight::light_frame(nullptr, 0, 0, w, h);
		Relight::present(nullptr, 0, 0, w, h, pixels.data(), w, false);
		benchmark::DoNotOptimize(pixels.data());
	}
	const int reused = Relight::reused_frames() - reused_before;
	const int computed = Relight::computed_frames() - computed_before;
	state.SetItemsProcessed(state.iterations() * w * h);
	anchor_counters(state, started, anchor);
	state.counters["reuse_rate"] = reused + computed > 0 ? static_cast<double>(reused) / (reused + computed) : 0;
}

void BM_LightBufferCopy(benchmark::State& state) {
	const size_t size = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 3;
	std::vector<float> from(size, 1.0f);
	std::vector<float> to(size);
	for (auto _ : state) {
		std::memcpy(to.data(), from.data(), size * sizeof(float));
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size * sizeof(float)));
}

void frames(benchmark::internal::Benchmark* b) {
	for (const auto& [w, h] : {std::pair{320, 200}, std::pair{1280, 800}}) {
		for (int lamps : {0, 20, 100}) {
			for (int hour : {75, 120, 210}) {
				b->Args({w, h, lamps, hour});
			}
		}
	}
	b->ArgNames({"w", "h", "lamps", "hour10"})->Unit(benchmark::kMillisecond);
}

void sizes(benchmark::internal::Benchmark* b) {
	b->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);
}
} // namespace

void edited_frames(benchmark::internal::Benchmark* b) {
	for (int edit : {1, 2, 3}) {
		for (int lamps : {0, 20, 100}) {
			for (int hour : {75, 120, 210}) {
				b->Args({320, 200, lamps, hour, edit});
			}
		}
	}
	b->ArgNames({"w", "h", "lamps", "hour10", "edit"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LitFrameOneCore)->Apply(frames);
BENCHMARK(BM_LitFrameEditedOneCore)->Apply(edited_frames);
BENCHMARK(BM_LitFramePool)->Apply(frames)->UseRealTime();
BENCHMARK(BM_IdleReuse)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_LightBufferCopy)->Apply(sizes);
