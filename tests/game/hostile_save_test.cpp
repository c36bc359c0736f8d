// Saves come from other players and Friend Mode: whatever they hold, nothing
// may be written outside the gamedat directory, and a save that is refused
// leaves the gamedat directory as it was.
#include "files/exceptions.h"
#include "game/save_test_fixture.h"

#include <gtest/gtest.h>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// The test reads the outcome from whether restore_gamedat throws; the text on the error stream is
// checked separately.
enum class Outcome {
	skipped,  // the restore goes on without the hostile part
	refused,  // file_read_exception, the game goes on; the gamedat directory is unchanged
};

// One row of the table that the test walks. The what label goes into SCOPED_TRACE and so names the
// failing row; save holds the complete file as bytes.
struct Hostile_case {
	const char* what;
	Bytes save;
	Outcome outcome;
	const char* message; // on the error stream
};

// Puts the given slots between an identity entry and an npc.dat that says "restored". The caller's
// first slot is therefore slot 1, the number with_index is given below. Because npc.dat comes
// last, finding "restored" in the gamedat shows that the restore went on past the hostile slot.
Bytes flex_of(std::vector<std::optional<Bytes>> slots) {
	slots.insert(slots.begin(), flex_save_entry("identity", bytes_of("*")));
	slots.push_back(flex_save_entry("npc.dat", bytes_of("restored")));
	return flex_with_slots("hostile", slots);
}

// An entry named map01 whose data is a Flex itself, so the names inside it are met one level
// further down.
Bytes nested_map(const std::vector<std::optional<Bytes>>& slots) {
	return flex_save_entry("map01", flex_with_slots("<GAMEDAT>/map01/", slots));
}

// Sets only the name and the data, binary or not. The stated_ fields stay at their defaults until
// a case overrides them.
Zip_entry hostile_save_stored(const std::string& name, const Bytes& data) {
	Zip_entry e;
	e.name = name;
	e.data = data;
	return e;
}

// Here the good npc.dat stands first, unlike in flex_of. A refused zip thus holds a sound file
// ahead of its bad entry, and that file must not reach the gamedat either.
Bytes zip_of(std::vector<Zip_entry> entries) {
	entries.insert(entries.begin(), Zip_entry::file("npc.dat", "restored"));
	return zip_save("hostile", entries, "hostile");
}

Bytes records_of(const std::vector<Save_record>& records) {
	return save_records(records);
}

// Overwrites one index record, the 32-bit offset and then the size four bytes after it. The Flex
// is taken by value, so the caller's copy stays whole for the next case.
Bytes with_index(Bytes flex, size_t slot, uint32_t offset, uint32_t size) {
	poke_u32_le(flex, flex_index_record(slot), offset);
	poke_u32_le(flex, flex_index_record(slot) + 4, size);
	return flex;
}

