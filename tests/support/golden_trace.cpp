/*
 * Compares a text trace byte for byte with a golden file below the source root.
 */
#include "support/golden_trace.h"

#include "engine_data_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {
void expect_golden_trace(const std::string& trace, const std::string& relative, const std::string& what) {
	const std::filesystem::path golden = std::filesystem::path(Engine_data::source_root) / relative;
	if (std::getenv("LNTF_UPDATE_GOLDEN") != nullptr) {
		// The temporary stream closes at the end of this statement, so the read below finds the
		// whole text.
		std::ofstream(golden, std::ios::binary) << trace;
	}
	std::ifstream in(golden, std::ios::binary);
	std::ostringstream want;
	want << in.rdbuf();
	EXPECT_EQ(trace, want.str()) << what << " changed; LNTF_UPDATE_GOLDEN=1 writes it anew";
}
} // namespace test_support
