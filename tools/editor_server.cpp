/*
 * Runs the engine's end of a loopback TCP link to the map editor, with one client at a time, and
 * also holds the editor's connecting end. After editor_server_open has published a port, each
 * editor_server_poll collects ended editors, accepts a client if none is connected, and hands
 * waiting frames to the handler. The handler takes each frame off the socket with
 * editor_receive_message; replies go out through editor_send_message. All of them share the client
 * socket in state, so once a frame is cut short the socket is closed, because the next frame's
 * start can no longer be found.
 */
#include "tools/editor_server.h"

#include "files/path_aliases.h"
#include "files/ticks.h"
#include "platform/local_socket.h"
#include "platform/program_start.h"
#include "tools/cheat.h"
#include "tools/editor_messages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <vector>

// Separate from state.client_socket: editor_peek_client can close the socket while this still
// holds 1, and editor_server_service uses that gap to report the disconnection.
int editor_client_state = -1;

namespace {
// Goes out low byte first, so a frame begins with 0x81, then 0xf3.
constexpr uint16_t frame_magic = 0xf381;

Editor_server_state state;
platform::Published_file port_file;
std::vector<long> started_editors;

using Clock = std::chrono::steady_clock;

// A frame begun but not yet whole, as a pass saw it: since when.
bool partial_frame = false;
// Meaningful only while partial_frame is true.
Clock::time_point partial_since;
// That frame has outlived the frame limit: its read waits no longer.
bool frame_overdue = false;
// Replies the editor has left unread (the socket takes no more): since when.
bool replies_unread = false;
Clock::time_point unread_since;

bool older_than(Clock::time_point since, int limit_ms) {
	return Clock::now() - since >= std::chrono::milliseconds(limit_ms);
}

// Never negative. The reads of one frame share a single deadline, so the limit covers the frame as
// a whole and not each read afresh.
int ms_left(Clock::time_point deadline) {
	const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
	return left > 0 ? static_cast<int>(left) : 0;
}

// Leaves editor_client_state alone; callers that want the connection value cleared do it
// themselves.
void close_client() {
	platform::socket_close(state.client_socket);
	state.client_socket = -1;
}

// The editor is dropped; the service's next look finds it gone and says so.
void drop_client(int* connection) {
	close_client();
	editor_client_state = -1;
	if (connection != nullptr) {
		*connection = -1;
	}
}

// Reads and throws away a payload too long for the caller, so that the next
// frame is read from its start.
bool skip_payload(size_t length, Clock::time_point deadline) {
	// The payload is read in pieces: 600 bytes go as 256, 256 and 88.
	unsigned char scratch[256];
	while (length > 0) {
		const size_t part = std::min(length, sizeof scratch);
		const platform::Read_result r = platform::socket_receive_all(state.client_socket, scratch, part,
		                                                             ms_left(deadline));
		if (r.end != platform::Read_end::complete) {
			return false;
		}
		length -= part;
	}
	return true;
}
} // namespace

// A negative socket clears the link; any other marks it as connected.
void editor_set_client_socket(int socket) {
	state.client_socket = socket;
	editor_client_state = socket >= 0 ? 1 : -1;
}

int editor_get_client_socket() {
	return state.client_socket;
}

const Editor_server_state& editor_server_state() {
	// The platform calls update port_file, so its flag is copied into state whenever state is
	// asked for.
	state.port_file = port_file.open;
	return state;
}

Editor_link_limits& editor_link_limits() {
	static Editor_link_limits limits;
	return limits;
}

// All or nothing: the result is count or -1, never a partial count.
long editor_socket_send(const unsigned char* data, int count) {
	if (count <= 0) {
		return count == 0 ? 0 : -1;
	}
	return platform::socket_send_all(state.client_socket, data, static_cast<size_t>(count),
	                                 editor_link_limits().send_ms)
	           ? count
	           : -1;
}

long editor_socket_receive(unsigned char* data, int count) {
	if (count <= 0) {
		return 0;
	}
	return platform::socket_receive(state.client_socket, data, static_cast<size_t>(count));
}

