/*
 * Writes small archives into a temporary folder and opens them through U7file_registry, which
 * picks the archive kind from the bytes and hands back the same object for the same File_spec
 * until it is cleared. Later tests go through the readers built on those lookups: Archive_entry
 * reads one entry, Entry_buffer and Archive_source_list choose between static and patch files, and
 * IOrvanDataSource reads values from a chosen entry. The registry is shared by the whole process,
 * so a file rewritten under a name already opened is seen only after a clear.
 */
#include "files/archive_registry.h"
#include "files/flex.h"
#include "files/path_aliases.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace test_support;

namespace {
// The registry is cleared on both sides of a test so that no archive leaks in from elsewhere.
// TearDown runs before the members are destroyed, so the archives are let go before the folder
// goes.
class ArchiveRegistry : public ::testing::Test {
protected:
	void SetUp() override { U7file_registry::clear(); }
	void TearDown() override { U7file_registry::clear(); }

	Temp_dir dir;
	std::string path(const std::string& name) const { return dir.str() + "/" + name; }
};

// A failed read and an empty entry both come back as empty Bytes here. Tests that must tell them
// apart call Archive_entry::read themselves.
Bytes read_entry(const File_spec& spec, uint32_t n) {
	size_t size = 0;
	auto bytes = Archive_entry::read(Archive_entry{spec, n}, size);
	return bytes ? Bytes(bytes.get(), bytes.get() + size) : Bytes{};
}

// n entries "<tag><i>", with those listed in empty left empty.
std::vector<Bytes> numbered(const std::string& tag, size_t n, std::vector<size_t> empty = {}) {
	std::vector<Bytes> entries;
	for (size_t i = 0; i < n; ++i) {
		const bool blank = std::find(empty.begin(), empty.end(), i) != empty.end();
		entries.push_back(blank ? Bytes{} : bytes_of(tag + std::to_string(i)));
	}
	return entries;
}
}  // namespace

