// Whether a gamedat directory may be continued, where a new game's files come
// from, the step delay of set-up, and the reload after a restore.
#include "actors/main_actor.h"
#include "app/keybinder.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/game_identity.h"
#include "save_test_fixture.h"
#include "support/save_fixtures.h"
#include "support/world_files.h"
#include "tools/cheat.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace test_support;
namespace fs = std::filesystem;

namespace {
// Keeps in one place what the set-up tests share: the text the last init_gamedat call printed and
// an Avatar that outlives the calls using it. The tests write small files under root, run gwin's
// set-up on them and compare its answer, its output and the state it leaves.
class Gamedat_setup : public Save_test {
protected:
	// Drops the Avatar before the base fixture takes its world down. The flag and the alias are
	// not part of the temporary folder, so they are put back by hand, or the next test would start
	// with them.
	void TearDown() override {
		avatar.reset();
		original_gamedat = false;
		Path_aliases::remove_alias("<PATCH>");
		Save_test::TearDown();
	}
	// Asks to continue the directory as it stands, since false means that no new game is made. The
	// output is taken before returning because gtest allows one capture of stdout at a time.
	bool continued() {
		testing::internal::CaptureStdout();
		const bool ok = gwin->init_gamedat(false);
		out = testing::internal::GetCapturedStdout();
		return ok;
	}
	// A one-chunk world with a patch folder, and its Avatar, for the set-up.
	void one_chunk_world() {
		fs::create_directories(root.path() / "patch");
		Path_aliases::set_alias("<PATCH>", (root.path() / "patch").string());
		root.write("static/u7chunks", u7chunks_file({uniform_pattern(1)}, true));
		root.write("static/u7map", u7map_file({}));
		root.write("static/usecode", std::string());
		root.write("gamedat/flaginit", Bytes(2048, 0));
		// The window gets plain pointers, so the member keeps the Avatar alive until TearDown.
		avatar = Game_object::create<Main_actor>("Avatar", 40, 0);
		gwin->set_npc(avatar.get(), 0);
		gwin->set_main_actor(avatar.get());
	}
	std::string out;
	std::shared_ptr<Main_actor> avatar;
};
} // namespace

TEST_F(Gamedat_setup, IdentitiesAndRefusals) {
	struct Case {
		const char* what;
		const char* identity; // null: no identity file
		bool npc_dat;
		bool nbuf;
		bool editing;
		bool accepted;
		// The whole expected output. An empty text means the refusal came before the identity was
		// printed, as with a missing npc.dat; a wrong identity is printed first and then refused.
		const char* printed;
	};
	// The identity ends at the first CR, LF or Ctrl-Z and must then match in full:
	// "ULTIMA7\r\nmore" is read as ULTIMA7 and accepted, while ULTIMA7X is refused. Editing lifts
	// both the u7nbuf.dat and the npc.dat condition. In "\x1aZ" the Z is no hex digit, so the
	// escape stops before it; a letter from A to F there would be taken into it.
	const Case cases[] = {
	    {"line end CR LF", "ULTIMA7\r\nmore", true, false, false, true, "Gamedat identity ULTIMA7\n"},
	    {"no line end", "ULTIMA7", true, false, false, true, "Gamedat identity ULTIMA7\n"},
	    {"Ctrl-Z ends it", "ULTIMA7\x1aZ", true, false, false, true, "Gamedat identity ULTIMA7\n"},
	    {"another game", "SERPENT", true, false, false, false, "Gamedat identity SERPENT\n"},
	    {"a longer text", "ULTIMA7X", true, false, false, false, "Gamedat identity ULTIMA7X\n"},
	    {"no identity", nullptr, true, false, false, false, ""},
	    {"u7nbuf.dat present", "ULTIMA7", true, true, false, false, ""},
	    {"u7nbuf.dat while editing", "ULTIMA7", true, true, true, true, "Gamedat identity ULTIMA7\n"},
	    {"npc.dat missing", "ULTIMA7", false, false, false, false, ""},
	    {"npc.dat missing while editing", "ULTIMA7", false, false, true, true, "Gamedat identity ULTIMA7\n"},
	};
	for (const Case& c : cases) {
		// Starts each case from an empty directory, so that no npc.dat or u7nbuf.dat of the case
		// before decides the answer.
		fs::remove_all(gamedat);
		fs::create_directories(gamedat);
		if (c.identity != nullptr) {
			root.write("gamedat/identity", std::string(c.identity));
		}
		if (c.npc_dat) {
			root.write("gamedat/npc.dat", std::string("npcs"));
		}
		if (c.nbuf) {
			root.write("gamedat/u7nbuf.dat", std::string("x"));
		}
		game_is_editing = c.editing;
		EXPECT_EQ(continued(), c.accepted) << c.what;
		EXPECT_EQ(out, c.printed) << c.what;
		// EXPECT checks do not leave the loop, so this line is reached after a failed case too.
		game_is_editing = false;
	}
}

