#include "files/random.h"

namespace Random {
std::mt19937& engine() {
	static std::mt19937 gen{std::random_device{}()};
	return gen;
}

void seed(uint32_t value) { engine().seed(value); }

int between(int low, int high) {
	if (high <= low) {
		return low;
	}
	return std::uniform_int_distribution<int>(low, high)(engine());
}
}  // namespace Random
