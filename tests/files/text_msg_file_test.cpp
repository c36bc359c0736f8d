/*
 * Checks the parser for text message files, in which a line holds an optional number, a colon and
 * a text, and named sections group such lines, and also the writer for one section. Most tests
 * pass a string to a helper that captures stderr during the parse, then compare the messages word
 * for word and look up texts by index. A fatal fault empties the whole result, while a warning
 * lets the parse go on. The text converter is shared by all parses, so the test that installs one
 * also removes it.
 */
#include "files/data_source.h"
#include "files/text_msg_file.h"
#include "support/archive_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

using test_support::Text_msg_section;

namespace {
struct Parsed {
	Text_msg_file file;
	std::string errors;
};

Parsed parse_text(const std::string& text, bool flag = false) {
	// The view and the source text may be gone when the result is examined, so the parsed object
	// has to keep its own characters.
	IBufferDataView src(text.data(), text.size());
	testing::internal::CaptureStderr();
	Text_msg_file file = Text_msg_file::read(src, flag);
	return {std::move(file), testing::internal::GetCapturedStderr()};
}

std::string text_at(const Text_msg_list& list, size_t i) {
	const auto t = list[i];
	return t ? std::string(*t) : "<none>";
}
}  // namespace

TEST(TextMsgFile, LineEndsOfEveryKindParseAlike) {
	// The last ending mixes both characters and adds blank lines, which must not change the
	// result.
	for (const std::string eol : {"\n", "\r", "\r\n", "\n\r\n\n"}) {
		SCOPED_TRACE(testing::PrintToString(eol));
		const std::string text = test_support::text_msg_file(
				{{"", {{-1, "zero"}, {5, " five "}}}, {"names", {{0, "n0"}, {-1, "n-unnumbered"}}}}, eol);
		const Parsed p = parse_text(text);
		EXPECT_EQ(p.errors, "");
		EXPECT_EQ(text_at(p.file.lines(), 0), "zero");
		EXPECT_EQ(text_at(p.file.lines(), 5), " five ");
		// The size is the highest index plus one, 5 + 1 = 6, and not the two entries present.
		EXPECT_EQ(p.file.lines().size(), 6u);
		EXPECT_EQ(p.file.first_line(), 0);
		ASSERT_NE(p.file.section("names"), nullptr);
		EXPECT_EQ(text_at(*p.file.section("names"), 0), "n0");
		EXPECT_EQ(text_at(*p.file.section("names"), 1), "n-unnumbered");
	}
}

TEST(TextMsgFile, BlankLinesAreNotCountedButWhiteLinesAre) {
	EXPECT_EQ(parse_text("0:x\r\n\r\n\r\nbad\r\n").errors, "Missing ':' in line 2.  Ignoring line\n");
	EXPECT_EQ(parse_text(" \t\b\nbad\n").errors, "Missing ':' in line 2.  Ignoring line\n");
}

TEST(TextMsgFile, SectionMarkersArePrefixes) {
	// The name is what follows the marker once leading white space is dropped, so "foo  " keeps
	// its trailing spaces and "foo" alone is not found. Markers may be indented, and words behind
	// the end marker are ignored.
	const Parsed p = parse_text("%%sectionfoo  \n1:a\n%%endsection whatever\n  %%section\tbar\n:b\n%%endsection\n");
	EXPECT_EQ(p.errors, "");
	ASSERT_EQ(p.file.sections().size(), 2u);
	ASSERT_NE(p.file.section("foo  "), nullptr);
	EXPECT_EQ(text_at(*p.file.section("foo  "), 1), "a");
	EXPECT_EQ(p.file.section_first_line("foo  "), 1);
	EXPECT_EQ(text_at(*p.file.section("bar"), 0), "b");
	EXPECT_EQ(p.file.section("foo"), nullptr);
	EXPECT_EQ(p.file.section_first_line("nothing"), -1);
	// Both texts belong to sections, so there is no global line and the answer is -1.
	EXPECT_EQ(p.file.first_line(), -1);
}

