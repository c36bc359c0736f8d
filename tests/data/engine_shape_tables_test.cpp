// The per-shape data tables of both game archives, read by the engine's own
// data-file readers from <DATA>.
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "shapes/shapeinf/data_files.h"
#include "shapes/shapeinf/shape_info.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

class Engine_shape_tables : public ::testing::TestWithParam<int> {
protected:
	void SetUp() override {
		Path_aliases::set_alias("<DATA>", Engine_data::built_data_dir);
		Path_aliases::set_alias("<PATCH>", patch.str());
		Path_aliases::remove_alias("<BUNDLE>");
	}
	void TearDown() override {
		Path_aliases::remove_alias("<DATA>");
		Path_aliases::remove_alias("<PATCH>");
	}
	test_support::Temp_dir patch; // empty: no patch files
};

TEST_P(Engine_shape_tables, ReadWithoutComplaint) {
	const int game = GetParam();
	Shape_info_map info;
	::testing::internal::CaptureStderr();
	read_shape_info_text(info, 2048, false, game);
	read_bodies_text(info, 2048, false, game);
	read_paperdoll_text(info, 2048, false, game);
	const std::string err = ::testing::internal::GetCapturedStderr();
	// No parse failure and no missing or bad version.
	EXPECT_EQ(err, "");
	// The default body shape is a body.
	ASSERT_TRUE(info.count(400));
	EXPECT_TRUE(info[400].has_shape_flag(Shape_info::is_body));
}

INSTANTIATE_TEST_SUITE_P(BlackGateAndSerpentIsle, Engine_shape_tables, ::testing::Values(1, 2));

} // namespace
