/*
 * Drives Message_table::load over archives and text files written to a temporary folder, then
 * reads back its three lists: item names, messages and misc names. Entries of text.flx are dealt
 * out by number, 0 to 1023 as names, 1024 to 1279 as messages and 1280 up as misc names. Engine
 * messages from orvan.flx join from message 256 on, with language and patch files laid over them.
 * A textmsg.txt takes the place of text.flx. The path aliases decide which folders a load sees, so
 * they are set before it.
 */
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "shapes/message_table.h"
#include "support/archive_fixtures.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
using test_support::Bytes;
using test_support::bytes_of;
using test_support::flex_file;
using test_support::Text_msg_entry;
using test_support::text_msg_file;

// text.flx entry j holds "<prefix><j>" followed by a NUL, as the game's do.
Bytes text_flx(size_t count, const std::string& prefix = "t") {
	// Each text carries its own entry number, so a lookup that returns "t1279" shows at once which
	// entry it came from.
	std::vector<Bytes> entries;
	for (size_t j = 0; j < count; ++j) {
		Bytes e = bytes_of(prefix + std::to_string(j));
		e.push_back(0);
		entries.push_back(e);
	}
	return flex_file(entries);
}

// An engine archive whose entries 20-23 are message files given as global lines.
Bytes engine_archive(const std::vector<std::pair<uint32_t, std::vector<Text_msg_entry>>>& files) {
	// The 33 slots are indexed 0 to 32, so a file's entry number must stay below 33. Slots not
	// named in files remain empty.
	std::vector<Bytes> entries(33);
	for (const auto& [entry, lines] : files) {
		entries[entry] = bytes_of(text_msg_file({{"", lines}}));
	}
	return flex_file(entries);
}

// The registry, the aliases and Message_table are static and would carry over from test to test;
// set-up and tear-down reset them around a folder that belongs to one test.
class MessageTableLoad : public ::testing::Test {
protected:
	void SetUp() override {
		U7file_registry::clear();
		Path_aliases::set_alias("<DATA>", (dir.path() / "data").string());
		Path_aliases::set_alias("<STATIC>", (dir.path() / "static").string());
		// With no <PATCH> alias a load sees the static and data folders alone. Tests that want a
		// patch call use_patch() before loading.
		Path_aliases::remove_alias("<PATCH>");
		Path_aliases::remove_alias("<BUNDLE>");
	}
	void TearDown() override {
		U7file_registry::clear();
		Message_table::clear();
		Path_aliases::remove_alias("<DATA>");
		Path_aliases::remove_alias("<STATIC>");
		Path_aliases::remove_alias("<PATCH>");
	}
	void use_patch() {
		std::filesystem::create_directories(dir.path() / "patch");
		Path_aliases::set_alias("<PATCH>", (dir.path() / "patch").string());
	}
	void write(const std::string& relative, const Bytes& bytes) { dir.write(relative, bytes); }
	void write(const std::string& relative, const std::string& text) { dir.write(relative, text); }
	// Line numbers in an engine file are 1024 above the message number: 1280 becomes message 256
	// and 1425 becomes message 401.
	void write_engine_messages() {
		write("data/orvan.flx", engine_archive({{20, {{1280, "engine 256"}, {1281, "engine 257"}, {1425, "OK"}}}}));
	}

	test_support::Temp_dir dir;
};
} // namespace

TEST_F(MessageTableLoad, BlackGateTextFlxSplitsIntoNamesMessagesAndMisc) {
	write_engine_messages();
	write("static/text.flx", text_flx(1400));
	Message_table::load(false, false, false, 0, false);
	// 1400 entries divide into 1024 names, 256 messages and 1400 - 1280 = 120 misc names.
	EXPECT_EQ(Message_table::item_name_count(), 1024);
	// The engine's highest message is 401, so the list holds at least 402.
	EXPECT_GE(Message_table::message_count(), 402);
	EXPECT_EQ(Message_table::misc_name_count(), 120);
	EXPECT_STREQ(Message_table::item_name(5), "t5");
	EXPECT_STREQ(Message_table::message_text(0), "t1024");
	EXPECT_STREQ(Message_table::message_text(255), "t1279");
	EXPECT_STREQ(Message_table::message_text(256), "engine 256");
	EXPECT_STREQ(Message_table::message_text(401), "OK");
	EXPECT_STREQ(Message_table::misc_name(119), "t1399");
	// The last misc name is 119; one past it gives the placeholder text, not an empty one.
	EXPECT_STREQ(Message_table::misc_name(120), "Missing String");
}

