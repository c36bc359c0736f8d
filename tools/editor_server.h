#ifndef LNTF_TOOLS_EDITOR_SERVER_H
#define LNTF_TOOLS_EDITOR_SERVER_H

// The map-editor link: closes its listener and its client.
void editor_server_close();

// Whether the map editor is connected: 1 while it is, -1 otherwise. Every
// sender tests it and hands it to editor_send_message. The listener is not
// opened yet, so it stays -1.
extern int editor_client_state;
inline bool editor_link_open() {
	return editor_client_state >= 0;
}

// The largest payload one frame carries.
constexpr int editor_max_payload = 818;

// Sends one framed message (magic 0xF381, payload length, type, payload); 0
// when every byte went out, -1 otherwise (no editor connected, or a payload
// longer than a frame holds).
int editor_send_message(int connection, int type, const unsigned char* payload, int length);

#endif
