// Writes the seeds of every fuzz target: <folder>/<target>/seed-<n>. A folder
// already there is emptied first, so that seeds no writer makes any more go.
#include "seeds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace fuzz_seeds {
namespace {
// The map is a static inside a function, so it is built at its first use. The registrations are
// static objects of other source files and may run before any global of this one is ready.
std::map<std::string, Maker>& makers() {
	static std::map<std::string, Maker> all;
	return all;
}
} // namespace

Registration::Registration(const char* target, Maker make) {
	// A target registered twice keeps only the later maker.
	makers()[target] = make;
}

Seed of_text(const std::string& text) {
	return Seed(text.begin(), text.end());
}

Seed with_head(std::initializer_list<uint8_t> head, const std::vector<uint8_t>& rest) {
	Seed seed;
	seed.reserve(head.size() + rest.size());
	for (const uint8_t b : head) {
		seed.push_back(b);
	}
	for (const uint8_t b : rest) {
		seed.push_back(b);
	}
	return seed;
}

Seed with_head(std::initializer_list<uint8_t> head, const std::string& rest) {
	return with_head(head, of_text(rest));
}
} // namespace fuzz_seeds

// Returns 2 for a wrong call and 1 at the first seed that fails, which leaves the remaining
// targets as they were.
int main(int argc, char** argv) {
	if (argc != 2) {
		std::fprintf(stderr, "usage: %s folder\n", argv[0]);
		return 2;
	}
	const fs::path root(argv[1]);
	for (const auto& [target, make] : fuzz_seeds::makers()) {
		const fs::path folder = root / target;
		fs::remove_all(folder);
		fs::create_directories(folder);
		int n = 0;
		for (const auto& seed : make()) {
			std::ofstream out(folder / ("seed-" + std::to_string(n++)), std::ios::binary);
			out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
			// A stream that did not open tests false here too, so one check covers both the
			// opening and the write.
			if (!out) {
				std::fprintf(stderr, "cannot write the seeds of %s\n", target.c_str());
				return 1;
			}
		}
	}
	return 0;
}
