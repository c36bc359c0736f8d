/*
 * Draws random integers from one shared mt19937, seeded from random_device on first use, unless a
 * Forced_draws object is registered and still has values to hand out. Single-value ranges return
 * before either is touched.
 */
#include "files/random.h"

namespace Random {
namespace {
Forced_draws* forced = nullptr;
}  // namespace

bool take_forced(int& value) {
	if (forced == nullptr || forced->values_.empty()) {
		return false;
	}
	value = forced->values_.front();
	forced->values_.pop_front();
	return true;
}

std::mt19937& engine() {
	static std::mt19937 gen{std::random_device{}()};
	return gen;
}

void seed(uint32_t value) { engine().seed(value); }

int between(int low, int high) {
	if (high <= low) {
		return low;
	}
	int value = 0;
	if (take_forced(value)) {
		return value;
	}
	return std::uniform_int_distribution<int>(low, high)(engine());
}

int below(int n) {
	if (n <= 1) {
		return 0;
	}
	int value = 0;
	if (take_forced(value)) {
		return value;
	}
	return std::uniform_int_distribution<int>(0, n - 1)(engine());
}

Forced_draws::Forced_draws(std::initializer_list<int> values) : values_(values) { forced = this; }

Forced_draws::~Forced_draws() {
	// A later Forced_draws may have taken the place; it must stay registered when an earlier one
	// goes.
	if (forced == this) {
		forced = nullptr;
	}
}
}  // namespace Random
