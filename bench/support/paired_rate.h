#ifndef LNTF_BENCH_SUPPORT_PAIRED_RATE_H
#define LNTF_BENCH_SUPPORT_PAIRED_RATE_H

#include <functional>

// How many times faster `ours` does its work than `theirs`: both run in
// turn for a while, the fastest run of each kept, so that a busy machine
// slows both alike. Items are what one run produces (pixels, bytes).
double paired_rate(const std::function<void()>& ours, double our_items, const std::function<void()>& theirs,
                   double their_items);

#endif
