#ifndef LNTF_TESTS_SUPPORT_ENGINE_DATA_FOLDER_H
#define LNTF_TESTS_SUPPORT_ENGINE_DATA_FOLDER_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace test_support {
// Copies the three engine archives this build made into the folder (created
// when missing), so that it serves as the program's data folder.
void copy_built_engine_archives(const std::filesystem::path& folder);
// Entries of a built engine archive ("orvan_si.flx"), by number; an entry
// the archive lacks is left out.
std::map<int, std::vector<uint8_t>> built_engine_entries(const char* archive, const std::vector<int>& numbers);
// The same of any Flex file.
std::map<int, std::vector<uint8_t>> flex_entries(const std::filesystem::path& file, const std::vector<int>& numbers);
} // namespace test_support

#endif
