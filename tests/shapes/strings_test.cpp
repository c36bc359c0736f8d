/*
 * Checks that string objects read their text from a shared message table, where message number n
 * sits at index n - 1024. The fixture refills that table before each test and empties it
 * afterwards, so a test may overwrite or clear entries freely. The cases cover single lookups,
 * result types, cached pointer arrays and a run that is extended by script-supplied names.
 */
#include "actors/script_schedule_names.h"
#include "shapes/message_table.h"
#include "shapes/strings.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>

namespace {
class MessageObjects : public ::testing::Test {
protected:
	void SetUp() override {
		Message_table::clear();
		// Message number k holds "m<k>" up to 2700.
		for (uint32_t number = 1024; number < 2700; ++number) {
			// Number 1425 lands at index 401 as "m1425", so an expected string names the message
			// it came from.
			Message_table::set_message(number - 1024, std::string("m").append(std::to_string(number)));
		}
	}
	void TearDown() override {
		Message_table::clear();
		// The list is reached by reference and outlives the test, so names left here would show up
		// in later ones.
		script_schedule_names().clear();
	}
};
} // namespace

TEST_F(MessageObjects, TextComesFromTheOwnNumberOrTheEmptyFallback) {
	EXPECT_STREQ(Strings::msg_1425.text(0), "m1425");
	EXPECT_STREQ(Strings::msg_1626.text(0), "m1626");
	EXPECT_STREQ(Strings::msg_2671.text(0), "m2671");
	// Index past N: the fallback, whatever the table holds.
	EXPECT_STREQ(Strings::msg_1425.text(1), "");
	Message_table::set_message(1425 - 1024, "");
	EXPECT_STREQ(Strings::msg_1425.text(0), "");
	EXPECT_STREQ(Strings::msg_1425.text_forward(0), "");
}

TEST_F(MessageObjects, ANumberPastTheTableIsMissing) {
	Message_table::clear();
	// Message 1425 needs index 401, past the entry at 300, which yields the missing marker instead
	// of the empty fallback.
	Message_table::set_message(300, "short table");
	EXPECT_STREQ(Strings::msg_1425.text(0), "Missing String");
}

TEST_F(MessageObjects, RunsResultTypesAndCopies) {
	static_assert(std::is_same_v<decltype(Strings::msg_2416.text(0)), std::string_view>);
	static_assert(std::is_same_v<decltype(Strings::msg_2326.text(0)), std::string>);
	const std::string_view view = Strings::msg_2416.text(40);
	EXPECT_EQ(view, "m2456");
	EXPECT_EQ(view.size(), 5u);
	EXPECT_EQ(Strings::msg_2416.text(64), "");
	EXPECT_STREQ(Strings::msg_2311.text(2), "m2313");
	EXPECT_STREQ(Strings::msg_2584.text(29), "m2613");

	std::string copy = Strings::msg_2326.text(0);
	// Writing to the returned string must leave the table's own text untouched.
	copy[0] = 'X';
	EXPECT_EQ(Strings::msg_2326.text(0), "m2326");
	EXPECT_STREQ(Message_table::message_text(2326 - 1024), "m2326");
}

TEST_F(MessageObjects, TextsArrayIsCachedUntilTheTableChanges) {
	const char* const* first = Strings::msg_2303.texts();
	EXPECT_STREQ(first[0], "m2303");
	EXPECT_STREQ(first[1], "m2304");
	EXPECT_EQ(Strings::msg_2303.texts(), first);
	EXPECT_STREQ(Strings::msg_2614.texts()[1], "m2615");

	// Changing one entry must show in the next texts() call, while its neighbour keeps its text.
	Message_table::set_message(2304 - 1024, "renamed");
	const char* const* second = Strings::msg_2303.texts();
	EXPECT_STREQ(second[0], "m2303");
	EXPECT_STREQ(second[1], "renamed");
}

TEST_F(MessageObjects, ScheduleNames) {
	script_schedule_names() = {"first", "second", "third"};
	EXPECT_STREQ(Strings::schedule_names.text(5), "m2373");
	EXPECT_STREQ(Strings::schedule_names.text(34), "m2402");
	EXPECT_STREQ(Strings::schedule_names.text(35), "");
	EXPECT_STREQ(Strings::schedule_names.text(100), "");
	// Indices from 128 select script names by index - 128, so 130 gives element 2 and 131 runs
	// past the three names.
	EXPECT_STREQ(Strings::schedule_names.text(128), "first");
	EXPECT_STREQ(Strings::schedule_names.text(130), "third");
	EXPECT_STREQ(Strings::schedule_names.text(131), "");
	EXPECT_STREQ(Strings::schedule_names.text(0x80000000u), "");
	// The override serves the forwarding call too.
	EXPECT_STREQ(Strings::schedule_names.text_forward(129), "second");
}
