// The stand-in map editor as a program of its own: it finds the engine's
// port in the port file, asks for the status and gets the record back, and
// a second editor is served after the first has gone.
#include "files/path_aliases.h"
#include "platform/local_socket.h"
#include "platform/program_start.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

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
		const std::string out = (dir.path() / "client.txt").string();
		std::vector<std::string> args = {"sh", "-c", "exec \"$0\" \"$@\" > " + out + " 2>&1",
		                                 test_support::editor_client_file, (dir.path() / "orvanserver").string()};
		args.insert(args.end(), steps.begin(), steps.end());
		const long pid = platform::start_program(args);
		EXPECT_GT(pid, 0);
		testing::internal::CaptureStdout();
		int status = 0;
		exit_code = -1;
		// Passes until the client has ended; each waits at most 50 ms for
		// the editor's next bytes, and the whole at most a minute.
		for (int i = 0; i < 1200; i++) {
			platform::socket_wait_readable(editor_client_state < 0 ? editor_server_state().listen_socket
			                                                       : editor_get_client_socket(),
			                               50);
			editor_server_poll();
			if (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == pid) {
				exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
				break;
			}
		}
		// Without a link to poll the loop ends early; the client ends anyway.
		if (exit_code == -1 && ::waitpid(static_cast<pid_t>(pid), &status, 0) == pid) {
			exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		}
		// The last frames and the hang-up.
		for (int i = 0; i < 20 && editor_client_state >= 0; i++) {
			platform::socket_wait_readable(editor_get_client_socket(), 50);
			editor_server_poll();
		}
		engine_said = testing::internal::GetCapturedStdout();
		return test_support::read_text(out);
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
