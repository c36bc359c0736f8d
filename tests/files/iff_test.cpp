/*
 * Builds FORM files and checks which chunks the IFF reader lists and where their data lies. The
 * index walks from byte 12 over chunks made of an 8-byte header, data and a pad byte after odd
 * lengths, and it stops at a chunk of length 0, at an incomplete header or at the end of the data.
 * Damaged chunks therefore shorten the list or a size, while a wrong kind or a null source throws.
 */
#include "files/exceptions.h"
#include "files/iff.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace test_support;

namespace {
U7DataBuffer<IFF> iff_over(const Bytes& bytes) { return U7DataBuffer<IFF>("mem.iff", memory_source(bytes)); }
}  // namespace

TEST(Iff, IsIffLooksAtTheFirstFourBytes) {
	const Bytes form = iff_file("XMID", {});
	auto src = memory_source(form);
	src->seek(6);
	EXPECT_TRUE(IFF::is_iff(*src));
	EXPECT_EQ(src->get_pos(), 6u);
	EXPECT_FALSE(IFF::is_iff(*memory_source(bytes_of("FORX1234"))));

	// Too short for the tag: the answer is false, and the failed read stays recorded in the
	// source.
	auto three = memory_source(bytes_of("FOR"));
	EXPECT_FALSE(IFF::is_iff(*three));
	EXPECT_TRUE(three->has_failed());
	EXPECT_FALSE(IFF::is_iff(*memory_source({})));
}

TEST(Iff, OddChunksArePadded) {
	const Bytes bytes = iff_file("TEST", {{"AAAA", bytes_of("abc")}, {"BBBB", bytes_of("defg")}, {"CCCC", bytes_of("h")}});
	// FORM, length, type, then chunk one's header; its 3 bytes and a pad byte.
	EXPECT_EQ(bytes[12 + 8 + 3], 0);
	auto iff = iff_over(bytes);
	EXPECT_STREQ(iff.archive_type(), "IFF");
	ASSERT_EQ(iff.entry_count(), 3u);
	EXPECT_EQ(iff.get_entry_location(0).offset, 20u);
	EXPECT_EQ(iff.get_entry_location(0).size, 3u);
	// The 3 bytes at 20 get a pad, so the next header is at 24 and its data at 32; 4 bytes need no
	// pad, so the third chunk's data is at 36 + 8 = 44.
	EXPECT_EQ(iff.get_entry_location(1).offset, 12u + 8 + 3 + 1 + 8);
	EXPECT_EQ(iff.get_entry_location(1).size, 4u);
	EXPECT_EQ(iff.get_entry_location(2).offset, 12u + 8 + 4 + 8 + 4 + 8);
}

TEST(Iff, ZeroLengthChunkEndsTheIndex) {
	auto iff = iff_over(iff_file("TEST", {{"AAAA", bytes_of("ab")}, {"ZERO", {}}, {"CCCC", bytes_of("cd")}}));
	EXPECT_EQ(iff.entry_count(), 1u);
}

TEST(Iff, TruncatedOrDamagedChunksStayWithinTheData) {
	const Bytes good = iff_file("TEST", {{"AAAA", bytes_of("abcd")}, {"BBBB", bytes_of("efgh")}});
	struct Case {
		const char* name;
		size_t cut;          // keep this many bytes (0: all)
		uint32_t second_len; // chunk two's length field (0: as built)
		size_t entries;
		uint64_t last_size;
	};
	// A cut at 30 keeps 6 of the second header's 8 bytes, so that chunk is dropped. A cut at 34 of
	// 36 keeps its header and 2 data bytes, so it is listed with size 2.
	const Case cases[] = {
			{"intact", 0, 0, 2, 4},
			{"second header cut", 12 + 12 + 6, 0, 1, 4},
			{"second data cut", good.size() - 2, 0, 2, 2},
			{"second length huge", 0, 0xFFFFFFF0u, 2, 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Bytes bytes = good;
		if (c.second_len != 0) {
			for (int i = 0; i < 4; ++i) {
				// The length at byte 28 is big-endian, so i = 0 takes the top byte.
				bytes[12 + 12 + 4 + i] = uint8_t(c.second_len >> (8 * (3 - i)));
			}
		}
		if (c.cut != 0) {
			bytes.resize(c.cut);
		}
		auto iff = iff_over(bytes);
		ASSERT_EQ(iff.entry_count(), c.entries);
		const Entry_location last = iff.get_entry_location(uint32_t(c.entries - 1));
		EXPECT_EQ(last.size, c.last_size);
		EXPECT_LE(last.offset + last.size, bytes.size());
	}

	// A form length beyond the data: the index ends with the data.
	Bytes long_form = good;
	for (int i = 0; i < 4; ++i) {
		long_form[4 + i] = 0xFF;
	}
	EXPECT_EQ(iff_over(long_form).entry_count(), 2u);
}

TEST(Iff, WrongKindAndMissingDataRaise) {
	try {
		iff_over(flex_file({}));
		FAIL() << "no exception";
	} catch (const wrong_file_type_exception& e) {
		EXPECT_STREQ(e.what(), "File mem.iff is not of type IFF");
	}
	EXPECT_THROW(U7DataBuffer<IFF>("none", nullptr), file_read_exception);
}

TEST(Iff, FileArchives) {
	Temp_dir dir;
	const std::string path = dir.write("a.iff", iff_file("TEST", {{"AAAA", bytes_of("xyz")}}));
	EXPECT_TRUE(IFF::is_iff_file(path));
	U7DataFile<IFF> iff(path);
	ASSERT_EQ(iff.entry_count(), 1u);
	EXPECT_EQ(iff.get_entry_location(0).offset, 20u);
	EXPECT_FALSE(IFF::is_iff_file(dir.str() + "/missing"));
	// A path with no file gives an empty archive, unlike the null source above.
	EXPECT_EQ(U7DataFile<IFF>(dir.str() + "/missing").entry_count(), 0u);
}
