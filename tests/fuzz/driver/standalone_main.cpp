// Runs a fuzz entry without libFuzzer: over the files named on the command
// line and the files in the folders named there (a missing one holds none),
// then over a fixed set of edge inputs and seeded random buffers, so a plain
// build still checks that the reader takes its seeds and refuses garbage
// without crashing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void run_file(const std::filesystem::path& path) {
	std::ifstream in(path, std::ios::binary);
	std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	LLVMFuzzerTestOneInput(buf.data(), buf.size());
}
} // namespace

int main(int argc, char** argv) {
	for (int i = 1; i < argc; ++i) {
		const std::filesystem::path named(argv[i]);
		std::error_code ec;
		if (std::filesystem::is_directory(named, ec)) {
			std::vector<std::filesystem::path> files;
			for (const auto& entry : std::filesystem::directory_iterator(named, ec)) {
				if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
					files.push_back(entry.path());
				}
			}
			std::sort(files.begin(), files.end());
			for (const auto& file : files) {
				run_file(file);
			}
		} else if (std::filesystem::is_regular_file(named, ec)) {
			run_file(named);
		}
	}
	LLVMFuzzerTestOneInput(nullptr, 0);
	std::mt19937 rng(12345);
	for (size_t size : {1u, 2u, 4u, 8u, 16u, 64u, 128u, 256u, 1024u, 4096u}) {
		for (int fill : {0x00, 0xff, 0x80}) {
			std::vector<uint8_t> buf(size, static_cast<uint8_t>(fill));
			LLVMFuzzerTestOneInput(buf.data(), buf.size());
		}
		for (int round = 0; round < 50; ++round) {
			std::vector<uint8_t> buf(size);
			for (auto& b : buf) {
				b = static_cast<uint8_t>(rng());
			}
			LLVMFuzzerTestOneInput(buf.data(), buf.size());
		}
	}
	return 0;
}
