/*
 * Saves and restores synthetic games through a Game_window and compares the results with expected
 * trees and with saves assembled independently of the engine. The typical path is to set game_type
 * and save_compression_level, fill the gamedat directory, save, wipe or dirty the directory,
 * restore, then compare. Level 0 selects the Flex layout, while 1 and 2 select two zip layouts.
 * These settings are globals that Save_test resets between tests but not between passes of a loop,
 * so the loops assign them again at each pass. The naming tests run without that fixture.
 */
#include "game/savegame.h"

#include "files/exceptions.h"
#include "files/replacing_file.h"
#include "game/save_test_fixture.h"
#include "support/failing_writes.h"

#include <gtest/gtest.h>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// Pairs a game type with the suffix its saves carry. NO_GAME is listed with "dev", so an unset
// game shares its slot names with DEV_GAME.
struct Game_case {
	Orvan_Game type;
	const char* suffix;
};

// The slot number is padded to at least two digits and is never cut: with the suffix "si", slot 7
// gives orvan07si.sav and slot 123 gives orvan123si.sav.
TEST(Save_names, suffix_and_slot_file_follow_the_game_type) {
	const Game_case cases[] = {{BLACK_GATE, "bg"}, {SERPENT_ISLE, "si"}, {DEV_GAME, "dev"}, {NO_GAME, "dev"}};
	for (const Game_case& c : cases) {
		game_type = c.type;
		EXPECT_STREQ(save_game_suffix(), c.suffix);
		EXPECT_EQ(save_slot_file_name(7), std::string("<SAVEGAME>/orvan07") + c.suffix + ".sav");
		EXPECT_EQ(save_slot_file_name(123), std::string("<SAVEGAME>/orvan123") + c.suffix + ".sav");
	}
	// Plain TESTs have no TearDown to put the global back, so it is done here before another test
	// can see DEV_GAME or Black Gate names.
	game_type = NO_GAME;
}

// The list depends on the game: Serpent Isle has one more file than Black Gate. Its order is
// checked too, since keyring.dat must sit at index 9 with notebook.xml last.
TEST(Save_names, file_list_and_object_files) {
	game_type = BLACK_GATE;
	EXPECT_EQ(save_file_list().size(), 10u);
	game_type = SERPENT_ISLE;
	const std::vector<std::string> list = save_file_list();
	// Fatal on a wrong size, because list[9] below would otherwise read past the end.
	ASSERT_EQ(list.size(), 11u);
	EXPECT_EQ(list.front(), "<GAMEDAT>/orvan.ver");
	EXPECT_EQ(list[9], "<GAMEDAT>/keyring.dat");
	EXPECT_EQ(list.back(), "<GAMEDAT>/notebook.xml");
	game_type = NO_GAME;
	// Object file and map numbers are both written as two hex digits: 0x1a gives u7ireg1a and map
	// 0x12 gives map12, not map18. Map 0 has no directory of its own, so its files lie directly in
	// the gamedat directory.
	EXPECT_EQ(save_object_file_name(0, 0x1a), "<GAMEDAT>/u7ireg1a");
	EXPECT_EQ(save_object_file_name(1, 0x8f), "<GAMEDAT>/map01/u7ireg8f");
	EXPECT_EQ(save_map_directory(0), "<GAMEDAT>/");
	EXPECT_EQ(save_map_directory(0x12), "<GAMEDAT>/map12/");
}