// Runs the same directory against two sources of the wanted identity. Without a static
// initgame.dat SERPENT is compared with the game's title and refused; with one, the text stored in
// that archive decides.
TEST_F(Gamedat_setup, IdentityComesFromTheStaticInitgame) {
	root.write("gamedat/identity", std::string("SERPENT\n"));
	root.write("gamedat/npc.dat", std::string("npcs"));
	EXPECT_FALSE(continued()) << "the fallback is the game's title";
	root.write("static/initgame.dat", flex_save_of("init", synthetic_gamedat(), synthetic_maps, false));
	// Read back from the archive instead of being spelled out, so the test follows whatever
	// identity the fixture writes there.
	const std::string expected = read_game_identity("<STATIC>/initgame.dat", "none");
	root.write("gamedat/identity", expected + "\n");
	EXPECT_TRUE(continued()) << expected;
}

TEST_F(Gamedat_setup, NewGameTakesThePatchInitgameFirst) {
	const Gamedat_tree game = synthetic_gamedat();
	root.write("static/initgame.dat", flex_save_of("static", game, synthetic_maps, false));
	struct Case {
		bool patch_alias;
		bool patch_file;
		bool original;
	};
	// Of the three cases only the last has both the alias and an archive behind it. A patch folder
	// without initgame.dat must still lead to the static archive, which is what original_gamedat
	// being true reports.
	const Case cases[] = {{false, false, true}, {true, false, true}, {true, true, false}};
	for (const Case& c : cases) {
		// Clears everything the previous round left: the unpacked files, the flag and the patch
		// archive. Otherwise npc.dat or newgame.ver could be found below without this call having
		// written them.
		fs::remove_all(gamedat);
		fs::create_directories(gamedat);
		original_gamedat = false;
		fs::remove_all(root.path() / "patch");
		if (c.patch_alias) {
			fs::create_directories(root.path() / "patch");
			Path_aliases::set_alias("<PATCH>", (root.path() / "patch").string());
		} else {
			Path_aliases::remove_alias("<PATCH>");
		}
		Gamedat_tree patched = game;
		// The two archives differ in this one entry, so the unpacked npc.dat tells which of them
		// was used.
		patched["npc.dat"] = bytes_of("the patch's own npcs");
		if (c.patch_file) {
			root.write("patch/initgame.dat", flex_save_of("patch", patched, synthetic_maps, false));
		}
		testing::internal::CaptureStdout();
		EXPECT_TRUE(gwin->init_gamedat(true));
		const std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_NE(printed.find("Creating 'gamedat' files.\n"), std::string::npos);
		// The two flags print as digits, so a failure marked 10 is the case with the alias but no
		// patch file.
		EXPECT_EQ(original_gamedat, c.original) << c.patch_alias << c.patch_file;
		EXPECT_EQ(read_file(gamedat / "npc.dat"), (c.patch_file ? patched : game).at("npc.dat"));
		EXPECT_TRUE(fs::exists(gamedat / "newgame.ver"));
	}
}

