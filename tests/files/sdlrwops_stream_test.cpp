/*
 * Holds the SDL-backed stream buffer, and the input and output streams built on it, to the rules
 * of the standard file streams. A test usually puts a file in a temporary folder, opens it in a
 * chosen mode, then reads, writes or seeks and compares the results. Bytes on disk are compared
 * only after the buffer was closed or destroyed, because output may wait in memory until then. The
 * closing tests turn to the entry factories, which hand out a standard file stream when it opens
 * and an SDL one otherwise.
 */
#include "files/sdlrwops_stream.h"
#include "files/utils.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using std::ios;
using test_support::Temp_dir;

namespace {
std::string content(const std::string& path) {
	const auto bytes = test_support::read_file(path);
	return std::string(bytes.begin(), bytes.end());
}

// The directory walk holds a descriptor of its own and counts it too. That extra one is in each
// result, so only the difference between two calls has a meaning. Needs a system with /proc.
size_t open_descriptors() {
	size_t n = 0;
	for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
		++n;
	}
	return n;
}

class SdlStreams : public ::testing::Test {
protected:
	// Returns the full path, so a call can stand directly inside an open. path() only builds a
	// name and creates nothing, which suits files that must be missing.
	std::string file(const std::string& name, const std::string& text) { return dir_.write(name, text); }
	std::string path(const std::string& name) const { return dir_.str() + "/" + name; }
	Temp_dir dir_;
};

// The outcomes follow the mode table of std::filebuf::open. Binary and ate do not choose a mode by
// themselves, trunc needs out, and app excludes trunc.
TEST_F(SdlStreams, OpenModesLikeFileStreams) {
	struct Case {
		ios::openmode mode;
		bool opens;
	};
	const Case cases[] = {
	    {ios::out, true},
	    {ios::out | ios::trunc, true},
	    {ios::out | ios::binary, true},
	    {ios::app, true},
	    {ios::out | ios::app | ios::binary, true},
	    {ios::in, true},
	    {ios::in | ios::binary, true},
	    {ios::in | ios::out, true},
	    {ios::in | ios::out | ios::trunc | ios::binary, true},
	    {ios::in | ios::app, true},
	    {ios::in | ios::out | ios::app | ios::binary, true},
	    {ios::in | ios::ate, true},
	    {ios::trunc, false},
	    {ios::in | ios::trunc, false},
	    {ios::binary, false},
	    {ios::openmode{}, false},
	    {ios::out | ios::app | ios::trunc, false},
	    {ios::ate, false},
	};
	const std::string name = file("f", "hello");
	for (const auto& c : cases) {
		SdlRwopsStreambuf buffer;
		EXPECT_EQ(buffer.open(name.c_str(), c.mode) != nullptr, c.opens) << c.mode;
		EXPECT_EQ(buffer.is_open(), c.opens) << c.mode;
		// A truncating mode has just emptied the file, so the next case gets its five bytes back.
		file("f", "hello");
	}
}

// Without in, plain out truncates; in with out keeps the content and overwrites from offset 0,
// giving "Xello"; app and ate put the byte behind the existing five.
TEST_F(SdlStreams, WhatEachWritingModeDoesToTheFile) {
	struct Case {
		ios::openmode mode;
		const char* after;
	};
	// "X" written straight after opening a file that held "hello".
	const Case cases[] = {
	    {ios::out, "X"},
	    {ios::out | ios::trunc | ios::binary, "X"},
	    {ios::app, "helloX"},
	    {ios::out | ios::app, "helloX"},
	    {ios::in | ios::out, "Xello"},
	    {ios::in | ios::out | ios::trunc | ios::binary, "X"},
	    {ios::in | ios::app, "helloX"},
	    {ios::in | ios::out | ios::ate, "helloX"},
	};
	for (const auto& c : cases) {
		const std::string name = file("w", "hello");
		{
			// The inner block destroys the buffer, which brings the pending X to the disk before
			// the file is read.
			SdlRwopsStreambuf buffer;
			ASSERT_NE(buffer.open(name.c_str(), c.mode), nullptr) << c.mode;
			EXPECT_EQ(buffer.sputc('X'), 'X') << c.mode;
		}
		EXPECT_EQ(content(name), c.after) << c.mode;
	}
}

TEST_F(SdlStreams, ReadOnlyOfAMissingFileFailsAndWriteCreatesIt) {
	SdlRwopsIstream in(path("missing").c_str());
	EXPECT_TRUE(in.fail());
	EXPECT_FALSE(in.is_open());
	SdlRwopsOstream out(path("created").c_str(), ios::binary);
	EXPECT_TRUE(out.good());
	out << "made";
	out.close();
	// A flush that fails during close would set the fail state, so good() here also covers the
	// final write.
	EXPECT_TRUE(out.good());
	EXPECT_EQ(content(path("created")), "made");
}