TEST(TextMsgFile, NumbersAndLaterEntriesReplaceEarlierOnes) {
	// Numbers follow the C prefixes: 0x1F is 31, and 031 is octal for 25, so the later decimal 25
	// replaces its text. The line with # adds nothing, which leaves the entries 31, 25, 0 and 16.
	const Parsed p = parse_text("0x1F:a\n031:b\n25:c\n0:zero\n0X10:sixteen\n# 3:comment\n");
	EXPECT_EQ(p.errors, "");
	EXPECT_EQ(text_at(p.file.lines(), 31), "a");
	EXPECT_EQ(text_at(p.file.lines(), 25), "c");
	EXPECT_EQ(text_at(p.file.lines(), 0), "zero");
	EXPECT_EQ(text_at(p.file.lines(), 16), "sixteen");
	EXPECT_EQ(text_at(p.file.lines(), 3), "<none>");
	EXPECT_EQ(p.file.lines().entries().size(), 4u);
	EXPECT_EQ(p.file.first_line(), 0);
}

TEST(TextMsgFile, BadNumbersFailTheParse) {
	// 08 fails because 8 is no octal digit, 0x because no digit follows, and 4294967296 because it
	// is 2 to the power 32. One less than that is read as a number and only draws a warning in the
	// test on huge numbers.
	for (const std::string line : {"08:x", "12 :x", "-1:x", "0x:x", "+3:x", "4294967296:x", "1a:x"}) {
		SCOPED_TRACE(line);
		const Parsed p = parse_text("0:kept\n%%section s\n1:y\n%%endsection\n" + line + "\n");
		EXPECT_EQ(p.errors, "Line 5 doesn't start with a number\nError parsing text message file\n");
		// The fault is on the last line, yet the entry and the section parsed before it are
		// dropped as well.
		EXPECT_TRUE(p.file.lines().empty());
		EXPECT_TRUE(p.file.sections().empty());
		EXPECT_EQ(p.file.section("s"), nullptr);
	}
}