// The connection argument is ignored; the frame goes to state.client_socket.
int editor_send_message(int, int type, const unsigned char* payload, int length) {
	if (length < 0 || length > editor_max_payload || (length > 0 && payload == nullptr) ||
	    state.client_socket < 0) {
		return -1;
	}
	// Large enough because length was checked above: 5 + 818 = 823 bytes at most.
	unsigned char frame[editor_max_frame];
	frame[0] = frame_magic & 0xff;
	frame[1] = frame_magic >> 8;
	// A length of 300 (0x012c) goes out as 0x2c, 0x01.
	frame[2] = static_cast<unsigned char>(length & 0xff);
	frame[3] = static_cast<unsigned char>(length >> 8);
	frame[4] = static_cast<unsigned char>(type);
	if (length > 0) {
		std::memcpy(frame + editor_frame_header, payload, static_cast<size_t>(length));
	}
	// Header and payload leave in one call, so a single send limit covers both.
	if (editor_socket_send(frame, length + editor_frame_header) != length + editor_frame_header) {
		// Part of a frame may have gone: the stream cannot be trusted again.
		drop_client(nullptr);
		return -1;
	}
	return 0;
}

// Reads the magic, then length and type, then the payload. A result of -1 does not always mean the
// editor is gone: silence and an oversized payload both leave it connected.
int editor_receive_message(int* connection, int& type, unsigned char* buffer, int maximum) {
	using platform::Read_end;
	const int socket = state.client_socket;
	if (socket < 0) {
		return -1;
	}
	// An overdue frame gets no further waiting time: what has arrived is read, and the missing
	// rest makes the read fail. The flag serves one call only.
	const int limit_ms = frame_overdue ? 0 : editor_link_limits().frame_ms;
	frame_overdue = false;
	const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
	unsigned char head[editor_frame_header];
	platform::Read_result r = platform::socket_receive_all(socket, head, 2, ms_left(deadline));
	if (r.got == 0 && r.end == Read_end::closed) {
		drop_client(connection);
		return -1;
	}
	if (r.got == 0 && r.end != Read_end::complete) {
		// Nothing came: no frame has begun.
		return -1;
	}
	// The count is tested first, since head[1] is unset when only one byte came.
	if (r.got < 2 || (head[0] | head[1] << 8) != frame_magic) {
		std::cout << "Bad magic read" << std::endl;
		drop_client(connection);
		return -1;
	}
	r = platform::socket_receive_all(socket, head + 2, 3, ms_left(deadline));
	if (r.end != Read_end::complete) {
		std::cout << "Couldn't read length+type" << std::endl;
		drop_client(connection);
		return -1;
	}
	const int length = head[2] | head[3] << 8;
	type = head[4];
	// The limit is the smaller of the caller's buffer and 818, although the header can state up to
	// 65535.
	if (length > std::min(maximum, editor_max_payload)) {
		std::cout << "Length " << length << " exceeds max" << std::endl;
		if (!skip_payload(static_cast<size_t>(length), deadline)) {
			std::cout << "Failed to read all " << length << " bytes" << std::endl;
			drop_client(connection);
		}
		return -1;
	}
	// A frame without payload is valid: type is set, buffer is untouched, and 0 is returned.
	if (length == 0) {
		return 0;
	}
	r = platform::socket_receive_all(socket, buffer, static_cast<size_t>(length), ms_left(deadline));
	if (r.end == Read_end::failed) {
		std::cout << "Read error or overflow" << std::endl;
		drop_client(connection);
		return -1;
	}
	if (r.end != Read_end::complete) {
		std::cout << "Failed to read all " << length << " bytes" << std::endl;
		drop_client(connection);
		return -1;
	}
	return length;
}

bool editor_sockets_startup() {
	// POSIX sockets need no start; a send to a peer that left raises no
	// signal (every send says so itself).
	return true;
}

