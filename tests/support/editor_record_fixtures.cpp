/*
 * Builds the byte records and frames of the map-editor link and plays the editor's side of it. The
 * record writers append their fields through one little-endian helper, and editor_frame wraps a
 * finished record for sending. Editor_link puts such frames on one end of a socket pair whose
 * other end the engine's server holds, and reads the replies through read_editor_frame.
 * run_editor_client instead starts a separate client process and polls the server in this one
 * until the client ends. Both work on the engine's global server and edit state, so links are used
 * one at a time.
 */
#include "support/editor_record_fixtures.h"

#include "objs/barge_object.h"
#include "objs/egg_object.h"
#include "platform/local_socket.h"
#include "platform/program_start.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace test_support {

namespace {
// Lowest byte first: 0xf381 in 2 bytes becomes 81 f3. Bits above the given width are dropped, and
// a negative field comes out in two's complement, -1 in 4 bytes as ff ff ff ff.
void put(std::vector<unsigned char>& out, uint64_t v, int bytes) {
	for (int i = 0; i < bytes; i++) {
		out.push_back(static_cast<unsigned char>(v >> (8 * i)));
	}
}
} // namespace

std::vector<unsigned char> editor_object_record(const Editor_object_fixture& obj) {
	std::vector<unsigned char> out;
	put(out, obj.handle, 8);
	for (int v : {obj.x, obj.y, obj.lift, obj.shape, obj.frame, obj.quality}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	// The length is the only mark of where the name ends, as no closing zero is written. A record
	// is 36 bytes and the name, so "abc" makes 39.
	put(out, obj.name.size(), 4);
	out.insert(out.end(), obj.name.begin(), obj.name.end());
	return out;
}

std::vector<unsigned char> editor_container_record(const Editor_object_fixture& obj, int hit_points,
                                                   bool invisible, bool okay_to_take) {
	std::vector<unsigned char> out = editor_object_record(obj);
	put(out, static_cast<uint8_t>(hit_points), 1);
	put(out, invisible ? 1 : 0, 1);
	put(out, okay_to_take ? 1 : 0, 1);
	return out;
}

std::vector<unsigned char> editor_barge_record(uint64_t handle, int x, int y, int lift, int shape, int frame,
                                               int xtiles, int ytiles, int dir) {
	std::vector<unsigned char> out;
	put(out, handle, 8);
	for (int v : {x, y, lift, shape, frame, xtiles, ytiles, dir}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	return out;
}

std::vector<unsigned char> editor_egg_record(const Editor_egg_fixture& egg) {
	std::vector<unsigned char> out;
	put(out, egg.handle, 8);
	for (int v : {egg.x, egg.y, egg.lift, egg.shape, egg.frame, egg.type, egg.criteria, egg.probability, egg.distance}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	for (bool flag : {egg.nocturnal, egg.once, egg.hatched, egg.auto_reset}) {
		put(out, flag ? 1 : 0, 1);
	}
	for (int v : {egg.data1, egg.data2, egg.data3}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	put(out, egg.name.size(), 4);
	out.insert(out.end(), egg.name.begin(), egg.name.end());
	return out;
}

std::vector<unsigned char> editor_npc_record(const Editor_npc_fixture& npc) {
	std::vector<unsigned char> out;
	put(out, npc.handle, 8);
	for (int v : {npc.x, npc.y, npc.lift, npc.shape, npc.frame, npc.face}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	put(out, npc.name.size(), 4);
	out.insert(out.end(), npc.name.begin(), npc.name.end());
	put(out, static_cast<uint16_t>(npc.npc_num), 2);
	put(out, static_cast<uint16_t>(npc.ident), 2);
	put(out, static_cast<uint32_t>(npc.usecode), 4);
	put(out, npc.usecode_name.size(), 4);
	out.insert(out.end(), npc.usecode_name.begin(), npc.usecode_name.end());
	// No count goes before the properties, so a vector of other than 12 values shifts every field
	// after them.
	for (int v : npc.properties) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	put(out, static_cast<uint16_t>(npc.attack_mode), 2);
	put(out, static_cast<uint16_t>(npc.alignment), 2);
	put(out, npc.flags_low, 4);
	put(out, npc.flags_high, 4);
	put(out, npc.type_flags, 4);
	// A count of 0 or more replaces the true one while the entries stay as they are: count 5 with
	// two schedules announces 80 bytes of entries and sends 32.
	put(out, static_cast<uint16_t>(npc.count >= 0 ? npc.count : static_cast<int>(npc.schedules.size())), 2);
	for (const Editor_npc_schedule& e : npc.schedules) {
		put(out, static_cast<uint16_t>(e.time), 2);
		put(out, static_cast<uint16_t>(e.type), 2);
		for (int v : {e.x, e.y, e.lift}) {
			put(out, static_cast<uint32_t>(v), 4);
		}
	}
	return out;
}

std::vector<unsigned char> editor_frame(int type, const std::vector<unsigned char>& payload, int length) {
	std::vector<unsigned char> out = {0x81, 0xf3};
	// A given length changes the header alone: length 10 with a payload of 4 bytes leaves a reader
	// waiting for 6 more.
	put(out, static_cast<uint16_t>(length >= 0 ? length : static_cast<int>(payload.size())), 2);
	put(out, static_cast<uint8_t>(type), 1);
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

std::vector<unsigned char> editor_status_record(const Editor_status_fixture& status) {
	std::vector<unsigned char> out;
	for (int v : {status.zero, status.edit_lift, status.skip_lift}) {
		put(out, static_cast<uint32_t>(v), 4);
	}
	for (bool flag : {status.map_edit, status.tile_grid, status.modified}) {
		put(out, flag ? 1 : 0, 1);
	}
	put(out, static_cast<uint32_t>(status.edit_mode), 4);
	return out;
}

Editor_link::Editor_link() {
	EXPECT_TRUE(platform::socket_pair(sockets));
	// The server holds sockets[0] as though an editor had connected; sockets[1] is the editor's
	// end and the one this class closes itself.
	editor_set_client_socket(sockets[0]);
	cheat.map_edit_mode = true;
}

Editor_link::~Editor_link() {
	cheat.map_edit_mode = false;
	editor_server_close();
	break_link();
	// What is being edited is kept by the engine outside the link, so it is let go here or the
	// next test would begin with it.
	Egg_object::get_studio_edit_egg().reset();
	Barge_object::get_studio_edit_barge().reset();
	studio_edit_object.reset();
}

void Editor_link::send(int type, const std::vector<uint8_t>& payload, int length) {
	const std::vector<unsigned char> frame = editor_frame(type, payload, length);
	EXPECT_TRUE(platform::socket_send_all(sockets[1], frame.data(), frame.size(), 1000));
}

void Editor_link::break_link() {
	// The -1 marks the end as gone, so the destructor can call this again after a test has.
	if (sockets[1] >= 0) {
		platform::socket_close(sockets[1]);
		sockets[1] = -1;
	}
}

std::pair<int, std::vector<uint8_t>> Editor_link::receive() {
	// With a timeout of 0 the frame must have been sent before this call. A broken frame (-2)
	// fails the test and is then returned as -1, like no frame.
	auto frame = read_editor_frame(sockets[1], 0);
	EXPECT_NE(frame.first, -2) << "a frame cut short or without its magic";
	return frame.first < 0 ? std::pair<int, std::vector<uint8_t>>{-1, {}} : frame;
}

std::pair<int, std::vector<unsigned char>> read_editor_frame(int socket, int timeout_ms) {
	unsigned char head[5];
	const platform::Read_result r = platform::socket_receive_all(socket, head, 5, timeout_ms);
	if (r.end != platform::Read_end::complete) {
		// An end before the first byte means no frame; an end after one to four header bytes means
		// a frame cut short.
		return {r.got == 0 ? -1 : -2, {}};
	}
	// Both header numbers are joined low byte first: 0x81 | 0xf3 << 8 is 0xf381, and bytes 2 and 3
	// give the payload length the same way. Byte 4 is the type.
	if ((head[0] | head[1] << 8) != 0xf381) {
		return {-2, {}};
	}
	std::vector<unsigned char> payload(static_cast<size_t>(head[2] | head[3] << 8));
	if (platform::socket_receive_all(socket, payload.data(), payload.size(), timeout_ms).end !=
	    platform::Read_end::complete) {
		return {-2, {}};
	}
	return {head[4], payload};
}

std::string run_editor_client(const std::string& port_file, const std::string& output_file,
                              const std::vector<std::string>& steps, int& exit_code, std::string& engine_said) {
	// The client becomes $0 and the port file and steps become "$@", so a step with spaces arrives
	// whole. Through exec the client takes the shell's place, so the pid and exit status are its
	// own.
	std::vector<std::string> args = {"sh", "-c", "exec \"$0\" \"$@\" > " + output_file + " 2>&1", editor_client_file,
	                                 port_file};
	args.insert(args.end(), steps.begin(), steps.end());
	const long pid = platform::start_program(args);
	EXPECT_GT(pid, 0);
	testing::internal::CaptureStdout();
	int status = 0;
	exit_code = -1;
	// Passes until the client has ended; each waits at most 50 ms for the
	// editor's next bytes.
	for (int i = 0; i < 1200; i++) {
		// Until a client is linked the listening socket is watched, so that a connection ends the
		// wait; after that it is the client's socket.
		platform::socket_wait_readable(
		    editor_client_state < 0 ? editor_server_state().listen_socket : editor_get_client_socket(), 50);
		editor_server_poll();
		if (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == pid) {
			// A client ended by a signal gives -1. The wait after the loop then finds no process
			// left to collect, and the -1 stays.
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
	return read_text(output_file);
}

Stand_in_studio::Stand_in_studio(const Temp_dir& folder, const std::string& script) {
	std::filesystem::permissions(folder.write("bin/orvan_studio", script), std::filesystem::perms::owner_all);
	// The old value is copied before setenv, which may change the memory getenv points to.
	saved_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
	setenv("PATH", (folder.str() + "/bin:" + saved_path_).c_str(), 1);
	setenv("ORVAN_OUT", folder.str().c_str(), 1);
	setenv("EDITOR_CLIENT", editor_client_file, 1);
}

Stand_in_studio::~Stand_in_studio() {
	setenv("PATH", saved_path_.c_str(), 1);
}

namespace editor_bytes {
std::vector<uint8_t> le16(int v) {
	std::vector<uint8_t> out;
	put(out, static_cast<uint16_t>(v), 2);
	return out;
}

// The 64-bit parameter takes signed and unsigned values alike: -1 and 0xffffffff both become ff ff
// ff ff.
std::vector<uint8_t> le32(int64_t v) {
	std::vector<uint8_t> out;
	put(out, static_cast<uint32_t>(v), 4);
	return out;
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
	std::vector<uint8_t> out;
	for (const std::vector<uint8_t>& p : parts) {
		out.insert(out.end(), p.begin(), p.end());
	}
	return out;
}

// Each byte gives two digits, with a leading zero where needed: 0x0a and 0xff make "0aff". The
// third char of the buffer holds snprintf's closing zero.
std::string hex(const std::vector<uint8_t>& bytes) {
	std::string out;
	for (const uint8_t b : bytes) {
		char digits[3];
		std::snprintf(digits, sizeof digits, "%02x", b);
		out += digits;
	}
	return out;
}
} // namespace editor_bytes

} // namespace test_support
