#include "shapes/text_layout.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Lower case 6 wide, capitals 7 (so a capitalised word shows in its width),
// blank 4, tab 8, full stop 2, everything else 5; no glyph for CR and LF.
std::array<int32_t, 256> test_advances() {
	std::array<int32_t, 256> a{};
	for (int c = 0; c < 256; ++c) {
		a[c] = 5;
	}
	for (int c = 'a'; c <= 'z'; ++c) {
		a[c] = 6;
	}
	for (int c = 'A'; c <= 'Z'; ++c) {
		a[c] = 7;
	}
	a[' '] = 4;
	a['\t'] = 8;
	a['.'] = 2;
	a['\r'] = 0;
	a['\n'] = 0;
	return a;
}

const std::array<int32_t, 256> advances = test_advances();

Text_metrics metrics(int32_t hor_lead = 0) {
	return Text_metrics{advances.data(), 4, hor_lead};
}

// Box at (10, 20), 40 wide, lines of 10 pixels.
Text_box box_of(int32_t lines, int32_t w = 40) {
	return Text_box{10, 20, w, lines * 10, 10};
}

struct Layout_case {
	const char* name;
	const char* text;
	int32_t lines; // box height in lines
	bool page_at_sentence;
	std::vector<std::string> expected_lines;
	int32_t expected_result;
	int32_t hor_lead = 0;
};

class TextBoxLayout : public ::testing::TestWithParam<Layout_case> {};
} // namespace

