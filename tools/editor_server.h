#ifndef LNTF_TOOLS_EDITOR_SERVER_H
#define LNTF_TOOLS_EDITOR_SERVER_H

#include <cstdint>
#include <string>

// The map-editor link: framed messages to and from OrvanStudio over one TCP
// connection on the loopback address. A frame is the magic 0xF381, the
// 16-bit payload length, the message type and the payload, integers
// little-endian. The engine listens from start-up on a port the system
// picks and publishes it in <GAMEDAT>/orvanserver; one editor at a time is
// served, and only one the player runs.
constexpr int editor_max_payload = 818;
constexpr int editor_frame_header = 5;
constexpr int editor_max_frame = editor_frame_header + editor_max_payload;

// The messages of the link that the world model sends or receives.
enum Editor_message : int {
	editor_msg_object = 1,
	editor_msg_egg = 2,
	editor_msg_npc = 3,
	editor_msg_placed = 4,
	editor_msg_not_placed = 5,
	editor_msg_status = 6,
	editor_msg_set_map_edit = 9,
};

// The connection value every sender tests and passes on: 0 or more while
// an editor is connected, -1 otherwise.
extern int editor_client_state;
// The socket the link talks over (-1 none), with the connection value.
// The server sets it when an editor connects; tests hand one over.
void editor_set_client_socket(int socket);
int editor_get_client_socket();

// The link's whole state; one for the process, on the main thread.
struct Editor_server_state {
	bool sockets_started = false;
	int listen_socket = -1;
	int client_socket = -1;
	bool port_file = false;
	// -1 no listener, 1 listening.
	int listen_state = -1;
};
const Editor_server_state& editor_server_state();

// How long a frame may take from its first byte, and a send to be taken
// whole, before the editor is dropped; tests shorten them.
struct Editor_link_limits {
	int frame_ms = 1000;
	int send_ms = 1000;
};
Editor_link_limits& editor_link_limits();

// Start-up: listens on the loopback address and publishes the port in
// <GAMEDAT>/orvanserver. A failure leaves the engine without the link.
void editor_server_open();
// Once a pass (modal and click-wait passes too): the editor accepted in
// map-edit mode, its frames read and dispatched, its leaving noticed. The
// readiness checks only look; none waits.
void editor_server_poll();
// The poll with another handler of the frames; the handler reads one frame
// per call and gets the connection value to clear.
using Editor_message_handler = void (*)(int* connection);
void editor_server_service(Editor_message_handler handler);
// Closes the editor, the listener and removes the port file.
void editor_server_close();
// Lets a connected editor go ("Client disconnected."); the listener stays.
void editor_drop_client();

// Sends one frame; 0 when all its bytes were handed over, -1 otherwise. A
// payload over 818 bytes is refused whole; an editor that does not take
// the whole frame within the send limit is dropped.
int editor_send_message(int connection, int type, const unsigned char* payload, int length);
// Reads one whole frame: the payload length (0 or more), or -1. A frame
// with bad magic, a short header, or one that stalls or is cut off drops
// the editor; a payload over the maximum is read and thrown away, keeping
// the stream in step. Lines on standard output say what went wrong.
int editor_receive_message(int* connection, int& type, unsigned char* buffer, int maximum);

// The lower operations of the link.
bool editor_sockets_startup();
bool editor_listen_open(const std::string& port_file_path);
// Takes a waiting connection, the player's own only; false when none.
bool editor_accept_client();
// 1 or more: bytes wait; 0: none; -1: no editor (one that left is closed).
int editor_peek_client();
bool editor_client_closed();
void editor_close_all();
long editor_socket_send(const unsigned char* data, int count);
long editor_socket_receive(unsigned char* data, int count);

// The editor's side: connects through the port file; false (with a line on
// standard error) when it cannot. The engine itself never calls it.
bool editor_client_connect(const std::string& port_file_path);

// Whether the map editor is connected; every sender tests it.
inline bool editor_link_open() {
	return editor_client_state >= 0;
}

#endif
