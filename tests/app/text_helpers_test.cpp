// Numbered messages with arguments, text-reference arguments and the
// decoding of Friend Mode notices.
#include "app/text_helpers.h"
#include "shapes/message_table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The message table is shared by the whole program, so it is emptied on both sides of each test.
class Format_message_args : public ::testing::Test {
protected:
	void SetUp() override { Message_table::clear(); }
	void TearDown() override { Message_table::clear(); }
	// The template becomes text number 1024 + index.
	static int text(uint32_t index, const char* pattern) {
		Message_table::set_message(index, pattern);
		return static_cast<int>(index) + 1024;
	}
};

TEST_F(Format_message_args, Placeholders) {
	struct Case {
		const char* pattern;
		std::initializer_list<std::string> args;
		const char* expected;
	};
	// Each %s takes the next argument by a count of its own, which %1 to %9 do not move: "%s %1
	// %s" with a and b gives "a a b". A placeholder without an argument becomes nothing, while an
	// unknown one, or a single % at the end, stays as written.
	const Case cases[] = {
	    {"%2 and %1", {"a", "b"}, "b and a"},
	    {"%s, %s, %s", {"a", "b"}, "a, b, "},
	    {"%s %1 %s", {"a", "b"}, "a a b"},
	    {"100%% sure", {}, "100% sure"},
	    {"ends with %", {"a"}, "ends with %"},
	    {"%x and %0", {"a"}, "%x and %0"},
	    {"%3", {"a", "b"}, ""},
	    {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
	    {"keep %1", {"50%s"}, "keep 50%s"}, // arguments are not expanded again
	    {"", {"a"}, ""},
	};
	// Each pattern gets an index of its own, so the ten cases use text numbers 1324 to 1333.
	uint32_t index = 300;
	for (const Case& c : cases) {
		EXPECT_EQ(format_message_args(text(index++, c.pattern), c.args), c.expected) << c.pattern;
	}
}

TEST_F(Format_message_args, TextNumbersThatNameNoText) {
	// Index 0 is text number 1024, the lowest that names a text; filling it shows that number 0
	// does not reach it.
	text(0, "%1");
	EXPECT_EQ(format_message_args(0, {"a"}), "") << "text number 0 is no text";
	EXPECT_EQ(format_message_args(5, {"a"}), "Missing String") << "below 1024";
	EXPECT_EQ(format_message_args(1024 + 5000, {"a"}), "Missing String") << "beyond the table";
	EXPECT_EQ(format_message_args(-3, {"a"}), "Missing String");
	EXPECT_EQ(format_message_args(1024, {"x"}), "x");
}

TEST(Format_hex4, IsCharacterTwoAndFourUpperCaseDigits) {
	// The literal is split because a \x escape takes in every hex digit after it, and "\x0200AB"
	// would be read as one character.
	EXPECT_EQ(format_hex4(0xAB), std::string("\x02") + "00AB");
	// Only the low 16 bits are kept, so the leading 1 is lost.
	EXPECT_EQ(format_hex4(0x12345), std::string("\x02") + "2345");
	EXPECT_EQ(format_hex4(0), std::string("\x02") + "0000");
	// 5632 is 0x1600, and adding 6 gives 0x1606.
	EXPECT_EQ(format_hex4(5632 + 2 * 3), std::string("\x02") + "1606");
}

// A payload is the byte 1, a number with its high byte first, then the arguments. Numbers from
// 4096 to 8191 are accepted; anything else gives number 0 and no arguments.
TEST(Parse_printable_runs, Payloads) {
	using Bytes = std::vector<uint8_t>;
	using Strings = std::vector<std::string>;
	struct Case {
		Bytes payload;
		uint16_t number;
		Strings args;
		const char* what;
	};
	// A zero byte ends an argument and opens the next, so three ended ones leave a fourth, empty
	// one. Reading stops after four, which is why four ended ones leave no empty fifth.
	const Case cases[] = {
	    {{}, 0, {}, "empty"},
	    {{0, 0x10, 0x00}, 0, {}, "not starting with 1"},
	    {{1, 0x10}, 0, {}, "no room for the number"},
	    {{1, 0x10, 0x00}, 4096, {""}, "the number alone"},
	    {{1, 0x1F, 0xFF, 'x'}, 8191, {"x"}, "the highest number"},
	    {{1, 0x20, 0x00, 'x'}, 0, {}, "8192"},
	    {{1, 0x0F, 0xFF, 'x'}, 0, {}, "4095"},
	    {{1, 0x10, 0x01, 'a', 'b', 0, 'c'}, 4097, {"ab", "c"}, "two arguments"},
	    {{1, 0x10, 0x00, 'a', 0, 'b', 0, 'c', 0}, 4096, {"a", "b", "c", ""}, "three ended: four, the last empty"},
	    {{1, 0x10, 0x00, 'a', 0, 'b', 0, 'c', 0, 'd', 0}, 4096, {"a", "b", "c", "d"}, "four ended: exactly four"},
	    {{1, 0x10, 0x00, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0}, 4096, {"a", "b", "c", "d"}, "a fifth is ignored"},
	    {{1, 0x10, 0x00, 'a', 9, 'b', 10, 200, 127, 31, 'c'}, 4096, {"abc"}, "unprintable bytes are dropped"},
	    {{1, 0x10, 0x00, 2, '1', '6', '0', '6', 0, 'a', 2, 'b'},
	     4096,
	     {"\x02"
	      "1606",
	      "ab"},
	     "byte 2 stays only at an argument's start"},
	    {{1, 0x10, 0x00, 2, 2, 'x'}, 4096, {"\x02x"}, "a second 2 is not at the start"},
	};
	for (const Case& c : cases) {
		const Notice_text notice = parse_printable_runs(c.payload);
		EXPECT_EQ(notice.text_number, c.number) << c.what;
		EXPECT_EQ(notice.arguments, c.args) << c.what;
	}
}

} // namespace
