#include "shapes/font_map.h"

#include <gtest/gtest.h>
#include <string>

namespace {
std::string mapped(const Font_map& map, std::string text, bool builtin) {
	map.map_text(text, builtin);
	return text;
}
} // namespace

TEST(FontMapLines, BuiltinKeyBecomesOneCodeAndTheCodeRemembersItsText) {
	Font_map map;
	map.add_builtin_line("C3A4/E4");
	EXPECT_EQ(mapped(map, "B\xC3\xA4r", true), "B\xE4r");
	EXPECT_EQ(map.code_text(0xE4), "\xC3\xA4");
	// The other map knows nothing of it.
	EXPECT_EQ(mapped(map, "B\xC3\xA4r", false), "B\xC3\xA4r");
}

TEST(FontMapLines, FirstLineOfACodeKeepsItsTextAndLaterKeysStillMap) {
	Font_map map;
	map.add_builtin_line("C3A4/E4");
	map.add_builtin_line("C3A0/e4");
	EXPECT_EQ(map.code_text(0xE4), "\xC3\xA4");
	EXPECT_EQ(mapped(map, "\xC3\xA0", true), "\xE4");
	// A later line replaces the value of its key.
	map.add_builtin_line("C3A4/41");
	EXPECT_EQ(mapped(map, "\xC3\xA4", true), "A");
}

TEST(FontMapLines, OriginalKeyBecomesItsReplacementText) {
	Font_map map;
	map.add_original_line("C39F/ss and more/slashes");
	EXPECT_EQ(mapped(map,
	                 "Stra\xC3\x9F"
	                 "e",
	                 false),
	          "Strass and more/slashese");
}

TEST(FontMapLines, MalformedKeysAndCodes) {
	Font_map map;
	// Pairs that do not begin with a digit are 0; an odd last character is dropped.
	map.add_builtin_line("ZZC3A4F/E4");
	EXPECT_EQ(mapped(map, std::string("\0\xC3\xA4", 3), true), std::string("\0\xC3\xA4", 3));
	EXPECT_EQ(map.code_text(0xE4).size(), 0u); // a key of three bytes: its first is a NUL
	// A pair that begins with a digit keeps what it reads: "3G" is 3.
	map.add_builtin_line("C33G/42");
	EXPECT_EQ(mapped(map, "\xC3\x03", true), "B");
	// Codes that are no byte, or no number, are 0.
	map.add_builtin_line("C3B6/1E4");
	map.add_builtin_line("C3BC/xy");
	EXPECT_EQ(mapped(map, "\xC3\xB6\xC3\xBC", true), std::string("\0\0", 2));
	// Lines without a slash add nothing.
	map.add_builtin_line("C3A9");
	map.add_builtin_line("");
	EXPECT_EQ(mapped(map, "\xC3\xA9", true), "\xC3\xA9");
}

TEST(FontMapLines, OnlyTwoByteSequencesAreMapped) {
	Font_map map;
	map.add_builtin_line("C3A4/E4");
	map.add_builtin_line("E282/80"); // bytes of a three-byte sequence never match
	map.add_builtin_line("E2/81");
	EXPECT_EQ(mapped(map, "\xE2\x82\xAC", true), "\xE2\x82\xAC");
	// A lone lead byte at the end stays.
	EXPECT_EQ(mapped(map, "ab\xC3", true), "ab\xC3");
	// A lead byte whose pair is unknown is copied, and the scan goes on after it.
	EXPECT_EQ(mapped(map, "\xC3\xC3\xA4", true), "\xC3\xE4");
}
