#include "paired_rate.h"

#include <algorithm>
#include <chrono>

double paired_rate(const std::function<void()>& ours, double our_items, const std::function<void()>& theirs,
                   double their_items) {
	using clock = std::chrono::steady_clock;
	double best_ours = 1e9, best_theirs = 1e9;
	const auto until = clock::now() + std::chrono::milliseconds(400);
	for (int k = 0; k < 20 || clock::now() < until; ++k) {
		const auto t0 = clock::now();
		ours();
		const auto t1 = clock::now();
		theirs();
		const auto t2 = clock::now();
		best_ours = std::min(best_ours, std::chrono::duration<double>(t1 - t0).count());
		best_theirs = std::min(best_theirs, std::chrono::duration<double>(t2 - t1).count());
	}
	return (our_items / best_ours) / (their_items / best_theirs);
}
