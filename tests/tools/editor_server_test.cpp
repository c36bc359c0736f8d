// The map-editor link's server on a temporary gamedat folder: the port file,
// taking editors in map-edit mode only, whole frames, frames that go wrong,
// an editor that never reads, and the status reply.
#include "files/path_aliases.h"
#include "files/ticks.h"
#include "platform/local_socket.h"
#include "platform/program_start.h"
#include "support/child_process.h"
#include "support/editor_record_fixtures.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "tools/editor_records.h"
#include "tools/editor_server.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// What the test handler received: one entry per call, the type and
// payload, or type -1 when the read failed.
struct Received {
	int type;
	int length;
	Bytes payload;
};
std::vector<Received> received;
int handler_maximum = editor_max_payload;

void record_frame(int* connection) {
	unsigned char buffer[editor_max_payload];
	int type = -1;
	const int length = editor_receive_message(connection, type, buffer, handler_maximum);
	received.push_back({length < 0 ? -1 : type, length, Bytes(buffer, buffer + std::max(length, 0))});
}

class EditorServer : public testing::Test {
protected:
	void SetUp() override {
		Path_aliases::set_alias("<GAMEDAT>", dir.str());
		received.clear();
		handler_maximum = editor_max_payload;
		cheat.map_edit_mode = true;
	}
	void TearDown() override {
		editor_server_close();
		for (int s : editors) {
			platform::socket_close(s);
		}
		editor_link_limits() = Editor_link_limits{};
		cheat.map_edit_mode = false;
		Path_aliases::remove_alias("<GAMEDAT>");
	}
	fs::path port_path() const { return dir.path() / "orvanserver"; }
	// Opens the server; its standard output.
	std::string open() {
		testing::internal::CaptureStdout();
		editor_server_open();
		return testing::internal::GetCapturedStdout();
	}
	// An editor connecting through the port file, as the editor does.
	int connect() {
		uint16_t port = 0;
		EXPECT_EQ(platform::read_port_file(port_path().string(), port), 2);
		const int s = platform::tcp_socket();
		EXPECT_TRUE(platform::socket_connect_loopback(s, port));
		editors.push_back(s);
		return s;
	}
	void hang_up(int editor) {
		platform::socket_close(editor);
		std::erase(editors, editor);
	}
	// One pass of the service with the recording handler; its output. The
	// bounded waits only let what was sent arrive first; a pass that expects
	// nothing to arrive does not wait.
	std::string pass(bool wait = true) {
		if (wait) {
			platform::socket_wait_readable(editor_client_state < 0 ? editor_server_state().listen_socket
			                                                       : editor_get_client_socket(),
			                               2000);
		}
		testing::internal::CaptureStdout();
		editor_server_service(record_frame);
		return testing::internal::GetCapturedStdout();
	}
	void send(int editor, const Bytes& bytes) {
		ASSERT_TRUE(platform::socket_send_all(editor, bytes.data(), bytes.size(), 2000));
	}
	// The next frame the editor gets: type and payload ({-1, {}} when the
	// link closed instead, {-2, {}} when it closed inside a frame).
	std::pair<int, Bytes> reply(int editor) { return test_support::read_editor_frame(editor, 5000); }
	// Whether the engine closed the editor's connection.
	bool closed_by_engine(int editor) {
		// Closed with bytes of ours unread, the end is a reset.
		unsigned char byte;
		const platform::Read_end end = platform::socket_receive_all(editor, &byte, 1, 5000).end;
		return end == platform::Read_end::closed || end == platform::Read_end::failed;
	}

	test_support::Temp_dir dir;
	std::vector<int> editors;
};

