/*
 * Checks two archive layouts: one that starts with size and offset records closed by a 0xFFFF
 * marker, and one that takes the whole content as a single entry. Images built by hand or by the
 * support helpers go to the recogniser, or to a data buffer or data file that reports where each
 * entry lies. Recognition puts the source position back, so the same source can be passed on to a
 * reader.
 */
#include "files/exceptions.h"
#include "files/flat.h"
#include "files/table.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace test_support;

namespace {
// One record (size 10, offset 8), the marker, then the 10 bytes.
Bytes one_record_table() {
	Bytes bytes;
	put_u16_le(bytes, 10);
	// The record takes 2 + 4 bytes and the marker 2, so the data starts at offset 8.
	put_u32_le(bytes, 8);
	put_u16_le(bytes, 0xFFFF);
	const Bytes data = bytes_of("0123456789");
	bytes.insert(bytes.end(), data.begin(), data.end());
	return bytes;
}
}  // namespace

TEST(Table, RecordsPointAtTheEntries) {
	const Bytes bytes = one_record_table();
	ASSERT_EQ(bytes.size(), 18u);
	EXPECT_EQ(bytes, table_file({bytes_of("0123456789")}));
	auto src = memory_source(bytes);
	// Recognition must look from offset 0 whatever the position is, and then return to it.
	src->seek(3);
	EXPECT_TRUE(Table::is_table(*src));
	EXPECT_EQ(src->get_pos(), 3u);
	src->seek(0);
	U7DataBuffer<Table> table("mem", std::move(src));
	EXPECT_STREQ(table.archive_type(), "TABLE");
	ASSERT_EQ(table.entry_count(), 1u);
	EXPECT_EQ(table.get_entry_location(0).offset, 8u);
	EXPECT_EQ(table.get_entry_location(0).size, 10u);
}

TEST(Table, EmptyEntryKeepsItsNumber) {
	U7DataBuffer<Table> table("mem", memory_source(table_file({bytes_of("ab"), {}, bytes_of("cd")})));
	ASSERT_EQ(table.entry_count(), 3u);
	EXPECT_EQ(table.get_entry_location(1).size, 0u);
	// Three records and the marker take 20 bytes and "ab" two more; the empty entry takes none, so
	// "cd" starts at 22.
	EXPECT_EQ(table.get_entry_location(2).offset, 6u * 3 + 2 + 2);
}

TEST(Table, RecognitionCases) {
	struct Case {
		const char* name;
		Bytes bytes;
		bool table;
	};
	Bytes offset_too_far = one_record_table();
	// The image has 18 bytes, so 19 is just outside, as an offset here and as a size below.
	offset_too_far[2] = 19;
	Bytes size_too_big = one_record_table();
	size_too_big[0] = 19;
	Bytes marker_last;  // no data behind the marker
	put_u16_le(marker_last, 0);
	put_u32_le(marker_last, 0);
	put_u16_le(marker_last, 0xFFFF);
	const Case cases[] = {
			{"one record", one_record_table(), true},
			{"offset beyond the size", offset_too_far, false},
			{"size beyond the size", size_too_big, false},
			{"marker is the last two bytes", marker_last, false},
			{"no marker", bytes_of("\x01\x00\x00\x00\x00\x00"), false},
			{"empty", {}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto src = memory_source(c.bytes);
		EXPECT_EQ(Table::is_table(*src), c.table);
		EXPECT_EQ(src->get_pos(), 0u);
	}
	// The marker as the last two bytes ran no read short: such an entry is
	// still a good source, and the registry takes it as a flat archive.
	auto src = memory_source(marker_last);
	Table::is_table(*src);
	EXPECT_TRUE(src->good());
}

// A marker in the last two bytes is refused for a source in the cases above, yet accepted for a
// file here. A missing file gives no entries and raises nothing.
TEST(Table, FileWhoseMarkerEndsTheFileIsATable) {
	Temp_dir dir;
	Bytes bytes;
	put_u16_le(bytes, 0);
	put_u32_le(bytes, 4);
	put_u16_le(bytes, 0xFFFF);
	const std::string path = dir.write("t.tbl", bytes);
	EXPECT_TRUE(Table::is_table_file(path));
	U7DataFile<Table> table(path);
	EXPECT_EQ(table.entry_count(), 1u);
	EXPECT_EQ(U7DataFile<Table>(dir.str() + "/missing").entry_count(), 0u);
	EXPECT_FALSE(Table::is_table_file(dir.str() + "/missing"));
}

TEST(Table, EntryRunningPastTheDataIsCut) {
	Bytes bytes = one_record_table();
	bytes[0] = 15;  // 15 bytes at offset 8 of an 18-byte file
	U7DataBuffer<Table> table("mem", memory_source(bytes));
	ASSERT_EQ(table.entry_count(), 1u);
	// 8 + 15 = 23 runs past 18, so the size is cut to 18 - 8 = 10.
	EXPECT_EQ(table.get_entry_location(0).size, 10u);
}

TEST(Table, WrongKindAndMissingDataRaise) {
	try {
		U7DataBuffer<Table>("mem.tbl", memory_source(bytes_of("not a table at all")));
		FAIL() << "no exception";
	} catch (const wrong_file_type_exception& e) {
		EXPECT_STREQ(e.what(), "File mem.tbl is not of type TABLE");
	}
	EXPECT_THROW(U7DataBuffer<Table>("none", nullptr), file_read_exception);
}

TEST(Flat, OneEntryOfTheWholeContent) {
	U7DataBuffer<Flat> flat("mem", memory_source(bytes_of("whole")));
	EXPECT_STREQ(flat.archive_type(), "FLAT");
	EXPECT_EQ(flat.entry_count(), 1u);
	// The index is ignored: entry 7 gives the same location as entry 0 would.
	EXPECT_EQ(flat.get_entry_location(7).offset, 0u);
	EXPECT_EQ(flat.get_entry_location(7).size, 5u);

	Temp_dir dir;
	U7DataFile<Flat> missing(dir.str() + "/missing");
	// Unlike a table, a missing flat file still has one entry, of size 0.
	EXPECT_EQ(missing.entry_count(), 1u);
	EXPECT_EQ(missing.get_entry_location(0).size, 0u);
	U7DataFile<Flat> file(dir.write("f", std::string("abc")));
	EXPECT_EQ(file.get_entry_location(0).size, 3u);
}
