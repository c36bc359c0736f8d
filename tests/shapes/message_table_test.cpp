/*
 * Exercises the three lists of Message_table directly through their setters and lookups, without
 * loading files: how they grow, what a lookup past the end gives, and how long a returned pointer
 * stays good. The lists are static and shared by all tests, so the fixture clears them before and
 * after each one.
 */
#include "shapes/message_table.h"

#include <gtest/gtest.h>
#include <string>

namespace {
class MessageTableLists : public ::testing::Test {
protected:
	void SetUp() override { Message_table::clear(); }
	void TearDown() override { Message_table::clear(); }
};
} // namespace

TEST_F(MessageTableLists, LookupsPastTheEndAreMissingButEmptyEntriesAreEmpty) {
	EXPECT_STREQ(Message_table::message_text(0), "Missing String");
	EXPECT_STREQ(Message_table::item_name(0), "Missing String");
	EXPECT_STREQ(Message_table::misc_name(0), "Missing String");

	// Setting index 2 of an empty list makes it three long; 0 and 1 come into being as empty
	// texts.
	Message_table::set_message(2, "two");
	EXPECT_EQ(Message_table::message_count(), 3);
	EXPECT_STREQ(Message_table::message_text(0), "");
	EXPECT_STREQ(Message_table::message_text(2), "two");
	EXPECT_STREQ(Message_table::message_text(3), "Missing String");
	// Storing an empty text keeps the slot, so the lookup gives "" and not the placeholder.
	Message_table::set_message(2, "");
	EXPECT_STREQ(Message_table::message_text(2), "");
}

TEST_F(MessageTableLists, SettingFarOutGrowsWithEmptyTexts) {
	Message_table::set_message(299, "last");
	EXPECT_EQ(Message_table::message_count(), 300);
	// The jump from 300 to 5001 entries fills the gap with empty texts and leaves earlier ones in
	// place.
	Message_table::set_message(5000, "x");
	EXPECT_EQ(Message_table::message_count(), 5001);
	EXPECT_STREQ(Message_table::message_text(4999), "");
	EXPECT_STREQ(Message_table::message_text(5000), "x");
	EXPECT_STREQ(Message_table::message_text(299), "last");
	// The three lists are apart.
	EXPECT_EQ(Message_table::item_name_count(), 0);
	EXPECT_EQ(Message_table::misc_name_count(), 0);
}

TEST_F(MessageTableLists, GrowingKeepsTextsHandedOutEarlier) {
	// Short texts live inside the string object; a list that moved its
	// elements on growth would leave these pointers dangling.
	Message_table::set_item_name(0, "ab");
	Message_table::set_misc_name(0, "cd");
	Message_table::set_message(0, "ef");
	const char* item = Message_table::item_name(0);
	const char* misc = Message_table::misc_name(0);
	const char* msg = Message_table::message_text(0);
	// Indexes 1, 8, 15 and so on make each list grow in hundreds of small steps.
	for (uint32_t i = 1; i < 4000; i += 7) {
		Message_table::set_item_name(i, "x");
		Message_table::set_misc_name(i, "y");
		Message_table::set_message(i, "z");
	}
	// Addresses are compared first: equal text alone could come from a copy at a new place.
	EXPECT_EQ(item, Message_table::item_name(0));
	EXPECT_EQ(misc, Message_table::misc_name(0));
	EXPECT_EQ(msg, Message_table::message_text(0));
	EXPECT_STREQ(item, "ab");
	EXPECT_STREQ(misc, "cd");
	EXPECT_STREQ(msg, "ef");
}

TEST_F(MessageTableLists, ClearEmptiesAllAndEveryChangeBumpsTheReloadCount) {
	const int32_t before = Message_table::reload_count();
	Message_table::set_item_name(3, "n");
	EXPECT_GT(Message_table::reload_count(), before);
	const int32_t after_set = Message_table::reload_count();
	Message_table::clear();
	// Clearing counts as exactly one change, so code that watches the count notices it.
	EXPECT_EQ(Message_table::reload_count(), after_set + 1);
	EXPECT_EQ(Message_table::item_name_count(), 0);
	EXPECT_STREQ(Message_table::item_name(3), "Missing String");
}
