/*
 * Builds flex archives in memory or on disk, then checks what the reader reports and what
 * Flex_writer emits. The layout behind the numbers is a 128-byte header (80 title bytes, the magic
 * at 80, the entry count at 84), 8-byte records of offset and size, then the entries' bytes.
 * Record offsets count from the start of the flex, while reported locations count from the start
 * of the source. Several writer tests feed the output back to the reader, so both sides have to
 * agree on this.
 */
#include "files/exceptions.h"
#include "files/flex.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace test_support;

namespace {
// Reads entry n of an archive through its own data source.
Bytes entry_bytes(U7file& archive, uint32_t n) {
	const Entry_location loc = archive.get_entry_location(n);
	IDataSource& src = *archive.get_data_source();
	// The location is absolute in the source, so no base is added. Reading moves the archive's
	// shared position, so code that depends on it has to seek again.
	src.seek(loc.offset);
	Bytes out(loc.size);
	src.read_bytes(out.data(), out.size());
	return out;
}

std::unique_ptr<U7file> flex_over(const Bytes& bytes) {
	return std::make_unique<U7DataBuffer<Flex>>(File_spec("mem.flx"), memory_source(bytes));
}
}  // namespace

TEST(Flex, IndexesEntriesInOrder) {
	const std::vector<Bytes> entries = {bytes_of("first"), {}, bytes_of("third entry")};
	U7DataBuffer<Flex> archive("mem.flx", memory_source(flex_file(entries)));
	U7file* flex = &archive;
	EXPECT_STREQ(flex->archive_type(), "FLEX");
	ASSERT_EQ(flex->entry_count(), 3u);
	EXPECT_EQ(flex->get_entry_location(0).offset, 128u + 3 * 8);
	for (uint32_t i = 0; i < 3; ++i) {
		EXPECT_EQ(entry_bytes(*flex, i), entries[i]) << i;
	}
	EXPECT_EQ(flex->get_entry_location(1).size, 0u);
	uint64_t size = 99;
	// Data starts at 128 + 24 = 152; "first" takes 5 bytes and the empty entry none, so entry 2
	// sits at 157.
	EXPECT_EQ(archive.entry_offset_and_size(2, size), 128u + 24 + 5);
	EXPECT_EQ(size, 11u);
	// Index 3 is one past the last entry: the call returns 0 and overwrites the 11 still held in
	// size, rather than throwing.
	EXPECT_EQ(archive.entry_offset_and_size(3, size), 0u);
	EXPECT_EQ(size, 0u);
}

TEST(Flex, EmptyFlexHasNoEntries) {
	const Bytes bytes = flex_file({});
	ASSERT_EQ(bytes.size(), 128u);
	EXPECT_EQ(flex_over(bytes)->entry_count(), 0u);
}

TEST(Flex, IsFlexNeedsAFullHeaderAndTheMagicAtByte80) {
	Bytes bytes = flex_file({});
	auto src = memory_source(bytes);
	// From 17 only 111 bytes remain, fewer than a header, so a true result means the check looks
	// at the start of the source and then puts the position back.
	src->seek(17);
	EXPECT_TRUE(Flex::is_flex(*src));
	EXPECT_EQ(src->get_pos(), 17u);

	bytes.pop_back();  // 127 bytes, magic still at 80
	EXPECT_FALSE(Flex::is_flex(*memory_source(bytes)));

	Bytes wrong = flex_file({});
	wrong[80] = 0x01;
	EXPECT_FALSE(Flex::is_flex(*memory_source(wrong)));
}

TEST(Flex, IndexStartsWhereTheSourceStands) {
	Bytes bytes = bytes_of("12345");
	const Bytes flex = flex_file({bytes_of("abc"), bytes_of("de")});
	bytes.insert(bytes.end(), flex.begin(), flex.end());
	auto src = memory_source(bytes);
	// Unlike is_flex, the archive takes the current position as the flex's start. Entry 0 is
	// recorded at 144 and reported as 5 + 144 = 149.
	src->seek(5);
	U7DataBuffer<Flex> archive("mem", std::move(src));
	ASSERT_EQ(archive.entry_count(), 2u);
	EXPECT_EQ(archive.get_entry_location(0).offset, 5u + 128 + 16);
	EXPECT_EQ(entry_bytes(archive, 1), bytes_of("de"));
}

TEST(Flex, WrongMagicAndMissingDataRaise) {
	Bytes bytes = flex_file({bytes_of("x")});
	bytes[83] = 0;
	try {
		flex_over(bytes);
		// FAIL returns from the test rather than throwing, so the handler below cannot swallow it.
		FAIL() << "no exception";
	} catch (const wrong_file_type_exception& e) {
		EXPECT_STREQ(e.what(), "File mem.flx is not of type FLEX");
	}
	try {
		// A null source is an error, whereas a path with no file gives an empty archive (see
		// FileArchives).
		U7DataBuffer<Flex> archive("gone.flx", nullptr);
		FAIL() << "no exception";
	} catch (const file_read_exception& e) {
		EXPECT_STREQ(e.what(), "Error reading from file gone.flx");
	}
}