TEST_F(EditorServer, ThePortFileHoldsThePortWhileTheServerListens) {
	const std::string out = open();
	ASSERT_EQ(editor_server_state().listen_state, 1);
	const uint16_t port = platform::socket_local_port(editor_server_state().listen_socket);
	EXPECT_EQ(out, "Opened socket for Orvan Server on port " + std::to_string(port) + "\n");
	EXPECT_EQ(test_support::read_file(port_path()), (std::vector<uint8_t>{uint8_t(port >> 8), uint8_t(port & 0xff)}));
	struct stat st {};
	ASSERT_EQ(::stat(port_path().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_TRUE(editor_server_state().port_file);

	// An editor coming and going leaves the file as it was.
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	hang_up(editor);
	EXPECT_EQ(pass(), "Client disconnected.\n");
	EXPECT_EQ(test_support::read_file(port_path()), (std::vector<uint8_t>{uint8_t(port >> 8), uint8_t(port & 0xff)}));

	editor_server_close();
	EXPECT_FALSE(fs::exists(port_path()));
	EXPECT_EQ(editor_server_state().listen_state, -1);
	EXPECT_EQ(editor_server_state().listen_socket, -1);
	EXPECT_FALSE(editor_server_state().port_file);
	EXPECT_EQ(pass(), "") << "a closed server does nothing";
}

TEST_F(EditorServer, AStaleFileOrAPlantedLinkGivesWayToTheNewOne) {
	dir.write("orvanserver", std::vector<uint8_t>{1, 2, 3});
	const std::string target = dir.write("elsewhere", std::string("keep"));
	open();
	ASSERT_EQ(editor_server_state().listen_state, 1);
	EXPECT_EQ(test_support::read_file(port_path()).size(), 2u);
	editor_server_close();

	fs::create_symlink(target, port_path());
	open();
	ASSERT_EQ(editor_server_state().listen_state, 1);
	EXPECT_FALSE(fs::is_symlink(port_path()));
	EXPECT_EQ(test_support::read_text(target), "keep");
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	(void)editor;
}

// The started editor is not waited for; once it has ended, the next pass
// collects it, with or without a listener, and leaves no finished process.
TEST_F(EditorServer, AStartedEditorThatEndedIsCollected) {
	const long pid = platform::start_program({"true"});
	ASSERT_GT(pid, 0);
	editor_note_started(pid);
	siginfo_t info{};
	// Waits for its end without collecting it.
	ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
	EXPECT_EQ(editor_started_count(), 1);
	pass(false);
	EXPECT_EQ(editor_started_count(), 0);
	int status = 0;
	EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), &status, WNOHANG), -1) << "already collected";
	EXPECT_EQ(errno, ECHILD);
}

TEST_F(EditorServer, WithoutAGamedatFolderThereIsNoLink) {
	Path_aliases::set_alias("<GAMEDAT>", (dir.path() / "missing").string());
	testing::internal::CaptureStderr();
	EXPECT_EQ(open(), "");
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Error creating temporary file in gamedat dir for port number.\n");
	EXPECT_EQ(editor_server_state().listen_state, -1);
	EXPECT_EQ(editor_server_state().listen_socket, -1);
	EXPECT_EQ(editor_client_state, -1);
}

TEST_F(EditorServer, EditorsAreTakenInMapEditModeOnlyAndOneAtATime) {
	open();
	cheat.map_edit_mode = false;
	const int first = connect();
	EXPECT_EQ(pass(), "") << "the editor waits in the backlog";
	EXPECT_EQ(editor_client_state, -1);
	cheat.map_edit_mode = true;
	EXPECT_EQ(pass(), "Connected to client\n");
	EXPECT_EQ(editor_client_state, 1);

	const int second = connect();
	send(second, test_support::editor_frame(7, {}));
	EXPECT_EQ(pass(false), "");
	EXPECT_TRUE(received.empty()) << "the second editor is not served yet";

	// Leaving map-edit mode keeps the first editor.
	cheat.map_edit_mode = false;
	send(first, test_support::editor_frame(8, {}));
	EXPECT_EQ(pass(), "");
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0].type, 8);

	hang_up(first);
	EXPECT_EQ(pass(), "Client disconnected.\n");
	EXPECT_EQ(editor_client_state, -1);
	EXPECT_EQ(pass(), "") << "not in map-edit mode";
	cheat.map_edit_mode = true;
	EXPECT_EQ(pass(), "Connected to client\n");
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(received[1].type, 7) << "what the second editor sent while it waited";
}

