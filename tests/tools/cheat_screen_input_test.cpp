/*
 * Drives the cheat screen's input handlers with bare key codes, without a screen or an event
 * queue, and checks the line they build, the value they reach and the prompt and choices they lay
 * out. Most cases go through feed(), which passes the keys to handle_key() and then lets
 * finish_input() accept or refuse the line. A refusal arrives as a thrown MenuCommandException,
 * whose text becomes the outcome. Expected texts are read from the message table, so it has to be
 * filled before the cases are built.
 */
#include "tools/cheat_screen_input.h"

#include "shapes/message_table.h"
#include "support/input_replay.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using Integer = CheatScreen::InputHandlers::Integer;
namespace {
constexpr unsigned left = 0x40000050;
constexpr unsigned right = 0x4000004F;

class CheatScreenInput : public testing::Test {
protected:
	// The range has to cover every message number the tests below compare with, from 1283 to 1334.
	void SetUp() override { test_support::set_engine_messages(1264, 1340); }
};

std::string input_text(int n) {
	return Message_table::message_text(static_cast<uint32_t>(n));
}

// The keys, then Enter's answer (or the text thrown, with " (cancel)").
struct Outcome {
	std::string buffer;
	std::string result; // "value N", "incomplete" or a thrown text
};

// Only the last key's answer is kept, so a line counts as finished when its last key finishes it,
// and finish_input() is not called otherwise. The reset at the start lets one handler be fed again
// and again.
Outcome feed(CheatScreen::InputHandler& input, const std::vector<unsigned>& keys) {
	input.reset();
	Outcome out;
	bool complete = false;
	try {
		for (unsigned k : keys) {
			complete = input.handle_key(k);
		}
		out.buffer = std::string(input.buffer, input.length);
		if (!complete) {
			out.result = "incomplete";
			return out;
		}
		input.finish_input();
		if (auto* number = dynamic_cast<Integer*>(&input)) {
			out.result = "value " + std::to_string(number->value);
		} else {
			out.result = "accepted";
		}
	} catch (const CheatScreen::MenuCommandException& e) {
		// A handler may throw before the copy above is made, so the line is taken here too.
		out.buffer = std::string(input.buffer, input.length);
		out.result = e.text + (e.cancel_command ? " (cancel)" : "");
	}
	return out;
}

std::vector<unsigned> keys_of(const std::string& typed) {
	std::vector<unsigned> keys;
	for (char c : typed) {
		// Going through unsigned char keeps a byte above 127 from turning into a huge code by sign
		// extension.
		keys.push_back(c == '\n' ? 13u : c == '\b' ? 8u : static_cast<unsigned char>(c));
	}
	return keys;
}

TEST_F(CheatScreenInput, IntegerEntry) {
	const std::string refused = input_text(1304);
	struct Case {
		const char* what;
		std::shared_ptr<Integer> input;
		std::vector<unsigned> keys;
		std::string buffer;
		std::string result;
	};
	const auto plain = [](bool empty, int32_t a, int32_t b) { return std::make_shared<Integer>(empty, a, b, false, "n"); };
	// 99 lies outside 1 to 5 and passes only as the extra value.
	const auto also = std::make_shared<Integer>(false, 1, 5, false, "n", refused, 99, nullptr);
	const auto odd = std::make_shared<Integer>(false, 0, 100, false, "n", refused, std::nullopt,
	                                           [](Integer* i) { return i->value % 2 == 1; });
	// The minimum 4 is even and would fail this validator, so the empty line shows that it is not
	// asked.
	const auto odd_empty = std::make_shared<Integer>(true, 4, 100, false, "n", refused, std::nullopt,
	                                                 [](Integer* i) { return i->value % 2 == 1; });
	// Some results worked out: 0xab is 10 * 16 + 11 = 171; 123 less two characters plus a 4 is 14.
	// The arrows step by one and write the number back into the line, and an empty line counts as
	// 0. With INT32_MIN to 0, the first Right makes 1, past the maximum, so it wraps to the lowest
	// number; the second adds one, the first Left takes it back, and the last one stays at the
	// minimum.
	const std::vector<Case> cases = {
	    {"a number", plain(false, 0, 100), keys_of("42\n"), "42", "value 42"},
	    {"bounds given either way round", plain(false, 100, 0), keys_of("100\n"), "100", "value 100"},
	    {"out of range", plain(false, 0, 100), keys_of("101\n"), "101", refused},
	    {"minus alone", plain(false, -5, 5), keys_of("-\n"), "-", refused},
	    {"0x alone", plain(false, 0, 100), keys_of("0x\n"), "0x", refused},
	    {"empty refused", plain(false, 0, 100), keys_of("\n"), "", input_text(1303) + " (cancel)"},
	    {"empty accepted gives the minimum", plain(true, 7, 100), keys_of("\n"), "", "value 7"},
	    {"minus only first", plain(false, -50, 50), keys_of("4-2\n"), "42", "value 42"},
	    {"decimal ignores hex letters", plain(false, 0, 100), keys_of("1a2\n"), "12", "value 12"},
	    {"after 0x the letters count", plain(false, 0, 1000), keys_of("0xAb\n"), "0xab", "value 171"},
	    {"negative hexadecimal", plain(false, -100, 0), keys_of("-0x1f\n"), "-0x1f", "value -31"},
	    {"x only after a lone zero", plain(false, 0, 100), keys_of("1x0\n"), "10", "value 10"},
	    {"backspace", plain(false, 0, 100), keys_of("123\b\b4\n"), "14", "value 14"},
	    {"30 characters at most", plain(false, 0, INT32_MAX), keys_of(std::string(31, '1')), std::string(30, '1'),
	     "incomplete"},
	    {"saturates high", plain(false, INT32_MIN, INT32_MAX), keys_of("99999999999999999999\n"),
	     "99999999999999999999", "value 2147483647"},
	    {"saturates low", plain(false, INT32_MIN, INT32_MAX), keys_of("-99999999999999999999\n"),
	     "-99999999999999999999", "value -2147483648"},
	    {"Right wraps at the maximum", plain(false, 1, 5), {'5', right}, "1", "incomplete"},
	    {"Left stops at the minimum", plain(false, 1, 5), {'1', left}, "1", "incomplete"},
	    {"Left from the lowest number", plain(false, INT32_MIN, 0), {right, right, left, left}, "-2147483648",
	     "incomplete"},
	    {"Right from an empty line", plain(false, -3, 3), {right}, "1", "incomplete"},
	    {"an arrow on a line that is no number", plain(false, -3, 3), {'-', right}, "-", "incomplete"},
	    {"hexadecimal by the prefix reads decimal after an arrow", plain(false, 0, 100), {'0', 'x', 'f', right, 13},
	     "10", "value 10"},
	    {"the extra value", also, keys_of("99\n"), "99", "value 99"},
	    {"the validator", odd, keys_of("42\n"), "42", refused},
	    {"the validator passes", odd, keys_of("43\n"), "43", "value 43"},
	    {"no validator for an empty line", odd_empty, keys_of("\n"), "", "value 4"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const Outcome out = feed(*c.input, c.keys);
		EXPECT_EQ(out.buffer, c.buffer);
		EXPECT_EQ(out.result, c.result);
	}
	const auto lowest = plain(false, INT32_MIN, 0);
	lowest->set_text("-2147483648");
	lowest->handle_key(right);
	EXPECT_STREQ(lowest->buffer, "-2147483647");
	lowest->set_text(std::string(29, '1').c_str());
	EXPECT_FALSE(lowest->is_full());
	// Longer text is cut to the 30 characters that fit.
	lowest->set_text(std::string(40, '1').c_str());
	EXPECT_EQ(lowest->length, 30u);
	EXPECT_TRUE(lowest->is_full());
}

TEST_F(CheatScreenInput, IntegerPrompts) {
	struct Case {
		int32_t a, b;
		bool hex;
		std::string prompt;
	};
	// A bound at the end of the int32_t range counts as no bound: with both open the range is left
	// out, with one open a message text stands before the remaining bound.
	const std::vector<Case> cases = {
	    {0, 23, false, "Hour 0-23 "},
	    {0, 255, true, "Hour 0x0-0xff "},
	    {INT32_MIN, INT32_MAX, false, "Hour "},
	    {INT32_MIN, 9, false, "Hour" + input_text(1334) + "9 "},
	    {3, INT32_MAX, false, "Hour" + input_text(1333) + "3 "},
	    {3, INT32_MAX, true, "Hour" + input_text(1333) + "0x3 "},
	};
	for (const Case& c : cases) {
		Integer input(false, c.a, c.b, c.hex, "Hour");
		char out[41];
		input.format_prompt(out, sizeof out);
		EXPECT_EQ(std::string(out), c.prompt);
	}
	Integer shortest(false, 0, 9, false);
	EXPECT_EQ(shortest.prompt, input_text(1316));
	EXPECT_EQ(shortest.error_text, input_text(1304));
}

TEST_F(CheatScreenInput, TextAndKeyInputs) {
	CheatScreen::InputHandlers::String name(false, "Name", "no name");
	EXPECT_EQ(feed(name, keys_of("Ab c\n")).buffer, "Ab c");
	EXPECT_EQ(feed(name, keys_of("\n")).result, "no name") << "its own text, and the same input again";
	EXPECT_EQ(feed(name, {'a', 0x40000050, 300, 7, 'b', 13}).buffer, "ab") << "no keys from 256, no controls";
	// Enter still completes a full line; the ten extra letters are dropped.
	EXPECT_EQ(feed(name, keys_of(std::string(40, 'z') + "\n")).buffer, std::string(30, 'z'));
	CheatScreen::InputHandlers::String maybe(true, "Name", "no name");
	EXPECT_EQ(feed(maybe, keys_of("\n")).result, "accepted");
	EXPECT_FALSE(maybe.empty_accepted) << "a text never says it was accepted empty";

	CheatScreen::InputHandlers::KeyOnly any(true, "Key");
	EXPECT_EQ(feed(any, {'Q'}).result, "accepted");
	EXPECT_EQ(any.key, 'q');
	// With false, only a key of an enabled choice is accepted, as a capital or a small letter; the
	// handler above takes a key that has no choice.
	CheatScreen::InputHandlers::KeyOnly yes_no(false, "Sure?");
	yes_no.add_choice(0, 0, 'y', "yes");
	yes_no.add_choice(0, 0, 'n', "no");
	yes_no.choices[1].first_disabled = true;
	EXPECT_EQ(feed(yes_no, {'Y'}).result, "accepted");
	EXPECT_EQ(feed(yes_no, {'n'}).result, input_text(1301)) << "a disabled key";
	EXPECT_EQ(feed(yes_no, {'q'}).result, input_text(1301));

	char out[41];
	CheatScreen::InputHandlers::PressAKey bare(true, "");
	bare.format_prompt(out, sizeof out);
	EXPECT_EQ(std::string(out), input_text(1283));
	CheatScreen::InputHandlers::PressAKey said(true, "Done.");
	said.format_prompt(out, sizeof out);
	EXPECT_EQ(std::string(out), "Done. " + input_text(1283));
	// 35 letters, a blank and the message would pass the 40 characters that the buffer can hold.
	const std::string long_prompt(35, 'm');
	CheatScreen::InputHandlers::PressAKey too_long(true, long_prompt);
	too_long.format_prompt(out, sizeof out);
	EXPECT_EQ(std::string(out), long_prompt) << "the prompt alone when both do not fit";
}

// A choice added at 0, 0 is placed by layout_choices(); one with its own position is left alone.
// Widths are 24 for the key box plus 8 a letter, so "xy" takes 40.
TEST_F(CheatScreenInput, ChoicesAreLaidOutBesideOrBelowThePrompt) {
	CheatScreen::InputHandlers::KeyOnly one(true, "p");
	one.add_choice(0, 0, 'a', "alpha");
	one.layout_choices(100, 207, 2);
	EXPECT_EQ(one.choices[0].x, 100);
	EXPECT_EQ(one.choices[0].y, 216) << "on the prompt line";

	CheatScreen::InputHandlers::KeyOnly row(true, "p");
	for (const char key : {'a', 'b', 'c'}) {
		row.add_choice(0, 0, static_cast<unsigned>(key), "xy");
	}
	// Side by side with 8 pixels between: the second starts at 40 + 40 + 8 = 88.
	row.layout_choices(40, 207, 2);
	EXPECT_EQ(row.choices[0].x, 40);
	EXPECT_EQ(row.choices[1].x, 40 + 40 + 8);
	EXPECT_EQ(row.choices[2].y, 207);

	CheatScreen::InputHandlers::KeyOnly column(true, "p");
	column.add_choice(0, 0, 'a', "xy");
	column.add_choice(0, 0, 'b', "xyz");
	column.add_choice(50, 60, 'c', "placed");
	// Stacked, the choices end at x 312 and lie 9 pixels apart, so the second line is 100 + 9 =
	// 109.
	column.layout_choices(40, 100, 3);
	EXPECT_EQ(column.choices[0].x, 312 - 40);
	EXPECT_EQ(column.choices[1].x, 312 - 48);
	EXPECT_EQ(column.choices[1].y, 109);
	EXPECT_EQ(column.choices[2].x, 50) << "a placed choice stays";

	CheatScreen::InputHandlers::KeyOnly wide(true, "p");
	wide.add_choice(0, 0, 'a', std::string(30, 'w'));
	// 30 letters and the box make 264; from 100 that would end at 364, past 312, so it is moved
	// back to 48.
	wide.layout_choices(100, 207, 1);
	EXPECT_EQ(wide.choices[0].x, 312 - wide.choices[0].width()) << "too wide for the prompt line";
}
} // namespace
