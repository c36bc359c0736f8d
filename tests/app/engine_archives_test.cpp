// The start-up check of the engine archives against the checksums built in.
#include "app/engine_archives.h"
#include "engine_data_paths.h"
#include "files/crc.h"
#include "files/path_aliases.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using test_support::Temp_dir;

// The tests compare the captured stderr with this text character for character, so a change to its
// wording or line breaks in the check must be made here too. It is expected once, after the last
// mismatch line.
const char* const explanation = "This usually means the file(s) mentioned above are from a different version\n"
                                "of Orvan than this one. Please re-install Orvan\n"
                                "\n"
                                "(Note: if you modified the .flx files yourself, you can skip this check\n"
                                "by passing the --nocrc parameter.)\n";

// A data folder holding copies of the built archives, defined as <DATA>.
class Engine_archive_check : public ::testing::Test {
protected:
	void SetUp() override {
		// Each test gets its own copies, so damaging or deleting one leaves the built archives
		// intact for the tests that follow.
		for (const auto& a : engine_archive_checksums())
			fs::copy_file(fs::path(Engine_data::built_data_dir) / a.name, data.path() / a.name);
		Path_aliases::set_alias("<DATA>", data.str());
		// An archive found under <BUNDLE> is preferred to the one in <DATA>, so an alias left set
		// could divert the check from these copies.
		Path_aliases::remove_alias("<BUNDLE>");
	}
	void TearDown() override {
		Path_aliases::remove_alias("<DATA>");
		Path_aliases::remove_alias("<BUNDLE>");
	}
	// XOR with a non-zero value changes whatever byte is there, for example 0x00 to 0x5A, while
	// the file keeps its length. Calling this twice at one offset restores the byte.
	static void change_byte(const fs::path& file, std::streamoff at) {
		std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
		f.seekg(at);
		char c = 0;
		f.get(c);
		// Reading moved the shared file position one byte on, and a stream needs a seek between
		// reading and writing.
		f.seekp(at);
		f.put(static_cast<char>(c ^ 0x5A));
	}
	// Runs the check with stderr captured.
	static bool check(bool nocrc, std::string& err) {
		::testing::internal::CaptureStderr();
		bool ok = check_engine_archives(nocrc);
		err = ::testing::internal::GetCapturedStderr();
		return ok;
	}
	Temp_dir data;
};

TEST(Engine_archive_checksums, AreTheChecksumsOfTheBuiltArchives) {
	auto archives = engine_archive_checksums();
	// Stops the test here on a wrong count, since the indexing below would run past the end.
	ASSERT_EQ(archives.size(), 3u);
	EXPECT_STREQ(archives[0].name, "orvan.flx");
	EXPECT_STREQ(archives[1].name, "orvan_bg.flx");
	EXPECT_STREQ(archives[2].name, "orvan_si.flx");
	for (const auto& a : archives) {
		const std::string file = std::string(Engine_data::built_data_dir) + "/" + a.name;
		EXPECT_EQ(file_crc32(file.c_str()), a.expected) << a.name;
		EXPECT_NE(a.expected, 0u) << a.name;
	}
}

TEST_F(Engine_archive_check, PassesSilentlyWithTheBuiltArchives) {
	std::string err;
	EXPECT_TRUE(check(false, err));
	EXPECT_EQ(err, "");
}

TEST_F(Engine_archive_check, AChangedArchiveFailsWithTheExplanation) {
	change_byte(data.path() / "orvan_bg.flx", 200);
	std::string err;
	EXPECT_FALSE(check(false, err));
	EXPECT_EQ(err, std::string("orvan_bg.flx has a wrong checksum!\n") + explanation);
}

TEST_F(Engine_archive_check, EveryArchiveIsExaminedAfterAFailure) {
	change_byte(data.path() / "orvan.flx", 0);
	change_byte(data.path() / "orvan_si.flx", 130);
	std::string err;
	EXPECT_FALSE(check(false, err));
	// Both names appear in list order, and two failures still give a single explanation.
	EXPECT_EQ(err, std::string("orvan.flx has a wrong checksum!\norvan_si.flx has a wrong checksum!\n") + explanation);
}

TEST_F(Engine_archive_check, NocrcReportsTheMismatchAndGoesOn) {
	change_byte(data.path() / "orvan_bg.flx", 200);
	std::string err;
	EXPECT_TRUE(check(true, err));
	// With nocrc the mismatch line stands alone, without the explanation, and the result is true.
	EXPECT_EQ(err, "orvan_bg.flx has a wrong checksum!\n");
}

TEST_F(Engine_archive_check, AMissingArchiveFails) {
	fs::remove(data.path() / "orvan_si.flx");
	std::string err;
	EXPECT_FALSE(check(false, err));
	// Only fragments are matched, which leaves the file path in the message open.
	EXPECT_NE(err.find("Could not open file '"), std::string::npos) << err;
	EXPECT_NE(err.find("orvan_si.flx has a wrong checksum!\n"), std::string::npos) << err;
}

TEST_F(Engine_archive_check, TheBundleFolderIsCheckedWhenItHoldsTheArchive) {
	Temp_dir bundle;
	fs::copy_file(data.path() / "orvan_bg.flx", bundle.path() / "orvan_bg.flx");
	// The copy in <DATA> stays intact, so the failure below can only come from reading the
	// bundle's copy.
	change_byte(bundle.path() / "orvan_bg.flx", 300);
	Path_aliases::set_alias("<BUNDLE>", bundle.str());
	EXPECT_EQ(engine_archive_checksums()[1].path(), "<BUNDLE>/orvan_bg.flx");
	// The choice is made per archive: the bundle lacks this one, so it still resolves to <DATA>.
	EXPECT_EQ(engine_archive_checksums()[0].path(), "<DATA>/orvan.flx");
	std::string err;
	EXPECT_FALSE(check(false, err));
	EXPECT_EQ(err, std::string("orvan_bg.flx has a wrong checksum!\n") + explanation);
}

} // namespace
