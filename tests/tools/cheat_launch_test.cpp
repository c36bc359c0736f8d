// Map-edit mode switched on and off, and the map editor started with the
// game's paths: a stand-in orvan_studio on PATH records the words it got.
#include "files/path_aliases.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"
#include "objs/ireg_game_object.h"
#include "platform/local_socket.h"
#include "shapes/message_table.h"
#include "support/grid_world.h"
#include "support/temp_dir.h"
#include "support/world_shapes.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;

// The tests change the environment, path aliases, game names and the global cheat object, all
// shared by the whole process, so SetUp keeps the old values it must restore and TearDown, which
// also runs after a failed assertion, undoes the changes.
class MapEditSwitch : public testing::Test {
protected:
	void SetUp() override {
		Message_table::set_message(772, "editing on");
		Message_table::set_message(773, "editing off");
		saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
		saved_game = game_config_name;
		saved_mod = game_mod_name;
		// The script puts every argument in brackets, so a blank inside a word can be told from
		// one between words: black gate as one word gives [black gate], as two it would give
		// [black][gate].
		dir.write("bin/orvan_studio", std::string("#!/bin/sh\n"
		                                          "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$ORVAN_ARGS\"\n"));
		fs::permissions(dir.path() / "bin/orvan_studio", fs::perms::owner_all);
		setenv("PATH", ((dir.path() / "bin").string() + ":" + saved_path).c_str(), 1);
		setenv("ORVAN_ARGS", args_path().c_str(), 1);
		Path_aliases::set_alias("<HOME>", (dir.path() / "home").string());
		Path_aliases::set_alias("<DATA>", "/usr/share/lanterfel");
		Path_aliases::remove_alias("<alt_cfg>");
		game_config_name = "blackgate";
		game_mod_name.clear();
		cheat.enabled = true;
	}
	void TearDown() override {
		cheat.map_edit_mode = false;
		cheat.enabled = false;
		editor_server_close();
		setenv("PATH", saved_path.c_str(), 1);
		unsetenv("ORVAN_ARGS");
		Path_aliases::remove_alias("<HOME>");
		Path_aliases::remove_alias("<DATA>");
		Path_aliases::remove_alias("<alt_cfg>");
		game_config_name = saved_game;
		game_mod_name = saved_mod;
		Message_table::clear();
	}
	std::string args_path() const { return (dir.path() / "args").string(); }
	// Switches over; what it printed.
	std::string launch() {
		// Each call toggles the mode, so a test has to keep count: with cheats enabled, an odd
		// number of calls leaves it on.
		testing::internal::CaptureStdout();
		cheat.launch_map_editor();
		return testing::internal::GetCapturedStdout();
	}
	// Waits for the editor started (the test's only child); the words it
	// got, or "none" when no editor was started.
	std::string editor_words() {
		int status = 0;
		// With no child at all waitpid fails at once with ECHILD, so "none" needs no timeout; any
		// other error fails the test.
		if (::waitpid(-1, &status, 0) < 0) {
			EXPECT_EQ(errno, ECHILD);
			return "none";
		}
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
		std::string words = test_support::read_text(args_path());
		// Removed so that a later call cannot read the words of an earlier editor.
		fs::remove(args_path());
		return words;
	}
	std::string said() {
		const auto& texts = world.window().get_effects()->get_texts();
		return texts.empty() ? "" : texts.back()->get_text();
	}

	test_support::Temp_dir dir;
	// Shown on a window, so that it can go fullscreen.
	test_support::Grid_world world{{}, BLACK_GATE, 160, 100};
	std::string saved_path;
	std::string saved_game;
	std::string saved_mod;
};

