// The engine's CRC and SHA-1 beside zlib's crc32 and Mbed TLS's SHA-1 on the
// same 64 MiB, so the figures read as ratios; the CRC also by its byte tables
// alone (processors without carry-less products), and over a whole file as
// the start-up reads it, beside zlib over the same file read the same way.
#include "files/crc.h"
#include "files/sha1.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mbedtls/sha1.h>
#include <mbedtls/version.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {
// Times checksum routines over one shared block of pseudo-random bytes, in memory or as a file
// copy of it. The block and the file are function statics, made on first use and then reused, so
// competing routines see identical data. Each benchmark fetches its input before the timed loop,
// hashes all of it once per iteration, and ends in report(), which turns the iteration count into
// a byte rate.
const std::vector<uint8_t>& input() {
	static const std::vector<uint8_t> data = [] {
		std::vector<uint8_t> bytes(64u << 20);
		// Xorshift state: it must not start at zero, since shifts and xors would then yield only
		// zeros. The fixed seed repeats the same bytes in every run.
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
	// The library wants the total for the whole run. The file benchmarks use this too, as their
	// file is input() written out.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input().size()));
}

void BM_crc32_engine(benchmark::State& state) {
	const auto& data = input();
	for (auto _ : state) {
		benchmark::DoNotOptimize(crc32_update(0, data.data(), data.size()));
	}
	report(state);
}

void BM_crc32_engine_tables(benchmark::State& state) {
	const auto& data = input();
	for (auto _ : state) {
		benchmark::DoNotOptimize(crc32_update_tables(0, data.data(), data.size()));
	}
	report(state);
}

void BM_crc32_zlib(benchmark::State& state) {
	const auto& data = input();
	for (auto _ : state) {
		// zlib inverts the value it is given on entry, so 0xFFFFFFFF starts its register at 0.
		benchmark::DoNotOptimize(crc32_z(0xFFFFFFFFul, data.data(), data.size()));
	}
	report(state);
}

// The input as a file in the temporary folder, removed at exit.
const std::string& input_file() {
	static const struct File {
		std::string path = (std::filesystem::temp_directory_path() / ("lntf-bench-crc-" + std::to_string(getpid()))).string();
		File() {
			// The stream closes as the constructor ends, so the bytes are flushed before
			// input_file() hands out the path.
			std::ofstream out(path, std::ios::binary);
			out.write(reinterpret_cast<const char*>(input().data()), static_cast<std::streamsize>(input().size()));
		}
		~File() { std::remove(path.c_str()); }
	} file;
	return file.path;
}

void BM_file_crc32_engine(benchmark::State& state) {
	const std::string& path = input_file();
	for (auto _ : state) {
		benchmark::DoNotOptimize(file_crc32(path.c_str()));
	}
	report(state);
}

void BM_file_crc32_zlib(benchmark::State& state) {
	const std::string& path = input_file();
	std::vector<char> buffer(64 * 1024);
	for (auto _ : state) {
		std::ifstream in(path, std::ios::binary);
		uLong crc = 0xFFFFFFFFul;
		// A short last read fails the stream but still leaves bytes to hash, hence the gcount
		// test. Here 64 MiB makes exactly 1024 full buffers, and the next read gets 0 and ends the
		// loop.
		while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
			crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<z_size_t>(in.gcount()));
		}
		benchmark::DoNotOptimize(crc);
	}
	report(state);
}

void BM_sha1_engine(benchmark::State& state) {
	const auto& data = input();
	uint8_t digest[20];
	for (auto _ : state) {
		// 64 MiB is 2^26, so the length fits 32 bits.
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
BENCHMARK(BM_crc32_engine_tables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_crc32_zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_file_crc32_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_file_crc32_zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sha1_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sha1_mbedtls)->Unit(benchmark::kMillisecond);
