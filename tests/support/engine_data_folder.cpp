/*
 * Copies the built engine archives into a folder and reads single entries out of Flex files.
 * built_engine_entries only names the file in the build's data folder and leaves the reading to
 * flex_entries, which loads the whole file and copies out each wanted entry that is not empty and
 * lies fully inside it.
 */
#include "support/engine_data_folder.h"

#include "engine_data_paths.h"

#include <fstream>
#include <iterator>

namespace test_support {
void copy_built_engine_archives(const std::filesystem::path& folder) {
	std::filesystem::create_directories(folder);
	for (const char* name : {"orvan.flx", "orvan_bg.flx", "orvan_si.flx"}) {
		std::filesystem::copy_file(std::filesystem::path(Engine_data::built_data_dir) / name, folder / name,
		                           std::filesystem::copy_options::overwrite_existing);
	}
}

std::map<int, std::vector<uint8_t>> built_engine_entries(const char* archive, const std::vector<int>& numbers) {
	return flex_entries(std::filesystem::path(Engine_data::built_data_dir) / archive, numbers);
}

std::map<int, std::vector<uint8_t>> flex_entries(const std::filesystem::path& file, const std::vector<int>& numbers) {
	std::ifstream in(file, std::ios::binary);
	const std::vector<uint8_t> flex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const auto u32 = [&flex](size_t at) {
		// A number that would run past the end reads as 0, so a missing or very short file has a
		// count of 0 and gives an empty map.
		return at + 4 > flex.size() ? 0u
		                            : static_cast<uint32_t>(flex[at]) | static_cast<uint32_t>(flex[at + 1]) << 8 |
		                                  static_cast<uint32_t>(flex[at + 2]) << 16 |
		                                  static_cast<uint32_t>(flex[at + 3]) << 24;
	};
	std::map<int, std::vector<uint8_t>> entries;
	const uint32_t count = u32(84);
	for (const int n : numbers) {
		if (n < 0 || static_cast<uint32_t>(n) >= count) {
			continue;
		}
		// The table starts at byte 128 with 8 bytes an entry, offset then size: entry 2 has them
		// at 144 and 148.
		const size_t offset = u32(128 + 8 * static_cast<size_t>(n));
		const size_t size = u32(132 + 8 * static_cast<size_t>(n));
		if (size > 0 && offset + size <= flex.size()) {
			entries[n].assign(flex.begin() + static_cast<std::ptrdiff_t>(offset),
			                  flex.begin() + static_cast<std::ptrdiff_t>(offset + size));
		}
	}
	return entries;
}
} // namespace test_support
