#ifndef LNTF_BENCH_SUPPORT_FRAME_COPY_H
#define LNTF_BENCH_SUPPORT_FRAME_COPY_H

namespace benchmark {
class State;
}

// The least a frame costs: the pixels of a window twice the game area each
// way (state.range(0) x state.range(1)), four bytes a pixel, copied once per
// iteration.
void copy_window_frame(benchmark::State& state);

#endif