// Each failure after the socket call goes through editor_close_all, so no half-open listener or
// port file stays behind.
bool editor_listen_open(const std::string& port_file_path) {
	if (!state.sockets_started) {
		if (!editor_sockets_startup()) {
			std::cout << "Error at WSAStartup()" << std::endl;
			return false;
		}
		state.sockets_started = true;
	}
	state.listen_socket = platform::tcp_socket();
	if (state.listen_socket < 0) {
		std::cerr << "Error at socket(): " << platform::socket_error() << std::endl;
		editor_close_all();
		return false;
	}
	// Port 0 lets the system choose, which is why the number is read back below. Publishing comes
	// after listening, so an editor that finds the file can already connect.
	if (!platform::socket_bind_loopback(state.listen_socket, 0)) {
		std::cerr << "bind() failed." << std::endl;
		editor_close_all();
		return false;
	}
	if (!platform::socket_listen(state.listen_socket, 1)) {
		std::cerr << "Error listening on socket." << std::endl;
		editor_close_all();
		return false;
	}
	const uint16_t port = platform::socket_local_port(state.listen_socket);
	if (port == 0 || !platform::publish_port_file(port_file_path, port, port_file)) {
		std::cerr << "Error creating temporary file in gamedat dir for port number." << std::endl;
		editor_close_all();
		return false;
	}
	std::cout << "Opened socket for Orvan Server on port " << port << std::endl;
	return true;
}

// Returns at once when nobody is waiting. Call it only without a client, as it overwrites
// state.client_socket.
bool editor_accept_client() {
	if (platform::socket_wait_readable(state.listen_socket, 0) <= 0) {
		return false;
	}
	const int socket = platform::socket_accept(state.listen_socket);
	if (socket < 0) {
		return false;
	}
	if (!platform::peer_is_current_user(socket)) {
		std::cout << "Refused a map-editor connection from another user's program" << std::endl;
		platform::socket_close(socket);
		return false;
	}
	state.client_socket = socket;
	return true;
}

// A closed connection also counts as readable, so one byte is peeked, not consumed, to tell data
// from an ending.
int editor_peek_client() {
	if (state.client_socket < 0) {
		return -1;
	}
	const int ready = platform::socket_wait_readable(state.client_socket, 0);
	if (ready == 0) {
		return 0;
	}
	unsigned char byte = 0;
	const long n = ready > 0 ? platform::socket_peek(state.client_socket, &byte, 1) : -1;
	if (n > 0) {
		return static_cast<int>(n);
	}
	if (n < 0 && (platform::socket_error() == EAGAIN || platform::socket_error() == EWOULDBLOCK)) {
		return 0;
	}
	// Reached when the peer has closed or the socket failed; a mere lack of data returned 0 above.
	close_client();
	return -1;
}

bool editor_client_closed() {
	if (state.client_socket < 0) {
		return true;
	}
	// Called for its side effect: it closes the socket if the editor has left.
	editor_peek_client();
	return state.client_socket < 0;
}

// Also used to clean up after a partly failed open or connect, when some of these were never set.
void editor_close_all() {
	platform::withdraw_port_file(port_file);
	close_client();
	platform::socket_close(state.listen_socket);
	state.listen_socket = -1;
	state.sockets_started = false;
	state.port_file = false;
}

void editor_server_open() {
	const std::string path = Path_aliases::expand_path("<GAMEDAT>/orvanserver");
	editor_client_state = -1;
	state.listen_state = -1;
	if (editor_listen_open(path)) {
		state.listen_state = 1;
	}
}

void editor_server_close() {
	editor_close_all();
	editor_client_state = -1;
	state.listen_state = -1;
}

// Process ids of 0 or less are not recorded, so they never reach reap_if_ended.
void editor_note_started(long pid) {
	if (pid > 0) {
		started_editors.push_back(pid);
	}
}

int editor_started_count() {
	return static_cast<int>(started_editors.size());
}