TEST_F(Gamedat_setup, StepDelayFollowsTheFrameRate) {
	Config_store store;
	// The global pointer is set to a local store, so it must be put back before the test ends and
	// the store is destroyed.
	Config_store* saved = config;
	config = &store;
	// The delay is 1000 / fps in whole milliseconds: 1000 / 7 gives 142 and 1000 / 1000 gives 1.
	// Zero and negative rates count as 5, hence 200.
	const std::pair<const char*, int> cases[] = {{"5", 200}, {"7", 142}, {"0", 200}, {"-3", 200}, {"1000", 1}};
	// The game files' usecode: an empty file holds no functions.
	root.write("static/usecode", std::string());
	for (const auto& [fps, delay] : cases) {
		store.set_string("config/video/fps", fps, false);
		testing::internal::CaptureStdout();
		gwin->init_game_files(false);
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(gwin->get_std_delay(), delay) << fps;
	}
	config = saved;
}

TEST_F(Gamedat_setup, ReloadGivesBackTheSavedState) {
	// The reload reads map 0 again: the game's static map is one grass chunk.
	root.write("static/u7chunks", u7chunks_file({uniform_pattern(1)}, true));
	root.write("static/u7map", u7map_file({}));
	// The NPC files it reads need their Avatar, where the saved view is
	// centred (the NPC reader centres the view on it too).
	auto avatar = Game_object::create<Main_actor>("Avatar", 40, 0);
	// This Avatar is a local that hides the fixture's member of the same name; it lives to the end
	// of the test body, past the reload.
	gwin->set_npc(avatar.get(), 0);
	gwin->set_main_actor(avatar.get());
	// Twenty tiles right of the scroll tile and twelve below it, so centring the view on the
	// Avatar gives 640, 320 again and agrees with the saved scroll.
	avatar->move(660, 332, 0);
	gwin->set_scroll(640, 320);
	gwin->get_clock()->set_time(3, 9, 45, 0);
	gwin->set_in_combat(true);
	gwin->set_special_light(4000);
	gwin->write_gamedat(true);
	// Every value is overwritten after the write, so the checks below can pass only if the reload
	// brought the saved ones back.
	gwin->set_scroll(1, 1);
	gwin->get_clock()->set_time(0, 0, 0, 0);
	gwin->set_in_combat(false);
	gwin->set_special_light(0);
	gwin->reload_after_restore();
	EXPECT_EQ(gwin->get_scrolltx(), 640);
	EXPECT_EQ(gwin->get_scrollty(), 320);
	EXPECT_EQ(gwin->get_clock()->get_day(), 3);
	EXPECT_EQ(gwin->get_clock()->get_hour(), 9);
	EXPECT_EQ(gwin->get_clock()->get_minute(), 45);
	EXPECT_TRUE(gwin->in_combat());
	EXPECT_EQ(gwin->get_special_light(), 4000);
	EXPECT_FALSE(gwin->is_loading_screen_up());
}