TEST_F(EditorServer, AnotherUsersEditorIsClosedAtOnce) {
	if (!test_support::running_as_superuser()) {
		GTEST_SKIP() << "running a program as another user needs the superuser";
	}
	open();
	uint16_t port = 0;
	ASSERT_EQ(platform::read_port_file(port_path().string(), port), 2);
	const pid_t child = ::fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// Another user's program connects and waits for the engine's answer.
		int code = 1;
		if (test_support::become_spare_user()) {
			const int s = platform::tcp_socket();
			unsigned char byte = 0;
			if (platform::socket_connect_loopback(s, port) &&
			    platform::socket_receive_all(s, &byte, 1, 20000).end == platform::Read_end::closed) {
				code = 0;
			}
		}
		_exit(code);
	}
	testing::internal::CaptureStdout();
	int status = -1;
	for (int i = 0; i < 2000 && ::waitpid(child, &status, WNOHANG) == 0; i++) {
		platform::socket_wait_readable(editor_server_state().listen_socket, 10);
		editor_server_service(record_frame);
	}
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Refused a map-editor connection from another user's program\n");
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's program saw the link closed";
	EXPECT_EQ(editor_client_state, -1);

	// The player's own editor is still taken.
	connect();
	EXPECT_EQ(pass(), "Connected to client\n");
}

TEST_F(EditorServer, TheFramesWaitingWithinAPasssShareAreHandledInThatPass) {
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	Bytes two = test_support::editor_frame(0x33, {});
	const Bytes full(818, 0x5a);
	const Bytes big = test_support::editor_frame(200, full);
	two.insert(two.end(), big.begin(), big.end());
	const Bytes small = test_support::editor_frame(1, {1, 2, 3});
	two.insert(two.end(), small.begin(), small.end());
	send(editor, two);
	EXPECT_EQ(pass(), "");
	ASSERT_EQ(received.size(), 3u);
	EXPECT_EQ(received[0].type, 0x33);
	EXPECT_EQ(received[0].length, 0);
	EXPECT_EQ(received[1].type, 200);
	EXPECT_EQ(received[1].payload, full);
	EXPECT_EQ(received[2].payload, (Bytes{1, 2, 3}));
	EXPECT_EQ(editor_client_state, 1);
}

TEST_F(EditorServer, AFrameThatGoesWrongSaysSoAndDropsTheEditor) {
	struct Case {
		const char* what;
		Bytes bytes;
		bool hang_up;
		const char* said;
	} cases[] = {
	    {"bad magic", {0x82, 0xf3, 0, 0, 1}, false, "Bad magic read\n"},
	    {"one byte, then nothing", {0x81}, false, "Bad magic read\n"},
	    {"a header cut short", {0x81, 0xf3, 4}, false, "Couldn't read length+type\n"},
	    {"a payload that stalls", {0x81, 0xf3, 4, 0, 1, 9, 9}, false, "Failed to read all 4 bytes\n"},
	    {"a payload cut off", {0x81, 0xf3, 4, 0, 1, 9}, true, "Failed to read all 4 bytes\n"},
	};
	open();
	editor_link_limits().frame_ms = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		received.clear();
		const int editor = connect();
		EXPECT_EQ(pass(), "Connected to client\n");
		send(editor, c.bytes);
		if (c.hang_up) {
			::shutdown(editor, SHUT_WR);
		}
		EXPECT_EQ(pass(), std::string(c.said) + "Client disconnected.\n");
		EXPECT_EQ(editor_client_state, -1);
		ASSERT_EQ(received.size(), 1u);
		EXPECT_EQ(received[0].length, -1);
		EXPECT_TRUE(closed_by_engine(editor));
		hang_up(editor);
	}
}