// Names are judged as plain text, without touching the disk. Any ".." is refused, even inside a
// word as in "a..b", while a single "." component passes when subdirectories are allowed. The name
// with an embedded NUL is built with an explicit length of 3; without it the string would end at
// the NUL and become "a", an acceptable name.
TEST(Save_names, unsafe_names_are_told_apart) {
	struct Case {
		std::string name;
		bool flat; // safe without subdirectories
		bool nested; // safe with them
	};
	const Case cases[] = {
	    {"npc.dat", true, true},
	    {"map01/u7ireg00", false, true},
	    {"", false, false},
	    {"/etc/passwd", false, false},
	    {"../evil", false, false},
	    {"a/../../b", false, false},
	    {"a..b", false, false},
	    {"C:evil", false, false},
	    {"a\\b", false, false},
	    {std::string("a\0b", 3), false, false},
	    {".hidden", true, true},
	    {"a/./b", false, true},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(is_safe_save_entry_name(c.name, false), c.flat) << c.name;
		EXPECT_EQ(is_safe_save_entry_name(c.name, true), c.nested) << c.name;
	}
	// Containment is strict and goes by path components. The directory itself does not count, with
	// or without a trailing slash. "/g/x/../../h" resolves to "/h", and "/gx/a" merely begins with
	// the same letters as "/g".
	EXPECT_TRUE(save_target_is_inside("/g", "/g/a"));
	EXPECT_TRUE(save_target_is_inside("/g/", "/g/map01/a"));
	EXPECT_FALSE(save_target_is_inside("/g", "/g"));
	EXPECT_FALSE(save_target_is_inside("/g", "/g/"));
	EXPECT_FALSE(save_target_is_inside("/g", "/g/x/../../h"));
	EXPECT_FALSE(save_target_is_inside("/g", "/gx/a"));
}

// The layouts as the engine writes them, compared with saves built byte by
// byte from the layout.
class Save_layout_test : public Save_test {};

// The two Serpent Isle cases differ just in the screenshot and expect the same 161 slots, so an
// absent optional file must leave its slot unfilled rather than shift the later ones. The Black
// Gate pair shows the same for keyring.dat.
TEST_F(Save_layout_test, flex_save_matches_the_layout_byte_for_byte) {
	struct Case {
		Orvan_Game type;
		bool keyring;
		bool screenshot;
		size_t slots;
	};
	// 158 or 159 slots for the save file list and the optional files, one
	// more per map; unfilled slots read 0, 0.
	const Case cases[] = {{SERPENT_ISLE, true, false, 161},
	                      {SERPENT_ISLE, true, true, 161},
	                      {BLACK_GATE, true, true, 160},
	                      {BLACK_GATE, false, false, 160}};
	// The fixture starts at level 1, which would write a zip instead.
	save_compression_level = 0;
	for (const Case& c : cases) {
		game_type = c.type;
		const Gamedat_tree tree = synthetic_gamedat(c.keyring, c.screenshot);
		fill_gamedat(tree);
		gwin->save_gamedat(save_path("flex.sav"), "My save title");
		const Bytes written = read_file(save_path("flex.sav"));
		const Bytes expected = flex_save_of("My save title", tree, synthetic_maps, c.type == BLACK_GATE);
		EXPECT_EQ(written, expected) << "game " << c.type << " keyring " << c.keyring;
		ASSERT_GE(written.size(), 128u);
		// The slot count is stored low byte first from offset 84, so 161 is the bytes 161 and 0.
		// The size assertion above keeps these reads within the file.
		EXPECT_EQ(written[84] | written[85] << 8, static_cast<int>(c.slots));
	}
}

// A zip save carries its title twice: cut to a fixed-length prefix ahead of the archive, and in
// full as the archive comment. Entry order is part of the layout, so entries are compared by
// position and not looked up by name.
TEST_F(Save_layout_test, zip_saves_hold_the_files_in_order) {
	for (const int level : {1, 2}) {
		for (const Orvan_Game type : {SERPENT_ISLE, BLACK_GATE}) {
			game_type = type;
			save_compression_level = level;
			const Gamedat_tree tree = synthetic_gamedat(true, true);
			fill_gamedat(tree);
			const std::string title = "A title of more than eighty characters, which the prefix cuts short...!";
			// One copy of the title is 71 characters, which the prefix could hold whole. Doubled
			// it is 142, so the prefix has to cut it while the comment must still return all of
			// it.
			gwin->save_gamedat(save_path("zip.sav"), title + title);
			const Bytes written = read_file(save_path("zip.sav"));
			ASSERT_GT(written.size(), 80u);
			const Bytes prefix = save_title_prefix(title + title);
			EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), written.begin()));
			const Zip_contents zip = read_zip(written);
			ASSERT_TRUE(zip.ok) << "level " << level;
			EXPECT_EQ(zip.comment, title + title);
			const auto expected = zip_save_entries_of(level, tree, synthetic_maps, type == BLACK_GATE);
			ASSERT_EQ(zip.entries.size(), expected.size()) << "level " << level;
			for (size_t i = 0; i < expected.size(); ++i) {
				EXPECT_EQ(zip.entries[i].name, expected[i].first);
				EXPECT_EQ(zip.entries[i].data, expected[i].second) << expected[i].first;
				// Method 8 is deflate, expected for each entry at both levels.
				EXPECT_EQ(zip.entries[i].method, 8);
			}
		}
	}
}

