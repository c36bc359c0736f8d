// The map-edit key played into the synthetic development game in a child,
// cheats enabled: the key starts the stand-in orvan_studio found on PATH,
// which records its words and runs the stand-in editor twice; each connects
// through the port file while the game polls its link and prints the status
// record, map-edit mode on. The port file is gone once the game has ended.
#include "engine_data_paths.h"
#include "files/path_aliases.h"
#include "platform/local_socket.h"
#include "support/editor_record_fixtures.h"
#include "support/input_replay.h"
#include "support/synthetic_game.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace test_support;
namespace fs = std::filesystem;

namespace {

TEST(Editor_link_replay, TheMapEditKeyStartsTheEditorThatReadsTheStatus) {
	Temp_dir dir;
	const std::string out = dir.str();
	const Stand_in_studio studio(dir, "#!/bin/sh\n"
	                                  "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$ORVAN_OUT/args\"\n"
	                                  "printf '%s' \"$ORVAN_PORT_FILE\" > \"$ORVAN_OUT/port_file\"\n"
	                                  "\"$EDITOR_CLIENT\" \"$ORVAN_PORT_FILE\" 6 '?1' > \"$ORVAN_OUT/first\" 2>&1\n"
	                                  "\"$EDITOR_CLIENT\" \"$ORVAN_PORT_FILE\" 6 '?1' > \"$ORVAN_OUT/second\" 2>&1\n"
	                                  ": > \"$ORVAN_OUT/done\"\n");

	Replay_options options;
	options.settings = {{"config/gameplay/cheat", "yes"}};
	options.grow = [](Synthetic_game& game) {
		// The engine's default keys; the synthetic game's archive has none.
		game.world().folders().write_patch("patchkeys.txt",
		                                   read_text(std::string(Engine_data::source_root) + "/data/keys/common.keys"));
	};
	options.prepare = [](Game_window&) {
		setenv("ORVAN_PORT_FILE", Path_aliases::expand_path("<GAMEDAT>/orvanserver").c_str(), 1);
	};
	const std::vector<Replay_step> steps = parse_replay("20 key down F2 lctrl lalt\n70 key up F2 lctrl lalt\n");
	const Child_result game = play_replay_in_child(steps, out + "/shots", options, [&](Game_window&) {
		// The game goes on polling its link, as its passes do, until both
		// editors are through; each wait ends as soon as a byte comes.
		for (int i = 0; i < 1200 && !fs::exists(out + "/done"); i++) {
			platform::socket_wait_readable(editor_client_state < 0 ? editor_server_state().listen_socket
			                                                       : editor_get_client_socket(),
			                               50);
			editor_server_poll();
		}
		return cheat.map_edit_mode && fs::exists(out + "/done") ? 0 : 3;
	});
	ASSERT_EQ(game.exit_code, 0) << game.out << game.err;
	const std::string words = read_text(out + "/args");
	EXPECT_EQ(words.substr(0, 5), "[-x][");
	EXPECT_NE(words.find("][-g]["), std::string::npos) << words;
	EXPECT_EQ(words.substr(words.size() - 3), "[&]") << words;
	const std::string status = "connected\nreply 6 19\n"
	                           "status edit_lift=0 skip_lift=255 map_edit=1 tile_grid=0 modified=0 edit_mode=0\n";
	EXPECT_EQ(read_text(out + "/first"), status);
	EXPECT_EQ(read_text(out + "/second"), status) << "a second editor after the first";
	// The game has ended: its port file went with it.
	const std::string port_file = read_text(out + "/port_file");
	ASSERT_FALSE(port_file.empty());
	EXPECT_FALSE(fs::exists(port_file)) << port_file;
}

} // namespace