TEST_F(MessageTableLoad, ShortTextFlxHasOnlyItemNames) {
	write_engine_messages();
	write("static/text.flx", text_flx(1000));
	Message_table::load(false, false, false, 0, false);
	EXPECT_EQ(Message_table::item_name_count(), 1000);
	EXPECT_EQ(Message_table::misc_name_count(), 0);
	// The engine's messages still land at their own numbers.
	EXPECT_STREQ(Message_table::message_text(256), "engine 256");
	// Message 0 was never set, but storing message 256 made the list long enough to include it, so
	// it is empty and not missing.
	EXPECT_STREQ(Message_table::message_text(0), "");
}

TEST_F(MessageTableLoad, SerpentIsleCapsAndRemapsMiscNames) {
	write_engine_messages();
	write("static/text.flx", text_flx(1700));
	Message_table::load(true, false, false, 0, false);
	// 1700 - 1280 leaves 420 misc entries, but the list is capped at 390.
	EXPECT_EQ(Message_table::misc_name_count(), 390);
	// Misc names below 127 keep their place: 1280 + 126 = 1406.
	EXPECT_STREQ(Message_table::misc_name(126), "t1406");
	EXPECT_STREQ(Message_table::misc_name(127), "");
	EXPECT_STREQ(Message_table::misc_name(129), "t1407"); // s = 127 moves up 2
	// Further up the shift is larger: entry 1606 is s = 326 and lands 11 higher.
	EXPECT_STREQ(Message_table::misc_name(326 + 11), "t1606");
	// The last 17 entries are not read, so the top stays empty.
	EXPECT_STREQ(Message_table::misc_name(389), "");

	// Cleared so that the next load starts from the files again, with other game flags on the same
	// text.flx.
	U7file_registry::clear();
	Message_table::load(true, true, false, 0, false); // Silver Seed: as stored
	EXPECT_STREQ(Message_table::misc_name(127), "t1407");
	// Without the remap the top of the capped list is filled: 1280 + 389 = 1669.
	EXPECT_STREQ(Message_table::misc_name(389), "t1669");

	U7file_registry::clear();
	Message_table::load(true, true, true, 0, false); // beta: remapped, last game message moved up
	// Entry 1442 is s = 162, which the beta's remap moves up by 9.
	EXPECT_STREQ(Message_table::misc_name(162 + 9), "t1442");
	// Message 209 is the last to stay in place (1024 + 209 = 1233). Entry 1234 would be 210 but is
	// found at 211.
	EXPECT_STREQ(Message_table::message_text(209), "t1233");
	EXPECT_STREQ(Message_table::message_text(211), "t1234");
	// The same shift carries entry 1279 from 255 to 256, where it stands in place of the engine's
	// text for that number.
	EXPECT_STREQ(Message_table::message_text(256), "t1279");
}

TEST_F(MessageTableLoad, EngineFileBelowTheGameMessagesConflicts) {
	std::vector<Text_msg_entry> lines = {{1200, "dropped"}, {1279, "also dropped"}, {1280, "kept"}};
	write("data/orvan.flx", engine_archive({{20, lines}}));
	write("static/text.flx", text_flx(1400));
	testing::internal::CaptureStderr();
	Message_table::load(false, false, false, 0, false);
	const std::string err = testing::internal::GetCapturedStderr();
	// The report names the message number, 1200 - 1024 = 176, not the line number in the file.
	EXPECT_NE(err.find("Orvan msg. # 176 conflicts with 'text.flx'"), std::string::npos) << err;
	EXPECT_STREQ(Message_table::message_text(176), "t1200");
	EXPECT_STREQ(Message_table::message_text(255), "t1279");
	EXPECT_STREQ(Message_table::message_text(256), "kept");
}

TEST_F(MessageTableLoad, EngineFileStartingBelow1024ContributesNothing) {
	write("data/orvan.flx", engine_archive({{20, {{5, "low"}, {1300, "not taken"}}}}));
	write("static/text.flx", text_flx(1400));
	Message_table::load(false, false, false, 0, false);
	EXPECT_EQ(Message_table::message_count(), 256);
}

TEST_F(MessageTableLoad, LanguageAndPatchFilesOverrideInOrder) {
	// Each text occurs in one layer more than the one before: 1280 in entry 20 alone, 1281 also in
	// 21, and 1282 also in the patch file. The last layer to hold a number wins.
	write("data/orvan.flx", engine_archive({{20, {{1280, "en a"}, {1281, "en b"}, {1282, "en c"}}},
	                                        {21, {{1281, "de b"}, {1282, "de c"}}},
	                                        {23, {{1281, "fr b"}}}}));
	write("static/text.flx", text_flx(1280));
	use_patch();
	write("patch/orvanmsg_de.txt", text_msg_file({{"", {{1282, "patch de c"}}}}));
	// Language 2 picks entry 21 over the base entry 20. Entry 23 holds a rival for 1281 and must
	// stay unused.
	Message_table::load(false, false, false, 2, false);
	EXPECT_STREQ(Message_table::message_text(256), "en a");
	EXPECT_STREQ(Message_table::message_text(257), "de b");
	EXPECT_STREQ(Message_table::message_text(258), "patch de c");
}