TEST(TextMsgFile, FatalAndWarningSectionLines) {
	const struct {
		const char* name;
		std::string text;
		std::string errors;
		bool kept;
	} cases[] = {
			{"empty name", "%%section   \n", "Line 1 has an empty section name\nError parsing text message file\n", false},
			{"duplicate", "%%section a\n%%endsection\n%%section a\n",
			 "Line 3 has a duplicate section name: a\nError parsing text message file\n", false},
			{"start inside a section", "%%section a\n0:x\n%%section b\n0:y\n",
			 "Line 3 has a section starting inside another section\n", true},
			{"end without a section", "0:x\n%%endsection\n", "Line 2 has an endsection without a section\n", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const Parsed p = parse_text(c.text);
		EXPECT_EQ(p.errors, c.errors);
		// Kept means that anything at all is left, in a section or among the global lines.
		EXPECT_EQ(!p.file.sections().empty() || !p.file.lines().empty(), c.kept);
	}
	// Starting b ends a, with no nesting remembered. A single end marker therefore leads back to
	// the global lines, where entry 1 lands.
	const Parsed nested = parse_text("%%section a\n0:x\n%%section b\n0:y\n%%endsection\n1:global\n");
	EXPECT_EQ(text_at(*nested.file.section("a"), 0), "x");
	EXPECT_EQ(text_at(*nested.file.section("b"), 0), "y");
	EXPECT_EQ(text_at(nested.file.lines(), 1), "global");
}

TEST(TextMsgFile, UnnumberedCounterRunsThroughTheWholeFile) {
	// The texts a and b take 0 and 1, so c gets 2 although it is the first line of its section.
	// The section then has size 3 with one entry and two gaps.
	const Parsed p = parse_text(":a\n:b\n%%section s\n:c\n%%endsection\n");
	const Text_msg_list& s = *p.file.section("s");
	EXPECT_EQ(text_at(s, 0), "<none>");
	EXPECT_EQ(text_at(s, 1), "<none>");
	EXPECT_EQ(text_at(s, 2), "c");
	EXPECT_EQ(s.size(), 3u);
	EXPECT_EQ(p.file.section_first_line("s"), 2);
	EXPECT_EQ(p.file.first_line(), 0);
}

// A huge entry number must not cost memory for every index below it.
TEST(TextMsgFile, HugeEntryNumbersAreRefused) {
	// 1048575 is 2 to the power 20 less one and the highest number taken. The larger ones cost
	// only their own line, not the whole parse.
	const Parsed p = parse_text("1048575:last\n1048576:x\n4294967295:y\n0xFFFFFFFF:z\n");
	EXPECT_EQ(p.errors,
	          "Line 2 has an entry number above 1048575.  Ignoring line\n"
	          "Line 3 has an entry number above 1048575.  Ignoring line\n"
	          "Line 4 has an entry number above 1048575.  Ignoring line\n");
	EXPECT_EQ(p.file.lines().entries().size(), 1u);
	EXPECT_EQ(p.file.lines().size(), 1048576u);
	EXPECT_EQ(text_at(p.file.lines(), 1048575), "last");
	EXPECT_EQ(p.file.first_line(), 1048575);

	// Many sections, each with a high entry: storage follows the lines given.
	std::string many;
	// An array slot for every index would need 2000 times a million places here.
	for (int i = 0; i < 2000; ++i) {
		many += "%%section s" + std::to_string(i) + "\n1000000:x\n%%endsection\n";
	}
	const Parsed m = parse_text(many);
	EXPECT_EQ(m.errors, "");
	EXPECT_EQ(m.file.sections().size(), 2000u);
	EXPECT_EQ(m.file.section("s1999")->entries().size(), 1u);
}

TEST(TextMsgFile, Version) {
	const struct {
		const char* name;
		std::string text;
		std::optional<int32_t> version;
		std::string errors;
	} cases[] = {
			{"first unnumbered", "%%section version\n:7\n%%endsection\n0:x\n", 7, ""},
			{"numbered zero", "%%section version\n0:-12abc\n%%endsection\n", -12, ""},
			{"lowest", "%%section version\n0:-2147483648\n%%endsection\n", INT32_MIN, ""},
			{"too big", "%%section version\n0:2147483648\n%%endsection\n", std::nullopt,
			 "Invalid version number in text message file\n"},
			{"at index 1", "%%section version\n1:7\n%%endsection\n", std::nullopt,
			 "Invalid version number in text message file\n"},
			{"after other unnumbered", ":a\n%%section version\n:7\n%%endsection\n", std::nullopt,
			 "Invalid version number in text message file\n"},
			{"two lines", "%%section version\n0:1\n1:2\n%%endsection\n", std::nullopt,
			 "Invalid version number in text message file\n"},
			{"not a number", "%%section version\n0:v2\n%%endsection\n", std::nullopt,
			 "Invalid version number in text message file\n"},
			{"only a sign", "%%section version\n0:-\n%%endsection\n", std::nullopt,
			 "Invalid version number in text message file\n"},
			{"no section", "0:text\n", std::nullopt, "No version number in text message file\n"},
			{"empty file", "", std::nullopt, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const Parsed p = parse_text(c.text);
		// A bad version does not disturb the parse. The complaint comes from get_version, so
		// stderr is captured a second time around that call.
		ASSERT_EQ(p.errors, "");
		testing::internal::CaptureStderr();
		// The version must be the only line of its section and have index 0. Text behind the
		// digits is ignored, so "-12abc" gives -12, while 2147483648 is one more than 32 signed
		// bits hold. After an earlier unnumbered line, ":7" lands on index 1 and is refused. An
		// empty file has no version either, but says nothing.
		EXPECT_EQ(p.file.get_version(), c.version);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
	}
}

TEST(TextMsgFile, WriteSectionSkipsEmptyTextsAndReadsBack) {
	std::ostringstream out;
	// With this flag a plain hexadecimal 26 would come out as 1A. The writer must still produce
	// 0x1a and then restore the caller's flags.
	out << std::uppercase;
	std::vector<std::string> list(28);
	list[0] = "first";
	list[2] = "third";
	list[26] = "twenty-six";
	const auto flags = out.flags();
	Text_msg_file::write_section(out, "names", list);
	EXPECT_EQ(out.flags(), flags);
	EXPECT_EQ(out.str(), "%%section names\n0x0:first\n0x2:third\n0x1a:twenty-six\n%%endsection names\n");
	// Prints "26" only if the stream is back to decimal.
	out << 26;
	EXPECT_EQ(out.str().substr(out.str().size() - 2), "26");

	const Parsed p = parse_text(out.str());
	const Text_msg_list& names = *p.file.section("names");
	EXPECT_EQ(names.entries().size(), 3u);
	EXPECT_EQ(text_at(names, 26), "twenty-six");
	EXPECT_EQ(text_at(names, 1), "<none>");
}

TEST(TextMsgFile, ConverterSeesTheTextAndTheFlag) {
	bool seen_flag = false;
	Text_msg_file::set_text_converter([&](std::string& contents, bool flag) {
		seen_flag = flag;
		// The converter edits the text in place, and what it leaves is what the entries show.
		for (char& c : contents) {
			if (c == 'a') {
				c = 'b';
			}
		}
	});
	const Parsed p = parse_text("0:aaa\n", true);
	// The setting outlives this test, so it is taken back before the last check, which expects
	// unchanged text.
	Text_msg_file::set_text_converter(nullptr);
	EXPECT_TRUE(seen_flag);
	EXPECT_EQ(text_at(p.file.lines(), 0), "bbb");
	EXPECT_EQ(text_at(parse_text("0:aaa\n").file.lines(), 0), "aaa");
}

TEST(TextMsgFile, ReadsFromTheSourcePosition) {
	std::istringstream is("junk\n0:from here\n");
	IStreamDataSource src(&is);
	// "junk" and its line end take five bytes. Had they been read, the parse would have met a line
	// without a colon.
	src.seek(5);
	const Text_msg_file file = Text_msg_file::read(src);
	EXPECT_EQ(text_at(file.lines(), 0), "from here");
	EXPECT_EQ(file.lines().entries().size(), 1u);
}

TEST(TextMsgFile, TextsStayValidWhenTheObjectMoves) {
	Parsed p = parse_text("0:ab\n%%section s\n1:cd\n");  // short enough to live inside the string
	Text_msg_file moved = std::move(p.file);
	// Characters stored inside a short string get a new address when the string moves. References
	// to them therefore have to follow both move construction and move assignment.
	Text_msg_file assigned;
	assigned = std::move(moved);
	EXPECT_EQ(text_at(assigned.lines(), 0), "ab");
	EXPECT_EQ(text_at(*assigned.section("s"), 1), "cd");
	// The prefix "0:" takes two characters, so the text must start at offset 2 of the new owner's
	// contents, not in the old object.
	EXPECT_EQ(assigned.lines()[0]->data(), assigned.contents().data() + 2);
}

TEST(TextMsgFile, EmptyObject) {
	const Text_msg_file file;
	// An object that was never parsed answers 0, whereas a parsed empty text below answers -1.
	EXPECT_EQ(file.first_line(), 0);
	EXPECT_TRUE(file.lines().empty());
	EXPECT_EQ(file.lines().size(), 0u);
	EXPECT_EQ(file.get_version(), std::nullopt);
	const Parsed p = parse_text("");
	EXPECT_EQ(p.errors, "");
	EXPECT_EQ(p.file.first_line(), -1);
}

TEST(TextMsgFile, SectionLinesLaidOutByIndex) {
	const Parsed p = parse_text("%%section s\n4:four\n2:two\n4:later four\n%%endsection\n"
	                            "%%section empty\n%%endsection\n7:global\n");
	std::vector<std::string> out{"stale"};
	EXPECT_EQ(p.file.get_section_lines("s", out), 2);
	// The output gets one slot for each index up to the highest, 4, so five in all, with empty
	// strings in the gaps. Old content is dropped in each case, also when the section is missing
	// or empty.
	EXPECT_EQ(out, (std::vector<std::string>{"", "", "two", "", "later four"}));
	EXPECT_EQ(p.file.get_section_lines("missing", out), 0);
	EXPECT_TRUE(out.empty());
	out.assign(1, "stale");
	EXPECT_EQ(p.file.get_section_lines("empty", out), 0);
	EXPECT_TRUE(out.empty());
	EXPECT_EQ(Text_msg_file().get_section_lines("s", out), 0);
	EXPECT_TRUE(out.empty());
}