// Builds the table by making a sound save and then spoiling one thing in it. As a rule, a bad name
// or a bad nested Flex costs only that part, while a broken outer structure, a bad size or a bad
// CRC refuses the whole save.
std::vector<Hostile_case> hostile_cases() {
	const char* unsafe = "Skipped a file with an unsafe name in a saved game";
	const char* not_flex = "is not a valid flex file";
	const Bytes evil = bytes_of("evil");
	std::vector<Hostile_case> cases;
	// Flex entries.
	for (const char* name : {"../evil", "/tmp/evil", "C:evil", "..\\evil", "a\\..\\evil", "x..", ".."}) {
		// The name serves as the label too. "x.." is in the list although it climbs nowhere: two
		// dots in a row are enough to have a name skipped.
		cases.push_back({name, flex_of({flex_save_entry(name, evil)}), Outcome::skipped, unsafe});
	}
	cases.push_back({"flex name of a dot", flex_of({flex_save_entry(".", evil)}), Outcome::skipped, unsafe});
	cases.push_back({"nested unsafe name", flex_of({nested_map({flex_save_entry("../../evil", evil)})}),
	                 Outcome::skipped, unsafe});
	cases.push_back({"map entry that is no Flex", flex_of({flex_save_entry("map01", evil)}), Outcome::skipped,
	                 not_flex});
	cases.push_back({"map entry with a dotted name", flex_of({flex_save_entry("map..", evil)}), Outcome::skipped,
	                 unsafe});
	{
		Bytes nested = flex_with_slots("<GAMEDAT>/map01/", {flex_save_entry("u7ireg00", evil)});
		// Byte 84 holds the entry count. At eight bytes an index record, 0x10000000 entries would
		// need 0x80000000 bytes, which no longer fits a signed 32-bit number.
		poke_u32_le(nested, 84, 0x10000000);
		// The same kind of damage refuses the save when it is in the outer Flex, but here it is
		// confined to one map entry, so only that entry is lost.
		cases.push_back({"map entry whose count runs past it", flex_of({flex_save_entry("map01", nested)}),
		                 Outcome::skipped, not_flex});
	}
	const Bytes plain = flex_of({flex_save_entry("schedule.dat", bytes_of("s"))});
	cases.push_back({"count past the file", [&] {
		                 Bytes b = plain;
		                 poke_u32_le(b, 84, 0x7FFFFFFF);
		                 return b;
	                 }(),
	                 Outcome::refused, not_flex});
	// The Flex header takes 128 bytes, so 140 leave room for one index record of eight bytes and
	// half of the next, while the count still says three.
	cases.push_back({"truncated index", Bytes(plain.begin(), plain.begin() + 140), Outcome::refused, not_flex});
	// 128 + 0xFFFFFFF0 wraps to 112 in 32 bits, which lies inside the file. The bounds check must
	// therefore not rely on a 32-bit sum.
	cases.push_back({"huge entry size", with_index(plain, 1, 128, 0xFFFFFFF0), Outcome::refused, not_flex});
	// As a signed 32-bit number this size is the lowest negative one, so a check that only looks
	// for sizes that are too large would let it pass.
	cases.push_back({"negative entry size", with_index(plain, 1, 128, 0x80000000), Outcome::refused, not_flex});
	// 0x7FFFFFF0 + 40 is 0x80000018, just beyond the signed 32-bit range; a signed sum would come
	// out negative and seem to lie before the end.
	cases.push_back({"offset past the end", with_index(plain, 1, 0x7FFFFFF0, 40), Outcome::refused, not_flex});
	// 300 bytes are more than a whole header, so it is the missing magic that refuses this file
	// and not its length.
	cases.push_back({"no Flex magic", Bytes(300, 0), Outcome::refused, not_flex});
	// Zip entries.
	for (const char* name : {"../evil", "/tmp/evil", "C:evil", "a\\evil", "map01/../../evil", "a..b"}) {
		// "a..b" is skipped by the same two-dot rule as "x.." above, although it would stay in the
		// directory.
		cases.push_back({name, zip_of({hostile_save_stored(name, evil)}), Outcome::skipped, unsafe});
	}
	cases.push_back({"zip name of a dot", zip_of({hostile_save_stored(".", evil)}), Outcome::skipped, unsafe});
	// The GAMEDAT entry holds a run of named records instead of one file. An empty run comes first
	// here, so the bad name is met after such an entry has been handled.
	cases.push_back({"unsafe entry after GAMEDAT",
	                 zip_of({hostile_save_stored("GAMEDAT", records_of({})), hostile_save_stored("../evil", records_of({{"u7ireg00", evil}}))}),
	                 Outcome::skipped, unsafe});
	// Record names are checked one by one, apart from the name of the entry around them. Even the
	// plain "a/b" is skipped: a record may not name a subdirectory.
	cases.push_back({"unsafe records",
	                 zip_of({hostile_save_stored("GAMEDAT", records_of({{"../evil", evil}, {"a/b", evil}, {"C:x", evil}}))}),
	                 Outcome::skipped, unsafe});
	cases.push_back({"unsafe record of a map",
	                 zip_of({hostile_save_stored("GAMEDAT", records_of({})), hostile_save_stored("map01", records_of({{"../../evil", evil}}))}),
	                 Outcome::skipped, unsafe});
	{
		Bytes negative = records_of({{"npc.dat", evil}});
		// The size of the first record starts at byte 12. All bits set reads as -1 when the size
		// is taken as signed.
		poke_u32_le(negative, 12, 0xFFFFFFFF);
		cases.push_back({"negative record size", zip_of({hostile_save_stored("GAMEDAT", negative)}), Outcome::refused,
		                 "Bad file size in a saved game"});
		Bytes longer = records_of({{"npc.dat", evil}});
		// The record claims 1000 bytes, but only the four of "evil" follow before the entry ends.
		poke_u32_le(longer, 12, 1000);
		cases.push_back({"record longer than its entry", zip_of({hostile_save_stored("GAMEDAT", longer)}), Outcome::refused,
		                 "Bad file size in a saved game"});
		Bytes cut = records_of({{"npc.dat", evil}});
		// The size field covers bytes 12 to 15, so cutting at 14 leaves half of it, and the read
		// of the size itself fails.
		cut.resize(14);
		cases.push_back({"record entry cut short", zip_of({hostile_save_stored("GAMEDAT", cut)}), Outcome::refused,
		                 "Couldn't read for size"});
	}
	{
		Zip_entry lying = Zip_entry::file("schedule.dat", "some schedules", true);
		// The text is 14 bytes long, so a read of the stated 1000 runs out of data.
		lying.stated_size = 1000;
		cases.push_back({"zip size larger than the data", zip_of({lying}), Outcome::refused,
		                 "Error reading current from zip"});
		Zip_entry shorter = Zip_entry::file("schedule.dat", "some schedules", true);
		// Reading the stated 4 of 14 bytes succeeds, and the mismatch shows only when the entry is
		// closed. The close must be checked as well as the read.
		shorter.stated_size = 4;
		cases.push_back({"zip size smaller than the data", zip_of({shorter}), Outcome::refused,
		                 "Error closing current in zip"});
		Zip_entry bomb = Zip_entry::file("schedule.dat", "some schedules", true);
		bomb.stated_size = 0xFFFFFFF0;
		cases.push_back({"zip size past the bound", zip_of({bomb}), Outcome::refused, "Error reading current from zip"});
		Zip_entry crc = Zip_entry::file("schedule.dat", "some schedules");
		// minizip compares the CRC when the entry is closed, after its data has been handed out.
		// Data that was read must not count as restored before that.
		crc.stated_crc = 1234;
		cases.push_back({"zip CRC that does not match", zip_of({crc}), Outcome::refused, "Error closing current in zip"});
		Zip_entry past = Zip_entry::file("schedule.dat", "some schedules");
		// The entry claims about 2 GiB of compressed data in a file of a few hundred bytes, with a
		// stated size of about 8 MiB.
		past.stated_compressed_size = 0x7FFFFFFF;
		past.stated_size = 0x7FFFFF;
		cases.push_back({"compressed size past the file", zip_of({past}), Outcome::refused,
		                 "Error reading current from zip"});
	}
	// Methods minizip would hand out raw, their CRC unchecked.
	for (const uint16_t method : {12, 14, 93}) {
		Zip_entry odd = Zip_entry::file("schedule.dat", "BZh91AY&SY compressed");
		odd.stated_method = method;
		// The wrong CRC stays unnoticed if the bytes are taken raw, so the method has to be
		// rejected when the entry is opened.
		odd.stated_crc = 1234;
		cases.push_back({"entry of an undecoded method", zip_of({odd}), Outcome::refused,
		                 "Error opening current from zipfile"});
		// The same two changes on the GAMEDAT entry, which fails with a message of its own and so
		// needs its own row.
		Zip_entry records = hostile_save_stored("GAMEDAT", records_of({{"npc.dat", evil}}));
		records.stated_method = method;
		records.stated_crc = 1234;
		cases.push_back({"records of an undecoded method", zip_of({records}), Outcome::refused,
		                 "Couldn't open current file"});
	}
	return cases;
}