TEST_F(MessageTableLoad, TextmsgSectionsFillTheLists) {
	write_engine_messages();
	write("static/text.flx", text_flx(1400)); // not read: textmsg.txt comes first
	// Numbers inside a section are list indexes, so 3 and 256 under "msgs" are messages 3 and 256,
	// with no 1024 taken off as for global lines.
	write("static/textmsg.txt", text_msg_file({{"shapes", {{0, "apple"}, {2, "cherry"}}},
	                                           {"miscnames", {{1, "remark"}}},
	                                           {"msgs", {{3, "game message 3"}, {256, "over the engine's"}}}}));
	Message_table::load(false, false, false, 0, false);
	// The highest index given sets the length: 2 makes three names, and the skipped index 1 is
	// empty.
	EXPECT_EQ(Message_table::item_name_count(), 3);
	EXPECT_STREQ(Message_table::item_name(0), "apple");
	EXPECT_STREQ(Message_table::item_name(1), "");
	EXPECT_STREQ(Message_table::item_name(2), "cherry");
	EXPECT_EQ(Message_table::misc_name_count(), 2);
	EXPECT_STREQ(Message_table::misc_name(1), "remark");
	EXPECT_STREQ(Message_table::message_text(3), "game message 3");
	// The file's own message replaces the engine's at 256, while 257, which it does not give,
	// keeps the engine's text.
	EXPECT_STREQ(Message_table::message_text(256), "over the engine's");
	EXPECT_STREQ(Message_table::message_text(257), "engine 257");
}

TEST_F(MessageTableLoad, TextmsgWithoutShapesLeavesItemNamesEmpty) {
	write_engine_messages();
	write("static/textmsg.txt", text_msg_file({{"miscnames", {{0, "remark"}}}}));
	Message_table::load(false, false, false, 0, false);
	// The misc names load all the same, so a missing section affects its own list alone.
	EXPECT_EQ(Message_table::item_name_count(), 0);
	EXPECT_STREQ(Message_table::misc_name(0), "remark");
}

TEST_F(MessageTableLoad, TextmsgWithoutEngineMessagesRaises) {
	write("static/textmsg.txt", text_msg_file({{"shapes", {{0, "apple"}}}}));
	testing::internal::CaptureStderr();
	// With textmsg.txt in use, a missing orvan.flx ends the load with an exception; with text.flx
	// it is merely reported, as MissingEngineMessagesAreReported shows. The archive's name is
	// printed either way it is looked for here.
	EXPECT_THROW(Message_table::load(false, false, false, 0, false), orvan_exception);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("orvan.flx"), std::string::npos) << err;
}

// Neither text.flx nor textmsg.txt exists. The load reports the former and goes on to the engine's
// messages without throwing.
TEST_F(MessageTableLoad, MissingTextFlxIsReportedAndEngineTextsStillLoad) {
	write_engine_messages();
	testing::internal::CaptureStderr();
	Message_table::load(false, false, false, 0, false);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("text.flx"), std::string::npos) << err;
	EXPECT_EQ(Message_table::item_name_count(), 0);
	EXPECT_STREQ(Message_table::message_text(256), "engine 256");
}

TEST_F(MessageTableLoad, UnreadableTextmsgIsReportedAndEngineTextsStillLoad) {
	write_engine_messages();
	write("static/text.flx", text_flx(1400)); // not read: textmsg.txt is chosen first
	// A folder of that name exists but reads as no file.
	std::filesystem::create_directories(dir.path() / "static" / "textmsg.txt");
	testing::internal::CaptureStderr();
	Message_table::load(false, false, false, 0, false);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("textmsg.txt"), std::string::npos) << err;
	// Had the loader fallen back to the good text.flx there would be 1024 names. Once textmsg.txt
	// is chosen, failing to read it leaves the game's lists empty.
	EXPECT_EQ(Message_table::item_name_count(), 0);
	EXPECT_EQ(Message_table::misc_name_count(), 0);
	EXPECT_STREQ(Message_table::message_text(256), "engine 256");
}