TEST_F(EditorServer, APayloadOverTheLimitIsReadAndDroppedKeepingTheStream) {
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	// 819 bytes that look like frames themselves, then a good frame.
	Bytes bytes = test_support::editor_frame(3, Bytes(819, 0), 819);
	for (size_t i = 5; i + 5 <= bytes.size(); i += 5) {
		const Bytes fake = test_support::editor_frame(9, {});
		std::copy(fake.begin(), fake.end(), bytes.begin() + static_cast<long>(i));
	}
	const Bytes good = test_support::editor_frame(12, {4, 5});
	bytes.insert(bytes.end(), good.begin(), good.end());
	send(editor, bytes);
	EXPECT_EQ(pass(), "Length 819 exceeds max\n");
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(received[0].length, -1);
	EXPECT_EQ(received[1].type, 12);
	EXPECT_EQ(received[1].payload, (Bytes{4, 5}));
	EXPECT_EQ(editor_client_state, 1);

	// A caller's own smaller maximum counts as well; the type is known.
	handler_maximum = 2;
	received.clear();
	send(editor, test_support::editor_frame(13, {1, 2, 3}));
	send(editor, test_support::editor_frame(14, {1, 2}));
	EXPECT_EQ(pass(), "Length 3 exceeds max\n");
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(received[1].type, 14);
	EXPECT_EQ(received[1].length, 2);
}

TEST_F(EditorServer, AnEditorThatNeverReadsIsDroppedNotWaitedFor) {
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	editor_link_limits().send_ms = 0;
	const Bytes payload(818, 1);
	int sent = 0;
	while (sent < 100000 && editor_send_message(editor_client_state, 20, payload.data(), 818) == 0) {
		++sent;
	}
	EXPECT_LT(sent, 100000);
	EXPECT_EQ(editor_client_state, -1) << "dropped";
	EXPECT_EQ(editor_send_message(editor_client_state, 4, nullptr, 0), -1);
	// The engine's end is closed: the editor reads what was sent, then the end.
	int frames = 0;
	auto frame = reply(editor);
	for (; frame.first == 20; frame = reply(editor)) {
		++frames;
	}
	EXPECT_EQ(frames, sent) << "the frames taken whole, and no more";
	EXPECT_LT(frame.first, 0);
	EXPECT_EQ(pass(false), "") << "and the next pass waits for another editor";
}

TEST_F(EditorServer, AnOversizedSendIsRefusedWhole) {
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	const Bytes payload(819, 1);
	EXPECT_EQ(editor_send_message(editor_client_state, 3, payload.data(), 819), -1);
	EXPECT_EQ(editor_client_state, 1) << "nothing was sent, the link is fine";
	EXPECT_EQ(editor_send_message(editor_client_state, 3, payload.data(), 818), 0);
	const auto [type, got] = reply(editor);
	EXPECT_EQ(type, 3);
	EXPECT_EQ(got.size(), 818u);
}

TEST_F(EditorServer, TheStatusIsAnsweredAndOtherIdsAreReported) {
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	cheat.edit_lift = 3;
	cheat.tile_grid = true;
	cheat.edit_mode = 4;
	send(editor, test_support::editor_frame(6, {}));
	send(editor, test_support::editor_frame(47, {1}));
	platform::socket_wait_readable(editor_get_client_socket(), 2000);
	testing::internal::CaptureStdout();
	editor_server_poll();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unhandled message received from Orvan Studio (id = 47)\n");
	const auto [type, payload] = reply(editor);
	EXPECT_EQ(type, 6);
	test_support::Editor_status_fixture expected;
	expected.edit_lift = 3;
	expected.skip_lift = 255;
	expected.map_edit = true;
	expected.tile_grid = true;
	expected.edit_mode = 4;
	EXPECT_EQ(payload, test_support::editor_status_record(expected));
	cheat.edit_lift = 0;
	cheat.tile_grid = false;
	cheat.edit_mode = 0;
}

