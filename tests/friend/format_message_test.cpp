/*
 * Checks how a numbered message pattern is filled in with its arguments. Each row stores its
 * pattern in slot 300 and asks for number 1324, because the numbers used here from 1024 up read
 * the slot 1024 lower. The message table is shared, so it is emptied around each row.
 */
#include "friend/format_message.h"
#include "shapes/message_table.h"

#include <gtest/gtest.h>

namespace {
struct Format_case {
	const char* pattern;
	std::vector<std::string> arguments;
	const char* expected;
};

class FormatMessage : public ::testing::TestWithParam<Format_case> {
protected:
	void SetUp() override { Message_table::clear(); }
	void TearDown() override { Message_table::clear(); }
};
} // namespace

TEST_P(FormatMessage, ExpandsPlaceholders) {
	const Format_case& c = GetParam();
	Message_table::set_message(300, c.pattern);
	EXPECT_EQ(format_message(1324, c.arguments), c.expected);
}

// A placeholder without an argument becomes empty, while %0, %x and a lone % at the end stay as
// written.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, FormatMessage,
    ::testing::Values(Format_case{"plain", {}, "plain"}, Format_case{"100%%", {}, "100%"},
                      Format_case{"%2 then %1", {"a", "b"}, "b then a"}, Format_case{"[%3]", {"a"}, "[]"},
                      // %s counts on its own, whatever the positional ones took.
                      Format_case{"%1 %s %s %1", {"a", "b"}, "a a b a"},
                      Format_case{"%s and %s", {"only"}, "only and "}, Format_case{"%0 %x %", {"a"}, "%0 %x %"},
                      Format_case{"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"}));

TEST(FormatMessageNumbers, ZeroIsEmptyAndUnknownNumbersAreMissing) {
	Message_table::clear();
	Message_table::set_message(0, "game message");
	// Number 0 means no message even though slot 0 holds text, which only 1024 reaches.
	EXPECT_EQ(format_message(0, {}), "");
	EXPECT_EQ(format_message(1024, {}), "game message");
	EXPECT_EQ(format_message(5, {}), "Missing String");
	EXPECT_EQ(format_message(9999, {}), "Missing String");
	Message_table::clear();
}