TEST_F(SdlStreams, AteWithOutputStartsAtTheEnd) {
	const std::string name = file("a", "0123456789");
	// The output stream adds out to the mode it is given. With in and ate the ten bytes survive
	// and the position is 10; ate alone below becomes out with ate, which truncates, so the end is
	// at 0.
	SdlRwopsOstream out(name.c_str(), ios::in | ios::ate);
	ASSERT_TRUE(out.good());
	EXPECT_EQ(out.tellp(), std::streampos(10));
	SdlRwopsOstream truncating(file("b", "0123456789").c_str(), ios::ate);
	ASSERT_TRUE(truncating.good());
	EXPECT_EQ(truncating.tellp(), std::streampos(0));
}

TEST_F(SdlStreams, ReadsThenEndThenPutBack) {
	SdlRwopsIstream in(file("three", "abc").c_str(), ios::binary);
	ASSERT_TRUE(in.good());
	EXPECT_EQ(in.get(), 'a');
	EXPECT_EQ(in.get(), 'b');
	EXPECT_EQ(in.get(), 'c');
	EXPECT_EQ(in.get(), std::char_traits<char>::eof());
	// The read past the end left the fail bit set, and unget would do nothing until it is cleared.
	in.clear();
	EXPECT_TRUE(in.unget());
	EXPECT_EQ(in.get(), 'c');
	EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST_F(SdlStreams, ReadOnlyRefusesAPutBackOfAnotherCharacter) {
	SdlRwopsIstream in(file("f", "xyz").c_str());
	EXPECT_EQ(in.get(), 'x');
	// The last character read was x, and a read-only buffer has no right to store a q in its
	// place. The refusal must leave the position alone, since x can still be put back afterwards.
	EXPECT_FALSE(in.putback('q'));
	in.clear();
	EXPECT_TRUE(in.putback('x'));
	EXPECT_EQ(in.get(), 'x');
	// Nothing before the first character.
	SdlRwopsIstream fresh(path("f").c_str());
	EXPECT_FALSE(fresh.putback('a'));
}

// With out in the mode the buffer may hold a character that differs from the file. Reading then
// goes on with y, so the replaced character takes up one position only.
TEST_F(SdlStreams, ReadWriteMayPutBackAnyCharacter) {
	const std::string name = file("f", "xyz");
	SdlRwopsStreambuf buffer;
	ASSERT_NE(buffer.open(name.c_str(), ios::in | ios::out), nullptr);
	EXPECT_EQ(buffer.sbumpc(), 'x');
	EXPECT_EQ(buffer.sputbackc('q'), 'q');
	EXPECT_EQ(buffer.sbumpc(), 'q');
	EXPECT_EQ(buffer.sbumpc(), 'y');
}

TEST_F(SdlStreams, LongFilesReadWholeAndPutBackAcrossRefills) {
	std::string text;
	for (int i = 0; i < 1000; ++i) {
		text += static_cast<char>('A' + i % 26);
		// Over 1000 rounds the second character takes all 256 byte values, so zero bytes and 0xFF
		// must pass through without being taken for an end.
		text += static_cast<char>(i);
	}
	SdlRwopsIstream in(file("long", text).c_str(), ios::binary);
	std::string first(9, '\0');
	in.read(first.data(), 9);
	EXPECT_EQ(first, text.substr(0, 9));
	// The ninth character came with the second fill; two back reach into the first.
	EXPECT_TRUE(in.unget());
	EXPECT_TRUE(in.unget());
	EXPECT_EQ(in.get(), text[7]);
	// Nine characters read, two put back and one read again leave the position at 9 - 2 + 1 = 8,
	// so 2000 - 8 = 1992 bytes remain.
	std::string rest(text.size() - 8, '\0');
	in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
	EXPECT_EQ(in.gcount(), static_cast<std::streamsize>(rest.size()));
	EXPECT_EQ(rest, text.substr(8));
	EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST_F(SdlStreams, SeeksCountFromTheReadersPosition) {
	SdlRwopsIstream in(file("twenty", "abcdefghijklmnopqrst").c_str(), ios::binary);
	in.get();
	in.get();
	EXPECT_EQ(in.tellg(), std::streampos(2));
	// Relative seeks start from the two characters consumed, however far the buffer has read
	// ahead: 2 + 3 = 5, which is f. Two before the end of twenty is offset 18, which is s.
	in.seekg(3, ios::cur);
	EXPECT_EQ(in.tellg(), std::streampos(5));
	EXPECT_EQ(in.get(), 'f');
	in.seekg(-2, ios::end);
	EXPECT_EQ(in.get(), 's');
	in.seekg(std::streampos(1));
	EXPECT_EQ(in.get(), 'b');
	in.seekg(-5, ios::beg);
	EXPECT_TRUE(in.fail());
}

TEST_F(SdlStreams, WritingAfterReadingLandsWhereTheReaderStands) {
	const std::string name = file("rw", "abcdefghij");
	{
		SdlRwopsStreambuf buffer;
		ASSERT_NE(buffer.open(name.c_str(), ios::in | ios::out | ios::binary), nullptr);
		EXPECT_EQ(buffer.sbumpc(), 'a');
		EXPECT_EQ(buffer.sbumpc(), 'b');
		// The read-ahead has moved the file position beyond b, so the buffer must step back to
		// offset 2 before it writes.
		EXPECT_EQ(buffer.sputc('X'), 'X');
		// A seek is what lets a file buffer change from writing to reading. It reports 3, just
		// behind the X.
		EXPECT_EQ(buffer.pubseekoff(0, ios::cur, ios::in), std::streampos(3));
		EXPECT_EQ(buffer.sbumpc(), 'd');
	}
	EXPECT_EQ(content(name), "abXdefghij");
}

TEST_F(SdlStreams, CloseAndDestruction) {
	SdlRwopsStreambuf buffer;
	EXPECT_EQ(buffer.close(), nullptr);
	ASSERT_NE(buffer.open(file("c", "c").c_str(), ios::in), nullptr);
	// The refused second open leaves the first one in place, as the successful close below shows.
	EXPECT_EQ(buffer.open(path("c").c_str(), ios::in), nullptr) << "already open";
	EXPECT_EQ(buffer.close(), &buffer);
	EXPECT_FALSE(buffer.is_open());
	EXPECT_EQ(buffer.close(), nullptr);
	EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
	EXPECT_EQ(buffer.sputc('x'), std::char_traits<char>::eof());

	SdlRwopsIstream in;
	EXPECT_FALSE(in.is_open());
	// Closing a stream that was never opened sets the fail bit, and the successful open that
	// follows clears it again.
	in.close();
	EXPECT_TRUE(in.fail());
	in.open(path("c").c_str());
	EXPECT_TRUE(in.good());
	EXPECT_EQ(in.get(), 'c');

	// The stream named in is still open and stays so to the end of the test, so it counts equally
	// before and after.
	const size_t before = open_descriptors();
	{
		SdlRwopsOstream out(path("d").c_str());
		ASSERT_TRUE(out.is_open());
		EXPECT_EQ(open_descriptors(), before + 1);
		out << "written";
	}
	EXPECT_EQ(open_descriptors(), before);
	EXPECT_EQ(content(path("d")), "written");
}

TEST_F(SdlStreams, EntryFactoriesFallBackToSdlStreams) {
	auto in = entry_istream_factory(file("plain", "p").c_str(), ios::binary);
	ASSERT_TRUE(in);
	EXPECT_NE(dynamic_cast<std::ifstream*>(in.get()), nullptr);
	EXPECT_EQ(in->get(), 'p');
	auto missing = entry_istream_factory(path("missing").c_str(), ios::binary);
	ASSERT_TRUE(missing);
	// When both kinds of stream fail, the caller still gets an object, not null, and must look at
	// its fail state.
	EXPECT_NE(dynamic_cast<SdlRwopsIstream*>(missing.get()), nullptr);
	EXPECT_TRUE(missing->fail());
	auto nowhere = entry_ostream_factory(path("none/f").c_str(), ios::trunc);
	ASSERT_TRUE(nowhere);
	EXPECT_NE(dynamic_cast<SdlRwopsOstream*>(nowhere.get()), nullptr);
	EXPECT_TRUE(nowhere->fail());
	auto out = entry_ostream_factory(path("o").c_str(), ios::trunc);
	EXPECT_NE(dynamic_cast<std::ofstream*>(out.get()), nullptr);
}

TEST_F(SdlStreams, FileUtilitiesWorkThroughTheEntryFactories) {
	// The factories are global and this fixture has no TearDown, so the test itself resets them at
	// its end.
	istream_factory = entry_istream_factory;
	ostream_factory = entry_ostream_factory;
	file("DATA.FLX", "flex");
	std::unique_ptr<std::istream> in;
	// Only DATA.FLX exists. The lower-case name has to fail in the factory's stream before the
	// upper-case spelling is tried.
	open_istream(in, path("data.flx"));
	std::string word;
	*in >> word;
	EXPECT_EQ(word, "flex");
	std::unique_ptr<std::ostream> out;
	EXPECT_THROW(open_ostream(out, path("none/f")), std::exception);
	reset_istream_factory();
	reset_ostream_factory();
}
} // namespace