TEST_F(MessageTableLoad, MissingEngineMessagesAreReported) {
	write("static/text.flx", text_flx(1300));
	testing::internal::CaptureStderr();
	// Language 1 needs entry 23 on top of entry 20. Both are looked for and both reported, and the
	// names from text.flx still load.
	Message_table::load(false, false, false, 1, false);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("entry 20"), std::string::npos) << err;
	EXPECT_NE(err.find("entry 23"), std::string::npos) << err;
	EXPECT_EQ(Message_table::item_name_count(), 1024);
}

TEST_F(MessageTableLoad, PatchTextFlxWinsAndLoadBumpsTheReloadCountTwice) {
	write_engine_messages();
	write("static/text.flx", text_flx(1100, "static"));
	use_patch();
	write("patch/text.flx", text_flx(1100, "patch"));
	// Taken right before the load, because the count runs on across tests and only the difference
	// can be checked.
	const int32_t before = Message_table::reload_count();
	Message_table::load(false, false, false, 0, false);
	EXPECT_EQ(Message_table::reload_count(), before + 2);
	EXPECT_STREQ(Message_table::item_name(0), "patch0");
}

TEST_F(MessageTableLoad, DamagedTextFlxReadsNothingOutsideTheFile) {
	write_engine_messages();
	Bytes flx = text_flx(1030);
	// An index record holds the offset and, 4 bytes on, the size. Record 3 gets a bad size and
	// record 4 a bad offset, so each check is tried by itself.
	test_support::poke_u32_le(flx, test_support::flex_index_record(3) + 4, 0x7FFFFFF0u); // size past the end
	test_support::poke_u32_le(flx, test_support::flex_index_record(4), 0xFFFFFF00u);     // offset past the end
	test_support::poke_u32_le(flx, 84, 1280); // more records than the index holds
	write("static/text.flx", flx);
	testing::internal::CaptureStderr();
	Message_table::load(false, false, false, 0, false);
	testing::internal::GetCapturedStderr();
	// The damaged entries keep their slots, empty, and the rest stay in step: entry 5 is still
	// name 5.
	EXPECT_EQ(Message_table::item_name_count(), 1024);
	EXPECT_STREQ(Message_table::item_name(2), "t2");
	EXPECT_STREQ(Message_table::item_name(3), "");
	EXPECT_STREQ(Message_table::item_name(4), "");
	EXPECT_STREQ(Message_table::item_name(5), "t5");
}

TEST_F(MessageTableLoad, EntriesWithoutOffsetLeaveTheirElementsEmpty) {
	write_engine_messages();
	Bytes flx = text_flx(1290);
	// One zero offset for each list: entry 7 is name 7, 1033 is message 9 and 1282 is misc name 2.
	// The neighbours checked below show that nothing moves down to fill the gap.
	test_support::poke_u32_le(flx, test_support::flex_index_record(7), 0);
	test_support::poke_u32_le(flx, test_support::flex_index_record(1024 + 9), 0);
	test_support::poke_u32_le(flx, test_support::flex_index_record(1280 + 2), 0);
	write("static/text.flx", flx);
	Message_table::load(false, false, false, 0, false);
	EXPECT_EQ(Message_table::item_name_count(), 1024);
	EXPECT_STREQ(Message_table::item_name(7), "");
	EXPECT_STREQ(Message_table::item_name(8), "t8");
	EXPECT_STREQ(Message_table::message_text(9), "");
	EXPECT_STREQ(Message_table::message_text(10), "t1034");
	EXPECT_EQ(Message_table::misc_name_count(), 10);
	EXPECT_STREQ(Message_table::misc_name(2), "");
	EXPECT_STREQ(Message_table::misc_name(3), "t1283");
}

TEST_F(MessageTableLoad, WrittenTableReadsBack) {
	write_engine_messages();
	write("static/text.flx", text_flx(1290));
	use_patch();
	Message_table::load(false, false, false, 0, false);
	// The written file goes to the patch folder, so use_patch() must have been called before.
	Message_table::write_textmsg();
	U7file_registry::clear();
	Message_table::load(false, false, false, 0, false); // now from <PATCH>/textmsg.txt
	EXPECT_EQ(Message_table::item_name_count(), 1024);
	// The last text of each range is compared, where an index off by one in writing or reading
	// would show: 1023, 255 and 9, and the engine's 256.
	EXPECT_STREQ(Message_table::item_name(1023), "t1023");
	EXPECT_STREQ(Message_table::message_text(255), "t1279");
	EXPECT_STREQ(Message_table::message_text(256), "engine 256");
	EXPECT_STREQ(Message_table::misc_name(9), "t1289");
}
