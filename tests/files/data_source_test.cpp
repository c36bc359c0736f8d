/*
 * Fixes the contract of the byte sources and outputs over memory, streams and files. Integer reads
 * come in both byte orders and signal failure by all ones in 32 bits plus a lasting failure flag,
 * while the position moves on regardless for memory sources. The buffer and stream kinds differ on
 * purpose in the expectations: a short read is cut in one and padded in the other, and good()
 * turns false at different moments. Outputs are checked through the bytes they leave behind.
 */
#include "files/data_source.h"
#include "files/exceptions.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace {
const uint8_t bytes8[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

// Turning bytes into a string lets EXPECT_EQ compare contents, zero bytes included, instead of
// pointers.
std::string bytes_string(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
}  // namespace

TEST(BufferDataView, ReadsIntegersInBothByteOrders) {
	IBufferDataView src(bytes8, sizeof bytes8);
	EXPECT_EQ(src.peek_u8(), 0x01u);
	EXPECT_EQ(src.read_u8(), 0x01u);
	// The position is 1 here, so the bytes are 02 03; the low byte comes first and gives 0x0302.
	EXPECT_EQ(src.read_u16(), 0x0302u);
	EXPECT_EQ(src.read_u16_be(), 0x0405u);
	EXPECT_EQ(src.get_pos(), 5u);
	src.seek(0);
	EXPECT_EQ(src.read_u32(), 0x04030201u);
	EXPECT_EQ(src.read_u32_be(), 0x05060708u);
	EXPECT_FALSE(src.has_failed());
	EXPECT_TRUE(src.at_end());
}

// Each read starts with the given number of bytes left in an 8-byte source.
struct Short_read_case {
	const char* name;
	uint64_t start;
	// A member pointer lets one loop drive the readers of each width and byte order.
	uint32_t (IDataSource::*read)();
	// How far the position moves, whether or not the read succeeds.
	uint64_t advance;
	// A failed read gives 0xFFFFFFFF even for u8 and u16, which no successful read of those widths
	// can return.
	uint32_t expected;
	bool fails;
};

TEST(BufferDataView, IntegerReadsAtTheEndFailAndStillAdvance) {
	const Short_read_case cases[] = {
			{"u8 on last byte", 7, &IDataSource::read_u8, 1, 0x08, false},
			{"u8 at end", 8, &IDataSource::read_u8, 1, 0xFFFFFFFF, true},
			{"u16 with 2 left", 6, &IDataSource::read_u16, 2, 0x0807, false},
			{"u16 with 1 left", 7, &IDataSource::read_u16, 2, 0xFFFFFFFF, true},
			{"u16_be with 1 left", 7, &IDataSource::read_u16_be, 2, 0xFFFFFFFF, true},
			{"u32 with 3 left", 5, &IDataSource::read_u32, 4, 0xFFFFFFFF, true},
			{"u32_be with 4 left", 4, &IDataSource::read_u32_be, 4, 0x05060708, false},
			{"u32 past the end", 12, &IDataSource::read_u32, 4, 0xFFFFFFFF, true},
			{"peek at end", 8, &IDataSource::peek_u8, 0, 0xFFFFFFFF, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// A new source for each case, since the failure flag would otherwise carry over to the
		// next one.
		IBufferDataView src(bytes8, sizeof bytes8);
		src.seek(c.start);
		EXPECT_EQ((src.*c.read)(), c.expected);
		EXPECT_EQ(src.get_pos(), c.start + c.advance);
		EXPECT_EQ(src.has_failed(), c.fails);
	}
}

TEST(BufferDataView, StandingBeyondTheEnd) {
	IBufferDataView src(bytes8, sizeof bytes8);
	src.seek(7);
	// One byte is left, yet the position moves by the full width, from 7 to 9.
	EXPECT_EQ(src.read_u16(), 0xFFFFFFFFu);
	EXPECT_EQ(src.get_pos(), 9u);
	EXPECT_EQ(src.remaining(), 0u);
	EXPECT_TRUE(src.at_end());
	EXPECT_FALSE(src.good());
	// Seeking back makes reads work again, but the failure stays until cleared.
	src.seek(0);
	EXPECT_EQ(src.read_u8(), 1u);
	EXPECT_TRUE(src.has_failed());
	EXPECT_FALSE(src.good());
	src.clear_error();
	EXPECT_TRUE(src.good());
	// A skip far past the end, and one back, never touches memory outside the range.
	src.skip(int64_t(1) << 40);
	EXPECT_EQ(src.read_u32(), 0xFFFFFFFFu);
	// The position was 1, went up by 2^40 and then by 4 for the failed read; this skip takes back
	// both, landing on 1 again.
	src.skip(-(int64_t(1) << 40) - 4);
	EXPECT_EQ(src.get_pos(), 1u);
	EXPECT_EQ(src.read_u8(), 2u);
}

TEST(BufferDataView, ReadBytesCopiesWhatIsThere) {
	uint8_t dst[10];
	// The filler value shows which bytes of the target were left untouched.
	std::memset(dst, 0xAA, sizeof dst);
	IBufferDataView src(bytes8, sizeof bytes8);
	src.seek(4);
	// Four of the ten bytes exist. Those are copied and the failure is set, but the position moves
	// by the ten asked for, from 4 to 14.
	src.read_bytes(dst, 10);
	EXPECT_EQ(bytes_string(dst, 4), bytes_string(bytes8 + 4, 4));
	EXPECT_EQ(dst[4], 0xAA);
	EXPECT_TRUE(src.has_failed());
	EXPECT_EQ(src.get_pos(), 14u);

	// Nothing left: nothing copied, no failure, still advances.
	IBufferDataView at_end(bytes8, sizeof bytes8);
	at_end.seek(8);
	std::memset(dst, 0xAA, sizeof dst);
	at_end.read_bytes(dst, 10);
	EXPECT_EQ(dst[0], 0xAA);
	EXPECT_FALSE(at_end.has_failed());
	EXPECT_EQ(at_end.get_pos(), 18u);
}

TEST(BufferDataView, ReadString) {
	IBufferDataView src(bytes8, sizeof bytes8);
	std::string out = "old";
	src.seek(6);
	src.read_string(out, 5);
	// The string is replaced and cut to the two bytes that were there, not padded to five.
	EXPECT_EQ(out, bytes_string(bytes8 + 6, 2));
	EXPECT_TRUE(src.has_failed());
	EXPECT_EQ(src.get_pos(), 11u);
	out = "kept";
	// The position is already 11, past the end: with nothing to copy the old string stays, and the
	// position still moves by 3.
	src.read_string(out, 3);
	EXPECT_EQ(out, "kept");
	EXPECT_EQ(src.get_pos(), 14u);
}

TEST(BufferDataView, EmptySourceIsBadFromTheStart) {
	IBufferDataView src(nullptr, 0);
	EXPECT_TRUE(src.is_bad());
	EXPECT_TRUE(src.has_failed());
	EXPECT_FALSE(src.good());
	EXPECT_TRUE(src.at_end());
}

// For a buffer, good() needs a byte still to read, so it turns false without any failure having
// happened.
TEST(BufferDataView, NotGoodOnceTheLastByteIsRead) {
	IBufferDataView src(bytes8, 1);
	EXPECT_TRUE(src.good());
	src.read_u8();
	EXPECT_FALSE(src.good());
	EXPECT_TRUE(src.at_end());
	EXPECT_FALSE(src.has_failed());
}

TEST(BufferDataView, SubSourceSharesAndIsCutToWhatRemains) {
	IBufferDataView src(bytes8, sizeof bytes8);
	src.seek(2);
	// The request for 100 is cut to the 6 bytes left, and the parent moves past them without
	// counting it as a failure.
	auto child = src.make_sub_source(100);
	EXPECT_EQ(child->get_size(), 6u);
	EXPECT_TRUE(src.at_end());
	EXPECT_FALSE(src.has_failed());
	EXPECT_EQ(child->read_u8(), 3u);

	src.seek(20);
	// From beyond the end the child is empty and the parent stays at 20; it is not pulled back to
	// the end.
	auto none = src.make_sub_source(4);
	EXPECT_EQ(none->get_size(), 0u);
	EXPECT_EQ(src.get_pos(), 20u);
	EXPECT_FALSE(src.has_failed());

	src.seek(1);
	src.read_u32_be();
	// The read before moved the parent from 1 to 5, so the child starts at bytes 06 07.
	EXPECT_EQ(src.make_sub_source(2)->read_u16(), 0x0706u);
}

TEST(BufferDataView, CopyToWritesTheRest) {
	IBufferDataView src(bytes8, sizeof bytes8);
	src.seek(3);
	std::ostringstream os;
	OStreamDataSource out(&os);
	// Copying starts at the current position, so the first three bytes are left out.
	src.copy_to(out);
	EXPECT_EQ(os.str(), bytes_string(bytes8 + 3, 5));
	EXPECT_EQ(src.get_pos(), 8u);
}

TEST(BufferDataSource, OwnsItsBytes) {
	std::unique_ptr<uint8_t[]> buf(new uint8_t[3]{9, 8, 7});
	// The array is handed over by moving the pointer; the source frees it.
	IBufferDataSource src(std::move(buf), 3);
	EXPECT_EQ(src.read_u16_be(), 0x0908u);
	EXPECT_EQ(src.read_u8(), 7u);
	IBufferDataSource empty(nullptr, 0);
	EXPECT_TRUE(empty.is_bad());
}

TEST(StreamDataSource, ReadsAndReportsTheStreamState) {
	std::istringstream is(bytes_string(bytes8, 8));
	IStreamDataSource src(&is);
	EXPECT_EQ(src.get_size(), 8u);
	EXPECT_EQ(src.get_pos(), 0u);
	EXPECT_EQ(src.peek_u8(), 1u);
	EXPECT_EQ(src.read_u16(), 0x0201u);
	EXPECT_EQ(src.read_u32_be(), 0x03040506u);
	EXPECT_EQ(src.read_u8(), 7u);
	EXPECT_EQ(src.read_u16_be(), 0xFFFFFFFFu);  // one byte was left
	EXPECT_TRUE(src.has_failed());
	EXPECT_FALSE(src.good());
	// A standard stream does not seek while its failbit is set, so the error is cleared first.
	src.clear_error();
	src.seek(7);
	EXPECT_TRUE(src.good());
	EXPECT_FALSE(src.at_end());
	EXPECT_EQ(src.read_u8(), 8u);
	EXPECT_TRUE(src.good());  // a stream is only done once it ran into the end
	// The order of these checks matters: good() still holds after the last byte is read, and no
	// longer does once at_end() has been asked.
	EXPECT_TRUE(src.at_end());
	EXPECT_FALSE(src.good());
}

TEST(StreamDataSource, ShortStringAndSubSourceArePaddedWithZeros) {
	std::istringstream is(bytes_string(bytes8, 8));
	IStreamDataSource src(&is);
	src.seek(6);
	std::string out;
	src.read_string(out, 5);
	// Unlike the buffer source, the string keeps the requested length of 5 although two bytes were
	// there.
	EXPECT_EQ(out.size(), 5u);
	EXPECT_EQ(out.substr(0, 2), bytes_string(bytes8 + 6, 2));
	EXPECT_TRUE(src.has_failed());

	std::istringstream is2(std::string(30, 'x'));
	IStreamDataSource src2(&is2);
	auto child = src2.make_sub_source(100);
	// The child has the full size asked for: offsets 0 to 29 hold the stream's bytes and 30 to 99
	// are zeros. The shortage shows as a failure on the parent.
	ASSERT_EQ(child->get_size(), 100u);
	child->seek(29);
	EXPECT_EQ(child->read_u8(), uint32_t('x'));
	EXPECT_EQ(child->read_u8(), 0u);
	child->seek(99);
	EXPECT_EQ(child->read_u8(), 0u);
	EXPECT_TRUE(src2.has_failed());
}

TEST(StreamDataSource, SizeIsMeasuredWithoutMovingThePosition) {
	std::istringstream is("abcdef");
	IStreamDataSource src(&is);
	src.seek(4);
	// Measuring the size has to leave the position at 4, or the read below would not give 'e'.
	EXPECT_EQ(src.get_size(), 6u);
	EXPECT_EQ(src.get_pos(), 4u);
	EXPECT_EQ(src.remaining(), 2u);
	EXPECT_EQ(src.read_u8(), uint32_t('e'));
}

TEST(StreamDataSource, NullStreamIsNeverGood) {
	IStreamDataSource src(nullptr);
	EXPECT_FALSE(src.good());
	EXPECT_TRUE(src.has_failed());
	EXPECT_EQ(src.read_u32(), 0xFFFFFFFFu);
	EXPECT_EQ(src.get_size(), 0u);
	EXPECT_TRUE(src.at_end());
}

TEST(StreamDataSource, CopyToCopiesTheWholeContent) {
	std::istringstream is("hello");
	IStreamDataSource src(&is);
	std::ostringstream os;
	OStreamDataSource out(&os);
	src.copy_to(out);
	EXPECT_EQ(os.str(), "hello");
}

TEST(BufferDataSpan, WritesBothByteOrders) {
	uint8_t buf[13] = {};
	OBufferDataSpan out(buf, sizeof buf);
	// Values wider than the field lose their high bits: 0x1FF is written as FF, and 0x10203 as
	// 0x0203, low byte first.
	out.write_u8(0x1FF);
	out.write_u16(0x10203);
	out.write_u16_be(0x0405);
	out.write_u32(0x09080706);
	out.write_u32_be(0x0A0B0C0D);
	EXPECT_EQ(out.get_pos(), 13u);
	EXPECT_EQ(out.get_size(), 13u);
	const uint8_t expected[13] = {0xFF, 3, 2, 4, 5, 6, 7, 8, 9, 0x0A, 0x0B, 0x0C, 0x0D};
	EXPECT_EQ(bytes_string(buf, 13), bytes_string(expected, 13));
	EXPECT_TRUE(out.good());
	out.seek(1);
	out.write_string("xy");
	EXPECT_EQ(buf[1], 'x');
	EXPECT_EQ(buf[2], 'y');
	EXPECT_EQ(out.get_pos(), 3u);
}

TEST(BufferDataSpan, NeverWritesPastTheArray) {
	uint8_t buf[6] = {};
	// The span is told of 5 bytes only; the sixth is a guard that must keep its value.
	buf[5] = 0xEE;
	OBufferDataSpan out(buf, 5);
	out.write_u32(0x11223344);
	// Starts at offset 4 with one byte of room: the low byte 0x88 is stored and the other three
	// are dropped.
	out.write_u32(0x55667788);
	EXPECT_EQ(buf[4], 0x88);
	EXPECT_EQ(buf[5], 0xEE);
	EXPECT_FALSE(out.good());
	out.seek(100);
	out.write_u8(1);
	EXPECT_EQ(buf[5], 0xEE);
}

TEST(StreamDataOutput, SizeIsThePosition) {
	std::ostringstream os;
	OStreamDataSource out(&os);
	out.write_u16_be(0x4142);
	out.write_u32(0x44434241);
	out.write_string("zz");
	EXPECT_EQ(out.get_pos(), 8u);
	EXPECT_EQ(out.get_size(), out.get_pos());
	// Going back to 1 and writing one byte makes the size 2, although all eight characters are
	// still in the stream.
	out.seek(1);
	out.write_u8('Q');
	EXPECT_EQ(out.get_size(), 2u);
	out.flush();
	EXPECT_TRUE(out.good());
	EXPECT_EQ(os.str(), "AQABCDzz");
}

TEST(FileDataSource, ReadsAFileAndKnowsItsSize) {
	test_support::Temp_dir dir;
	const std::string path = dir.write("data.bin", std::vector<uint8_t>(bytes8, bytes8 + 8));
	IFileDataSource src(path);
	EXPECT_TRUE(src.good());
	EXPECT_EQ(src.get_size(), 8u);
	EXPECT_EQ(src.get_pos(), 0u);
	EXPECT_EQ(src.read_u32_be(), 0x01020304u);
	EXPECT_EQ(src.remaining(), 4u);
}

TEST(FileDataSource, MissingFileOrFolderIsNotGoodAndRaisesNothing) {
	test_support::Temp_dir dir;
	// A folder can exist and still not be readable as a file, so it is tried next to a missing
	// name.
	for (const std::string& name : {dir.str() + "/missing.bin", dir.str()}) {
		SCOPED_TRACE(name);
		IFileDataSource src(name);
		EXPECT_FALSE(src.good());
		EXPECT_TRUE(src.has_failed());
		EXPECT_EQ(src.get_size(), 0u);
	}
}

TEST(FileDataOutput, CreatesTheFileOrRaises) {
	test_support::Temp_dir dir;
	const std::string path = dir.str() + "/out.bin";
	{
		OFileDataSource out(path);
		out.write_u16(0x4241);
		out.write_u32_be(0x43444546);
		EXPECT_TRUE(out.good());
		EXPECT_EQ(out.get_size(), 6u);
	}
	EXPECT_EQ(test_support::read_file(path), (std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E', 'F'}));
	EXPECT_THROW(OFileDataSource(dir.str() + "/no/such/folder/out.bin"), file_open_exception);
}
