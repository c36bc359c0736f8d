// Indexing a Flex of 10,000 entries and reading every entry: from memory, from
// a file, and through the archive registry; the plain read of the same file
// into memory is the yardstick for the file variants.
#include "files/archive_registry.h"
#include "files/flex.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
// Shared by the writer, the registry loop and the item counter, so one change here keeps all three
// in step.
constexpr size_t entry_count = 10000;

// Entries of 64 to 575 bytes, as shape and text archives hold.
const std::vector<uint8_t>& flex_bytes() {
	// Built once, on the first call. Callers keep pointers and references into this vector, so it
	// must stay unchanged for the rest of the run.
	static const std::vector<uint8_t> bytes = [] {
		std::ostringstream os(std::ios::binary);
		OStreamDataSource out(&os);
		{
			// The writer lives in its own block so that it is destroyed before os.str() copies the
			// stream; anything its destructor writes is then in the copy.
			Flex_writer writer(out, "bench", entry_count);
			for (size_t i = 0; i < entry_count; ++i) {
				// Entry 0 has 64 bytes, entry 1 has 101, and entry 14 has 70, because 14 * 37 =
				// 518 wraps to 6. The temporary string lives until the call returns.
				out.write_bytes(std::string(64 + (i * 37) % 512, char(i)).data(), 64 + (i * 37) % 512);
				writer.end_entry();
			}
		}
		const std::string s = os.str();
		return std::vector<uint8_t>(s.begin(), s.end());
	}();
	return bytes;
}

// The archive as a file, removed at exit.
struct Bench_file {
	std::string path = (std::filesystem::temp_directory_path() / ("lntf-bench-" + std::to_string(getpid()) + ".flx"))
	                           .string();
	Bench_file() {
		// The unnamed stream closes at the end of this statement, so the data is flushed before a
		// benchmark opens the path.
		std::ofstream(path, std::ios::binary)
				.write(reinterpret_cast<const char*>(flex_bytes().data()), std::streamsize(flex_bytes().size()));
	}
	~Bench_file() { std::filesystem::remove(path); }
};

const std::string& flex_path() {
	static const Bench_file file;
	return file.path;
}

// Returns the sum of the entry sizes. The caller's buffer is reused, so it stops allocating once
// it has held the largest entry.
uint64_t read_every_entry(U7file& archive, std::vector<uint8_t>& buf) {
	IDataSource& src = *archive.get_data_source();
	uint64_t total = 0;
	for (uint32_t i = 0; i < archive.entry_count(); ++i) {
		const Entry_location loc = archive.get_entry_location(i);
		buf.resize(loc.size);
		src.seek(loc.offset);
		src.read_bytes(buf.data(), buf.size());
		total += buf.size();
	}
	return total;
}

// Bytes are those of the whole archive, not just its entries, so the plain read's rate compares
// directly with the others. Call it after the loop, when the iteration count is final.
void report(benchmark::State& state) {
	state.SetItemsProcessed(int64_t(state.iterations() * entry_count));
	state.SetBytesProcessed(int64_t(state.iterations() * flex_bytes().size()));
}

void BM_FlexFromMemory(benchmark::State& state) {
	const std::vector<uint8_t>& bytes = flex_bytes();
	std::vector<uint8_t> buf;
	for (auto _ : state) {
		// Made anew in each iteration so that indexing is timed along with the reads.
		U7DataBuffer<Flex> flex("bench", std::make_unique<IBufferDataView>(bytes.data(), bytes.size()));
		benchmark::DoNotOptimize(read_every_entry(flex, buf));
	}
	report(state);
}
BENCHMARK(BM_FlexFromMemory);

void BM_FlexFromFile(benchmark::State& state) {
	const std::string& path = flex_path();
	std::vector<uint8_t> buf;
	for (auto _ : state) {
		U7DataFile<Flex> flex(path);
		benchmark::DoNotOptimize(read_every_entry(flex, buf));
	}
	report(state);
}
BENCHMARK(BM_FlexFromFile);

void BM_FlexThroughRegistry(benchmark::State& state) {
	const std::string& path = flex_path();
	for (auto _ : state) {
		// Each pass starts from a cleared registry, so it can't profit from what the previous pass
		// left there.
		U7file_registry::clear();
		uint64_t total = 0;
		for (uint32_t i = 0; i < entry_count; ++i) {
			size_t size = 0;
			auto bytes = Archive_entry::read(Archive_entry{path, i}, size);
			total += size;
		}
		benchmark::DoNotOptimize(total);
	}
	U7file_registry::clear();
	report(state);
}
BENCHMARK(BM_FlexThroughRegistry);

void BM_PlainFileRead(benchmark::State& state) {
	const std::string& path = flex_path();
	for (auto _ : state) {
		std::ifstream in(path, std::ios::binary);
		// Allocating and zeroing this buffer is part of the measured time.
		std::vector<char> all(flex_bytes().size());
		in.read(all.data(), std::streamsize(all.size()));
		benchmark::DoNotOptimize(all.data());
	}
	report(state);
}
BENCHMARK(BM_PlainFileRead);
}  // namespace
