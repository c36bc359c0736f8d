// Frame lookups through the shape library's cache, as every painted frame
// makes them, beside the shape file's own look-up of the same frames; the
// allocations made per lookup are counted (none once a frame is cached).
#include "files/path_aliases.h"
#include "shapes/shape_library.h"
#include "support/shape_fixtures.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<uint64_t> allocations{0};
} // namespace

// Out of line, so that the compiler pairs every delete with this new.
[[gnu::noinline]] void* operator new(std::size_t size) {
	allocations.fetch_add(1, std::memory_order_relaxed);
	if (void* p = std::malloc(size ? size : 1)) {
		return p;
	}
	throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
	std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
	std::free(p);
}

namespace {
constexpr int shape_count = 256;
constexpr int frames_per_shape = 8;
constexpr int lookups = 1000000;

// A gumps file of 256 shapes with 8 small frames each, the library's frame
// cache filled with all of them.
struct Loaded_library {
	test_support::Temp_dir dir;
	Shape_library library;
	Loaded_library() {
		Path_aliases::set_alias("<STATIC>", dir.str() + "/static");
		std::vector<test_support::Bytes> shapes;
		for (int s = 0; s < shape_count; s++) {
			const test_support::Bytes frame = test_support::rle_frame(
			    {std::string(static_cast<size_t>(4 + s % 5), '1'), "22"}, 0, 0, test_support::Scanlines::plain);
			shapes.push_back(test_support::rle_shape_entry(std::vector<test_support::Bytes>(frames_per_shape, frame)));
		}
		dir.write("static/gumps.vga", test_support::shape_archive(shapes));
		library.get_file(shape_file_gumps)->load_files(File_spec("<STATIC>/gumps.vga"), std::nullopt);
		for (int s = 0; s < shape_count; s++) {
			for (int f = 0; f < frames_per_shape; f++) {
				library.lookup_frame(shape_file_gumps, s, f);
			}
		}
	}
};

Loaded_library& loaded() {
	static Loaded_library instance;
	return instance;
}

// Shapes visited in a scattered order, as a painted scene asks for them.
int shape_at(int i) {
	return (i * 97) % shape_count;
}

void BM_LookupFrameCached(benchmark::State& state) {
	Shape_library& library = loaded().library;
	uint64_t allocated = 0;
	for (auto _ : state) {
		const uint64_t before = allocations.load(std::memory_order_relaxed);
		for (int i = 0; i < lookups; i++) {
			benchmark::DoNotOptimize(library.lookup_frame(shape_file_gumps, shape_at(i), i % frames_per_shape));
		}
		allocated += allocations.load(std::memory_order_relaxed) - before;
	}
	state.SetItemsProcessed(state.iterations() * lookups);
	state.counters["allocations_per_lookup"] =
	    benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations() * lookups));
}
BENCHMARK(BM_LookupFrameCached)->Unit(benchmark::kMillisecond);

// The same frames straight from the shape file (all already read), without
// the cache: what a lookup costs underneath it.
void BM_VgaFileGetFrame(benchmark::State& state) {
	Vga_file* file = loaded().library.get_file(shape_file_gumps);
	for (auto _ : state) {
		for (int i = 0; i < lookups; i++) {
			benchmark::DoNotOptimize(file->get_frame(shape_at(i), i % frames_per_shape));
		}
	}
	state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(BM_VgaFileGetFrame)->Unit(benchmark::kMillisecond);
} // namespace