TEST_F(EditorServer, TheEditorsSideConnectsThroughThePortFileOrSaysWhy) {
	// No server: the editor's own errors, each leaving nothing open.
	struct Case {
		const char* what;
		std::vector<uint8_t> file; // none when empty and absent
		bool present;
		const char* said;
	} cases[] = {
	    {"no port file", {}, false, "Error opening temporary file in gamedat dir with port number.\n"},
	    {"a short port file", {7}, true, "Error read temporary file in gamedat dir with port number.\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove(port_path());
		if (c.present) {
			dir.write("orvanserver", c.file);
		}
		testing::internal::CaptureStderr();
		EXPECT_FALSE(editor_client_connect(port_path().string()));
		EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
		EXPECT_EQ(editor_get_client_socket(), -1);
	}
	// A port nothing listens on.
	const int unused = platform::tcp_socket();
	ASSERT_TRUE(platform::socket_bind_loopback(unused, 0));
	const uint16_t port = platform::socket_local_port(unused);
	dir.write("orvanserver", std::vector<uint8_t>{uint8_t(port >> 8), uint8_t(port & 0xff)});
	testing::internal::CaptureStderr();
	EXPECT_FALSE(editor_client_connect(port_path().string()));
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to connect.\n");
	platform::socket_close(unused);

	// A listener of this process: connected, and frames go out.
	const int listener = platform::tcp_socket();
	ASSERT_TRUE(platform::socket_bind_loopback(listener, 0));
	ASSERT_TRUE(platform::socket_listen(listener, 1));
	const uint16_t live = platform::socket_local_port(listener);
	dir.write("orvanserver", std::vector<uint8_t>{uint8_t(live >> 8), uint8_t(live & 0xff)});
	ASSERT_TRUE(editor_client_connect(port_path().string()));
	EXPECT_EQ(editor_client_state, 1);
	ASSERT_EQ(platform::socket_wait_readable(listener, 5000), 1);
	const int engine = platform::socket_accept(listener);
	editors.push_back(engine);
	EXPECT_EQ(editor_send_message(editor_client_state, 6, nullptr, 0), 0);
	const auto [type, payload] = reply(engine);
	EXPECT_EQ(type, 6);
	EXPECT_TRUE(payload.empty());
	platform::socket_close(listener);
}

// A pass's share of the link, counted in frames handled (the engine clock is
// the test's own, so time only moves when a case moves it).
Ticks::Manual_clock* link_clock = nullptr;
int link_clock_step_ms = 0;
int replies_failed = 0;
// Reads the frame, moves the engine clock on by the case's step, and answers
// with a reply of the largest payload (as a request of the editor's would).
void answer_frame(int* connection) {
	record_frame(connection);
	if (link_clock != nullptr) {
		link_clock->advance(static_cast<uint64_t>(link_clock_step_ms));
	}
	const Bytes reply(editor_max_payload, 7);
	if (editor_client_state >= 0 &&
	    editor_send_message(editor_client_state, 6, reply.data(), editor_max_payload) != 0) {
		++replies_failed;
	}
}

TEST_F(EditorServer, AFloodingEditorGetsAFewFramesAPassAndNoMoreOfItsTime) {
	Ticks::Manual_clock clock(5000);
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	Bytes flood;
	for (int i = 0; i < 50; ++i) {
		const Bytes frame = test_support::editor_frame(12, {static_cast<unsigned char>(i)});
		flood.insert(flood.end(), frame.begin(), frame.end());
	}
	send(editor, flood);
	// The engine clock stands still: the frame count alone bounds a pass.
	std::vector<size_t> per_pass;
	for (int n = 0; n < 20 && received.size() < 50; ++n) {
		const size_t before = received.size();
		pass();
		per_pass.push_back(received.size() - before);
	}
	ASSERT_EQ(received.size(), 50u);
	for (size_t i = 0; i < per_pass.size(); ++i) {
		EXPECT_EQ(per_pass[i], i + 1 < per_pass.size() ? size_t{editor_frames_per_pass} : 50 % editor_frames_per_pass)
		    << "pass " << i;
	}
	for (size_t i = 0; i < received.size(); ++i) {
		EXPECT_EQ(received[i].payload, Bytes{static_cast<unsigned char>(i)}) << "in order, none lost";
	}

	// Frames whose handling takes the engine clock's time: no frame begins
	// once the pass's time is spent.
	received.clear();
	link_clock = &clock;
	link_clock_step_ms = 1;
	send(editor, flood);
	platform::socket_wait_readable(editor_get_client_socket(), 2000);
	testing::internal::CaptureStdout();
	editor_server_service(answer_frame);
	testing::internal::GetCapturedStdout();
	link_clock = nullptr;
	EXPECT_EQ(received.size(), static_cast<size_t>(editor_pass_ms)) << "one frame per ms of the pass";
	EXPECT_EQ(replies_failed, 0);
	replies_failed = 0;
}

TEST_F(EditorServer, AFrameStillArrivingWaitsForALaterPass) {
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	editor_link_limits().frame_ms = 5000;
	const Bytes frame = test_support::editor_frame(21, {1, 2, 3, 4});
	send(editor, Bytes(frame.begin(), frame.begin() + 7));
	EXPECT_EQ(pass(), "") << "nothing read, nothing waited for";
	EXPECT_TRUE(received.empty());
	EXPECT_EQ(editor_client_state, 1);
	send(editor, Bytes(frame.begin() + 7, frame.end()));
	EXPECT_EQ(pass(), "");
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0].payload, (Bytes{1, 2, 3, 4}));
}

