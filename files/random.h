#ifndef LNTF_FILES_RANDOM_H
#define LNTF_FILES_RANDOM_H

#include <cstdint>
#include <random>

// The one source of chance of the engine; a test fixes the seed to make a run repeatable.
namespace Random {
std::mt19937& engine();
void seed(uint32_t value);
// A uniform integer in [low, high]; low when high < low.
int between(int low, int high);
}  // namespace Random

#endif