// Data that matches none of the IFF, FLEX and TABLE tests becomes a FLAT archive with the whole
// file as its single entry; this holds for an empty file too.
TEST_F(ArchiveRegistry, KindIsDecidedByTest) {
	const struct {
		const char* name;
		Bytes bytes;
		const char* type;
		size_t count;
	} cases[] = {
			{"a.iff", iff_file("TEST", {{"AAAA", bytes_of("x")}, {"BBBB", bytes_of("yz")}}), "IFF", 2},
			{"a.flx", flex_file(numbered("f", 3)), "FLEX", 3},
			{"a.tbl", table_file(numbered("t", 4)), "TABLE", 4},
			{"a.txt", bytes_of("just some text"), "FLAT", 1},
			{"empty", {}, "FLAT", 1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		U7file* archive = U7file_registry::get_file(dir.write(c.name, c.bytes));
		ASSERT_NE(archive, nullptr);
		EXPECT_STREQ(archive->archive_type(), c.type);
		EXPECT_EQ(archive->entry_count(), c.count);
	}
	// Reading the last entry of each archive checks the offsets as well as the count.
	EXPECT_EQ(read_entry(path("a.iff"), 1), bytes_of("yz"));
	EXPECT_EQ(read_entry(path("a.flx"), 2), bytes_of("f2"));
	EXPECT_EQ(read_entry(path("a.tbl"), 3), bytes_of("t3"));
	EXPECT_EQ(read_entry(path("a.txt"), 0), bytes_of("just some text"));
}

// A failed lookup must not be remembered: the file written afterwards opens without a clear in
// between.
TEST_F(ArchiveRegistry, MissingFileIsTriedAgain) {
	EXPECT_EQ(U7file_registry::get_file(path("late.flx")), nullptr);
	dir.write("late.flx", flex_file(numbered("e", 1)));
	ASSERT_NE(U7file_registry::get_file(path("late.flx")), nullptr);
}

// Lookups go by the spec as written. The alias leads to the same file on disk, yet its different
// spelling gets an archive object of its own.
TEST_F(ArchiveRegistry, SameSpecSameArchiveAndNamesAreNotNormalised) {
	dir.write("s.flx", flex_file(numbered("e", 2)));
	U7file* first = U7file_registry::get_file(path("s.flx"));
	EXPECT_EQ(U7file_registry::get_file(path("s.flx")), first);
	Path_aliases::set_alias("<REGTEST>", dir.str());
	U7file* aliased = U7file_registry::get_file(File_spec("<REGTEST>/s.flx"));
	ASSERT_NE(aliased, nullptr);
	EXPECT_NE(aliased, first);
	EXPECT_EQ(read_entry("<REGTEST>/s.flx", 1), bytes_of("e1"));
	// The fixture does not reset aliases, so the test removes its own.
	Path_aliases::remove_alias("<REGTEST>");
}

TEST_F(ArchiveRegistry, ClearOpensFilesAfresh) {
	dir.write("c.flx", flex_file(numbered("e", 2)));
	EXPECT_EQ(U7file_registry::get_file(path("c.flx"))->entry_count(), 2u);
	dir.write("c.flx", flex_file(numbered("e", 5)));
	// Still 2, although the file now holds 5 entries: the archive opened first answers until the
	// clear.
	EXPECT_EQ(U7file_registry::get_file(path("c.flx"))->entry_count(), 2u);
	U7file_registry::clear();
	EXPECT_EQ(U7file_registry::get_file(path("c.flx"))->entry_count(), 5u);
}

TEST_F(ArchiveRegistry, NestedArchivesCountFromTheirEntry) {
	const Bytes inner_flex = flex_file({bytes_of("in0"), bytes_of("in1")}, "inner");
	// Entry 4 stays empty; the others are replaced below, one for each kind of content a nested
	// lookup can meet.
	std::vector<Bytes> outer = numbered("o", 6, {4});
	outer[3] = inner_flex;
	outer[1] = iff_file("TEST", {{"AAAA", bytes_of("chunk")}});
	outer[2] = table_file({bytes_of("row0"), bytes_of("row1")});
	Bytes marker_last;  // a Table whose marker is its last two bytes
	put_u16_le(marker_last, 0);
	put_u32_le(marker_last, 0);
	put_u16_le(marker_last, 0xFFFF);
	outer[5] = marker_last;
	outer[0] = bytes_of("flat entry");
	outer.push_back(bytes_of("abc"));  // 6: three bytes make the IFF test run short
	const std::string name = dir.write("outer.flx", flex_file(outer));

	U7file* nested = U7file_registry::get_file(File_spec(name, 3));
	ASSERT_NE(nested, nullptr);
	EXPECT_STREQ(nested->archive_type(), "FLEX");
	ASSERT_EQ(nested->entry_count(), 2u);
	// Offsets count from the start of the nested archive, not of the outer file: 128 bytes of
	// header, then two index records of 8 bytes each, then the first entry.
	EXPECT_EQ(nested->get_entry_location(0).offset, 128u + 16);
	EXPECT_EQ(read_entry(File_spec(name, 3), 1), bytes_of("in1"));
	EXPECT_EQ(nested->get_identifier(), File_spec(name, 3));

	const auto type_of = [&](int32_t i) -> std::string {
		U7file* archive = U7file_registry::get_file(File_spec(name, i));
		return archive ? archive->archive_type() : "none";
	};
	EXPECT_EQ(type_of(1), "IFF");
	EXPECT_EQ(read_entry(File_spec(name, 1), 0), bytes_of("chunk"));
	EXPECT_EQ(type_of(2), "TABLE");
	EXPECT_EQ(read_entry(File_spec(name, 2), 1), bytes_of("row1"));
	EXPECT_EQ(type_of(0), "FLAT");
	EXPECT_EQ(read_entry(File_spec(name, 0), 0), bytes_of("flat entry"));
	// The marker sits at offset 6 of 8 bytes, with nothing behind it, and that does not pass for a
	// Table.
	EXPECT_EQ(type_of(5), "FLAT");

	EXPECT_EQ(U7file_registry::get_file(File_spec(name, 4)), nullptr);   // empty entry
	EXPECT_EQ(U7file_registry::get_file(File_spec(name, 6)), nullptr);   // ran short in a test
	EXPECT_EQ(U7file_registry::get_file(File_spec(name, 99)), nullptr);  // beyond the entries
	EXPECT_EQ(U7file_registry::get_file(File_spec(path("none.flx"), 0)), nullptr);
}

TEST_F(ArchiveRegistry, ReadEntry) {
	const std::string name = dir.write("r.flx", flex_file({bytes_of("abc"), {}}));
	// The 99 is a value no read here gives, so the checks show that size is set even when the read
	// fails.
	size_t size = 99;
	auto bytes = Archive_entry::read(Archive_entry{name, 0}, size, true);
	ASSERT_NE(bytes, nullptr);
	EXPECT_EQ(size, 3u);
	EXPECT_EQ(std::memcmp(bytes.get(), "abc", 4), 0);  // with the 0 byte behind

	// The archive has entries 0 and 1 only, so 2 is the first number out of range.
	EXPECT_EQ(Archive_entry::read(Archive_entry{name, 2}, size), nullptr);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(Archive_entry::read(Archive_entry{path("none"), 0}, size), nullptr);

	// An empty file is a flat archive whose one entry is an empty array here
	// but counts as missing in a lookup.
	const std::string empty = dir.write("empty", Bytes{});
	size = 99;
	EXPECT_NE(Archive_entry::read(Archive_entry{empty, 0}, size), nullptr);
	EXPECT_EQ(size, 0u);
	const Entry_buffer found = Entry_buffer::from_file(empty, 0);
	EXPECT_EQ(found.data(), nullptr);
	EXPECT_EQ(found.size(), 0u);
}

TEST_F(ArchiveRegistry, ReadNeverGoesBeyondTheRealBytes) {
	Bytes bytes = flex_file({bytes_of("0123456789")});
	// Overwrites the size field of the index record, which follows the 4-byte offset. The read
	// must stop at the end of the file and give the 10 bytes that are there.
	poke_u32_le(bytes, flex_index_record(0) + 4, 0xFFFFFF00u);
	const std::string name = dir.write("big.flx", bytes);
	EXPECT_EQ(read_entry(name, 0), bytes_of("0123456789"));

	// And the same inside a nested archive.
	Bytes inner = flex_file({bytes_of("abcdef")});
	// The entry starts at 128 + 8 = 136, so adding this size passes the signed 32-bit range; the
	// limit has to hold without relying on such a sum.
	poke_u32_le(inner, flex_index_record(0) + 4, 0x7FFFFFFFu);
	const std::string outer = dir.write("outer.flx", flex_file({inner}));
	EXPECT_EQ(read_entry(File_spec(outer, 0), 0), bytes_of("abcdef"));
}

TEST_F(ArchiveRegistry, TruncatedIffKeepsItsEarlierChunksReadable) {
	Bytes bytes = iff_file("TEST", {{"AAAA", bytes_of("first")}, {"BBBB", bytes_of("second")}});
	// 12 bytes of file header, 8 of chunk header, 5 of "first", 1 of padding to an even length,
	// then 6 of the second chunk's 8 header bytes: 32 in all.
	bytes.resize(12 + 8 + 5 + 1 + 6);  // the second chunk's header is cut
	const std::string name = dir.write("cut.iff", bytes);
	U7file* iff = U7file_registry::get_file(name);
	ASSERT_NE(iff, nullptr);
	EXPECT_EQ(iff->entry_count(), 1u);
	EXPECT_EQ(read_entry(name, 0), bytes_of("first"));
	const std::string outer = dir.write("outer.flx", flex_file({bytes}));
	EXPECT_EQ(read_entry(File_spec(outer, 0), 0), bytes_of("first"));
}

// Platforms differ in whether a folder can be opened as a file, so both a null archive and a flat
// one of size 0 are accepted. The read must fail either way, unlike that of an empty file, which
// gives a non-null array.
TEST_F(ArchiveRegistry, AFolderIsNoArchiveData) {
	U7file* archive = U7file_registry::get_file(dir.str());
	if (archive != nullptr) {
		EXPECT_STREQ(archive->archive_type(), "FLAT");
		EXPECT_EQ(archive->get_entry_location(0).size, 0u);
	}
	size_t size = 99;
	EXPECT_EQ(Archive_entry::read(Archive_entry{dir.str(), 0}, size), nullptr);
	EXPECT_EQ(size, 0u);
}

TEST_F(ArchiveRegistry, PatchOverridesStaticEntryByEntry) {
	const std::string stat = dir.write("static.flx", flex_file(numbered("s", 50)));
	const std::string patch30 = dir.write("patch30.flx", flex_file(numbered("p", 30)));
	// Has 41 entries so that number 40 exists but is empty, which must fall back to the static
	// file just as a number beyond the patch does.
	const std::string patch_empty40 = dir.write("patch41.flx", flex_file(numbered("p", 41, {40})));
	const std::string missing = path("missing.flx");
	const struct {
		const char* name;
		std::string patch;
		uint32_t number;
		std::string from;
		Bytes bytes;
	} cases[] = {
			{"patch holds it", patch30, 7, patch30, bytes_of("p7")},
			{"beyond the patch", patch30, 40, stat, bytes_of("s40")},
			{"empty in the patch", patch_empty40, 40, stat, bytes_of("s40")},
			{"patch missing", missing, 40, stat, bytes_of("s40")},
			{"nowhere", patch30, 60, stat, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const Entry_buffer buffer = Entry_buffer::from_file_and_patch(stat, c.patch, c.number);
		// The buffer tells which file its bytes came from. When neither file has the entry, as
		// with number 60, it names the static file and holds no bytes.
		EXPECT_EQ(buffer.spec(), File_spec(c.from));
		EXPECT_EQ(buffer.number(), c.number);
		EXPECT_EQ(Bytes(buffer.data(), buffer.data() + buffer.size()), c.bytes);
		IOrvanDataSource source(stat, c.patch, c.number);
		EXPECT_EQ(source.get_size(), c.bytes.size());
		EXPECT_EQ(source.good(), !c.bytes.empty());
	}
}

// Entry 1 is in all three files and comes from c, the last. c ends at 1, so 3 comes from b; b's
// entry 2 is empty, so that one comes from a. Number 9 is nowhere: the buffer names the first spec
// and has no data.
TEST_F(ArchiveRegistry, FileListLooksFromTheLastSpec) {
	const std::string a = dir.write("a.flx", flex_file(numbered("a", 5)));
	const std::string b = dir.write("b.flx", flex_file(numbered("b", 5, {2})));
	const std::string c = dir.write("c.flx", flex_file(numbered("c", 2)));
	EXPECT_EQ(Entry_buffer::from_file_list(a, b, c, 1).spec(), File_spec(c));
	EXPECT_EQ(Entry_buffer::from_file_list(a, b, c, 3).spec(), File_spec(b));
	EXPECT_EQ(Entry_buffer::from_file_list(a, b, c, 2).spec(), File_spec(a));
	EXPECT_EQ(Entry_buffer::from_file_list(a, b, c, 9).spec(), File_spec(a));
	EXPECT_EQ(Entry_buffer::from_file_list(a, b, c, 9).data(), nullptr);
}

TEST_F(ArchiveRegistry, CopyBytes) {
	const std::string a = dir.write("a.flx", flex_file({bytes_of("xyz")}));
	const Entry_buffer buffer = Entry_buffer::from_file(a, 0);
	size_t size = 0;
	auto copy = buffer.copy_bytes(size, true);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(size, 3u);
	// Comparing four bytes includes the 0 byte that the second argument of copy_bytes asked for;
	// size does not count it.
	EXPECT_EQ(std::memcmp(copy.get(), "xyz", 4), 0);
	EXPECT_NE(buffer.data(), nullptr);  // the buffer keeps its own bytes
	EXPECT_EQ(Entry_buffer::from_file(a, 5).copy_bytes(size), nullptr);
	EXPECT_EQ(size, 0u);
}

TEST_F(ArchiveRegistry, SourceListTakesTheLastArchiveThatHasBytes) {
	const std::string stat = dir.write("static.flx", flex_file(numbered("s", 10)));
	const std::string patch = dir.write("patch.flx", flex_file(numbered("p", 12, {3})));
	const Archive_source_list list = Archive_source_list::from_two(stat, patch);
	// The longer archive decides the count: 10 static entries and 12 in the patch give 12.
	EXPECT_EQ(list.entry_count(), 12u);
	const struct {
		uint32_t number;
		Bytes bytes;
	} cases[] = {{11, bytes_of("p11")}, {3, bytes_of("s3")}, {4, bytes_of("p4")}, {12, {}}};
	for (const auto& c : cases) {
		size_t size = 99;
		auto bytes = list.read_entry(c.number, size);
		EXPECT_EQ(bytes ? Bytes(bytes.get(), bytes.get() + size) : Bytes{}, c.bytes) << c.number;
		EXPECT_EQ(size, c.bytes.size());
	}
	// Two missing files still make a usable list, one with no entries whose reads fail with size
	// 0.
	const Archive_source_list none = Archive_source_list::from_two(path("x"), path("y"));
	EXPECT_EQ(none.entry_count(), 0u);
	size_t size = 99;
	EXPECT_EQ(none.read_entry(0, size), nullptr);
	EXPECT_EQ(size, 0u);
}

TEST_F(ArchiveRegistry, OrvanDataSourceOwnsOneEntry) {
	const std::string name = dir.write("o.flx", flex_file({bytes_of("\x01\x02\x03\x04"), {}}));
	IOrvanDataSource src(name, 0);
	EXPECT_TRUE(src.good());
	EXPECT_EQ(src.read_u32_be(), 0x01020304u);
	U7file_registry::clear();  // the source does not depend on the registry
	EXPECT_EQ(src.get_size(), 4u);
	// An empty entry, a number out of range and a missing file look alike to the caller: good() is
	// false for each.
	EXPECT_FALSE(IOrvanDataSource(name, 1).good());
	EXPECT_FALSE(IOrvanDataSource(name, 7).good());
	EXPECT_FALSE(IOrvanDataSource(path("none"), 0).good());
}
