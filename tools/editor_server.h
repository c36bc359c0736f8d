#ifndef LNTF_TOOLS_EDITOR_SERVER_H
#define LNTF_TOOLS_EDITOR_SERVER_H

#include <cstdint>

// The map-editor link: framed messages to and from OrvanStudio over one
// client socket. A frame is the magic 0xF381, the 16-bit payload length, the
// message type and the payload.
constexpr int editor_max_payload = 818;

// The messages of the link that the world model sends or receives.
enum Editor_message : int {
	editor_msg_object = 1,
	editor_msg_egg = 2,
	editor_msg_npc = 3,
	editor_msg_placed = 4,
	editor_msg_not_placed = 5,
};

// The connection value every sender tests and passes on: 0 or more while
// an editor is connected, -1 otherwise.
extern int editor_client_state;
// The socket the link talks over (-1 none); the link's server sets it when
// an editor connects, and with it the connection value.
void editor_set_client_socket(int socket);
int editor_get_client_socket();

// Sends one frame; 0 when all its bytes were handed to the socket, -1
// otherwise (a payload over 818 bytes is refused whole).
int editor_send_message(int connection, int type, const unsigned char* payload, int length);

// The map-editor link's listener. The studio's side of the link does not
// exist yet, so no listener is opened and no port is published: the link
// stays closed until an editor socket is handed over.
void editor_server_open();
// Once a pass: the editor's messages read and dispatched. The link's
// server is not listening yet, so no editor can have sent any.
void editor_server_poll();

// The map-editor link: closes its listener and its client.
void editor_server_close();

// Whether the map editor is connected; every sender tests it.
inline bool editor_link_open() {
	return editor_client_state >= 0;
}

#endif
