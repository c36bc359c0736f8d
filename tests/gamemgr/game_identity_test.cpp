/*
 * Builds small archives in memory, damages some of them, and checks which identity string the
 * reader gets from each. Most checks pass through identity_of, which wraps the bytes in a data
 * source; the last test goes through a file on disk instead. A result equal to the fallback means
 * that no identity was taken from the input.
 */
#include "gamemgr/game_identity.h"

#include "files/data_source.h"
#include "files/exceptions.h"
#include "support/save_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace test_support;

namespace {
std::string identity_of(const Bytes& bytes, const std::string& fallback = "fallback") {
	IBufferDataView source(bytes.data(), bytes.size());
	return read_identity_from_source("test", &source, fallback);
}

Zip_entry stored(const std::string& name, const Bytes& data) {
	Zip_entry e;
	e.name = name;
	e.data = data;
	return e;
}

TEST(Game_identity, flex_and_zip_archives_carry_their_identity) {
	struct Case {
		const char* what;
		Bytes archive;
		std::string identity;
	};
	// The text ends at the first 0x1A, CR or NUL: "BG\r\n" gives "BG". The deflated entry passes
	// its length, 13, so that the NUL after the 11 letters and the x behind it reach the archive.
	// A zip without the entry gives "*", not the caller's fallback.
	const Case cases[] = {
	    {"flex entry", flex_with_slots("t", {flex_save_entry("npc.dat", bytes_of("x")),
	                                         flex_save_entry("identity", bytes_of("ULTIMA7\x1a" "more"))}),
	     "ULTIMA7"},
	    {"flex entry ended by CR", flex_with_slots("t", {flex_save_entry("identity", bytes_of("BG\r\n"))}), "BG"},
	    {"flex names compared exactly", flex_with_slots("t", {flex_save_entry("IDENTITY", bytes_of("X"))}),
	     "fallback"},
	    {"flex entry of its name alone", flex_with_slots("t", {flex_save_entry("identity", {})}), "fallback"},
	    {"flex without the entry", flex_with_slots("t", {flex_save_entry("npc.dat", bytes_of("x"))}), "fallback"},
	    {"zip entry in any case", build_zip({stored("Identity", bytes_of("SERPENT ISLE"))}), "SERPENT ISLE"},
	    {"deflated zip entry", build_zip({Zip_entry::file("identity", std::string("SILVER SEED\0x", 13), true)}),
	     "SILVER SEED"},
	    {"zip without the entry", build_zip({stored("npc.dat", bytes_of("x"))}), "*"},
	    {"neither", bytes_of("just some bytes"), "fallback"},
	    {"nothing", {}, "fallback"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(identity_of(c.archive), c.identity) << c.what;
	}
	EXPECT_EQ(read_identity_from_source("test", nullptr, "none"), "none");
}

TEST(Game_identity, damaged_indexes_are_not_followed) {
	Bytes flex = flex_with_slots("t", {flex_save_entry("identity", bytes_of("ULTIMA7"))});
	// An overstated entry count alone does not spoil the lookup: the real first record is still
	// found.
	Bytes huge_count = flex;
	poke_u32_le(huge_count, 84, 0xFFFFFFFF);
	EXPECT_EQ(identity_of(huge_count), "ULTIMA7");
	Bytes past = flex;
	poke_u32_le(past, flex_index_record(0), 0x7FFFFFF0);
	EXPECT_EQ(identity_of(past), "fallback");
	// The start stays valid here. Added in 32 bits, this size would wrap to one below the start,
	// so a plain end check could pass; the fallback is expected, not a shortened text.
	Bytes long_size = flex;
	poke_u32_le(long_size, flex_index_record(0) + 4, 0xFFFFFFFF);
	EXPECT_EQ(identity_of(long_size), "fallback");
}

TEST(Game_identity, files_give_the_fallback_when_missing) {
	Temp_dir dir;
	// Must run before the write below, while the directory is still empty.
	EXPECT_EQ(read_game_identity((dir.path() / "initgame.dat").string(), "the title"), "the title");
	const std::string path =
	    dir.write("initgame.dat", flex_with_slots("t", {flex_save_entry("identity", bytes_of("FORGE"))}));
	EXPECT_EQ(read_game_identity(path, "the title"), "FORGE");
}
} // namespace
