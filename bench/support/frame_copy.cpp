/*
 * Times a plain memcpy between two buffers of the window's size, as a floor for frame costs.
 */
#include "support/frame_copy.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <vector>

void copy_window_frame(benchmark::State& state) {
	// Twice each way is 4 pixels of 4 bytes: 320 x 200 gives 1,024,000 bytes.
	const size_t bytes = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 4 * 4;
	std::vector<uint8_t> from(bytes, 7);
	std::vector<uint8_t> to(bytes);
	for (auto _ : state) {
		std::memcpy(to.data(), from.data(), bytes);
		benchmark::DoNotOptimize(to.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations());
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
