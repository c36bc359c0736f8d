/*
 * Races two pieces of work in alternation and gives the ratio of their item rates, above 1 when
 * ours is faster. paired_rate uses the wall clock; paired_cpu_rate wraps each work in a
 * processor-time measurement and hands it to paired_timed_rate, which also gathers the ratio of
 * each pair.
 */
#include "paired_rate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

double paired_rate(const std::function<void()>& ours, double our_items, const std::function<void()>& theirs,
                   double their_items) {
	using clock = std::chrono::steady_clock;
	double best_ours = 1e9, best_theirs = 1e9;
	const auto until = clock::now() + std::chrono::milliseconds(400);
	// At least 20 pairs, and more until 400 ms have passed, so quick work gets many chances at an
	// undisturbed run.
	for (int k = 0; k < 20 || clock::now() < until; ++k) {
		const auto t0 = clock::now();
		ours();
		const auto t1 = clock::now();
		theirs();
		const auto t2 = clock::now();
		best_ours = std::min(best_ours, std::chrono::duration<double>(t1 - t0).count());
		best_theirs = std::min(best_theirs, std::chrono::duration<double>(t2 - t1).count());
	}
	// With 100 items each, best times of 0.01 s and 0.02 s give 10000 / 5000 = 2.
	return (our_items / best_ours) / (their_items / best_theirs);
}

double process_cpu_seconds() {
	timespec t{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void report_spread(benchmark::State& state, const std::string& name, const Paired_spread& spread) {
	state.counters[name + "_best"] = spread.best;
	state.counters[name + "_low"] = spread.low;
	state.counters[name + "_median"] = spread.median;
	state.counters[name + "_high"] = spread.high;
}

namespace {
double timed(const std::function<void()>& work) {
	const double t0 = process_cpu_seconds();
	work();
	return process_cpu_seconds() - t0;
}
} // namespace

Paired_spread paired_cpu_rate(const std::function<void()>& ours, double our_items,
                              const std::function<void()>& theirs, double their_items, int pairs) {
	return paired_timed_rate([&] { return timed(ours); }, our_items, [&] { return timed(theirs); }, their_items,
	                         pairs);
}

Paired_spread paired_timed_rate(const std::function<double()>& ours, double our_items,
                                const std::function<double()>& theirs, double their_items, int pairs) {
	double best_ours = 1e9, best_theirs = 1e9;
	std::vector<double> ratios;
	for (int k = 0; k < pairs; ++k) {
		double ours_s = 0, theirs_s = 0;
		// Even pairs start with ours, odd ones with theirs, so what one run leaves behind in
		// caches does not always favour the same side.
		if (k % 2 == 0) {
			ours_s = ours();
			theirs_s = theirs();
		} else {
			theirs_s = theirs();
			ours_s = ours();
		}
		best_ours = std::min(best_ours, ours_s);
		best_theirs = std::min(best_theirs, theirs_s);
		ratios.push_back((our_items / ours_s) / (their_items / theirs_s));
	}
	Paired_spread out;
	out.pairs = pairs;
	// Without pairs the figures stay 0; front() and back() need at least one ratio.
	if (ratios.empty()) {
		return out;
	}
	std::sort(ratios.begin(), ratios.end());
	// The two fastest runs may come from different pairs, so best can lie outside low to high.
	out.best = (our_items / best_ours) / (their_items / best_theirs);
	out.low = ratios.front();
	out.high = ratios.back();
	// An even count takes the upper of the middle two: of 4 ratios, index 2.
	out.median = ratios[ratios.size() / 2];
	return out;
}
