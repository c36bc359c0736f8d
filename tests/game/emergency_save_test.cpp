#include "game/emergency_save.h"

#include "actors/actor.h"
#include "files/data_source.h"
#include "files/path_aliases.h"
#include "game/save_test_fixture.h"
#include "game/savegame.h"
#include "support/failing_writes.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
class Emergency_save_test : public Save_test {
protected:
	void SetUp() override {
		Save_test::SetUp();
		gwin->set_main_actor(&avatar);
		tree = synthetic_gamedat(true, true);
		write_tree(gamedat, tree);
	}
	std::string crash(const char* name = nullptr) {
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		write_emergency_save(*gwin, name);
		testing::internal::GetCapturedStdout();
		return testing::internal::GetCapturedStderr();
	}
	void expect_gamedat_untouched() {
		EXPECT_EQ(read_tree(gamedat), tree);
		EXPECT_FALSE(fs::exists(gamedat.string() + ".crashtemp"));
		EXPECT_EQ(Path_aliases::expand_path("<GAMEDAT>"), gamedat.string());
	}
	Actor avatar;
	Gamedat_tree tree;
};

TEST_F(Emergency_save_test, lands_in_the_first_free_slot_and_leaves_the_gamedat_alone) {
	write_save("orvan00si.sav", "taken");
	write_save("orvan01si.sav", "taken");
	const std::string err = crash();
	EXPECT_NE(err.find("Trying to create an emergency save named \"Crash Save\""), std::string::npos) << err;
	EXPECT_NE(err.find(" attempting to save current gamestate to gamedat"), std::string::npos);
	EXPECT_NE(err.find(" attempting to save gamedat as \"Crash Save\""), std::string::npos);
	expect_gamedat_untouched();
	EXPECT_EQ(read_text(savegame / "orvan00si.sav"), "taken");
	ASSERT_TRUE(fs::exists(savegame / "orvan02si.sav"));
	EXPECT_EQ(gwin->get_save_name(2), "Crash Save");

	// The save holds the game of the moment: its own save information, no
	// thumbnail, the other files as they were.
	fs::remove_all(gamedat);
	gwin->restore_slot(2);
	Gamedat_tree restored = read_tree(gamedat);
	EXPECT_FALSE(restored.contains("scrnshot.shp"));
	EXPECT_NE(restored.at("saveinfo.dat"), tree.at("saveinfo.dat"));
	EXPECT_NE(restored.at("orvan.ver"), tree.at("orvan.ver"));
	for (const char* kept : {"identity", "notebook.xml", "friendbar.dat", "u7ireg05"}) {
		EXPECT_EQ(restored.at(kept), tree.at(kept)) << kept;
	}
	// The NPC files are the live NPCs', written for the save.
	std::ostringstream npcs;
	{
		OStreamDataSource out(&npcs);
		testing::internal::CaptureStdout();
		gwin->write_npc_file(out);
		testing::internal::GetCapturedStdout();
	}
	const std::string written = npcs.str();
	EXPECT_EQ(restored.at("npc.dat"), Bytes(written.begin(), written.end()));
	// Map folders are not copied: only map 0 is in the map list here.
	EXPECT_FALSE(restored.contains("map01/u7ireg00"));
}

TEST_F(Emergency_save_test, a_name_is_used_as_the_title) {
	crash("Before the dragon");
	EXPECT_EQ(gwin->get_save_name(0), "Before the dragon");
	expect_gamedat_untouched();
}

TEST_F(Emergency_save_test, no_free_slot_means_no_save) {
	for (int slot = 0; slot < 1000; ++slot) {
		std::ofstream((savegame / ("orvan" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + "si.sav")));
	}
	const std::string err = crash();
	EXPECT_NE(err.find(" unable to find free save number for emergency save"), std::string::npos);
	EXPECT_EQ(err.find("attempting"), std::string::npos);
	expect_gamedat_untouched();
}

TEST_F(Emergency_save_test, a_failing_save_still_puts_everything_back) {
	root.write("gamedat.crashtemp/leftover", "from an earlier crash");
	std::string err;
	{
		// The copies go through, the save information cannot be written.
		Failing_writes failing(20);
		err = crash();
	}
	EXPECT_NE(err.find(" emergency save failed"), std::string::npos) << err;
	expect_gamedat_untouched();
	EXPECT_FALSE(fs::exists(savegame / "orvan00si.sav"));
}

TEST_F(Emergency_save_test, only_a_sibling_of_a_real_gamedat_folder_is_removed) {
	for (const char* where : {"/", ""}) {
		SCOPED_TRACE(where);
		Path_aliases::set_alias("<GAMEDAT>", where);
		const std::string err = crash();
		EXPECT_NE(err.find("unable to make a working copy"), std::string::npos) << err;
		EXPECT_FALSE(fs::exists(savegame / "orvan00si.sav"));
	}
	Path_aliases::set_alias("<GAMEDAT>", gamedat.string());
	expect_gamedat_untouched();
}
} // namespace

namespace {
// A notebook the game never read holds the only copy of the notes: when it
// cannot be copied (here a pipe stands in for a file the disk had no room
// to copy), the save lacks it and says so, rather than holding an empty
// notebook in its place.
TEST_F(Emergency_save_test, a_notebook_that_would_not_copy_is_left_out_not_replaced) {
	fs::remove(gamedat / "notebook.xml");
	ASSERT_EQ(mkfifo((gamedat / "notebook.xml").c_str(), 0644), 0);
	const std::string err = crash();
	EXPECT_NE(err.find("could not copy 'notebook.xml' whole"), std::string::npos) << err;
	if (fs::exists(savegame / "orvan00si.sav")) {
		EXPECT_EQ(gwin->get_save_name(0), "Crash Save (incomplete)");
		fs::remove_all(gamedat);
		ASSERT_TRUE(gwin->restore_slot(0));
		const Gamedat_tree restored = read_tree(gamedat);
		EXPECT_FALSE(restored.contains("notebook.xml"))
		    << "a notebook of " << restored.at("notebook.xml").size() << " bytes stands in for the one not copied";
		EXPECT_EQ(restored.at("npc.dat").empty(), false);
	}
}
} // namespace
