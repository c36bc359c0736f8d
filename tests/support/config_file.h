#ifndef LNTF_TESTS_SUPPORT_CONFIG_FILE_H
#define LNTF_TESTS_SUPPORT_CONFIG_FILE_H

#include <filesystem>
#include <string>

namespace test_support {
// The text at the key of a configuration file as a store of its own reads
// it, "(missing)" when the file has no such key.
std::string config_file_key(const std::filesystem::path& file, const std::string& key);
} // namespace test_support

#endif
