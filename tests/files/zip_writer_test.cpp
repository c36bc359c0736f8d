/*
 * Writes sample archives with Zip_writer into a Replacing_file and checks that they read back, and
 * that failure or misuse ends in an exception. write_archive supplies the sample: one test
 * compares its contents through two readers, another breaks it at one write after another. The
 * last test uses Replacing_file alone, since the promise that a target survives a failed save
 * rests on its temporary file and commit.
 */
#include "files/zip_writer.h"

#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/replacing_file.h"
#include "files/zip_reader.h"
#include "support/failing_writes.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

#include <gtest/gtest.h>
#include <unzip.h>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
std::tm some_day() {
	std::tm t{};
	t.tm_year = 2024 - 1900;
	t.tm_mon = 2;
	t.tm_mday = 14;
	return t;
}

// A title, then two deflated entries and a comment: what saved games write.
void write_archive(const std::string& path) {
	Replacing_file file(path);
	file.out().write_string("title in front");
	Zip_writer zip(file.out(), path);
	zip.open_entry("first", 9, some_day());
	zip.write("hello hello hello", 17);
	zip.close_entry();
	zip.open_entry("map01/second", 9, some_day());
	const std::string big(100000, 'z');
	// Two writes into one entry, 100000 bytes and then 1, make the 100001 that the test expects on
	// reading back.
	zip.write(big.data(), big.size());
	zip.write("!", 1);
	zip.close_entry();
	// Closing writes the directory that ends a zip archive, so it has to come before commit, or
	// the target would be replaced by an archive without its end.
	zip.close("the comment");
	file.commit();
}

TEST(Zip_writer, archive_behind_a_prefix_reads_back_both_ways) {
	Temp_dir dir;
	const std::string path = (dir.path() / "a.zip").string();
	write_archive(path);
	const std::vector<uint8_t> bytes = read_file(path);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 14), "title in front");

	const Zip_contents zip = read_zip(bytes);
	ASSERT_TRUE(zip.ok);
	EXPECT_EQ(zip.comment, "the comment");
	ASSERT_EQ(zip.entries.size(), 2u);
	EXPECT_EQ(zip.entries[0].name, "first");
	EXPECT_EQ(std::string(zip.entries[0].data.begin(), zip.entries[0].data.end()), "hello hello hello");
	EXPECT_EQ(zip.entries[1].data.size(), 100001u);
	EXPECT_EQ(zip.entries[1].method, 8);

	IBufferDataView source(bytes.data(), bytes.size());
	Zip_reader reader(source);
	ASSERT_TRUE(reader.is_open());
	// The 2 asks for a match without regard to case; the entry is stored as "map01/second".
	ASSERT_EQ(unzLocateFile(reader.handle(), "MAP01/SECOND", 2), UNZ_OK);
	unz_file_info64 info{};
	ASSERT_EQ(unzGetCurrentFileInfo64(reader.handle(), &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
	EXPECT_EQ(info.uncompressed_size, 100001u);
	// std::tm counts years from 1900, so 124 went in; minizip reports the full year.
	EXPECT_EQ(info.tmu_date.tm_year, 2024u);
}

TEST(Zip_writer, every_failed_write_is_an_error) {
	Temp_dir dir;
	const std::string path = (dir.path() / "a.zip").string();
	uint64_t total = 0;
	{
		// Without a number the helper lets the writes through and counts them, which sets the
		// range for the loop below.
		Failing_writes counting;
		write_archive(path);
		total = counting.writes();
	}
	const std::vector<uint8_t> good = read_file(path);
	ASSERT_GT(total, 10u);
	for (uint64_t n = 1; n <= total; ++n) {
		Failing_writes failing(n);
		EXPECT_THROW(write_archive(path), file_write_exception) << "write " << n;
		// The target still holds the archive of the counting run, because a failed attempt never
		// reaches commit.
		EXPECT_EQ(read_file(path), good) << "write " << n;
		EXPECT_FALSE(fs::exists(path + Replacing_file::temporary_suffix));
	}
}

TEST(Zip_writer, misuse_is_refused) {
	Temp_dir dir;
	Replacing_file file((dir.path() / "a.zip").string());
	Zip_writer zip(file.out(), "a.zip");
	EXPECT_THROW(zip.write("x", 1), file_write_exception);
	EXPECT_THROW(zip.close_entry(), file_write_exception);
	zip.open_entry("e", 9, some_day());
	EXPECT_THROW(zip.open_entry("f", 9, some_day()), file_write_exception);
}

TEST(Replacing_file, target_changes_only_on_commit) {
	Temp_dir dir;
	const std::string target = dir.write("target", "old");
	{
		Replacing_file file(target);
		file.out().write_string("new but abandoned");
		EXPECT_TRUE(fs::exists(target + Replacing_file::temporary_suffix));
	}
	EXPECT_EQ(read_text(target), "old");
	EXPECT_FALSE(fs::exists(target + Replacing_file::temporary_suffix));
	{
		Replacing_file file(target);
		file.out().write_string("new");
		file.commit();
	}
	EXPECT_EQ(read_text(target), "new");
	EXPECT_FALSE(fs::exists(target + Replacing_file::temporary_suffix));
	EXPECT_THROW(Replacing_file((dir.path() / "no such folder" / "x").string()), file_open_exception);
}
} // namespace
