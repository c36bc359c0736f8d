#ifndef LNTF_TESTS_SUPPORT_ENGINE_DATA_FOLDER_H
#define LNTF_TESTS_SUPPORT_ENGINE_DATA_FOLDER_H

#include <filesystem>

namespace test_support {
// Copies the three engine archives this build made into the folder (created
// when missing), so that it serves as the program's data folder.
void copy_built_engine_archives(const std::filesystem::path& folder);
} // namespace test_support

#endif
