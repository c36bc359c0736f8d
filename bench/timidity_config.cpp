// The synthesizer's configuration reader on a file of n "dir" lines, at three
// sizes: adding a directory to the search path must take constant time.
#include "audio/midi_drivers/timidity/timidity.h"
#include "audio/midi_drivers/timidity/timidity_state.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
void BM_timidity_dir_lines(benchmark::State& state) {
	test_support::Temp_dir dir;
	std::string text;
	for (int64_t i = 0; i < state.range(0); ++i) {
		text += "dir /nonexistent/patches/" + std::to_string(i) + "\n";
	}
	const std::string path = dir.write("dirs.cfg", text);
	for (auto _ : state) {
		state.PauseTiming();
		timidity_reset_state();
		state.ResumeTiming();
		if (timidity_parse_config(path.c_str()) != 0) {
			state.SkipWithError(timidity_last_message());
			break;
		}
	}
	timidity_reset_state();
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_timidity_dir_lines)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