class Hostile_save_test : public Save_test {};

TEST_F(Hostile_save_test, nothing_lands_outside_and_refused_saves_change_nothing) {
	// No sound part of the table's saves holds u7ireg00, so its "objects" must survive a skipped
	// case, and npc.dat must change from "before" to "restored".
	const Gamedat_tree before{{"npc.dat", bytes_of("before")}, {"usecode.dat", bytes_of("before")},
	                          {"u7ireg00", bytes_of("objects")}};
	for (const Hostile_case& c : hostile_cases()) {
		SCOPED_TRACE(c.what);
		fs::remove_all(gamedat);
		write_tree(gamedat, before);
		const std::string path = write_save("hostile.sav", c.save);
		// Taken after the save is written, so that the save file itself does not count as a
		// change.
		const Gamedat_tree outside = outside_gamedat();
		// gtest allows one capture of each stream at a time, so both must be ended before the loop
		// comes round again.
		testing::internal::CaptureStderr();
		testing::internal::CaptureStdout();
		Outcome seen = Outcome::skipped;
		try {
			gwin->restore_gamedat(path);
		} catch (const file_read_exception&) {
			seen = Outcome::refused;
		}
		// Only ends the capture; the text is not looked at.
		testing::internal::GetCapturedStdout();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(seen, c.outcome);
		EXPECT_NE(err.find(c.message), std::string::npos) << err;
		EXPECT_EQ(outside_gamedat(), outside);
		// The absolute name in the table is looked for by itself. The file must not exist before
		// the test runs.
		EXPECT_FALSE(fs::exists("/tmp/evil"));
		const Gamedat_tree after = read_tree(gamedat);
		if (c.outcome == Outcome::skipped) {
			EXPECT_EQ(after.at("npc.dat"), bytes_of("restored"));
			EXPECT_EQ(after.at("u7ireg00"), bytes_of("objects"));
			for (const auto& [name, bytes] : after) {
				// Looks at the contents and not the names, so hostile data stored under a
				// corrected name fails too.
				EXPECT_NE(bytes, bytes_of("evil")) << name;
			}
		} else {
			EXPECT_EQ(after, before);
		}
		EXPECT_FALSE(staging_left_behind());
		EXPECT_FALSE(gwin->is_loading_screen_up());
	}
}

// The loop wraps the innermost Flex eight times and flex_of adds the outer file, which makes ten
// Flex files one inside the other. Too great a depth is reported like a broken nested Flex: that
// entry is given up and the restore goes on to npc.dat.
TEST_F(Hostile_save_test, a_flex_nested_too_deep_stops_unpacking_it) {
	Bytes inner = flex_with_slots("<GAMEDAT>/map01/", {flex_save_entry("u7ireg00", bytes_of("deep"))});
	for (int level = 0; level < 8; ++level) {
		inner = flex_with_slots("<GAMEDAT>/map01/", {flex_save_entry("map01", inner)});
	}
	testing::internal::CaptureStderr();
	gwin->restore_gamedat(write_save("deep.sav", flex_of({flex_save_entry("map01", inner)})));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("is not a valid flex file"), std::string::npos);
	EXPECT_EQ(read_tree(gamedat).at("npc.dat"), bytes_of("restored"));
}
} // namespace