// At level 2 the files are packed as records inside one GAMEDAT entry and one entry per further
// map. friendbar.dat is 13 characters long, one more than a record name keeps, so it gets an entry
// of its own where the name survives.
TEST_F(Save_layout_test, level_two_saves_friendbar_whole_before_the_records) {
	save_compression_level = 2;
	const Gamedat_tree tree = synthetic_gamedat();
	fill_gamedat(tree);
	gwin->save_gamedat(save_path("zip.sav"), "t");
	const Zip_contents zip = read_zip(read_file(save_path("zip.sav")));
	ASSERT_TRUE(zip.ok);
	std::vector<std::string> names;
	for (const auto& e : zip.entries) {
		names.push_back(e.name);
	}
	EXPECT_EQ(names, (std::vector<std::string>{"saveinfo.dat", "identity", "friendbar.dat", "GAMEDAT", "map01"}));
	EXPECT_EQ(zip.entries[2].data, tree.at("friendbar.dat"));
}

// save_gamedat_zip reports the refusal through its return value and must not leave even an empty
// file behind.
TEST_F(Save_layout_test, level_setting_below_one_writes_no_zip) {
	save_compression_level = 0;
	fill_gamedat(synthetic_gamedat());
	EXPECT_FALSE(gwin->save_gamedat_zip(save_path("zip.sav"), "t"));
	EXPECT_FALSE(fs::exists(save_path("zip.sav")));
}

// Saves in every layout and game come back byte for byte; the clean-up list
// goes, object files the save does not hold stay.
class Save_round_trip_test : public Save_test {};

TEST_F(Save_round_trip_test, every_layout_restores_the_gamedat_it_saved) {
	for (const int level : {0, 1, 2}) {
		for (const Orvan_Game type : {BLACK_GATE, SERPENT_ISLE}) {
			SCOPED_TRACE("level " + std::to_string(level) + " game " + std::to_string(type));
			game_type = type;
			save_compression_level = level;
			// Level 1 runs without a screenshot, so there the stale scrnshot.shp written below has
			// to be removed by the restore, not overwritten.
			const Gamedat_tree tree = synthetic_gamedat(true, level != 1);
			fill_gamedat(tree);
			gwin->save_gamedat(save_path("round.sav"), "Round trip");

			fs::remove_all(gamedat);
			// Leftovers of another game. Those the save also holds must be replaced, and those on
			// the clean-up list must go. u7ireg10 is an object file absent from the save, so it
			// must survive and is added to the expected tree.
			Gamedat_tree stale;
			stale["usecode.dat"] = bytes_of("stale");
			stale["u7nbuf.dat"] = bytes_of("stale");
			stale["scrnshot.shp"] = bytes_of("stale");
			stale["u7ireg10"] = bytes_of("kept");
			stale["map01/u7ireg00"] = bytes_of("overwritten");
			write_tree(gamedat, stale);

			// Captured and dropped, so that whatever the restore prints stays out of the test log.
			testing::internal::CaptureStdout();
			gwin->restore_gamedat(save_path("round.sav"));
			testing::internal::GetCapturedStdout();
			Gamedat_tree expected = tree;
			expected["u7ireg10"] = bytes_of("kept");
			if (type == BLACK_GATE && level == 2) {
				// Black Gate saves keyring.dat only when it is there: it is.
				EXPECT_TRUE(read_tree(gamedat).contains("keyring.dat"));
			}
			EXPECT_EQ(read_tree(gamedat), expected);
			EXPECT_FALSE(staging_left_behind());
			EXPECT_FALSE(gwin->is_loading_screen_up());
		}
	}
}

