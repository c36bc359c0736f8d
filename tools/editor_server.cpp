#include "tools/editor_server.h"

#include "platform/local_socket.h"

#include <cstring>

int editor_client_state = -1;

namespace {
int client_socket = -1;
constexpr uint16_t frame_magic = 0xf381;
} // namespace

void editor_set_client_socket(int socket) {
	client_socket = socket;
	editor_client_state = socket >= 0 ? 1 : -1;
}

int editor_get_client_socket() {
	return client_socket;
}

int editor_send_message(int, int type, const unsigned char* payload, int length) {
	if (length < 0 || length > editor_max_payload || (length > 0 && !payload)) {
		return -1;
	}
	unsigned char frame[5 + editor_max_payload];
	frame[0] = frame_magic & 0xff;
	frame[1] = frame_magic >> 8;
	frame[2] = static_cast<unsigned char>(length & 0xff);
	frame[3] = static_cast<unsigned char>(length >> 8);
	frame[4] = static_cast<unsigned char>(type);
	if (length > 0) {
		std::memcpy(frame + 5, payload, static_cast<size_t>(length));
	}
	const long sent = platform::socket_send(client_socket, frame, static_cast<size_t>(length) + 5);
	return sent == length + 5 ? 0 : -1;
}

void editor_server_open() {}

// The link's listener is not opened yet; the client, when one was given,
// is closed.
void editor_server_close() {
	platform::socket_close(client_socket);
	editor_set_client_socket(-1);
}

void editor_server_poll() {}
