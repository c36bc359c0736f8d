#ifndef LNTF_BENCH_SUPPORT_PAIRED_RATE_H
#define LNTF_BENCH_SUPPORT_PAIRED_RATE_H

#include <functional>
#include <string>

namespace benchmark {
class State;
}

// How many times faster `ours` does its work than `theirs`: both run in
// turn for a while, the fastest run of each kept, so that a busy machine
// slows both alike. Items are what one run produces (pixels, bytes).
double paired_rate(const std::function<void()>& ours, double our_items, const std::function<void()>& theirs,
                   double their_items);

// The same race timed on this process's processor time (every thread of
// it), so that the other programs of a loaded machine do not count: at
// least `pairs` pairs, the two taking turns at going first. Gives the ratio
// of the fastest runs and the spread of the ratios of single pairs.
struct Paired_spread {
	double best = 0;  // fastest of ours against fastest of theirs
	double low = 0;
	double median = 0;
	double high = 0;
	int pairs = 0;
};
Paired_spread paired_cpu_rate(const std::function<void()>& ours, double our_items,
                              const std::function<void()>& theirs, double their_items, int pairs);
// This process's processor time so far, in seconds.
double process_cpu_seconds();
// The spread as counters: `name`_best, _low, _median and _high.
void report_spread(benchmark::State& state, const std::string& name, const Paired_spread& spread);

// As paired_cpu_rate for work that times itself (a child process's own
// processor time): each function gives the seconds its run took.
Paired_spread paired_timed_rate(const std::function<double()>& ours, double our_items,
                                const std::function<double()>& theirs, double their_items, int pairs);

#endif