namespace {
// Whether reading the next frame waits for nothing: a whole frame has
// arrived (or bytes that cannot begin one), or a frame begun has outlived
// the frame limit, whose read then finds it cut short at once.
bool frame_ready() {
	// Holds the longest frame a header can state, 5 + 65535 bytes, so even a payload that will be
	// thrown away can be seen whole first. Static to keep it off the stack.
	static unsigned char peeked[editor_frame_header + 0xffff];
	const long got = platform::socket_peek(state.client_socket, peeked, editor_frame_header);
	// An error counts as ready, so that the read meets it and deals with it.
	if (got <= 0) {
		return got < 0;
	}
	size_t need = editor_frame_header;
	// Two wrong bytes are enough: the reader rejects them without needing a full header.
	if (got >= 2 && (peeked[0] | peeked[1] << 8) != frame_magic) {
		need = 2;
	} else if (got == editor_frame_header) {
		need += static_cast<size_t>(peeked[2] | peeked[3] << 8);
	}
	// The first peek asked for the header only, so a second asks for the whole frame. With a
	// payload of 300, need is 305.
	if (static_cast<size_t>(got) >= need ||
	    (got == editor_frame_header && platform::socket_peek(state.client_socket, peeked, need) >= static_cast<long>(need))) {
		partial_frame = false;
		return true;
	}
	// The clock starts when the frame is first seen incomplete; later bytes do not restart it.
	if (!partial_frame) {
		partial_frame = true;
		partial_since = Clock::now();
	}
	if (older_than(partial_since, editor_link_limits().frame_ms)) {
		partial_frame = false;
		frame_overdue = true;
		return true;
	}
	return false;
}

// Whether the editor has read enough of the replies for another to go
// without waiting; one that leaves them unread past the send limit is
// dropped.
bool replies_taken() {
	if (platform::socket_writable(state.client_socket) != 0) {
		replies_unread = false;
		return true;
	}
	// The time runs from the first pass that found the socket full, and one writable pass resets
	// it.
	if (!replies_unread) {
		replies_unread = true;
		unread_since = Clock::now();
	}
	if (older_than(unread_since, editor_link_limits().send_ms)) {
		replies_unread = false;
		drop_client(nullptr);
	}
	return false;
}
} // namespace

void editor_server_service(Editor_message_handler handler) {
	// Done before the listener is checked, so ended editors are collected even when the link
	// failed to open.
	std::erase_if(started_editors, [](long pid) { return platform::reap_if_ended(pid); });
	if (state.listen_state == -1) {
		return;
	}
	if (editor_client_state == -1) {
		// Connections are taken in map-edit mode only; one that comes
		// meanwhile waits in the listener's backlog.
		if (!cheat.map_edit_mode || !editor_accept_client()) {
			return;
		}
		editor_client_state = 1;
		// These timers belong to the previous client and must not count against the new one.
		partial_frame = false;
		replies_unread = false;
		std::cout << "Connected to client" << std::endl;
	}
	const uint64_t began = Ticks::now_ms();
	for (int handled = 0; handled < editor_frames_per_pass; ++handled) {
		// The first frame is exempt from the time check, so each pass can make progress.
		if (handled > 0 && Ticks::now_ms() - began >= static_cast<uint64_t>(editor_pass_ms)) {
			break;
		}
		if (editor_peek_client() <= 0) {
			partial_frame = false;
			break;
		}
		// Replies are checked first: while the editor leaves them unread, no further request is
		// read that would add to them.
		if (!replies_taken() || !frame_ready()) {
			break;
		}
		// The handler must consume the frame, or the next round finds the same one again.
		handler(&editor_client_state);
	}
	// Catches an ending found by the peek as well as a drop inside the handler.
	if (editor_client_closed()) {
		std::cout << "Client disconnected." << std::endl;
		editor_client_state = -1;
	}
}

void editor_server_poll() {
	editor_server_service(editor_dispatch_message);
}

void editor_drop_client() {
	if (state.client_socket < 0) {
		return;
	}
	close_client();
	editor_client_state = -1;
	std::cout << "Client disconnected." << std::endl;
}

// Uses the same state as the server side, so once connected editor_send_message and
// editor_receive_message work from this end too.
bool editor_client_connect(const std::string& port_file_path) {
	if (!state.sockets_started) {
		if (!editor_sockets_startup()) {
			std::cerr << "Error at WSAStartup()" << std::endl;
			return false;
		}
		state.sockets_started = true;
	}
	state.client_socket = platform::tcp_socket();
	if (state.client_socket < 0) {
		std::cerr << "Error at socket(): " << platform::socket_error() << std::endl;
		editor_close_all();
		return false;
	}
	uint16_t port = 0;
	const int got = platform::read_port_file(port_file_path, port);
	if (got < 0) {
		std::cerr << "Error opening temporary file in gamedat dir with port number." << std::endl;
		editor_close_all();
		return false;
	}
	// The port is a 16-bit number, so any count other than 2 bytes is an incomplete file.
	if (got != 2) {
		std::cerr << "Error read temporary file in gamedat dir with port number." << std::endl;
		editor_close_all();
		return false;
	}
	if (!platform::socket_connect_loopback(state.client_socket, port)) {
		std::cerr << "Failed to connect." << std::endl;
		editor_close_all();
		return false;
	}
	editor_client_state = 1;
	return true;
}