TEST(Flex, TruncatedIndexKeepsItsCompleteRecords) {
	Bytes bytes = flex_file({bytes_of("aaaa"), bytes_of("bbbb"), bytes_of("cccc")});
	bytes.resize(128 + 8 + 8 + 3);  // two whole records and part of the third
	auto flex = flex_over(bytes);
	EXPECT_EQ(flex->entry_count(), 2u);
}

// Headers are outside input: a damaged index can neither point a reader past
// the data nor make the reader hold more records than the data has room for.
TEST(Flex, DamagedIndexStaysWithinTheData) {
	struct Case {
		const char* name;
		uint32_t offset;
		uint32_t size;
		uint64_t expected_size;
	};
	const Bytes good = flex_file({bytes_of("0123456789"), bytes_of("xyz")});
	const uint32_t first = 128 + 16;
	// The intact file is 128 + 16 + 13 = 157 bytes and entry 0 starts at 144, so a huge size is
	// cut to 13, running on over the neighbour's bytes. An offset at or beyond 157 leaves nothing
	// to read and gives size 0.
	const Case cases[] = {
			{"intact", first, 10, 10},
			{"size past the end", first, 0xFFFFFFF0u, good.size() - first},
			{"offset past the end", 0x7FFFFFFF, 10, 0},
			{"offset at the end", uint32_t(good.size()), 1, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Bytes bytes = good;
		poke_u32_le(bytes, flex_index_record(0), c.offset);
		poke_u32_le(bytes, flex_index_record(0) + 4, c.size);
		auto flex = flex_over(bytes);
		ASSERT_EQ(flex->entry_count(), 2u);
		EXPECT_EQ(flex->get_entry_location(0).size, c.expected_size);
		EXPECT_EQ(entry_bytes(*flex, 1), bytes_of("xyz"));
	}

	Bytes huge = flex_file({bytes_of("only")});
	// The count now claims 4294967295 records, but 140 - 128 = 12 bytes follow the header, room
	// for a single 8-byte record.
	poke_u32_le(huge, 84, 0xFFFFFFFFu);
	auto flex = flex_over(huge);
	EXPECT_LE(flex->entry_count(), 1u);
}

TEST(Flex, VersionComesFromTheVersionWord) {
	// The low byte is the version only when the bits above it equal 0xCC: 0xCC01 gives 1, while a
	// bare 0xCC and 0xFFFFFFFF give 0.
	const std::pair<uint32_t, uint32_t> cases[] = {
			{0xCC, 0}, {0xCC00, 0}, {0xCC01, 1}, {0xCCFF, 255}, {0xCD00, 0}, {0, 0}, {0xFFFFFFFF, 0},
	};
	for (const auto& [word, version] : cases) {
		auto archive = U7DataBuffer<Flex>("v", memory_source(flex_file({}, "", word)));
		EXPECT_EQ(archive.get_version(), version) << std::hex << word;
	}
}

TEST(Flex, NestedFlexCountsFromItsEntry) {
	const Bytes inner = flex_file({bytes_of("inner zero"), bytes_of("inner one")}, "inner");
	const Bytes outer = flex_file({bytes_of("pad"), inner});
	auto flex = flex_over(outer);
	const Entry_location loc = flex->get_entry_location(1);
	ASSERT_EQ(loc.size, inner.size());
	IDataSource& src = *flex->get_data_source();
	// The sub-source begins at the current position, so the seek has to come first. Inside it
	// positions restart at 0, which is why nested entry 0 is at 144 whatever the outer offset.
	src.seek(loc.offset);
	U7DataBuffer<Flex> nested("nested", src.make_sub_source(loc.size));
	ASSERT_EQ(nested.entry_count(), 2u);
	EXPECT_EQ(nested.get_entry_location(0).offset, 128u + 16);
	EXPECT_EQ(entry_bytes(nested, 1), bytes_of("inner one"));
}

namespace {
// Runs a writer over a memory stream. announced is how many index records are reserved, ended how
// many entries may get an end_entry call; both can differ from entries.size() to try unfinished or
// surplus entries.
Bytes written(const std::vector<Bytes>& entries, std::string_view title, uint32_t version, size_t announced,
              size_t ended) {
	std::stringstream ss(std::ios::in | std::ios::out | std::ios::binary);
	OStreamDataSource out(&ss);
	{
		// The writer has its own block because its destructor completes the index, which must
		// happen before the stream's text is taken.
		Flex_writer writer(out, title, announced, version);
		for (size_t i = 0; i < entries.size(); ++i) {
			out.write_bytes(entries[i].data(), entries[i].size());
			if (i < ended) {
				writer.end_entry();
			}
		}
	}
	const std::string s = ss.str();
	return Bytes(s.begin(), s.end());
}
}  // namespace

TEST(FlexWriter, WritesTheSameBytesAsAHandMadeFlex) {
	const std::vector<Bytes> entries = {bytes_of("alpha"), {}, bytes_of("gamma!")};
	// Version 0 is stored as plain 0xCC and not as 0xCC00; both read back as 0.
	EXPECT_EQ(written(entries, "abc", 0, 3, 3), flex_file(entries, "abc", 0xCC));
	EXPECT_EQ(written(entries, "abc", 1, 3, 3), flex_file(entries, "abc", 0xCC01));
	EXPECT_EQ(written({}, "", 0, 0, 0), flex_file({}, "", 0xCC));
}

TEST(FlexWriter, TitleIsCutOrPaddedTo80Bytes) {
	const std::string long_title(90, 't');
	const Bytes bytes = written({}, long_title, 0, 0, 0);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 80), long_title.substr(0, 80));
	EXPECT_EQ(bytes[80], 0x00);
	EXPECT_EQ(bytes[81], 0x1A);
	const Bytes short_title = written({}, "abc", 0, 0, 0);
	EXPECT_EQ(short_title[2], 'c');
	for (size_t i = 3; i < 80; ++i) {
		EXPECT_EQ(short_title[i], 0) << i;
	}
}

