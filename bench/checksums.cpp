// The engine's CRC and SHA-1 beside zlib's crc32 and Mbed TLS's SHA-1 on the
// same 64 MiB, so the figures read as ratios.
#include "files/crc.h"
#include "files/sha1.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <mbedtls/sha1.h>
#include <mbedtls/version.h>
#include <vector>
#include <zlib.h>

namespace {
const std::vector<uint8_t>& input() {
	static const std::vector<uint8_t> data = [] {
		std::vector<uint8_t> bytes(64u << 20);
		uint32_t x = 0x12345678u;
		for (auto& b : bytes) {
			x ^= x << 13;
			x ^= x >> 17;
			x ^= x << 5;
			b = static_cast<uint8_t>(x);
		}
		return bytes;
	}();
	return data;
}

void report(benchmark::State& state) {
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input().size()));
}

void BM_crc32_engine(benchmark::State& state) {
	const auto& data = input();
	for (auto _ : state) {
		benchmark::DoNotOptimize(crc32_update(0, data.data(), data.size()));
	}
	report(state);
}

void BM_crc32_zlib(benchmark::State& state) {
	const auto& data = input();
	for (auto _ : state) {
		benchmark::DoNotOptimize(crc32_z(0xFFFFFFFFul, data.data(), data.size()));
	}
	report(state);
}

void BM_sha1_engine(benchmark::State& state) {
	const auto& data = input();
	uint8_t digest[20];
	for (auto _ : state) {
		sha1_digest(digest, data.data(), static_cast<uint32_t>(data.size()));
		benchmark::DoNotOptimize(digest);
	}
	report(state);
}

void BM_sha1_mbedtls(benchmark::State& state) {
	const auto& data = input();
	unsigned char digest[20];
	for (auto _ : state) {
#if MBEDTLS_VERSION_MAJOR >= 3
		mbedtls_sha1(data.data(), data.size(), digest);
#else
		mbedtls_sha1_ret(data.data(), data.size(), digest);
#endif
		benchmark::DoNotOptimize(digest);
	}
	report(state);
}
} // namespace

BENCHMARK(BM_crc32_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crc32_zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sha1_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sha1_mbedtls)->Unit(benchmark::kMillisecond);