// Each case compares two views of one start: the printed command line, where words with blanks
// stand in quotes, and the words the program received, where the quotes are gone. The closing &
// arrives as a plain word too.
TEST_F(MapEditSwitch, TheEditorGetsTheWordsOfItsCommandLine) {
	struct Case {
		const char* what;
		bool portable;
		const char* data;
		const char* game;
		const char* mod;
		const char* alt_cfg; // null: not given
		const char* line;
		const char* words;
	} cases[] = {
	    {"plain", false, "/usr/share/lanterfel", "blackgate", "", nullptr,
	     "orvan_studio -x /usr/share/lanterfel -g blackgate &", "[-x][/usr/share/lanterfel][-g][blackgate][&]"},
	    {"portable, blanks everywhere", true, "/my data", "black gate", "My Mod", "/cfg dir/orvan.cfg",
	     "orvan_studio -x  -p \"/my data\" -g \"black gate\" -m \"My Mod\" -c \"/cfg dir/orvan.cfg\" &",
	     "[-x][-p][/my data][-g][black gate][-m][My Mod][-c][/cfg dir/orvan.cfg][&]"},
	    {"a mod and settings without blanks", false, "/d", "serpentisle", "fov", "/c.cfg",
	     "orvan_studio -x /d -g serpentisle -m fov -c /c.cfg &", "[-x][/d][-g][serpentisle][-m][fov][-c][/c.cfg][&]"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Path_aliases::set_alias("<HOME>", c.portable ? "." : (dir.path() / "home").string());
		Path_aliases::set_alias("<DATA>", c.data);
		// The alias outlives a case, so a case without settings has to remove what the one before
		// may have set.
		if (c.alt_cfg != nullptr) {
			Path_aliases::set_alias("<alt_cfg>", c.alt_cfg);
		} else {
			Path_aliases::remove_alias("<alt_cfg>");
		}
		game_config_name = c.game;
		game_mod_name = c.mod;
		EXPECT_EQ(launch(), std::string("Executing: ") + c.line + "\n");
		EXPECT_TRUE(cheat.map_edit_mode);
		EXPECT_EQ(editor_words(), c.words);
		// Switching off starts no editor, so there is no child to wait for here.
		launch(); // off again
	}
}

TEST_F(MapEditSwitch, OnStopsTimeAndShowsEggsOffGivesTimeBack) {
	Game_window& gwin = world.window();
	gwin.set_eggs_shown(false);
	launch();
	// Waits for the first editor here; otherwise the later call would find this child instead of
	// none.
	editor_words();
	EXPECT_EQ(said(), "editing on");
	EXPECT_TRUE(gwin.eggs_shown());
	EXPECT_EQ(gwin.time_stop_remaining(), 3000) << "stopped without end";

	auto stone = world.world().place<Ireg_game_object>(test_support::world_shape::stone, 101, 101, 0, 0);
	cheat.append_selected(stone.get());
	EXPECT_EQ(launch(), "");
	EXPECT_FALSE(cheat.map_edit_mode);
	EXPECT_EQ(said(), "editing off");
	EXPECT_TRUE(cheat.selected.empty());
	EXPECT_EQ(gwin.time_stop_remaining(), 0);
	EXPECT_TRUE(gwin.eggs_shown()) << "the eggs stay as they are";
	EXPECT_EQ(editor_words(), "none");

	// Twice on: two editors.
	launch();
	EXPECT_EQ(editor_words(), "[-x][/usr/share/lanterfel][-g][blackgate][&]");
	launch();
	launch();
	EXPECT_EQ(editor_words(), "[-x][/usr/share/lanterfel][-g][blackgate][&]");
}

TEST_F(MapEditSwitch, NoEditorIsStartedWhenOneIsConnectedOrTheWindowIsFullscreen) {
	int sockets[2];
	// One end becomes the server's client, so an editor counts as connected with no process behind
	// it; the test keeps the other end and closes it itself.
	ASSERT_TRUE(platform::socket_pair(sockets));
	editor_set_client_socket(sockets[0]);
	EXPECT_EQ(launch(), "");
	EXPECT_TRUE(cheat.map_edit_mode);
	EXPECT_EQ(said(), "editing on");
	EXPECT_EQ(editor_words(), "none");
	launch();
	// With the client gone and the mode off, only the fullscreen window can hold the editor back
	// in the second half.
	editor_server_close();
	platform::socket_close(sockets[1]);

	Image_window8* win = world.window().get_win();
	ASSERT_NE(win, nullptr);
	testing::internal::CaptureStdout();
	win->toggle_fullscreen();
	testing::internal::GetCapturedStdout();
	ASSERT_TRUE(win->is_fullscreen());
	EXPECT_EQ(launch(), "");
	EXPECT_TRUE(cheat.map_edit_mode);
	EXPECT_EQ(editor_words(), "none");
}

TEST_F(MapEditSwitch, ADoubleQuoteOrAMissingProgramStartsNothing) {
	// The title has blanks and so would stand between double quotes on the line, where a quote
	// inside it would end the word early; the start is given up before the line is printed.
	game_mod_name = "the \"best\" mod";
	EXPECT_EQ(launch(), "Orvan Studio not started: a path or title holds a double quote\n");
	EXPECT_TRUE(cheat.map_edit_mode) << "map-edit mode stays on";
	EXPECT_EQ(editor_words(), "none");
	launch();
	game_mod_name.clear();

	// PATH now names only a directory the test never creates, so the program cannot be found; the
	// line is still printed before the failure.
	setenv("PATH", (dir.path() / "empty").c_str(), 1);
	EXPECT_EQ(launch(), "Executing: orvan_studio -x /usr/share/lanterfel -g blackgate &\nCouldn't run Orvan Studio\n");
	EXPECT_TRUE(cheat.map_edit_mode);
	launch();

	// With cheats off nothing changes.
	cheat.enabled = false;
	EXPECT_EQ(launch(), "");
	EXPECT_FALSE(cheat.map_edit_mode);
}

TEST_F(MapEditSwitch, DisablingAllCheatsDropsTheEditor) {
	int sockets[2];
	ASSERT_TRUE(platform::socket_pair(sockets));
	editor_set_client_socket(sockets[0]);
	launch();
	testing::internal::CaptureStdout();
	cheat.disable_all();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Client disconnected.\n");
	EXPECT_FALSE(cheat.map_edit_mode);
	EXPECT_EQ(editor_client_state, -1);
	// The selection notice of leaving came first, then the end.
	unsigned char bytes[64];
	long n = 0;
	// Reads off whatever was sent before the close. A closed link then gives 0 and an error a
	// negative number, so n tells the two apart after the loop.
	while ((n = platform::socket_receive(sockets[1], bytes, sizeof bytes)) > 0) {
	}
	EXPECT_EQ(n, 0) << "the editor's end sees the link closed";
	platform::socket_close(sockets[1]);
}

} // namespace