TEST_F(Gamedat_setup, KeyAndAutonoteFilesFallBackToTheDefaults) {
	Config_store store;
	Config_store* saved = config;
	config = &store;
	const std::string keys_key = "config/disk/game/ULTIMA7/keys";
	const std::string notes_key = "config/disk/game/ULTIMA7/autonotes";
	const std::string keys_file = root.write("mykeys.txt", std::string("a quicksave\n"));
	const std::string notes_file = root.write("mynotes.txt", std::string("note\n"));
	const std::string missing = (root.path() / "nothere.txt").string();
	struct Case {
		const char* what;
		std::string keys; // empty: not set
		std::string notes;
		bool patch_keys;
		bool defaults;
		// What last_file() must return: the file the bindings were last read from, or empty when
		// only the built-in set was used.
		std::string read_file;
		// The start of the expected message on stderr; empty means that nothing may be reported as
		// falling back.
		const char* error;
		const char* printed;
	};
	const Case cases[] = {
	    {"nothing set", "", "", false, true, "", "", "Loading default keybindings\n"},
	    {"(default)", "(default)", "(default)", false, true, "", "", "Loading default keybindings\n"},
	    {"a key file", keys_file, notes_file, false, false, keys_file, "",
	     "Loading keybindings from file "},
	    {"a missing key file", missing, "", false, true, "",
	     "Key mappings file '", "Loading default keybindings\n"},
	    {"a missing autonotes file", "", missing, false, true, "",
	     "Autonotes file '", "Loading default keybindings\n"},
	    {"patch keys over the defaults", "", "", true, true, "<PATCH>/patchkeys.txt", "",
	     "Loading patch keybindings\n"},
	};
	one_chunk_world();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// Forgets the settings of the case before, including the "(default)" the set-up itself
		// stores.
		store.reset_root();
		// The autonotes files are read only while automatic notes are on.
		store.set_string_for_key("config/gameplay/allow_autonotes", "yes", false);
		if (!c.keys.empty()) {
			store.set_string_for_key(keys_key, c.keys, false);
		}
		if (!c.notes.empty()) {
			store.set_string_for_key(notes_key, c.notes, false);
		}
		// Removing a file that is not there is no error for std::filesystem, so the first case
		// needs no check.
		fs::remove(root.path() / "patch" / "patchkeys.txt");
		if (c.patch_keys) {
			root.write("patch/patchkeys.txt", std::string("b quickrestore\n"));
		}
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		gwin->init_game_files(false);
		const std::string out = testing::internal::GetCapturedStdout();
		std::string err = testing::internal::GetCapturedStderr();
		// The autonotes setting is read by the set-up.
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		gwin->setup_game(false);
		// The two halves of stderr are joined because the key file is reported by init_game_files
		// and the autonotes file by setup_game.
		err += testing::internal::GetCapturedStderr();
		testing::internal::GetCapturedStdout();
		ASSERT_NE(keybinder, nullptr);
		EXPECT_EQ(keybinder->defaults_loaded(), c.defaults);
		// The patch keys are added to the defaults, so in the last case both flags are true.
		EXPECT_EQ(keybinder->patch_loaded(), c.patch_keys);
		EXPECT_EQ(keybinder->last_file(), c.read_file);
		EXPECT_NE(out.find(c.printed), std::string::npos) << out;
		if (*c.error) {
			EXPECT_NE(err.find(c.error), std::string::npos) << err;
			EXPECT_NE(err.find("falling back to default"), std::string::npos) << err;
		} else {
			EXPECT_EQ(err.find("falling back"), std::string::npos) << err;
		}
		// A missing setting is stored as the built-in set.
		std::string value;
		store.get_string(keys_key, value, "(missing)");
		// A path that was set stays in the configuration even if its file is missing: only the
		// bindings fall back, not the setting.
		EXPECT_EQ(value, c.keys.empty() ? "(default)" : c.keys);
	}
	config = saved;
}

namespace {
// The set-up reads every map of the patch folder that has its own u7map,
// its folder and file in small letters or in capitals, and makes no other.
TEST_F(Gamedat_setup, SetUpReadsThePatchMapsThatHaveTheirOwnMapFile) {
	Config_store store;
	Config_store* saved = config;
	config = &store;
	one_chunk_world();
	// The folder's two digits are the map number in hexadecimal, in either case of letters: MAP5D
	// is map 93 and mapff is 255, the highest number looked for below.
	root.write("patch/map01/u7map", u7map_file({}));
	root.write("patch/MAP5D/U7MAP", u7map_file({}));
	root.write("patch/mapff/u7map", u7map_file({}));
	root.write("patch/map7f/u7ifix00", Bytes(8, 0)); // a map folder without its map
	root.write("patch/map1/u7map", u7map_file({}));  // not a map folder's name
	root.write("patch/mapzz/u7map", u7map_file({}));
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	gwin->init_game_files(false);
	gwin->setup_game(false);
	testing::internal::GetCapturedStderr();
	testing::internal::GetCapturedStdout();
	std::vector<int> made;
	// Starts at 1 because map 0 is the static map and is there in any case.
	for (int n = 1; n <= 255; ++n) {
		if (gwin->get_map(n) != nullptr) {
			made.push_back(n);
		}
	}
	EXPECT_EQ(made, (std::vector<int>{0x01, 0x5d, 0xff}));
	config = saved;
}
} // namespace