TEST(FlexWriter, EntriesNeverEndedStayEmpty) {
	const Bytes bytes = written({bytes_of("ab"), bytes_of("cd")}, "t", 0, 3, 2);
	auto flex = flex_over(bytes);
	ASSERT_EQ(flex->entry_count(), 3u);
	EXPECT_EQ(entry_bytes(*flex, 1), bytes_of("cd"));
	EXPECT_EQ(flex->get_entry_location(2).offset, 0u);
	EXPECT_EQ(flex->get_entry_location(2).size, 0u);
}

TEST(FlexWriter, MoreEntriesThanAnnouncedDoNotGrowTheIndex) {
	const Bytes bytes = written({bytes_of("ab"), bytes_of("cd"), bytes_of("ef")}, "t", 0, 1, 3);
	auto flex = flex_over(bytes);
	ASSERT_EQ(flex->entry_count(), 1u);
	EXPECT_EQ(entry_bytes(*flex, 0), bytes_of("ab"));
	// The entries' bytes are still behind the one-record index, untouched.
	EXPECT_EQ(bytes.size(), 128u + 8 + 6);
}

TEST(FlexWriter, CloseLeavesThePositionBehindTheIndexAndIsIdempotent) {
	std::stringstream ss(std::ios::in | std::ios::out | std::ios::binary);
	OStreamDataSource out(&ss);
	Flex_writer writer(out, "t", 2, 0);
	out.write_string("0123456789");
	writer.end_entry();
	writer.close();
	// After the 10 data bytes the source stood at 154; close goes back to fill in the index and
	// stops at its end, 144.
	EXPECT_EQ(out.get_pos(), 128u + 16);
	out.seek(0);
	writer.close();
	EXPECT_EQ(out.get_pos(), 0u);
}

TEST(FlexWriter, AWriterBehindOtherBytesCountsFromItsStart) {
	std::stringstream ss(std::ios::in | std::ios::out | std::ios::binary);
	OStreamDataSource out(&ss);
	out.write_string("prefix");
	{
		Flex_writer writer(out, "t", 1, 0);
		out.write_string("body");
		writer.end_entry();
	}
	const std::string s = ss.str();
	EXPECT_EQ(s.substr(0, 6), "prefix");
	auto src = memory_source(Bytes(s.begin(), s.end()));
	src->seek(6);
	U7DataBuffer<Flex> flex("t", std::move(src));
	ASSERT_EQ(flex.entry_count(), 1u);
	// The record holds 136, counted from the writer's start; a stored 142 would come back as 148.
	EXPECT_EQ(flex.get_entry_location(0).offset, 6u + 128 + 8);
	EXPECT_EQ(entry_bytes(flex, 0), bytes_of("body"));
}

TEST(FlexWriter, WritesIntoAnExactlySizedBuffer) {
	std::vector<uint8_t> buf(128 + 8 + 3);
	OBufferDataSpan out(buf.data(), buf.size());
	{
		Flex_writer writer(out, "b", 1, 0);
		out.write_string("xyz");
		writer.end_entry();
	}
	EXPECT_TRUE(out.good());
	EXPECT_EQ(buf, flex_file({bytes_of("xyz")}, "b", 0xCC));
}

TEST(Flex, FileArchives) {
	Temp_dir dir;
	const std::string path = dir.write("a.flx", flex_file({bytes_of("one"), bytes_of("two")}));
	EXPECT_TRUE(Flex::is_flex_file(path));
	U7DataFile<Flex> flex(path);
	ASSERT_EQ(flex.entry_count(), 2u);
	EXPECT_EQ(entry_bytes(flex, 1), bytes_of("two"));
	EXPECT_EQ(flex.get_identifier(), File_spec(path));

	const std::string missing = dir.str() + "/missing.flx";
	EXPECT_FALSE(Flex::is_flex_file(missing));
	EXPECT_EQ(U7DataFile<Flex>(missing).entry_count(), 0u);

	// 200 bytes are more than a header, so the refusal comes from the magic and not from the
	// length.
	const std::string other = dir.write("other.bin", std::string(200, 'z'));
	EXPECT_FALSE(Flex::is_flex_file(other));
	EXPECT_THROW(U7DataFile<Flex>{other}, wrong_file_type_exception);
}