TEST_F(EditorServer, AnEditorThatLeavesItsRepliesUnreadIsServedOnlyAsItReads) {
	Ticks::Manual_clock clock(5000);
	open();
	const int editor = connect();
	EXPECT_EQ(pass(), "Connected to client\n");
	// Status requests, answered with large replies that the editor does not
	// read: once the link holds no more, passes take no requests, and none
	// of the replies waits to go.
	Bytes requests;
	for (int i = 0; i < 20000; ++i) {
		const Bytes frame = test_support::editor_frame(6, {});
		requests.insert(requests.end(), frame.begin(), frame.end());
	}
	send(editor, requests);
	replies_failed = 0;
	int idle_passes = 0;
	for (int n = 0; n < 20000 && idle_passes < 5; ++n) {
		const size_t before = received.size();
		testing::internal::CaptureStdout();
		editor_server_service(answer_frame);
		testing::internal::GetCapturedStdout();
		idle_passes = received.size() == before ? idle_passes + 1 : 0;
		ASSERT_LE(received.size() - before, size_t{editor_frames_per_pass});
	}
	EXPECT_EQ(idle_passes, 5) << "the passes stopped taking requests";
	EXPECT_LT(received.size(), 20000u);
	EXPECT_EQ(replies_failed, 0) << "no reply found the link full";
	EXPECT_EQ(editor_client_state, 1) << "still within the send limit";

	// The editor reads its replies: it is served again.
	const size_t served = received.size();
	for (size_t i = 0; i < served; ++i) {
		ASSERT_EQ(reply(editor).first, 6);
	}
	testing::internal::CaptureStdout();
	editor_server_service(answer_frame);
	testing::internal::GetCapturedStdout();
	EXPECT_GT(received.size(), served);

	// Past the send limit without reading, it is dropped.
	editor_link_limits().send_ms = 0;
	std::string said;
	for (int n = 0; n < 20000 && editor_client_state >= 0; ++n) {
		testing::internal::CaptureStdout();
		editor_server_service(answer_frame);
		said += testing::internal::GetCapturedStdout();
	}
	EXPECT_EQ(editor_client_state, -1);
	EXPECT_EQ(said, "Client disconnected.\n");
	EXPECT_EQ(replies_failed, 0);
	replies_failed = 0;
}

// A writer thread hands the frame over a byte at a time; the reader waits
// for the rest of it within its limit.
TEST(EditorLinkThreads, AFrameArrivingByteByByteIsReadWhole) {
	int sockets[2];
	ASSERT_TRUE(platform::socket_pair(sockets));
	editor_set_client_socket(sockets[0]);
	editor_link_limits().frame_ms = 30000;
	const Bytes payload = {'h', 'e', 'l', 'l', 'o', 0, 0xff};
	const Bytes frame = test_support::editor_frame(21, payload);
	std::thread writer([&] {
		for (const unsigned char byte : frame) {
			platform::socket_send_all(sockets[1], &byte, 1, 30000);
			std::this_thread::yield();
		}
	});
	ASSERT_EQ(platform::socket_wait_readable(sockets[0], 30000), 1);
	unsigned char buffer[editor_max_payload];
	int type = -1;
	int connection = 1;
	const int length = editor_receive_message(&connection, type, buffer, editor_max_payload);
	writer.join();
	EXPECT_EQ(length, static_cast<int>(payload.size()));
	EXPECT_EQ(type, 21);
	EXPECT_EQ(Bytes(buffer, buffer + std::max(length, 0)), payload);
	EXPECT_EQ(connection, 1);
	editor_link_limits() = Editor_link_limits{};
	editor_server_close();
	platform::socket_close(sockets[1]);
}

} // namespace