// Reads saves the engine did not write, so a mistake made alike in writing and reading cannot
// cancel itself out as it could in a round trip. The gamedat directory is removed before each
// restore, which therefore has to create it.
TEST_F(Save_round_trip_test, saves_built_from_the_layout_restore) {
	const Gamedat_tree tree = synthetic_gamedat(true, true);
	struct Case {
		const char* name;
		Bytes bytes;
	};
	const Case cases[] = {
	    {"flex", flex_save_of("t", tree, synthetic_maps, false)},
	    {"zip level 1", zip_save_of(1, "t", tree, synthetic_maps, false)},
	    {"zip level 2", zip_save_of(2, "t", tree, synthetic_maps, false)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		fs::remove_all(gamedat);
		const std::string path = write_save("built.sav", c.bytes);
		gwin->restore_gamedat(path);
		EXPECT_EQ(read_tree(gamedat), tree);
	}
}

// A record name keeps 12 characters, so friendbar.dat is stored as "friendbar.da". The restore
// must write it under the full name and leave no file under the cut one, while npc.dat, which
// fits, is unaffected.
TEST_F(Save_round_trip_test, a_cut_friendbar_record_comes_back_whole) {
	const std::vector<Save_record> records{{"friendbar.dat", bytes_of("bar")}, {"npc.dat", bytes_of("npcs")}};
	std::vector<Zip_entry> entries;
	// A leading "*" makes the identity match any game, so the comparison cannot stop this restore.
	entries.push_back(Zip_entry::file("identity", "*any"));
	Zip_entry gamedat_entry;
	gamedat_entry.name = "GAMEDAT";
	gamedat_entry.data = save_records(records);
	gamedat_entry.deflate = true;
	entries.push_back(gamedat_entry);
	gwin->restore_gamedat(write_save("old.sav", zip_save("old", entries, "old")));
	const Gamedat_tree restored = read_tree(gamedat);
	EXPECT_EQ(restored.at("friendbar.dat"), bytes_of("bar"));
	EXPECT_FALSE(restored.contains("friendbar.da"));
	EXPECT_EQ(restored.at("npc.dat"), bytes_of("npcs"));
}

TEST_F(Save_round_trip_test, empty_entries_and_records_are_passed_over) {
	// Map 0's missing object files are empty Flex entries; unfilled slots
	// read offset 0 and size 0.
	std::vector<std::optional<Bytes>> slots{flex_save_entry("identity", bytes_of("*x")), Bytes{},
	                                        flex_save_entry("npc.dat", bytes_of("n")), std::nullopt,
	                                        flex_save_entry("short", {})};
	// Of the five slots just two carry contents. The entry named "short" has a name but no data,
	// and it must not produce an empty file either.
	gwin->restore_gamedat(write_save("f.sav", flex_with_slots("t", slots)));
	EXPECT_EQ(read_tree(gamedat), (Gamedat_tree{{"identity", bytes_of("*x")}, {"npc.dat", bytes_of("n")}}));

	fs::remove_all(gamedat);
	Zip_entry records;
	records.name = "GAMEDAT";
	records.data = save_records({{"empty", {}}, {"npc.dat", bytes_of("n")}});
	// The same rule in a zip, for an empty entry and for an empty record within GAMEDAT. This save
	// has no identity entry at all and still restores.
	gwin->restore_gamedat(write_save("z.sav", zip_save("t", {Zip_entry::file("empty", ""), records}, "t")));
	EXPECT_EQ(read_tree(gamedat), (Gamedat_tree{{"npc.dat", bytes_of("n")}}));
}

// Slots, titles and identities.
class Save_slot_test : public Save_test {};

// Titles are kept in memory for slots 0 to 9. Slot 12 is written to disk like the others, but
// asking for its title gives an empty string.
TEST_F(Save_slot_test, slots_keep_their_titles) {
	fill_gamedat(synthetic_gamedat());
	save_compression_level = 0;
	gwin->save_to_slot(3, "Flex slot");
	save_compression_level = 2;
	gwin->save_to_slot(5, "Zip slot");
	gwin->save_to_slot(12, "Beyond the ten");
	EXPECT_TRUE(fs::exists(savegame / "orvan03si.sav"));
	EXPECT_TRUE(fs::exists(savegame / "orvan12si.sav"));
	EXPECT_EQ(gwin->get_save_name(3), "Flex slot");
	EXPECT_EQ(gwin->get_save_name(5), "Zip slot");
	EXPECT_EQ(gwin->get_save_name(12), "");

	// At 78 bytes the file is too short to yield a title, so slot 7 must read as empty and not as
	// a row of x's.
	root.write("save/orvan07si.sav", std::string(78, 'x'));
	// A second window knows nothing of the titles saved through gwin, so what it returns has to
	// come from the Flex and zip files themselves.
	Game_window fresh;
	fresh.read_slot_titles();
	EXPECT_EQ(fresh.get_save_name(3), "Flex slot");
	EXPECT_EQ(fresh.get_save_name(5), "Zip slot");
	EXPECT_EQ(fresh.get_save_name(7), "");
	EXPECT_EQ(fresh.get_save_name(0), "");
}

// Without a leading "*" the identity must match in full: "ULTIMA7x" is refused although it begins
// with the right name. The contents of npc.dat tell the outcome, since a refused restore raises no
// error and leaves the file reading "before".
TEST_F(Save_slot_test, identity_decides_whether_a_save_opens) {
	struct Case {
		std::string identity; // empty: none in the save
		bool opens;
	};
	// The game's identity is "ULTIMA7" (no initgame.dat: the title).
	const Case cases[] = {{"ULTIMA7", true}, {"*", true}, {"*OTHER", true}, {"SERPENT ISLE", false},
	                      {"ULTIMA7x", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.identity);
		fs::remove_all(gamedat);
		write_tree(gamedat, {{"npc.dat", bytes_of("before")}});
		const Bytes save = flex_with_slots(
		    "t", {flex_save_entry("identity", bytes_of(c.identity)), flex_save_entry("npc.dat", bytes_of("after"))});
		gwin->restore_gamedat(write_save("id.sav", save));
		EXPECT_EQ(read_tree(gamedat).at("npc.dat"), bytes_of(c.opens ? "after" : "before"));
	}
	// An identity that is empty (it ends at once) always asks, and the answer
	// is no.
	fs::remove_all(gamedat);
	write_tree(gamedat, {{"npc.dat", bytes_of("before")}});
	// The byte 0x1a ends an identity, so this one is empty and the "*" behind it must not be taken
	// as the match-any mark.
	const Bytes empty =
	    flex_with_slots("t", {flex_save_entry("identity", bytes_of("\x1a*")), flex_save_entry("npc.dat", bytes_of("x"))});
	gwin->restore_gamedat(write_save("id.sav", empty));
	EXPECT_EQ(read_tree(gamedat).at("npc.dat"), bytes_of("before"));
}

// When initgame.dat holds an identity, it replaces the title "ULTIMA7" in the comparison. Its copy
// ends in 0x1a and the save's does not, so the two match only if the terminator is left out of the
// comparison.
TEST_F(Save_slot_test, initgame_identity_is_the_one_compared) {
	root.write("static/initgame.dat", flex_with_slots("init", {flex_save_entry("identity", bytes_of("SILVER SEED\x1a"))}));
	const Bytes save = flex_with_slots(
	    "t", {flex_save_entry("identity", bytes_of("SILVER SEED")), flex_save_entry("npc.dat", bytes_of("after"))});
	gwin->restore_gamedat(write_save("id.sav", save));
	EXPECT_EQ(read_tree(gamedat).at("npc.dat"), bytes_of("after"));
}

// The same missing slot throws in normal play but gives just a warning while editing. Neither path
// may disturb the current gamedat directory.
TEST_F(Save_slot_test, a_missing_save_is_a_read_error_outside_editing) {
	write_tree(gamedat, {{"npc.dat", bytes_of("before")}});
	EXPECT_THROW(gwin->restore_slot(9), file_read_exception);
	game_is_editing = true;
	testing::internal::CaptureStderr();
	EXPECT_NO_THROW(gwin->restore_slot(9));
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Warning (map-editing): Couldn't open '<SAVEGAME>/orvan09si.sav'"), std::string::npos) << err;
	EXPECT_EQ(read_tree(gamedat), (Gamedat_tree{{"npc.dat", bytes_of("before")}}));
}

// Outside editing, a listed file that cannot be read aborts the save, leaving the slot's old
// contents in place and no temporary file beside it. While editing, the save goes through without
// the file, so the restored tree equals the original minus schedule.dat.
TEST_F(Save_slot_test, missing_gamedat_file_fails_the_save_unless_editing) {
	for (const int level : {0, 1, 2}) {
		SCOPED_TRACE(level);
		save_compression_level = level;
		Gamedat_tree tree = synthetic_gamedat();
		fill_gamedat(tree);
		const std::string old_save = write_save("orvan01si.sav", "the old save");
		fs::remove(gamedat / "schedule.dat");
		// The previous pass left this true, which would turn the expected exception into a
		// successful save.
		game_is_editing = false;
		EXPECT_THROW(gwin->save_to_slot(1, "new"), file_read_exception);
		EXPECT_EQ(read_text(old_save), "the old save");
		EXPECT_FALSE(fs::exists(old_save + Replacing_file::temporary_suffix));
		game_is_editing = true;
		gwin->save_to_slot(1, "new");
		// Emptied first so that the files compared below can have come from nowhere but the save.
		fs::remove_all(gamedat);
		gwin->restore_slot(1);
		tree.erase("schedule.dat");
		EXPECT_EQ(read_tree(gamedat), tree);
	}
}

// A save that fails at any of its writes reaches the caller as an error and
// leaves the slot's old save as it was.
class Interrupted_save_test : public Save_test {};

// First counts the writes of one successful save, then repeats the save once per write with that
// write refused. If the count were 6, six saves would run, failing at write 1, then 2, and so on
// to 6.
TEST_F(Interrupted_save_test, any_failed_write_keeps_the_old_save) {
	Gamedat_tree tree = synthetic_gamedat();
	// A smaller game keeps the number of writes down.
	std::erase_if(tree, [](const auto& e) { return e.first.find("u7ireg") != std::string::npos; });
	// One object file per map keeps both the top directory and map01 in play after the others are
	// dropped.
	tree["u7ireg00"] = bytes_of("objects");
	tree["map01/u7ireg00"] = bytes_of("more objects");
	for (const int level : {0, 1, 2}) {
		SCOPED_TRACE("level " + std::to_string(level));
		save_compression_level = level;
		fill_gamedat(tree);
		const std::string slot = save_path("orvan02si.sav");
		const Bytes old_save = bytes_of("the previous save, untouched");
		write_save("orvan02si.sav", old_save);
		uint64_t total = 0;
		{
			// Created without a number, it counts writes and refuses none. The block ends its life
			// before the failing ones are created.
			Failing_writes counting;
			gwin->save_to_slot(2, "counted");
			total = counting.writes();
		}
		// A count near zero would let the loop below pass having tested next to nothing.
		ASSERT_GT(total, 5u);
		// The counting save succeeded and replaced the slot, so the old contents are put back for
		// the failing saves to preserve.
		write_save("orvan02si.sav", old_save);
		for (uint64_t n = 1; n <= total; ++n) {
			SCOPED_TRACE("write " + std::to_string(n));
			Failing_writes failing(n);
			EXPECT_THROW(gwin->save_to_slot(2, "interrupted"), file_exception);
			// Shows that write n was really reached, so the exception came from the refusal and
			// not from something else.
			EXPECT_TRUE(failing.refused());
			EXPECT_EQ(read_file(slot), old_save);
			EXPECT_FALSE(fs::exists(slot + Replacing_file::temporary_suffix));
			// One broken write tends to spoil the passes after it, so the loop stops at the first
			// failure, with the trace naming the write.
			if (HasFailure()) {
				break;
			}
		}
		// The title in memory changes just on success: after all the failed attempts it is still
		// that of the counting save.
		EXPECT_EQ(gwin->get_save_name(2), "counted");
		// With no refusal in force any more, the same window must save and restore normally, so
		// the failures left no lasting state behind.
		gwin->save_to_slot(2, "complete");
		fs::remove_all(gamedat);
		gwin->restore_slot(2);
		EXPECT_EQ(read_tree(gamedat), tree);
	}
}
} // namespace
