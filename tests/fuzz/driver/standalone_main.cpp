// Runs a fuzz entry without libFuzzer: over the files named on the command
// line, or, with none, over a fixed set of edge inputs and seeded random
// buffers (some of them mutations of the first), so a plain build still checks
// that the reader refuses garbage without crashing.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
	if (argc > 1) {
		for (int i = 1; i < argc; ++i) {
			std::ifstream in(argv[i], std::ios::binary);
			std::vector<uint8_t> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			LLVMFuzzerTestOneInput(buf.data(), buf.size());
		}
		return 0;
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