TEST_P(TextBoxLayout, LaysOutLinesAndResult) {
	const Layout_case& c = GetParam();
	Text_box_layout out;
	lay_out_text_box(metrics(c.hor_lead), c.text, box_of(c.lines), c.page_at_sentence, nullptr, out);
	EXPECT_EQ(out.lines, c.expected_lines);
	EXPECT_EQ(out.result, c.expected_result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextBoxLayout,
    ::testing::Values(
        Layout_case{"wraps_at_the_word_that_passes_the_edge", "ab cd ef", 3, false, {"ab cd ", "ef"}, 20},
        Layout_case{"word_wider_than_the_box_leaves_its_line_empty", "abcdefghij", 3, false, {"", "abcdefghij"}, 20},
        Layout_case{"wide_word_without_a_next_line_stops_at_it", "abcdefghij", 1, false, {""}, 0},
        Layout_case{"hor_lead_is_forgiven_at_the_edge", "abcdefg", 3, false, {"abcdefg"}, 10, 2},
        Layout_case{"without_lead_the_same_word_wraps", "abcdefg", 3, false, {"", "abcdefg"}, 20},
        Layout_case{"empty_text_is_one_line", "", 3, false, {""}, 10},
        Layout_case{"box_lower_than_a_line_stops_at_the_first_non_blank", "  ab", 0, false, {"  "}, -2},
        Layout_case{"newlines_end_lines", "ab\ncd", 3, false, {"ab", "cd"}, 20},
        Layout_case{"final_newline_opens_an_empty_line", "ab\n", 3, false, {"ab", ""}, 20},
        Layout_case{"newline_past_the_last_line_stops_after_it", "ab\ncd\nef", 2, false, {"ab", "cd", ""}, -6},
        Layout_case{"carriage_returns_between_words_are_skipped", "ab\n\r cd\r", 3, false, {"ab", " cd\r"}, 20},
        Layout_case{"blank_run_becomes_its_width_in_spaces", "a\t b", 3, false, {"a   b"}, 10},
        Layout_case{"caret_capitalises_a_word_that_fits", "^ab cd", 3, false, {"Ab cd"}, 10},
        Layout_case{"caret_word_that_does_not_fit_moves_down_capitalised", "abcde ^fg", 3, false, {"abcde ", "Fg"}, 20},
        Layout_case{"caret_word_without_a_next_line_restarts_at_the_caret", "abcde ^fg", 1, false, {"abcde "}, -6},
        Layout_case{"caret_before_no_word_is_dropped", "^ ab^", 3, false, {" ab"}, 10},
        Layout_case{"caret_run_marks_the_word_once", "^^ab", 3, false, {"Ab"}, 10},
        Layout_case{"asterisk_on_the_first_line_is_dropped", "ab *cd", 3, false, {"ab cd"}, 10},
        Layout_case{"asterisk_beginning_a_later_line_ends_the_page", "ab\n*cd ef", 3, false, {"ab", ""}, -4},
        Layout_case{"asterisk_inside_a_word_is_a_character", "a*b", 3, false, {"a*b"}, 10},
        Layout_case{"page_at_sentence_ends_at_the_last_sentence", "Aa. Bb Cc", 1, true, {"Aa."}, -4},
        Layout_case{"without_page_at_sentence_the_line_is_full", "Aa. Bb Cc", 1, false, {"Aa. Bb "}, -7},
        Layout_case{"sentence_paging_skips_blanks_and_newlines", "Aa.\n \tBb\nCc", 2, true, {"Aa."}, -6},
        Layout_case{"sentence_end_unused_when_all_fits", "Aa. Bb", 1, true, {"Aa. Bb"}, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextBoxLayout, BlankRunsNarrowerThanASpaceTakeNone) {
	std::array<int32_t, 256> narrow = advances;
	narrow['\t'] = 2;
	Text_box_layout out;
	lay_out_text_box(Text_metrics{narrow.data(), 4, 0}, "a\tb", box_of(1), false, nullptr, out);
	EXPECT_EQ(out.lines, (std::vector<std::string>{"ab"}));
	// A run of no width still takes one space, and so does any run when the
	// space has no width.
	narrow['\t'] = 0;
	lay_out_text_box(Text_metrics{narrow.data(), 4, 0}, "a\tb", box_of(1), false, nullptr, out);
	EXPECT_EQ(out.lines, (std::vector<std::string>{"a b"}));
	lay_out_text_box(Text_metrics{advances.data(), 0, 0}, "a  \tb", box_of(1), false, nullptr, out);
	EXPECT_EQ(out.lines, (std::vector<std::string>{"a b"}));
	// A space whose lead makes it negative never counts a run below nothing.
	lay_out_text_box(Text_metrics{advances.data(), -1, 0}, "a  b", box_of(1), false, nullptr, out);
	EXPECT_EQ(out.lines, (std::vector<std::string>{"ab"}));
}

TEST(TextBoxLayout, LinesBeyondTheTextCostNothing) {
	// A huge box must not make a line per possible row.
	Text_box_layout out;
	lay_out_text_box(metrics(), "ab", Text_box{0, 0, 100, 2000000000, 1}, false, nullptr, out);
	EXPECT_EQ(out.lines.size(), 1u);
	EXPECT_EQ(out.result, 1);
}

TEST(TextBoxLayout, LineHeightOfZeroOrLessIsOnePixel) {
	Text_box_layout out;
	lay_out_text_box(metrics(), "ab\ncd\nef", Text_box{0, 0, 100, 2, 0}, false, nullptr, out);
	EXPECT_EQ(out.lines, (std::vector<std::string>{"ab", "cd", ""}));
	EXPECT_EQ(out.result, -6);
	lay_out_text_box(metrics(), "ab", Text_box{0, 0, 100, 5, -7}, false, nullptr, out);
	EXPECT_EQ(out.result, 1);
	EXPECT_EQ(text_box_index_at(metrics(), "ab", Text_box{0, 0, 100, 5, -7}, 7, 0), 1);
}

namespace {
struct Cursor_case {
	const char* text;
	int32_t lines;
	int32_t offset;
	int32_t x, y, line, line_count;
};

class TextBoxCursor : public ::testing::TestWithParam<Cursor_case> {};
} // namespace

TEST_P(TextBoxCursor, PlacesTheCursor) {
	const Cursor_case& c = GetParam();
	Text_box_cursor cursor;
	cursor.offset = c.offset;
	Text_box_layout out;
	lay_out_text_box(metrics(), c.text, box_of(c.lines), false, &cursor, out);
	EXPECT_EQ(cursor.x, c.x);
	if (c.x != -1) {
		EXPECT_EQ(cursor.y, c.y);
		EXPECT_EQ(cursor.line, c.line);
	}
	EXPECT_EQ(cursor.line_count, c.line_count);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextBoxCursor,
    ::testing::Values(Cursor_case{"ab cd\nef", 3, 0, 10, 20, 0, 2}, Cursor_case{"ab cd\nef", 3, 1, 16, 20, 0, 2},
                      Cursor_case{"ab cd\nef", 3, 2, 22, 20, 0, 2}, Cursor_case{"ab cd\nef", 3, 3, 26, 20, 0, 2},
                      Cursor_case{"ab cd\nef", 3, 5, 38, 20, 0, 2}, Cursor_case{"ab cd\nef", 3, 6, 10, 30, 1, 2},
                      Cursor_case{"ab cd\nef", 3, 8, 22, 30, 1, 2}, Cursor_case{"ab cd\nef", 3, 9, -1, 0, 0, 2},
                      // Inside a blank run: S per blank from the run's start.
                      Cursor_case{"a\t b", 3, 2, 20, 20, 0, 1},
                      // After a wrap, on the new line; the caret is the word's start.
                      Cursor_case{"abcde ^fg", 3, 6, 10, 30, 1, 2}, Cursor_case{"abcde ^fg", 3, 8, 17, 30, 1, 2},
                      // Text that did not fit is never reached; all lines are used.
                      Cursor_case{"abcde ^fg", 1, 8, -1, 0, 0, 1},
                      // The end of a text whose last newline used the last line.
                      Cursor_case{"ab\n", 1, 3, -1, 0, 0, 1}, Cursor_case{"", 3, 0, 10, 20, 0, 1},
                      Cursor_case{"", 0, 0, -1, 0, 0, 0}));

namespace {
struct Hit_case {
	const char* text;
	int32_t lines;
	int32_t px, py;
	int32_t expected;
};

class TextBoxHit : public ::testing::TestWithParam<Hit_case> {};
} // namespace

TEST_P(TextBoxHit, FindsTheOffsetUnderThePoint) {
	const Hit_case& c = GetParam();
	EXPECT_EQ(text_box_index_at(metrics(), c.text, box_of(c.lines), c.px, c.py), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TextBoxHit,
                         ::testing::Values(Hit_case{"ab cd\nef", 3, 10, 20, 0}, Hit_case{"ab cd\nef", 3, 17, 25, 1},
                                           Hit_case{"ab cd\nef", 3, 23, 20, 2}, Hit_case{"ab cd\nef", 3, 27, 29, 3},
                                           // Right of a line's end: its newline.
                                           Hit_case{"ab cd\nef", 3, 45, 20, 5},
                                           // Outside the box on a line that goes on: not found.
                                           Hit_case{"ab cd\nef", 3, 55, 20, -8}, Hit_case{"ab cd\nef", 3, 5, 20, -8},
                                           Hit_case{"ab cd\nef", 3, 12, 31, 6},
                                           // Past the end of the last line: the end of the text.
                                           Hit_case{"ab cd\nef", 3, 30, 30, 8}, Hit_case{"ab cd\nef", 3, 30, 45, -8},
                                           // Right of a word that must wrap: just before it.
                                           Hit_case{"abcde ^fg", 3, 45, 20, 6}, Hit_case{"abcde ^fg", 3, 18, 30, 8},
                                           // A page break stops the walk after the asterisk.
                                           Hit_case{"ab\n*cd", 3, 30, 30, 4}, Hit_case{"", 3, 30, 30, 0}));

TEST(TextIndexAt, FindsTheCellHoldingX) {
	const Text_metrics m = metrics();
	EXPECT_EQ(text_index_at(m, "ab", 2, 0), 0);
	EXPECT_EQ(text_index_at(m, "ab", 2, 5), 0);
	EXPECT_EQ(text_index_at(m, "ab", 2, 6), 1);
	EXPECT_EQ(text_index_at(m, "ab", 2, 12), -1);
	EXPECT_EQ(text_index_at(m, "ab", 2, -1), -1);
	EXPECT_EQ(text_index_at(m, "ab", 0, 0), -1);
}
