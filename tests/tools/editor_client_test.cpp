// The stand-in map editor as a program of its own: it finds the engine's
// port in the port file, asks for the status and gets the record back, and
// a second editor is served after the first has gone.
#include "files/path_aliases.h"
#include "support/editor_record_fixtures.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class EditorClientProgram : public testing::Test {
protected:
	void SetUp() override {
		Path_aliases::set_alias("<GAMEDAT>", dir.str());
		cheat.map_edit_mode = true;
		testing::internal::CaptureStdout();
		editor_server_open();
		testing::internal::GetCapturedStdout();
		ASSERT_EQ(editor_server_state().listen_state, 1);
	}
	void TearDown() override {
		editor_server_close();
		cheat.map_edit_mode = false;
		Path_aliases::remove_alias("<GAMEDAT>");
	}
	// Runs the client with the steps while the engine polls; the client's
	// output, and the engine's in engine_said.
	std::string run_client(const std::vector<std::string>& steps, int& exit_code) {
		return test_support::run_editor_client((dir.path() / "orvanserver").string(),
		                                       (dir.path() / "client.txt").string(), steps, exit_code, engine_said);
	}

	test_support::Temp_dir dir;
	std::string engine_said;
};

TEST_F(EditorClientProgram, ConnectsThroughThePortFileAndReadsTheStatus) {
	int code = -1;
	std::string out = run_client({"6", "?1", "47:0102", "9:0100", "6", "?1"}, code);
	EXPECT_EQ(code, 0);
	EXPECT_EQ(out, "connected\n"
	               "reply 6 19\n"
	               "status edit_lift=0 skip_lift=255 map_edit=1 tile_grid=0 modified=0 edit_mode=0\n"
	               "reply 6 19\n"
	               "status edit_lift=0 skip_lift=255 map_edit=1 tile_grid=0 modified=0 edit_mode=0\n");
	EXPECT_EQ(engine_said, "Connected to client\n"
	                       "Unhandled message received from Orvan Studio (id = 47)\n"
	                       "Client disconnected.\n");

	// A second editor after the first.
	out = run_client({"6", "?1"}, code);
	EXPECT_EQ(code, 0);
	EXPECT_EQ(out.substr(0, 22), "connected\nreply 6 19\ns");
	EXPECT_EQ(engine_said, "Connected to client\nClient disconnected.\n");

	// Without the port file the client says why.
	editor_server_close();
	out = run_client({"6"}, code);
	EXPECT_EQ(code, 1);
	EXPECT_EQ(out, "Error opening temporary file in gamedat dir with port number.\n");
}

} // namespace
